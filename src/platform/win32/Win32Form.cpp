/*
 * Builds and runs the main window on Windows in two looks. One is a fixed dialog with the settings
 * controls, scaled to fit the work area. The other is a borderless black topmost window spanning
 * every monitor for the show. One registered class sends every message through FormProc to the
 * live GUI's form, whose Procedure turns clicks, scroll moves and closing into calls on the GUI's
 * event object. Control values such as the scroll range, position and check state are also kept in
 * members, so the setters work before the controls exist and after BecomeShowWindow destroys them.
 * The window keeps one context for its life, attached to the form's canvas, and the image control
 * copies its off-screen picture onto that window.
 */
#include "platform/win32/Win32Form.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

#include "platform/common/ShowGeometry.h"
#include "platform/common/WorkArea.h"
#include "platform/win32/Win32GuiInternal.h"
#include "platform/win32/Win32WorkArea.h"

namespace velmora::win32 {
namespace {

using detail::g_gui;
using detail::kUmStartup;
using detail::Shielded;

// One class serves both looks of the window.
constexpr const char* kFormClass = "TfrmMain";
// The dialog's client size at design scale; CreateWindowNow adds the frame and may shrink the
// whole.
constexpr int kClientWidth = 397;
constexpr int kClientHeight = 203;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
constexpr WORD kIconId = 1;
constexpr int kProportionsId = 1001;  // the proportions check box

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive while no GUI is set get default handling.
  if (g_gui == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  return g_gui->Form().Procedure(hwnd, message, wParam, lParam);
}

void RegisterFormClass() {
  WNDCLASSA wc{};
  // The class is registered once; later calls find it and return, so creating the window again
  // needs no new registration.
  if (GetClassInfoA(ProgramInstance(), kFormClass, &wc)) return;
  wc.style = CS_DBLCLKS | CS_OWNDC;  // the form keeps its context for its canvas
  wc.lpfnWndProc = FormProc;
  wc.hInstance = ProgramInstance();
  wc.hIcon = LoadIconA(ProgramInstance(), MAKEINTRESOURCEA(kIconId));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.lpszClassName = kFormClass;
  RegisterClassA(&wc);
}

// A label takes the size of its text, as labels of the form designer do.
void AutoSize(HWND label, HFONT font) {
  // Text longer than the buffer is measured cut to 255 characters.
  char text[256] = {};
  const int n = GetWindowTextA(label, text, sizeof text);
  HDC dc = GetDC(label);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size{};
  // Measured with the font the label shows, selected into the label's own context and put back
  // before the context is released.
  GetTextExtentPoint32A(dc, text, n, &size);
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  // Only the size changes; the label keeps its position and stacking.
  SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// "MS Sans Serif", 8 point at 96 pixels per inch, at the form's scale.
HFONT MakeFont(bool link, double scale) {
  // The negative height asks for a match by character height; the link variant is bold and
  // underlined.
  return CreateFontA(ScaledFontHeight(-11, scale), 0, 0, 0, link ? FW_BOLD : FW_NORMAL, FALSE, link ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     "MS Sans Serif");
}

}  // namespace

// ---- Image control ---------------------------------------------------------------------------

Win32ImageControl::Win32ImageControl(Win32Gui& gui, int32_t width, int32_t height) : gui_(gui) {
  picture_.SetWidth(width);
  picture_.SetHeight(height);
}

void Win32ImageControl::Repaint() {
  HWND hwnd = gui_.Form().Hwnd();
  // Without a window there is nothing to draw on.
  if (hwnd == nullptr) return;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  // Draws at once through a window context instead of waiting for WM_PAINT, which also calls
  // PaintTo.
  PaintTo(dc);
  ReleaseDC(hwnd, dc);
}

void Win32ImageControl::PaintTo(HDC dc) {
  // An empty picture leaves the window as it is.
  if (picture_.Empty()) return;
  BitBlt(dc, 0, 0, picture_.Width(), picture_.Height(), picture_.Dc(), 0, 0, SRCCOPY);
}

// ---- Form ------------------------------------------------------------------------------------

Win32Form::Win32Form(Win32Gui& gui) : gui_(gui) {}

Win32Form::~Win32Form() {
  // The window and its controls go first, since the controls still use the fonts deleted next.
  DestroyWindowNow();
  if (font_ != nullptr) DeleteObject(font_);
  if (linkFont_ != nullptr) DeleteObject(linkFont_);
}

void Win32Form::CreateAndShow() {
  RegisterFormClass();
  // Always the dialog look here; BecomeShowWindow switches to the show look later.
  CreateWindowNow(false);
}

void Win32Form::CreateWindowNow(bool showLook) {
  // Set before creation, so messages sent during CreateWindowExA already see the chosen look.
  showLook_ = showLook;
  if (showLook) {
    // Black, no border, no border icons, covering every monitor, on top of every other window.
    const Rect desktop = ShowGeometryFor(gui_.Monitors()).window;
    hwnd_ = CreateWindowExA(WS_EX_TOPMOST, kFormClass, caption_.c_str(), WS_POPUP | WS_CLIPCHILDREN, desktop.left,
                            desktop.top, desktop.right - desktop.left, desktop.bottom - desktop.top, nullptr, nullptr,
                            ProgramInstance(), nullptr);
  } else {
    RECT r{0, 0, kClientWidth, kClientHeight};
    // This grows the client rectangle to the outer size for this style, so the difference is the
    // frame; a result of 403 by 228 means a frame of 6 by 25 pixels.
    AdjustWindowRectEx(&r, kDialogStyle, FALSE, kDialogExStyle);
    const int frameWidth = (r.right - r.left) - kClientWidth;
    const int frameHeight = (r.bottom - r.top) - kClientHeight;
    // Centred in the work area whatever the stored design position says; on a screen too
    // small for it the whole layout is scaled down, so that OK and Cancel stay within reach.
    const WindowFit fit = FitInWorkArea(WorkArea(), kClientWidth, kClientHeight, frameWidth, frameHeight);
    // Used by CreateControls for positions and fonts; the show-look branch leaves it unchanged.
    scale_ = fit.scale;
    hwnd_ = CreateWindowExA(kDialogExStyle, kFormClass, caption_.c_str(), kDialogStyle, fit.left, fit.top,
                            fit.clientWidth + frameWidth, fit.clientHeight + frameHeight, nullptr, nullptr,
                            ProgramInstance(), nullptr);
    // Controls exist only in the dialog look; the show window has none, so c_ stays empty there.
    if (hwnd_ != nullptr) CreateControls();
  }
  // A failed creation leaves hwnd_ null, and the methods that need the window check for that.
  if (hwnd_ == nullptr) return;
  // The class's own context (CS_OWNDC) stays valid for the window's life, so the canvas can keep
  // it until DestroyWindowNow.
  windowDc_ = GetDC(hwnd_);
  canvas_.Attach(windowDc_);
  ShowWindow(hwnd_, SW_SHOW);
  // Reasserts the topmost place after showing, on top of the creation style.
  if (showLook) SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd_);
  UpdateWindow(hwnd_);
}

void Win32Form::DestroyWindowNow() {
  if (hwnd_ == nullptr) return;
  // The canvas lets go of the context first, so its own font is deselected while the context is
  // still valid.
  canvas_.Attach(nullptr);
  if (windowDc_ != nullptr) ReleaseDC(hwnd_, windowDc_);
  windowDc_ = nullptr;
  HWND old = hwnd_;
  DestroyWindow(old);
  hwnd_ = nullptr;
  // DestroyWindow also destroyed the child controls, so every handle is forgotten; with null
  // handles the setters only store their values.
  c_ = Controls{};
}

void Win32Form::CreateControls() {
  // Fonts are made once, at the scale of the first creation, and kept until the destructor.
  if (font_ == nullptr) font_ = MakeFont(false, scale_);
  if (linkFont_ == nullptr) linkFont_ = MakeFont(true, scale_);
  // Placed by their design numbers, at the form's scale.
  auto make = [this](const char* cls, const char* text, DWORD style, DWORD exStyle, int x, int y, int w, int h,
                     int id) {
    // Both edges are scaled rather than the width, so controls that meet in the design still meet:
    // OK ends at 221 + 80 = 301 where Cancel starts, and both take ScaledEdge(301).
    const int left = ScaledEdge(x, scale_);
    const int top = ScaledEdge(y, scale_);
    HWND control = CreateWindowExA(exStyle, cls, text, WS_CHILD | style, left, top, ScaledEdge(x + w, scale_) - left,
                                   ScaledEdge(y + h, scale_) - top, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), ProgramInstance(), nullptr);
    // Controls are created without WS_VISIBLE and appear only through ShowControl.
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  };
  // The group boxes' contents sit beside them in the form, placed by the box's corner, and show
  // and hide with their box.
  c_.boxDelay = make("BUTTON", "Delay", BS_GROUPBOX, 0, 12, 5, 373, 81, 0);
  c_.label1 = make("STATIC", "Delay between images (in seconds)", SS_LEFT, 0, 12 + 20, 5 + 24, 167, 13, 0);
  // Sized to its text, replacing the design width of 167.
  AutoSize(c_.label1, font_);
  c_.scrWait = make("SCROLLBAR", "", SBS_HORZ | WS_TABSTOP, 0, 12 + 20, 5 + 44, 276, 16, 0);
  // Framed box for the text given by SetPanelText.
  c_.panWait = make("STATIC", "", SS_CENTER | SS_CENTERIMAGE, WS_EX_STATICEDGE, 12 + 308, 5 + 42, 44, 22, 0);
  // Under the bar, inside the group, so that every control of the design keeps its place.
  c_.chkProportions = make("BUTTON", "Keep each photo's proportions", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 12 + 20,
                           5 + 62, 200, 17, kProportionsId);
  // Takes the state stored while no check box existed.
  SendMessageA(c_.chkProportions, BM_SETCHECK, proportionsChecked_ ? BST_CHECKED : BST_UNCHECKED, 0);
  // The ids IDOK and IDCANCEL let WM_COMMAND recognise the button clicks and the Enter and Esc
  // commands alike.
  c_.btnOK = make("BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 221, 160, 80, 28, IDOK);
  c_.btnCancel = make("BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 301, 160, 80, 28, IDCANCEL);
  c_.boxHomePage = make("BUTTON", "Home page", BS_GROUPBOX, 0, 12, 90, 373, 53, 0);
  // SS_NOTIFY makes the label send STN_CLICKED, which Procedure turns into labURLClick.
  c_.labURL = make("STATIC", "labURL", SS_LEFT | SS_NOTIFY, 0, 12 + 20, 90 + 24, 36, 13, 0);
  // The boxes lie beneath what they hold.
  SetWindowPos(c_.boxDelay, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(c_.boxHomePage, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Pushes the range and position stored before the bar existed.
  UpdateScrollBar();
}

bool Win32Form::Visible(HWND control) const {
  // Reads the control's own WS_VISIBLE bit, which ShowControl sets; a missing control counts as
  // hidden.
  return control != nullptr && (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

Bounds Win32Form::GetBounds() {
  RECT r{};
  // The outer window rectangle in screen coordinates; zero bounds without a window or on failure.
  if (hwnd_ == nullptr || !::GetWindowRect(hwnd_, &r)) return Bounds{};
  return Bounds{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Win32Form::SetBounds(const Bounds& b) {
  if (hwnd_ != nullptr) MoveWindow(hwnd_, b.left, b.top, b.width, b.height, TRUE);
}

void Win32Form::SetCaption(const std::string& caption) {
  // Stored so that a window created later carries the same caption.
  caption_ = caption;
  if (hwnd_ != nullptr) SetWindowTextA(hwnd_, caption.c_str());
}

void Win32Form::ShowControl(FormControl control) {
  std::vector<HWND> shown;
  switch (control) {
    case FormControl::boxDelay:
      // A group box shows together with the controls placed over it, the check box under the bar
      // included.
      shown = {c_.boxDelay, c_.label1, c_.scrWait, c_.panWait, c_.chkProportions};
      break;
    case FormControl::boxHomePage:
      shown = {c_.boxHomePage, c_.labURL};
      break;
    case FormControl::btnOK:
      shown = {c_.btnOK};
      break;
    case FormControl::btnCancel:
      shown = {c_.btnCancel};
      break;
  }
  for (HWND h : shown) {
    // Handles that are still null, as in the show look, are skipped.
    if (h != nullptr) ShowWindow(h, SW_SHOW);
  }
}

void Win32Form::UpdateScrollBar() {
  // Without the bar the values stay in members until CreateControls calls this.
  if (c_.scrWait == nullptr) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  info.nMin = scrollMin_;
  // A maximum below the minimum is raised to it, so the bar never gets an inverted range;
  // MoveScroll clamps to the same bound.
  info.nMax = std::max(scrollMin_, scrollMax_);
  // With no page size the thumb can reach nMax itself.
  info.nPage = 0;
  info.nPos = scrollPosition_;
  SetScrollInfo(c_.scrWait, SB_CTL, &info, TRUE);
}

void Win32Form::MoveScroll(int32_t position) {
  // Example: with a range of 0 to 100, a position of 150 becomes 100; if the bar is already at
  // 100, nothing changes and no event is sent.
  position = std::clamp(position, scrollMin_, std::max(scrollMin_, scrollMax_));
  if (position == scrollPosition_) return;
  scrollPosition_ = position;
  UpdateScrollBar();
  // Every change of the position is reported, also one made by the program.
  if (gui_.Events() != nullptr) gui_.Events()->scrWaitChange();
}

void Win32Form::SetScrollMin(int32_t min) {
  scrollMin_ = min;
  UpdateScrollBar();
  // Only a position left outside the new range is moved, and that move reports a change.
  if (scrollPosition_ < min) MoveScroll(min);
}

void Win32Form::SetScrollMax(int32_t max) {
  scrollMax_ = max;
  UpdateScrollBar();
  if (scrollPosition_ > max) MoveScroll(max);
}

void Win32Form::SetScrollSteps(int32_t smallChange, int32_t largeChange) {
  // Only stored; OnScroll uses them for arrow and page moves.
  scrollSmall_ = smallChange;
  scrollLarge_ = largeChange;
}

void Win32Form::SetScrollPosition(int32_t position) { MoveScroll(position); }

void Win32Form::OnScroll(int code) {
  // Arrow and page codes step from the current position by the stored amounts; MoveScroll clamps,
  // so a step past either end stops there.
  switch (code) {
    case SB_LINELEFT:
      MoveScroll(scrollPosition_ - scrollSmall_);
      break;
    case SB_LINERIGHT:
      MoveScroll(scrollPosition_ + scrollSmall_);
      break;
    case SB_PAGELEFT:
      MoveScroll(scrollPosition_ - scrollLarge_);
      break;
    case SB_PAGERIGHT:
      MoveScroll(scrollPosition_ + scrollLarge_);
      break;
    case SB_LEFT:
      MoveScroll(scrollMin_);
      break;
    case SB_RIGHT:
      MoveScroll(scrollMax_);
      break;
    // Each drag position is read as the track position, so the value follows the thumb while it
    // moves.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(c_.scrWait, SB_CTL, &info)) MoveScroll(info.nTrackPos);
      break;
    }
    default:
      break;
  }
}

void Win32Form::SetPanelText(const std::string& text) {
  if (c_.panWait != nullptr) SetWindowTextA(c_.panWait, text.c_str());
}

void Win32Form::SetLinkLabel(const std::string& caption) {
  // The flag drives the blue text and the hand cursor in Procedure.
  linkStyled_ = true;
  if (c_.labURL == nullptr) return;
  SendMessageA(c_.labURL, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), FALSE);
  SetWindowTextA(c_.labURL, caption.c_str());
  // Resized for the bold underlined text, so the clickable area matches what is shown.
  AutoSize(c_.labURL, linkFont_);
  // The redraw picks up the link colour through WM_CTLCOLORSTATIC.
  InvalidateRect(c_.labURL, nullptr, TRUE);
}

void Win32Form::SetProportionsCheck(bool checked) {
  // Stored first, so the value survives while the check box does not exist.
  proportionsChecked_ = checked;
  if (c_.chkProportions != nullptr) {
    SendMessageA(c_.chkProportions, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

bool Win32Form::ProportionsCheck() {
  if (c_.chkProportions != nullptr) {
    // The live state is cached, so it can still be answered after the show look has replaced the
    // window.
    proportionsChecked_ = SendMessageA(c_.chkProportions, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  return proportionsChecked_;
}

void Win32Form::BecomeShowWindow() {
  // Already in the show look with a window: nothing to do; without a window, one is made again.
  if (showLook_ && hwnd_ != nullptr) return;
  // The platform re-creates the window for the new border: destroyed and made again, shown.
  image_.reset();
  // recreating_ keeps WM_DESTROY from posting the quit message while the window is replaced.
  recreating_ = true;
  DestroyWindowNow();
  recreating_ = false;
  CreateWindowNow(true);
}

ImageControl& Win32Form::CreateImageControl() {
  RECT r{};
  if (hwnd_ != nullptr) GetClientRect(hwnd_, &r);
  // Sized to the client area, or 0 by 0 without a window; any previous image control is replaced.
  image_ = std::make_unique<Win32ImageControl>(gui_, r.right - r.left, r.bottom - r.top);
  return *image_;
}

LRESULT Win32Form::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MainFormEvents* events = gui_.Events();
  switch (message) {
    case kUmStartup:
      if (events != nullptr) Shielded([&] { events->UMStartup(); });
      return 0;
    case WM_CLOSE:
      // Ignores WM_CLOSE for any window other than the current one, including messages that arrive
      // during creation before hwnd_ is set.
      if (hwnd != hwnd_) return 0;
      // closed_ makes FormClose fire at most once.
      if (events != nullptr && !closed_) Shielded([&] { events->FormClose(); });
      closed_ = true;
      // The main form closes: the application ends with it.
      DestroyWindowNow();
      return 0;
    case WM_DESTROY:
      // Ends the message loop when the window goes for good, but not when BecomeShowWindow
      // replaces it.
      if (!recreating_) PostQuitMessage(0);
      return 0;
    case WM_GETMINMAXINFO: {
      // The form may collapse to nothing while a mode is decided.
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // A zero minimum lets SetBounds shrink the window below the system's usual tracking minimum.
      info->ptMinTrackSize.x = 0;
      info->ptMinTrackSize.y = 0;
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(hwnd, &r);
      HDC dc = reinterpret_cast<HDC>(wParam);
      // In the show look with an image nothing is erased, and WM_PAINT covers the area with the
      // picture; returning 1 marks the background as handled.
      if (showLook_) {
        if (image_ == nullptr) ::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      } else {
        ::FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      }
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      // Only the show look paints here; in the dialog look the controls paint themselves.
      if (showLook_ && image_ != nullptr) image_->PaintTo(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == c_.scrWait && c_.scrWait != nullptr) {
        OnScroll(LOWORD(wParam));
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == c_.labURL && linkStyled_) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Blue text on a transparent background, over the button-face brush returned for the
        // label's background.
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == c_.labURL && linkStyled_) {
        // The hand cursor marks the link only after SetLinkLabel.
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));  // IDC_HAND
        return TRUE;
      }
      break;
    case DM_GETDEFID:
      // OK is the default button only while it is shown; 0 reports that there is no default.
      if (Visible(c_.btnOK)) return MAKELRESULT(IDOK, DC_HASDEFID);
      return 0;
    case WM_COMMAND: {
      const HWND from = reinterpret_cast<HWND>(lParam);
      const WORD id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      if (from != nullptr && from == c_.labURL && code == STN_CLICKED) {
        if (events != nullptr) Shielded([&] { events->labURLClick(); });
        return 0;
      }
      // Buttons answer their clicks, and Enter and Esc, only while they are shown.
      if (id == IDOK && (from == nullptr || code == BN_CLICKED) && Visible(c_.btnOK)) {
        if (events != nullptr) Shielded([&] { events->btnOKClick(); });
        return 0;
      }
      if (id == IDCANCEL && (from == nullptr || code == BN_CLICKED) && Visible(c_.btnCancel)) {
        if (events != nullptr) Shielded([&] { events->btnCancelClick(); });
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace velmora::win32
