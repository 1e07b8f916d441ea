// A message box drawn with plain Xlib, for displays that Qt cannot paint on: below 15 bits per
// pixel (8-bit pseudo-colour screens) Qt's backing store has no paint engine, its windows stay
// black and its style crashes drawing a box's icon. This box needs nothing but the core
// protocol: a window, a core font, black and white and whatever grey the colour map gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::x11 {

// Fewer bits per pixel than this and Qt cannot paint a window.
constexpr int32_t kLeastQtDepth = 15;

// The box's text broken into lines no wider than `width` as `measure` sees it: at line
// breaks ("\r\n" or "\n"), else between words; a word wider than a line stands alone.
std::vector<std::string> WrapText(const std::string& text, int32_t width,
                                  const std::function<int32_t(const std::string&)>& measure);

// Shows the box (the icon of the MB_ICON* bits of `flags`, the text, one OK button) centred in
// the screen's work area, on a connection of its own, and returns once it is closed by
// Return, Esc, Space, a click on OK or the window manager. False when the display cannot be
// opened.
bool ShowPlainBox(const std::string& caption, const std::string& text, uint32_t flags);

}  // namespace velmora::x11
