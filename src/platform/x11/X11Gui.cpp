#include "platform/x11/X11Gui.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/common/WorkArea.h"
#include "platform/x11/PixelGraphics.h"
#include "platform/x11/PlainBox.h"
#include "platform/x11/Ready.h"
#include "platform/x11/XConnection.h"

namespace velmora::x11 {
namespace {

// The client area of the main window in its settings look, and the parts of the dialog.
constexpr int kClientWidth = 397;
constexpr int kClientHeight = 203;
// Longest wait for the X server to show the re-made show window, and for the keys that
// closed a menu or a box over the show to come up.
constexpr int kExposeWaitMs = 3000;
constexpr int kKeysUpWaitMs = 1000;
// Longest wait for a window manager to frame the dialog.
constexpr int kFrameWaitMs = 1000;

const QEvent::Type kFormEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class FormEvent : public QEvent {
 public:
  explicit FormEvent(FormMessage message) : QEvent(kFormEventType), message_(message) {}
  FormMessage Message() const { return message_; }

 private:
  FormMessage message_;
};

// The work area of the primary screen: the screen less the desktop's panels.
Rect WorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect a = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 640, 480);
  return Rect{a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
}

// Keeps a box (and the frame the window manager gives it) inside the work area: centred
// there, and no larger than the area.
class KeepInWorkArea : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Resize) return false;
    auto* window = static_cast<QWidget*>(object);
    if (placing_) return false;
    placing_ = true;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const WindowFit fit = FitInWorkArea(WorkArea(), inner.width(), inner.height(), frame.width() - inner.width(),
                                        frame.height() - inner.height());
    if (fit.scale < 1.0) window->resize(fit.clientWidth, fit.clientHeight);
    window->move(fit.left, fit.top);
    placing_ = false;
    return false;
  }

 private:
  bool placing_ = false;
};

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// Drops the input events the show must not act on (see X11Gui::DropsInput).
class InputGate : public QObject {
 public:
  explicit InputGate(X11Gui& gui) : gui_(gui) {}

  // A key held down (the Esc that opened the menu) repeats after a while: the repeats are no
  // new keys. Qt does not always tell them: X reports a repeat either as a press of a key
  // already down, or as a release and a press of the same time. So the keys are followed here.
  bool IsRepeat(const QKeyEvent& key) {
    if (key.isAutoRepeat()) return true;
    const quint64 time = key.timestamp();
    auto it = keys_.find(key.nativeScanCode());
    if (key.type() == QEvent::KeyRelease) {
      if (it != keys_.end()) {
        it->second.down = false;
        it->second.releasedAt = time;
      }
      return false;
    }
    if (it != keys_.end()) {
      KeyState& k = it->second;
      if (k.down && time != k.pressedAt) return true;
      if (!k.down && time == k.releasedAt) {
        k.down = true;
        return true;
      }
    }
    keys_[key.nativeScanCode()] = KeyState{time, 0, true};
    return false;
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (!gui_.ShowLook() || !IsInputEvent(event->type())) return false;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsRepeat(*key)) return true;
    }
    return gui_.DropsInput(static_cast<QInputEvent*>(event)->timestamp());
  }

 private:
  X11Gui& gui_;
  struct KeyState {
    quint64 pressedAt = 0;
    quint64 releasedAt = 0;
    bool down = false;
  };
  std::map<quint32, KeyState> keys_;
};

// Tells a driver when a menu or a box is really there.
class ShownNotice : public QObject {
 public:
  explicit ShownNotice(std::string line) : line_(std::move(line)) {}
  bool eventFilter(QObject*, QEvent* event) override {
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
  explicit X11PopupMenu(X11Gui& gui) : gui_(gui) {}
  void InsertItem(uint32_t position, const MenuItem& item) override {
    const size_t at = std::min<size_t>(position, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
  }
  uint32_t Track(int32_t x, int32_t y, WindowId owner) override;

 private:
  X11Gui& gui_;
  std::vector<MenuItem> items_;
};

}  // namespace

// ---- The main window ---------------------------------------------------------------------------

// The link label: reports clicks.
class LinkLabel : public QLabel {
 public:
  LinkLabel(const QString& text, QWidget* parent, X11Gui& gui) : QLabel(text, parent), gui_(gui) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && gui_.Events()) {
      gui_.Events()->labURLClick();
    }
  }

 private:
  X11Gui& gui_;
};

