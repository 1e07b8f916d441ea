// Keeping the adapter's windows inside the screen's work area (the screen less the desktop's
// panels), by the rule every adapter shares: centred, and scaled down where they cannot fit.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"
#include "platform/win32/Win32Api.h"

namespace velmora::win32 {

// The primary screen's work area; the whole screen where the system gives none.
Rect WorkArea();

// An edge of a designed layout at `scale`: scaling edges rather than sizes keeps controls that
// touch in the design touching.
int ScaledEdge(int edge, double scale);

// A font's height (negative: em height) at `scale`, never less than one pixel.
int ScaledFontHeight(int height, double scale);

// MessageBoxA, with the box moved (and, where it cannot fit, scaled) into the work area once
// the system has laid it out.
int MessageBoxInWorkArea(HWND owner, const char* text, const char* caption, UINT flags);

}  // namespace velmora::win32
