// The program as a display mode of XScreenSaver: the show drawn into a window that XScreenSaver
// (or a user trying it out) gives, with
//   --root            the window of $XSCREENSAVER_WINDOW (decimal or 0x-hex), else the root window
//   --window-id ID    that window (decimal or 0x-hex)
//   --window          a window of its own, 800 x 600
//   --delay N         seconds per picture (2..30); without it, config.ini's
// (one dash works as two). XScreenSaver watches the input and ends the mode with SIGTERM; the
// mode also ends on SIGINT and SIGHUP and when its window is destroyed or closed.
//
// Here: reading that command line, turning the end signals into something the show's loop can
// poll, and the ports of a show in a given window (DisplayModePlatform). The program's entry runs
// the show itself (RunWindowShow) with them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Gui.h"
#include "platform/Input.h"
#include "platform/Platform.h"
#include "platform/posix/LinuxSystem.h"
#include "platform/x11/X11Graphics.h"
#include "platform/x11/XConnection.h"

namespace velmora::x11 {

struct DisplayModeRequest {
  enum class Target { Root, Window, OwnWindow };
  bool wanted = false;  // the command line asks for the display mode
  std::string error;    // a command line that cannot be run, said why
  Target target = Target::Root;
  WindowId window = 0;  // Target::Window; for --root, from XSCREENSAVER_WINDOW
  int32_t delay = 0;    // 2..30, or 0 for config.ini's
};

// Reads the arguments (without the program's name). `xscreensaverWindow` is the value of
// XSCREENSAVER_WINDOW, null when it is not set. A command line without a display-mode switch is
// not wanted, and goes to the Windows screen-saver switches as ever.
DisplayModeRequest ParseDisplayMode(const std::vector<std::string>& args, const char* xscreensaverWindow);
// A window id in decimal or 0x-hex, not 0, within 32 bits.
std::optional<WindowId> ParseWindowId(const std::string& text);
// The usage text for standard error.
const char* DisplayModeUsage();

// SIGTERM, SIGINT and SIGHUP as something to poll: blocked for the whole process and read from
// a signalfd. Block them (BlockEndSignals) before any thread starts, so that none of them takes
// a signal in its default way.
void BlockEndSignals();
class EndSignals {
 public:
  EndSignals();
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;
  // Whether one of them arrived since the previous question.
  bool Arrived();

 private:
  int fd_ = -1;
};

// The GUI port of a show in a given window: the window is the screen (one monitor of its size),
// there is no main window, no box (its words go to standard error), no menu and no cursor to
// move. Handling its messages repaints what an exposure uncovered and hears the end.
class WindowGui : public GuiPort {
 public:
  WindowGui(int32_t width, int32_t height, std::function<void()> pump);

  void Run(MainFormEvents& events) override;
  MainForm& Form() override;
  void SetApplicationTitle(const std::string& title) override { title_ = title; }
  std::string ApplicationTitle() override { return title_; }
  void PostToForm(FormMessage) override {}
  void ProcessMessages() override;
  int32_t ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  std::unique_ptr<PopupMenu> CreatePopupMenu() override;
  int32_t ShowCursor(bool show) override { return cursorCount_ += show ? 1 : -1; }
  void SetCursorPos(int32_t, int32_t) override {}
  bool GetCursorPos(int32_t&, int32_t&) override { return false; }
  int32_t ScreenWidth() override { return width_; }
  int32_t ScreenHeight() override { return height_; }
  WindowId FindWindowByTitle(const std::string&) override { return 0; }
  bool GetWindowRect(WindowId, Rect&) override { return false; }
  std::unique_ptr<WindowCanvas> GetWindowCanvas(WindowId) override { return nullptr; }
  void RegisterPreviewClass(PreviewWindowProc&) override {}
  WindowId CreatePreviewWindow(WindowId, int32_t, int32_t) override { return 0; }
  void RunPreviewLoop() override {}
  void PostQuit() override {}
  void UnregisterPreviewClass() override {}

 private:
  int32_t width_;
  int32_t height_;
  std::function<void()> pump_;
  std::string title_;
  int32_t cursorCount_ = 0;
};

// The input port of a show whose input another program watches: a keyboard and a mouse that
// report nothing. Their reads are the show's polls (every 50 ms, and in a decode every 20 ms):
// there the mode hears its end, so that the show stops at once, also in a long hold.
class QuietInput : public InputPort {
 public:
  explicit QuietInput(std::function<void()> pump) : pump_(std::move(pump)) {}
  bool CreateInputSystem() override { return true; }
  std::unique_ptr<KeyboardDevice> OpenKeyboard(WindowId window) override;
  std::unique_ptr<MouseDevice> OpenMouse(WindowId window) override;

 private:
  std::function<void()> pump_;
};

// Every port of the display mode, installed for as long as the object lives. Opens the window
// it is asked for (or makes its own) and watches it; Problem() says why when it cannot.
class DisplayModePlatform {
 public:
  DisplayModePlatform(std::vector<std::string> arguments, const DisplayModeRequest& request);
  ~DisplayModePlatform();
  DisplayModePlatform(const DisplayModePlatform&) = delete;
  DisplayModePlatform& operator=(const DisplayModePlatform&) = delete;

  const std::string& Problem() const { return problem_; }
  WindowId Window() const { return window_; }
  const WindowShape& Shape() const { return shape_; }
  ImageControl& Image();
  // Called once when a signal, the window's destruction or its close asks the mode to end.
  std::function<void()> onEnd;

  linux_port::LinuxSystem system;
  XConnection x;

 private:
  class WindowImage;
  void Pump();

  std::string problem_;
  WindowId window_ = 0;
  WindowShape shape_;
  EndSignals signals_;
  bool ended_ = false;
  std::unique_ptr<X11Graphics> graphics_;
  std::unique_ptr<WindowImage> image_;
  std::unique_ptr<QuietInput> input_;
  std::unique_ptr<WindowGui> gui_;
  PlatformPorts previous_;
  bool installed_ = false;
};

}  // namespace velmora::x11
