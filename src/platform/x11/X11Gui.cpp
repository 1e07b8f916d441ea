/*
 * Implements the GUI port on top of Qt widgets and a separate Xlib connection. The main form is
 * built lazily and shares one GuiState with the InputGate. Run hands control to Qt's application
 * loop. Menus, boxes and the folder chooser are bracketed by BeginModal and EndModal so the gate
 * sees their lifetime, and each reports its steps through Ready lines. The preview child lives on
 * the XConnection: a socket notifier and the dispatcher's aboutToBlock signal both call DrainX,
 * which turns expose and destroy news into Paint and Destroy messages. RunPreviewLoop runs a
 * nested loop that PostQuit ends, even when the quit arrives before the loop starts.
 */
#include "platform/x11/X11Gui.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/common/WorkArea.h"
#include "platform/x11/GuiState.h"
#include "platform/x11/InputGate.h"
#include "platform/x11/X11Graphics.h"
#include "platform/x11/PlainBox.h"
#include "platform/x11/Ready.h"
#include "platform/x11/X11Form.h"
#include "platform/x11/XConnection.h"

namespace velmora::x11 {
namespace {

// Keeps a box (and the frame the window manager gives it) inside the work area: centred
// there, and no larger than the area.
class KeepInWorkArea : public QObject {
 public:
  // Only Show and Resize matter, and false is returned so the box still handles every event
  // itself.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Resize) return false;
    auto* window = static_cast<QWidget*>(object);
    // resize and move below raise further events on this window; the flag stops that re-entry from
    // recursing.
    if (placing_) return false;
    placing_ = true;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // The border sizes are frame minus inner: a 420x330 frame around a 400x300 client gives 20 and
    // 30.
    const WindowFit fit = FitInWorkArea(WorkArea(), inner.width(), inner.height(), frame.width() - inner.width(),
                                        frame.height() - inner.height());
    // The client is shrunk only when it does not fit (scale below 1); it is moved every time.
    if (fit.scale < 1.0) window->resize(fit.clientWidth, fit.clientHeight);
    window->move(fit.left, fit.top);
    placing_ = false;
    return false;
  }

 private:
  bool placing_ = false;
};

// Tells a driver when a menu or a box is really there.
class ShownNotice : public QObject {
 public:
  explicit ShownNotice(std::string line) : line_(std::move(line)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // told_ limits the Ready line to the first Show, even if the window is shown again.
    if (event->type() == QEvent::Show && !told_) {
      told_ = true;
      Ready(line_);
    }
    return false;
  }

 private:
  std::string line_;
  bool told_ = false;
};

// A canvas whose drawings go straight to an X window (the preview's child).
class X11WindowCanvas : public WindowCanvas {
 public:
  // The body runs after every member is built, so SetSurface sees the allocated, zero-filled
  // (black) buffer: rows run top-down, and a 200x100 window gets 80000 bytes with a step of 800.
  X11WindowCanvas(XConnection& x, WindowId window, int32_t width, int32_t height, int32_t depth)
      : canvas_(*this, depth), x_(x), window_(window), pixels_(static_cast<size_t>(width) * height * 4, 0) {
    canvas_.SetSurface(PixelSurface{pixels_.data(), static_cast<ptrdiff_t>(width) * 4, width, height});
  }
  velmora::Canvas& GetCanvas() override { return canvas_; }

 private:
  class Pixels : public PixelCanvas {
   public:
    Pixels(X11WindowCanvas& owner, int32_t depth) : PixelCanvas(depth), owner_(owner) {}

   protected:
    // Each drawn rectangle goes to the window at once, with the whole surface passed so PutPixels
    // can find the rectangle's rows.
    void Changed(const Rect& r) override {
      const PixelSurface& s = Surface();
      owner_.x_.PutPixels(owner_.window_, s.top, s.step, s.width, s.height, r);
    }

   private:
    X11WindowCanvas& owner_;
  };

