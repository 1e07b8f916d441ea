/*
 * Implements the system port in memory: a virtual clock with timed actions, a registry held in
 * maps with case-insensitive keys and names, and scripted boxes, shell calls, semaphores and
 * password providers. Most calls append a line to calls, so tests can check the order of platform
 * calls. Answers come from queues that fall back to a default when empty. Sleep advances nowMs and
 * runs each action that falls due, while profile files and directory listings go to the real file
 * system.
 */
#include "platform/fake/FakeSystem.h"

#include <cstdlib>
#include <filesystem>

#include "platform/common/ProfileFile.h"
#include "platform/common/Wildcard.h"

namespace velmora::fake {
namespace {

// Any root other than CurrentUser is named HKLM.
const char* RootName(RegRoot root) { return root == RegRoot::CurrentUser ? "HKCU" : "HKLM"; }

class FakePasswordCheck : public PasswordCheck {
 public:
  // Loads and releases are counted over the object's lifetime, so a test can match them.
  explicit FakePasswordCheck(FakeSystem& s) : s_(s) { s_.passwordChecksLoaded++; }
  ~FakePasswordCheck() override { s_.passwordChecksReleased++; }
  bool HasVerify() override { return s_.passwordCheckHasVerify; }
  int32_t Verify(WindowId owner) override {
    s_.calls.push_back("VerifyScreenSavePwd");
    s_.verifyCalls.push_back(owner);
    if (s_.onPasswordDialog) s_.onPasswordDialog();
    // The dialog hook runs before an answer is taken; with none queued Verify returns 0.
    if (s_.passwordAnswers.empty()) return 0;
    const int32_t answer = s_.passwordAnswers.front();
    s_.passwordAnswers.pop_front();
    return answer;
  }

 private:
  FakeSystem& s_;
};

class FakePasswordChange : public PasswordChange {
 public:
  explicit FakePasswordChange(FakeSystem& s) : s_(s) {}
  bool HasChange() override { return s_.passwordChangeHasChange; }
  void Change(const std::string& provider, WindowId owner) override {
    s_.calls.push_back("PwdChangePassword");
    s_.changeCalls.emplace_back(provider, owner);
  }

