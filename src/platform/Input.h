// The input half of the port: the keyboard and the mouse as the input watch polls them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/System.h"

namespace velmora {

// Immediate mouse state: movement since the previous read on each axis, then four buttons
// (non-zero = down). 16 bytes, laid out as the DirectInput mouse state.
struct MouseState {
  int32_t x = 0;
  int32_t y = 0;
  int32_t wheel = 0;
  uint8_t buttons[4] = {0, 0, 0, 0};
};
static_assert(sizeof(MouseState) == 16);

// One byte per key in DirectInput numbering (Esc = 1); non-zero = down.
using KeyTable = uint8_t[256];

class KeyboardDevice {
 public:
  virtual ~KeyboardDevice() = default;
  // Fills the table; a failed read leaves it as the caller prepared it.
  virtual void Read(KeyTable& keys) = 0;
};

class MouseDevice {
 public:
  virtual ~MouseDevice() = default;
  // Fills the state; a failed read leaves it as the caller prepared it.
  virtual void Read(MouseState& state) = 0;
};

class InputPort {
 public:
  virtual ~InputPort() = default;
  // Creates the process-wide input system on the first call; false when there is none.
  virtual bool CreateInputSystem() = 0;
  // Opens the system keyboard bound to a window (exclusive); null when it cannot be opened.
  virtual std::unique_ptr<KeyboardDevice> OpenKeyboard(WindowId window) = 0;
  // Opens the system mouse bound to a window (non-exclusive, relative axes); null when it
  // cannot be opened.
  virtual std::unique_ptr<MouseDevice> OpenMouse(WindowId window) = 0;
};

}  // namespace velmora
