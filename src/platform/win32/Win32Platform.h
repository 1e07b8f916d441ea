// Every Win32 port together, installed for as long as the object lives.
#pragma once

#include "platform/Platform.h"
#include "platform/win32/Win32Graphics.h"
#include "platform/win32/Win32Gui.h"
#include "platform/win32/Win32Input.h"
#include "platform/win32/Win32System.h"

namespace velmora::win32 {

class Win32Platform {
 public:
  Win32Platform() : gui(graphics), previous_(InstallPlatform(PlatformPorts{&system, &input, &gui, &graphics})) {}
  ~Win32Platform() { InstallPlatform(previous_); }
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Win32System system;
  Win32Graphics graphics;
  Win32Input input;
  Win32Gui gui;

 private:
  PlatformPorts previous_;
};

}  // namespace velmora::win32
