// What the parts of the GUI adapter share, private to the adapter: the main window (X11Form),
// the boxes and menus (X11Gui) and the input gate read and change this state; X11Gui owns it.
#pragma once

#include <QString>
#include <string>

#include "platform/Gui.h"

namespace velmora::x11 {

struct GuiState {
  // The shell's side of the main window, while the application runs.
  MainFormEvents* events = nullptr;
  // Whether Qt can paint on the display; where it cannot, no Qt window is put on the screen
  // and boxes are drawn with plain Xlib.
  bool qtPaints = true;
  // The main window became the show window (for good): the input watch alone decides about
  // input from now on.
  bool showLook = false;
  // The main window closed: every loop ends, nothing reaches the shell any more.
  bool formClosed = false;
};

inline QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The work area of the primary screen: the screen less the desktop's panels.
Rect WorkArea();

class XConnection;
// The monitors as RandR reports them where there are several; otherwise the primary screen
// alone, as both the desktop and the primary monitor.
MonitorLayout MonitorsOf(XConnection& x);

}  // namespace velmora::x11
