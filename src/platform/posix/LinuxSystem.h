// The system port on Linux. Pure POSIX: it needs no display, so the command-line tools use it
// too. Where Windows has a registry, a Windows folder and named semaphores, it uses documented
// stand-ins (docs/linux.md):
//   registry       $XDG_CONFIG_HOME/velmora/registry.ini, else /etc/xdg/velmora/registry.ini;
//                  a section per key ("[HKEY_LOCAL_MACHINE\Software\Velmora 2.1]"), string
//                  values as name=text, 32-bit values as name=dword:0000000a
//   Windows folder $XDG_DATA_HOME/velmora (wallpaper file, system.ini)
//   semaphore      a marker on the X display (a selection the GUI adapter owns, see the hooks):
//                  one per display whatever the environment, released by the server when the
//                  process ends, so a crashed show never blocks the next one
//   trace file     $XDG_STATE_HOME/velmora/trace.txt (never created by the program)
// What needs the desktop (the foreground window, message boxes, the root window's background,
// the semaphores) goes through hooks that the X11 adapter's bundle (X11Platform) connects.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/System.h"

namespace velmora::linux_port {

class LinuxSystem : public SystemPort {
 public:
  LinuxSystem(int argc, char** argv);
  explicit LinuxSystem(std::vector<std::string> args);
  ~LinuxSystem() override;

  // Connected by X11Platform.
  std::function<WindowId()> foregroundWindow;
  std::function<WindowId()> desktopWindow;
  std::function<int32_t(WindowId, const std::string&, const std::string&, uint32_t)> messageBox;
  std::function<void(const std::string&)> setRootBackground;
  // The named semaphores as markers on the display: whether someone holds one, taking one
  // (false when someone holds it already), giving it back. Without a display there are none:
  // the tools need no semaphore.
  std::function<bool(const std::string&)> markerHeld;
  std::function<bool(const std::string&)> takeMarker;
  std::function<void(const std::string&)> dropMarker;

  // The folders in use (after the XDG variables and their defaults).
  std::string ConfigHome() const;
  std::string DataHome() const;
  std::string RegistryFile() const;  // the one written by `velmora-registry` and the demo

  std::string CommandLine() override;
  std::string ProgramPath() override;
  PlatformFamily Family() override { return PlatformFamily::WindowsNT; }
  char PathDelimiter() override { return '/'; }
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  double Now() override;
  bool RegKeyExists(RegRoot root, const std::string& key) override;
  std::optional<std::string> RegReadString(RegRoot root, const std::string& key, const std::string& name) override;
  std::optional<uint32_t> RegReadDword(RegRoot root, const std::string& key, const std::string& name) override;
  // The stand-in above, as velmora-registry writes it; the Pictures folder by `xdg-user-dir`,
  // else ~/Pictures, when it exists.
  bool RegWriteString(RegRoot root, const std::string& key, const std::string& name, const std::string& value) override;
  std::string DefaultDataFolder() override;
  std::string ProfileRead(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& fallback, uint32_t bufferChars) override;
  bool ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) override;
  bool DirectoryExists(const std::string& path) override;
  bool RegularFileExists(const std::string& path) override;
  std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& pattern) override;
  std::string ShortPath(const std::string& path) override { return path; }
  std::string WindowsDirectory() override;
  std::string TraceFilePath() override;
  bool QueryMemory(MemoryStatus& out) override;
  uint64_t PhysicalMemoryBytes() override;
  bool QueryDisk(const std::string& drive, DiskSpace& out) override;
  WindowId ForegroundWindow() override;
  WindowId DesktopWindow() override;
  int32_t MessageBox(WindowId owner, const std::string& text, const std::string& caption, uint32_t flags) override;
  intptr_t ShellOpen(WindowId owner, const std::string& file, const std::string& parameters,
                     const std::string& directory, int32_t showCommand) override;
  bool RunAndWait(const std::string& commandLine, const std::string& directory, int32_t showCommand) override;
  SemaphoreId OpenSemaphore(const std::string& name) override;
  SemaphoreId CreateSemaphore(const std::string& name) override;
  void CloseSemaphore(SemaphoreId id) override;
  void SetScreenSaverRunning(bool) override {}
  void SetScreenSaveActive(bool) override {}
  void SetDesktopWallpaper(const std::string& bmpPath) override;
  std::unique_ptr<PasswordCheck> LoadPasswordCheck() override { return nullptr; }
  std::unique_ptr<PasswordChange> LoadPasswordChange() override { return nullptr; }
  [[noreturn]] void ExitProcess(int code) override;

  // The registry stand-in's section name for a key.
  static std::string RegistrySection(RegRoot root, const std::string& key);

 private:
  std::optional<std::string> RegistryValue(RegRoot root, const std::string& key, const std::string& name);
  bool RegistryText(std::string& text);

  std::vector<std::string> args_;
  std::map<SemaphoreId, std::string> markers_;  // the markers this process holds, by handle
  SemaphoreId nextHandle_ = 1;
};

// Makes the folder and whichever of its parents are missing, for the user alone (0700).
void MakeFolders(const std::string& path);

// Splits a command line into arguments: blanks separate, double quotes group (as Windows
// programs read their command line).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace velmora::linux_port
