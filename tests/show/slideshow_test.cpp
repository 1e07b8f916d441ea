#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "TestJpeg.h"
#include "TestSupport.h"
#include "base/Random.h"
#include "show/CtlPopup.h"
#include "show/DisplayEngine.h"

namespace velmora {
namespace {

using test::TempDir;

std::function<bool(Bitmap&)> g_onEscape;
bool EscapeHook(Bitmap& b) { return g_onEscape ? g_onEscape(b) : true; }

class ShowTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    detail::ResetHostForTests();
    platform.gui.screenWidth = 48;
    platform.gui.screenHeight = 36;
    scr = ScrCreate(0x200, "velmora /s");
    image = &static_cast<fake::FakeImageControl&>(platform.gui.TheForm().CreateImageControl());
    info.Scr = scr;
    info.Window = 0x200;
    info.Folder = dir.path() + "/";
    info.Image = image;
    info.Delay = 2;
    info.Caption = "Velmora";
    info.EscKey = 1;
    info.OnEscape = EscapeHook;
    g_onEscape = nullptr;
    platform.gui.onRepaint = [this](fake::FakeSurface&) { repaintTimes.push_back(sys.nowMs); };
  }
  void TearDown() override {
    ScrFree(scr);
    g_onEscape = nullptr;
    detail::ResetHostForTests();
    PlatformTest::TearDown();
  }
  Colour Screen(int32_t x, int32_t y) { return platform.gui.screen->PixelAt(x, y); }
  // A bitmap of the screen's size filled with a pattern every pixel of which differs.
  std::unique_ptr<fake::FakeBitmap> Pattern(int32_t w, int32_t h) {
    auto b = platform.graphics.MakeBitmap(w, h, 32);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) b->Surface().SetPixel(x, y, Rgb(uint8_t(x * 5 + 1), uint8_t(y * 3 + 1), uint8_t(x ^ y)));
    }
    return b;
  }

  TempDir dir;
  QscrData* scr = nullptr;
  fake::FakeImageControl* image = nullptr;
  QcycleInfo info;
  std::vector<uint64_t> repaintTimes;
};

TEST_F(ShowTest, EmptyFolderBlanksTheScreenAndReturns) {
  image->GetCanvas().FillRect(Rect{0, 0, 48, 36}, Rgb(255, 255, 255));
  RunSlideShow(info);
  EXPECT_EQ(platform.gui.repaints, 1);
  EXPECT_EQ(Screen(0, 0), Rgb(0, 0, 0));
  EXPECT_EQ(Screen(47, 35), Rgb(0, 0, 0));
  EXPECT_EQ(sys.nowMs, 0u);
}

TEST_F(ShowTest, EachPictureStaysTheFirstMeasurementAboveTheDelay) {
  test::WriteFlatJpeg(dir.File("a.jpg"), 48, 36, 250, 0, 0);
  test::WriteFlatJpeg(dir.File("b.jpg"), 48, 36, 0, 0, 250);
  // Ends the show during the third picture's wipe.
  std::vector<uint64_t> wipeEnds;
  uint64_t lastRepaint = 0;
  platform.gui.onRepaint = [&](fake::FakeSurface&) {
    if (sys.nowMs - lastRepaint > 100 && lastRepaint != 0) wipeEnds.push_back(lastRepaint);
    lastRepaint = sys.nowMs;
    repaintTimes.push_back(sys.nowMs);
  };
  platform.input.HoldKey(30, 7000, 1000);
  RunSlideShow(info);
  ASSERT_GE(wipeEnds.size(), 2u);
  // The gap from the end of one wipe to the start of the next: the wipe's own last pause, then
  // 50 ms polls until more than 2 s have passed since the wipe ended.
  for (size_t i = 0; i + 1 < repaintTimes.size(); ++i) {
    const uint64_t gap = repaintTimes[i + 1] - repaintTimes[i];
    if (gap > 100) {
      const uint64_t framePause = gap - 2050;
      EXPECT_TRUE(framePause == 15 || framePause == 20) << "gap " << gap;
    }
  }
}

