#include "platform/x11/X11Input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/x11/KeyTable.h"
#include "platform/x11/Ready.h"

namespace velmora::x11 {
namespace {

class X11Keyboard : public KeyboardDevice {
 public:
  explicit X11Keyboard(X11Input& watch) : watch_(watch) {}
  void Read(KeyTable& keys) override { watch_.ReadKeys(keys); }

 private:
  X11Input& watch_;
};

class X11Mouse : public MouseDevice {
 public:
  explicit X11Mouse(X11Input& watch) : watch_(watch) {}
  void Read(MouseState& state) override { watch_.ReadMouse(state); }

 private:
  X11Input& watch_;
};

}  // namespace

X11Input::X11Input() = default;

X11Input::~X11Input() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11Input::CreateInputSystem() {
  if (created_) return display_ != nullptr;
  created_ = true;
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return false;
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 2;
  // XInput 2.1 or later delivers raw events to the root window even while someone (a menu,
  // another program) grabs the pointer.
  if (XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error) &&
      XIQueryVersion(display_, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 1))) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawKeyPress);
    // The master devices only: with every device selected each motion would come twice.
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    rawEvents_ = XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1) == Success;
    XIGetClientPointer(display_, None, &pointer_);
  }
  XSync(display_, False);
  return true;
}

std::unique_ptr<KeyboardDevice> X11Input::OpenKeyboard(WindowId) {
  if (display_ == nullptr) return nullptr;
  return std::make_unique<X11Keyboard>(*this);
}

std::unique_ptr<MouseDevice> X11Input::OpenMouse(WindowId) {
  if (display_ == nullptr) return nullptr;
  return std::make_unique<X11Mouse>(*this);
}

void X11Input::ReadKeys(KeyTable& keys) {
  if (rawEvents_) Drain();
  char keymap[32] = {};
  XQueryKeymap(display_, keymap);
  // A key tapped since the previous read reads as down, as if it still were.
  for (int i = 0; i < 32; ++i) keymap[i] = static_cast<char>(keymap[i] | pressed_[i]);
  std::memset(pressed_, 0, sizeof pressed_);
  KeymapToTable(keymap, keys);
  // Every poll reads the keyboard once: a note at the first and at every tenth is enough to
  // tell that the watch goes on, and costs the idle show next to nothing.
  ++keyboardReads_;
  if (ReadyWanted() && (keyboardReads_ == 1 || keyboardReads_ % 10 == 0)) {
    Ready("polls " + std::to_string(keyboardReads_));
  }
}

X11Input::Source& X11Input::SourceOf(int id) {
  auto it = sources_.find(id);
  if (it != sources_.end()) return it->second;
  Source source;
  int count = 0;
  if (XIDeviceInfo* info = XIQueryDevice(display_, id, &count)) {
    for (int c = 0; c < info->num_classes; ++c) {
      if (info->classes[c]->type != XIValuatorClass) continue;
      const auto* v = reinterpret_cast<const XIValuatorClassInfo*>(info->classes[c]);
      if (v->number < 0 || v->number > 1) continue;
      Axis& axis = source.axes[v->number];
      axis.absolute = v->mode == XIModeAbsolute;
      axis.min = v->min;
      axis.max = v->max;
    }
    XIFreeDeviceInfo(info);
  }
  return sources_.emplace(id, source).first->second;
}

double X11Input::Movement(Axis& axis, double value, int screenSize) {
  if (!axis.absolute) return value;
  // A position: the movement is the change since the device's previous report, in pixels.
  double moved = 0.0;
  if (axis.known) {
    moved = value - axis.last;
    if (axis.max > axis.min) moved = moved * screenSize / (axis.max - axis.min);
  }
  axis.known = true;
  axis.last = value;
  return moved;
}

void X11Input::Drain() {
  const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
  const int screenHeight = DisplayHeight(display_, DefaultScreen(display_));
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != xiOpcode_ || !XGetEventData(display_, &cookie)) continue;
    if (cookie.evtype == XI_RawKeyPress) {
      const int code = static_cast<const XIRawEvent*>(cookie.data)->detail;
      if (code > 0 && code < 256) pressed_[code / 8] = static_cast<char>(pressed_[code / 8] | (1 << (code % 8)));
    } else if (cookie.evtype == XI_RawMotion) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      Source& source = SourceOf(raw->sourceid);
      const double* value = raw->raw_values;
      for (int bit = 0; bit < raw->valuators.mask_len * 8; ++bit) {
        if (!XIMaskIsSet(raw->valuators.mask, bit)) continue;
        if (bit == 0) pendingX_ += Movement(source.axes[0], *value, screenWidth);
        if (bit == 1) pendingY_ += Movement(source.axes[1], *value, screenHeight);
        ++value;
      }
    }
    XFreeEventData(display_, &cookie);
  }
}

void X11Input::ForgetKeyPresses() {
  if (display_ == nullptr) return;
  if (rawEvents_) {
    XSync(display_, False);  // every press made until now is in the queue
    Drain();
  }
  std::memset(pressed_, 0, sizeof pressed_);
}

void X11Input::ReadMouse(MouseState& state) {
  if (rawEvents_) Drain();
  // Whole pixels are handed out; a fraction waits for the next read.
  const double x = std::trunc(pendingX_);
  const double y = std::trunc(pendingY_);
  pendingX_ -= x;
  pendingY_ -= y;
  auto clamp = [](double v) { return static_cast<int32_t>(std::fmax(-2147483647.0, std::fmin(2147483647.0, v))); };
  state.x = clamp(x);
  state.y = clamp(y);
  state.wheel = 0;

  // Buttons in the DirectInput order: left, right, middle, then the fourth (X button 8).
  const Window root = DefaultRootWindow(display_);
  Window rootReturn = 0;
  Window child = 0;
  double rx = 0, ry = 0, wx = 0, wy = 0;
  XIButtonState buttons{};
  XIModifierState mods{};
  XIGroupState group{};
  bool read = false;
  if (pointer_ != 0) {
    read = XIQueryPointer(display_, pointer_, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &buttons, &mods, &group);
    if (read) {
      auto down = [&](int b) { return b < buttons.mask_len * 8 && XIMaskIsSet(buttons.mask, b) ? uint8_t{0x80} : uint8_t{0}; };
      state.buttons[0] = down(1);
      state.buttons[1] = down(3);
      state.buttons[2] = down(2);
      state.buttons[3] = down(8);
      XFree(buttons.mask);
    }
  }
  if (!read) {
    int ix = 0, iy = 0, cx = 0, cy = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display_, root, &rootReturn, &child, &ix, &iy, &cx, &cy, &mask)) {
      state.buttons[0] = (mask & Button1Mask) ? 0x80 : 0;
      state.buttons[1] = (mask & Button3Mask) ? 0x80 : 0;
      state.buttons[2] = (mask & Button2Mask) ? 0x80 : 0;
      state.buttons[3] = 0;
    }
  }
  int down = 0;
  for (uint8_t b : state.buttons) down += b != 0 ? 1 : 0;
  if (ReadyWanted() && (state.x != 0 || state.y != 0 || down != 0)) {
    Ready("mouse-read " + std::to_string(state.x) + " " + std::to_string(state.y) + " " + std::to_string(down));
  }
}

}  // namespace velmora::x11
