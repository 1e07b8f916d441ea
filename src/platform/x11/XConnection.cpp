/*
 * Wraps one Xlib connection for the desktop work Qt does not do. Requests that may touch another
 * client's window run under an ErrorTrap, which syncs before and after so that an error seen by
 * the process-wide handler can be tied to this connection. Windows this connection makes are
 * tracked in children_ (preview children and top-level windows) and markers_ (selection owners),
 * and foreign windows in watched_. Drain turns queued events for those windows into WindowNews and
 * forgets the windows that are destroyed. SetRootBackground opens a second connection, so its
 * pixmap can be retained after that connection closes.
 */
#include "platform/x11/XConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::x11 {
namespace {

// Shared by the handler and every ErrorTrap; the handler serves the whole process, so the display
// is recorded to tell connections apart.
Display* g_errorDisplay = nullptr;
int g_errorCode = 0;

// Records the error and returns, so the program goes on; a later error overwrites the earlier one.
int OnXError(Display* display, XErrorEvent* error) {
  g_errorDisplay = display;
  g_errorCode = error->error_code;
  return 0;
}

// Catches the errors of the requests made while it lives on one connection.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    // Flushes the requests made before the trap, so that their errors arrive before the record is
    // cleared.
    XSync(display_, False);
    g_errorCode = 0;
    g_errorDisplay = nullptr;
  }
  // Syncs so every request since construction has been answered, then reports an error only if it
  // came from this display; nothing is reset, so a second call repeats the first answer.
  bool Failed() {
    XSync(display_, False);
    return g_errorCode != 0 && g_errorDisplay == display_;
  }

 private:
  Display* display_;
};

// An 8-bit channel placed into a visual's mask.
unsigned long Place(uint8_t value, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // A narrower mask keeps the top bits, a wider one gets zeros below: value 0xFF into 0xF800 (5
  // bits at shift 11) gives 0x1F, placed as 0xF800; into a 10-bit mask it becomes 0x3FC.
  const unsigned long v = bits <= 8 ? (value >> (8 - bits)) : (static_cast<unsigned long>(value) << (bits - 8));
  return (v << shift) & mask;
}

// An image of w x h pixels for a true-colour visual, filled from the 32-bit pixels at (x, y).
XImage* MakeImage(Display* display, Visual* visual, int depth, const uint8_t* top, ptrdiff_t step, int x, int y,
                  int w, int h) {
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (image == nullptr) return nullptr;
  // The buffer is malloc'd because XDestroyImage frees it together with the image.
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * h));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  const unsigned long colourMasks = visual->red_mask | visual->green_mask | visual->blue_mask;
  // A depth-32 visual has alpha in the bits the colours leave: opaque.
  const unsigned long opaque = depth == 32 ? (0xFFFFFFFFul & ~colourMasks) : 0;
  // A 32-bit little-endian pixel with these masks is laid out in memory as blue, green, red,
  // spare: the same bytes as the source, so whole rows can be copied.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && visual->red_mask == 0xFF0000 &&
                      visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
  for (int j = 0; j < h; ++j) {
    // Row y + j of the source, step bytes apart, starting 4 bytes per pixel in at column x.
    const uint8_t* from = top + step * (y + j) + static_cast<ptrdiff_t>(x) * 4;
    if (direct) {
      auto* to = reinterpret_cast<uint8_t*>(image->data + static_cast<ptrdiff_t>(j) * image->bytes_per_line);
      std::memcpy(to, from, static_cast<size_t>(w) * 4);
      // The spare fourth byte of each pixel gets the alpha: 0xFF at depth 32, else 0.
      for (int i = 0; i < w; ++i) to[4 * i + 3] = static_cast<uint8_t>(opaque >> 24);
    } else {
      for (int i = 0; i < w; ++i) {
        const uint8_t* p = from + 4 * i;
        // Any other layout is built pixel by pixel from the source bytes: p[2] red, p[1] green,
        // p[0] blue.
        XPutPixel(image, i, j,
                  Place(p[2], visual->red_mask) | Place(p[1], visual->green_mask) | Place(p[0], visual->blue_mask) | opaque);
      }
    }
  }
  return image;
}

}  // namespace

