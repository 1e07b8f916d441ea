// The screen-saver password and the system's settings. Every missing piece gives way: the
// check lets the show end, the change does nothing.
#include "platform/Platform.h"
#include "saver/SSaver.h"

namespace velmora {

bool ScrPasswordOK(WindowId window) {
  if (!ScrIsWin9x) return true;
  if (!ScrPasswordInUse()) return true;
  Gui().ShowCursor(true);
  bool result = false;
  try {
    result = ScrVerifyPassword(window);
  } catch (...) {
    Gui().ShowCursor(false);
    throw;
  }
  Gui().ShowCursor(false);
  return result;
}

bool ScrPasswordInUse() {
  const std::string key = "Control Panel\\Desktop";
  if (!Sys().RegKeyExists(RegRoot::CurrentUser, key)) return false;
  // Only a 32-bit integer value says anything; a value of another form gives way.
  const std::optional<uint32_t> value = Sys().RegReadDword(RegRoot::CurrentUser, key, "ScreenSaveUsePassword");
  return value.has_value() && *value != 0;
}

bool ScrVerifyPassword(WindowId window) {
  std::unique_ptr<PasswordCheck> library = Sys().LoadPasswordCheck();
  if (!library) return true;
  if (!library->HasVerify()) return true;
  Sys().SetScreenSaverRunning(true);
  bool result = false;
  try {
    result = library->Verify(window) != 0;
  } catch (...) {
    Sys().SetScreenSaverRunning(false);
    throw;
  }
  Sys().SetScreenSaverRunning(false);
  return result;
}

void ScrChangePassword(WindowId window) {
  if (!ScrIsWin9x) return;
  std::unique_ptr<PasswordChange> library = Sys().LoadPasswordChange();
  if (!library) return;
  if (library->HasChange()) library->Change("SCRSAVE", window);
}

void ScrInstall(const std::string& path) {
  const std::string shortPath = Sys().ShortPath(path);
  Sys().ProfileWrite("system.ini", "boot", "SCRNSAVE.EXE", shortPath);
  Sys().SetScreenSaveActive(true);
}

void SetWallpaper(const std::string& path) { Sys().SetDesktopWallpaper(path); }

}  // namespace velmora
