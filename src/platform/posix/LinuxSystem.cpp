/*
 * Implements the system port on Linux with POSIX calls: clocks from clock_gettime, a registry
 * emulated by an INI-style file that the profile helpers read and write, stat and readdir for file
 * queries, sysinfo and statvfs for memory and disk, and programs started by posix_spawnp without a
 * shell. Desktop-bound calls go through the std::function hooks and fall back to zero, stderr, a
 * failed handle or nothing when a hook is unset. Registry reads use the user's file and turn to
 * the system-wide file only when the user's cannot be read. Semaphore handles are counters local
 * to the process; markers_ ties the created ones to their names for CloseSemaphore.
 */
#include "platform/posix/LinuxSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/common/ProfileFile.h"
#include "platform/common/Wildcard.h"

extern char** environ;

namespace velmora::linux_port {
namespace {

std::string Env(const char* name) {
  // An unset variable and one set to "" both give "".
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

std::string Home() {
  std::string h = Env("HOME");
  // An unset or empty HOME falls back to /tmp.
  return h.empty() ? std::string("/tmp") : h;
}

// The XDG folder in the variable, or the default under the home folder.
std::string XdgHome(const char* variable, const char* fallback) {
  std::string v = Env(variable);
  // Only an absolute value counts: XDG_CONFIG_HOME=config gives $HOME/.config.
  if (!v.empty() && v[0] == '/') return v;
  return Home() + "/" + fallback;
}

// Starts a program with its arguments, never through a shell; the child's pid or -1. A quiet
// child writes nothing on the saver's terminal.
pid_t Spawn(const std::vector<std::string>& args, const std::string& directory, bool quiet = false) {
  // argv[0] is the program posix_spawnp looks up on PATH, so an empty list spawns nothing.
  if (args.empty()) return -1;
  std::vector<char*> argv;
  // The pointers borrow args' buffers, which outlive the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Keep the saver's own terminal quiet; the child does not need it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // A quiet child also gets /dev/null for stdout and stderr.
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // posix_spawn_file_actions_addchdir_np is a GNU extension; an empty directory keeps the saver's
  // own.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = -1;
  // A nonzero rc means no child started; pid is then not returned.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The first line a program writes, run without a shell; "" when it cannot run or says nothing.
std::string FirstLineOf(const std::vector<std::string>& args) {
  // The child's stdout becomes the pipe's write end, which the parent reads.
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child closes the read end, which it has no use for.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, or read would never see end of file.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buffer[4096];
    ssize_t n = 0;
    // Reading stops at end of file or once at least 65536 bytes are held.
    while (out.size() < 65536 && (n = read(fds[0], buffer, sizeof buffer)) != 0) {
      if (n < 0) {
        // An interrupted read is retried; any other error ends the reading.
        if (errno == EINTR) continue;
        break;
      }
      out.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(fds[0]);
  const size_t end = out.find('\n');
  // Text with no newline comes back whole: "a\nb" gives "a", "a" gives "a".
  return end == std::string::npos ? out : out.substr(0, end);
}

}  // namespace

void MakeFolders(const std::string& path) {
  // Each prefix that ends before a slash, and the whole path, is made in turn: "/a/b" makes "/a",
  // then "/a/b". Errors such as an existing folder are ignored.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0700);
  }
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false;
  // `any` marks that an argument has begun, so `""` yields an empty argument while runs of blanks
  // yield none.
  bool any = false;
  for (char c : commandLine) {
    if (c == '"') {
      // Quotes toggle and may sit inside a word: `ab"c d"` gives `abc d`.
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  // Example: `a "b c" ""` gives "a", "b c" and "".
  if (any) args.push_back(current);
  return args;
}

LinuxSystem::LinuxSystem(int argc, char** argv) : LinuxSystem(std::vector<std::string>(argv, argv + argc)) {}

LinuxSystem::LinuxSystem(std::vector<std::string> args) : args_(std::move(args)) {}

LinuxSystem::~LinuxSystem() = default;

std::string LinuxSystem::ConfigHome() const { return XdgHome("XDG_CONFIG_HOME", ".config"); }
std::string LinuxSystem::DataHome() const { return XdgHome("XDG_DATA_HOME", ".local/share"); }

std::string LinuxSystem::RegistryFile() const { return ConfigHome() + "/velmora/registry.ini"; }

std::string LinuxSystem::CommandLine() {
  std::string line;
  // Arguments are joined by single spaces, those holding a space are wrapped in quotes:
  // {"/usr/bin/velmora", "-s"} gives "velmora -s".
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i > 0) line += ' ';
    // The program by its name alone: the slashes of a Linux path would read as the first
    // switch of a Windows command line, and the hyphens of its folders as a fallback switch.
    std::string arg = args_[i];
    if (i == 0 && arg.rfind('/') != std::string::npos) arg = arg.substr(arg.rfind('/') + 1);
    const bool quote = arg.find(' ') != std::string::npos;
    line += quote ? "\"" + arg + "\"" : arg;
  }
  return line;
}

std::string LinuxSystem::ProgramPath() {
  char buffer[4096];
  // readlink does not terminate the text, so its length n builds the string; without /proc the
  // first argument stands in.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return args_.empty() ? std::string() : args_[0];
  return std::string(buffer, static_cast<size_t>(n));
}

uint32_t LinuxSystem::TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Milliseconds of the monotonic clock, cut to 32 bits, so the count wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void LinuxSystem::Sleep(uint32_t ms) {
  // 1500 ms becomes {1 s, 500000000 ns}.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // On an interrupt nanosleep leaves the remaining time in ts, so only the rest is slept.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

double LinuxSystem::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Days since 1899-12-30 in local time: the Unix epoch is day 25,569.
  const double localSeconds = static_cast<double>(ts.tv_sec) + static_cast<double>(local.tm_gmtoff);
  return 25569.0 + (localSeconds + static_cast<double>(ts.tv_nsec) / 1e9) / 86400.0;
}

std::string LinuxSystem::RegistrySection(RegRoot root, const std::string& key) {
  // Any root other than LocalMachine reads as the current user; an empty key names the root alone,
  // e.g. "HKEY_CURRENT_USER\Software\X".
  const std::string rootName = root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  return key.empty() ? rootName : rootName + "\\" + key;
}

bool LinuxSystem::RegistryText(std::string& text) {
  // The system-wide file is read only when the user's file cannot be read.
  if (profile::ReadWhole(RegistryFile(), text)) return true;
  return profile::ReadWhole("/etc/xdg/velmora/registry.ini", text);
}

bool LinuxSystem::RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                                 const std::string& value) {
  const std::string file = RegistryFile();
  // RegistryFile always holds a slash, so the cut gives its folder, made first so the write can
  // create the file.
  MakeFolders(file.substr(0, file.rfind('/')));
  return profile::Write(file, RegistrySection(root, key), name, value);
}

std::string LinuxSystem::DefaultDataFolder() {
  // The desktop's own name for the folder first (it may be renamed or translated); it answers
  // the home folder itself when it names none.
  const std::string home = Home();
  // Runs xdg-user-dir with PICTURES and keeps its first output line.
  std::string folder = FirstLineOf({"xdg-user-dir", "PICTURES"});
  if (folder.empty() || folder[0] != '/' || folder == home || folder == home + "/") folder = home + "/Pictures";
  // "" when the chosen folder does not exist.
  return DirectoryExists(folder) ? folder : std::string();
}

bool LinuxSystem::RegKeyExists(RegRoot root, const std::string& key) {
  // An empty key is the root itself and always exists.
  if (key.empty()) return true;
  std::string text;
  if (!RegistryText(text)) return false;
  // A key exists when its section does; a probe for a name nobody uses tells.
  const std::string section = RegistrySection(root, key);
  // Compares each bracketed name in the text with the section, ignoring letter case, without
  // parsing lines.
  for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
    const size_t close = text.find(']', at);
    if (close == std::string::npos) break;
    std::string name = text.substr(at + 1, close - at - 1);
    if (name.size() == section.size()) {
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(section[i]));
      if (same) return true;
    }
  }
  return false;
}

