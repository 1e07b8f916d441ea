#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

PlatformPorts g_ports;

template <typename T>
T& Require(T* port, const char* what) {
  if (port == nullptr) {
    // A missing adapter is a programming error at entry, not a runtime condition.
    std::fprintf(stderr, "velmora: no %s port installed\n", what);
    std::abort();
  }
  return *port;
}

}  // namespace

PlatformPorts InstallPlatform(const PlatformPorts& ports) {
  PlatformPorts previous = g_ports;
  g_ports = ports;
  return previous;
}

SystemPort& Sys() { return Require(g_ports.system, "system"); }
InputPort& Input() { return Require(g_ports.input, "input"); }
GuiPort& Gui() { return Require(g_ports.gui, "gui"); }
GraphicsPort& Gfx() { return Require(g_ports.graphics, "graphics"); }

}  // namespace velmora
