/*
 * Implements the in-memory GUI port: one message queue feeds both the main form and the preview
 * child window. Run and RunPreviewLoop are two loops that drain that queue, and when it is empty
 * they go through scripted user actions or the virtual clock. FakeForm keeps the settings dialog's
 * state, and its Click methods turn test actions into MainFormEvents calls through the events
 * pointer that Run stores. Boxes, menus and the folder chooser take answers from queues a test
 * fills, and they record what was asked. The image control and the preview window own surfaces,
 * and each image repaint is copied into screen.
 */
#include "platform/fake/FakeGui.h"
#include "platform/common/ShowGeometry.h"

#include <algorithm>

namespace velmora::fake {
namespace {

// The form's outer size as the platform shows it: the 397 x 203 client area in a dialog frame.
constexpr int32_t kFormWidth = 403;
constexpr int32_t kFormHeight = 231;

class FakePopupMenu : public PopupMenu {
 public:
  explicit FakePopupMenu(FakeGui& gui) : gui_(gui) {}
  void InsertItem(uint32_t position, const MenuItem& item) override {
    // A position past the end appends: with 3 items, position 10 gives at = 3.
    const size_t at = std::min<size_t>(position, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
  }
  // Hands the items gathered so far to FakeGui::TrackMenu, which picks the answer; the items stay,
  // so a second Track shows them again.
  uint32_t Track(int32_t x, int32_t y, WindowId owner) override { return gui_.TrackMenu(items_, x, y, owner); }

 private:
  FakeGui& gui_;
  std::vector<MenuItem> items_;
};

class FakeWindowCanvas : public WindowCanvas {
 public:
  explicit FakeWindowCanvas(FakeCanvas& canvas) : canvas_(canvas) {}
  Canvas& GetCanvas() override { return canvas_; }

