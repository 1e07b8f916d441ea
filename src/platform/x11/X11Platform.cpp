/*
 * Builds every X11 port and installs them as the process's platform for as long as the object
 * lives. The constructor first points the system port's desktop callbacks at the GUI and the X
 * connection, then installs the ports and keeps the ones they replace. The destructor puts those
 * back and clears the callbacks.
 */
#include "platform/x11/X11Platform.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora::x11 {
namespace {

// The bits per pixel of the primary screen, which every canvas reports.
int32_t ScreenDepth() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the depth falls back to 24 bits.
  return screen != nullptr ? screen->depth() : 24;
}

}  // namespace

X11Platform::X11Platform(std::vector<std::string> arguments)
    : system(std::move(arguments)), graphics(ScreenDepth()), gui(graphics, x) {
  system.foregroundWindow = [this] { return gui.ActiveWindow(); };
  system.desktopWindow = [this] { return x.Root(); };
  system.messageBox = [this](WindowId owner, const std::string& text, const std::string& caption, uint32_t flags) {
    return gui.MessageBoxFor(owner, text, caption, flags);
  };
  system.setRootBackground = [this](const std::string& path) { gui.SetRootBackground(path); };
  system.markerHeld = [this](const std::string& name) { return x.MarkerHeld(name); };
  system.takeMarker = [this](const std::string& name) { return x.TakeMarker(name); };
  system.dropMarker = [this](const std::string& name) { x.DropMarker(name); };
  // When a modal box closes, the input watch drops the key presses gathered while it was open.
  gui.modalDone = [this] { input.ForgetKeyPresses(); };
  // Installed only after every callback is set, so no installed port has an unset hook; the ports
  // returned are kept for the destructor.
  previous_ = InstallPlatform(PlatformPorts{&system, &input, &gui, &graphics});
}

X11Platform::~X11Platform() {
  // The previous ports go back first, then the hooks that capture this object are emptied.
  InstallPlatform(previous_);
  system.foregroundWindow = nullptr;
  system.desktopWindow = nullptr;
  system.messageBox = nullptr;
  system.setRootBackground = nullptr;
  system.markerHeld = nullptr;
  system.takeMarker = nullptr;
  system.dropMarker = nullptr;
  gui.modalDone = nullptr;
}

}  // namespace velmora::x11