 private:
  FakeSystem& s_;
};

}  // namespace

FakeSystem::FakeSystem() = default;

std::string FakeSystem::Lower(const std::string& s) {
  std::string t = s;
  for (char& c : t) {
    // ASCII letters only; other bytes are kept.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return t;
}

std::string FakeSystem::RegKey(RegRoot root, const std::string& key) {
  // The root name is kept and only the key is lowered: CurrentUser with Software\X maps to
  // HKCU\software\x.
  return std::string(RootName(root)) + "\\" + Lower(key);
}

void FakeSystem::At(uint64_t atMs, std::function<void()> action) { events_.emplace(atMs, std::move(action)); }

void FakeSystem::RunDue() {
  // Each action is moved out and erased before it runs, and the loop rereads the front afterwards,
  // so an action may schedule more events and any already due run in this same call.
  while (!events_.empty() && events_.begin()->first <= nowMs) {
    auto action = std::move(events_.begin()->second);
    events_.erase(events_.begin());
    action();
  }
}

void FakeSystem::Advance(uint64_t ms) {
  nowMs += ms;
  RunDue();
}

void FakeSystem::AdvanceToNextEvent() {
  if (events_.empty()) return;
  // Never moves the clock back: a front event already due runs at the current time.
  if (events_.begin()->first > nowMs) nowMs = events_.begin()->first;
  RunDue();
}

void FakeSystem::SetRegString(RegRoot root, const std::string& key, const std::string& name,
                              const std::string& value) {
  AddRegKey(root, key);
  regValues_[RegKey(root, key)][Lower(name)] = value;
}

void FakeSystem::SetRegDword(RegRoot root, const std::string& key, const std::string& name, uint32_t value) {
  AddRegKey(root, key);
  regValues_[RegKey(root, key)][Lower(name)] = value;
}

void FakeSystem::AddRegKey(RegRoot root, const std::string& key) { regKeys_.insert(RegKey(root, key)); }

std::string FakeSystem::CommandLine() { return commandLine; }
std::string FakeSystem::ProgramPath() { return programPath; }
PlatformFamily FakeSystem::Family() { return family; }
char FakeSystem::PathDelimiter() { return pathDelimiter; }
// Truncates to 32 bits, so the count wraps: tickBase 4294967290 plus nowMs 10 gives 4.
uint32_t FakeSystem::TickCount() { return static_cast<uint32_t>(tickBase + nowMs); }

void FakeSystem::Sleep(uint32_t ms) {
  // A sleep that would pass virtualTimeLimitMs throws and leaves the clock where it was.
  if (nowMs + ms > virtualTimeLimitMs) {
    throw std::runtime_error("the virtual clock ran past the test's limit: nothing ended the run");
  }
  // Only the first 100000 sleeps are kept in the list; the clock still moves for later ones.
  if (sleeps.size() < 100000) sleeps.push_back(ms);
  Advance(ms);
}

// startDate counts days, so milliseconds are added as a fraction of a day: 43200000 ms adds 0.5.
double FakeSystem::Now() { return startDate + static_cast<double>(nowMs) / 86400000.0; }

bool FakeSystem::RegKeyExists(RegRoot root, const std::string& key) {
  calls.push_back(std::string("RegKeyExists ") + RootName(root) + "\\" + key);
  if (registryThrows) throw std::runtime_error("registry unavailable");
  // The log keeps the key as given; an empty key always exists, and others are looked up
  // case-insensitively.
  return key.empty() || regKeys_.count(RegKey(root, key)) > 0;
}

bool FakeSystem::RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                                const std::string& value) {
  // Logged before the check, so refused writes also appear in calls.
  calls.push_back("RegWriteString " + key + " " + name + "=" + value);
  if (!registryWritable) return false;
  SetRegString(root, key, name, value);
  return true;
}

std::optional<std::string> FakeSystem::RegReadString(RegRoot root, const std::string& key, const std::string& name) {
  // Every read is recorded, even one that then throws.
  registryReads.push_back(key + "\\" + name);
  if (registryThrows) throw std::runtime_error("registry unavailable");
  auto k = regValues_.find(RegKey(root, key));
  if (k == regValues_.end()) return std::nullopt;
  auto v = k->second.find(Lower(name));
  // Stored values are typed: a name written as a DWORD reads as nullopt here, and the reverse
  // holds for RegReadDword.
  if (v == k->second.end() || !std::holds_alternative<std::string>(v->second)) return std::nullopt;
  return std::get<std::string>(v->second);
}

std::optional<uint32_t> FakeSystem::RegReadDword(RegRoot root, const std::string& key, const std::string& name) {
  registryReads.push_back(key + "\\" + name);
  if (registryThrows) throw std::runtime_error("registry unavailable");
  auto k = regValues_.find(RegKey(root, key));
  if (k == regValues_.end()) return std::nullopt;
  auto v = k->second.find(Lower(name));
  if (v == k->second.end() || !std::holds_alternative<uint32_t>(v->second)) return std::nullopt;
  return std::get<uint32_t>(v->second);
}

std::string FakeSystem::ProfilePath(const std::string& file) {
  // A name with no slash or backslash lives in windowsDirectory, so win.ini becomes
  // windowsDirectory + "/win.ini"; any path is used as given.
  if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos) {
    return windowsDirectory + "/" + file;
  }
  return file;
}

std::string FakeSystem::ProfileRead(const std::string& file, const std::string& section, const std::string& key,
                                    const std::string& fallback, uint32_t bufferChars) {
  calls.push_back("ProfileRead " + file + " [" + section + "] " + key);
  return profile::Read(ProfilePath(file), section, key, fallback, bufferChars);
}

bool FakeSystem::ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& value) {
  calls.push_back("ProfileWrite " + file + " [" + section + "] " + key + "=" + value);
  return profile::Write(ProfilePath(file), section, key, value);
}

bool FakeSystem::DirectoryExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable path from throwing; it just reads as
  // false.
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool FakeSystem::RegularFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::vector<FoundFile> FakeSystem::FindFiles(const std::string& folder, const std::string& pattern) {
  std::vector<FoundFile> found;
  std::error_code ec;
  // An empty folder lists the current directory.
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  // Iteration stops at the first error and returns the files found so far.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    auto shortName = shortNames.find(name);
    // A file matches by its real name or by the short name a test mapped to it in shortNames.
    if (WildcardMatch(pattern, name) || (shortName != shortNames.end() && WildcardMatch(pattern, shortName->second))) {
      found.push_back({name, it->is_directory(ec)});
    }
  }
  return found;
}

