// The extras menu of the show: the maker's page, the picture as wallpaper, continue, close.
#include <cstring>

#include "app/wMain.h"
#include "base/Basic.h"
#include "base/MiscProcs.h"
#include "base/WinUtils.h"
#include "image/BmpFile.h"
#include "image/ImgBasic.h"
#include "platform/Platform.h"
#include "show/CtlPopup.h"

namespace velmora {
namespace {

// Writes the picture exactly as shown, at the bitmap's own pixel format. False when there is
// no picture to write (nothing has been shown yet).
bool SaveBitmapFile(Bitmap& bitmap, const std::string& path) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return false;
  ScopedImage picture;
  if (ImgFromBitmap(bitmap, picture.img) == 0) return false;
  ImgSaveBmp(picture.img, path);
  return true;
}

}  // namespace

bool ShowExtrasMenu(Bitmap& picture) {
  std::string items;
  PopupAddItem(items, "Extras", 1);
  PopupAddItem(items, "Set As Desktop Background", 2);
  PopupAddItem(items, "Continue", 3);
  PopupAddItem(items, "Close", 4);
  // In the middle of the picture: of the screen, or on several monitors of the primary one.
  const Rect primary = Gui().Monitors().primary;
  const int32_t x = (primary.left + primary.right) / 2;
  const int32_t y = (primary.top + primary.bottom) / 2;
  Gui().ShowCursor(true);
  Gui().SetCursorPos(x, y);
  const int32_t choice = PopupChoose(x, y, items);
  Gui().ShowCursor(false);
  Gui().SetCursorPos(Gui().ScreenWidth(), Gui().ScreenHeight());
  switch (choice) {
    case 1:
      OpenExtrasPage();
      return false;  // the show ends so that the browser can be seen
    case 2: {
      const std::string path = WindowsDir() + "Screensaver_Wallpaper.bmp";
      // Without a picture the desktop keeps its wallpaper: pointing it at a missing or stale
      // file would show something the user never chose.
      if (SaveBitmapFile(picture, path)) SetWallpaper(path);
      return true;
    }
    case 4:
      return false;
    default:  // Continue, or the menu dismissed
      return true;
  }
}

std::string WindowsDir() {
  char* buffer = nullptr;
  try {
    if (MemAllocStr(buffer, 1024) != kMemOk) return std::string();
    const std::string dir = Sys().WindowsDirectory();
    const size_t n = dir.size() < 1023 ? dir.size() : 1023;
    std::memcpy(buffer, dir.data(), n);
    buffer[n] = '\0';
    std::string result = AddBackslash(buffer);
    MemFree(buffer);
    return result;
  } catch (...) {
    MemFree(buffer);
    return std::string();
  }
}

}  // namespace velmora
