/*
 * Adapts the platform's GUI port to Win32: the main form's message loop with dialog-style keyboard
 * handling, message boxes placed in the work area, popup menus, cursor and screen queries, window
 * canvases, and the preview child window. Window procedures reach the running Win32Gui through the
 * shared global pointer, and calls into the core go through Shielded so an exception becomes an
 * error box instead of crossing system frames. The preview path is RegisterPreviewClass, then
 * CreatePreviewWindow, then RunPreviewLoop until PostQuit, then UnregisterPreviewClass.
 */
#include "platform/win32/Win32Gui.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

#include "platform/common/WorkArea.h"
#include "platform/win32/Win32GuiInternal.h"
#include "platform/win32/Win32WorkArea.h"

namespace velmora::win32 {

namespace detail {
// Set by the Win32Gui constructor and cleared by the destructor of the instance that set it;
// Shielded reports errors only while it is non-null.
Win32Gui* g_gui = nullptr;
}  // namespace detail

namespace {

using detail::g_gui;
using detail::kUmStartup;
using detail::Shielded;

constexpr const char* kPreviewClass = "SSaver_Preview_Class";
constexpr const char* kPreviewTitle = "SSaver_Preview_Window";

// The handler of every preview window; while it is null, PreviewProc passes every message to the
// default procedure.
PreviewWindowProc* g_previewProc = nullptr;

LRESULT CALLBACK PreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read once, so all the steps for one message use the same handler.
  PreviewWindowProc* proc = g_previewProc;
  if (proc != nullptr) {
    bool handled = false;
    switch (message) {
      case WM_DESTROY:
        Shielded([&] { handled = proc->Handle(FromHwnd(hwnd), PreviewMessage::Destroy, nullptr); });
        break;
      case WM_CLOSE:
        Shielded([&] { handled = proc->Handle(FromHwnd(hwnd), PreviewMessage::Close, nullptr); });
        break;
      // Paint always answers 0, whatever the handler returns, because BeginPaint and EndPaint have
      // already validated the region.
      case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        {
          // Scoped so the canvas detaches, putting the context's own font back, before EndPaint
          // gives the context up.
          Win32Canvas canvas(dc);
          Shielded([&] { proc->Handle(FromHwnd(hwnd), PreviewMessage::Paint, &canvas); });
        }
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_QUIT:
        Shielded([&] { handled = proc->Handle(FromHwnd(hwnd), PreviewMessage::Quit, nullptr); });
        break;
      default:
        break;
    }
    // Only handled messages skip DefWindowProcA; an unhandled close therefore destroys the window,
    // as the default does.
    if (handled) return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Win32PopupMenu : public PopupMenu {
 public:
  Win32PopupMenu() : menu_(::CreatePopupMenu()) {}
  ~Win32PopupMenu() override {
    if (menu_ != nullptr) DestroyMenu(menu_);
  }
  Win32PopupMenu(const Win32PopupMenu&) = delete;
  Win32PopupMenu& operator=(const Win32PopupMenu&) = delete;

  void InsertItem(uint32_t position, const MenuItem& item) override {
    if (menu_ == nullptr) return;
    // Each text gets a NUL-terminated copy kept for the menu's whole life, so dwTypeData never
    // points into the caller's string.
    texts_.push_back(std::vector<char>(item.text.begin(), item.text.end()));
    texts_.back().push_back('\0');
    MENUITEMINFOA info{};
#if defined(_WIN64)
    info.cbSize = sizeof info;
#else
    // The record without its last field (hbmpItem), as every 32-bit Windows takes it.
    static_assert(offsetof(MENUITEMINFOA, hbmpItem) == 44);
    info.cbSize = 44;
#endif
    info.fMask = 0x13;          // MIIM_STATE | MIIM_ID | MIIM_TYPE
    info.fType = item.separator ? MFT_SEPARATOR : MFT_STRING;
    info.fState = 0;
    info.wID = item.id;
    info.dwTypeData = texts_.back().data();
    // The count includes the terminator: "Exit" gives 5.
    info.cch = static_cast<UINT>(item.text.size() + 1);
    // TRUE makes position an index among the existing items; the result is not examined.
    InsertMenuItemA(menu_, position, TRUE, &info);
  }

  uint32_t Track(int32_t x, int32_t y, WindowId owner) override {
    if (menu_ == nullptr) return 0;
    // TPM_RETURNCMD makes the call return the chosen item's id instead of posting WM_COMMAND; 0
    // means it was dismissed with no choice.
    const BOOL chosen = TrackPopupMenu(menu_, TPM_RETURNCMD, x, y, 0, ToHwnd(owner), nullptr);
    // Any result that is not positive reads as no choice.
    return chosen > 0 ? static_cast<uint32_t>(chosen) : 0;
  }

 private:
  HMENU menu_;
  std::vector<std::vector<char>> texts_;
};

class Win32WindowCanvas : public WindowCanvas {
 public:
  Win32WindowCanvas(HWND hwnd, HDC dc) : hwnd_(hwnd), dc_(dc), canvas_(dc) {}
  // The canvas is detached first, so its font is deselected while the context is still valid; the
  // member's own destructor runs after ReleaseDC and then finds nothing to restore.
  ~Win32WindowCanvas() override {
    canvas_.Attach(nullptr);
    ReleaseDC(hwnd_, dc_);
  }
  Win32WindowCanvas(const Win32WindowCanvas&) = delete;
  Win32WindowCanvas& operator=(const Win32WindowCanvas&) = delete;
  Canvas& GetCanvas() override { return canvas_; }

 private:
  HWND hwnd_;
  HDC dc_;
  Win32Canvas canvas_;
};

}  // namespace

// ---- GUI -------------------------------------------------------------------------------------

Win32Gui::Win32Gui(Win32Graphics& graphics) : graphics_(graphics), form_(*this) { g_gui = this; }

Win32Gui::~Win32Gui() {
  // Cleared only if it still points here, so a later instance's registration is not erased.
  if (g_gui == this) g_gui = nullptr;
}

void Win32Gui::Run(MainFormEvents& events) {
  // Set before the form is created, so handlers that run during creation can reach the events.
  events_ = &events;
  form_.CreateAndShow();
  if (form_.Hwnd() == nullptr) return;
  Shielded([&] { events.FormShow(); });
  MSG msg{};
  // Runs until the main form has closed; a nested loop may have taken the quit message.
  while (!form_.Closed() && !terminated_ && GetMessageA(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  // Handlers running after the loop find no events.
  events_ = nullptr;
}

void Win32Gui::Dispatch(MSG& msg) {
  HWND form = form_.Hwnd();
  // The settings look answers Tab, Enter and Esc as a dialog does.
  if (form != nullptr && form_.DialogLook() && IsDialogMessageA(form, &msg)) return;
  // Messages that IsDialogMessageA took are fully handled there and never reach these calls.
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

void Win32Gui::PostToForm(FormMessage message) {
  HWND form = form_.Hwnd();
  if (form == nullptr) return;  // closed: nothing hears it any more
  // Posted, not sent, so the form handles it after the current message returns; Startup becomes
  // the private kUmStartup and anything else a plain close request.
  PostMessageA(form, message == FormMessage::Startup ? kUmStartup : WM_CLOSE, 0, 0);
}

void Win32Gui::ProcessMessages() {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit is taken off the queue here, so Run's GetMessageA would never see it; terminated_
    // carries it to Run's loop instead.
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      return;
    }
    Dispatch(msg);
  }
}

int32_t Win32Gui::ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  return MessageBoxInWorkArea(form_.Hwnd(), text.c_str(), caption.c_str(), flags);
}

void Win32Gui::ReportError(const char* what) {
  std::string message = what != nullptr ? what : "";
  // A period is added unless one is already there: "Disk full" becomes "Disk full."; an empty text
  // stays empty.
  if (!message.empty() && message.back() != '.') message += '.';
  MessageBoxInWorkArea(form_.Hwnd(), message.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

std::unique_ptr<PopupMenu> Win32Gui::CreatePopupMenu() { return std::make_unique<Win32PopupMenu>(); }

// Returns the system's display counter after the change; the cursor is visible while it is 0 or
// more.
int32_t Win32Gui::ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

void Win32Gui::SetCursorPos(int32_t x, int32_t y) { ::SetCursorPos(x, y); }

bool Win32Gui::GetCursorPos(int32_t& x, int32_t& y) {
  POINT p{};
  if (!::GetCursorPos(&p)) return false;
  x = p.x;
  y = p.y;
  return true;
}

int32_t Win32Gui::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int32_t Win32Gui::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

MonitorLayout Win32Gui::Monitors() {
  // The primary monitor's top-left corner is the origin of the desktop.
  const Rect primary{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const int32_t left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int32_t top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int32_t width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int32_t height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Systems that know one screen only (Windows 95, NT 4) answer 0 for the virtual screen.
  if (width <= 0 || height <= 0) return MonitorLayout{primary, primary};
  // Fallback when the virtual screen is unknown: both rectangles are the primary. Otherwise the
  // whole desktop comes first: with a 1920x1080 monitor to the left of a 1920x1080 primary, left
  // is -1920 and width 3840, giving Rect{-1920, 0, 1920, 1080}.
  return MonitorLayout{Rect{left, top, left + width, top + height}, primary};
}

WindowId Win32Gui::FindWindowByTitle(const std::string& title) { return FromHwnd(FindWindowA(nullptr, title.c_str())); }

bool Win32Gui::GetWindowRect(WindowId window, Rect& r) {
  RECT rc{};
  // A zero id is rejected without asking the system; r is left untouched on any failure.
  if (window == 0 || !::GetWindowRect(ToHwnd(window), &rc)) return false;
  r = Rect{rc.left, rc.top, rc.right, rc.bottom};
  return true;
}

std::unique_ptr<WindowCanvas> Win32Gui::GetWindowCanvas(WindowId window) {
  HWND hwnd = ToHwnd(window);
  if (hwnd == nullptr) return nullptr;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return nullptr;
  // The returned object gives the context back with ReleaseDC when it is destroyed.
  return std::make_unique<Win32WindowCanvas>(hwnd, dc);
}

void Win32Gui::RegisterPreviewClass(PreviewWindowProc& proc) {
  // Stored before registration, so the first messages of any window of the class find the handler.
  g_previewProc = &proc;
  WNDCLASSA wc{};
  // With CS_PARENTDC the child draws through its parent's context; no background brush is set, so
  // the default erase paints nothing and Paint must cover the window.
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = PreviewProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = ProgramInstance();
  wc.lpszClassName = kPreviewClass;
  RegisterClassA(&wc);
}

WindowId Win32Gui::CreatePreviewWindow(WindowId parent, int32_t width, int32_t height) {
  // Placed at the parent's top-left corner with the given size and visible at once.
  HWND child = CreateWindowExA(0, kPreviewClass, kPreviewTitle, WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                               ToHwnd(parent), nullptr, ProgramInstance(), nullptr);
  return FromHwnd(child);
}

void Win32Gui::RunPreviewLoop() {
  MSG msg{};
  // Every window of the thread is served here, the main form included, until a quit arrives.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Unlike Run, there is no dialog keyboard handling and no check of the form's state; a
    // GetMessageA error (-1) also ends the loop.
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Posts WM_QUIT to this thread's queue: it ends RunPreviewLoop or Run's GetMessageA, or it makes
// ProcessMessages set terminated_.
void Win32Gui::PostQuit() { PostQuitMessage(0); }

void Win32Gui::UnregisterPreviewClass() {
  // The system refuses this while windows of the class still exist; clearing the handler
  // afterwards sends any late message to the default procedure.
  UnregisterClassA(kPreviewClass, ProgramInstance());
  g_previewProc = nullptr;
}

}  // namespace velmora::win32
