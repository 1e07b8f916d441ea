// The Qt main window and its looks, the dialog's controls and events, menus and boxes, on Qt's
// offscreen platform. What needs a real X server (stacking, the input watch, the preview in a
// foreign window, the root background) is tested end to end (tests/e2e).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/x11/X11Graphics.h"
#include "platform/x11/X11Gui.h"
#include "platform/x11/XConnection.h"

namespace velmora::x11 {
namespace {

// The shell's side of the main window: records what the window reports, and runs a test's
// steps at start-up, inside the application's loop.
class Shell : public MainFormEvents {
 public:
  // The shell keeps a reference to the gui, so the gui must outlive it. The fixture declares gui
  // before shell, and members are built in declaration order, which gives that guarantee.
  explicit Shell(X11Gui& gui) : gui_(gui) {}
  // Every callback appends its name here, and scrWaitChange also appends the bar position. Tests
  // can therefore check which events arrived, how often, and in what order.
  std::vector<std::string> calls;
  // This runs each time UMStartup arrives. If it is left empty, startup is only recorded. A test
  // that posts Startup again runs its steps again, as PendingMessagesAreHandledOnRequest shows.
  std::function<void()> atStartup;

  // FormShow posts Startup instead of calling UMStartup directly. This way the test steps run from
  // inside the application's loop after the window is shown, and FormShow is always the first
  // recorded call.
  void FormShow() override {
    calls.push_back("FormShow");
    gui_.PostToForm(FormMessage::Startup);
  }
  void FormClose() override { calls.push_back("FormClose"); }
  void UMStartup() override {
    calls.push_back("UMStartup");
    if (atStartup) atStartup();
  }
  // This does the shell's job of echoing the bar position into the wait panel. After an arrow or
  // track click, panWait therefore shows the new value, e.g. "2" after the clamp in the arrow
  // test.
  void scrWaitChange() override {
    const std::string position = std::to_string(gui_.Form().ScrollPosition());
    calls.push_back("scrWaitChange " + position);
    gui_.Form().SetPanelText(position);
  }
  void btnOKClick() override { calls.push_back("btnOKClick"); }
  void btnCancelClick() override { calls.push_back("btnCancelClick"); }
  void labURLClick() override { calls.push_back("labURLClick"); }
  void btnChooseClick() override { calls.push_back("btnChooseClick"); }

  // This counts exact string matches. A scroll event therefore has to be named with its position,
  // as in "scrWaitChange 6".
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call ? 1 : 0;
    return n;
  }

 private:
  X11Gui& gui_;
};

class X11GuiTest : public ::testing::Test {
 protected:
  XConnection x;  // no display here: every query answers "none"
  X11Graphics graphics{24};
  // The gui is built from graphics and x, so both must be declared above it.
  X11Gui gui{graphics, x};
  Shell shell{gui};

