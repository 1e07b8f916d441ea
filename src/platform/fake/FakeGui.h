// The GUI port in memory, for tests: an application loop with posted messages and nested loops,
// the main window's looks with a dialog a test can drive, scripted boxes and menus, a cursor, an
// in-memory screen, and foreign windows a test can destroy. Loops never wait in real time: when
// nothing is pending they run the next scripted user action or move the virtual clock to the
// next scheduled event; with neither, the test has a deadlock and the fake says so.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Gui.h"
#include "platform/fake/FakeGraphics.h"
#include "platform/fake/FakeSystem.h"

namespace velmora::fake {

// Raised when a loop would wait forever: nothing pending, no scripted action, no event due.
class FakeDeadlock : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FakeGui;

class FakeImageControl : public ImageControl {
 public:
  FakeImageControl(FakeGui& gui, FakeGraphics& graphics, int32_t format, int32_t width, int32_t height);
  FakeCanvas& GetCanvas() override { return canvas_; }
  void Repaint() override;
  FakeSurface& Surface() { return surface_; }

 private:
  FakeGui& gui_;
  FakeSurface surface_;
  FakeCanvas canvas_;
};

enum class FormLook { Created, Collapsed, Dialog, Show };

class FakeForm : public MainForm {
 public:
  FakeForm(FakeGui& gui, FakeGraphics& graphics, int32_t format);

  // ---- What tests read ----
  WindowId handle = 0x100;
  Bounds bounds;
  std::string caption = "-";
  std::vector<FormControl> shown;  // in the order made visible
  int32_t scrollMin = 0;
  int32_t scrollMax = 100;
  int32_t scrollSmall = 1;
  int32_t scrollLarge = 1;
  int32_t scrollPosition = 0;
  std::string panelText;
  std::string linkCaption = "labURL";
  bool linkStyled = false;
  bool proportionsChecked = false;
  bool folderRow = false;   // the platform has the photos folder row
  std::string folderText;   // what the row shows
  bool showWindow = false;
  std::unique_ptr<FakeImageControl> image;

  FormLook Look() const;
  bool Visible(FormControl c) const;

  // ---- What a user does in the settings dialog ----
  void ClickScrollArrow(int32_t direction);  // +1 right, -1 left
  void ClickScrollTrack(int32_t direction);
  void DragScrollTo(int32_t position);
  void ClickOK();
  void ClickCancel();
  void PressEscape();  // the cancel button
  void ClickLink();
  void ClickProportionsCheck();  // toggles it, when the delay group is shown
  void ClickChoose();            // the folder row's button, when the row is shown
  void ClickCloseBox();

  // ---- MainForm ----
  WindowId Handle() override { return handle; }
  Bounds GetBounds() override { return bounds; }
  void SetBounds(const Bounds& b) override;
  void SetCaption(const std::string& text) override { caption = text; }
  FakeCanvas& GetCanvas() override { return canvas_; }
  void ShowControl(FormControl control) override;
  void SetScrollMin(int32_t min) override;
  void SetScrollMax(int32_t max) override;
  void SetScrollSteps(int32_t smallChange, int32_t largeChange) override;
  void SetScrollPosition(int32_t position) override;
  int32_t ScrollPosition() override { return scrollPosition; }
  void SetPanelText(const std::string& text) override { panelText = text; }
  void SetLinkLabel(const std::string& text) override;
  void SetProportionsCheck(bool checked) override { proportionsChecked = checked; }
  bool ProportionsCheck() override { return proportionsChecked; }
  bool HasFolderRow() override { return folderRow; }
  void SetFolderText(const std::string& text) override { folderText = text; }
  void BecomeShowWindow() override;
  ImageControl& CreateImageControl() override;

 private:
  void MoveScroll(int32_t position);
  FakeGui& gui_;
  FakeGraphics& graphics_;
  FakeSurface surface_;
  FakeCanvas canvas_;
};

struct MenuShown {
  std::vector<MenuItem> items;
  int32_t x = 0, y = 0;
  WindowId owner = 0;
  uint32_t answer = 0;
};

struct AppBox {
  std::string text, caption;
  uint32_t flags = 0;
};

class FakeGui : public GuiPort {
 public:
  FakeGui(FakeSystem& system, FakeGraphics& graphics);
  ~FakeGui() override;

