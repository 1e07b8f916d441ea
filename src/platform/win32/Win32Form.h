// The main window on Windows (class "TfrmMain"): its settings controls and its show look, and
// the image control of the show. Private to the adapter's GUI.
#pragma once

#include <memory>
#include <string>

#include "platform/Gui.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Graphics.h"

namespace velmora::win32 {

class Win32Gui;

class Win32ImageControl : public ImageControl {
 public:
  Win32ImageControl(Win32Gui& gui, int32_t width, int32_t height);
  Win32Canvas& GetCanvas() override { return picture_.GetCanvas(); }
  void Repaint() override;
  // Puts the picture onto a context of the window.
  void PaintTo(HDC dc);

 private:
  Win32Gui& gui_;
  Win32Bitmap picture_;
};

class Win32Form : public MainForm {
 public:
  explicit Win32Form(Win32Gui& gui);
  ~Win32Form() override;
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  // Creates the window in its design look, centred on the screen, and shows it.
  void CreateAndShow();
  HWND Hwnd() const { return hwnd_; }
  bool Closed() const { return closed_; }
  bool DialogLook() const { return !showLook_; }
  LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  WindowId Handle() override { return FromHwnd(hwnd_); }
  Bounds GetBounds() override;
  void SetBounds(const Bounds& b) override;
  void SetCaption(const std::string& caption) override;
  Win32Canvas& GetCanvas() override { return canvas_; }
  void ShowControl(FormControl control) override;
  void SetScrollMin(int32_t min) override;
  void SetScrollMax(int32_t max) override;
  void SetScrollSteps(int32_t smallChange, int32_t largeChange) override;
  void SetScrollPosition(int32_t position) override;
  int32_t ScrollPosition() override { return scrollPosition_; }
  void SetPanelText(const std::string& text) override;
  void SetLinkLabel(const std::string& caption) override;
  void SetProportionsCheck(bool checked) override;
  bool ProportionsCheck() override;
  void BecomeShowWindow() override;
  ImageControl& CreateImageControl() override;

 private:
  struct Controls {
    HWND boxDelay = nullptr, label1 = nullptr, scrWait = nullptr, panWait = nullptr;
    HWND btnOK = nullptr, btnCancel = nullptr, boxHomePage = nullptr, labURL = nullptr;
    HWND chkProportions = nullptr;
  };
  void CreateWindowNow(bool showLook);
  void DestroyWindowNow();
  void CreateControls();
  void MoveScroll(int32_t position);
  void UpdateScrollBar();
  void OnScroll(int code);
  bool Visible(HWND control) const;

  Win32Gui& gui_;
  HWND hwnd_ = nullptr;
  HDC windowDc_ = nullptr;
  Win32Canvas canvas_;
  bool showLook_ = false;
  bool recreating_ = false;
  bool closed_ = false;
  double scale_ = 1.0;  // of the dialog's layout: below 1 where the screen is too small for it
  std::string caption_ = "-";
  Controls c_;
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;
  bool linkStyled_ = false;
  bool proportionsChecked_ = false;  // the check box's state while it does not exist
  int32_t scrollMin_ = 0;
  int32_t scrollMax_ = 100;
  int32_t scrollSmall_ = 1;
  int32_t scrollLarge_ = 1;
  int32_t scrollPosition_ = 0;
  std::unique_ptr<Win32ImageControl> image_;
};

}  // namespace velmora::win32
