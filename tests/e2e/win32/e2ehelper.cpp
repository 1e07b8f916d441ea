// A small Windows program that the end-to-end tests run under Wine beside velmora.scr: it finds
// windows and reads them as another program sees them (Wine cannot show one process's drawing
// inside another process's window, so the preview is checked through the window tree), and it
// plays the Display Properties applet for the preview. Prints one result line per command;
// exits 0 when the check holds, 1 when it does not, 2 on bad usage.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* Arg(const char* a) { return std::strcmp(a, "-") == 0 ? nullptr : a; }

// Pumps this thread's messages for up to `ms` (windows of other threads may send to ours).
void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(end - now) <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
  }
}

template <typename Test>
bool WaitFor(DWORD timeoutMs, Test&& test) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (test()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Pump(20);
  }
}

struct Found {
  HWND hwnd = nullptr;
  int minW = 0, minH = 0;
  const char* cls = nullptr;
  const char* title = nullptr;
};

// A window title matches TITLE, or begins with it when TITLE ends in "*" (a wizard adds the
// caption of its page).
bool TitleMatches(const char* title, const char* pattern) {
  const size_t n = std::strlen(pattern);
  if (n > 0 && pattern[n - 1] == '*') return std::strncmp(title, pattern, n - 1) == 0;
  return std::strcmp(title, pattern) == 0;
}

BOOL CALLBACK FindTop(HWND h, LPARAM p) {
  auto* f = reinterpret_cast<Found*>(p);
  char cls[256] = {}, title[512] = {};
  GetClassNameA(h, cls, sizeof cls);
  GetWindowTextA(h, title, sizeof title);
  if (f->cls != nullptr && std::strcmp(cls, f->cls) != 0) return TRUE;
  if (f->title != nullptr && !TitleMatches(title, f->title)) return TRUE;
  if (!IsWindowVisible(h)) return TRUE;
  RECT r{};
  GetWindowRect(h, &r);
  if (r.right - r.left < f->minW || r.bottom - r.top < f->minH) return TRUE;
  f->hwnd = h;
  return FALSE;
}

HWND FindVisible(const char* cls, const char* title, int minW, int minH) {
  Found f;
  f.cls = cls;
  f.title = title;
  f.minW = minW;
  f.minH = minH;
  EnumWindows(FindTop, reinterpret_cast<LPARAM>(&f));
  return f.hwnd;
}

void PrintWindowLine(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  char title[512] = {};
  GetWindowTextA(h, title, sizeof title);
  std::printf("%lu %ld %ld %ld %ld %s\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)), r.left, r.top,
              r.right - r.left, r.bottom - r.top, title);
}

// find CLASS|- TITLE|- TIMEOUT_MS [MIN_W MIN_H]: waits for a visible top-level window (TITLE may
// end in "*" to match the title's beginning).
int Find(int argc, char** argv) {
  if (argc < 5) return 2;
  const int minW = argc > 5 ? std::atoi(argv[5]) : 0;
  const int minH = argc > 6 ? std::atoi(argv[6]) : 0;
  HWND h = nullptr;
  if (!WaitFor(std::strtoul(argv[4], nullptr, 10), [&] { return (h = FindVisible(Arg(argv[2]), Arg(argv[3]), minW, minH)) != nullptr; })) {
    std::printf("not found\n");
    return 1;
  }
  PrintWindowLine(h);
  return 0;
}

// gone CLASS|- TITLE|- TIMEOUT_MS: waits until no such visible top-level window is left.
int Gone(int argc, char** argv) {
  if (argc < 5) return 2;
  if (!WaitFor(std::strtoul(argv[4], nullptr, 10), [&] { return FindVisible(Arg(argv[2]), Arg(argv[3]), 0, 0) == nullptr; })) {
    std::printf("still there\n");
    return 1;
  }
  std::printf("gone\n");
  return 0;
}

struct ChildSearch {
  const char* cls;
  int index;
  const char* text;  // "=TEXT" picks the child by its text instead of its place
  HWND found = nullptr;
};

BOOL CALLBACK FindChild(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<ChildSearch*>(p);
  char cls[256] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (_stricmp(cls, s->cls) != 0) return TRUE;
  if (s->text != nullptr) {
    char text[512] = {};
    GetWindowTextA(h, text, sizeof text);
    if (std::strcmp(text, s->text) != 0) return TRUE;
  } else if (s->index-- > 0) {
    return TRUE;
  }
  s->found = h;
  return FALSE;
}

