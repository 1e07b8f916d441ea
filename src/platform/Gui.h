// The GUI half of the port: the application loop and the main window with its three looks,
// message boxes, popup menus, cursor, screen, and the preview child window with its loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "platform/System.h"

namespace velmora {

struct Bounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Messages the shell posts to its own main window.
enum class FormMessage { Startup, Close };

// Controls of the settings look that start hidden.
enum class FormControl { boxDelay, boxHomePage, btnOK, btnCancel };

// What the main window reports to the shell.
class MainFormEvents {
 public:
  virtual ~MainFormEvents() = default;
  virtual void FormShow() = 0;
  virtual void FormClose() = 0;
  virtual void UMStartup() = 0;
  virtual void scrWaitChange() = 0;
  virtual void btnOKClick() = 0;
  virtual void btnCancelClick() = 0;
  virtual void labURLClick() = 0;
  // The photos folder's "Choose..." button (a form with the folder row only).
  virtual void btnChooseClick() {}
};

// The image control that fills the show window; transitions draw on its canvas and repaint.
class ImageControl {
 public:
  virtual ~ImageControl() = default;
  virtual Canvas& GetCanvas() = 0;
  virtual void Repaint() = 0;  // puts the canvas on the screen now
};

// The main window. Setters of the delay scroll bar that change its position raise
// scrWaitChange, as the platform's scroll bar does.
class MainForm {
 public:
  virtual ~MainForm() = default;
  virtual WindowId Handle() = 0;
  virtual Bounds GetBounds() = 0;
  virtual void SetBounds(const Bounds& b) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual Canvas& GetCanvas() = 0;

  // Settings look.
  virtual void ShowControl(FormControl control) = 0;
  virtual void SetScrollMin(int32_t min) = 0;
  virtual void SetScrollMax(int32_t max) = 0;
  virtual void SetScrollSteps(int32_t smallChange, int32_t largeChange) = 0;
  virtual void SetScrollPosition(int32_t position) = 0;
  virtual int32_t ScrollPosition() = 0;
  virtual void SetPanelText(const std::string& text) = 0;
  // The home-page link: bold, underlined, blue, with the hand cursor.
  virtual void SetLinkLabel(const std::string& caption) = 0;
  // The "Keep each photo's proportions" check box under the delay; it shows and hides with
  // boxDelay. Setting it raises no event.
  virtual void SetProportionsCheck(bool checked) = 0;
  virtual bool ProportionsCheck() = 0;
  // The "Photos folder:" row above the delay, with the folder and a "Choose..." button: on a
  // platform where the user, not a setup program, sets the folder. It shows with boxDelay.
  virtual bool HasFolderRow() { return false; }
  virtual void SetFolderText(const std::string&) {}

  // Show look: black, no border, no border icons, covering the screen, stay-on-top. The window
  // may be re-created, so Handle() can change.
  virtual void BecomeShowWindow() = 0;
  virtual ImageControl& CreateImageControl() = 0;
};

// One entry of a popup menu.
struct MenuItem {
  std::string text;
  uint32_t id = 0;
  bool separator = false;
};

class PopupMenu {
 public:
  virtual ~PopupMenu() = default;
  // Inserts by position; a position past the end appends.
  virtual void InsertItem(uint32_t position, const MenuItem& item) = 0;
  // Shows the menu with its top-left corner at a screen point and waits for the choice;
  // returns the chosen id, 0 when dismissed.
  virtual uint32_t Track(int32_t x, int32_t y, WindowId owner) = 0;
};

// Messages the preview child window hands to the host's window procedure.
enum class PreviewMessage { Destroy, Close, Paint, Quit, Other };

class PreviewWindowProc {
 public:
  virtual ~PreviewWindowProc() = default;
  // `paint` is the paint canvas for PreviewMessage::Paint, null otherwise. Return true when
  // the message was handled, false to leave it to the platform's default handling.
  virtual bool Handle(WindowId window, PreviewMessage message, Canvas* paint) = 0;
};

// A canvas on a window, released when the object goes.
class WindowCanvas {
 public:
  virtual ~WindowCanvas() = default;
  virtual Canvas& GetCanvas() = 0;
};

// How the monitors lie on the desktop, in its coordinates (the primary monitor's top-left
// corner is (0, 0) on Windows; monitors left of or above it have negative coordinates): the
// rectangle holding them all (the virtual screen) and the primary monitor.
struct MonitorLayout {
  Rect desktop;
  Rect primary;
};

class GuiPort {
 public:
  virtual ~GuiPort() = default;

  // Application: creates the main window, reports it shown, and runs the message loop until
  // the main window has closed.
  virtual void Run(MainFormEvents& events) = 0;
  virtual MainForm& Form() = 0;
  virtual void SetApplicationTitle(const std::string& title) = 0;
  virtual std::string ApplicationTitle() = 0;
  virtual void PostToForm(FormMessage message) = 0;
  virtual void ProcessMessages() = 0;  // handles what is pending, then returns

  // The application's own message box, owned by its window.
  virtual int32_t ApplicationMessageBox(const std::string& text, const std::string& caption,
                                        uint32_t flags) = 0;
  virtual std::unique_ptr<PopupMenu> CreatePopupMenu() = 0;
  // The desktop's folder chooser, opened at `start`, owned by the form; "" when cancelled.
  virtual std::string ChooseFolder(const std::string&) { return {}; }

  // Cursor and screen.
  virtual int32_t ShowCursor(bool show) = 0;  // returns the new display count
  virtual void SetCursorPos(int32_t x, int32_t y) = 0;
  virtual bool GetCursorPos(int32_t& x, int32_t& y) = 0;
  virtual int32_t ScreenWidth() = 0;
  virtual int32_t ScreenHeight() = 0;
  // The monitors in desktop coordinates; an adapter that knows of one monitor only reports the
  // screen as both rectangles.
  virtual MonitorLayout Monitors() {
    const Rect screen{0, 0, ScreenWidth(), ScreenHeight()};
    return MonitorLayout{screen, screen};
  }

  // Windows of other programs.
  virtual WindowId FindWindowByTitle(const std::string& title) = 0;  // 0 when there is none
  virtual bool GetWindowRect(WindowId window, Rect& r) = 0;
  virtual std::unique_ptr<WindowCanvas> GetWindowCanvas(WindowId window) = 0;

  // Preview: the child window class, the child inside a foreign parent, and the loop that
  // runs until a quit request reaches it. The loop delivers every window's messages.
  virtual void RegisterPreviewClass(PreviewWindowProc& proc) = 0;
  virtual WindowId CreatePreviewWindow(WindowId parent, int32_t width, int32_t height) = 0;
  virtual void RunPreviewLoop() = 0;
  virtual void PostQuit() = 0;
  virtual void UnregisterPreviewClass() = 0;
};

}  // namespace velmora