  // The window is looked up by object name on every call instead of being kept. The show look
  // re-makes it, so a kept pointer could point at the old window. Before the form exists this
  // returns null.
  QWidget* Window() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("frmMain")) return w;
    }
    return nullptr;
  }
  template <typename T>
  T* Control(const char* name) {
    return Window()->findChild<T*>(QString::fromLatin1(name));
  }

  // Runs the application with `steps` at start-up; they end with a close request.
  void RunWith(std::function<void()> steps) {
    // Run blocks in the application's loop until the form closes. Checks written after RunWith
    // therefore see the complete call record.
    shell.atStartup = std::move(steps);
    gui.Run(shell);
  }

  // The settings look as the configure mode makes it.
  void MakeDialog(int32_t delay) {
    MainForm& form = gui.Form();
    // The form is collapsed for the caption change and then given back its saved bounds. This
    // leaves the window at its shown frame, so the later size checks see the dialog design.
    const Bounds saved = form.GetBounds();
    form.SetBounds(Bounds{0, 0, 0, 0});
    form.SetCaption("Velmora 2.1");
    form.SetBounds(saved);
    form.ShowControl(FormControl::boxDelay);
    form.ShowControl(FormControl::boxHomePage);
    form.ShowControl(FormControl::btnOK);
    form.ShowControl(FormControl::btnCancel);
    // The range is set before the position, so the bar clamps at each step. Raising the minimum
    // moves the bar from 0 to 2, and SetScrollPosition(5) then moves it to 5. The settings test
    // records both moves.
    form.SetScrollMin(2);
    form.SetScrollMax(30);
    form.SetScrollSteps(1, 10);
    form.SetScrollPosition(delay);
    form.SetLinkLabel("Click here to visit Velmora 2.1 home page");
  }

  // Clicks a part of the scroll bar where the style draws it.
  void ClickScroll(QStyle::SubControl part, bool towardsEnd) {
    // The style option copies the bar's current range, steps and slider position. Without them,
    // subControlRect would place the page areas for a different slider spot, and the click could
    // land on the slider.
    auto* bar = Control<QScrollBar>("scrWait");
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = false;
    const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    // Only the x position changes, which fits a horizontal bar (scrWait is 276 by 16). The point
    // is 2 pixels in from the edge on the side of travel, at mid height, so it stays inside the
    // chosen part.
    const QPoint at = towardsEnd ? QPoint(r.right() - 2, r.center().y()) : QPoint(r.left() + 2, r.center().y());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
  }
};

TEST_F(X11GuiTest, TheFormIsShownCentredAndStartsFromAPostedMessage) {
  Bounds shown;
  QRect client;
  QRect frame;
  RunWith([&] {
    shown = gui.Form().GetBounds();
    client = Window()->geometry();
    frame = Window()->frameGeometry();
    // Without this Close the loop never ends and Run never returns.
    gui.PostToForm(FormMessage::Close);
  });
  EXPECT_EQ(shell.calls.front(), "FormShow");
  EXPECT_EQ(shell.Count("UMStartup"), 1);
  // The bounds are the window's with its frame; the client area is the dialog's.
  EXPECT_EQ(client.size(), QSize(397, 233));  // the design with the photos folder row
  EXPECT_EQ(shown, (Bounds{frame.x(), frame.y(), frame.width(), frame.height()}));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The frame, not the client area, is centred, using integer division. For example, a 1024-wide
  // screen and a 409-wide frame give x = 307.
  EXPECT_EQ(frame.x(), (screen.width() - frame.width()) / 2);
  EXPECT_EQ(frame.y(), (screen.height() - frame.height()) / 2);
}

// Two Close messages and a Startup are posted back to back. The only UMStartup is the one from
// FormShow, so after the first close the form reacts to nothing more.
TEST_F(X11GuiTest, ClosingEndsTheLoopAndReportsOnce) {
  RunWith([&] {
    gui.PostToForm(FormMessage::Close);
    gui.PostToForm(FormMessage::Close);
    gui.PostToForm(FormMessage::Startup);
  });
  EXPECT_EQ(shell.Count("FormClose"), 1);
  EXPECT_EQ(shell.Count("UMStartup"), 1);  // nothing reaches a closed form
  EXPECT_TRUE(gui.IsFormClosed());
}

// The Startup posted here reaches UMStartup again, which runs these steps a second time. The first
// flag makes that second run return at once, and the Close from the first run then ends the loop.
TEST_F(X11GuiTest, PendingMessagesAreHandledOnRequest) {
  bool first = true;
  RunWith([&] {
    if (!first) return;
    first = false;
    gui.PostToForm(FormMessage::Startup);
    // ProcessMessages handles the pending Startup right away, so the count is already 2 before
    // this function returns.
    gui.ProcessMessages();
    EXPECT_EQ(shell.Count("UMStartup"), 2);
    gui.PostToForm(FormMessage::Close);
  });
}

