#include "platform/x11/X11Form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <optional>
#include <map>

#include "platform/common/ShowGeometry.h"
#include "platform/common/WorkArea.h"
#include "platform/x11/GuiState.h"
#include "platform/x11/Ready.h"
#include "platform/x11/XConnection.h"

namespace velmora::x11 {
namespace {

// The client area of the main window in its settings look, and the parts of the dialog.
constexpr int kClientWidth = 397;
// The photos folder row above the delay moves the rest of the design down by this much: here
// the user, not a setup program, chooses the folder.
constexpr int kFolderRow = 30;
constexpr int kClientHeight = 203 + kFolderRow;
// Longest wait for the X server to show the re-made show window.
constexpr int kExposeWaitMs = 3000;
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

}  // namespace

// The link label: reports clicks.
class LinkLabel : public QLabel {
 public:
  LinkLabel(const QString& text, QWidget* parent, GuiState& state) : QLabel(text, parent), state_(state) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && state_.events) {
      state_.events->labURLClick();
    }
  }

 private:
  GuiState& state_;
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
  explicit MainWindow(GuiState& state) : state_(state) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(kDesignFontPixels);
    setFont(font);
    setWindowTitle(QStringLiteral("-"));

    labFolder = new QLabel(QStringLiteral("Photos folder:"), this);
    labFolder->move(14, 11);
    labFolder->adjustSize();
    labFolder->hide();
    panFolder = new QLabel(QString(), this);
    panFolder->setGeometry(92, 7, 200, 20);
    panFolder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panFolder->setLineWidth(1);
    panFolder->hide();
    btnChoose = new QPushButton(QStringLiteral("Choose..."), this);
    btnChoose->setGeometry(301, 4, 84, 26);
    btnChoose->hide();

    boxDelay = new QGroupBox(QStringLiteral("Delay"), this);
    boxDelay->setGeometry(12, 5 + kFolderRow, 373, 81);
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
    // Under the bar, inside the group, so that every control of the design keeps its place.
    chkProportions = new QCheckBox(QStringLiteral("Keep each photo's proportions"), boxDelay);
    chkProportions->setGeometry(kProportionsLeft, kProportionsTop, kProportionsWidth, kProportionsHeight);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(221, 160 + kFolderRow, 80, 28);
    btnOK->setDefault(true);
    btnOK->hide();
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(301, 160 + kFolderRow, 80, 28);
    btnCancel->hide();

    boxHomePage = new QGroupBox(QStringLiteral("Home page"), this);
    boxHomePage->setGeometry(12, 90 + kFolderRow, 373, 53);
    boxHomePage->hide();
    labURL = new LinkLabel(QStringLiteral("labURL"), boxHomePage, state);
    labURL->setGeometry(20, 24, 36, 13);

    // Named as the shell names them, for whoever looks at the window from outside.
    boxDelay->setObjectName(QStringLiteral("boxDelay"));
    label1->setObjectName(QStringLiteral("Label1"));
    scrWait->setObjectName(QStringLiteral("scrWait"));
    panWait->setObjectName(QStringLiteral("panWait"));
    chkProportions->setObjectName(QStringLiteral("chkProportions"));
    labFolder->setObjectName(QStringLiteral("labFolder"));
    panFolder->setObjectName(QStringLiteral("panFolder"));
    btnChoose->setObjectName(QStringLiteral("btnChoose"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    boxHomePage->setObjectName(QStringLiteral("boxHomePage"));
    labURL->setObjectName(QStringLiteral("labURL"));
    setObjectName(QStringLiteral("frmMain"));

    // The design, for a dialog scaled down to fit a small screen.
    for (QWidget* child : findChildren<QWidget*>()) designGeometry_[child] = child->geometry();

    setTabOrder(btnChoose, scrWait);
    setTabOrder(scrWait, chkProportions);
    setTabOrder(chkProportions, btnOK);
    setTabOrder(btnOK, btnCancel);

    QObject::connect(scrWait, &QScrollBar::valueChanged, this, [this](int) {
      if (state_.events) state_.events->scrWaitChange();
    });
    QObject::connect(chkProportions, &QCheckBox::toggled, this, [](bool checked) {
      if (ReadyWanted()) Ready(checked ? "proportions 1" : "proportions 0");
    });
    QObject::connect(btnChoose, &QPushButton::clicked, this, [this] {
      if (state_.events) state_.events->btnChooseClick();
    });
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] {
      if (state_.events) state_.events->btnOKClick();
    });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] {
      if (state_.events) state_.events->btnCancelClick();
    });
  }

  QGroupBox* boxDelay;
  QLabel* label1;
  QScrollBar* scrWait;
  QLabel* panWait;
  QCheckBox* chkProportions;
  QLabel* labFolder;
  QLabel* panFolder;
  QPushButton* btnChoose;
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
    labFolder->adjustSize();
    ShowFolder();
  }

  // The folder in its row, elided in the middle where it is longer than the row (the whole
  // path in the tooltip).
  void SetFolder(const QString& folder) {
    folder_ = folder;
    ShowFolder();
  }
  void ShowFolder() {
    const int room = std::max(panFolder->contentsRect().width() - 6, 1);
    panFolder->setText(panFolder->fontMetrics().elidedText(folder_, Qt::ElideMiddle, room));
    panFolder->setToolTip(folder_);
  }
  double Scale() const { return scale_; }
  QString folder_;

  // Form messages that arrive while the window is being re-made wait until it is done.
  void HoldMessages(bool hold) {
    holding_ = hold;
    if (hold) return;
    while (!held_.empty()) {
      QCoreApplication::postEvent(this, new FormEvent(held_.front()));
      held_.pop_front();
    }
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != kFormEventType) return QDialog::event(event);
    const FormMessage message = static_cast<FormEvent*>(event)->Message();
    if (holding_) {
      held_.push_back(message);
    } else if (message == FormMessage::Startup) {
      if (state_.events && !state_.formClosed) state_.events->UMStartup();
    } else {
      close();
    }
    return true;
  }

  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !remaking && state_.events && !state_.formClosed) state_.events->FormShow();
  }

  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (state_.formClosed) return;
    if (state_.events) state_.events->FormClose();
    state_.formClosed = true;
    Ready("form-closed");
    // Closing the main window ends the application, and with it every loop that runs.
    QCoreApplication::exit(0);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // The show takes its keys from the input watch alone.
    if (state_.showLook) return;
    QDialog::keyPressEvent(event);
  }

  // Esc: the cancel button, when it is there.
  void reject() override {
    if (!state_.showLook && btnCancel->isVisible()) btnCancel->click();
  }

  void paintEvent(QPaintEvent* event) override {
    if (!state_.showLook) {
      QDialog::paintEvent(event);
      return;
    }
    QPainter(this).fillRect(event->rect(), Qt::black);
  }

 private:
  static constexpr int kDesignFontPixels = 11;
  // The proportions check box within boxDelay.
  static constexpr int kProportionsLeft = 20;
  static constexpr int kProportionsTop = 62;
  static constexpr int kProportionsWidth = 200;
  static constexpr int kProportionsHeight = 17;
  GuiState& state_;
  std::map<QWidget*, QRect> designGeometry_;
  double scale_ = 1.0;
  bool holding_ = false;
  std::deque<FormMessage> held_;
};