  Pixels canvas_;
  XConnection& x_;
  WindowId window_;
  std::vector<uint8_t> pixels_;
};

class X11PopupMenu : public PopupMenu {
 public:
  using Tracker = std::function<uint32_t(const std::vector<MenuItem>&, int32_t, int32_t)>;
  explicit X11PopupMenu(Tracker track) : track_(std::move(track)) {}
  void InsertItem(uint32_t position, const MenuItem& item) override {
    // A position past the end appends: with 3 items, position 0xFFFFFFFF inserts at index 3.
    const size_t at = std::min<size_t>(position, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
  }
  // The owner window is ignored; the tracker gets only the items and the screen point.
  uint32_t Track(int32_t x, int32_t y, WindowId) override { return track_(items_, x, y); }

 private:
  Tracker track_;
  std::vector<MenuItem> items_;
};

}  // namespace

// ---- The GUI port ------------------------------------------------------------------------------

X11Gui::X11Gui(X11Graphics& graphics, XConnection& x)
    : graphics_(graphics), x_(x), state_(std::make_unique<GuiState>()) {
  // Whether Qt paints is decided once, from the screen depth.
  state_->qtPaints = graphics_.ScreenDepth() >= kLeastQtDepth;
  gate_ = std::make_unique<InputGate>(*state_, x_);
}

// The notifier goes first so its lambdas, which capture this, cannot fire mid-teardown; the form
// and the gate, both built on *state_, go before state_.
X11Gui::~X11Gui() {
  xNotifier_.reset();
  form_.reset();
  gate_.reset();
}

X11Form& X11Gui::TheForm() {
  if (!form_) form_ = std::make_unique<X11Form>(*state_, x_, graphics_.ScreenDepth());
  return *form_;
}

MainForm& X11Gui::Form() { return TheForm(); }

bool X11Gui::IsFormClosed() const { return state_->formClosed; }

bool X11Gui::DropsInput(uint64_t timestamp) const { return gate_->Drops(timestamp); }

// Blocks in Qt's loop until the application quits; events is cleared afterwards so nothing reaches
// the caller's object once Run returns.
void X11Gui::Run(MainFormEvents& events) {
  state_->events = &events;
  state_->formClosed = false;
  TheForm().ShowAtStart();
  Ready("form-shown");
  QApplication::exec();
  state_->events = nullptr;
}

void X11Gui::PostToForm(FormMessage message) { TheForm().Post(message); }

void X11Gui::ProcessMessages() {
  QCoreApplication::processEvents();
  if (state_->showLook) Ready("messages");
}

void X11Gui::BeginModal() { gate_->BeginModal(); }

void X11Gui::EndModal() {
  // When the gate's EndModal returns false, neither modalDone nor the repaint runs.
  if (!gate_->EndModal()) return;
  if (modalDone) modalDone();
  // The show does not handle window messages while it waits: repaint what the menu or box
  // covered now.
  if (form_) form_->RepaintImage();
}

uint32_t X11Gui::TrackMenu(const std::vector<MenuItem>& items, int32_t x, int32_t y) {
  X11Form& form = TheForm();
  // The menu is parented to the form window only in the show look.
  QMenu menu(state_->showLook ? &form.Window() : nullptr);
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu.addSeparator();
    } else {
      QAction* action = menu.addAction(Utf8(item.text));
      // The item id rides in the action's data; a menu closed without a choice yields a null
      // action and so id 0.
      action->setData(item.id);
    }
  }
  // notice lives on the stack until after exec, so it outlasts the menu's Show.
  ShownNotice notice("menu " + std::to_string(x) + " " + std::to_string(y));
  menu.installEventFilter(&notice);
  BeginModal();
  QAction* chosen = menu.exec(QPoint(x, y));
  EndModal();
  const uint32_t id = chosen != nullptr ? chosen->data().toUInt() : 0;
  Ready("menu-done " + std::to_string(id));
  return id;
}

