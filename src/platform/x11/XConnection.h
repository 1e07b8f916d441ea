// The GUI adapter's own Xlib connection, for what Qt does not offer: windows of other programs
// (found by title, measured, the preview's foreign parent), the preview's child window with
// its events, the X server's clock, the keyboard's state, the root window's background, and the
// single-instance markers.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Gui.h"
#include "platform/System.h"

typedef struct _XDisplay Display;

namespace velmora::x11 {

// Installs the process's Xlib error handler: errors are recorded for the connection that
// caused them instead of ending the program. Call after the QApplication exists, since Qt
// installs a handler of its own when it connects.
void InstallXErrorHandler();

// Whether the X display of $DISPLAY can be opened.
bool DisplayReachable();

// One monitor as RandR reports it, in root window coordinates.
struct RandrMonitor {
  Rect rect;
  bool primary = false;
};

// The layout of several monitors on an X screen of that size: the desktop is the screen, the
// primary monitor the one RandR marks primary, else the first. Fewer than two monitors (every
// plain X server with one output) give none: the screen alone is the rule then, as it always was.
std::optional<MonitorLayout> LayoutOfMonitors(const std::vector<RandrMonitor>& monitors, int32_t screenWidth,
                                              int32_t screenHeight);

// What the preview and the show in a given window need to hear of their windows. Closed: the
// window manager's close of a top-level window of the program's own.
struct WindowNews {
  enum Kind { Exposed, Destroyed, Closed } kind = Exposed;
  WindowId window = 0;
};

// What a window is like: its size and its depth in bits.
struct WindowShape {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
};

class XConnection {
 public:
  XConnection();  // without a display every query answers "none"
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool Open() const { return display_ != nullptr; }
  int Descriptor() const;
  WindowId Root() const;

  // The X server's time now, in its own milliseconds; 0 without a display.
  uint32_t ServerTime();
  bool AnyKeyDown();

  WindowId FindWindowByTitle(const std::string& title);
  // Whether a window manager runs (_NET_SUPPORTING_WM_CHECK on the root window).
  bool WindowManagerRuns();
  // The frame a window manager put around a window (_NET_FRAME_EXTENTS); false while none.
  bool FrameExtents(WindowId window, int& left, int& right, int& top, int& bottom);

  // The monitors of the X screen (RandR 1.5), when there are several; none without RandR 1.5.
  std::optional<MonitorLayout> Monitors();

  // The window's rectangle on the screen (its inside, without its border).
  bool WindowRect(WindowId window, Rect& r);

  // A black child window at (0, 0) of a foreign parent, told of its own exposures and of the
  // destruction of itself or of the parent; 0 when the parent is no window.
  WindowId CreateChild(WindowId parent, int32_t width, int32_t height);
  void DestroyWindow(WindowId window);
  // A top-level window of its own, black, of a fixed size, with the window manager's close
  // reported as Closed; 0 when it cannot be made.
  WindowId CreateTopLevel(int32_t width, int32_t height, const std::string& title);
  // Watches a window of another program: its exposures and its destruction are reported.
  // False when it is no window.
  bool WatchWindow(WindowId window);
  bool ShapeOf(WindowId window, WindowShape& shape);
  // Puts the rectangle r of a block of 32-bit pixels (bytes blue, green, red, unused; rows
  // from the top) at the same place of the window.
  void PutPixels(WindowId window, const uint8_t* top, ptrdiff_t step, int32_t width, int32_t height, const Rect& r);
  // Hands over every event that arrived; the preview's loop calls it whenever it would wait.
  void Drain(const std::function<void(const WindowNews&)>& handle);

  // A marker that one process on this display holds: a selection named after the marker and
  // the screen, owned by a small unmapped window of this connection. It means the same for
  // every process on the display whatever its environment, and the server lets go of it when
  // the process ends, however it ends.
  bool MarkerHeld(const std::string& name);
  // Takes the marker unless someone holds it already (checked and taken in one step).
  bool TakeMarker(const std::string& name);
  void DropMarker(const std::string& name);

  // Makes the picture the root window's background, kept after the program ends (the
  // ESETROOT / _XROOTPMAP_ID convention of background setters).
  bool SetRootBackground(const QImage& picture);

 private:
  Display* display_ = nullptr;
  unsigned long clockWindow_ = 0;
  std::map<WindowId, WindowId> children_;  // child -> its foreign parent (0 for a top-level window)
  std::map<WindowId, bool> watched_;       // windows of other programs being watched
  std::map<std::string, unsigned long> markers_;  // held markers -> their owner windows
};

}  // namespace velmora::x11