// The image control of the show window: a canvas over the window's own pixels, put on the
// screen by a repaint of what changed since the previous one.
class X11ImageControl : public ImageControl {
 public:
  X11ImageControl(QWidget* form, int32_t width, int32_t height, int32_t depth)
      : image_(width, height, QImage::Format_RGB32), canvas_(*this, depth), view_(new View(form, image_)) {
    image_.fill(Qt::black);
    canvas_.SetSurface(PixelSurface{image_.bits(), static_cast<ptrdiff_t>(image_.bytesPerLine()), width, height});
    view_->setGeometry(0, 0, width, height);
    view_->show();
  }
  Canvas& GetCanvas() override { return canvas_; }
  void Repaint() override {
    if (dirty_.isEmpty()) return;
    const QRect r = dirty_;
    dirty_ = QRect();
    view_->repaint(r);
  }
  // Everything again, after a menu or a box over the show went away.
  void RepaintAll() {
    dirty_ = QRect();
    view_->repaint();
  }

 private:
  class View : public QWidget {
   public:
    View(QWidget* parent, const QImage& image) : QWidget(parent), image_(image) {
      setAttribute(Qt::WA_OpaquePaintEvent);
      setAttribute(Qt::WA_NoSystemBackground);
    }

   protected:
    void paintEvent(QPaintEvent* event) override {
      QPainter painter(this);
      painter.drawImage(event->rect(), image_, event->rect());
    }

   private:
    const QImage& image_;
  };
  class Pixels : public PixelCanvas {
   public:
    Pixels(X11ImageControl& owner, int32_t depth) : PixelCanvas(depth), owner_(owner) {}

   protected:
    void Changed(const Rect& r) override {
      owner_.dirty_ |= QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

   private:
    X11ImageControl& owner_;
  };

  QImage image_;
  Pixels canvas_;
  View* view_;  // owned by the form
  QRect dirty_;
};

class MainWindow : public QDialog {
 public:
  explicit MainWindow(X11Gui& gui) : gui_(gui) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(kDesignFontPixels);
    setFont(font);
    setWindowTitle(QStringLiteral("-"));

    boxDelay = new QGroupBox(QStringLiteral("Delay"), this);
    boxDelay->setGeometry(12, 5, 373, 81);
    boxDelay->hide();
    label1 = new QLabel(QStringLiteral("Delay between images (in seconds)"), boxDelay);
    label1->move(20, 24);
    label1->adjustSize();  // a label takes the size of its text
    scrWait = new QScrollBar(Qt::Horizontal, boxDelay);
    scrWait->setGeometry(20, 44, 276, 16);
    scrWait->setRange(0, 100);
    scrWait->setSingleStep(1);
    scrWait->setPageStep(1);
    scrWait->setValue(0);
    panWait = new QLabel(QString(), boxDelay);
    panWait->setGeometry(308, 42, 44, 22);
    panWait->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panWait->setLineWidth(1);
    panWait->setAlignment(Qt::AlignCenter);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(221, 160, 80, 28);
    btnOK->setDefault(true);
    btnOK->hide();
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(301, 160, 80, 28);
    btnCancel->hide();

    boxHomePage = new QGroupBox(QStringLiteral("Home page"), this);
    boxHomePage->setGeometry(12, 90, 373, 53);
    boxHomePage->hide();
    labURL = new LinkLabel(QStringLiteral("labURL"), boxHomePage, gui);
    labURL->setGeometry(20, 24, 36, 13);

