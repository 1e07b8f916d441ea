// The Win32 system port against a real Windows API (under Wine in the suite): dates, registry,
// profile files, file search, paths, the named marker, machine status.
//   velmora_systemtest WORK_FOLDER     (a Windows path of an empty folder to work in)
// Prints one line per check and "N passed, N failed".
//   velmora_systemtest box TITLE TEXT  shows TEXT ("\n" for a line end) in the port's warning
//                                      box, ownerless, and prints the button that closed it
#include "platform/win32/Win32Api.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/win32/Win32System.h"

using namespace velmora;

namespace {

// Tally shared by every Check call; the last lines of main print it and turn it into the exit
// status.
int g_passed = 0;
int g_failed = 0;

// A failed check is counted and printed as "FAIL" but never stops the run, so every later check
// still runs and is reported.
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  (ok ? g_passed : g_failed)++;
}

// CREATE_ALWAYS makes an empty file or empties an existing one; if creation fails nothing is
// reported here, and the checks that use the file then fail instead.
void Touch(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace

int main(int argc, char** argv) {
  // With stdout unbuffered, each check's line is written at once and is not lost if the process
  // ends abnormally partway through.
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return 2;
  const std::string work = argv[1];
  win32::Win32System sys;
  // With fewer than four arguments, "box" is not taken as a command and is used as the work
  // folder.
  if (work == "box" && argc >= 4) {
    std::string text;
    // Each two-character sequence backslash-n becomes CR LF, so "a\nb" gives "a", CR, LF, "b"; ++p
    // skips the n, and a lone backslash at the end is kept as it is.
    for (const char* p = argv[3]; *p != '\0'; ++p) {
      if (p[0] == '\\' && p[1] == 'n') {
        text += "\r\n";
        ++p;
      } else {
        text += *p;
      }
    }
    // Owner 0 makes the box ownerless; the printed number is whatever the port's MessageBox
    // returns for the closing button.
    std::printf("answer %d\n", sys.MessageBox(0, text, argv[2], MB_OK | MB_ICONWARNING));
    return 0;
  }

  // Day counts from 1899-12-30, the time of day as the fraction.
  struct DayCase {
    int y, mo, d, h, mi, s, ms;
    double days;
  };
  // Day 0 is 1899-12-30, so 1899-12-31 is 1 and 1900-01-01 is 2; the hour gives the fraction, as
  // in 2000-01-01 12:00 = 36526 + 12/24 = 36526.5.
  const DayCase days[] = {{1899, 12, 30, 0, 0, 0, 0, 0.0},      {1900, 1, 1, 0, 0, 0, 0, 2.0},
                          {1970, 1, 1, 0, 0, 0, 0, 25569.0},    {2000, 1, 1, 12, 0, 0, 0, 36526.5},
                          {2000, 3, 1, 6, 0, 0, 0, 36586.25},   {2024, 2, 29, 18, 0, 0, 0, 45351.75}};
  for (const DayCase& c : days) {
    const double got = win32::DayCount(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    char what[96];
    // Only the hour goes into the label because every case has zero minutes, seconds and
    // milliseconds.
    std::snprintf(what, sizeof what, "%04d-%02d-%02d %02d:00 is day %.2f (%.4f)", c.y, c.mo, c.d, c.h, c.days, got);
    // Each expected fraction (.5, .25, .75) is exact in binary, so a tolerance of 1e-9 demands an
    // exact result.
    Check(std::fabs(got - c.days) < 1e-9, what);
  }
  SYSTEMTIME t{};
  GetLocalTime(&t);
  const double expected = win32::DayCount(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  // 5.0 / 86400 is five seconds as a fraction of a day, which allows for the time between
  // GetLocalTime and Now.
  Check(std::fabs(sys.Now() - expected) < 5.0 / 86400, "Now is the local time");
  // The unsigned subtraction is modulo 2^32, so the difference stays right even if the tick count
  // wraps during the sleep.
  const uint32_t before = sys.TickCount();
  sys.Sleep(100);
  // The tick count may move in steps of a timer interrupt (about 16 ms).
  Check(sys.TickCount() - before >= 80, "Sleep(100) lets the tick count move on by about 100");

  // Registry: strings, numbers, values of another type, missing keys.
  HKEY key = nullptr;
  // The key and values are made with the raw API, so only the port's reading functions are under
  // test; return codes are not checked.
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  const char text[] = "C:\\Photos";
  // sizeof text counts the terminating NUL, so the stored data holds it, and the check below
  // expects the port to drop it.
  RegSetValueExA(key, "Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  const DWORD number = 7;
  RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  Check(sys.RegKeyExists(RegRoot::CurrentUser, "Software\\Velmora Test"), "an existing key opens");
  Check(!sys.RegKeyExists(RegRoot::CurrentUser, "Software\\Velmora Missing"), "a missing key does not open");
  Check(sys.RegReadString(RegRoot::CurrentUser, "Software\\Velmora Test", "Folder") == std::string(text),
        "a string value reads back without its terminator");
  Check(!sys.RegReadString(RegRoot::CurrentUser, "Software\\Velmora Test", "Number"), "a number is no string");
  Check(sys.RegReadDword(RegRoot::CurrentUser, "Software\\Velmora Test", "Number") == 7u, "a number reads back");
  Check(!sys.RegReadDword(RegRoot::CurrentUser, "Software\\Velmora Test", "Folder"), "a string is no number");
  Check(!sys.RegReadString(RegRoot::CurrentUser, "Software\\Velmora Test", "Absent"), "a missing value reads as none");
  // Deleting the key leaves no test key behind for a later run; RegDeleteKeyA is enough because
  // the key has no subkeys.
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Velmora Test");

  // Profile files.
  const std::string ini = work + "\\test.ini";
  // The file does not exist yet, which holds only when the work folder starts empty.
  Check(sys.ProfileRead(ini, "Main", "ImageDelay", "5", 1024) == "5", "a missing file gives the fallback");
  Check(sys.ProfileWrite(ini, "Main", "ImageDelay", "17"), "a value is written");
  Check(sys.ProfileRead(ini, "Main", "ImageDelay", "5", 1024) == "17", "and reads back");
  Check(sys.ProfileRead(ini, "Other", "ImageDelay", "5", 1024) == "5", "another section does not hold it");
  const std::string longValue(1500, 'x');
  sys.ProfileWrite(ini, "Main", "Long", longValue);
  // 1500 characters read into a buffer of 1024 leave room for 1023 characters and the terminator.
  Check(sys.ProfileRead(ini, "Main", "Long", "", 1024) == std::string(1023, 'x'),
        "a value longer than the buffer comes back cut to 1023 characters");

  // Files and folders.
  CreateDirectoryA((work + "\\pics").c_str(), nullptr);
  // A folder with a .jpg name checks that FindFiles matches folders too and marks them with
  // isDirectory.
  CreateDirectoryA((work + "\\pics\\folder.jpg").c_str(), nullptr);
  Touch(work + "\\pics\\one.jpg");
  // The upper-case name checks that "*.jpg" matches regardless of case.
  Touch(work + "\\pics\\TWO.JPG");
  Touch(work + "\\pics\\three.png");
  Check(sys.DirectoryExists(work + "\\pics") && !sys.DirectoryExists(work + "\\pics\\one.jpg"),
        "a folder is a folder, a file is not");
  Check(sys.RegularFileExists(work + "\\pics\\one.jpg") && !sys.RegularFileExists(work + "\\pics\\folder.jpg"),
        "a file is a regular file, a folder is not");
  Check(!sys.DirectoryExists("") && !sys.RegularFileExists(""), "the empty path is nothing");
  int files = 0, folders = 0;
  for (const FoundFile& f : sys.FindFiles(work + "\\pics", "*.jpg")) (f.isDirectory ? folders : files)++;
  Check(files == 2 && folders == 1, "*.jpg finds one.jpg and TWO.JPG, and the folder folder.jpg marked as one (" +
                                        std::to_string(files) + " files, " + std::to_string(folders) + " folders)");
  // 3 is the two files plus the one folder found above.
  Check(sys.FindFiles(work + "\\pics\\", "*.jpg").size() == 3, "a folder given with its backslash finds the same");
  Check(sys.FindFiles(work + "\\missing", "*.jpg").empty(), "a missing folder finds nothing");

  const std::string windows = sys.WindowsDirectory();
  Check(!windows.empty() && windows.back() != '\\' && sys.DirectoryExists(windows),
        "the Windows folder (" + windows + ") exists and has no trailing backslash");
  CreateDirectoryA((work + "\\A Long Folder Name").c_str(), nullptr);
  Touch(work + "\\A Long Folder Name\\long file name.scr");
  const std::string shortPath = sys.ShortPath(work + "\\A Long Folder Name\\long file name.scr");
  Check(shortPath.find(' ') == std::string::npos && sys.RegularFileExists(shortPath),
        "the 8.3 form (" + shortPath + ") has no blanks and names the file");
  // The file does not exist, so there is no 8.3 form, and the path must come back unchanged.
  Check(sys.ShortPath(work + "\\missing file.scr") == work + "\\missing file.scr",
        "a path without a short form stays as given");
  Check(sys.PathDelimiter() == '\\' && sys.TraceFilePath() == "\\trace.txt", "backslashes; the trace file at the root");

  // The named marker of a running show.
  const std::string name = "Velmora Test Semaphore";
  // OpenSemaphore gives 0 for a name that has no marker.
  Check(sys.OpenSemaphore(name) == 0, "no marker before it is made");
  const SemaphoreId made = sys.CreateSemaphore(name);
  Check(made != 0, "the marker is made");
  const SemaphoreId opened = sys.OpenSemaphore(name);
  Check(opened != 0, "an existing marker opens (access 0)");
  sys.CloseSemaphore(opened);
  sys.CloseSemaphore(made);
  // Both handles are closed, so the name must no longer open.
  Check(sys.OpenSemaphore(name) == 0, "closing the last handle removes the marker");

  // Machine status and the process.
  MemoryStatus memory;
  Check(sys.QueryMemory(memory) && memory.totalPhys > 0 && memory.availPhys <= memory.totalPhys,
        "the memory status has a physical size");
  // PhysicalMemoryBytes must be no smaller than the totalPhys field of the status read just
  // before.
  Check(sys.PhysicalMemoryBytes() >= memory.totalPhys, "the 64-bit physical size is at least the 32-bit one");
  DiskSpace disk;
  Check(sys.QueryDisk("c:\\", disk) && disk.totalKiB > 0 && disk.freeKiB <= disk.totalKiB,
        "the disk status of c:\\ has a size");
  Check(sys.Family() == PlatformFamily::WindowsNT, "the system is of the NT family");
  const std::string program = sys.ProgramPath();
  // _stricmp compares the last four characters regardless of case, so ".EXE" also passes.
  Check(program.size() > 4 && _stricmp(program.c_str() + program.size() - 4, ".exe") == 0 &&
            sys.RegularFileExists(program),
        "the program's path names the running program");
  // argv[1] is the work folder, so it must appear in the command line the port reports.
  Check(sys.CommandLine().find(argv[1]) != std::string::npos, "the command line holds the arguments");

  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  // The exit status is 0 only when no check failed.
  return g_failed == 0 ? 0 : 1;
}
