// The system port in memory, for tests: a virtual clock that only sleeps and scheduled events
// move, a registry of maps, scripted answers, and a log of the calls made. Files are the real
// file system (tests use temporary folders).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/System.h"

namespace velmora::fake {

struct ShellOpenCall {
  WindowId owner = 0;
  std::string file, parameters, directory;
  int32_t show = 0;
};

struct RunAndWaitCall {
  std::string commandLine, directory;
  int32_t show = 0;
};

struct MessageBoxCall {
  WindowId owner = 0;
  std::string text, caption;
  uint32_t flags = 0;
};

class FakeSystem : public SystemPort {
 public:
  FakeSystem();

  // ---- What tests set and read ----
  std::string commandLine = "VELMORA.SCR";
  std::string programPath = "/opt/velmora/velmora";
  PlatformFamily family = PlatformFamily::WindowsNT;
  char pathDelimiter = '/';
  std::string windowsDirectory;  // "" = the lookup fails
  std::string traceFilePath = "/nonexistent/trace.txt";
  std::map<std::string, std::string> shortPaths;  // long path -> 8.3 form
  // 8.3 names of files, by long name: FindFiles matches a pattern against either name, as
  // Windows does.
  std::map<std::string, std::string> shortNames;

  // The clock: milliseconds since the fake started; the tick count starts at tickBase.
  uint64_t nowMs = 0;
  uint32_t tickBase = 1000;
  double startDate = 46000.5;  // a day count with a time of day
  std::vector<uint32_t> sleeps;
  // A sleep past this point fails the test instead of running on forever in virtual time.
  uint64_t virtualTimeLimitMs = uint64_t{3600} * 1000;
  // Runs `action` once the clock reaches `atMs` (during a sleep or Advance).
  void At(uint64_t atMs, std::function<void()> action);
  // Moves the clock forward, running what is due; the time an operation takes.
  void Advance(uint64_t ms);
  bool HasPendingEvents() const { return !events_.empty(); }
  // Moves the clock to the next scheduled event and runs it (and whatever else is then due).
  void AdvanceToNextEvent();

  // Registry: values per (root, key); names and keys match in any letter case.
  void SetRegString(RegRoot root, const std::string& key, const std::string& name, const std::string& value);
  void SetRegDword(RegRoot root, const std::string& key, const std::string& name, uint32_t value);
  void AddRegKey(RegRoot root, const std::string& key);
  bool registryThrows = false;
  bool registryWritable = false;  // RegWriteString stores (a platform whose user sets the folder)
  std::string defaultDataFolder;
  std::vector<std::string> registryReads;  // "key\name" of every value read

  MemoryStatus memory{512u << 20, 256u << 20, 1024u << 20, 900u << 20};
  DiskSpace disk{4192960, 1056320};
  bool memoryQueryFails = false;
  uint64_t physicalMemory = uint64_t{8} << 30;
  bool diskQueryFails = false;
  std::vector<std::string> diskQueries;

  intptr_t shellOpenResult = 42;
  std::vector<ShellOpenCall> shellOpens;
  bool runAndWaitResult = true;
  std::vector<RunAndWaitCall> runAndWaits;

  WindowId foregroundWindow = 0x1234;
  WindowId desktopWindow = 0x10010;
  std::deque<int32_t> messageBoxAnswers;  // default answer: OK
  std::vector<MessageBoxCall> messageBoxes;

  std::set<std::string> otherProcessSemaphores;  // markers held by other processes
  std::map<SemaphoreId, std::string> ownSemaphores;
  bool semaphoreCreateFails = false;

  std::vector<bool> screenSaverRunning;  // every SetScreenSaverRunning, in order
  std::vector<bool> screenSaveActive;
  std::vector<std::string> wallpapers;

  // Password components: whether they load, whether they export their function, the answers
  // the verify dialog gives (default: refused), and the calls made.
  bool passwordCheckLoads = false;
  bool passwordCheckHasVerify = true;
  std::deque<int32_t> passwordAnswers;
  std::function<void()> onPasswordDialog;  // runs while the dialog is up
  int32_t passwordChecksLoaded = 0;
  int32_t passwordChecksReleased = 0;
  std::vector<WindowId> verifyCalls;
  bool passwordChangeLoads = false;
  bool passwordChangeHasChange = true;
  std::vector<std::pair<std::string, WindowId>> changeCalls;

  std::vector<std::string> calls;  // the log of port calls, in order

  // ---- SystemPort ----
  std::string CommandLine() override;
  std::string ProgramPath() override;
  PlatformFamily Family() override;
  char PathDelimiter() override;
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  double Now() override;
  bool RegKeyExists(RegRoot root, const std::string& key) override;
  std::optional<std::string> RegReadString(RegRoot root, const std::string& key, const std::string& name) override;
  bool RegWriteString(RegRoot root, const std::string& key, const std::string& name, const std::string& value) override;
  std::string DefaultDataFolder() override { return defaultDataFolder; }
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
  void SetScreenSaverRunning(bool running) override;
  void SetScreenSaveActive(bool active) override;
  void SetDesktopWallpaper(const std::string& bmpPath) override;
  std::unique_ptr<PasswordCheck> LoadPasswordCheck() override;
  std::unique_ptr<PasswordChange> LoadPasswordChange() override;
  [[noreturn]] void ExitProcess(int code) override;

  // The profile file a name stands for: a bare name lies in the Windows folder.
  std::string ProfilePath(const std::string& file);

 private:
  using RegValue = std::variant<std::string, uint32_t>;
  static std::string RegKey(RegRoot root, const std::string& key);
  static std::string Lower(const std::string& s);
  void RunDue();

  std::set<std::string> regKeys_;
  std::map<std::string, std::map<std::string, RegValue>> regValues_;
  std::multimap<uint64_t, std::function<void()>> events_;
  SemaphoreId nextSemaphore_ = 0x500;
};

}  // namespace velmora::fake
