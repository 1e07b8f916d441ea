/*
 * Reads the display-mode command line into a DisplayModeRequest, turns the end signals into
 * something to poll through a signalfd, and supplies the ports of a show drawn into one X window.
 * DisplayModePlatform opens the X connection, picks, watches or makes the window, reads its shape,
 * then builds graphics, an in-memory image, quiet input and a window-only GUI and installs them,
 * putting the previous ports back when it goes. The keyboard, the mouse and the GUI's message
 * handling all call Pump, which drains the signalfd and the window's X news: exposures repaint the
 * whole image, and a signal or any other news ends the mode once through onEnd.
 */
#include "platform/x11/DisplayMode.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/x11/Ready.h"

namespace velmora::x11 {
namespace {

// Size of the window made for --window.
constexpr int32_t kOwnWidth = 800;
constexpr int32_t kOwnHeight = 600;
// A --delay outside this range is clamped rather than refused.
constexpr int32_t kLeastDelay = 2;
constexpr int32_t kMostDelay = 30;

// One leading dash or two both match, so "-root" equals "--root"; the "--name=value" form is
// tested apart from this.
bool Is(const std::string& arg, const char* name) { return arg == std::string("-") + name || arg == std::string("--") + name; }

// The same set is blocked and given to the signalfd; a signalfd only receives signals that are
// blocked, so the two must agree.
sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

const char* DisplayModeUsage() {
  return "usage: velmora --root | --window-id ID | --window [--delay SECONDS]\n"
         "  --root          draw into $XSCREENSAVER_WINDOW (as XScreenSaver runs it), else the root window\n"
         "  --window-id ID  draw into that window (decimal or 0x-hex)\n"
         "  --window        draw into a window of its own\n"
         "  --delay N       seconds per picture, 2 to 30 (default: config.ini's)\n"
         "or the screen-saver switches: velmora /s | /c | /p ID\n";
}

// Digits are summed in 64 bits; at most ten of them cannot overflow even in hex, and the final
// check refuses 0 and anything above 32 bits. "0x1f" gives 31, "4294967296" gives nothing, and a
// lone "0x" is read as decimal and fails on the x.
std::optional<WindowId> ParseWindowId(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
  }
  if (value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<WindowId>(value);
}

// A first pass only decides whether a display-mode switch is there; without one the request comes
// back unwanted and unchecked, leaving switches such as /s to their own reader. "--delay" alone
// does not make it wanted.
DisplayModeRequest ParseDisplayMode(const std::vector<std::string>& args, const char* xscreensaverWindow) {
  DisplayModeRequest r;
  for (const std::string& a : args) {
    if (Is(a, "root") || Is(a, "window-id") || Is(a, "window") || a.rfind("--window-id=", 0) == 0) r.wanted = true;
  }
  if (!r.wanted) return r;
  int targets = 0;
  bool root = false;
  // Parsing stops at the first error: the loop condition and the breaks both serve that.
  for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
    const std::string& a = args[i];
    // The value of an option: the next argument, or what follows "=".
    auto value = [&](const char* name, std::string& out) {
      const std::string joined = std::string("--") + name + "=";
      if (a.rfind(joined, 0) == 0) {
        out = a.substr(joined.size());
        return true;
      }
      if (!Is(a, name)) return false;
      // A trailing switch without a value still answers true with the error set, so the caller's
      // branch is taken and breaks at once.
      if (i + 1 >= args.size()) {
        r.error = a + " needs a value";
        return true;
      }
      // Takes the next argument as the value, so the loop steps over it.
      out = args[++i];
      return true;
    };
    std::string v;
    // --root is only counted here; its target is settled after the loop, because
    // XSCREENSAVER_WINDOW may turn it into a given window.
    if (Is(a, "root")) {
      root = true;
      targets++;
    } else if (Is(a, "window")) {
      r.target = DisplayModeRequest::Target::OwnWindow;
      targets++;
    } else if (value("window-id", v)) {
      if (!r.error.empty()) break;
      const std::optional<WindowId> id = ParseWindowId(v);
      if (!id) {
        r.error = "\"" + v + "\" is no window id (decimal or 0x-hex)";
        break;
      }
      r.target = DisplayModeRequest::Target::Window;
      r.window = *id;
      targets++;
    } else if (value("delay", v)) {
      if (!r.error.empty()) break;
      char* end = nullptr;
      errno = 0;
      // An empty value never reaches strtol; "5s" leaves end on the 's' and is refused, and an
      // out-of-range number sets errno.
      const long seconds = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || errno != 0) {
        r.error = "\"" + v + "\" is no number of seconds";
        break;
      }
      // For example -3 gives 2, 10 stays 10 and 100 gives 30.
      r.delay = static_cast<int32_t>(seconds < kLeastDelay ? kLeastDelay : seconds > kMostDelay ? kMostDelay : seconds);
    } else {
      // The error ends the loop through its condition.
      r.error = "unknown option \"" + a + "\"";
    }
  }
  // Each occurrence counts, so "--window --window" is refused as well.
  if (r.error.empty() && targets > 1) r.error = "--root, --window-id and --window exclude each other";
  if (r.error.empty() && root) {
    r.target = DisplayModeRequest::Target::Root;
    // An unset or empty variable leaves the root window; one that is set but not a window id is an
    // error, not a quiet fall back to the root.
    if (xscreensaverWindow != nullptr && *xscreensaverWindow != '\0') {
      const std::optional<WindowId> id = ParseWindowId(xscreensaverWindow);
      if (!id) {
        r.error = std::string("XSCREENSAVER_WINDOW=\"") + xscreensaverWindow + "\" is no window id";
      } else {
        r.target = DisplayModeRequest::Target::Window;
        r.window = *id;
      }
    }
  }
  return r;
}