std::string FakeSystem::ShortPath(const std::string& path) {
  auto it = shortPaths.find(path);
  // Paths with no mapping come back unchanged.
  return it == shortPaths.end() ? path : it->second;
}

std::string FakeSystem::WindowsDirectory() { return windowsDirectory; }
std::string FakeSystem::TraceFilePath() { return traceFilePath; }

bool FakeSystem::QueryMemory(MemoryStatus& out) {
  if (memoryQueryFails) return false;
  out = memory;
  return true;
}

uint64_t FakeSystem::PhysicalMemoryBytes() { return physicalMemory; }

bool FakeSystem::QueryDisk(const std::string& drive, DiskSpace& out) {
  diskQueries.push_back(drive);
  if (diskQueryFails) return false;
  out = disk;
  return true;
}

WindowId FakeSystem::ForegroundWindow() { return foregroundWindow; }
WindowId FakeSystem::DesktopWindow() { return desktopWindow; }

int32_t FakeSystem::MessageBox(WindowId owner, const std::string& text, const std::string& caption, uint32_t flags) {
  calls.push_back("MessageBox " + caption);
  messageBoxes.push_back({owner, text, caption, flags});
  // Defaults to kIdOk when no answer is queued.
  if (messageBoxAnswers.empty()) return kIdOk;
  const int32_t answer = messageBoxAnswers.front();
  messageBoxAnswers.pop_front();
  return answer;
}

intptr_t FakeSystem::ShellOpen(WindowId owner, const std::string& file, const std::string& parameters,
                               const std::string& directory, int32_t showCommand) {
  calls.push_back("ShellOpen " + file);
  shellOpens.push_back({owner, file, parameters, directory, showCommand});
  return shellOpenResult;
}

bool FakeSystem::RunAndWait(const std::string& commandLine, const std::string& directory, int32_t showCommand) {
  calls.push_back("RunAndWait " + commandLine);
  runAndWaits.push_back({commandLine, directory, showCommand});
  return runAndWaitResult;
}

SemaphoreId FakeSystem::OpenSemaphore(const std::string& name) {
  calls.push_back("OpenSemaphore " + name);
  // Opening succeeds for a name held by another process or one created here, and each success
  // yields a fresh id rather than the creator's; 0 means not found.
  if (otherProcessSemaphores.count(name) > 0) return nextSemaphore_++;
  for (const auto& [id, own] : ownSemaphores) {
    if (own == name) return nextSemaphore_++;
  }
  return 0;
}

SemaphoreId FakeSystem::CreateSemaphore(const std::string& name) {
  calls.push_back("CreateSemaphore " + name);
  // A failed create returns 0 and records no name.
  if (semaphoreCreateFails) return 0;
  const SemaphoreId id = nextSemaphore_++;
  ownSemaphores[id] = name;
  return id;
}

void FakeSystem::CloseSemaphore(SemaphoreId id) {
  calls.push_back("CloseSemaphore");
  // Erasing an id that is not held does nothing.
  ownSemaphores.erase(id);
}

void FakeSystem::SetScreenSaverRunning(bool running) {
  calls.push_back(std::string("SetScreenSaverRunning ") + (running ? "1" : "0"));
  screenSaverRunning.push_back(running);
}

void FakeSystem::SetScreenSaveActive(bool active) {
  calls.push_back(std::string("SetScreenSaveActive ") + (active ? "1" : "0"));
  screenSaveActive.push_back(active);
}

void FakeSystem::SetDesktopWallpaper(const std::string& bmpPath) {
  calls.push_back("SetDesktopWallpaper " + bmpPath);
  wallpapers.push_back(bmpPath);
}

std::unique_ptr<PasswordCheck> FakeSystem::LoadPasswordCheck() {
  calls.push_back("LoadPasswordCheck");
  // With passwordCheckLoads false no provider is made, and the caller gets nullptr.
  if (!passwordCheckLoads) return nullptr;
  return std::make_unique<FakePasswordCheck>(*this);
}

std::unique_ptr<PasswordChange> FakeSystem::LoadPasswordChange() {
  calls.push_back("LoadPasswordChange");
  if (!passwordChangeLoads) return nullptr;
  return std::make_unique<FakePasswordChange>(*this);
}

// std::_Exit ends the process at once, without destructors or atexit handlers, so it ends the test
// run too.
void FakeSystem::ExitProcess(int code) { std::_Exit(code); }

}  // namespace velmora::fake