    // Named as the shell names them, for whoever looks at the window from outside.
    boxDelay->setObjectName(QStringLiteral("boxDelay"));
    label1->setObjectName(QStringLiteral("Label1"));
    scrWait->setObjectName(QStringLiteral("scrWait"));
    panWait->setObjectName(QStringLiteral("panWait"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    boxHomePage->setObjectName(QStringLiteral("boxHomePage"));
    labURL->setObjectName(QStringLiteral("labURL"));
    setObjectName(QStringLiteral("frmMain"));

    // The design, for a dialog scaled down to fit a small screen.
    for (QWidget* child : findChildren<QWidget*>()) designGeometry_[child] = child->geometry();

    setTabOrder(scrWait, btnOK);
    setTabOrder(btnOK, btnCancel);

    QObject::connect(scrWait, &QScrollBar::valueChanged, this, [this](int) {
      if (gui_.Events()) gui_.Events()->scrWaitChange();
    });
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] {
      if (gui_.Events()) gui_.Events()->btnOKClick();
    });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] {
      if (gui_.Events()) gui_.Events()->btnCancelClick();
    });
  }

  QGroupBox* boxDelay;
  QLabel* label1;
  QScrollBar* scrWait;
  QLabel* panWait;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QGroupBox* boxHomePage;
  LinkLabel* labURL;
  bool remaking = false;  // the window is being re-made for the show: no show report

  // Scales the client part, the controls' places and sizes and the font, from the design;
  // 1 is the design itself.
  void ScaleTo(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    auto scaled = [scale](int v) { return static_cast<int>(v * scale); };
    QFont f = font();
    f.setPixelSize(std::max(scaled(kDesignFontPixels), 1));
    setFont(f);
    for (const auto& [child, r] : designGeometry_) {
      child->setGeometry(scaled(r.x()), scaled(r.y()), std::max(scaled(r.width()), 1), std::max(scaled(r.height()), 1));
    }
    // A label is as large as its text in the font now in use.
    label1->adjustSize();
    labURL->adjustSize();
  }
  double Scale() const { return scale_; }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != kFormEventType) return QDialog::event(event);
    const FormMessage message = static_cast<FormEvent*>(event)->Message();
    if (gui_.HoldsFormMessages()) {
      gui_.Held(message);
    } else if (message == FormMessage::Startup) {
      if (gui_.Events() && !gui_.IsFormClosed()) gui_.Events()->UMStartup();
    } else {
      close();
    }
    return true;
  }

  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !remaking && gui_.Events() && !gui_.IsFormClosed()) gui_.Events()->FormShow();
  }

  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (gui_.IsFormClosed()) return;
    if (gui_.Events()) gui_.Events()->FormClose();
    gui_.FormClosed();
    Ready("form-closed");
    // Closing the main window ends the application, and with it every loop that runs.
    QCoreApplication::exit(0);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // The show takes its keys from the input watch alone.
    if (gui_.ShowLook()) return;
    QDialog::keyPressEvent(event);
  }

  // Esc: the cancel button, when it is there.
  void reject() override {
    if (!gui_.ShowLook() && btnCancel->isVisible()) btnCancel->click();
  }

  void paintEvent(QPaintEvent* event) override {
    if (!gui_.ShowLook()) {
      QDialog::paintEvent(event);
      return;
    }
    QPainter(this).fillRect(event->rect(), Qt::black);
  }

 private:
  static constexpr int kDesignFontPixels = 11;
  X11Gui& gui_;
  std::map<QWidget*, QRect> designGeometry_;
  double scale_ = 1.0;
};

// The main form as the shell sees it.
class X11Form : public MainForm {
 public:
  explicit X11Form(X11Gui& gui) : gui_(gui), window_(new MainWindow(gui)), canvas_(gui.Graphics().ScreenDepth()) {
    canvas_.SetSurface(PixelSurface{canvasPixel_, 4, 1, 1});
  }
  ~X11Form() override {
    image_.reset();
    delete window_;
  }

  MainWindow& Window() { return *window_; }
  X11ImageControl* Image() { return image_.get(); }
  bool Collapsed() const { return collapsed_; }
  bool DialogLook() const { return !collapsed_ && !gui_.ShowLook(); }

