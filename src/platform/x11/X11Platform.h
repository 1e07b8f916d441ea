// Every X11 port together, installed for as long as the object lives: the Linux system port,
// the adapter's own X connection, the pixel graphics, the input watch and the Qt GUI, with the
// system port's desktop questions and the input watch connected to them. Make it once the
// QApplication exists and Xlib's error handler is in place.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/LinuxSystem.h"
#include "platform/x11/X11Graphics.h"
#include "platform/x11/X11Gui.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/XConnection.h"

namespace velmora::x11 {

class X11Platform {
 public:
  // `arguments`: the command line as the program got it, before Qt took its own options out.
  explicit X11Platform(std::vector<std::string> arguments);
  ~X11Platform();
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  linux_port::LinuxSystem system;
  XConnection x;
  X11Graphics graphics;
  X11Input input;
  X11Gui gui;

 private:
  PlatformPorts previous_;
};

}  // namespace velmora::x11