// ---- End signals -------------------------------------------------------------------------------

void BlockEndSignals() {
  const sigset_t set = EndSignalSet();
  // This masks only the calling thread; threads started later inherit the mask, which is why it
  // must come before any thread starts.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EndSignals::EndSignals() {
  const sigset_t set = EndSignalSet();
  // Non-blocking, so Arrived never waits; on failure fd_ stays negative and Arrived always says
  // no.
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

EndSignals::~EndSignals() {
  if (fd_ >= 0) close(fd_);
}

bool EndSignals::Arrived() {
  if (fd_ < 0) return false;
  bool arrived = false;
  signalfd_siginfo info;
  while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) arrived = true;
  return arrived;
}

// ---- GUI and input -----------------------------------------------------------------------------

namespace {

class NoMenu : public PopupMenu {
 public:
  // Items are dropped and Track always returns 0.
  void InsertItem(uint32_t, const MenuItem&) override {}
  uint32_t Track(int32_t, int32_t, WindowId) override { return 0; }
};

class QuietKeyboard : public KeyboardDevice {
 public:
  explicit QuietKeyboard(std::function<void()> pump) : pump_(std::move(pump)) {}
  // The key table is left as it is; the read only runs the pump, so each keyboard poll is a point
  // where the end is heard.
  void Read(KeyTable&) override {
    if (pump_) pump_();
  }

 private:
  std::function<void()> pump_;
};

class QuietMouse : public MouseDevice {
 public:
  explicit QuietMouse(std::function<void()> pump) : pump_(std::move(pump)) {}
  void Read(MouseState&) override {
    if (pump_) pump_();
  }

 private:
  std::function<void()> pump_;
};

}  // namespace

WindowGui::WindowGui(int32_t width, int32_t height, std::function<void()> pump)
    : width_(width), height_(height), pump_(std::move(pump)) {}

// Both throw: in a display mode nothing may ask for a main window or run its loop.
void WindowGui::Run(MainFormEvents&) { throw std::logic_error("a display mode has no main window"); }
MainForm& WindowGui::Form() { throw std::logic_error("a display mode has no main window"); }

void WindowGui::ProcessMessages() {
  if (pump_) pump_();
  Ready("messages");
}

int32_t WindowGui::ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t) {
  // The box goes to standard error and always answers kIdOk whatever the flags ask, so a box never
  // holds up the show.
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return kIdOk;
}

std::unique_ptr<PopupMenu> WindowGui::CreatePopupMenu() { return std::make_unique<NoMenu>(); }

std::unique_ptr<KeyboardDevice> QuietInput::OpenKeyboard(WindowId) { return std::make_unique<QuietKeyboard>(pump_); }
std::unique_ptr<MouseDevice> QuietInput::OpenMouse(WindowId) { return std::make_unique<QuietMouse>(pump_); }

// ---- The window and the ports ------------------------------------------------------------------