  void ShowAtStart() {
    // Qt cannot paint on such a display: the window is shown to the program (its show and
    // close notices come as ever) but never reaches the screen.
    if (!gui_.QtPaints()) window_->setAttribute(Qt::WA_DontShowOnScreen);
    Place();
    window_->show();
    // Again with its frame, once the window manager has put one around it.
    WaitForFrame();
    Place();
  }

  // The client part centred in the work area with the frame around it, scaled down where the
  // design does not fit.
  void Place() {
    const Frame f = FrameOf();
    const WindowFit fit =
        FitInWorkArea(WorkArea(), kClientWidth, kClientHeight, f.left + f.right, f.top + f.bottom);
    window_->ScaleTo(fit.scale);
    window_->setFixedSize(fit.clientWidth, fit.clientHeight);
    window_->setGeometry(fit.left + f.left, fit.top + f.top, fit.clientWidth, fit.clientHeight);
  }

  // ---- MainForm ----
  WindowId Handle() override { return static_cast<WindowId>(window_->winId()); }

  Bounds GetBounds() override {
    if (collapsed_) return collapsedBounds_;
    const Frame f = FrameOf();
    const QRect inner = window_->geometry();
    return Bounds{inner.x() - f.left, inner.y() - f.top, inner.width() + f.left + f.right,
                  inner.height() + f.top + f.bottom};
  }

  void SetBounds(const Bounds& b) override {
    if (b.width <= 0 || b.height <= 0) {
      // Collapsed: Qt takes a window of no size off the screen and keeps it shown.
      window_->setMinimumSize(0, 0);
      window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      window_->setGeometry(b.left, b.top, 0, 0);
      collapsed_ = true;
      collapsedBounds_ = Bounds{b.left, b.top, std::max(b.width, 0), std::max(b.height, 0)};
      return;
    }
    const bool wasCollapsed = collapsed_;
    collapsed_ = false;
    if (wasCollapsed && !gui_.ShowLook() && !gui_.QtPaints()) {
      // The settings dialog would be a black window that cannot be used: the program ends
      // instead, once the boxes that come with the dialog were seen.
      gui_.PostToForm(FormMessage::Close);
    }
    const Frame f = FrameOf();
    const int width = std::max(1, b.width - f.left - f.right);
    const int height = std::max(1, b.height - f.top - f.bottom);
    window_->setFixedSize(width, height);
    window_->setGeometry(b.left + f.left, b.top + f.top, width, height);
    // Whatever would stick out of the work area is placed anew.
    const Rect a = WorkArea();
    if (!gui_.ShowLook() &&
        (b.left < a.left || b.top < a.top || b.left + b.width > a.right || b.top + b.height > a.bottom)) {
      Place();
    }
    if (wasCollapsed && !gui_.ShowLook()) {
      // Without a window manager nothing else makes it the window that gets the keys.
      window_->activateWindow();
      window_->raise();
      window_->scrWait->setFocus();
    }
  }

  void SetCaption(const std::string& caption) override { window_->setWindowTitle(Utf8(caption)); }
  Canvas& GetCanvas() override { return canvas_; }

  void ShowControl(FormControl control) override {
    switch (control) {
      case FormControl::boxDelay:
        window_->boxDelay->show();
        break;
      case FormControl::boxHomePage:
        window_->boxHomePage->show();
        break;
      case FormControl::btnOK:
        window_->btnOK->show();
        break;
      case FormControl::btnCancel:
        window_->btnCancel->show();
        break;
    }
  }
  void SetScrollMin(int32_t min) override { window_->scrWait->setMinimum(min); }
  void SetScrollMax(int32_t max) override { window_->scrWait->setMaximum(max); }
  void SetScrollSteps(int32_t smallChange, int32_t largeChange) override {
    window_->scrWait->setSingleStep(smallChange);
    window_->scrWait->setPageStep(largeChange);
  }
  void SetScrollPosition(int32_t position) override { window_->scrWait->setValue(position); }
  int32_t ScrollPosition() override { return window_->scrWait->value(); }
  void SetPanelText(const std::string& text) override {
    window_->panWait->setText(Utf8(text));
    if (ReadyWanted()) Ready("panel " + text);
  }
  void SetLinkLabel(const std::string& caption) override {
    LinkLabel* link = window_->labURL;
    link->setText(Utf8(caption));
    QFont font = link->font();
    font.setBold(true);
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
    link->adjustSize();
  }