void InstallXErrorHandler() { XSetErrorHandler(OnXError); }

bool DisplayReachable() {
  // A throwaway connection, opened only to test and closed at once.
  Display* probe = XOpenDisplay(nullptr);
  if (probe == nullptr) return false;
  XCloseDisplay(probe);
  return true;
}

// display_ may stay null; every method checks it and answers with 0, false or nothing.
XConnection::XConnection() { display_ = XOpenDisplay(nullptr); }

XConnection::~XConnection() {
  if (display_ == nullptr) return;
  // Only windows this connection made are destroyed; the foreign parents of children are left
  // alone.
  for (const auto& [child, parent] : children_) XDestroyWindow(display_, child);
  for (const auto& [name, owner] : markers_) XDestroyWindow(display_, owner);
  if (clockWindow_ != 0) XDestroyWindow(display_, clockWindow_);
  XCloseDisplay(display_);
}

int XConnection::Descriptor() const { return display_ != nullptr ? ConnectionNumber(display_) : -1; }

WindowId XConnection::Root() const {
  return display_ != nullptr ? static_cast<WindowId>(DefaultRootWindow(display_)) : 0;
}

uint32_t XConnection::ServerTime() {
  if (display_ == nullptr) return 0;
  // Made once, on first use: a 1x1 input-only window at (-1, -1) that listens only for property
  // changes.
  if (clockWindow_ == 0) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    clockWindow_ = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                 CopyFromParent, CWEventMask, &attributes);
  }
  // Appending nothing to a property makes the server report the time of the change.
  const Atom clock = XInternAtom(display_, "_VELMORA_CLOCK", False);
  XChangeProperty(display_, clockWindow_, clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  // Blocks until the PropertyNotify arrives and takes only that event from the queue; other events
  // stay for Drain.
  XWindowEvent(display_, clockWindow_, PropertyChangeMask, &event);
  return static_cast<uint32_t>(event.xproperty.time);
}

bool XConnection::AnyKeyDown() {
  if (display_ == nullptr) return false;
  char keys[32] = {};
  // Fills 32 bytes, one bit per key code 0 to 255; any nonzero byte means some key is down.
  XQueryKeymap(display_, keys);
  for (char k : keys) {
    if (k != 0) return true;
  }
  return false;
}

namespace {

// The selection of a marker: its name (letters, digits and dots kept) and the screen.
Atom MarkerAtom(Display* display, const std::string& name) {
  std::string atom = "_VELMORA_MARKER_";
  for (char c : name) atom += (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ? c : '_';
  // The name "my saver" on screen 0 gives "_VELMORA_MARKER_my_saver_S0".
  atom += "_S" + std::to_string(DefaultScreen(display));
  return XInternAtom(display, atom.c_str(), False);
}

}  // namespace

bool XConnection::MarkerHeld(const std::string& name) {
  if (display_ == nullptr) return false;
  return XGetSelectionOwner(display_, MarkerAtom(display_, name)) != None;
}

bool XConnection::TakeMarker(const std::string& name) {
  // A marker this connection already holds is refused as well.
  if (display_ == nullptr || markers_.count(name) != 0) return false;
  const Atom selection = MarkerAtom(display_, name);
  // A real server timestamp for the ownership, taken before the grab, since ServerTime waits for
  // an event.
  const uint32_t now = ServerTime();
  // Never mapped: it exists only to own the selection.
  const Window owner = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, CopyFromParent,
                                     InputOnly, CopyFromParent, 0, nullptr);
  // No other client may ask or take between the question and the taking.
  XGrabServer(display_);
  const bool free = XGetSelectionOwner(display_, selection) == None;
  if (free) XSetSelectionOwner(display_, selection, owner, now);
  XUngrabServer(display_);
  // Asked again after the ungrab, because the server can ignore XSetSelectionOwner (for a
  // timestamp older than the last change) without an error.
  const bool taken = free && XGetSelectionOwner(display_, selection) == owner;
  if (!taken) {
    // Destroyed and synced at once, so no stray owner window stays behind.
    XDestroyWindow(display_, owner);
    XSync(display_, False);
    return false;
  }
  // Kept so that DropMarker and the destructor can destroy the owner and with it the selection.
  markers_[name] = owner;
  return true;
}