std::optional<std::string> LinuxSystem::RegistryValue(RegRoot root, const std::string& key, const std::string& name) {
  std::string text;
  if (!RegistryText(text)) return std::nullopt;
  return profile::Lookup(text, RegistrySection(root, key), name);
}

std::optional<std::string> LinuxSystem::RegReadString(RegRoot root, const std::string& key, const std::string& name) {
  std::optional<std::string> v = RegistryValue(root, key, name);
  // Values starting with "dword:" are numbers and never read as strings.
  if (v && v->rfind("dword:", 0) == 0) return std::nullopt;  // a number is no text
  return v;
}

std::optional<uint32_t> LinuxSystem::RegReadDword(RegRoot root, const std::string& key, const std::string& name) {
  std::optional<std::string> v = RegistryValue(root, key, name);
  // Fourteen characters: "dword:" plus eight hex digits, so "dword:0000000a" reads 10 and
  // "dword:a" is refused.
  if (!v || v->rfind("dword:", 0) != 0 || v->size() != 14) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(v->c_str() + 6, &end, 16);
  // Any character after the hex digits refuses the value.
  if (end == nullptr || *end != '\0') return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::string LinuxSystem::ProfileRead(const std::string& file, const std::string& section, const std::string& key,
                                     const std::string& fallback, uint32_t bufferChars) {
  // A name without a slash lies in the Windows folder: "system.ini" becomes
  // $XDG_DATA_HOME/velmora/system.ini.
  const std::string path = file.find('/') == std::string::npos ? WindowsDirectory() + "/" + file : file;
  return profile::Read(path, section, key, fallback, bufferChars);
}

bool LinuxSystem::ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                               const std::string& value) {
  const std::string path = file.find('/') == std::string::npos ? WindowsDirectory() + "/" + file : file;
  return profile::Write(path, section, key, value);
}