  void BecomeShowWindow() override {
    gui_.SetShowLook();
    MainWindow& w = *window_;
    collapsed_ = false;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                         : QRect(0, 0, 640, 480);
    w.remaking = true;
    // Out of the collapsed state first: Qt keeps a window that had no size off the screen
    // through the re-making otherwise.
    w.setMinimumSize(0, 0);
    w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w.setGeometry(screen);
    // Managed full-screen under a window manager, so that boxes and menus can stay above it.
    w.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w.setMinimumSize(0, 0);
    w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QPalette palette = w.palette();
    palette.setColor(QPalette::Window, Qt::black);
    w.setPalette(palette);
    w.setAutoFillBackground(true);
    // The geometry first: without a window manager a full-screen request alone keeps the
    // window's old size.
    w.setGeometry(screen);
    w.showFullScreen();
    w.remaking = false;
    WaitUntilExposed();
    w.activateWindow();
    w.raise();
    Ready("show-window");
  }

  ImageControl& CreateImageControl() override {
    const QSize size = window_->size();
    image_ = std::make_unique<X11ImageControl>(window_, size.width(), size.height(), gui_.Graphics().ScreenDepth());
    return *image_;
  }

  void ApplyCursor(bool hidden) {
    if (hidden) {
      window_->setCursor(Qt::BlankCursor);
    } else {
      window_->unsetCursor();
    }
  }

