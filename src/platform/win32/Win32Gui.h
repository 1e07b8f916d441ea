// The GUI port on Windows: the application loop, message boxes, popup menus, cursor and screen,
// and the preview child window with its loop. The main window is in Win32Form.h.
#pragma once

#include <memory>
#include <string>

#include "platform/Gui.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Form.h"
#include "platform/win32/Win32Graphics.h"

namespace velmora::win32 {

class Win32Gui : public GuiPort {
 public:
  explicit Win32Gui(Win32Graphics& graphics);
  ~Win32Gui() override;
  Win32Gui(const Win32Gui&) = delete;
  Win32Gui& operator=(const Win32Gui&) = delete;

  void Run(MainFormEvents& events) override;
  Win32Form& Form() override { return form_; }
  void SetApplicationTitle(const std::string& title) override { title_ = title; }
  std::string ApplicationTitle() override { return title_; }
  void PostToForm(FormMessage message) override;
  void ProcessMessages() override;
  int32_t ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  std::unique_ptr<PopupMenu> CreatePopupMenu() override;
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

  MainFormEvents* Events() { return events_; }
  Win32Graphics& Graphics() { return graphics_; }
  // An error that left an event handler: the framework's report, a box owned by the form.
  void ReportError(const char* what);

 private:
  void Dispatch(MSG& msg);

  Win32Graphics& graphics_;
  Win32Form form_;
  MainFormEvents* events_ = nullptr;
  std::string title_;
  bool terminated_ = false;
};

}  // namespace velmora::win32