bool LinuxSystem::DirectoryExists(const std::string& path) {
  struct stat st{};
  // stat follows links, so a link to a folder counts as one.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LinuxSystem::RegularFileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<FoundFile> LinuxSystem::FindFiles(const std::string& folder, const std::string& pattern) {
  std::vector<FoundFile> found;
  // An empty folder means the current directory.
  const std::string dir = folder.empty() ? std::string(".") : folder;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(pattern, name)) continue;
    bool isDir = e->d_type == DT_DIR;
    // Where readdir cannot tell the type, or the entry is a link, stat decides.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) isDir = DirectoryExists(dir + "/" + name);
    found.push_back({name, isDir});
  }
  closedir(d);
  return found;
}

std::string LinuxSystem::WindowsDirectory() {
  const std::string dir = DataHome() + "/velmora";
  // Created on every call, so callers can write files into it.
  MakeFolders(dir);
  return dir;
}

std::string LinuxSystem::TraceFilePath() { return XdgHome("XDG_STATE_HOME", ".local/state") + "/velmora/trace.txt"; }

bool LinuxSystem::QueryMemory(MemoryStatus& out) {
  struct sysinfo info{};
  if (sysinfo(&info) != 0) return false;
  // Saturates at 32 bits: 8 GiB of RAM reads 0xFFFFFFFF.
  auto cut = [](uint64_t v) { return static_cast<uint32_t>(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : v); };
  const uint64_t unit = info.mem_unit;
  out.totalPhys = cut(info.totalram * unit);
  out.availPhys = cut(info.freeram * unit);
  out.totalPageFile = cut(info.totalswap * unit);
  out.availPageFile = cut(info.freeswap * unit);
  return true;
}