TEST_F(X11GuiTest, ACollapsedFormStaysShownButOffTheScreen) {
  RunWith([&] {
    gui.Form().SetBounds(Bounds{0, 0, 0, 0});
    EXPECT_EQ(gui.Form().GetBounds(), (Bounds{0, 0, 0, 0}));
    EXPECT_TRUE(Window()->isVisible());
    // Qt sets WA_OutsideWSRange for a widget of zero size. The window counts as visible but has no
    // area on the screen.
    EXPECT_TRUE(Window()->testAttribute(Qt::WA_OutsideWSRange));
    gui.PostToForm(FormMessage::Close);
  });
}

TEST_F(X11GuiTest, TheSettingsLookHasTheControlsAtTheirPlaces) {
  RunWith([&] {
    MakeDialog(5);
    QWidget* w = Window();
    // The photos folder row on top; the design below it moved down by 30 pixels unchanged.
    EXPECT_EQ(w->size(), QSize(397, 233));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Velmora 2.1"));
    struct Place {
      const char* name;
      QRect rect;
    };
    // Each rectangle is a geometry relative to the control's parent, so controls inside a group
    // are in the group's coordinates.
    const Place places[] = {
        {"boxDelay", QRect(12, 35, 373, 81)},   {"scrWait", QRect(20, 44, 276, 16)},
        {"panWait", QRect(308, 42, 44, 22)},    {"btnOK", QRect(221, 190, 80, 28)},
        {"btnCancel", QRect(301, 190, 80, 28)}, {"boxHomePage", QRect(12, 120, 373, 53)},
        {"panFolder", QRect(92, 7, 200, 20)},   {"btnChoose", QRect(301, 4, 84, 26)},
    };
    for (const Place& p : places) {
      QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(p.name));
      ASSERT_NE(c, nullptr) << p.name;
      EXPECT_EQ(c->geometry(), p.rect) << p.name;
      EXPECT_TRUE(c->isVisible()) << p.name;
    }
    auto* ok = Control<QPushButton>("btnOK");
    EXPECT_TRUE(ok->isDefault());
    auto* panel = Control<QLabel>("panWait");
    EXPECT_EQ(panel->text(), QStringLiteral("5"));
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    auto* bar = Control<QScrollBar>("scrWait");
    EXPECT_EQ(bar->minimum(), 2);
    EXPECT_EQ(bar->maximum(), 30);
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->pageStep(), 10);
    auto* link = Control<QLabel>("labURL");
    EXPECT_EQ(link->text(), QStringLiteral("Click here to visit Velmora 2.1 home page"));
    EXPECT_EQ(link->pos(), QPoint(20, 24));
    EXPECT_TRUE(link->font().bold());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // The label takes the room of its text.
    EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(link->text()));
    gui.PostToForm(FormMessage::Close);
  });
  // The bar reports every move, also those its range forces: 0 -> 2 -> 5.
  const std::vector<std::string> moves(shell.calls.begin() + 2, shell.calls.begin() + 4);
  EXPECT_EQ(moves, (std::vector<std::string>{"scrWaitChange 2", "scrWaitChange 5"}));
}

TEST_F(X11GuiTest, ThePhotosFolderRowShowsTheFolderAndItsButtonAsks) {
  RunWith([&] {
    auto* panel = Control<QLabel>("panFolder");
    auto* choose = Control<QPushButton>("btnChoose");
    // Before MakeDialog the row's button is hidden, because its visibility follows the delay
    // group.
    EXPECT_FALSE(choose->isVisible());  // shown with the delay group
    MakeDialog(5);
    EXPECT_TRUE(gui.Form().HasFolderRow());
    EXPECT_EQ(Control<QLabel>("labFolder")->text(), QStringLiteral("Photos folder:"));
    EXPECT_EQ(choose->text(), QStringLiteral("Choose..."));
    EXPECT_TRUE(choose->isVisible());
    gui.Form().SetFolderText("/home/ann/Pictures");
    EXPECT_EQ(panel->text(), QStringLiteral("/home/ann/Pictures"));
    // A long path is shortened in the middle: both ends stay, the whole path is the tooltip.
    const std::string longPath = "/media/ann/External disk/Photos/Holidays/2026 - summer in the mountains/Best of";
    gui.Form().SetFolderText(longPath);
    EXPECT_TRUE(panel->text().startsWith(QStringLiteral("/media/")));
    EXPECT_TRUE(panel->text().endsWith(QStringLiteral("Best of")));
    // Shortening puts U+2026, the ellipsis character, where middle characters were removed.
    EXPECT_TRUE(panel->text().contains(QChar(0x2026)));
    // The shortened text fits within the panel's contents rectangle, measured with the panel's own
    // font.
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
    EXPECT_EQ(panel->toolTip().toStdString(), longPath);
    // click() emits clicked synchronously, so btnChooseClick is recorded before Close is posted.
    choose->click();
    gui.PostToForm(FormMessage::Close);
  });
  EXPECT_EQ(shell.Count("btnChooseClick"), 1);
}