void XConnection::DropMarker(const std::string& name) {
  auto it = markers_.find(name);
  if (display_ == nullptr || it == markers_.end()) return;
  // The selection goes with its owner window.
  XDestroyWindow(display_, it->second);
  // Synced so that the release has reached the server before another process asks.
  XSync(display_, False);
  markers_.erase(it);
}

namespace {

bool NameIs(Display* display, Window window, const std::string& title, Atom netName, Atom utf8) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads _NET_WM_NAME as UTF-8, at most 1024 32-bit units (4096 bytes), so a longer title cannot
  // match; when it differs or is missing, WM_NAME is tried next.
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    const bool same = type == utf8 && format == 8 && std::string(reinterpret_cast<char*>(data), count) == title;
    XFree(data);
    if (same) return true;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    const bool same = title == name;
    XFree(name);
    return same;
  }
  return false;
}

Window Search(Display* display, Window window, const std::string& title, Atom netName, Atom utf8, int depth) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window that vanished gives no tree, and its branch ends with 0.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  // Each level is checked before going deeper. Children come in stacking order, bottom first, so
  // the lowest match on a level wins.
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (NameIs(display, children[i], title, netName, utf8)) found = children[i];
  }
  // Below a window manager's frames the program's own windows sit a level or two deeper.
  for (unsigned int i = 0; i < count && found == 0 && depth < 3; ++i) {
    found = Search(display, children[i], title, netName, utf8, depth + 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

WindowId XConnection::FindWindowByTitle(const std::string& title) {
  if (display_ == nullptr) return 0;
  ErrorTrap trap(display_);  // windows may vanish while the tree is walked
  const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  const Window found = Search(display_, DefaultRootWindow(display_), title, netName, utf8, 0);
  // The result is not used: the trap only keeps errors from vanished windows from reaching the
  // default handling.
  trap.Failed();
  return static_cast<WindowId>(found);
}

namespace {

// The 32-bit values of a property, at most `wanted` of them.
std::vector<long> Cardinals(Display* display, Window window, Atom property, Atom type, unsigned long wanted) {
  std::vector<long> values;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so at most `wanted` values come back.
  if (XGetWindowProperty(display, window, property, 0, static_cast<long>(wanted), False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands back format-32 data as an array of long, even where long is 64 bits wide.
    if (actual == type && format == 32) {
      const auto* v = reinterpret_cast<const long*>(data);
      values.assign(v, v + count);
    }
    XFree(data);
  }
  return values;
}

}  // namespace

bool XConnection::WindowManagerRuns() {
  if (display_ == nullptr) return false;
  ErrorTrap trap(display_);
  const std::vector<long> check =
      Cardinals(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False),
                XA_WINDOW, 1);
  trap.Failed();
  // One nonzero window ID is enough; the window it names is not examined.
  return check.size() == 1 && check[0] != 0;
}

bool XConnection::FrameExtents(WindowId window, int& left, int& right, int& top, int& bottom) {
  if (display_ == nullptr || window == 0) return false;
  ErrorTrap trap(display_);
  const std::vector<long> v =
      Cardinals(display_, window, XInternAtom(display_, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 4);
  if (trap.Failed() || v.size() != 4) return false;
  // _NET_FRAME_EXTENTS is ordered left, right, top, bottom.
  left = static_cast<int>(v[0]);
  right = static_cast<int>(v[1]);
  top = static_cast<int>(v[2]);
  bottom = static_cast<int>(v[3]);
  return true;
}

std::optional<MonitorLayout> LayoutOfMonitors(const std::vector<RandrMonitor>& monitors, int32_t screenWidth,
                                              int32_t screenHeight) {
  std::vector<RandrMonitor> shown;
  for (const RandrMonitor& m : monitors) {
    // Empty rectangles do not count: two 1920x1080 monitors and one of zero size still give a
    // layout.
    if (m.rect.right > m.rect.left && m.rect.bottom > m.rect.top) shown.push_back(m);
  }
  if (shown.size() < 2) return std::nullopt;
  MonitorLayout layout;
  layout.desktop = Rect{0, 0, screenWidth, screenHeight};
  // If no monitor is marked primary, the first shown monitor is used.
  layout.primary = shown.front().rect;
  for (const RandrMonitor& m : shown) {
    if (m.primary) {
      layout.primary = m.rect;
      break;
    }
  }
  return layout;
}

std::optional<MonitorLayout> XConnection::Monitors() {
  if (display_ == nullptr) return std::nullopt;
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display_, &eventBase, &errorBase) || !XRRQueryVersion(display_, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5)) {
    return std::nullopt;
  }
  ErrorTrap trap(display_);
  int count = 0;
  // True asks for active monitors only.
  XRRMonitorInfo* info = XRRGetMonitors(display_, DefaultRootWindow(display_), True, &count);
  std::vector<RandrMonitor> monitors;
  for (int i = 0; info != nullptr && i < count; ++i) {
    // RandR's x, y, width and height become left, top, right and bottom.
    monitors.push_back(RandrMonitor{Rect{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height},
                                    info[i].primary != 0});
  }
  if (info != nullptr) XRRFreeMonitors(info);
  // A trapped error drops the whole answer, even if some monitors were read.
  if (trap.Failed()) return std::nullopt;
  const int screen = DefaultScreen(display_);
  return LayoutOfMonitors(monitors, DisplayWidth(display_, screen), DisplayHeight(display_, screen));
}

bool XConnection::WindowRect(WindowId window, Rect& r) {
  if (display_ == nullptr || window == 0) return false;
  ErrorTrap trap(display_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes) || trap.Failed()) return false;
  int x = 0;
  int y = 0;
  Window child = 0;
  // Mapping the inside origin (0, 0) to the root leaves the border out: a window at (100, 50) of
  // 640x480 gives {100, 50, 740, 530}.
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child) || trap.Failed()) {
    return false;
  }
  r = Rect{x, y, x + attributes.width, y + attributes.height};
  return true;
}

