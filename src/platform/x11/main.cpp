// velmora: the screen saver on Linux desktops (X11). Takes the Windows screen-saver command
// line unchanged: /s the show, /c the settings, /p <window id> the preview inside another
// program's window, /a and /d (nothing to do here; see docs/linux.md).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/wMain.h"
#include "base/Errors.h"
#include "platform/x11/Ready.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/XConnection.h"
#include "show/PictLib.h"

int main(int argc, char** argv) {
  using namespace velmora;
  // The command line as given: QApplication takes its own options out of argv.
  std::vector<std::string> arguments(argv, argv + argc);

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

  x11::X11Platform platform(std::move(arguments));
  // The ready line for a picture's decode is told by the picture loader through a plain
  // function pointer connected here, where the loader and the ready file are both known: the
  // core stays free of X11, and the port gains no call that only this program's drivers want.
  // (The decode watch's polls would not do: through the input port they look like any other.)
  if (x11::ReadyWanted()) {
    SetDecodeStartNotice([](int32_t width, int32_t height) noexcept {
      try {
        x11::Ready("decode " + std::to_string(width) + " " + std::to_string(height));
      } catch (...) {
        // A line the driver misses must not cost the picture.
      }
    });
  }
  MonSetModuleName("velmora");
  return RunApplication();
}
