// The system half of the port: process, time, registry, profile files, file system queries,
// machine status, the shell, the named marker, system settings and the password components.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Window handles travel as 32-bit numbers: the command line carries them so, and both
// Win32 handles and X11 window ids fit.
using WindowId = uint32_t;
using SemaphoreId = uintptr_t;  // 0 = none

enum class RegRoot { CurrentUser, LocalMachine };
enum class PlatformFamily { WindowsNT, Windows9x };

// Message-box styles and answers (the Windows values).
constexpr uint32_t kMbOk = 0x00;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr int32_t kIdOk = 1;

// Show commands of a started document or process.
constexpr int32_t kShowMinimized = 6;
constexpr int32_t kShowNormal = 5;

struct MemoryStatus {
  uint32_t totalPhys = 0;
  uint32_t availPhys = 0;
  uint32_t totalPageFile = 0;
  uint32_t availPageFile = 0;
};

struct DiskSpace {
  uint32_t totalKiB = 0;
  uint32_t freeKiB = 0;
};

struct FoundFile {
  std::string name;  // as the file system reports it, without the folder
  bool isDirectory = false;
};

// The screen-saver password check component (loaded on demand, released with the object).
class PasswordCheck {
 public:
  virtual ~PasswordCheck() = default;
  virtual bool HasVerify() = 0;               // the library exports the verify function
  virtual int32_t Verify(WindowId owner) = 0;  // shows the system's dialog; non-zero = right password
};

// The password change component (loaded on demand, released with the object).
class PasswordChange {
 public:
  virtual ~PasswordChange() = default;
  virtual bool HasChange() = 0;
  virtual void Change(const std::string& provider, WindowId owner) = 0;
};

class SystemPort {
 public:
  virtual ~SystemPort() = default;

  // Process.
  virtual std::string CommandLine() = 0;  // the whole command line, program path included
  virtual std::string ProgramPath() = 0;  // the running program's own file
  virtual PlatformFamily Family() = 0;
  virtual char PathDelimiter() = 0;       // '\\' on Windows, '/' elsewhere

  // Time.
  virtual uint32_t TickCount() = 0;        // milliseconds since an arbitrary start, wrapping
  virtual void Sleep(uint32_t ms) = 0;
  virtual double Now() = 0;                // local date and time as days since 1899-12-30

  // Registry (read only). An empty key names the root itself.
  virtual bool RegKeyExists(RegRoot root, const std::string& key) = 0;  // opened without creating
  virtual std::optional<std::string> RegReadString(RegRoot root, const std::string& key,
                                                   const std::string& name) = 0;
  virtual std::optional<uint32_t> RegReadDword(RegRoot root, const std::string& key,
                                               const std::string& name) = 0;
  // Where no setup program stores the data folder, the program lets the user choose it: it
  // writes the value back as RegReadString reads it (false where the program may not, as on
  // Windows, whose setup writes it), and without a stored one uses the user's Pictures folder
  // ("" where there is none, or where the setup decides).
  virtual bool RegWriteString(RegRoot, const std::string&, const std::string&, const std::string&) { return false; }
  virtual std::string DefaultDataFolder() { return {}; }

  // Profile (INI) files. Read returns at most bufferChars - 1 characters. A file name without
  // a folder names a file in the Windows folder, as the Windows profile functions do.
  virtual std::string ProfileRead(const std::string& file, const std::string& section,
                                  const std::string& key, const std::string& fallback,
                                  uint32_t bufferChars) = 0;
  virtual bool ProfileWrite(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& value) = 0;

  // File system queries.
  virtual bool DirectoryExists(const std::string& path) = 0;
  virtual bool RegularFileExists(const std::string& path) = 0;
  // Entries of a folder matching a wildcard pattern, in the order the file system reports them.
  virtual std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& pattern) = 0;
  virtual std::string ShortPath(const std::string& path) = 0;  // the 8.3 form where there is one
  virtual std::string WindowsDirectory() = 0;                  // without trailing delimiter; "" on failure
  virtual std::string TraceFilePath() = 0;

  // Machine status; false when the query fails.
  virtual bool QueryMemory(MemoryStatus& out) = 0;
  virtual uint64_t PhysicalMemoryBytes() = 0;  // 0 when unknown
  virtual bool QueryDisk(const std::string& drive, DiskSpace& out) = 0;

  // Windows as the shell sees them, and a message box owned by any window (also before or
  // after the application's own loop runs).
  virtual WindowId ForegroundWindow() = 0;  // 0 when there is none
  virtual WindowId DesktopWindow() = 0;
  virtual int32_t MessageBox(WindowId owner, const std::string& text, const std::string& caption,
                             uint32_t flags) = 0;

  // The shell. ShellOpen returns a value above 32 on success.
  virtual intptr_t ShellOpen(WindowId owner, const std::string& file, const std::string& parameters,
                             const std::string& directory, int32_t showCommand) = 0;
  // Starts a process and waits for its end; false when it could not start.
  virtual bool RunAndWait(const std::string& commandLine, const std::string& directory,
                          int32_t showCommand) = 0;

  // Named marker shared between processes ("a show is running").
  virtual SemaphoreId OpenSemaphore(const std::string& name) = 0;    // 0 when none exists
  virtual SemaphoreId CreateSemaphore(const std::string& name) = 0;  // 0 on failure
  virtual void CloseSemaphore(SemaphoreId id) = 0;

  // System settings.
  virtual void SetScreenSaverRunning(bool running) = 0;
  virtual void SetScreenSaveActive(bool active) = 0;
  virtual void SetDesktopWallpaper(const std::string& bmpPath) = 0;

  // Password components; null when the component cannot be loaded.
  virtual std::unique_ptr<PasswordCheck> LoadPasswordCheck() = 0;
  virtual std::unique_ptr<PasswordChange> LoadPasswordChange() = 0;

  // Ends the process at once (after the caller ran its end-of-program steps).
  [[noreturn]] virtual void ExitProcess(int code) = 0;
};

}  // namespace velmora