WindowId XConnection::CreateChild(WindowId parent, int32_t width, int32_t height) {
  if (display_ == nullptr || parent == 0 || width <= 0 || height <= 0) return 0;
  ErrorTrap trap(display_);
  const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
  const Window child = XCreateSimpleWindow(display_, parent, 0, 0, static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), 0, black, black);
  if (trap.Failed()) return 0;
  XStoreName(display_, child, "SSaver_Preview_Window");
  XSelectInput(display_, child, ExposureMask | StructureNotifyMask);
  // The parent's StructureNotify brings its DestroyNotify to Drain. This replaces any mask this
  // client had on the parent.
  XSelectInput(display_, parent, StructureNotifyMask);
  XMapWindow(display_, child);
  if (trap.Failed()) {
    XDestroyWindow(display_, child);
    XSync(display_, False);
    return 0;
  }
  // The parent is kept so that Drain can end the child when the parent goes.
  children_[static_cast<WindowId>(child)] = parent;
  return static_cast<WindowId>(child);
}

void XConnection::DestroyWindow(WindowId window) {
  auto it = children_.find(window);
  if (display_ == nullptr || it == children_.end()) return;
  // Erased before the destroy, so the DestroyNotify that follows matches nothing and no Destroyed
  // is reported.
  children_.erase(it);
  ErrorTrap trap(display_);
  XDestroyWindow(display_, window);
  trap.Failed();
}

