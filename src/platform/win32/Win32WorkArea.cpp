#include "platform/win32/Win32WorkArea.h"

#include <algorithm>
#include <cmath>

namespace velmora::win32 {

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

}  // namespace velmora::win32
