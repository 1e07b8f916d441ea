/*
 * Opens the system keyboard and mouse through DirectInput, to be read as immediate state. One
 * DirectInput object is made on the first CreateInputSystem call and released with Win32Input.
 * Each device is configured, acquired and wrapped, so destroying the wrapper unacquires and
 * releases it. CreateInputSystem must succeed before either Open call can return a device.
 */
#include "platform/win32/Win32Api.h"

#include <dinput.h>

#include "platform/win32/Win32Input.h"

namespace velmora::win32 {
namespace {

constexpr DWORD kDirectInputVersion = 0x0500;
constexpr DWORD kKeyboardCooperativeLevel = 1;  // exclusive
constexpr DWORD kMouseCooperativeLevel = 2;     // non-exclusive

// A device released with the object.
class Device {
 public:
  explicit Device(IDirectInputDeviceW* device) : device_(device) {}
  ~Device() {
    // Unacquire comes before Release, so the device gives up the keyboard or mouse before the
    // interface is gone.
    if (device_ != nullptr) {
      device_->Unacquire();
      device_->Release();
    }
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  // A failed read leaves the caller's state as it was prepared.
  void Read(DWORD size, void* state) { device_->GetDeviceState(size, state); }

 private:
  IDirectInputDeviceW* device_;
};

class Win32Keyboard : public KeyboardDevice {
 public:
  explicit Win32Keyboard(IDirectInputDeviceW* device) : device_(device) {}
  // KeyTable is passed as the buffer itself and filled with sizeof(KeyTable) bytes.
  void Read(KeyTable& keys) override { device_.Read(sizeof(KeyTable), keys); }

 private:
  Device device_;
};

class Win32Mouse : public MouseDevice {
 public:
  explicit Win32Mouse(IDirectInputDeviceW* device) : device_(device) {}
  void Read(MouseState& state) override {
    // The state is copied straight into MouseState, so its size must equal DIMOUSESTATE's.
    static_assert(sizeof(MouseState) == sizeof(DIMOUSESTATE));
    device_.Read(sizeof(DIMOUSESTATE), &state);
  }

 private:
  Device device_;
};

}  // namespace

Win32Input::~Win32Input() {
  if (directInput_ != nullptr) directInput_->Release();
}

bool Win32Input::CreateInputSystem() {
  // Creation is attempted only once: a failure is remembered, and later calls return false without
  // trying again.
  if (!tried_) {
    tried_ = true;
    IDirectInputW* created = nullptr;
    if (SUCCEEDED(DirectInputCreateW(ProgramInstance(), kDirectInputVersion, &created, nullptr))) {
      directInput_ = created;
    }
  }
  return directInput_ != nullptr;
}

std::unique_ptr<KeyboardDevice> Win32Input::OpenKeyboard(WindowId window) {
  if (directInput_ == nullptr) return nullptr;
  IDirectInputDeviceW* device = nullptr;
  directInput_->CreateDevice(GUID_SysKeyboard, &device, nullptr);
  // CreateDevice leaves device null on failure; that, not the HRESULT, decides.
  if (device == nullptr) return nullptr;
  // The results are not examined: a level the system refuses still leaves a device that reads.
  device->SetCooperativeLevel(ToHwnd(window), kKeyboardCooperativeLevel);
  device->SetDataFormat(&c_dfDIKeyboard);
  device->Acquire();
  return std::make_unique<Win32Keyboard>(device);
}

std::unique_ptr<MouseDevice> Win32Input::OpenMouse(WindowId window) {
  if (directInput_ == nullptr) return nullptr;
  IDirectInputDeviceW* device = nullptr;
  directInput_->CreateDevice(GUID_SysMouse, &device, nullptr);
  if (device == nullptr) return nullptr;
  device->SetCooperativeLevel(ToHwnd(window), kMouseCooperativeLevel);
  device->SetDataFormat(&c_dfDIMouse);
  device->Acquire();
  // Relative axes: every read gives the movement since the read before.
  DIPROPDWORD property{};
  property.diph.dwSize = sizeof(DIPROPDWORD);
  property.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  property.diph.dwObj = 0;
  property.diph.dwHow = DIPH_DEVICE;
  property.dwData = DIPROPAXISMODE_REL;
  // The header's dwSize and dwHeaderSize fields must match the layout these sizes describe.
  static_assert(sizeof(DIPROPDWORD) == 20 && sizeof(DIPROPHEADER) == 16);
  device->SetProperty(DIPROP_AXISMODE, &property.diph);
  return std::make_unique<Win32Mouse>(device);
}

}  // namespace velmora::win32