WindowId XConnection::CreateTopLevel(int32_t width, int32_t height, const std::string& title) {
  if (display_ == nullptr || width <= 0 || height <= 0) return 0;
  ErrorTrap trap(display_);
  const int screen = DefaultScreen(display_);
  const unsigned long black = BlackPixel(display_, screen);
  const Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, black, black);
  if (trap.Failed()) return 0;
  XStoreName(display_, window, title.c_str());
  // A fixed size: the show draws at the size it started with.
  XSizeHints* hints = XAllocSizeHints();
  if (hints != nullptr) {
    // Equal minimum and maximum sizes ask the window manager not to resize.
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display_, window, hints);
    XFree(hints);
  }
  Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  // With WM_DELETE_WINDOW, the window manager's close arrives as a ClientMessage, which Drain
  // reports as Closed, in place of ending the connection.
  XSetWMProtocols(display_, window, &deleteWindow, 1);
  XSelectInput(display_, window, ExposureMask | StructureNotifyMask);
  XMapWindow(display_, window);
  if (trap.Failed()) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
    return 0;
  }
  // Parent 0 marks a top-level window; no destroyed window has ID 0, so it is ended only by its
  // own DestroyNotify.
  children_[static_cast<WindowId>(window)] = 0;
  return static_cast<WindowId>(window);
}

bool XConnection::WatchWindow(WindowId window) {
  if (display_ == nullptr || window == 0) return false;
  ErrorTrap trap(display_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes) || trap.Failed()) return false;
  // Other clients may select these events too; only a window's owner is told of its input.
  XSelectInput(display_, window, ExposureMask | StructureNotifyMask);
  if (trap.Failed()) return false;
  // From now on Drain reports its exposures and its destruction; the entry is erased when it is
  // destroyed.
  watched_[window] = true;
  return true;
}

bool XConnection::ShapeOf(WindowId window, WindowShape& shape) {
  if (display_ == nullptr || window == 0) return false;
  ErrorTrap trap(display_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes) || trap.Failed()) return false;
  shape = WindowShape{attributes.width, attributes.height, attributes.depth};
  return true;
}

void XConnection::PutPixels(WindowId window, const uint8_t* top, ptrdiff_t step, int32_t width, int32_t height,
                            const Rect& r) {
  if (display_ == nullptr || window == 0) return;
  const int x = std::max(r.left, 0);
  const int y = std::max(r.top, 0);
  const int w = std::min(r.right, width) - x;
  const int h = std::min(r.bottom, height) - y;
  // Clipped to the pixel block: r {-10, 5, 700, 300} with a 640x480 block gives x 0, y 5, w 640, h
  // 295.
  if (w <= 0 || h <= 0) return;
  ErrorTrap trap(display_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes) || trap.Failed()) return;
  // The window's own visual and depth decide the pixel layout of the image.
  XImage* image = MakeImage(display_, attributes.visual, attributes.depth, top, step, x, y, w, h);
  if (image == nullptr) return;
  GC gc = XCreateGC(display_, window, 0, nullptr);
  XPutImage(display_, window, gc, image, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(display_, gc);
  XDestroyImage(image);
  // Errors are only absorbed here; the caller is told nothing.
  trap.Failed();
}