 private:
  FakeCanvas& canvas_;
};

}  // namespace

// ---- Image control -------------------------------------------------------------------------

FakeImageControl::FakeImageControl(FakeGui& gui, FakeGraphics& graphics, int32_t format, int32_t width,
                                   int32_t height)
    : gui_(gui), surface_(graphics, format, width, height), canvas_(graphics, surface_) {}

// Every repaint copies the whole surface to the gui's screen through Repainted.
void FakeImageControl::Repaint() { gui_.Repainted(surface_); }

// ---- Form ----------------------------------------------------------------------------------

FakeForm::FakeForm(FakeGui& gui, FakeGraphics& graphics, int32_t format)
    : gui_(gui), graphics_(graphics), surface_(graphics, format, 1, 1), canvas_(graphics, surface_) {}

// Checks run in priority order: the show window wins, then a dialog needs at least one shown
// control and a nonzero size, then 0 x 0 counts as collapsed; e.g. btnOK shown with bounds 0 x 0
// gives Collapsed, and 10 x 0 with nothing shown gives Created.
FormLook FakeForm::Look() const {
  if (showWindow) return FormLook::Show;
  if (!shown.empty() && bounds.width > 0 && bounds.height > 0) return FormLook::Dialog;
  if (bounds.width == 0 && bounds.height == 0) return FormLook::Collapsed;
  return FormLook::Created;
}

bool FakeForm::Visible(FormControl c) const { return std::find(shown.begin(), shown.end(), c) != shown.end(); }

void FakeForm::SetBounds(const Bounds& b) { bounds = b; }

void FakeForm::ShowControl(FormControl control) {
  // Keeps each control once, so shown records the order of first showing.
  if (!Visible(control)) shown.push_back(control);
}

void FakeForm::MoveScroll(int32_t position) {
  // The upper bound is at least scrollMin because std::clamp needs lo <= hi; with min 10 and max 5
  // any position becomes 10.
  position = std::clamp(position, scrollMin, std::max(scrollMin, scrollMax));
  // No change, no event: scrWaitChange fires only when the position really moves, and only once
  // Run has stored the events.
  if (position == scrollPosition) return;
  scrollPosition = position;
  if (gui_.Events() != nullptr) gui_.Events()->scrWaitChange();
}

void FakeForm::SetScrollMin(int32_t min) {
  scrollMin = min;
  // A position below the new minimum is moved up through MoveScroll, which fires the change event.
  if (scrollPosition < min) MoveScroll(min);
}

void FakeForm::SetScrollMax(int32_t max) {
  scrollMax = max;
  // Likewise a position above the new maximum is pulled down to it, with the change event.
  if (scrollPosition > max) MoveScroll(max);
}

void FakeForm::SetScrollSteps(int32_t smallChange, int32_t largeChange) {
  scrollSmall = smallChange;
  scrollLarge = largeChange;
}

void FakeForm::SetScrollPosition(int32_t position) { MoveScroll(position); }

void FakeForm::SetLinkLabel(const std::string& text) {
  linkCaption = text;
  linkStyled = true;
}

void FakeForm::BecomeShowWindow() {
  showWindow = true;
  handle += 1;  // the platform re-creates the window
  // The whole desktop, every monitor.
  const Rect desktop = ShowGeometryFor(gui_.Monitors()).window;
  // Turns the edge rectangle into origin plus size: left 0 and right 1920 give width 1920.
  bounds = Bounds{desktop.left, desktop.top, desktop.right - desktop.left, desktop.bottom - desktop.top};
}

ImageControl& FakeForm::CreateImageControl() {
  const Rect desktop = ShowGeometryFor(gui_.Monitors()).window;
  // The image surface covers the whole desktop at the screen depth, and a new control replaces any
  // earlier one.
  image = std::make_unique<FakeImageControl>(gui_, graphics_, graphics_.screenDepth, desktop.right - desktop.left,
                                             desktop.bottom - desktop.top);
  return *image;
}

// Steps are signed: direction -1 with scrollSmall 5 from position 20 asks for 15, and MoveScroll
// then clamps it.
void FakeForm::ClickScrollArrow(int32_t direction) { MoveScroll(scrollPosition + direction * scrollSmall); }
void FakeForm::ClickScrollTrack(int32_t direction) { MoveScroll(scrollPosition + direction * scrollLarge); }
void FakeForm::DragScrollTo(int32_t position) { MoveScroll(position); }
void FakeForm::ClickOK() {
  // A click on a button that is not shown does nothing.
  if (Visible(FormControl::btnOK)) gui_.Events()->btnOKClick();
}
void FakeForm::ClickCancel() {
  if (Visible(FormControl::btnCancel)) gui_.Events()->btnCancelClick();
}
void FakeForm::PressEscape() { ClickCancel(); }
void FakeForm::ClickLink() {
  if (Visible(FormControl::boxHomePage)) gui_.Events()->labURLClick();
}
void FakeForm::ClickChoose() {
  // The Choose button needs both the platform's folder row and the delay group shown.
  if (folderRow && Visible(FormControl::boxDelay)) gui_.Events()->btnChooseClick();
}

void FakeForm::ClickProportionsCheck() {
  if (Visible(FormControl::boxDelay)) proportionsChecked = !proportionsChecked;
}
// The close box does not call FormClose directly: it queues a Close message, which a loop delivers
// later.
void FakeForm::ClickCloseBox() { gui_.Post(FormMessage::Close); }

// ---- GUI -----------------------------------------------------------------------------------

FakeGui::FakeGui(FakeSystem& system, FakeGraphics& graphics) : system_(system), graphics_(graphics) {}

FakeGui::~FakeGui() = default;

FakeForm& FakeGui::TheForm() {
  // Created on first use, so Form() and Run share one form.
  if (!form_) form_ = std::make_unique<FakeForm>(*this, graphics_, graphics_.screenDepth);
  return *form_;
}

MainForm& FakeGui::Form() { return TheForm(); }

void FakeGui::ChooseMenu(const std::string& text) {
  // The answer is picked when the menu opens by exact text match, first entry winning on
  // duplicates; a text with no entry answers 0, the same as a dismissed menu.
  menuAnswers.push_back([text](const std::vector<MenuItem>& items) -> uint32_t {
    for (const MenuItem& item : items) {
      if (item.text == text) return item.id;
    }
    return 0;
  });
}

void FakeGui::DismissMenu() {
  menuAnswers.push_back([](const std::vector<MenuItem>&) -> uint32_t { return 0; });
}

void FakeGui::AddForeignWindow(WindowId id, const Rect& rect) { foreign_[id] = rect; }

void FakeGui::DestroyForeignWindow(WindowId id) {
  foreign_.erase(id);
  // The child's Destroy reaches the procedure synchronously, before this returns.
  system_.calls.push_back("DestroyForeignWindow");
  // Destroying a window destroys its children; the child's procedure hears of it at once.
  if (previewWindow != 0 && previewParent == id) {
    const WindowId child = previewWindow;
    // Cleared before the procedure runs, so paints still queued are dropped by DeliverOne and
    // GetWindowCanvas stops returning the child's canvas.
    previewWindow = 0;
    if (previewProc_ != nullptr) previewProc_->Handle(child, PreviewMessage::Destroy, nullptr);
  }
}

void FakeGui::InvalidatePreview() {
  Message m;
  m.toPreview = true;
  m.preview = PreviewMessage::Paint;
  // Only queues the paint; it is handed over when a loop or ProcessMessages delivers it.
  queue_.push_back(m);
}

void FakeGui::Run(MainFormEvents& events) {
  events_ = &events;
  running = true;
  formClosed = false;
  quitPosted_ = false;
  FakeForm& form = TheForm();
  // Centres the form on the screen: 1024 x 768 gives (310, 268, 403, 231).
  form.bounds = Bounds{(screenWidth - kFormWidth) / 2, (screenHeight - kFormHeight) / 2, kFormWidth, kFormHeight};
  system_.calls.push_back("FormShown");
  events.FormShow();
  // Each turn delivers one message or, on an empty queue, lets Idle run a user action or move the
  // clock; Idle throws FakeDeadlock when it can do neither, so a test that never closes the form
  // fails instead of hanging.
  while (!formClosed) {
    if (!DeliverOne()) Idle("the application's loop");
  }
  running = false;
}

void FakeGui::PostToForm(FormMessage message) {
  Message m;
  m.form = message;
  queue_.push_back(m);
}

bool FakeGui::DeliverOne() {
  // Returns false only on an empty queue; a message dropped below still counts as delivered, so
  // callers keep draining.
  if (queue_.empty()) return false;
  const Message m = queue_.front();
  queue_.pop_front();
  if (m.toPreview) {
    // Paints for a destroyed or never-created preview are dropped.
    if (previewWindow != 0) DeliverPreview(m.preview);
    return true;
  }
  if (formClosed || events_ == nullptr) return true;  // a closed form hears nothing more
  // Any form message other than Startup is handled as a close request.
  if (m.form == FormMessage::Startup) {
    events_->UMStartup();
  } else {
    formCloseMessages++;
    events_->FormClose();
    // Closing the main form ends the application: every loop hears a quit request.
    formClosed = true;
    // This also ends a RunPreviewLoop draining the same queue.
    quitPosted_ = true;
  }
  return true;
}

void FakeGui::Idle(const char* where) {
  // One step per call, user actions first: a scripted action runs even when a scheduled event is
  // due, and the calling loop rechecks the queue afterwards.
  if (!userActions.empty()) {
    auto action = std::move(userActions.front());
    userActions.pop_front();
    action();
    return;
  }
  if (system_.HasPendingEvents()) {
    system_.AdvanceToNextEvent();
    return;
  }
  throw FakeDeadlock(std::string(where) + " waits with nothing pending, scripted or scheduled");
}

void FakeGui::ProcessMessages() {
  // Drains without idling, so it never runs user actions, moves the clock or throws FakeDeadlock.
  while (DeliverOne()) {
  }
}

int32_t FakeGui::ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  system_.calls.push_back("ApplicationMessageBox " + caption);
  appBoxes.push_back({text, caption, flags});
  // The hook sees the box before an answer is taken; with no answers queued the box returns kIdOk.
  if (duringBox) duringBox(appBoxes.back());
  if (boxAnswers.empty()) return kIdOk;
  const int32_t answer = boxAnswers.front();
  boxAnswers.pop_front();
  return answer;
}

std::unique_ptr<PopupMenu> FakeGui::CreatePopupMenu() { return std::make_unique<FakePopupMenu>(*this); }

std::string FakeGui::ChooseFolder(const std::string& start) {
  folderChooserStarts.push_back(start);
  if (folderChoices.empty()) return {};
  std::string chosen = folderChoices.front();
  folderChoices.pop_front();
  return chosen;
}

uint32_t FakeGui::TrackMenu(const std::vector<MenuItem>& items, int32_t x, int32_t y, WindowId owner) {
  system_.calls.push_back("TrackPopupMenu");
  // Order matters: duringMenu, then the menu's virtual time, which can run scheduled events, and
  // only then the answer, so events while the menu is open happen before it returns.
  if (duringMenu) duringMenu();
  if (menuTakesMs > 0) system_.Advance(menuTakesMs);
  uint32_t answer = 0;
  if (!menuAnswers.empty()) {
    auto choose = std::move(menuAnswers.front());
    menuAnswers.pop_front();
    answer = choose(items);
  }
  // Recorded even when dismissed, with answer 0.
  menus.push_back({items, x, y, owner, answer});
  return answer;
}

int32_t FakeGui::ShowCursor(bool show) {
  // Works like a display counter: two hides from 0 give -2, and the cursor shows again only after
  // two shows.
  cursorCount += show ? 1 : -1;
  system_.calls.push_back(show ? "ShowCursor 1" : "ShowCursor 0");
  return cursorCount;
}

void FakeGui::SetCursorPos(int32_t x, int32_t y) {
  cursorX = x;
  cursorY = y;
  cursorMoves.emplace_back(x, y);
}

bool FakeGui::GetCursorPos(int32_t& x, int32_t& y) {
  // On failure x and y are left untouched.
  if (cursorPosFails) return false;
  x = cursorX;
  y = cursorY;
  return true;
}

WindowId FakeGui::FindWindowByTitle(const std::string& title) {
  auto it = windowTitles.find(title);
  return it == windowTitles.end() ? 0 : it->second;
}

bool FakeGui::GetWindowRect(WindowId window, Rect& r) {
  // The hook gets the count before this question, so the first call sees 0; it can add or destroy
  // foreign windows before the lookup.
  if (beforeGetWindowRect) beforeGetWindowRect(windowRectQuestions_);
  windowRectQuestions_++;
  auto it = foreign_.find(window);
  // Only windows added with AddForeignWindow have a place.
  if (it == foreign_.end()) return false;
  r = it->second;
  return true;
}

std::unique_ptr<WindowCanvas> FakeGui::GetWindowCanvas(WindowId window) {
  // The preview child is checked first; window 0 never matches, even when no preview exists.
  if (window != 0 && window == previewWindow && previewCanvas_) return std::make_unique<FakeWindowCanvas>(*previewCanvas_);
  // After BecomeShowWindow bumps the handle, the old form handle gets nullptr.
  if (form_ && window == form_->handle) return std::make_unique<FakeWindowCanvas>(form_->GetCanvas());
  return nullptr;
}

void FakeGui::RegisterPreviewClass(PreviewWindowProc& proc) {
  system_.calls.push_back("RegisterPreviewClass");
  previewProc_ = &proc;
  previewClassRegistered = true;
  // Counts every registration; registering again replaces the procedure.
  previewClassRegistrations++;
}

WindowId FakeGui::CreatePreviewWindow(WindowId parent, int32_t width, int32_t height) {
  system_.calls.push_back("CreatePreviewWindow");
  // Logged even when refused; it gives 0 unless the class is registered and the parent is a known
  // foreign window.
  if (!previewClassRegistered || foreign_.count(parent) == 0) return 0;
  previewParent = parent;
  // The id is derived from the parent: parent 0x1234 gives 0x7000 + 0x234 = 0x7234.
  previewWindow = 0x7000 + parent % 0x1000;
  previewSurface = std::make_unique<FakeSurface>(graphics_, graphics_.screenDepth, width, height);
  previewCanvas_ = std::make_unique<FakeCanvas>(graphics_, *previewSurface);
  InvalidatePreview();  // a new visible window is painted
  return previewWindow;
}

void FakeGui::DeliverPreview(PreviewMessage message) {
  if (previewProc_ == nullptr) return;
  if (message == PreviewMessage::Paint) previewPaints++;
  // Only Paint carries a canvas; other messages get nullptr.
  previewProc_->Handle(previewWindow, message, message == PreviewMessage::Paint ? previewCanvas_.get() : nullptr);
}

void FakeGui::RunPreviewLoop() {
  system_.calls.push_back("RunPreviewLoop");
  previewLoopsRun++;
  // A quit posted before the loop runs ends it at once, as the real loops do (a parent
  // destroyed while the preview was set up).
  while (!quitPosted_) {
    if (!DeliverOne()) Idle("the preview's loop");
  }
  // The quit is consumed here, so the next preview loop starts afresh.
  quitPosted_ = false;
}

void FakeGui::UnregisterPreviewClass() {
  system_.calls.push_back("UnregisterPreviewClass");
  previewClassRegistered = false;
}

void FakeGui::Repainted(FakeSurface& image) {
  repaints++;
  // The screen is rebuilt only when size or format differ, so onRepaint sees the same surface
  // object across matching repaints.
  if (!screen || screen->Width() != image.Width() || screen->Height() != image.Height() ||
      screen->Format() != image.Format()) {
    screen = std::make_unique<FakeSurface>(graphics_, image.Format(), image.Width(), image.Height());
  }
  for (int32_t y = 0; y < image.Height(); ++y) {
    // Copies only the pixel bytes of each row, one row at a time through Row(y).
    std::copy(image.Row(y), image.Row(y) + static_cast<size_t>(image.Width()) * image.BytesPerPixel(),
              screen->Row(y));
  }
  if (onRepaint) onRepaint(*screen);
}

}  // namespace velmora::fake
