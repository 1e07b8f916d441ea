// The system port on Windows: kernel32, advapi32, shell32 and the user32 pieces the shell needs
// before or after the application's loop (foreground window, message boxes).
#pragma once

#include "platform/System.h"

namespace velmora::win32 {

// Every SystemPort call made on Windows lands here; PathDelimiter and TraceFilePath are answered
// inline, the rest are defined out of line.
class Win32System : public SystemPort {
 public:
  std::string CommandLine() override;
  std::string ProgramPath() override;
  PlatformFamily Family() override;
  // Windows separates the parts of a path with a backslash, so that is the delimiter this port
  // reports.
  char PathDelimiter() override { return '\\'; }
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  double Now() override;
  bool RegKeyExists(RegRoot root, const std::string& key) override;
  std::optional<std::string> RegReadString(RegRoot root, const std::string& key, const std::string& name) override;
  std::optional<uint32_t> RegReadDword(RegRoot root, const std::string& key, const std::string& name) override;
  std::string ProfileRead(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& fallback, uint32_t bufferChars) override;
  bool ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) override;
  bool DirectoryExists(const std::string& path) override;
  bool RegularFileExists(const std::string& path) override;
  std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& pattern) override;
  std::string ShortPath(const std::string& path) override;
  std::string WindowsDirectory() override;
  // A leading backslash without a drive names the root of whichever drive is current, so the trace
  // file sits at that drive's root rather than beside the program.
  std::string TraceFilePath() override { return "\\trace.txt"; }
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
  void SetScreenSaverRunning(bool running) override;
  void SetScreenSaveActive(bool active) override;
  void SetDesktopWallpaper(const std::string& bmpPath) override;
  // The caller owns the returned object and its lifetime.
  std::unique_ptr<PasswordCheck> LoadPasswordCheck() override;
  std::unique_ptr<PasswordChange> LoadPasswordChange() override;
  // Declared noreturn, so callers may leave nothing after the call; an override has to end the
  // process and never return.
  [[noreturn]] void ExitProcess(int code) override;
};

// Days since 1899-12-30 (with the time of day as the fraction) of a calendar date and time.
double DayCount(int year, int month, int day, int hour, int minute, int second, int milliseconds);

}  // namespace velmora::win32