 private:
  // The window manager's frame around the client part: Qt's idea of it where it has one, else
  // what the window manager announced (Qt does not always learn it for a dialog).
  struct Frame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
  };
  // The frame stays known while the window is collapsed (and unframed).
  Frame FrameOf() {
    if (gui_.ShowLook()) return Frame{};  // frameless
    const QRect frame = window_->frameGeometry();
    const QRect inner = window_->geometry();
    Frame f;
    if (frame != inner) {
      frame_ = Frame{inner.x() - frame.x(), frame.right() - inner.right(), inner.y() - frame.y(),
                     frame.bottom() - inner.bottom()};
    } else if (window_->testAttribute(Qt::WA_WState_Created) &&
               gui_.X().FrameExtents(static_cast<WindowId>(window_->winId()), f.left, f.right, f.top, f.bottom) &&
               f.left + f.right + f.top + f.bottom > 0) {
      frame_ = f;
    }
    return frame_;
  }

  // A window manager frames a new window in its own time: the placing waits for that (briefly)
  // so that the frame, title bar included, lands inside the work area too.
  void WaitForFrame() {
    if (!gui_.QtPaints() || !gui_.X().WindowManagerRuns()) return;
    const WindowId id = static_cast<WindowId>(window_->winId());
    int l = 0, r = 0, t = 0, b = 0;
    QElapsedTimer waited;
    waited.start();
    // The start-up that showing the window posted waits for the program's loop.
    gui_.HoldFormMessages(true);
    while (!gui_.X().FrameExtents(id, l, r, t, b) && waited.elapsed() < kFrameWaitMs) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
      QThread::msleep(5);
    }
    gui_.HoldFormMessages(false);
  }

  // The window is mapped by the X server (and a window manager) in its own time; the show's
  // first drawings must not go to a window that is not yet on the screen.
  void WaitUntilExposed() {
    QWindow* handle = window_->windowHandle();
    if (handle == nullptr || handle->isExposed()) return;
    gui_.HoldFormMessages(true);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (handle->isExposed()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(kExposeWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    gui_.HoldFormMessages(false);
  }

  X11Gui& gui_;
  MainWindow* window_;  // owned; deleted after the image control's view
  std::unique_ptr<X11ImageControl> image_;
  PixelCanvas canvas_;
  uint8_t canvasPixel_[4] = {0, 0, 0, 0};
  bool collapsed_ = false;
  Bounds collapsedBounds_;
  Frame frame_;  // the last frame seen
};

namespace {

uint32_t X11PopupMenu::Track(int32_t x, int32_t y, WindowId) {
  X11Form& form = gui_.TheForm();
  QMenu menu(gui_.ShowLook() ? &form.Window() : nullptr);
  for (const MenuItem& item : items_) {
    if (item.separator) {
      menu.addSeparator();
    } else {
      QAction* action = menu.addAction(Utf8(item.text));
      action->setData(item.id);
    }
  }
  ShownNotice notice("menu " + std::to_string(x) + " " + std::to_string(y));
  menu.installEventFilter(&notice);
  gui_.BeginModal();
  QAction* chosen = menu.exec(QPoint(x, y));
  gui_.EndModal();
  const uint32_t id = chosen != nullptr ? chosen->data().toUInt() : 0;
  Ready("menu-done " + std::to_string(id));
  return id;
}

}  // namespace

// ---- The GUI port ------------------------------------------------------------------------------

X11Gui::X11Gui(PixelGraphics& graphics, XConnection& x) : graphics_(graphics), x_(x) {
  inputGate_ = new InputGate(*this);
  qApp->installEventFilter(inputGate_);
}

X11Gui::~X11Gui() {
  xNotifier_.reset();
  form_.reset();
  if (qApp != nullptr) qApp->removeEventFilter(inputGate_);
  delete inputGate_;
}

bool X11Gui::QtPaints() const { return graphics_.ScreenDepth() >= kLeastQtDepth; }

X11Form& X11Gui::TheForm() {
  if (!form_) form_ = std::make_unique<X11Form>(*this);
  return *form_;
}

MainForm& X11Gui::Form() { return TheForm(); }

void X11Gui::Run(MainFormEvents& events) {
  events_ = &events;
  formClosed_ = false;
  TheForm().ShowAtStart();
  Ready("form-shown");
  QApplication::exec();
  events_ = nullptr;
}

void X11Gui::PostToForm(FormMessage message) {
  QCoreApplication::postEvent(&TheForm().Window(), new FormEvent(message));
}

void X11Gui::HoldFormMessages(bool hold) {
  holdFormMessages_ = hold;
  if (hold) return;
  while (!held_.empty()) {
    PostToForm(held_.front());
    held_.pop_front();
  }
}

void X11Gui::ProcessMessages() {
  QCoreApplication::processEvents();
  if (showLook_) Ready("messages");
}

bool X11Gui::DropsInput(uint64_t timestamp) const {
  if (!modalOpen_) return true;
  // X server times wrap after 49 days: compare by difference. Events Qt makes up itself
  // carry no time and are kept.
  return timestamp != 0 && static_cast<int32_t>(static_cast<uint32_t>(timestamp) - fence_) < 0;
}

void X11Gui::BeginModal() {
  if (showLook_) fence_ = x_.ServerTime();
  modalOpen_ = true;
}

void X11Gui::EndModal() {
  modalOpen_ = false;
  if (!showLook_) return;
  // The key that chose an entry or closed a box is still down when the loop ends; the input
  // watch must not take it for a new key.
  QElapsedTimer waited;
  waited.start();
  while (x_.AnyKeyDown() && waited.elapsed() < kKeysUpWaitMs) QThread::msleep(10);
  if (modalDone) modalDone();
  // The show does not handle window messages while it waits: repaint what the menu or box
  // covered now.
  if (form_ && form_->Image()) form_->Image()->RepaintAll();
}

int32_t X11Gui::ShowBox(QWidget* parent, const std::string& text, const std::string& caption, uint32_t flags) {
  // The words reach a user who cannot see the screen's box as well, and on a display that
  // Qt cannot paint on, Xlib draws the box.
  if (!QtPaints()) {
    std::string words = text;
    for (size_t at = 0; (at = words.find('\r', at)) != std::string::npos;) words.erase(at, 1);
    std::fprintf(stderr, "velmora: %s\n", words.c_str());
    std::fflush(stderr);
    Ready("box " + caption);
    ShowPlainBox(caption, text, flags);
    Ready("box-done");
    return kIdOk;
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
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
  if (parent == nullptr) box.setWindowModality(Qt::ApplicationModal);
  // Ctrl+C copies the box as a Windows message box does: title, text and button.
  const QString rule = QStringLiteral("---------------------------\n");
  QShortcut copy(QKeySequence::Copy, &box);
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
  if (form_ && (form_->DialogLook() || showLook_)) parent = &form_->Window();
  return ShowBox(parent, text, caption, flags);
}

int32_t X11Gui::MessageBoxFor(WindowId owner, const std::string& text, const std::string& caption, uint32_t flags) {
  QWidget* parent = nullptr;
  if (form_ && owner != 0 && owner == form_->Handle() && (form_->DialogLook() || showLook_)) {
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
  if (x_.SetRootBackground(picture)) Ready("root-background " + bmpPath);
}

std::unique_ptr<PopupMenu> X11Gui::CreatePopupMenu() { return std::make_unique<X11PopupMenu>(*this); }

int32_t X11Gui::ShowCursor(bool show) {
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
  return true;
}

int32_t X11Gui::ScreenWidth() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

int32_t X11Gui::ScreenHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

WindowId X11Gui::FindWindowByTitle(const std::string& title) { return x_.FindWindowByTitle(title); }

bool X11Gui::GetWindowRect(WindowId window, Rect& r) { return x_.WindowRect(window, r); }

std::unique_ptr<WindowCanvas> X11Gui::GetWindowCanvas(WindowId window) {
  if (window == 0 || window != previewChild_) return nullptr;
  return std::make_unique<X11WindowCanvas>(x_, window, previewWidth_, previewHeight_, graphics_.ScreenDepth());
}

void X11Gui::RegisterPreviewClass(PreviewWindowProc& proc) { previewProc_ = &proc; }

WindowId X11Gui::CreatePreviewWindow(WindowId parent, int32_t width, int32_t height) {
  if (previewProc_ == nullptr) return 0;
  const WindowId child = x_.CreateChild(parent, width, height);
  if (child == 0) return 0;
  previewChild_ = child;
  previewWidth_ = width;
  previewHeight_ = height;
  Ready("preview-window " + std::to_string(child));
  // Qt's loops watch the connection: its events are handled whenever one arrives, and before
  // any loop waits (Xlib may have read them off the socket already).
  if (!xNotifier_) {
    xNotifier_ = std::make_unique<QSocketNotifier>(x_.Descriptor(), QSocketNotifier::Read);
    QObject::connect(xNotifier_.get(), &QSocketNotifier::activated, [this] { DrainX(); });
  }
  if (!drainOnBlock_) {
    drainOnBlock_ = true;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, xNotifier_.get(),
                     [this] { DrainX(); });
  }
  return child;
}

void X11Gui::DrainX() {
  if (draining_) return;
  draining_ = true;
  x_.Drain([this](const WindowNews& news) {
    if (previewProc_ == nullptr || news.window != previewChild_) return;
    if (news.kind == WindowNews::Exposed) {
      X11WindowCanvas paint(x_, previewChild_, previewWidth_, previewHeight_, graphics_.ScreenDepth());
      previewProc_->Handle(previewChild_, PreviewMessage::Paint, &paint.GetCanvas());
      Ready("preview-paint");
    } else {
      const WindowId child = previewChild_;
      previewChild_ = 0;
      previewProc_->Handle(child, PreviewMessage::Destroy, nullptr);
    }
  });
  draining_ = false;
}

void X11Gui::RunPreviewLoop() {
  if (formClosed_) return;
  DrainX();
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
  if (previewLoop_ != nullptr) previewLoop_->quit();
}

void X11Gui::UnregisterPreviewClass() {
  previewProc_ = nullptr;
  if (previewChild_ != 0) x_.DestroyWindow(previewChild_);
  previewChild_ = 0;
  xNotifier_.reset();
  drainOnBlock_ = false;
}

}  // namespace velmora::x11