void XConnection::Drain(const std::function<void(const WindowNews&)>& handle) {
  if (display_ == nullptr) return;
  // XPending flushes and counts the queued events, so the loop handles what has arrived without
  // blocking.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == Expose) {
      const auto exposed = static_cast<WindowId>(event.xexpose.window);
      // A count of 0 marks the last exposure of a series, so each series gives one Exposed.
      if (event.xexpose.count == 0 && (children_.count(exposed) != 0 || watched_.count(exposed) != 0)) {
        handle(WindowNews{WindowNews::Exposed, exposed});
      }
    } else if (event.type == ClientMessage) {
      const auto window = static_cast<WindowId>(event.xclient.window);
      if (event.xclient.message_type == XInternAtom(display_, "WM_PROTOCOLS", False) && event.xclient.format == 32 &&
          static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(display_, "WM_DELETE_WINDOW", False) &&
          children_.count(window) != 0) {
        handle(WindowNews{WindowNews::Closed, window});
      }
    } else if (event.type == DestroyNotify) {
      if (watched_.erase(static_cast<WindowId>(event.xdestroywindow.window)) != 0) {
        handle(WindowNews{WindowNews::Destroyed, static_cast<WindowId>(event.xdestroywindow.window)});
        // A watched window is reported once and skips the scan of children_.
        continue;
      }
      // The child goes with its parent: whichever report comes first ends it.
      const auto gone = static_cast<WindowId>(event.xdestroywindow.window);
      // Each entry whose child or parent is the destroyed window is erased and reported as
      // Destroyed, one news item per child.
      for (auto it = children_.begin(); it != children_.end();) {
        if (it->first == gone || it->second == gone) {
          const WindowId child = it->first;
          it = children_.erase(it);
          handle(WindowNews{WindowNews::Destroyed, child});
        } else {
          ++it;
        }
      }
    }
  }
}

bool XConnection::SetRootBackground(const QImage& picture) {
  if (picture.isNull()) return false;
  // A connection of its own, closed with its resources kept: the background outlives us.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  // RGB32 gives 32-bit pixels with rows bytesPerLine apart, the layout MakeImage reads.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const int depth = DefaultDepth(display, screen);
  const Atom rootAtom = XInternAtom(display, "_XROOTPMAP_ID", False);
  const Atom setrootAtom = XInternAtom(display, "ESETROOT_PMAP_ID", False);
  // The previous setter's pixmap lives on in its retained client: release it, as the
  // convention asks, when both properties still name it.
  auto read = [&](Atom atom) -> Pixmap {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Pixmap value = 0;
    if (XGetWindowProperty(display, root, atom, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
      if (type == XA_PIXMAP && format == 32 && count == 1) value = *reinterpret_cast<Pixmap*>(data);
      XFree(data);
    }
    return value;
  };
  const Pixmap old = read(setrootAtom);
  if (old != 0 && old == read(rootAtom)) {
    ErrorTrap killed(display);  // gone already: nothing to release
    // XKillClient with a resource ID ends the client that made it, and with a retained client its
    // pixmap is freed.
    XKillClient(display, old);
    killed.Failed();
  }
  ErrorTrap trap(display);
  const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(rgb.width()),
                                      static_cast<unsigned>(rgb.height()), static_cast<unsigned>(depth));
  XImage* image = MakeImage(display, DefaultVisual(display, screen), depth, rgb.constBits(), rgb.bytesPerLine(), 0,
                            0, rgb.width(), rgb.height());
  // Without an image the pixmap is still installed with contents that were never drawn, and the
  // call returns false.
  const bool drawn = image != nullptr;
  if (drawn) {
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(rgb.width()),
              static_cast<unsigned>(rgb.height()));
    XFreeGC(display, gc);
    XDestroyImage(image);
  }
  XChangeProperty(display, root, rootAtom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pixmap), 1);
  // Both properties name the new pixmap, so the next setter can release it the same way.
  XChangeProperty(display, root, setrootAtom, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pixmap), 1);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  // RetainPermanent keeps the pixmap after XCloseDisplay; this retained client is what a later
  // call kills.
  XSetCloseDownMode(display, RetainPermanent);
  // Covers every request since the trap was made, from the pixmap to the clear.
  const bool failed = trap.Failed();
  XCloseDisplay(display);
  return !failed && drawn;
}

}  // namespace velmora::x11
