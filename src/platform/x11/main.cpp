// velmora: the screen saver on Linux desktops (X11). Takes the Windows screen-saver command
// line unchanged: /s the show, /c the settings, /p <window id> the preview inside another
// program's window, /a and /d (nothing to do here; see docs/linux.md). With --root,
// --window-id ID or --window it is a display mode of XScreenSaver (DisplayMode.h).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/WindowShow.h"
#include "app/wMain.h"
#include "base/Basic.h"
#include "base/Errors.h"
#include "platform/x11/DisplayMode.h"
#include "platform/x11/Ready.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/XConnection.h"
#include "show/PictLib.h"

namespace {

using namespace velmora;

// The show in the window the display mode was given, until a signal or the window's end.
int RunDisplayMode(std::vector<std::string> arguments, const x11::DisplayModeRequest& request) {
  int code = 0;
  {
    x11::DisplayModePlatform platform(std::move(arguments), request);
    if (!platform.Problem().empty()) {
      std::fprintf(stderr, "velmora: %s\n", platform.Problem().c_str());
      return 1;
    }
    QscrData scr;
    scr.Keyboard = Input().OpenKeyboard(platform.Window());
    scr.Mouse = Input().OpenMouse(platform.Window());
    platform.onEnd = [&scr] { ScrRequestEnd(scr); };
    x11::Ready("window-show " + std::to_string(platform.Window()) + " " + std::to_string(platform.Shape().width) + " " +
               std::to_string(platform.Shape().height));
    try {
      RunWindowShow(platform.Image(), scr, request.delay, [](const std::string& line) {
        std::fprintf(stderr, "velmora: %s\n", line.c_str());
        std::fflush(stderr);
        x11::Ready("line " + line);
      });
    } catch (const std::exception& e) {
      // Nothing the show raises ends up here; should something, it is said, not hidden.
      std::fprintf(stderr, "velmora: %s\n", e.what());
      code = 1;
    }
    scr.Keyboard.reset();
    scr.Mouse.reset();
  }
  x11::Ready("window-show-end " + std::to_string(MemCount()) + " " + std::to_string(FileCount()));
  RuntimeShutdown();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line as given: QApplication takes its own options out of argv.
  std::vector<std::string> arguments(argv, argv + argc);

  const x11::DisplayModeRequest mode =
      x11::ParseDisplayMode(std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                            std::getenv("XSCREENSAVER_WINDOW"));
  if (!mode.error.empty()) {
    std::fprintf(stderr, "velmora: %s\n%s", mode.error.c_str(), x11::DisplayModeUsage());
    return 2;
  }
  // Before Qt starts any thread: the end signals are read in the show's polls, not taken by
  // whichever thread the kernel picks.
  if (mode.wanted) x11::BlockEndSignals();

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
  if (mode.wanted) return RunDisplayMode(std::move(arguments), mode);

  x11::X11Platform platform(std::move(arguments));
  return RunApplication();
}
