// The input port in memory: keys held and mouse movement scripted on the virtual clock.
#pragma once

#include <functional>
#include <vector>

#include "platform/Input.h"
#include "platform/fake/FakeSystem.h"

namespace velmora::fake {

class FakeInput : public InputPort {
 public:
  explicit FakeInput(FakeSystem& system) : system_(system) {}

  // What exists.
  bool inputSystemAvailable = true;
  bool keyboardAvailable = true;
  bool mouseAvailable = true;

  // Script, in virtual milliseconds. A key is down from `atMs` for `forMs`; a movement is
  // seen by the first mouse read at or after `atMs`; a button is down like a key.
  void HoldKey(int32_t key, uint64_t atMs, uint64_t forMs);
  void MoveMouse(uint64_t atMs, int32_t dx, int32_t dy, int32_t wheel = 0);
  void HoldButton(int32_t button, uint64_t atMs, uint64_t forMs);
  // Runs before each read of a device, with the number of reads made before it.
  std::function<void(int32_t)> beforeKeyboardRead;
  std::function<void(int32_t)> beforeMouseRead;

  // What happened.
  int32_t inputSystemsCreated = 0;
  std::vector<WindowId> keyboardOpenedFor;
  std::vector<WindowId> mouseOpenedFor;
  int32_t keyboardReads = 0;
  int32_t mouseReads = 0;
  int32_t devicesOpen = 0;

  bool CreateInputSystem() override;
  std::unique_ptr<KeyboardDevice> OpenKeyboard(WindowId window) override;
  std::unique_ptr<MouseDevice> OpenMouse(WindowId window) override;

  // For the devices.
  void ReadKeys(KeyTable& keys);
  void ReadMouse(MouseState& state);

 private:
  struct Hold {
    int32_t code;
    uint64_t from, until;
  };
  struct Move {
    uint64_t atMs;
    int32_t dx, dy, wheel;
    bool consumed;
  };
  FakeSystem& system_;
  std::vector<Hold> keys_;
  std::vector<Hold> buttons_;
  std::vector<Move> moves_;
};

}  // namespace velmora::fake