uint64_t LinuxSystem::PhysicalMemoryBytes() {
  struct sysinfo info{};
  if (sysinfo(&info) != 0) return 0;
  // The full 64-bit size, with no saturation.
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

bool LinuxSystem::QueryDisk(const std::string& drive, DiskSpace& out) {
  // A Windows drive name stands for the file system's root.
  const std::string path = drive.size() >= 2 && drive[1] == ':' ? std::string("/") : drive;
  struct statvfs st{};
  if (statvfs(path.c_str(), &st) != 0) return false;
  // Blocks times fragment size, shifted right 10 bits into KiB: 1000 blocks of 4096 bytes give
  // 4000.
  out.totalKiB = static_cast<uint32_t>(static_cast<uint64_t>(st.f_blocks) * st.f_frsize >> 10);
  out.freeKiB = static_cast<uint32_t>(static_cast<uint64_t>(st.f_bavail) * st.f_frsize >> 10);
  return true;
}

// 0 when the hook is unset, as for the desktop window.
WindowId LinuxSystem::ForegroundWindow() { return foregroundWindow ? foregroundWindow() : 0; }
WindowId LinuxSystem::DesktopWindow() { return desktopWindow ? desktopWindow() : 0; }

int32_t LinuxSystem::MessageBox(WindowId owner, const std::string& text, const std::string& caption, uint32_t flags) {
  // Without the hook the text goes to stderr and the answer is OK.
  if (messageBox) return messageBox(owner, text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return kIdOk;
}

intptr_t LinuxSystem::ShellOpen(WindowId, const std::string& file, const std::string& parameters,
                                const std::string& directory, int32_t) {
  // The document is one argument of xdg-open: whatever it holds, no shell reads it.
  std::vector<std::string> args = {"xdg-open", file};
  for (const std::string& p : SplitCommandLine(parameters)) args.push_back(p);
  const pid_t pid = Spawn(args, directory);
  // ShellExecute-style results, where above 32 means success: 2 when nothing started, 42
  // otherwise.
  if (pid < 0) return 2;
  // Collected when it ends so that no zombie remains; xdg-open hands over quickly.
  int status = 0;
  // WNOHANG reaps only a child that has already ended; the call never waits.
  waitpid(pid, &status, WNOHANG);
  return 42;
}

bool LinuxSystem::RunAndWait(const std::string& commandLine, const std::string& directory, int32_t) {
  // The command line is split as a Windows program would read it; its first word is looked up on
  // PATH.
  const pid_t pid = Spawn(SplitCommandLine(commandLine), directory);
  if (pid < 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // True once the child has ended, whatever its exit status.
  return true;
}

SemaphoreId LinuxSystem::OpenSemaphore(const std::string& name) {
  // A held marker yields a fresh nonzero handle not kept in markers_, so closing it drops nothing.
  if (!markerHeld || !markerHeld(name)) return 0;
  return nextHandle_++;
}

SemaphoreId LinuxSystem::CreateSemaphore(const std::string& name) {
  // 0 without the hook or when another process holds the marker.
  if (!takeMarker || !takeMarker(name)) return 0;
  const SemaphoreId handle = nextHandle_++;
  // Kept so CloseSemaphore can give this marker back.
  markers_[handle] = name;
  return handle;
}

void LinuxSystem::CloseSemaphore(SemaphoreId id) {
  auto it = markers_.find(id);
  // Handles this process did not create, 0 included, are ignored.
  if (it == markers_.end()) return;
  if (dropMarker) dropMarker(it->second);
  markers_.erase(it);
}

void LinuxSystem::SetDesktopWallpaper(const std::string& bmpPath) {
  if (setRootBackground) setRootBackground(bmpPath);
  // Desktops with a GNOME-compatible background setting follow it too; where there is none the
  // program is missing and nothing happens.
  const std::string uri = "file://" + bmpPath;
  // Both the light and the dark setting are set, so either theme shows the picture.
  for (const char* key : {"picture-uri", "picture-uri-dark"}) {
    // Without a session bus it complains and changes nothing: say nothing either.
    const pid_t pid = Spawn({"gsettings", "set", "org.gnome.desktop.background", key, uri}, "", true);
    if (pid > 0) {
      int status = 0;
      // Each gsettings is awaited, so the two run in order and leave no zombie.
      waitpid(pid, &status, 0);
    }
  }
}

// _exit ends at once, without atexit handlers, static destructors or flushing stdio buffers.
void LinuxSystem::ExitProcess(int code) { _exit(code); }

}  // namespace velmora::linux_port
