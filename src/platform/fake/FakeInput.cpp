/*
 * Implements the input port against the virtual clock. HoldKey, HoldButton and MoveMouse fill
 * scripts, and the devices from OpenKeyboard and OpenMouse read those scripts back through
 * ReadKeys and ReadMouse at FakeSystem's nowMs. Each device adds one to devicesOpen while it
 * lives.
 */
#include "platform/fake/FakeInput.h"

namespace velmora::fake {
namespace {

class FakeKeyboard : public KeyboardDevice {
 public:
  explicit FakeKeyboard(FakeInput& input) : input_(input) { input_.devicesOpen++; }
  ~FakeKeyboard() override { input_.devicesOpen--; }
  void Read(KeyTable& keys) override { input_.ReadKeys(keys); }

 private:
  FakeInput& input_;
};

class FakeMouse : public MouseDevice {
 public:
  explicit FakeMouse(FakeInput& input) : input_(input) { input_.devicesOpen++; }
  ~FakeMouse() override { input_.devicesOpen--; }
  void Read(MouseState& state) override { input_.ReadMouse(state); }

 private:
  FakeInput& input_;
};

}  // namespace

void FakeInput::HoldKey(int32_t key, uint64_t atMs, uint64_t forMs) { keys_.push_back({key, atMs, atMs + forMs}); }

void FakeInput::MoveMouse(uint64_t atMs, int32_t dx, int32_t dy, int32_t wheel) {
  moves_.push_back({atMs, dx, dy, wheel, false});
}

void FakeInput::HoldButton(int32_t button, uint64_t atMs, uint64_t forMs) {
  buttons_.push_back({button, atMs, atMs + forMs});
}

bool FakeInput::CreateInputSystem() {
  system_.calls.push_back("CreateInputSystem");
  inputSystemsCreated++;
  return inputSystemAvailable;
}

std::unique_ptr<KeyboardDevice> FakeInput::OpenKeyboard(WindowId window) {
  system_.calls.push_back("OpenKeyboard");
  keyboardOpenedFor.push_back(window);
  // The window is recorded even when no device is given.
  if (!keyboardAvailable) return nullptr;
  return std::make_unique<FakeKeyboard>(*this);
}

std::unique_ptr<MouseDevice> FakeInput::OpenMouse(WindowId window) {
  system_.calls.push_back("OpenMouse");
  mouseOpenedFor.push_back(window);
  if (!mouseAvailable) return nullptr;
  return std::make_unique<FakeMouse>(*this);
}

void FakeInput::ReadKeys(KeyTable& keys) {
  if (beforeKeyboardRead) beforeKeyboardRead(keyboardReads);
  keyboardReads++;
  const uint64_t now = system_.nowMs;
  for (const Hold& h : keys_) {
    // A hold covers [from, until): HoldKey(65, 100, 50) is down for reads at 100 through 149;
    // codes outside 0..255 are skipped, and only held keys are written.
    if (h.from <= now && now < h.until && h.code >= 0 && h.code < 256) keys[h.code] = 0x80;
  }
}

void FakeInput::ReadMouse(MouseState& state) {
  if (beforeMouseRead) beforeMouseRead(mouseReads);
  mouseReads++;
  const uint64_t now = system_.nowMs;
  // Relative axes: every read takes the movement made since the one before.
  for (Move& m : moves_) {
    // Each movement counts once: the first read at or after its time adds it onto the caller's
    // state and marks it consumed.
    if (m.consumed || m.atMs > now) continue;
    state.x += m.dx;
    state.y += m.dy;
    state.wheel += m.wheel;
    m.consumed = true;
  }
  for (const Hold& h : buttons_) {
    // Only buttons 0 to 3 are written.
    if (h.from <= now && now < h.until && h.code >= 0 && h.code < 4) state.buttons[h.code] = 0x80;
  }
}

}  // namespace velmora::fake
