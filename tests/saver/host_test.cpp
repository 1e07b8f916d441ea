/*
 * These tests cover the saver host against the fake platform from the test base. They check
 * command-line parsing, dispatch of each mode to its handler under a guard against reentry,
 * opening and closing of input devices, mouse and key polling, the preview loop on a foreign
 * window, and the password, install and wallpaper calls. Handlers record their mode letter and
 * parent window into a shared static list. The fixture resets host-wide state before and after
 * each test so that one test's guard, family flag or input system cannot reach the next.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "saver/SSaver.h"

namespace velmora {
namespace {

using test::TempDir;

class HostTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The host keeps process-wide state, such as the dispatch guard, the family flag and the one
    // input system. That state is reset here so each test starts clean.
    detail::ResetHostForTests();
    // The call list is static and shared by all tests, so it is emptied before each one.
    Calls().clear();
  }
  void TearDown() override {
    // ScrFree takes the pointer by reference and sets it to null. Tests that already freed data
    // therefore leave nothing for this call to free twice.
    ScrFree(data);
    detail::ResetHostForTests();
    PlatformTest::TearDown();
  }
  QscrData& Create(const std::string& commandLine) {
    // Create overwrites data without freeing it, so tests that create again call ScrFree(data)
    // first.
    data = ScrCreate(0x100, commandLine);
    return *data;
  }
  // The handlers registered below capture nothing, so they record through this function-local
  // static.
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  static void Record(const char* what, QscrData& d) {
    // The parent window is written in decimal, so window 0x4242 shows up as "16962".
    Calls().push_back(std::string(what) + " " + std::to_string(d.ParentWindow));
  }
  static void RegisterAll(QscrData& d) {
    ScrSetOnSaver(d, [](QscrData& x) { Record("S", x); });
    ScrSetOnPreviewInit(d, [](QscrData& x) { Record("PInit", x); });
    ScrSetOnPreviewPaint(d, [](QscrData& x) { Record("PPaint", x); });
    ScrSetOnPreviewDone(d, [](QscrData& x) { Record("PDone", x); });
    ScrSetOnConfigure(d, [](QscrData& x) { Record("C", x); });
    ScrSetOnChangePassword(d, [](QscrData& x) { Record("A", x); });
    ScrSetOnInstall(d, [](QscrData& x) { Record("D", x); });
  }
  QscrData* data = nullptr;
};

// The rows expect an upper-case mode letter, and 'C' with 0 when no switch is given. The number is
// read up to the first non-digit, so "12x34" gives 12, and a minus sign is dropped, so "-5" gives
// 5. Numbers wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives the lowest
// int32.
TEST_F(HostTest, CommandLineTable) {
  const struct {
    const char* text;
    char mode;
    int32_t number;
  } rows[] = {
      {"X.SCR /s", 'S', 0},         {"X.SCR -s", 'S', 0},       {"X.SCR /p 1234", 'P', 1234},
      {"X.SCR /P:1234", 'P', 1234}, {"X.SCR /c:5678", 'C', 5678}, {"X.SCR /a 4321", 'A', 4321},
      {"X.SCR /p12x34", 'P', 12},   {"X.SCR", 'C', 0},          {"X.SCR /", 'C', 0},
      {"X.SCR /x 77", 'X', 77},     {"C:\\Screen-Savers\\X.SCR", 'S', 0},
      {"X.SCR /p 4294967297", 'P', 1}, {"X.SCR /l", 'L', 0},    {"X.SCR /d", 'D', 0},
      {"X.SCR /p -5", 'P', 5},      {"", 'C', 0},               {"X.SCR /p 2147483648", 'P', -2147483647 - 1},
      {"a-b /s", 'S', 0},           {"X.SCR /:9", ':', 9},
  };
  for (const auto& r : rows) {
    // Both outputs start at values no row expects, which proves the parser writes both of them for
    // every row.
    char mode = '?';
    int32_t number = -1;
    ScrParseCommandLine(r.text, mode, number);
    EXPECT_EQ(mode, r.mode) << r.text;
    EXPECT_EQ(number, r.number) << r.text;
  }
}

TEST_F(HostTest, DispatchCallsTheModesHandler) {
  // With a window titled "Display Properties", the configure-like modes (c, l, x and none) get it
  // as parent, while /a gets its own number and /s gets 0. A preview with no number or with 0
  // calls nothing.
  platform.gui.windowTitles["Display Properties"] = 0x4242;
  const struct {
    const char* commandLine;
    std::vector<std::string> calls;
  } rows[] = {
      {"X.SCR /s", {"S 0"}},
      {"X.SCR /a 4321", {"A 4321"}},
      {"X.SCR /c:5678", {"C 16962"}},
      {"X.SCR /l", {"C 16962"}},
      {"X.SCR /x 77", {"C 16962"}},
      {"X.SCR", {"C 16962"}},
      {"X.SCR /d", {"D 0"}},
      {"X.SCR /p", {}},
      {"X.SCR /p 0", {}},
  };
  for (const auto& r : rows) {
    Calls().clear();
    QscrData& d = Create(r.commandLine);
    RegisterAll(d);
    ScrDispatch(d);
    EXPECT_EQ(Calls(), r.calls) << r.commandLine;
    // The guard is cleared after each dispatch, so the next row can dispatch again.
    EXPECT_FALSE(ScrDispatchActive());
    ScrFree(data);
  }
}

TEST_F(HostTest, ConfigureWithoutTheAppletGetsParentZero) {
  QscrData& d = Create("X.SCR /c");
  RegisterAll(d);
  ScrDispatch(d);
  // Without a window of that title, configure gets parent 0 even though /c names none.
  EXPECT_EQ(Calls(), std::vector<std::string>{"C 0"});
}

TEST_F(HostTest, UnregisteredHandlerMeansNothingHappens) {
  QscrData& d = Create("X.SCR /s");
  ScrDispatch(d);
  EXPECT_TRUE(Calls().empty());
  // The preview needs its paint handler: without it no window is made, even with the others.
  platform.gui.AddForeignWindow(77, Rect{0, 0, 152, 112});
  ScrFree(data);
  QscrData& p = Create("X.SCR /p 77");
  RegisterAll(p);
  ScrSetOnPreviewPaint(p, nullptr);
  ScrDispatch(p);
  EXPECT_TRUE(Calls().empty());
  // The preview's window class is never registered when the paint handler is missing.
  EXPECT_EQ(platform.gui.previewClassRegistrations, 0);
}

// These are globals because the handler lambdas capture nothing.
QscrData* g_nested = nullptr;
int g_nestedCalls = 0;

TEST_F(HostTest, SecondDispatchWhileOneRunsReturnsAtOnce) {
  QscrData& d = Create("X.SCR /s");
  g_nested = &d;
  g_nestedCalls = 0;
  ScrSetOnSaver(d, [](QscrData&) {
    g_nestedCalls++;
    EXPECT_TRUE(ScrDispatchActive());
    ScrDispatch(*g_nested);
  });
  ScrDispatch(d);
  // The inner dispatch sees the guard and returns. The saver handler therefore runs once instead
  // of recursing.
  EXPECT_EQ(g_nestedCalls, 1);
}

TEST_F(HostTest, ErrorInAHandlerClearsTheGuardAndPassesOn) {
  QscrData& d = Create("X.SCR /s");
  ScrSetOnSaver(d, [](QscrData&) { throw std::runtime_error("handler failed"); });
  // The exception passes through dispatch unchanged, and the guard is still cleared.
  EXPECT_THROW(ScrDispatch(d), std::runtime_error);
  EXPECT_FALSE(ScrDispatchActive());
}

TEST_F(HostTest, FreeOfNilDoesNothingAndFreeSetsNil) {
  QscrData* none = nullptr;
  ScrFree(none);
  Create("X.SCR");
  // One create opens two devices, keyboard and mouse. Freeing closes both.
  EXPECT_EQ(platform.input.devicesOpen, 2);
  ScrFree(data);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(platform.input.devicesOpen, 0);
}

TEST_F(HostTest, CreateOpensKeyboardThenMouseAndTheInputSystemOnce) {
  Create("X.SCR");
  QscrData* second = ScrCreate(0x200, "X.SCR");
  // A second create reuses the input system and only opens its own keyboard and mouse. The
  // keyboard is opened for the handle passed in, 0x200.
  EXPECT_EQ(platform.input.inputSystemsCreated, 1);
  const std::vector<std::string> expected = {"CreateInputSystem", "OpenKeyboard", "OpenMouse", "OpenKeyboard",
                                             "OpenMouse"};
  std::vector<std::string> opens;
  for (const std::string& c : sys.calls) {
    if (c == "CreateInputSystem" || c == "OpenKeyboard" || c == "OpenMouse") opens.push_back(c);
  }
  EXPECT_EQ(opens, expected);
  EXPECT_EQ(platform.input.keyboardOpenedFor.back(), 0x200u);
  // Opening the mouse ends with a reset: one read, and the references at 0.
  EXPECT_EQ(platform.input.mouseReads, 2);
  EXPECT_EQ(second->MouseX, 0);
  EXPECT_EQ(second->CommandLine, "X.SCR");
  ScrFree(second);
}

TEST_F(HostTest, PlatformFamilyIsReadOnEveryCreate) {
  sys.family = PlatformFamily::Windows9x;
  Create("X.SCR");
  // ScrIsWin9x is set again from the platform family on each create, not only on the first.
  EXPECT_TRUE(ScrIsWin9x);
  ScrFree(data);
  sys.family = PlatformFamily::WindowsNT;
  Create("X.SCR");
  EXPECT_FALSE(ScrIsWin9x);
}

TEST_F(HostTest, MouseActivityThresholds) {
  const struct {
    const char* what;
    int32_t dx, dy, wheel;
    int32_t button;  // -1: none
    bool activity;
  } rows[] = {
      {"16 across", 16, 0, 0, -1, false}, {"17 across", 17, 0, 0, -1, true},  {"-17 across", -17, 0, 0, -1, true},
      {"16 down", 0, 16, 0, -1, false},   {"-17 up", 0, -17, 0, -1, true},     {"10 and 10", 10, 10, 0, -1, false},
      {"-16 and 16", -16, 16, 0, -1, false}, {"wheel only", 0, 0, 120, -1, false}, {"button 0", 0, 0, 0, 0, true},
      {"button 3", 0, 0, 0, 3, true},
  };
  // Each row frees the data and creates it again so the mouse reset starts fresh. The input
  // happens at now+10 and is read after 20. The final Advance(2000) lets a 1000 ms button hold end
  // before the next row.
  for (const auto& r : rows) {
    ScrFree(data);
    QscrData& d = Create("X.SCR");
    const uint64_t t = sys.nowMs + 10;
    if (r.dx != 0 || r.dy != 0 || r.wheel != 0) platform.input.MoveMouse(t, r.dx, r.dy, r.wheel);
    if (r.button >= 0) platform.input.HoldButton(r.button, t, 1000);
    sys.Advance(20);
    // The rows expect activity when either axis moves more than 16, or when any button is down. 10
    // and 10 do not add up, and the wheel alone is no activity.
    EXPECT_EQ(ScrMouseActivity(d), r.activity) << r.what;
    sys.Advance(2000);
  }
}

TEST_F(HostTest, EveryReadTakesOnlyTheMovementSinceTheOneBefore) {
  QscrData& d = Create("X.SCR");
  platform.input.MoveMouse(10, 10, 0);
  platform.input.MoveMouse(60, 10, 0);
  sys.Advance(20);
  // Each read takes only the movement since the previous read. The second move of 10 is counted
  // alone, not summed to 20, and stays under the threshold.
  EXPECT_FALSE(ScrMouseActivity(d));  // 10
  sys.Advance(50);
  EXPECT_FALSE(ScrMouseActivity(d));  // 10 more, not 20
  platform.input.MoveMouse(100, 30, 0);
  sys.Advance(50);
  // The reset drops the 30 already moved, so the next read finds nothing.
  ScrResetMouse(d);  // movement before the reset does not count
  EXPECT_FALSE(ScrMouseActivity(d));
}

TEST_F(HostTest, HeldButtonIsActivityOnEveryPoll) {
  QscrData& d = Create("X.SCR");
  // The button is held from 0 for 500 ms. The five polls fall inside that hold, and the poll after
  // 750 ms falls past it.
  platform.input.HoldButton(1, 0, 500);
  for (int i = 0; i < 5; ++i) {
    sys.Advance(50);
    EXPECT_TRUE(ScrMouseActivity(d)) << i;
  }
  sys.Advance(500);
  EXPECT_FALSE(ScrMouseActivity(d));
}

TEST_F(HostTest, FirstKeyIsTheLowestCodeDown) {
  QscrData& d = Create("X.SCR");
  EXPECT_EQ(ScrFirstKey(d), QUndefined);
  platform.input.HoldKey(57, 0, 100);
  platform.input.HoldKey(1, 0, 100);
  platform.input.HoldKey(0xD0, 0, 100);
  // Of the scan codes held (57, 1 and 0xD0), the lowest, 1, is returned. Once the 100 ms holds
  // end, it returns QUndefined again.
  EXPECT_EQ(ScrFirstKey(d), 1);
  sys.Advance(200);
  EXPECT_EQ(ScrFirstKey(d), QUndefined);
}

TEST_F(HostTest, MissingDevicesReadAsNoInput) {
  platform.input.keyboardAvailable = false;
  platform.input.mouseAvailable = false;
  platform.input.HoldKey(30, 0, 1000);
  platform.input.HoldButton(0, 0, 1000);
  platform.input.MoveMouse(0, 100, 100);
  QscrData& d = Create("X.SCR");
  // A missing keyboard leaves the handle null, and input queued in the fake still reads as
  // nothing.
  EXPECT_EQ(d.Keyboard, nullptr);
  EXPECT_EQ(ScrFirstKey(d), QUndefined);
  EXPECT_FALSE(ScrMouseActivity(d));
}

TEST_F(HostTest, WithoutAnInputSystemNoDeviceIsOpened) {
  platform.input.inputSystemAvailable = false;
  QscrData& d = Create("X.SCR");
  // When no input system is available, neither device is opened.
  EXPECT_TRUE(platform.input.keyboardOpenedFor.empty());
  EXPECT_TRUE(platform.input.mouseOpenedFor.empty());
  EXPECT_EQ(d.Mouse, nullptr);
  EXPECT_EQ(ScrFirstKey(d), QUndefined);
}

int32_t g_initWidth = 0;
int32_t g_initHeight = 0;
int g_paints = 0;
int g_done = 0;

TEST_F(HostTest, PreviewLivesUntilTheParentIsDestroyed) {
  g_initWidth = g_initHeight = g_paints = g_done = 0;
  // The rectangle gives left, top, right and bottom, so the preview is 252 - 100 = 152 wide and
  // 312 - 200 = 112 high. Destroying the window at 5000 ms ends the loop, which is why the clock
  // reads 5000 afterwards.
  platform.gui.AddForeignWindow(4321, Rect{100, 200, 252, 312});
  sys.At(5000, [this] { platform.gui.DestroyForeignWindow(4321); });
  QscrData& d = Create("X.SCR /p 4321");
  ScrSetOnPreviewInit(d, [](QscrData& x) {
    g_initWidth = x.PreviewWidth;
    g_initHeight = x.PreviewHeight;
  });
  ScrSetOnPreviewPaint(d, [](QscrData& x) {
    g_paints++;
    EXPECT_NE(x.PaintDC, nullptr);
  });
  ScrSetOnPreviewDone(d, [](QscrData&) { g_done++; });
  ScrDispatch(d);
  EXPECT_EQ(g_initWidth, 152);
  EXPECT_EQ(g_initHeight, 112);
  EXPECT_EQ(d.ParentWindow, 4321u);
  EXPECT_GE(g_paints, 1);
  // PaintDC is set only while the paint handler runs, and it is null again after dispatch.
  EXPECT_EQ(d.PaintDC, nullptr);
  EXPECT_EQ(g_done, 1);
  // The preview's window class is unregistered once the preview ends.
  EXPECT_FALSE(platform.gui.previewClassRegistered);
  EXPECT_EQ(sys.nowMs, 5000u);
}

TEST_F(HostTest, PreviewWithoutAPaintHandlerPaintsBlack) {
  platform.gui.AddForeignWindow(9, Rect{0, 0, 40, 30});
  QscrData& d = Create("X.SCR");
  d.ParentWindow = 9;
  // The window is painted once when it appears; then it is covered in white and asked for
  // another paint, which must bring the black back over the whole preview.
  sys.At(50, [this] {
    platform.gui.previewSurface->Fill(Rgb(255, 255, 255));
    platform.gui.InvalidatePreview();
  });
  sys.At(100, [this] { platform.gui.DestroyForeignWindow(9); });
  // ScrPreview is called directly with ParentWindow set by hand, without going through dispatch.
  ScrPreview(d);
  ASSERT_NE(platform.gui.previewSurface, nullptr);
  // Two paints are expected: the first when the window appears, and the second after the white
  // fill and the invalidate.
  EXPECT_EQ(platform.gui.previewPaints, 2);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(platform.gui.previewSurface->PixelAt(x, y), Rgb(0, 0, 0)) << x << "," << y;
  }
}

TEST_F(HostTest, PreviewOfAParentThatIsNoWindowEndsAtOnce) {
  g_done = 0;
  QscrData& d = Create("X.SCR /p 5555");
  RegisterAll(d);
  ScrSetOnPreviewDone(d, [](QscrData&) { g_done++; });
  // 5555 names no foreign window, so the preview size stays 0 by 0, no loop runs, and the done
  // handler still runs once.
  ScrDispatch(d);  // would otherwise wait for a quit nothing sends
  EXPECT_EQ(d.PreviewWidth, 0);
  EXPECT_EQ(d.PreviewHeight, 0);
  EXPECT_EQ(platform.gui.previewLoopsRun, 0);
  EXPECT_EQ(g_done, 1);
}

// ---- Password and system settings ----

struct PasswordCase {
  const char* what;
  bool win9x;
  bool keyExists;
  // nullopt leaves the value unwritten, which models a key without the setting.
  std::optional<uint32_t> usePassword;
  bool libraryLoads;
  bool hasVerify;
  int32_t answer;
  bool expected;
  bool dialogShown;
};

TEST_F(HostTest, PasswordGivesWayWhereAnyPieceIsMissing) {
  // The check returns true, letting the saver end, whenever any piece is missing. Only with the 9x
  // family, the setting on, the library and its verify function does the dialog show, and only
  // then does the answer decide.
  const PasswordCase rows[] = {
      {"NT family", false, true, 1, true, true, 0, true, false},
      {"9x, no key", true, false, std::nullopt, true, true, 0, true, false},
      {"9x, no value", true, true, std::nullopt, true, true, 0, true, false},
      {"9x, switched off", true, true, 0, true, true, 0, true, false},
      {"9x, no PASSWORD.CPL", true, true, 1, false, true, 0, true, false},
      {"9x, no VerifyScreenSavePwd", true, true, 1, true, false, 0, true, false},
      {"9x, wrong password", true, true, 1, true, true, 0, false, true},
      {"9x, right password", true, true, 1, true, true, 1, true, true},
  };
  for (const PasswordCase& r : rows) {
    // Each row builds its own fake platform, and the checks read that platform's counters, so rows
    // cannot see each other's registry or calls.
    fake::FakePlatform local;
    fake::FakeSystem& s = local.system;
    s.family = r.win9x ? PlatformFamily::Windows9x : PlatformFamily::WindowsNT;
    if (r.keyExists) s.AddRegKey(RegRoot::CurrentUser, "Control Panel\\Desktop");
    if (r.usePassword) s.SetRegDword(RegRoot::CurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword", *r.usePassword);
    s.passwordCheckLoads = r.libraryLoads;
    s.passwordCheckHasVerify = r.hasVerify;
    s.passwordAnswers.push_back(r.answer);
    QscrData* d = ScrCreate(1, "X.SCR /s");
    EXPECT_EQ(ScrPasswordOK(0x55), r.expected) << r.what;
    EXPECT_EQ(!s.verifyCalls.empty(), r.dialogShown) << r.what;
    // The cursor count is back at 0 afterwards, and every library load has a matching release.
    EXPECT_EQ(local.gui.cursorCount, 0) << r.what;
    EXPECT_EQ(s.passwordChecksLoaded, s.passwordChecksReleased) << r.what;
    if (r.dialogShown) {
      EXPECT_EQ(s.verifyCalls[0], 0x55u);
      // The running flag is set to true for the dialog and back to false after it.
      EXPECT_EQ(s.screenSaverRunning, (std::vector<bool>{true, false})) << r.what;
    } else {
      EXPECT_TRUE(s.screenSaverRunning.empty()) << r.what;
    }
    if (!r.win9x) {
      EXPECT_TRUE(s.registryReads.empty());
      EXPECT_EQ(s.passwordChecksLoaded, 0);
    }
    ScrFree(d);
    // The host is reset between rows because the family flag and guard persist across creates.
    detail::ResetHostForTests();
  }
}

TEST_F(HostTest, PasswordDialogShowsTheCursorWhileItIsUp) {
  sys.family = PlatformFamily::Windows9x;
  sys.SetRegDword(RegRoot::CurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword", 1);
  sys.passwordCheckLoads = true;
  platform.gui.cursorCount = -1;  // hidden by the show
  int32_t during = -99;
  sys.onPasswordDialog = [&] { during = platform.gui.cursorCount; };
  Create("X.SCR /s");
  ScrPasswordOK(1);
  // While the dialog is up, the cursor count is raised from -1 to 0, and afterwards it is lowered
  // back to -1.
  EXPECT_EQ(during, 0);
  EXPECT_EQ(platform.gui.cursorCount, -1);
  // A dialog that fails still hides the cursor and clears the running flag.
  sys.onPasswordDialog = [] { throw std::runtime_error("dialog failed"); };
  EXPECT_THROW(ScrPasswordOK(1), std::runtime_error);
  EXPECT_EQ(platform.gui.cursorCount, -1);
  EXPECT_FALSE(sys.screenSaverRunning.back());
}

TEST_F(HostTest, ChangePasswordOnlyOnTheNineXFamilyWithItsLibrary) {
  sys.passwordChangeLoads = true;
  Create("X.SCR /a 12");
  // The default family left ScrIsWin9x false, so nothing is loaded. The flag is then set directly
  // to walk through the missing library and the missing change function.
  ScrChangePassword(12);
  EXPECT_TRUE(sys.changeCalls.empty());
  EXPECT_TRUE(std::find(sys.calls.begin(), sys.calls.end(), "LoadPasswordChange") == sys.calls.end());
  ScrIsWin9x = true;
  sys.passwordChangeLoads = false;
  ScrChangePassword(12);
  EXPECT_TRUE(sys.changeCalls.empty());
  sys.passwordChangeLoads = true;
  sys.passwordChangeHasChange = false;
  ScrChangePassword(12);
  EXPECT_TRUE(sys.changeCalls.empty());
  sys.passwordChangeHasChange = true;
  ScrChangePassword(12);
  ASSERT_EQ(sys.changeCalls.size(), 1u);
  // Only the call made with the library and its change function present reaches it, passing
  // "SCRSAVE" and the window 12.
  EXPECT_EQ(sys.changeCalls[0].first, "SCRSAVE");
  EXPECT_EQ(sys.changeCalls[0].second, 12u);
}

TEST_F(HostTest, InstallWritesTheShortPathAndSwitchesScreenSavingOn) {
  TempDir dir;
  sys.windowsDirectory = dir.path();
  sys.shortPaths["C:\\Program Files\\Velmora Screen Saver\\velmora.scr"] = "C:\\PROGRA~1\\VELMOR~1\\VELMORA.SCR";
  ScrInstall("C:\\Program Files\\Velmora Screen Saver\\velmora.scr");
  // The short form of the path is written under [boot] in system.ini in the windows directory, and
  // screen saving is switched on exactly once.
  EXPECT_EQ(dir.Read("system.ini"), "[boot]\nSCRNSAVE.EXE=C:\\PROGRA~1\\VELMOR~1\\VELMORA.SCR\n");
  EXPECT_EQ(sys.screenSaveActive, std::vector<bool>{true});
}

TEST_F(HostTest, WallpaperGoesToTheSystemSetting) {
  SetWallpaper("/tmp/w.bmp");
  // The path goes to the system setting exactly as given.
  EXPECT_EQ(sys.wallpapers, std::vector<std::string>{"/tmp/w.bmp"});
}

}  // namespace
}  // namespace velmora