TEST_F(X11GuiTest, TheProportionsCheckBoxSitsUnderTheBarInsideTheDelayGroup) {
  RunWith([&] {
    auto* check = Control<QCheckBox>("chkProportions");
    EXPECT_FALSE(check->isVisible());  // hidden with its group until the dialog shows
    MakeDialog(5);
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(check->parentWidget(), Control<QGroupBox>("boxDelay"));
    EXPECT_EQ(check->text(), QStringLiteral("Keep each photo's proportions"));
    EXPECT_EQ(check->geometry(), QRect(20, 62, 200, 17));
    // Clear of the bar and the panel, inside the group's frame, and wide enough for its words.
    EXPECT_FALSE(check->geometry().intersects(Control<QScrollBar>("scrWait")->geometry()));
    EXPECT_FALSE(check->geometry().intersects(Control<QLabel>("panWait")->geometry()));
    // 81 is the delay group's height from the place table. Keeping the bottom two pixels above it
    // keeps the box off the group's frame line.
    EXPECT_LE(check->geometry().bottom(), 81 - 2);
    EXPECT_GE(check->width(), check->sizeHint().width());
    EXPECT_FALSE(gui.Form().ProportionsCheck());
    gui.Form().SetProportionsCheck(true);
    EXPECT_TRUE(check->isChecked());
    // The click lands 6 pixels in, on the check indicator. It turns the box from checked to
    // unchecked, and ProportionsCheck reads that widget state.
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
    EXPECT_FALSE(gui.Form().ProportionsCheck());
    gui.PostToForm(FormMessage::Close);
  });
}

TEST_F(X11GuiTest, AnArrowMovesTheBarByOneTheTrackByTenWithinTheRange) {
  RunWith([&] {
    MakeDialog(5);
    auto* bar = Control<QScrollBar>("scrWait");
    // Trace: one arrow click moves 5 to 6, then each track click adds 10, giving 16. Two more
    // would give 36, which is clamped to the maximum of 30. One left arrow click then gives 29.
    ClickScroll(QStyle::SC_ScrollBarAddLine, true);
    EXPECT_EQ(bar->value(), 6);
    ClickScroll(QStyle::SC_ScrollBarAddPage, true);
    EXPECT_EQ(bar->value(), 16);
    ClickScroll(QStyle::SC_ScrollBarAddPage, true);
    ClickScroll(QStyle::SC_ScrollBarAddPage, true);
    EXPECT_EQ(bar->value(), 30);
    ClickScroll(QStyle::SC_ScrollBarSubLine, false);
    EXPECT_EQ(bar->value(), 29);
    bar->setValue(3);
    // From 3, a page back would reach -7, so the bar stops at the minimum of 2. The shell echoes
    // that value into panWait.
    ClickScroll(QStyle::SC_ScrollBarSubPage, false);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(Control<QLabel>("panWait")->text(), QStringLiteral("2"));
    gui.PostToForm(FormMessage::Close);
  });
  // Each value is reported exactly once, so a single click fires exactly one change.
  EXPECT_EQ(shell.Count("scrWaitChange 6"), 1);
  EXPECT_EQ(shell.Count("scrWaitChange 16"), 1);
}