TEST_F(ShowTest, SinglePictureAlternatesMirroredAndPlain) {
  test::JpegRecipe recipe;
  recipe.width = 48;
  recipe.height = 36;
  recipe.pixel = [](int32_t x, int32_t, uint8_t rgb[3]) {
    rgb[0] = x < 24 ? 250 : 0;
    rgb[1] = 0;
    rgb[2] = x < 24 ? 0 : 250;
  };
  test::WriteJpeg(dir.File("halves.jpg"), recipe);
  info.Delay = 2;
  std::vector<bool> redOnLeft;
  size_t repaintsSeen = 0;
  // Samples the screen whenever a wipe has finished (a long pause follows).
  sys.At(0, [] {});
  for (uint64_t t = 1500; t < 20000; t += 2600) {
    sys.At(t, [&, this] {
      if (platform.gui.screen && repaintsSeen != repaintTimes.size()) {
        repaintsSeen = repaintTimes.size();
        redOnLeft.push_back(RedOf(Screen(2, 2)) > 128);
      }
    });
  }
  platform.input.HoldKey(57, 12000, 5000);
  RunSlideShow(info);
  ASSERT_GE(redOnLeft.size(), 3u);
  for (size_t i = 1; i < redOnLeft.size(); ++i) EXPECT_NE(redOnLeft[i], redOnLeft[i - 1]) << i;
}

TEST_F(ShowTest, PictureThatFailsToLoadKeepsTheScreenAndTheShowGoesOn) {
  dir.Write("broken.jpg", "not a picture");
  image->GetCanvas().FillRect(Rect{0, 0, 48, 36}, Rgb(9, 9, 9));
  platform.input.HoldKey(30, 9000, 500);
  RunSlideShow(info);
  // Only the first black fill reached the screen; the waits went on until the key.
  EXPECT_EQ(platform.gui.repaints, 1);
  EXPECT_GE(sys.nowMs, 9000u);
  EXPECT_EQ(Screen(10, 10), Rgb(0, 0, 0));
}

TEST_F(ShowTest, KeyEndsTheShowAfterTheNextPoll) {
  test::WriteFlatJpeg(dir.File("a.jpg"), 48, 36, 0, 200, 0);
  platform.input.HoldKey(30, 5000, 500);
  RunSlideShow(info);
  EXPECT_LE(sys.nowMs, 5050u);
  EXPECT_GE(sys.nowMs, 5000u);
}

TEST_F(ShowTest, EscWithTheMenuGoingOnKeepsTheShowAndForgetsTheInput) {
  test::WriteFlatJpeg(dir.File("a.jpg"), 48, 36, 0, 200, 0);
  int32_t menus = 0;
  int32_t cursorDuring = -99;
  g_onEscape = [&](Bitmap& picture) {
    menus++;
    cursorDuring = platform.gui.cursorCount;
    EXPECT_EQ(picture.Width(), 48);
    platform.input.MoveMouse(sys.nowMs, 100, 0);  // moved while the menu was up
    return true;
  };
  platform.gui.cursorCount = -1;
  test::KeyOnFirstPollAfter(platform, 1, {5000});
  platform.input.HoldKey(30, 8000, 500);
  RunSlideShow(info);
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(cursorDuring, 0);
  EXPECT_EQ(platform.gui.cursorCount, -1);
  EXPECT_GE(sys.nowMs, 8000u);
}

