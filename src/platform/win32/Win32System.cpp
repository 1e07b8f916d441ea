/*
 * Implements the platform's system port on Win32: process and path queries, a local-time day
 * count, registry and profile-file access, file searches, memory and disk figures, shell launching
 * and waiting, named semaphores, screen saver system settings, and the password libraries.
 * Registry reads go through a scoped read-only key that asks for each value's size first and then
 * its bytes. Optional system functions are looked up at run time, either in kernel32 or through a
 * Library that the owning object keeps loaded for as long as the looked-up pointer is used.
 */
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/Win32WorkArea.h"

#include <vector>

namespace velmora::win32 {
namespace {

// Any root other than LocalMachine means the current user.
HKEY RootKey(RegRoot root) { return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// A registry key opened for reading, closed with the object.
class OpenKey {
 public:
  OpenKey(RegRoot root, const std::string& key) {
    // Opened, never created: a missing key is an answer, not something to make.
    ok_ = RegOpenKeyExA(RootKey(root), key.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS;
  }
  ~OpenKey() {
    if (ok_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  bool Ok() const { return ok_; }
  // The value's type and bytes; false when there is no such value.
  bool Query(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
    DWORD size = 0;
    // The first call has no buffer and only learns the value's type and byte size.
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.assign(size, 0);
    // A zero-length value is present but empty, so no second read is made.
    if (size == 0) return true;
    // The second read reports the bytes really written, and the vector is cut to that size; the
    // comma expression makes the resize part of a true result.
    return RegQueryValueExA(key_, name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS &&
           (data.resize(size), true);
  }

 private:
  HKEY key_ = nullptr;
  bool ok_ = false;
};

// Clamps to 32 bits: 5,000,000,000 becomes 4,294,967,295, and smaller values pass unchanged.
uint32_t Cut32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

using VerifyScreenSavePwdProc = BOOL(WINAPI*)(HWND);
using PwdChangePasswordProc = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);
using GetDiskFreeSpaceExProc = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

// A library loaded on demand and freed with the object.
class Library {
 public:
  explicit Library(const char* name) : module_(LoadLibraryA(name)) {}
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool Loaded() const { return module_ != nullptr; }
  template <typename Proc>
  Proc Find(const char* name) const {
    // GetProcAddress's generic pointer goes through void* to the wanted function type; a missing
    // name gives null.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

class Win32PasswordCheck : public PasswordCheck {
 public:
  // library_ is declared before verify_, so it is initialised first and the lookup can use it; the
  // library then stays loaded for as long as the pointer exists.
  explicit Win32PasswordCheck(std::unique_ptr<Library> library)
      : library_(std::move(library)), verify_(library_->Find<VerifyScreenSavePwdProc>("VerifyScreenSavePwd")) {}
  bool HasVerify() override { return verify_ != nullptr; }
  // Without the entry point the answer is 1, and nothing is shown.
  int32_t Verify(WindowId owner) override { return verify_ != nullptr ? verify_(ToHwnd(owner)) : 1; }

 private:
  std::unique_ptr<Library> library_;
  VerifyScreenSavePwdProc verify_;
};

class Win32PasswordChange : public PasswordChange {
 public:
  // The same member order as in Win32PasswordCheck keeps MPR loaded while change_ exists; Change
  // passes zeros as the last two arguments and ignores the result.
  explicit Win32PasswordChange(std::unique_ptr<Library> library)
      : library_(std::move(library)), change_(library_->Find<PwdChangePasswordProc>("PwdChangePasswordA")) {}
  bool HasChange() override { return change_ != nullptr; }
  void Change(const std::string& provider, WindowId owner) override {
    if (change_ != nullptr) change_(provider.c_str(), ToHwnd(owner), 0, 0);
  }

 private:
  std::unique_ptr<Library> library_;
  PwdChangePasswordProc change_;
};

}  // namespace

double DayCount(int year, int month, int day, int hour, int minute, int second, int milliseconds) {
  // Days from the civil calendar (proleptic Gregorian), counted from 1970-01-01, then moved to
  // the 1899-12-30 origin (25,569 days earlier).
  const int y = year - (month <= 2 ? 1 : 0);
  // For years below 0 the era rounds toward negative, so yoe stays within 0..399. For 1970-01-01,
  // y is 1969 (January counts with the year before), era is 4, yoe 369, doy 306 and doe 135080, so
  // days is 0 and the result is 25569.0; noon adds 0.5.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // The day within a year that starts in March: March is day 0 and February comes last, so the
  // leap day falls at the end.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
  // The time of day as a share of 86,400,000 ms: 18:00 gives 0.75.
  const double fraction = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + milliseconds) / 86400000.0;
  return static_cast<double>(days + 25569) + fraction;
}

std::string Win32System::CommandLine() { return GetCommandLineA(); }

std::string Win32System::ProgramPath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // A result equal to the buffer size means the name was cut, so the buffer doubles (260, 520,
    // ...) and the name is read again.
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

PlatformFamily Win32System::Family() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  // Any other id, including the 0 left by a failed call, counts as the NT family.
  return info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? PlatformFamily::Windows9x : PlatformFamily::WindowsNT;
}

// Milliseconds since start-up; the count wraps after about 49.7 days.
uint32_t Win32System::TickCount() { return GetTickCount(); }

void Win32System::Sleep(uint32_t ms) { ::Sleep(ms); }

double Win32System::Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return DayCount(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// The key is opened and then closed at once; a key that exists but cannot be read counts as
// missing.
bool Win32System::RegKeyExists(RegRoot root, const std::string& key) { return OpenKey(root, key).Ok(); }

std::optional<std::string> Win32System::RegReadString(RegRoot root, const std::string& key, const std::string& name) {
  OpenKey k(root, key);
  if (!k.Ok()) return std::nullopt;
  DWORD type = 0;
  std::vector<BYTE> data;
  // REG_EXPAND_SZ text is returned without expanding it.
  if (!k.Query(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::string text(data.begin(), data.end());
  // The text is cut at the first NUL, so "abc\0" gives "abc"; bytes with no NUL are kept whole.
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

std::optional<uint32_t> Win32System::RegReadDword(RegRoot root, const std::string& key, const std::string& name) {
  OpenKey k(root, key);
  if (!k.Ok()) return std::nullopt;
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!k.Query(name, type, data) || type != REG_DWORD || data.size() != 4) return std::nullopt;
  // The bytes are read in little-endian order: 01 02 00 00 gives 513.
  return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
         (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

std::string Win32System::ProfileRead(const std::string& file, const std::string& section, const std::string& key,
                                     const std::string& fallback, uint32_t bufferChars) {
  // There is no buffer to fill, so the result is empty without asking the system.
  if (bufferChars == 0) return std::string();
  std::vector<char> buffer(bufferChars, '\0');
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                           bufferChars, file.c_str());
  // When the text is cut, the system reports bufferChars - 1 characters, and the clamp keeps the
  // length inside the buffer; a missing key yields fallback.
  return std::string(buffer.data(), n < bufferChars ? n : bufferChars - 1);
}

bool Win32System::ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                               const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

bool Win32System::DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32System::RegularFileExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD a = GetFileAttributesA(path.c_str());
  // A regular file is anything that exists and is neither a directory nor a device.
  return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::vector<FoundFile> Win32System::FindFiles(const std::string& folder, const std::string& pattern) {
  std::vector<FoundFile> found;
  std::string wildcard = folder;
  // A separator is added unless the folder is empty or already ends in one or in a drive colon:
  // "C:\Saver" with "*.scr" gives "C:\Saver\*.scr", "C:" gives "C:*.scr", and an empty folder
  // searches the current directory.
  if (!wildcard.empty() && wildcard.back() != '\\' && wildcard.back() != '/' && wildcard.back() != ':') wildcard += '\\';
  wildcard += pattern;
  WIN32_FIND_DATAA data{};
  HANDLE search = FindFirstFileA(wildcard.c_str(), &data);
  // No match, or a folder that does not exist, gives an empty list.
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const std::string name = data.cFileName;
    // The directory's own entries are skipped; the rest keep the order the system returns them in.
    if (name == "." || name == "..") continue;
    found.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return found;
}

std::string Win32System::ShortPath(const std::string& path) {
  char buffer[260] = {};
  const DWORD n = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  // No short form (a missing file, a path past the buffer): the path stays as given.
  if (n == 0 || n >= sizeof buffer) return path;
  return std::string(buffer, n);
}

std::string Win32System::WindowsDirectory() {
  char buffer[MAX_PATH + 1] = {};
  const UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  // A failure and a path too long for the buffer both give an empty string.
  if (n == 0 || n >= sizeof buffer) return std::string();
  return std::string(buffer, n);
}

bool Win32System::QueryMemory(MemoryStatus& out) {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  // Each field is clamped to 32 bits before it is stored; the call reports no failure, so true is
  // always returned.
  GlobalMemoryStatus(&status);
  out.totalPhys = Cut32(status.dwTotalPhys);
  out.availPhys = Cut32(status.dwAvailPhys);
  out.totalPageFile = Cut32(status.dwTotalPageFile);
  out.availPageFile = Cut32(status.dwAvailPageFile);
  return true;
}

uint64_t Win32System::PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  // 0 when the extended query fails.
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

bool Win32System::QueryDisk(const std::string& drive, DiskSpace& out) {
  // The extended query is missing on the oldest systems: looked up, not linked.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto extended = kernel != nullptr ? reinterpret_cast<GetDiskFreeSpaceExProc>(reinterpret_cast<void*>(
                                          GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
                                    : nullptr;
  if (extended != nullptr) {
    ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
    if (!extended(drive.c_str(), &freeToCaller, &total, &totalFree)) return false;
    // Shifting by 10 turns bytes into KiB; freeKiB is the space this caller may use, not the
    // volume's total free space.
    out.totalKiB = static_cast<uint32_t>(total.QuadPart >> 10);
    out.freeKiB = static_cast<uint32_t>(freeToCaller.QuadPart >> 10);
    return true;
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceA(drive.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
    return false;
  }
  // The product is formed in double, so large volumes do not overflow 32 bits: 8 sectors of 512
  // bytes make 4096 bytes a cluster, and 1,000,000 free clusters give 4,000,000 KiB.
  const double bytesPerCluster = static_cast<double>(sectorsPerCluster) * bytesPerSector;
  out.totalKiB = static_cast<uint32_t>(totalClusters * bytesPerCluster / 1024.0);
  out.freeKiB = static_cast<uint32_t>(freeClusters * bytesPerCluster / 1024.0);
  return true;
}

WindowId Win32System::ForegroundWindow() { return FromHwnd(GetForegroundWindow()); }
WindowId Win32System::DesktopWindow() { return FromHwnd(GetDesktopWindow()); }

int32_t Win32System::MessageBox(WindowId owner, const std::string& text, const std::string& caption, uint32_t flags) {
  return MessageBoxInWorkArea(ToHwnd(owner), text.c_str(), caption.c_str(), flags);
}

intptr_t Win32System::ShellOpen(WindowId owner, const std::string& file, const std::string& parameters,
                                const std::string& directory, int32_t showCommand) {
  HINSTANCE result = ShellExecuteA(ToHwnd(owner), nullptr, file.c_str(), parameters.c_str(), directory.c_str(),
                                   showCommand);
  // The handle value is returned as an integer; ShellExecuteA signals success with values above
  // 32.
  return reinterpret_cast<intptr_t>(result);
}

bool Win32System::RunAndWait(const std::string& commandLine, const std::string& directory, int32_t showCommand) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showCommand);
  PROCESS_INFORMATION process{};
  // CreateProcessA may write into the command line, so it gets a writable NUL-terminated copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  // An empty directory lets the child start in the caller's current directory.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    return false;
  }
  // Only the process handle is needed for the wait.
  CloseHandle(process.hThread);
  // The wait returns WAIT_OBJECT_0 + 1 for input and WAIT_OBJECT_0 when the process ends; that or
  // any failure ends the loop, and no message is dispatched here.
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    // Input arrived: it stays queued, but counts as seen, so the next wait sleeps until more
    // arrives instead of returning at once.
    GetQueueStatus(QS_ALLINPUT);
  }
  CloseHandle(process.hProcess);
  return true;
}

SemaphoreId Win32System::OpenSemaphore(const std::string& name) {
  return reinterpret_cast<SemaphoreId>(OpenSemaphoreA(0, FALSE, name.c_str()));
}

SemaphoreId Win32System::CreateSemaphore(const std::string& name) {
  // The initial count is 0 and the maximum 1; if a semaphore of that name exists, it is opened
  // instead of created.
  return reinterpret_cast<SemaphoreId>(CreateSemaphoreA(nullptr, 0, 1, name.c_str()));
}

void Win32System::CloseSemaphore(SemaphoreId id) {
  // An id of 0 is ignored.
  if (id != 0) CloseHandle(reinterpret_cast<HANDLE>(id));
}

void Win32System::SetScreenSaverRunning(bool running) {
  // There is no profile flag, so the change is not stored.
  SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running ? 1 : 0, nullptr, 0);
}

void Win32System::SetScreenSaveActive(bool active) {
  // SPIF_UPDATEINIFILE stores the setting in the user profile.
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? 1 : 0, nullptr, SPIF_UPDATEINIFILE);
}

void Win32System::SetDesktopWallpaper(const std::string& bmpPath) {
  // A writable NUL-terminated copy, because the call takes a non-const pointer.
  std::vector<char> path(bmpPath.begin(), bmpPath.end());
  path.push_back('\0');
  SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(), SPIF_UPDATEINIFILE);
}

std::unique_ptr<PasswordCheck> Win32System::LoadPasswordCheck() {
  auto library = std::make_unique<Library>("PASSWORD.CPL");
  // Null when the library does not load; a library without the entry point still gives an object,
  // whose HasVerify is false.
  if (!library->Loaded()) return nullptr;
  return std::make_unique<Win32PasswordCheck>(std::move(library));
}

std::unique_ptr<PasswordChange> Win32System::LoadPasswordChange() {
  auto library = std::make_unique<Library>("MPR.DLL");
  // Null when MPR.DLL does not load; a missing entry point shows later as HasChange false.
  if (!library->Loaded()) return nullptr;
  return std::make_unique<Win32PasswordChange>(std::move(library));
}

// Ends the process at once; the destructors of live objects do not run.
void Win32System::ExitProcess(int code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace velmora::win32