int32_t X11Gui::ShowBox(QWidget* parent, const std::string& text, const std::string& caption, uint32_t flags) {
  // The words reach a user who cannot see the screen's box as well, and on a display that
  // Qt cannot paint on, Xlib draws the box.
  if (!state_->qtPaints) {
    std::string words = text;
    // Carriage returns are dropped before printing: "a\r\nb" prints as "a\nb".
    for (size_t at = 0; (at = words.find('\r', at)) != std::string::npos;) words.erase(at, 1);
    std::fprintf(stderr, "velmora: %s\n", words.c_str());
    std::fflush(stderr);
    Ready("box " + caption);
    // The plain box answers OK, whatever flags were asked for.
    ShowPlainBox(caption, text, flags);
    Ready("box-done");
    return kIdOk;
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Only the 0xF0 bits choose the icon; any value without a case gets no icon.
  switch (flags & 0xF0u) {
    case kMbIconError:
      icon = QMessageBox::Critical;
      break;
    case kMbIconWarning:
      icon = QMessageBox::Warning;
      break;
    case kMbIconInformation:
      icon = QMessageBox::Information;
      break;
    case 0x20:
      icon = QMessageBox::Question;
      break;
    default:
      break;
  }
  QString body = Utf8(text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(icon, Utf8(caption), body, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Without a parent, the box blocks input to every window of the application.
  if (parent == nullptr) box.setWindowModality(Qt::ApplicationModal);
  // Ctrl+C copies the box as a Windows message box does: title, text and button.
  const QString rule = QStringLiteral("---------------------------\n");
  QShortcut copy(QKeySequence::Copy, &box);
  // The lambda holds rule and box by reference; copy is declared after them, so it is destroyed
  // first. A box titled "T" with text "Hi" copies rule, T, rule, Hi, rule, OK, rule, one per line.
  QObject::connect(&copy, &QShortcut::activated, &box, [&] {
    QGuiApplication::clipboard()->setText(rule + box.windowTitle() + QStringLiteral("\n") + rule + box.text() +
                                          QStringLiteral("\n") + rule + QStringLiteral("OK\n") + rule);
  });
  ShownNotice notice("box " + caption);
  box.installEventFilter(&notice);
  KeepInWorkArea keep;
  box.installEventFilter(&keep);
  BeginModal();
  box.exec();
  EndModal();
  Ready("box-done");
  // A box with only an OK button answers OK, however it was closed.
  return kIdOk;
}

int32_t X11Gui::ApplicationMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  QWidget* parent = nullptr;
  // The form window becomes the parent only if the form exists and shows the dialog or show look.
  if (form_ && (form_->DialogLook() || state_->showLook)) parent = &form_->Window();
  return ShowBox(parent, text, caption, flags);
}

int32_t X11Gui::MessageBoxFor(WindowId owner, const std::string& text, const std::string& caption, uint32_t flags) {
  QWidget* parent = nullptr;
  // owner 0 never matches, so such boxes stay unparented.
  if (form_ && owner != 0 && owner == form_->Handle() && (form_->DialogLook() || state_->showLook)) {
    parent = &form_->Window();
  }
  return ShowBox(parent, text, caption, flags);
}

WindowId X11Gui::ActiveWindow() {
  QWidget* active = QApplication::activeWindow();
  return active != nullptr ? static_cast<WindowId>(active->winId()) : 0;
}

void X11Gui::SetRootBackground(const std::string& bmpPath) {
  const QImage picture(Utf8(bmpPath));
  // The Ready line is written only when the connection reports success.
  if (x_.SetRootBackground(picture)) Ready("root-background " + bmpPath);
}

std::string X11Gui::ChooseFolder(const std::string& start) {
  QWidget* parent = form_ && form_->DialogLook() ? &form_->Window() : nullptr;
  QString from = Utf8(start);
  // An empty start, or one that is not a directory, falls back to the home folder.
  if (from.isEmpty() || !QFileInfo(from).isDir()) from = QDir::homePath();
  BeginModal();
  Ready("chooser-open");
  const QString chosen = QFileDialog::getExistingDirectory(parent, QStringLiteral("Photos folder"), from,
                                                           QFileDialog::ShowDirsOnly);
  EndModal();
  Ready("chooser-done");
  // A cancelled dialog gives an empty QString and so an empty string.
  return chosen.toUtf8().toStdString();
}

std::unique_ptr<PopupMenu> X11Gui::CreatePopupMenu() {
  // The tracker captures this, so a menu must not be tracked after this port is gone.
  return std::make_unique<X11PopupMenu>(
      [this](const std::vector<MenuItem>& items, int32_t x, int32_t y) { return TrackMenu(items, x, y); });
}

int32_t X11Gui::ShowCursor(bool show) {
  // Starts at 0: ShowCursor(false) gives -1 and hides the cursor, and a later ShowCursor(true)
  // gives 0 and shows it again.
  cursorCount_ += show ? 1 : -1;
  // As on Windows: the cursor shows while the display count is 0 or more.
  TheForm().ApplyCursor(cursorCount_ < 0);
  return cursorCount_;
}

void X11Gui::SetCursorPos(int32_t x, int32_t y) { QCursor::setPos(x, y); }

bool X11Gui::GetCursorPos(int32_t& x, int32_t& y) {
  const QPoint p = QCursor::pos();
  x = p.x();
  y = p.y();
  // Always succeeds, since Qt always returns a position.
  return true;
}

int32_t X11Gui::ScreenWidth() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // 0 when Qt has no primary screen.
  return screen != nullptr ? screen->geometry().width() : 0;
}

int32_t X11Gui::ScreenHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

MonitorLayout X11Gui::Monitors() { return MonitorsOf(x_); }

WindowId X11Gui::FindWindowByTitle(const std::string& title) { return x_.FindWindowByTitle(title); }

bool X11Gui::GetWindowRect(WindowId window, Rect& r) { return x_.WindowRect(window, r); }

std::unique_ptr<WindowCanvas> X11Gui::GetWindowCanvas(WindowId window) {
  // Only the current preview child gets a canvas; any other window gets null.
  if (window == 0 || window != previewChild_) return nullptr;
  return std::make_unique<X11WindowCanvas>(x_, window, previewWidth_, previewHeight_, graphics_.ScreenDepth());
}

void X11Gui::RegisterPreviewClass(PreviewWindowProc& proc) { previewProc_ = &proc; }

WindowId X11Gui::CreatePreviewWindow(WindowId parent, int32_t width, int32_t height) {
  if (previewProc_ == nullptr) return 0;
  const WindowId child = x_.CreateChild(parent, width, height);
  // CreateChild's 0 means failure, and the previous child's record is then kept.
  if (child == 0) return 0;
  previewChild_ = child;
  previewWidth_ = width;
  previewHeight_ = height;
  Ready("preview-window " + std::to_string(child));
  // Qt's loops watch the connection: its events are handled whenever one arrives, and before
  // any loop waits (Xlib may have read them off the socket already).
  if (!xNotifier_) {
    // Created once and kept across calls; UnregisterPreviewClass releases it.
    xNotifier_ = std::make_unique<QSocketNotifier>(x_.Descriptor(), QSocketNotifier::Read);
    QObject::connect(xNotifier_.get(), &QSocketNotifier::activated, [this] { DrainX(); });
  }
  if (!drainOnBlock_) {
    drainOnBlock_ = true;
    // The notifier is the connection's context object, so resetting it also drops this connection;
    // drainOnBlock_ is cleared then so the next preview connects again.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, xNotifier_.get(),
                     [this] { DrainX(); });
  }
  return child;
}