TEST_F(ShowTest, EscWithTheMenuEndingStopsUnlessThePasswordRefuses) {
  test::WriteFlatJpeg(dir.File("a.jpg"), 48, 36, 0, 200, 0);
  g_onEscape = [](Bitmap&) { return false; };
  sys.family = PlatformFamily::Windows9x;
  ScrIsWin9x = true;
  sys.SetRegDword(RegRoot::CurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword", 1);
  sys.passwordCheckLoads = true;
  sys.passwordAnswers = {0, 1};  // wrong, then right
  test::KeyOnFirstPollAfter(platform, 1, {5000, 6000});
  RunSlideShow(info);
  EXPECT_EQ(sys.verifyCalls.size(), 2u);
  EXPECT_GE(sys.nowMs, 6000u);
  EXPECT_LE(sys.nowMs, 6100u);
  EXPECT_TRUE(info.EscPressed);
}

TEST_F(ShowTest, ShuffleKeepsEveryEntryAndASingleEntryDoesNotReseed) {
  PictureList list;
  for (int i = 0; i < 50; ++i) list.push_back("p" + std::to_string(i));
  PictureList shuffled = list;
  ShufflePictures(shuffled);
  EXPECT_NE(shuffled, list);
  PictureList sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  PictureList expected = list;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  // Fewer than two entries: the generator is left as it was.
  RandSeed(1234);
  const int32_t next = Random(1000);
  RandSeed(1234);
  PictureList one{"only"};
  ShufflePictures(one);
  EXPECT_EQ(Random(1000), next);
}

TEST_F(ShowTest, BoxWipePaintsEveryPixelOfAnEvenWidthPicture) {
  const struct {
    int32_t w, h;
  } sizes[] = {{48, 36}, {20, 60}, {64, 17}, {2, 2}};
  for (const auto& s : sizes) {
    platform.gui.screenWidth = s.w;
    platform.gui.screenHeight = s.h;
    auto& control = static_cast<fake::FakeImageControl&>(platform.gui.TheForm().CreateImageControl());
    info.Image = &control;
    control.GetCanvas().FillRect(Rect{0, 0, s.w, s.h}, Rgb(0, 0, 0));
    QcycleState state;
    state.Info = &info;
    state.Bitmap = Pattern(s.w, s.h);
    const int32_t before = platform.gui.repaints;
    WipeBoxIn(state);
    EXPECT_EQ(platform.gui.repaints - before, 200) << s.w << "x" << s.h;
    auto& pattern = static_cast<fake::FakeBitmap&>(*state.Bitmap);
    for (int32_t y = 0; y < s.h; ++y) {
      for (int32_t x = 0; x < s.w; ++x) ASSERT_EQ(Screen(x, y), pattern.PixelAt(x, y)) << s.w << "x" << s.h << " at " << x << "," << y;
    }
  }
}

TEST_F(ShowTest, LineWipeTakes256And257StepsOnA768LineScreen) {
  platform.gui.screenWidth = 4;
  platform.gui.screenHeight = 768;
  auto& control = static_cast<fake::FakeImageControl&>(platform.gui.TheForm().CreateImageControl());
  info.Image = &control;
  QcycleState state;
  state.Info = &info;
  state.Bitmap = Pattern(4, 768);
  const uint64_t start = sys.nowMs;
  WipeLines(state);
  EXPECT_EQ(platform.gui.repaints, 513);
  EXPECT_EQ(sys.nowMs - start, 513u * 15u);
  auto& pattern = static_cast<fake::FakeBitmap&>(*state.Bitmap);
  for (int32_t y = 0; y < 768; ++y) {
    for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(Screen(x, y), pattern.PixelAt(x, y)) << y;
  }
}

TEST_F(ShowTest, KeyDuringAWipeCutsItAfterTheCurrentFrame) {
  for (bool box : {true, false}) {
    auto& control = static_cast<fake::FakeImageControl&>(platform.gui.TheForm().CreateImageControl());
    info.Image = &control;
    // The screen after each frame of an uninterrupted wipe.
    std::vector<std::vector<Colour>> frames;
    platform.gui.onRepaint = [&](fake::FakeSurface& s) {
      std::vector<Colour> px;
      for (int32_t y = 0; y < 36; ++y) {
        for (int32_t x = 0; x < 48; ++x) px.push_back(s.PixelAt(x, y));
      }
      frames.push_back(px);
    };
    QcycleState whole;
    whole.Info = &info;
    whole.Bitmap = Pattern(48, 36);
    control.GetCanvas().FillRect(Rect{0, 0, 48, 36}, Rgb(0, 0, 0));
    box ? WipeBoxIn(whole) : WipeLines(whole);
    const std::vector<std::vector<Colour>> uninterrupted = frames;

    frames.clear();
    control.GetCanvas().FillRect(Rect{0, 0, 48, 36}, Rgb(0, 0, 0));
    QcycleState cut;
    cut.Info = &info;
    cut.Bitmap = Pattern(48, 36);
    const uint64_t frameMs = box ? 20 : 15;
    platform.input.HoldKey(30, sys.nowMs + 5 * frameMs, 1000);  // seen by the fifth frame's poll
    box ? WipeBoxIn(cut) : WipeLines(cut);
    EXPECT_TRUE(cut.Stop);
    ASSERT_EQ(frames.size(), 5u) << (box ? "box" : "lines");
    EXPECT_EQ(frames.back(), uninterrupted[4]) << (box ? "box" : "lines");
    sys.Advance(2000);
  }
}

TEST_F(ShowTest, CaptionFontHeight) {
  const struct {
    int32_t lines, height;
  } rows[] = {{600, 12}, {768, 12}, {1024, 16}, {1080, 16}, {1200, 18}, {4095, 63}, {4096, 64}, {8192, 64}, {100, 12}};
  for (const auto& r : rows) EXPECT_EQ(CaptionFontHeight(r.lines), r.height) << r.lines;
}

TEST_F(ShowTest, CaptionLiesInTheJitterBoxOfABottomCorner) {
  platform.gui.screenHeight = 1024;
  auto bitmap = platform.graphics.MakeBitmap(300, 200, 32);
  std::set<int> corners;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    RandSeed(seed);
    platform.graphics.texts.clear();
    DrawCaption(bitmap->GetCanvas(), "Velmora 2.1. Press ESC for extra options.");
    ASSERT_EQ(platform.graphics.texts.size(), 9u);
    const fake::TextCall& main = platform.graphics.texts.back();
    EXPECT_EQ(main.fontName, "Arial");
    EXPECT_EQ(main.fontHeight, 16);
    EXPECT_TRUE(main.bold);
    EXPECT_EQ(main.colour, Rgb(192, 224, 255));
    const TextSize size = bitmap->GetCanvas().TextExtent(main.text);
    const int32_t y0 = 200 - size.cy - 12;
    EXPECT_GE(main.y, y0 - 2);
    EXPECT_LE(main.y, y0 + 1);
    const int32_t left = 16;
    const int32_t right = 300 - size.cx - 16;
    if (main.x >= left - 2 && main.x <= left + 1) {
      corners.insert(0);
    } else {
      EXPECT_GE(main.x, right - 2);
      EXPECT_LE(main.x, right + 1);
      corners.insert(1);
    }
    // The outline: the eight neighbours, in order, in dark grey.
    const int32_t around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(platform.graphics.texts[static_cast<size_t>(i)].x, main.x + around[i][0]);
      EXPECT_EQ(platform.graphics.texts[static_cast<size_t>(i)].y, main.y + around[i][1]);
      EXPECT_EQ(platform.graphics.texts[static_cast<size_t>(i)].colour, Rgb(64, 64, 64));
    }
  }
  EXPECT_EQ(corners.size(), 2u);
}