  // ---- What tests set ----
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
  // Several monitors: the desktop and the primary monitor; unset, the screen is both.
  std::optional<MonitorLayout> monitors;
  // Run when a loop has nothing pending, in order.
  std::deque<std::function<void()>> userActions;
  // Answers of the popup menus, in order; with none left a menu is dismissed.
  std::deque<std::function<uint32_t(const std::vector<MenuItem>&)>> menuAnswers;
  void ChooseMenu(const std::string& text);  // queues an answer picking the entry with this text
  void DismissMenu();
  // Answers of the folder chooser, in order ("" cancels); with none left it is cancelled. The
  // folders it was opened at.
  std::deque<std::string> folderChoices;
  std::vector<std::string> folderChooserStarts;
  uint64_t menuTakesMs = 0;                  // virtual time a menu stays open
  std::function<void()> duringMenu;
  std::deque<int32_t> boxAnswers;
  std::function<void(const AppBox&)> duringBox;
  bool cursorPosFails = false;
  std::map<std::string, WindowId> windowTitles;
  // Runs after every repaint of the image control, with the screen as it now is.
  std::function<void(FakeSurface& screen)> onRepaint;

  // Foreign windows (the applet's preview area).
  void AddForeignWindow(WindowId id, const Rect& rect);
  void DestroyForeignWindow(WindowId id);
  void InvalidatePreview();  // asks for one more paint of the preview
  // Runs before each question about a window's place, with the number of questions asked
  // before it.
  std::function<void(int32_t)> beforeGetWindowRect;

  // ---- What tests read ----
  FakeForm& TheForm();
  bool running = false;
  bool formClosed = false;
  int32_t formCloseMessages = 0;  // close requests delivered to the form
  std::string applicationTitle;
  std::vector<AppBox> appBoxes;
  std::vector<MenuShown> menus;
  int32_t cursorCount = 0;  // the display count; the cursor shows while it is 0 or more
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  std::vector<std::pair<int32_t, int32_t>> cursorMoves;
  std::unique_ptr<FakeSurface> screen;  // what the show window put on the screen
  int32_t repaints = 0;
  bool previewClassRegistered = false;
  int32_t previewClassRegistrations = 0;
  WindowId previewWindow = 0;
  WindowId previewParent = 0;
  std::unique_ptr<FakeSurface> previewSurface;  // the child window's pixels
  int32_t previewPaints = 0;
  int32_t previewLoopsRun = 0;

  // ---- GuiPort ----
  void Run(MainFormEvents& events) override;
  MainForm& Form() override;
  void SetApplicationTitle(const std::string& title) override { applicationTitle = title; }
  std::string ApplicationTitle() override { return applicationTitle; }
  void PostToForm(FormMessage message) override;
  void ProcessMessages() override;
  int32_t ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  std::unique_ptr<PopupMenu> CreatePopupMenu() override;
  int32_t ShowCursor(bool show) override;
  void SetCursorPos(int32_t x, int32_t y) override;
  bool GetCursorPos(int32_t& x, int32_t& y) override;
  int32_t ScreenWidth() override { return screenWidth; }
  int32_t ScreenHeight() override { return screenHeight; }
  std::string ChooseFolder(const std::string& start) override;
  MonitorLayout Monitors() override { return monitors ? *monitors : GuiPort::Monitors(); }
  WindowId FindWindowByTitle(const std::string& title) override;
  bool GetWindowRect(WindowId window, Rect& r) override;
  std::unique_ptr<WindowCanvas> GetWindowCanvas(WindowId window) override;
  void RegisterPreviewClass(PreviewWindowProc& proc) override;
  WindowId CreatePreviewWindow(WindowId parent, int32_t width, int32_t height) override;
  void RunPreviewLoop() override;
  void PostQuit() override { quitPosted_ = true; }
  void UnregisterPreviewClass() override;

  // For the form and the image control.
  MainFormEvents* Events() { return events_; }
  void Post(FormMessage message) { PostToForm(message); }
  void Repainted(FakeSurface& image);
  FakeSystem& System() { return system_; }
  uint32_t TrackMenu(const std::vector<MenuItem>& items, int32_t x, int32_t y, WindowId owner);

 private:
  struct Message {
    bool toPreview = false;
    FormMessage form = FormMessage::Startup;
    PreviewMessage preview = PreviewMessage::Other;
  };
  bool DeliverOne();
  // When nothing is pending: a user action, else the clock moved to the next event.
  void Idle(const char* where);
  void DeliverPreview(PreviewMessage message);

  FakeSystem& system_;
  FakeGraphics& graphics_;
  MainFormEvents* events_ = nullptr;
  int32_t windowRectQuestions_ = 0;
  std::unique_ptr<FakeForm> form_;
  std::deque<Message> queue_;
  bool quitPosted_ = false;
  PreviewWindowProc* previewProc_ = nullptr;
  std::unique_ptr<FakeCanvas> previewCanvas_;
  std::map<WindowId, Rect> foreign_;
};

}  // namespace velmora::fake
