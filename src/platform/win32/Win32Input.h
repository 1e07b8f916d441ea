// The input port on Windows: DirectInput 5, the system keyboard and mouse read by immediate state.
#pragma once

#include "platform/Input.h"

struct IDirectInputW;

namespace velmora::win32 {

class Win32Input : public InputPort {
 public:
  Win32Input() = default;
  // The DirectInput object lives until the program's end.
  ~Win32Input() override;
  Win32Input(const Win32Input&) = delete;
  Win32Input& operator=(const Win32Input&) = delete;

  bool CreateInputSystem() override;
  std::unique_ptr<KeyboardDevice> OpenKeyboard(WindowId window) override;
  std::unique_ptr<MouseDevice> OpenMouse(WindowId window) override;

 private:
  IDirectInputW* directInput_ = nullptr;
  bool tried_ = false;
};

}  // namespace velmora::win32