void X11Gui::DrainX() {
  // A Paint handler that runs events can reach aboutToBlock or the notifier again; the flag makes
  // such a nested call return at once.
  if (draining_) return;
  draining_ = true;
  x_.Drain([this](const WindowNews& news) {
    if (previewProc_ == nullptr || news.window != previewChild_) return;
    if (news.kind == WindowNews::Exposed) {
      // Each expose builds a fresh, zeroed canvas, so the procedure repaints the whole image, not
      // just the exposed part.
      X11WindowCanvas paint(x_, previewChild_, previewWidth_, previewHeight_, graphics_.ScreenDepth());
      previewProc_->Handle(previewChild_, PreviewMessage::Paint, &paint.GetCanvas());
      Ready("preview-paint");
    } else if (news.kind == WindowNews::Destroyed) {
      // The child is forgotten before Destroy is handled, so nothing in the handler treats it as
      // live; the copy keeps its id for the message.
      const WindowId child = previewChild_;
      previewChild_ = 0;
      previewProc_->Handle(child, PreviewMessage::Destroy, nullptr);
    }
  });
  draining_ = false;
}

void X11Gui::RunPreviewLoop() {
  // Once the form has closed, no preview loop is started.
  if (state_->formClosed) return;
  DrainX();
  // A PostQuit made before this call set quitRequested_ with no loop running, so the loop is
  // skipped; the flag is then cleared so the next call waits again.
  if (!quitRequested_) {
    QEventLoop loop;
    previewLoop_ = &loop;
    loop.exec();
    previewLoop_ = nullptr;
  }
  quitRequested_ = false;
}

void X11Gui::PostQuit() {
  quitRequested_ = true;
  // Ends the nested loop if one is running; otherwise the flag alone carries the request.
  if (previewLoop_ != nullptr) previewLoop_->quit();
}

void X11Gui::UnregisterPreviewClass() {
  previewProc_ = nullptr;
  // The child is destroyed and forgotten, and the notifier's release also cuts the aboutToBlock
  // connection.
  if (previewChild_ != 0) x_.DestroyWindow(previewChild_);
  previewChild_ = 0;
  xNotifier_.reset();
  drainOnBlock_ = false;
}

}  // namespace velmora::x11
