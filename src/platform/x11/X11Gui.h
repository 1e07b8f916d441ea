// The GUI port on Linux desktops, with Qt 6 Widgets: the application loop and posted messages,
// the main window with its three looks (collapsed, the settings dialog, the full-screen show
// window), message boxes, popup menus, the cursor and the screen. Windows of other programs and
// the preview's child window go through the adapter's own Xlib connection (XConnection).
//
// While the show runs, the input watch alone decides about keys and the mouse: the show window
// takes no input events, and a menu or a box opened over it ignores the events that were made
// before it opened (Qt would hand them over late, when its loop runs next).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Gui.h"

class QEventLoop;
class QSocketNotifier;
class QWidget;

namespace velmora::x11 {

class InputGate;
class X11Graphics;
class X11Form;
class XConnection;
struct GuiState;

class X11Gui : public GuiPort {
 public:
  X11Gui(X11Graphics& graphics, XConnection& x);
  ~X11Gui() override;
  X11Gui(const X11Gui&) = delete;
  X11Gui& operator=(const X11Gui&) = delete;

  // Called when a menu or a box over the show has closed and its keys are up (X11Platform
  // connects the input watch).
  std::function<void()> modalDone;

  // Answers of the system port's desktop questions.
  WindowId ActiveWindow();
  int32_t MessageBoxFor(WindowId owner, const std::string& text, const std::string& caption, uint32_t flags);
  void SetRootBackground(const std::string& bmpPath);

  // Whether the main window has closed (the program ends).
  bool IsFormClosed() const;
  // Whether an input event from the X server made now would be dropped (see InputGate).
  bool DropsInput(uint64_t timestamp) const;

  // ---- GuiPort ----
  void Run(MainFormEvents& events) override;
  MainForm& Form() override;
  void SetApplicationTitle(const std::string& title) override { title_ = title; }
  std::string ApplicationTitle() override { return title_; }
  void PostToForm(FormMessage message) override;
  void ProcessMessages() override;
  int32_t ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  std::unique_ptr<PopupMenu> CreatePopupMenu() override;
  std::string ChooseFolder(const std::string& start) override;
  int32_t ShowCursor(bool show) override;
  void SetCursorPos(int32_t x, int32_t y) override;
  bool GetCursorPos(int32_t& x, int32_t& y) override;
  int32_t ScreenWidth() override;
  int32_t ScreenHeight() override;
  MonitorLayout Monitors() override;
  WindowId FindWindowByTitle(const std::string& title) override;
  bool GetWindowRect(WindowId window, Rect& r) override;
  std::unique_ptr<WindowCanvas> GetWindowCanvas(WindowId window) override;
  void RegisterPreviewClass(PreviewWindowProc& proc) override;
  WindowId CreatePreviewWindow(WindowId parent, int32_t width, int32_t height) override;
  void RunPreviewLoop() override;
  void PostQuit() override;
  void UnregisterPreviewClass() override;

 private:
  X11Form& TheForm();
  // A menu or a box runs its own loop.
  void BeginModal();
  void EndModal();
  uint32_t TrackMenu(const std::vector<MenuItem>& items, int32_t x, int32_t y);
  int32_t ShowBox(QWidget* parent, const std::string& text, const std::string& caption, uint32_t flags);
  void DrainX();

  X11Graphics& graphics_;
  XConnection& x_;
  std::unique_ptr<GuiState> state_;
  std::unique_ptr<InputGate> gate_;
  std::unique_ptr<X11Form> form_;
  std::string title_;
  int32_t cursorCount_ = 0;

  PreviewWindowProc* previewProc_ = nullptr;
  WindowId previewChild_ = 0;
  int32_t previewWidth_ = 0;
  int32_t previewHeight_ = 0;
  QEventLoop* previewLoop_ = nullptr;
  bool quitRequested_ = false;
  bool draining_ = false;
  std::unique_ptr<QSocketNotifier> xNotifier_;
  bool drainOnBlock_ = false;
};

}  // namespace velmora::x11