TEST_F(X11GuiTest, EnterIsOkEscIsCancelAndTheLinkReportsItsClick) {
  RunWith([&] {
    MakeDialog(5);
    // Return clicks the default button (btnOK) and Escape clicks btnCancel. Together with the
    // mouse click on btnCancel, that makes one OK and two Cancel reports.
    QTest::keyClick(Window(), Qt::Key_Return);
    QTest::keyClick(Window(), Qt::Key_Escape);
    QTest::mouseClick(Control<QPushButton>("btnCancel"), Qt::LeftButton);
    QTest::mouseClick(Control<QLabel>("labURL"), Qt::LeftButton);
    gui.PostToForm(FormMessage::Close);
  });
  EXPECT_EQ(shell.Count("btnOKClick"), 1);
  EXPECT_EQ(shell.Count("btnCancelClick"), 2);
  EXPECT_EQ(shell.Count("labURLClick"), 1);
}

TEST_F(X11GuiTest, HiddenButtonsTakeNoKeys) {
  RunWith([&] {
    // MakeDialog is never called, so the buttons stay hidden and neither key may trigger them.
    gui.Form().SetBounds(Bounds{0, 0, 0, 0});
    QTest::keyClick(Window(), Qt::Key_Return);
    QTest::keyClick(Window(), Qt::Key_Escape);
    gui.PostToForm(FormMessage::Close);
  });
  EXPECT_EQ(shell.Count("btnOKClick"), 0);
  EXPECT_EQ(shell.Count("btnCancelClick"), 0);
}

TEST_F(X11GuiTest, TheShowLookCoversTheScreenAndPutsTheImageOnIt) {
  RunWith([&] {
    MainForm& form = gui.Form();
    form.SetBounds(Bounds{0, 0, 0, 0});
    // BecomeShowWindow is called on a collapsed form, the same state MakeDialog starts from.
    form.BecomeShowWindow();
    QWidget* w = Window();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(w->geometry(), screen);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isFullScreen());
    // The show window takes no input: the input watch decides.
    EXPECT_TRUE(gui.DropsInput(1));

    ImageControl& image = form.CreateImageControl();
    // The canvas clip covers the whole screen, so the fills below cover the entire image.
    EXPECT_EQ(image.GetCanvas().ClipRect(), (Rect{0, 0, screen.width(), screen.height()}));
    image.GetCanvas().FillRect(Rect{0, 0, screen.width(), screen.height()}, Rgb(0, 0, 0));
    image.GetCanvas().FillRect(Rect{10, 20, 30, 40}, Rgb(200, 100, 50));
    image.Repaint();
    const QImage shown = w->grab().toImage();
    // The point (15, 25) lies inside the rectangle filled at (10, 20), and (5, 5) lies outside it.
    // The first therefore shows the fill colour and the second stays black.
    EXPECT_EQ(shown.pixelColor(15, 25), QColor(200, 100, 50));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(0, 0, 0));

    // ShowCursor returns a counter that starts at 0. Hiding the cursor gives -1 and a blank
    // cursor, and showing it gives 0 again, which brings the normal cursor back.
    EXPECT_EQ(gui.ShowCursor(false), -1);
    EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(gui.ShowCursor(true), 0);
    EXPECT_NE(w->cursor().shape(), Qt::BlankCursor);
    gui.PostToForm(FormMessage::Close);
  });
  // Re-making the window is no new showing of the form.
  EXPECT_EQ(shell.Count("FormShow"), 1);
}

// Acts on the menu or box that is open once its loop runs.
void WhenOpen(std::function<void()> act) { QTimer::singleShot(0, std::move(act)); }

