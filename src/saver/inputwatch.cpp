// The input watch: the keyboard and the mouse polled by immediate state.
#include <cstdlib>
#include <cstring>

#include "base/Basic.h"
#include "platform/Platform.h"
#include "saver/SSaver.h"
#include "saver/internal.h"

namespace velmora {

// Without the input system the device stays empty, and every read then gives a zeroed state.
void ScrInitKeyboard(QscrData& data, WindowId window) {
  if (!detail::InputSystemExists()) return;
  data.Keyboard = Input().OpenKeyboard(window);
}

void ScrInitMouse(QscrData& data, WindowId window) {
  if (!detail::InputSystemExists()) return;
  data.Mouse = Input().OpenMouse(window);
  // Consumes movement made before opening, so the first activity check starts from rest.
  if (data.Mouse) ScrResetMouse(data);
}

void ScrReadKeyboard(QscrData& data, KeyTable& state) {
  std::memset(state, 0, sizeof(KeyTable));
  if (data.Keyboard) data.Keyboard->Read(state);
}

void ScrReadMouse(QscrData& data, MouseState& state) {
  state = MouseState{};
  if (data.Mouse) data.Mouse->Read(state);
}

int32_t ScrFirstKey(QscrData& data) {
  KeyTable keys;
  ScrReadKeyboard(data, keys);
  // Example: keys 65 and 30 down gives 30.
  for (int32_t i = 0; i < 256; ++i) {
    if (keys[i] != 0) return i;
  }
  return QUndefined;
}

bool ScrMouseActivity(QscrData& data) {
  MouseState m;
  ScrReadMouse(data, m);
  // Computed wide: a device may report any 32-bit movement.
  if (std::llabs(int64_t{m.x} - data.MouseX) > kMouseThreshold) return true;
  if (std::llabs(int64_t{m.y} - data.MouseY) > kMouseThreshold) return true;
  for (uint8_t b : m.buttons) {
    if (b != 0) return true;
  }
  return false;
}

void ScrResetMouse(QscrData& data) {
  MouseState discarded;
  // The discarded read takes up the movement gathered so far, which is how it is forgotten.
  ScrReadMouse(data, discarded);
  data.MouseX = 0;
  data.MouseY = 0;
}

}  // namespace velmora