TEST_F(ShowTest, FitFailureSkipsThePictureLikeAFailedLoad) {
  // Once the first picture is on the screen the image library refuses every further one (a
  // zero-size screen): the show goes on with the first picture as long as a pass shows one.
  test::WriteFlatJpeg(dir.File("a.jpg"), 16, 16, 0, 200, 0);
  test::WriteFlatJpeg(dir.File("b.jpg"), 16, 16, 0, 0, 200);
  platform.gui.onRepaint = [this](fake::FakeSurface&) {
    if (platform.gui.repaints > 1) platform.gui.screenWidth = 0;
  };
  Colour shown{};
  sys.At(3000, [&] { shown = Screen(20, 10); });
  sys.At(4100, [&] { EXPECT_EQ(Screen(20, 10), shown) << "the skipped picture changed the screen"; });
  platform.input.HoldKey(30, 4500, 500);
  EXPECT_NO_THROW(RunSlideShow(info));
  EXPECT_TRUE(shown == Rgb(0, 200, 0) || shown == Rgb(0, 0, 200));
  EXPECT_GE(sys.nowMs, 4500u);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(ShowTest, APassWherePictureFailedToPrepareEndsTheShowWithTheFailure) {
  // A fault that hits every picture (here a zero-size screen) is reported instead of a black
  // screen for ever: after the first pass, the last failure leaves the show.
  platform.gui.screenWidth = 0;
  test::WriteFlatJpeg(dir.File("a.jpg"), 16, 16, 0, 200, 0);
  test::WriteFlatJpeg(dir.File("b.jpg"), 16, 16, 0, 0, 200);
  platform.input.HoldKey(30, 60000, 500);
  EXPECT_THROW(RunSlideShow(info), EMon);
  // Both pictures were tried and each held its delay.
  EXPECT_GE(sys.nowMs, 4000u);
  EXPECT_LT(sys.nowMs, 5000u);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(ShowTest, AFolderOfUnreadablePicturesStaysBlackUntilInput) {
  // Files that fail to load are not a fault of the program: the screen stays black.
  test::WriteBytes(dir.File("a.jpg"), {0xFF, 0xD8, 0xFF});
  test::WriteBytes(dir.File("b.jpg"), {1, 2, 3});
  platform.input.HoldKey(30, 9000, 500);
  EXPECT_NO_THROW(RunSlideShow(info));
  EXPECT_GE(sys.nowMs, 9000u);
  EXPECT_EQ(Screen(20, 10), Rgb(0, 0, 0));
}

// ---- Popup menus ----

class PopupTest : public test::PlatformTest {};

TEST_F(PopupTest, ItemStringOfTheExtrasMenu) {
  std::string items;
  PopupAddItem(items, "Extras", 1);
  PopupAddItem(items, "Set As Desktop Background", 2);
  PopupAddItem(items, "Continue", 3);
  PopupAddItem(items, "Close", 4);
  EXPECT_EQ(items, "Extras|101|Set As Desktop Background|102|Continue|103|Close|104|");
  std::string barred;
  PopupAddItem(barred, "a|b||c", 7);
  EXPECT_EQ(barred, "abc|107|");
}

TEST_F(PopupTest, ChoiceReturnsTheCallersIdOrNothing) {
  const std::string items = "Extras|101|Set As Desktop Background|102|Continue|103|Close|104|";
  const struct {
    const char* choose;  // nullptr: dismissed
    int32_t result;
  } rows[] = {{"Extras", 1}, {"Set As Desktop Background", 2}, {"Continue", 3}, {"Close", 4}, {nullptr, QUndefined}};
  for (const auto& r : rows) {
    if (r.choose != nullptr) {
      platform.gui.ChooseMenu(r.choose);
    } else {
      platform.gui.DismissMenu();
    }
    EXPECT_EQ(PopupChoose(512, 384, items), r.result);
  }
  const fake::MenuShown& shown = platform.gui.menus.back();
  ASSERT_EQ(shown.items.size(), 4u);
  EXPECT_EQ(shown.items[1].text, "Set As Desktop Background");
  EXPECT_EQ(shown.items[1].id, 102u);
  EXPECT_EQ(shown.x, 512);
  EXPECT_EQ(shown.owner, sys.foregroundWindow);
}

TEST_F(PopupTest, ParsingRules) {
  const struct {
    const char* items;
    std::vector<std::string> texts;
    std::vector<bool> separators;
  } rows[] = {
      {"A|101|-|102|B|103|", {"A", "-", "B"}, {false, true, false}},
      {"||A|101|", {"A"}, {false}},
      {"A|101||B|102|", {"A", "B"}, {false, false}},
      {"A|101|B", {"A"}, {false}},          // a text without its bar is no entry
      {"A|101|B|", {"B", "A"}, {false, false}},  // a missing id reads 0: inserted at position 0
      {"", {}, {}},
      {"|||", {}, {}},
  };
  for (const auto& r : rows) {
    platform.gui.menus.clear();
    platform.gui.DismissMenu();
    EXPECT_EQ(PopupChoose(1, 1, r.items), QUndefined) << r.items;
    if (r.texts.empty()) {
      EXPECT_TRUE(platform.gui.menus.empty()) << r.items;
      platform.gui.menuAnswers.clear();
      continue;
    }
    ASSERT_EQ(platform.gui.menus.size(), 1u) << r.items;
    std::vector<std::string> texts;
    std::vector<bool> separators;
    for (const MenuItem& m : platform.gui.menus[0].items) {
      texts.push_back(m.text);
      separators.push_back(m.separator);
    }
    EXPECT_EQ(texts, r.texts) << r.items;
    EXPECT_EQ(separators, r.separators) << r.items;
  }
}

TEST_F(PopupTest, NegativeCoordinatesMeanTheCursor) {
  platform.gui.cursorX = 70;
  platform.gui.cursorY = 80;
  PopupChoose(-1, 5, "A|101|");
  EXPECT_EQ(platform.gui.menus.back().x, 70);
  EXPECT_EQ(platform.gui.menus.back().y, 5);
  platform.gui.cursorPosFails = true;
  PopupChoose(-1, -1, "A|101|");
  EXPECT_EQ(platform.gui.menus.back().x, 0);
  EXPECT_EQ(platform.gui.menus.back().y, 0);
}

}  // namespace
}  // namespace velmora