Rect WorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect a = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 640, 480);
  return Rect{a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
}

MonitorLayout MonitorsOf(XConnection& x) {
  if (std::optional<MonitorLayout> several = x.Monitors()) return *several;
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect g = screen != nullptr ? screen->geometry() : QRect(0, 0, 640, 480);
  const Rect r{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
  return MonitorLayout{r, r};
}

// ---- The main form -----------------------------------------------------------------------------

X11Form::X11Form(GuiState& state, XConnection& x, int32_t depth)
    : state_(state), x_(x), depth_(depth), window_(new MainWindow(state)), canvas_(depth) {
  canvas_.SetSurface(PixelSurface{canvasPixel_, 4, 1, 1});
}

X11Form::~X11Form() {
  image_.reset();
  delete window_;
}

QWidget& X11Form::Window() { return *window_; }

bool X11Form::DialogLook() const { return !collapsed_ && !state_.showLook; }

void X11Form::ShowAtStart() {
  // Qt cannot paint on such a display: the window is shown to the program (its show and
  // close notices come as ever) but never reaches the screen.
  if (!state_.qtPaints) window_->setAttribute(Qt::WA_DontShowOnScreen);
  Place();
  window_->show();
  // Again with its frame, once the window manager has put one around it.
  WaitForFrame();
  Place();
}

void X11Form::Post(FormMessage message) { QCoreApplication::postEvent(window_, new FormEvent(message)); }

// The client part centred in the work area with the frame around it, scaled down where the
// design does not fit.
void X11Form::Place() {
  const Frame f = FrameOf();
  const WindowFit fit = FitInWorkArea(WorkArea(), kClientWidth, kClientHeight, f.left + f.right, f.top + f.bottom);
  window_->ScaleTo(fit.scale);
  window_->setFixedSize(fit.clientWidth, fit.clientHeight);
  window_->setGeometry(fit.left + f.left, fit.top + f.top, fit.clientWidth, fit.clientHeight);
}

WindowId X11Form::Handle() { return static_cast<WindowId>(window_->winId()); }

Bounds X11Form::GetBounds() {
  if (collapsed_) return collapsedBounds_;
  const Frame f = FrameOf();
  const QRect inner = window_->geometry();
  return Bounds{inner.x() - f.left, inner.y() - f.top, inner.width() + f.left + f.right,
                inner.height() + f.top + f.bottom};
}

void X11Form::SetBounds(const Bounds& b) {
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
  if (wasCollapsed && !state_.showLook && !state_.qtPaints) {
    // The settings dialog would be a black window that cannot be used: the program ends
    // instead, once the boxes that come with the dialog were seen.
    Post(FormMessage::Close);
  }
  const Frame f = FrameOf();
  const int width = std::max(1, b.width - f.left - f.right);
  const int height = std::max(1, b.height - f.top - f.bottom);
  window_->setFixedSize(width, height);
  window_->setGeometry(b.left + f.left, b.top + f.top, width, height);
  // Whatever would stick out of the work area is placed anew.
  const Rect a = WorkArea();
  if (!state_.showLook &&
      (b.left < a.left || b.top < a.top || b.left + b.width > a.right || b.top + b.height > a.bottom)) {
    Place();
  }
  if (wasCollapsed && !state_.showLook) {
    // Without a window manager nothing else makes it the window that gets the keys.
    window_->activateWindow();
    window_->raise();
    window_->scrWait->setFocus();
  }
}

void X11Form::SetCaption(const std::string& caption) { window_->setWindowTitle(Utf8(caption)); }

void X11Form::ShowControl(FormControl control) {
  switch (control) {
    case FormControl::boxDelay:
      window_->boxDelay->show();
      window_->labFolder->show();
      window_->panFolder->show();
      window_->btnChoose->show();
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

void X11Form::SetScrollMin(int32_t min) { window_->scrWait->setMinimum(min); }
void X11Form::SetScrollMax(int32_t max) { window_->scrWait->setMaximum(max); }

void X11Form::SetScrollSteps(int32_t smallChange, int32_t largeChange) {
  window_->scrWait->setSingleStep(smallChange);
  window_->scrWait->setPageStep(largeChange);
}

void X11Form::SetScrollPosition(int32_t position) { window_->scrWait->setValue(position); }
int32_t X11Form::ScrollPosition() { return window_->scrWait->value(); }

void X11Form::SetPanelText(const std::string& text) {
  window_->panWait->setText(Utf8(text));
  if (ReadyWanted()) Ready("panel " + text);
}

void X11Form::SetLinkLabel(const std::string& caption) {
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

void X11Form::SetProportionsCheck(bool checked) { window_->chkProportions->setChecked(checked); }

void X11Form::SetFolderText(const std::string& text) {
  window_->SetFolder(Utf8(text));
  if (ReadyWanted()) Ready("folder " + text);
}
bool X11Form::ProportionsCheck() { return window_->chkProportions->isChecked(); }

void X11Form::BecomeShowWindow() {
  state_.showLook = true;
  MainWindow& w = *window_;
  collapsed_ = false;
  // The whole desktop: on several monitors every one of them, the picture on the primary.
  const MonitorLayout monitors = MonitorsOf(x_);
  const bool several = monitors.desktop != monitors.primary;
  const Rect desktop = ShowGeometryFor(monitors).window;
  const QRect screen(desktop.left, desktop.top, desktop.right - desktop.left, desktop.bottom - desktop.top);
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
  if (several) {
    // Full screen means one monitor to Qt and to window managers: a window of the desktop's
    // size covers them all.
    w.show();
  } else {
    w.showFullScreen();
  }
  w.remaking = false;
  WaitUntilExposed();
  w.activateWindow();
  w.raise();
  Ready("show-window");
}

ImageControl& X11Form::CreateImageControl() {
  const QSize size = window_->size();
  image_ = std::make_unique<X11ImageControl>(window_, size.width(), size.height(), depth_);
  return *image_;
}

void X11Form::RepaintImage() {
  if (image_) image_->RepaintAll();
}

void X11Form::ApplyCursor(bool hidden) {
  if (hidden) {
    window_->setCursor(Qt::BlankCursor);
  } else {
    window_->unsetCursor();
  }
}

// The frame stays known while the window is collapsed (and unframed).
X11Form::Frame X11Form::FrameOf() {
  if (state_.showLook) return Frame{};  // frameless
  const QRect frame = window_->frameGeometry();
  const QRect inner = window_->geometry();
  Frame f;
  if (frame != inner) {
    frame_ = Frame{inner.x() - frame.x(), frame.right() - inner.right(), inner.y() - frame.y(),
                   frame.bottom() - inner.bottom()};
  } else if (window_->testAttribute(Qt::WA_WState_Created) &&
             x_.FrameExtents(static_cast<WindowId>(window_->winId()), f.left, f.right, f.top, f.bottom) &&
             f.left + f.right + f.top + f.bottom > 0) {
    frame_ = f;
  }
  return frame_;
}

// A window manager frames a new window in its own time: the placing waits for that (briefly)
// so that the frame, title bar included, lands inside the work area too.
void X11Form::WaitForFrame() {
  if (!state_.qtPaints || !x_.WindowManagerRuns()) return;
  const WindowId id = static_cast<WindowId>(window_->winId());
  int l = 0, r = 0, t = 0, b = 0;
  QElapsedTimer waited;
  waited.start();
  // The start-up that showing the window posted waits for the program's loop.
  window_->HoldMessages(true);
  while (!x_.FrameExtents(id, l, r, t, b) && waited.elapsed() < kFrameWaitMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(5);
  }
  window_->HoldMessages(false);
}

// The window is mapped by the X server (and a window manager) in its own time; the show's
// first drawings must not go to a window that is not yet on the screen.
void X11Form::WaitUntilExposed() {
  QWindow* handle = window_->windowHandle();
  if (handle == nullptr || handle->isExposed()) return;
  window_->HoldMessages(true);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (handle->isExposed()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(kExposeWaitMs, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  window_->HoldMessages(false);
}

}  // namespace velmora::x11
