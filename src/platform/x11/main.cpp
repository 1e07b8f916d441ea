// velmora: the screen saver on Linux desktops (X11). Takes the Windows screen-saver command
// line unchanged: /s the show, /c the settings, /p <window id> the preview inside another
// program's window, /a and /d (nothing to do here; see docs/linux.md).
#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "app/wMain.h"
#include "base/Errors.h"
#include "platform/Platform.h"
#include "platform/posix/LinuxSystem.h"
#include "platform/x11/PixelGraphics.h"
#include "platform/x11/X11Gui.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/X11Input.h"

int main(int argc, char** argv) {
  using namespace velmora;
  linux_port::LinuxSystem system(argc, argv);

  // The saver draws in the display's own pixels: no scaling of the show or the dialog.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // This adapter is for X: on a Wayland session it runs through XWayland.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
    // Qt would end the program with an abort; say it plainly instead.
    if (!x11::DisplayReachable()) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "velmora: cannot open the X display \"%s\"\n", display != nullptr ? display : "");
      return 1;
    }
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora"));
  // The main window decides when the program ends, not the last window that closes.
  QApplication::setQuitOnLastWindowClosed(false);
  x11::InstallXErrorHandler();

  x11::XConnection x;
  QScreen* screen = QGuiApplication::primaryScreen();
  x11::PixelGraphics graphics(screen != nullptr ? screen->depth() : 24);
  x11::X11Input input;
  x11::X11Gui gui(graphics, x);

  system.foregroundWindow = [&gui] { return gui.ActiveWindow(); };
  system.desktopWindow = [&x] { return x.Root(); };
  system.messageBox = [&gui](WindowId owner, const std::string& text, const std::string& caption, uint32_t flags) {
    return gui.MessageBoxFor(owner, text, caption, flags);
  };
  system.setRootBackground = [&gui](const std::string& path) { gui.SetRootBackground(path); };
  gui.modalDone = [&input] { input.ForgetKeyPresses(); };
  system.markerHeld = [&x](const std::string& name) { return x.MarkerHeld(name); };
  system.takeMarker = [&x](const std::string& name) { return x.TakeMarker(name); };
  system.dropMarker = [&x](const std::string& name) { x.DropMarker(name); };

  InstallPlatform(PlatformPorts{&system, &input, &gui, &graphics});
  MonSetModuleName("velmora");
  const int code = RunApplication();
  InstallPlatform(PlatformPorts{&system, nullptr, nullptr, nullptr});
  system.foregroundWindow = nullptr;
  system.messageBox = nullptr;
  system.setRootBackground = nullptr;
  gui.modalDone = [&input] { input.ForgetKeyPresses(); };
  system.markerHeld = nullptr;
  system.takeMarker = nullptr;
  system.dropMarker = nullptr;
  return code;
}
