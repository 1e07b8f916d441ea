// The main window as the shell sees it (MainForm), private to the adapter: a Qt dialog with the
// settings controls, collapsed off the screen, or re-made as the full-screen show window with
// its image control. It places itself inside the work area with the window manager's frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Gui.h"
#include "platform/x11/X11Graphics.h"

class QWidget;

namespace velmora::x11 {

class MainWindow;
class X11ImageControl;
class XConnection;
struct GuiState;

class X11Form : public MainForm {
 public:
  // `depth` is the screen's bits per pixel, for the canvases.
  X11Form(GuiState& state, XConnection& x, int32_t depth);
  ~X11Form() override;
  X11Form(const X11Form&) = delete;
  X11Form& operator=(const X11Form&) = delete;

  QWidget& Window();
  bool DialogLook() const;
  void ShowAtStart();
  // Posts a form message to the window; messages posted while it is being re-made wait.
  void Post(FormMessage message);
  void ApplyCursor(bool hidden);
  // Everything of the image control again, after a menu or a box over the show went away.
  void RepaintImage();

  // ---- MainForm ----
  WindowId Handle() override;
  Bounds GetBounds() override;
  void SetBounds(const Bounds& b) override;
  void SetCaption(const std::string& caption) override;
  Canvas& GetCanvas() override { return canvas_; }
  void ShowControl(FormControl control) override;
  void SetScrollMin(int32_t min) override;
  void SetScrollMax(int32_t max) override;
  void SetScrollSteps(int32_t smallChange, int32_t largeChange) override;
  void SetScrollPosition(int32_t position) override;
  int32_t ScrollPosition() override;
  void SetPanelText(const std::string& text) override;
  void SetLinkLabel(const std::string& caption) override;
  void SetProportionsCheck(bool checked) override;
  bool ProportionsCheck() override;
  bool HasFolderRow() override { return true; }
  void SetFolderText(const std::string& text) override;
  void BecomeShowWindow() override;
  ImageControl& CreateImageControl() override;

 private:
  // The window manager's frame around the client part: Qt's idea of it where it has one, else
  // what the window manager announced (Qt does not always learn it for a dialog).
  struct Frame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
  };
  void Place();
  Frame FrameOf();
  void WaitForFrame();
  void WaitUntilExposed();

  GuiState& state_;
  XConnection& x_;
  int32_t depth_;
  MainWindow* window_;  // owned; deleted after the image control's view
  std::unique_ptr<X11ImageControl> image_;
  PixelCanvas canvas_;
  uint8_t canvasPixel_[4] = {0, 0, 0, 0};
  bool collapsed_ = false;
  Bounds collapsedBounds_;
  Frame frame_;  // the last frame seen
};

}  // namespace velmora::x11
