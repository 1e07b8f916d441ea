// The input port on X11: the input watch's own Xlib connection. The keyboard is the key bit
// map of XQueryKeymap in DirectInput numbering; the mouse is the raw motion of the master
// pointers (XInput 2 XI_RawMotion on the root window) summed between reads, so that it keeps
// counting while the pointer stands in a screen corner and is not fooled by the saver parking
// the pointer (a warp makes no raw motion), and the buttons of the pointer's state. A key
// pressed and released between two reads is no longer down when the map is read: the raw key
// presses (XI_RawKeyPress) since the previous read count as down as well, so that a short tap
// still ends the show.
#pragma once

#include <map>
#include <memory>

#include "platform/Input.h"

typedef struct _XDisplay Display;

namespace velmora::x11 {

class X11Input : public InputPort {
 public:
  X11Input();
  ~X11Input() override;
  X11Input(const X11Input&) = delete;
  X11Input& operator=(const X11Input&) = delete;

  bool CreateInputSystem() override;
  std::unique_ptr<KeyboardDevice> OpenKeyboard(WindowId window) override;
  std::unique_ptr<MouseDevice> OpenMouse(WindowId window) override;

  // For the devices.
  void ReadKeys(KeyTable& keys);
  void ReadMouse(MouseState& state);

  // Forgets the key presses made so far: those that chose from a menu or closed a box over
  // the show are no taps for the show.
  void ForgetKeyPresses();

 private:
  // How one source device reports an axis: relative devices (mice) report movement; absolute
  // ones (tablets, touch screens, the pointers of virtual machines) report positions, which
  // are differenced and scaled to screen pixels.
  struct Axis {
    bool absolute = false;
    double min = 0.0;
    double max = 0.0;
    bool known = false;
    double last = 0.0;
  };
  struct Source {
    Axis axes[2];
  };

  void Drain();
  Source& SourceOf(int id);
  double Movement(Axis& axis, double value, int screenSize);

  Display* display_ = nullptr;
  bool created_ = false;
  bool rawEvents_ = false;
  int xiOpcode_ = 0;
  int pointer_ = 0;  // the client's master pointer, for the button state
  std::map<int, Source> sources_;
  double pendingX_ = 0.0;
  double pendingY_ = 0.0;
  char pressed_[32] = {};  // X key codes pressed since the previous keyboard read
  uint64_t keyboardReads_ = 0;
};

}  // namespace velmora::x11
