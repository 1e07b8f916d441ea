// Where the show draws on a desktop of several monitors. Header only, so that every adapter
// sizes the show window, and the show places its picture, by the same rule.
#pragma once

#include <algorithm>

#include "platform/Graphics.h"
#include "platform/Gui.h"

namespace velmora {

// The show window covers the whole desktop (every monitor, so no other program stays in sight);
// the picture, its wipes and its caption fill the primary monitor exactly as they fill a single
// screen; every other monitor stays black. `window` is in desktop coordinates, `picture` in the
// window's own. A primary monitor that lies outside the desktop, or a layout without a size,
// gives the picture the whole window; one monitor gives both the same rectangle.
struct ShowGeometry {
  Rect window;
  Rect picture;
};

inline ShowGeometry ShowGeometryFor(const MonitorLayout& layout) {
  ShowGeometry g;
  g.window = layout.desktop;
  const Rect& d = layout.desktop;
  const Rect& p = layout.primary;
  const int32_t left = std::max(p.left, d.left);
  const int32_t top = std::max(p.top, d.top);
  const int32_t right = std::min(p.right, d.right);
  const int32_t bottom = std::min(p.bottom, d.bottom);
  if (right <= left || bottom <= top) {
    g.picture = Rect{0, 0, d.right - d.left, d.bottom - d.top};
  } else {
    g.picture = Rect{left - d.left, top - d.top, right - d.left, bottom - d.top};
  }
  return g;
}

}  // namespace velmora