// The window's picture: kept whole in memory, so that what an exposure uncovers can be put
// back; a repaint puts on the window what changed since the previous one.
class DisplayModePlatform::WindowImage : public ImageControl {
 public:
  // Four bytes a pixel, rows width * 4 apart. The surface is set in the body because canvas_,
  // declared first, is built before pixels_ exists; until then it only keeps a reference to this
  // object.
  WindowImage(XConnection& x, WindowId window, const WindowShape& shape)
      : canvas_(*this, shape.depth),
        x_(x),
        window_(window),
        width_(shape.width),
        height_(shape.height),
        pixels_(static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height) * 4, 0) {
    canvas_.SetSurface(PixelSurface{pixels_.data(), static_cast<ptrdiff_t>(width_) * 4, width_, height_});
  }
  Canvas& GetCanvas() override { return canvas_; }
  void Repaint() override {
    // An empty dirty rectangle means nothing has changed since the last repaint.
    if (dirty_.right <= dirty_.left || dirty_.bottom <= dirty_.top) return;
    const Rect r = dirty_;
    // Cleared before the pixels go out, so changes made afterwards start a new rectangle.
    dirty_ = Rect{};
    x_.PutPixels(window_, pixels_.data(), static_cast<ptrdiff_t>(width_) * 4, width_, height_, r);
  }
  // Used on exposure: the uncovered part is not tracked, so the whole picture is put back and any
  // pending dirty rectangle is covered by it.
  void RepaintAll() {
    dirty_ = Rect{};
    x_.PutPixels(window_, pixels_.data(), static_cast<ptrdiff_t>(width_) * 4, width_, height_,
                 Rect{0, 0, width_, height_});
  }

 private:
  class Pixels : public PixelCanvas {
   public:
    Pixels(WindowImage& owner, int32_t depth) : PixelCanvas(depth), owner_(owner) {}

   protected:
    // Grows the dirty rectangle to the bounding box of both: {0,0,10,10} with {20,5,30,8} gives
    // {0,0,30,10}.
    void Changed(const Rect& r) override {
      Rect& d = owner_.dirty_;
      if (d.right <= d.left || d.bottom <= d.top) {
        d = r;
      } else {
        d = Rect{std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right),
                 std::max(d.bottom, r.bottom)};
      }
    }

   private:
    WindowImage& owner_;
  };

  Pixels canvas_;
  XConnection& x_;
  WindowId window_;
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> pixels_;
  Rect dirty_;
};

// Every failure sets problem_ and returns before InstallPlatform, so a platform with a problem
// installs nothing and its destructor restores nothing.
DisplayModePlatform::DisplayModePlatform(std::vector<std::string> arguments, const DisplayModeRequest& request)
    : system(std::move(arguments)) {
  if (!x.Open()) {
    problem_ = "cannot open the X display";
    return;
  }
  switch (request.target) {
    case DisplayModeRequest::Target::OwnWindow:
      window_ = x.CreateTopLevel(kOwnWidth, kOwnHeight, "Velmora 2.1");
      if (window_ == 0) problem_ = "cannot make a window";
      break;
    case DisplayModeRequest::Target::Window:
    case DisplayModeRequest::Target::Root:
      window_ = request.target == DisplayModeRequest::Target::Root ? x.Root() : request.window;
      // A given or root window must be watched to hear its news; the window made for --window is
      // not watched here.
      if (!x.WatchWindow(window_)) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window_));
        problem_ = std::string("there is no window ") + id;
      }
      break;
  }
  if (!problem_.empty()) return;
  if (!x.ShapeOf(window_, shape_) || shape_.width <= 0 || shape_.height <= 0) {
    problem_ = "the window has no size";
    return;
  }
  // The ports keep copies of this pump, which calls into this object; the destructor puts back the
  // previous ports before any member is destroyed.
  std::function<void()> pump = [this] { Pump(); };
  graphics_ = std::make_unique<X11Graphics>(shape_.depth);
  image_ = std::make_unique<WindowImage>(x, window_, shape_);
  input_ = std::make_unique<QuietInput>(pump);
  gui_ = std::make_unique<WindowGui>(shape_.width, shape_.height, pump);
  // InstallPlatform hands back the ports it replaced, kept for the destructor to restore.
  previous_ = InstallPlatform(PlatformPorts{&system, input_.get(), gui_.get(), graphics_.get()});
  installed_ = true;
}

DisplayModePlatform::~DisplayModePlatform() {
  if (installed_) InstallPlatform(previous_);
}

ImageControl& DisplayModePlatform::Image() { return *image_; }

void DisplayModePlatform::Pump() {
  // After the end, pumps return at once, so onEnd fires only once and X is no longer drained.
  if (ended_) return;
  // Signals are read first, so an exposure that arrives together with the end is not repainted.
  bool end = signals_.Arrived();
  x.Drain([&](const WindowNews& news) {
    if (news.window != window_) return;
    if (news.kind == WindowNews::Exposed) {
      if (!end) image_->RepaintAll();
    } else {
      end = true;
    }
  });
  if (end) {
    ended_ = true;
    // onEnd may be empty; the mode still counts as ended.
    if (onEnd) onEnd();
  }
}

}  // namespace velmora::x11
