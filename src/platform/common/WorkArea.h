// Where a dialog or a box goes so that a user can reach all of it: inside the screen's work area
// (the screen less the desktop's panels). Header only, so that every adapter, the Windows one
// included, places its windows by the same rule.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Graphics.h"

namespace velmora {

// A window of `clientWidth` x `clientHeight` inside a frame that adds `frameWidth` x
// `frameHeight` (borders, title bar) is centred in the work area. When it is larger than the
// area, its client part is scaled down (the frame keeps its size) until it fits; scale is 1
// otherwise.
struct WindowFit {
  int32_t left = 0;   // of the frame
  int32_t top = 0;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  double scale = 1.0;
};

inline WindowFit FitInWorkArea(const Rect& area, int32_t clientWidth, int32_t clientHeight, int32_t frameWidth,
                               int32_t frameHeight) {
  WindowFit fit;
  const int32_t areaWidth = std::max(area.right - area.left, 1);
  const int32_t areaHeight = std::max(area.bottom - area.top, 1);
  if (clientWidth > 0 && clientHeight > 0) {
    const double sx = static_cast<double>(areaWidth - frameWidth) / clientWidth;
    const double sy = static_cast<double>(areaHeight - frameHeight) / clientHeight;
    fit.scale = std::clamp(std::min(sx, sy), 0.1, 1.0);
  }
  // Rounded down, so that the scaled window never sticks out by a pixel.
  fit.clientWidth = static_cast<int32_t>(clientWidth * fit.scale);
  fit.clientHeight = static_cast<int32_t>(clientHeight * fit.scale);
  const int32_t outerWidth = fit.clientWidth + frameWidth;
  const int32_t outerHeight = fit.clientHeight + frameHeight;
  fit.left = area.left + std::max((areaWidth - outerWidth) / 2, 0);
  fit.top = area.top + std::max((areaHeight - outerHeight) / 2, 0);
  return fit;
}

}  // namespace velmora
