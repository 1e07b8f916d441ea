// The process-wide access to the port. Program entry installs an adapter; tests install the
// fake one.
#pragma once

#include "platform/Graphics.h"
#include "platform/Gui.h"
#include "platform/Input.h"
#include "platform/System.h"

namespace velmora {

struct PlatformPorts {
  SystemPort* system = nullptr;
  InputPort* input = nullptr;
  GuiPort* gui = nullptr;
  GraphicsPort* graphics = nullptr;
};

// Installs the adapter's ports and returns the previous set.
PlatformPorts InstallPlatform(const PlatformPorts& ports);

SystemPort& Sys();
InputPort& Input();
GuiPort& Gui();
GraphicsPort& Gfx();

}  // namespace velmora
