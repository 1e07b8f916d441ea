#include "platform/win32/Win32WorkArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/WorkArea.h"

namespace velmora::win32 {
namespace {

// Fonts made for scaled boxes; they live until the outermost box has gone.
std::vector<HFONT> g_boxFonts;
int g_boxDepth = 0;

bool Inside(const RECT& r, const Rect& area) {
  return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

HFONT KeepFont(const LOGFONTA& lf) {
  HFONT font = CreateFontIndirectA(&lf);
  if (font != nullptr) g_boxFonts.push_back(font);
  return font;
}

// The system wrapped a box's text for its own width and font; in the scaled box the font is
// made smaller, a pixel at a time, until the whole text fits the scaled label again.
void ShrinkTextToFit(HWND label, LOGFONTA lf) {
  const LONG type = GetWindowLongA(label, GWL_STYLE) & SS_TYPEMASK;
  if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT) return;
  std::string text(static_cast<size_t>(GetWindowTextLengthA(label)) + 1, '\0');
  const int length = GetWindowTextA(label, text.data(), static_cast<int>(text.size()));
  RECT room{};
  GetClientRect(label, &room);
  HDC dc = GetDC(label);
  if (length <= 0 || dc == nullptr) {
    if (dc != nullptr) ReleaseDC(label, dc);
    return;
  }
  for (;;) {
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
    RECT need{0, 0, room.right, 0};
    DrawTextA(dc, text.c_str(), length, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, previous);
    if ((need.bottom <= room.bottom && need.right <= room.right) || std::abs(lf.lfHeight) <= 1) break;
    lf.lfHeight += lf.lfHeight < 0 ? 1 : -1;
    HFONT smaller = KeepFont(lf);
    if (smaller == nullptr) break;
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(smaller), TRUE);
  }
  ReleaseDC(label, dc);
}

struct ScaleJob {
  HWND parent;
  double scale;
};

BOOL CALLBACK ScaleChild(HWND child, LPARAM param) {
  const auto* job = reinterpret_cast<const ScaleJob*>(param);
  if (GetParent(child) != job->parent) return TRUE;  // grandchildren move with their parent
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, job->parent, reinterpret_cast<POINT*>(&r), 2);
  const int left = ScaledEdge(r.left, job->scale);
  const int top = ScaledEdge(r.top, job->scale);
  SetWindowPos(child, nullptr, left, top, ScaledEdge(r.right, job->scale) - left,
               ScaledEdge(r.bottom, job->scale) - top, SWP_NOZORDER | SWP_NOACTIVATE);
  auto font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
  LOGFONTA lf{};
  if (font != nullptr && GetObjectA(font, sizeof lf, &lf) == sizeof lf) {
    lf.lfHeight = ScaledFontHeight(lf.lfHeight, job->scale);
    lf.lfWidth = 0;
    if (HFONT smaller = KeepFont(lf)) {
      SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(smaller), TRUE);
      char cls[16] = {};
      GetClassNameA(child, cls, sizeof cls);
      if (_stricmp(cls, "Static") == 0) ShrinkTextToFit(child, lf);
    }
  }
  return TRUE;
}

// A box that the system laid out partly outside the work area is placed by the shared rule;
// one inside is left where the system put it. Fitting twice changes nothing.
void FitBox(HWND box) {
  RECT outer{};
  RECT client{};
  if (!GetWindowRect(box, &outer) || !GetClientRect(box, &client)) return;
  const Rect area = WorkArea();
  if (Inside(outer, area)) return;
  const int frameWidth = (outer.right - outer.left) - client.right;
  const int frameHeight = (outer.bottom - outer.top) - client.bottom;
  const WindowFit fit = FitInWorkArea(area, client.right, client.bottom, frameWidth, frameHeight);
  if (fit.scale < 1.0) {
    ScaleJob job{box, fit.scale};
    EnumChildWindows(box, ScaleChild, reinterpret_cast<LPARAM>(&job));
  }
  SetWindowPos(box, nullptr, fit.left, fit.top, fit.clientWidth + frameWidth, fit.clientHeight + frameHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sees each dialog of the thread as it becomes active, after the system has laid it out.
LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const auto window = reinterpret_cast<HWND>(wParam);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") == 0) FitBox(window);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

Rect WorkArea() {
  RECT r{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0) || r.right <= r.left || r.bottom <= r.top) {
    r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return Rect{r.left, r.top, r.right, r.bottom};
}

int ScaledEdge(int edge, double scale) { return static_cast<int>(std::lround(edge * scale)); }

int ScaledFontHeight(int height, double scale) {
  // To the nearest pixel: fonts a pixel smaller than that get hard to read.
  const int magnitude = std::max(1, static_cast<int>(std::lround(std::abs(height) * scale)));
  return height < 0 ? -magnitude : magnitude;
}

int MessageBoxInWorkArea(HWND owner, const char* text, const char* caption, UINT flags) {
  HHOOK hook = SetWindowsHookExA(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
  ++g_boxDepth;
  const int answer = MessageBoxA(owner, text, caption, flags);
  --g_boxDepth;
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  if (g_boxDepth == 0) {
    for (HFONT font : g_boxFonts) DeleteObject(font);
    g_boxFonts.clear();
  }
  return answer;
}

}  // namespace velmora::win32