TEST_F(X11GuiTest, AMenuReturnsTheChosenIdOrNothing) {
  RunWith([&] {
    auto menu = gui.CreatePopupMenu();
    // Inserted by position: ids of 100 and more append.
    menu->InsertItem(102, MenuItem{"Set As Desktop Background", 102, false});
    menu->InsertItem(0, MenuItem{"Extras", 101, false});
    menu->InsertItem(200, MenuItem{"-", 103, true});
    menu->InsertItem(200, MenuItem{"Close", 104, false});
    std::vector<QString> texts;
    WhenOpen([&] {
      auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(open, nullptr);
      for (QAction* a : open->actions()) texts.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
      // With no item active, the first Down selects "Extras" and the second selects the item with
      // id 102. Return then makes Track return 102.
      QTest::keyClick(open, Qt::Key_Down);
      QTest::keyClick(open, Qt::Key_Down);
      QTest::keyClick(open, Qt::Key_Return);
    });
    EXPECT_EQ(menu->Track(50, 60, 0), 102u);
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Extras"), QStringLiteral("Set As Desktop Background"),
                                           QStringLiteral("-"), QStringLiteral("Close")}));
    WhenOpen([] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); });
    // Escape closes the menu without a choice, so Track returns 0.
    EXPECT_EQ(menu->Track(50, 60, 0), 0u);
    gui.PostToForm(FormMessage::Close);
  });
}

TEST_F(X11GuiTest, ABoxShowsTitleTextAndIconAndAnswersOk) {
  struct BoxCase {
    uint32_t flags;
    QMessageBox::Icon icon;
  };
  const BoxCase cases[] = {
      {kMbOk | kMbIconWarning, QMessageBox::Warning},
      {kMbOk | kMbIconInformation, QMessageBox::Information},
      {kMbOk | kMbIconError, QMessageBox::Critical},
  };
  RunWith([&] {
    MakeDialog(5);
    // Each flag combination has its own box. The lambda resets title, text and the other values
    // for every case, so a box that never opened would fail the checks.
    for (const BoxCase& c : cases) {
      QString title, text;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      QWidget* parent = nullptr;
      bool onTop = false;
      WhenOpen([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        parent = box->parentWidget();
        onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        box->button(QMessageBox::Ok)->click();
      });
      EXPECT_EQ(gui.ApplicationMessageBox("Line one.\r\n\r\nLine <b>two</b>.", "Velmora 2.1", c.flags), kIdOk);
      EXPECT_EQ(title, QStringLiteral("Velmora 2.1"));
      // The box shows the text with "\r\n" turned into "\n", and the markup kept as written.
      EXPECT_EQ(text, QStringLiteral("Line one.\n\nLine <b>two</b>."));
      EXPECT_EQ(icon, c.icon);
      EXPECT_EQ(parent, Window());  // owned by the dialog
      EXPECT_TRUE(onTop);
    }
    gui.PostToForm(FormMessage::Close);
  });
}

TEST_F(X11GuiTest, ABoxOfACollapsedFormHasNoOwner) {
  RunWith([&] {
    // A collapsed form gives the box no owner, whereas the dialog-look test expects the window as
    // parent.
    gui.Form().SetBounds(Bounds{0, 0, 0, 0});
    QWidget* parent = Window();
    WhenOpen([&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      parent = box->parentWidget();
      box->button(QMessageBox::Ok)->click();
    });
    gui.ApplicationMessageBox("Invalid data folder: \"\". Please reinstall Velmora 2.1", "Velmora 2.1",
                              kMbOk | kMbIconInformation);
    EXPECT_EQ(parent, nullptr);
    gui.PostToForm(FormMessage::Close);
  });
}

// This test runs outside RunWith with the displayless connection. Every lookup gives 0, false or
// null instead of failing.
TEST_F(X11GuiTest, WithoutADisplayForeignWindowsAreNotFound) {
  Rect r;
  EXPECT_EQ(gui.FindWindowByTitle("Display Properties"), 0u);
  EXPECT_FALSE(gui.GetWindowRect(1234, r));
  EXPECT_EQ(gui.CreatePreviewWindow(1234, 152, 112), 0u);
  EXPECT_EQ(gui.GetWindowCanvas(1234), nullptr);
}

}  // namespace
}  // namespace velmora::x11