// child CLASS|- TITLE|- CHILD_CLASS INDEX|=TEXT: the INDEX-th child of that class in the
// window's order of children (0 first), or the one with that text, as
// "hwnd left top width height visible text" in screen coordinates.
int Child(int argc, char** argv) {
  if (argc < 6) return 2;
  HWND top = FindVisible(Arg(argv[2]), Arg(argv[3]), 0, 0);
  if (top == nullptr) {
    std::printf("no window\n");
    return 1;
  }
  ChildSearch s{argv[4], std::atoi(argv[5]), argv[5][0] == '=' ? argv[5] + 1 : nullptr};
  EnumChildWindows(top, FindChild, reinterpret_cast<LPARAM>(&s));
  if (s.found == nullptr) {
    std::printf("no child\n");
    return 1;
  }
  RECT r{};
  GetWindowRect(s.found, &r);
  // Asked of the control itself: the window text of another program's edit control is not
  // its content.
  char text[512] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(s.found, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
  std::printf("%lu %ld %ld %ld %ld %d %s\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s.found)), r.left,
              r.top, r.right - r.left, r.bottom - r.top, IsWindowVisible(s.found) ? 1 : 0, text);
  return 0;
}

// checked CLASS|- TITLE|- =TEXT: "1" when the check box with that text is ticked, "0" when not.
int Checked(int argc, char** argv) {
  if (argc < 5 || argv[4][0] != '=') return 2;
  HWND top = FindVisible(Arg(argv[2]), Arg(argv[3]), 0, 0);
  if (top == nullptr) {
    std::printf("no window\n");
    return 1;
  }
  ChildSearch s{"Button", 0, argv[4] + 1};
  EnumChildWindows(top, FindChild, reinterpret_cast<LPARAM>(&s));
  if (s.found == nullptr) {
    std::printf("no child\n");
    return 1;
  }
  std::printf("%d\n", SendMessageA(s.found, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
  return 0;
}

// close CLASS|- TITLE|-: posts WM_CLOSE to the visible top-level window, as the system does
// when it asks a program to end.
int Close(int argc, char** argv) {
  if (argc < 4) return 2;
  HWND h = FindVisible(Arg(argv[2]), Arg(argv[3]), 0, 0);
  if (h == nullptr) {
    std::printf("no window\n");
    return 1;
  }
  if (!PostMessageA(h, WM_CLOSE, 0, 0)) {
    std::printf("not posted\n");
    return 1;
  }
  std::printf("posted\n");
  return 0;
}

// boxtext TITLE TIMEOUT_MS: waits for a message box with that title and prints its text with
// line ends as "\n".
int BoxText(int argc, char** argv) {
  if (argc < 4) return 2;
  HWND box = nullptr;
  if (!WaitFor(std::strtoul(argv[3], nullptr, 10), [&] { return (box = FindVisible("#32770", argv[2], 0, 0)) != nullptr; })) {
    std::printf("no box\n");
    return 1;
  }
  char text[4096] = {};
  HWND label = GetDlgItem(box, 0xFFFF);
  if (label != nullptr) GetWindowTextA(label, text, sizeof text);
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      out += "\\n";
    } else {
      out += *p;
    }
  }
  std::printf("%s\n", out.c_str());
  return 0;
}

// shortpath PATH: the 8.3 form the system gives.
int ShortPath(int argc, char** argv) {
  if (argc < 3) return 2;
  char buffer[MAX_PATH] = {};
  if (GetShortPathNameA(argv[2], buffer, sizeof buffer) == 0) {
    std::printf("none\n");
    return 1;
  }
  std::printf("%s\n", buffer);
  return 0;
}

struct ProcessWindow {
  DWORD process;
  const char* cls;
  HWND found = nullptr;
};

BOOL CALLBACK FindOfProcess(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<ProcessWindow*>(p);
  char cls[256] = {};
  GetClassNameA(h, cls, sizeof cls);
  DWORD owner = 0;
  GetWindowThreadProcessId(h, &owner);
  if (owner != s->process || std::strcmp(cls, s->cls) != 0) return TRUE;
  s->found = h;
  return FALSE;
}

// The top-level window of that class belonging to the process (shown or not).
HWND FindProcessWindow(DWORD process, const char* cls) {
  ProcessWindow s{process, cls};
  EnumWindows(FindOfProcess, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

LRESULT CALLBACK AppletProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// preview SCR WIDTH HEIGHT [close]: plays the applet. Creates a window of that size, starts the
// saver with "/p <window>", checks the child window it makes (class, title, style, parent, owner
// process, size), asks it to repaint and sees the paint served, then destroys the window (or,
// with "close", posts WM_CLOSE to the saver's main window) and waits for the saver to end.
int Preview(int argc, char** argv) {
  if (argc < 5) return 2;
  const bool closeRequest = argc > 5 && std::strcmp(argv[5], "close") == 0;
  const int w = std::atoi(argv[3]);
  const int h = std::atoi(argv[4]);
  WNDCLASSA wc{};
  wc.lpfnWndProc = AppletProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VelmoraTestApplet";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, wc.lpszClassName, "Velmora test applet", WS_POPUP | WS_VISIBLE, 40, 40, w, h,
                                nullptr, nullptr, wc.hInstance, nullptr);
  if (parent == nullptr) {
    std::printf("FAIL: no applet window\n");
    return 1;
  }
  Pump(50);
  char commandLine[1024];
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" /p %lu", argv[2],
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("FAIL: cannot start %s\n", argv[2]);
    return 1;
  }
  CloseHandle(pi.hThread);
  int passes = 0;
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    (ok ? passes : failures)++;
  };

  HWND child = nullptr;
  check(WaitFor(30000, [&] { return (child = FindWindowExA(parent, nullptr, "SSaver_Preview_Class", nullptr)) != nullptr; }),
        "a child window of class SSaver_Preview_Class appears in the applet's window");
  if (child != nullptr) {
    char title[256] = {};
    GetWindowTextA(child, title, sizeof title);
    check(std::strcmp(title, "SSaver_Preview_Window") == 0, "its title is SSaver_Preview_Window");
    // The window can be found while CreateWindow is still running, before it is shown: its
    // style gets WS_VISIBLE when the creation ends.
    const auto visibleChild = [&] {
      return (GetWindowLongA(child, GWL_STYLE) & (WS_CHILD | WS_VISIBLE)) == (WS_CHILD | WS_VISIBLE);
    };
    check(WaitFor(5000, visibleChild), "it is a visible child window");
    check(GetParent(child) == parent, "its parent is the applet's window");
    DWORD owner = 0;
    GetWindowThreadProcessId(child, &owner);
    check(owner == pi.dwProcessId, "it belongs to the saver's process");
    check((GetClassLongA(child, GCL_STYLE) & CS_PARENTDC) != 0, "its class has CS_PARENTDC");
    RECT r{};
    GetWindowRect(child, &r);
    RECT pr{};
    GetWindowRect(parent, &pr);
    std::printf("child at %ld,%ld size %ldx%ld\n", r.left - pr.left, r.top - pr.top, r.right - r.left, r.bottom - r.top);
    check(r.left == pr.left && r.top == pr.top, "it sits at 0,0 of the applet's window");
    check(r.right - r.left == w && r.bottom - r.top == h, "it has the size of the applet's window");
    // A paint served by the saver validates the area: ask for one and see the area become valid.
    for (int round = 0; round < 3 && child != nullptr; ++round) {
      InvalidateRect(child, nullptr, FALSE);
      RECT dirty{};
      const bool invalid = GetUpdateRect(child, &dirty, FALSE) != FALSE;
      const bool served = WaitFor(10000, [&] { return GetUpdateRect(child, nullptr, FALSE) == FALSE; });
      char what[128];
      std::snprintf(what, sizeof what, "repaint %d asked for (%s) and served by the saver", round + 1,
                    invalid ? "area invalid" : "area not seen invalid");
      check(served, what);
    }
  }
  check(WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT, "the saver runs while the preview is shown");
  if (closeRequest) {
    // The system asks the saver itself to end (a log-off): WM_CLOSE to its main window, with
    // the applet's window still there.
    HWND form = FindProcessWindow(pi.dwProcessId, "TfrmMain");
    check(form != nullptr && PostMessageA(form, WM_CLOSE, 0, 0), "WM_CLOSE is posted to the saver's main window");
  } else {
    // The applet takes the preview away: destroying its window destroys the child with it.
    DestroyWindow(parent);
  }
  bool ended = false;
  const DWORD start = GetTickCount();
  while (!ended && GetTickCount() - start < 20000) {
    ended = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0;
    Pump(0);
  }
  DWORD code = 12345;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("saver ended %s, exit code %lu\n", ended ? "yes" : "no", static_cast<unsigned long>(code));
  check(ended && code == 0, closeRequest ? "the close request ends the saver with exit code 0"
                                         : "destroying the applet's window ends the saver with exit code 0");
  if (!ended) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  if (closeRequest) {
    check(child == nullptr || !IsWindow(child), "its preview window has gone from the applet's window");
    DestroyWindow(parent);
  }
  std::printf("%d passed, %d failed\n", passes, failures);
  return failures == 0 ? 0 : 1;
}

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    std::printf("%s %ld %ld %ld %ld\n", (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? "primary" : "other", r.left,
                r.top, r.right - r.left, r.bottom - r.top);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "find") return Find(argc, argv);
  if (command == "gone") return Gone(argc, argv);
  if (command == "child") return Child(argc, argv);
  if (command == "checked") return Checked(argc, argv);
  if (command == "boxtext") return BoxText(argc, argv);
  if (command == "close") return Close(argc, argv);
  if (command == "shortpath") return ShortPath(argc, argv);
  // cursor [X Y]: moves the cursor through Windows (so that Wine knows where it is), then prints
  // where it is.
  if (command == "cursor") {
    if (argc >= 4) SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3]));
    POINT pt{};
    GetCursorPos(&pt);
    std::printf("%ld %ld\n", pt.x, pt.y);
    return 0;
  }
  // workarea: the primary screen's work area (the screen less the desktop's panels) as
  // "left top right bottom".
  if (command == "workarea") {
    RECT r{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return 1;
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
  }
  // monitors: the virtual screen as "left top width height", then one line per monitor,
  // "primary|other left top width height".
  if (command == "monitors") {
    std::printf("%d %d %d %d\n", GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0);
    return 0;
  }
  if (command == "preview") return Preview(argc, argv);
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return 2;
}
