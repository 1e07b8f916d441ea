#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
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
    // The generator is process-wide: a test must not inherit what earlier tests left in it.
    RandSeed(20240611);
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

  // Picture `i` has its left half in its own colour and its right half white, so that two
  // samples of the screen tell which picture it shows and whether it is mirrored.
  static constexpr uint8_t kColours[][3] = {{230, 20, 20}, {20, 200, 20}, {20, 20, 230}, {230, 230, 20}};
  std::string WriteHalves(const std::string& name, int i) {
    test::JpegRecipe recipe;
    recipe.width = 48;
    recipe.height = 36;
    recipe.pixel = [i](int32_t x, int32_t, uint8_t rgb[3]) {
      for (int c = 0; c < 3; ++c) rgb[c] = x < 24 ? kColours[i][c] : 255;
    };
    return test::WriteJpeg(dir.File(name), recipe);
  }
  struct Seen {
    int picture = -1;  // -1: no picture (black)
    bool mirrored = false;
    bool operator==(const Seen& o) const { return picture == o.picture && mirrored == o.mirrored; }
  };
  // Which picture the screen shows; the samples lie on a row no caption reaches.
  Seen Look() {
    const Colour left = Screen(4, 2);
    const Colour right = Screen(43, 2);
    auto white = [](Colour c) { return RedOf(c) > 200 && GreenOf(c) > 200 && BlueOf(c) > 200; };
    Seen seen;
    if (!white(left) && !white(right)) return seen;
    seen.mirrored = white(left);
    const Colour c = seen.mirrored ? right : left;
    int best = 1 << 30;
    for (int i = 0; i < 4; ++i) {
      const int dr = RedOf(c) - kColours[i][0], dg = GreenOf(c) - kColours[i][1], db = BlueOf(c) - kColours[i][2];
      if (dr * dr + dg * dg + db * db < best) {
        best = dr * dr + dg * dg + db * db;
        seen.picture = i;
      }
    }
    return seen;
  }
  // Records what the screen shows at the first waiting poll after each new picture (not the
  // blank screen before the first), and ends the show with a key at the poll that records the
  // `count`th.
  void RecordPictures(size_t count) {
    platform.input.beforeKeyboardRead = [this, count](int32_t) {
      const bool waiting = !sys.sleeps.empty() && sys.sleeps.back() == 50;
      if (!waiting || platform.gui.repaints == recordedAtRepaints || shown.size() >= count) return;
      recordedAtRepaints = platform.gui.repaints;
      const Seen seen = Look();
      if (seen.picture < 0) return;
      shown.push_back(seen);
      if (shown.size() == count) platform.input.HoldKey(30, sys.nowMs, 1);
    };
  }
  // Makes the show's first tick count `tick`.
  void StartTick(uint32_t tick) { sys.tickBase = static_cast<uint32_t>(tick - sys.nowMs); }

  TempDir dir;
  QscrData* scr = nullptr;
  fake::FakeImageControl* image = nullptr;
  QcycleInfo info;
  std::vector<uint64_t> repaintTimes;
  std::vector<Seen> shown;
  int32_t recordedAtRepaints = -1;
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
  // Ends the show during the third picture's wipe, whichever wipes were drawn.
  std::vector<uint64_t> wipeEnds;
  uint64_t lastRepaint = 0;
  platform.gui.onRepaint = [&](fake::FakeSurface&) {
    if (sys.nowMs - lastRepaint > 100 && lastRepaint != 0) {
      wipeEnds.push_back(lastRepaint);
      if (wipeEnds.size() == 2) platform.input.HoldKey(30, sys.nowMs, 1000);
    }
    lastRepaint = sys.nowMs;
    repaintTimes.push_back(sys.nowMs);
  };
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
  RandSeed(7);  // one picture: no shuffle re-seeds the generator, the wipes draw from this
  WriteHalves("halves.jpg", 0);
  info.Delay = 2;
  RecordPictures(5);
  RunSlideShow(info);
  ASSERT_EQ(shown.size(), 5u);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].picture, 0) << i;
    if (i > 0) {
      EXPECT_NE(shown[i].mirrored, shown[i - 1].mirrored) << i;
    }
  }
}

TEST_F(ShowTest, EveryPassShowsEachPictureOnceInOneOrderAndFlipsTheMirroring) {
  for (int i = 0; i < 4; ++i) WriteHalves("p" + std::to_string(i) + ".jpg", i);
  // The first pass is mirrored when the tick count is odd at the start.
  for (const uint32_t tick : {1000u, 1001u, 77777u, 4294967295u}) {
    const bool oddStart = (tick & 1u) != 0;
    shown.clear();
    recordedAtRepaints = -1;
    StartTick(tick);
    RecordPictures(12);
    RunSlideShow(info);
    ASSERT_EQ(shown.size(), 12u) << tick;
    std::vector<int> order;
    for (size_t k = 0; k < 4; ++k) order.push_back(shown[k].picture);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3})) << "tick " << tick << ": each picture once per pass";
    for (size_t k = 0; k < shown.size(); ++k) {
      const size_t pass = k / 4;
      EXPECT_EQ(shown[k].picture, order[k % 4]) << "tick " << tick << ", picture " << k;
      EXPECT_EQ(shown[k].mirrored, oddStart != (pass % 2 == 1)) << "tick " << tick << ", picture " << k;
    }
    sys.Advance(100);
  }
}

TEST_F(ShowTest, PictureThatFailsBetweenTwoGoodOnesKeepsThePreviousForAFullDelay) {
  WriteHalves("a.jpg", 0);
  dir.Write("b.jpg", "not a picture");
  WriteHalves("c.jpg", 1);
  // Every repaint: when, and what the screen then showed.
  std::vector<std::pair<uint64_t, Seen>> repaints;
  platform.gui.onRepaint = [&](fake::FakeSurface&) { repaints.emplace_back(sys.nowMs, Look()); };
  RecordPictures(5);
  RunSlideShow(info);
  ASSERT_EQ(shown.size(), 5u);
  // The wipes: runs of repaints a frame apart; a lone blank fill at the start is none.
  struct Wipe {
    uint64_t first, last;
    Seen before, after;
  };
  std::vector<Wipe> wipes;
  for (const auto& [at, seen] : repaints) {
    if (wipes.empty() || at - wipes.back().last > 100) {
      wipes.push_back({at, at, seen, seen});
    } else {
      wipes.back().last = at;
      wipes.back().after = seen;
    }
  }
  if (wipes.front().after.picture == -1) wipes.erase(wipes.begin());
  ASSERT_GE(wipes.size(), 4u);
  int across = 0;
  std::set<int> acrossFrom;
  for (size_t k = 0; k + 1 < wipes.size(); ++k) {
    // From the end of one wipe (its last frame's pause, 15 or 20 ms) to the next: one delay's
    // wait (2050 ms), or two when the bad picture lies between them.
    const uint64_t gap = wipes[k + 1].first - wipes[k].last;
    const bool direct = gap == 2050 + 15 || gap == 2050 + 20;
    const bool overBad = gap == 4100 + 15 || gap == 4100 + 20;
    EXPECT_TRUE(direct || overBad) << "gap " << gap << " after wipe " << k;
    if (overBad) {
      across++;
      acrossFrom.insert(wipes[k].after.picture);
    }
    // Up to the next wipe the screen kept the previous picture.
    EXPECT_EQ(wipes[k + 1].before, wipes[k].after) << k;
    EXPECT_NE(wipes[k + 1].after.picture, wipes[k].after.picture) << k;
  }
  EXPECT_GE(across, 1);
  EXPECT_EQ(acrossFrom.size(), 1u);  // always from the good picture that comes before the bad one
}

TEST_F(ShowTest, TimeInTheExtrasMenuCountsTowardsTheDelay) {
  WriteHalves("a.jpg", 0);
  WriteHalves("b.jpg", 1);
  const struct {
    uint64_t menuMs;
    uint64_t nextAfterWipeEnd;  // when the next picture's wipe begins, from the first wipe's end
  } rows[] = {
      {5000, 550 + 5000 + 50},  // the delay ran out in the menu: the next poll moves on
      {1000, 2050},             // the menu ended within the delay: the delay is not restarted
  };
  for (const auto& r : rows) {
    uint64_t wipeEnd = 0;
    int waitPolls = 0;
    std::vector<uint64_t> repaintsAfterMenu;
    uint64_t menuClosed = 0;
    sys.sleeps.clear();  // the waits of the row before are no waits of this show
    g_onEscape = [&](Bitmap&) {
      sys.Advance(r.menuMs);
      menuClosed = sys.nowMs;
      return true;
    };
    platform.gui.onRepaint = [&](fake::FakeSurface&) {
      if (menuClosed == 0) return;
      repaintsAfterMenu.push_back(sys.nowMs);
      platform.input.HoldKey(30, sys.nowMs, 100);  // seen after this frame: the show ends
    };
    // Esc at the eleventh waiting poll after the first wipe, 550 ms after it ended.
    platform.input.beforeKeyboardRead = [&](int32_t) {
      if (sys.sleeps.empty() || sys.sleeps.back() != 50 || waitPolls >= 11) return;
      if (waitPolls++ == 0) wipeEnd = sys.nowMs - 50;
      if (waitPolls == 11) platform.input.HoldKey(1, sys.nowMs, 1);
    };
    RunSlideShow(info);
    ASSERT_FALSE(repaintsAfterMenu.empty()) << r.menuMs;
    EXPECT_EQ(repaintsAfterMenu.front() - wipeEnd, r.nextAfterWipeEnd) << r.menuMs;
    g_onEscape = nullptr;
    sys.Advance(200);
  }
}

TEST_F(ShowTest, InputDuringADecodeAbandonsItAndEndsTheShowAtOnce) {
  // A picture large enough to decode in many row groups and scans.
  test::WriteJpeg(dir.File("big.jpg"), test::BusyRecipe(640, 480, true));
  int reads = 0;
  uint64_t pressedAt = 0;
  // Before the first sleep of the show every read is the decode watch's: time passes between
  // its polls, and the key goes down at the second one.
  platform.input.beforeKeyboardRead = [&](int32_t) {
    if (!sys.sleeps.empty()) return;
    if (++reads == 1) {
      sys.Advance(25);
    } else if (reads == 2) {
      pressedAt = sys.nowMs;
      platform.input.HoldKey(30, sys.nowMs, 1000);
    }
  };
  RunSlideShow(info);
  EXPECT_EQ(reads, 2);
  // The picture never reached the screen: only the black fill was put there.
  EXPECT_EQ(platform.gui.repaints, 1);
  EXPECT_EQ(Screen(20, 10), Rgb(0, 0, 0));
  // One wait of 50 ms after the abandoned decode, then the check that ends the show.
  EXPECT_EQ(sys.nowMs, pressedAt + 50);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(ShowTest, EscDuringADecodeOpensTheMenuOnceThePictureIsShown) {
  test::WriteJpeg(dir.File("big.jpg"), test::BusyRecipe(640, 480, true));
  int reads = 0;
  platform.input.beforeKeyboardRead = [&](int32_t) {
    if (!sys.sleeps.empty()) return;
    if (++reads == 1) {
      sys.Advance(25);
    } else if (reads == 2) {
      platform.input.HoldKey(1, sys.nowMs, 5);  // a short tap: up again long before the wipe
    }
  };
  int menus = 0;
  int32_t menuWidth = 0;
  g_onEscape = [&](Bitmap& b) {
    menus++;
    menuWidth = b.Width();
    return false;  // Close
  };
  RunSlideShow(info);
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(menuWidth, 48);  // the new picture, fitted
  EXPECT_GE(platform.gui.repaints, 2);  // its wipe began
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(ShowTest, PicturesThatVanishAfterTheListingAreSkippedLikeBadOnes) {
  // A folder on a network mount that went away, or files deleted while the show runs.
  test::WriteFlatJpeg(dir.File("a.jpg"), 16, 16, 0, 200, 0);
  test::WriteFlatJpeg(dir.File("b.jpg"), 16, 16, 0, 0, 200);
  test::WriteFlatJpeg(dir.File("c.jpg"), 16, 16, 200, 0, 0);
  Colour first{};
  platform.gui.onRepaint = [&](fake::FakeSurface&) {
    if (platform.gui.repaints != 2) return;  // the first frame of the first picture
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) std::remove(dir.File(name).c_str());
  };
  sys.At(5000, [&] { first = Screen(20, 10); });  // after either wipe
  platform.input.HoldKey(30, 9000, 500);
  EXPECT_NO_THROW(RunSlideShow(info));
  EXPECT_GE(sys.nowMs, 9000u);  // the show went on until the key
  EXPECT_NE(first, Rgb(0, 0, 0));
  EXPECT_EQ(Screen(20, 10), first);  // the first picture stayed
  EXPECT_EQ(MemCount(), 0);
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

TEST_F(ShowTest, ShuffleDrawsEveryExchangeFromTheWholeList) {
  // Three entries, each exchanged with one of all three: 27 equally likely draws give the six
  // orders 4, 5, 5, 5, 4 and 4 times (a draw from i onwards would give each order once in six).
  // The shuffle seeds itself from the clock, so every trial starts at another moment.
  const int trials = 27000;
  std::map<std::string, int> counts;
  for (int t = 0; t < trials; ++t) {
    sys.Advance(1);
    PictureList list{"a", "b", "c"};
    ShufflePictures(list);
    counts[list[0] + list[1] + list[2]]++;
  }
  const std::map<std::string, int> expected{{"abc", 4000}, {"acb", 5000}, {"bac", 5000},
                                            {"bca", 5000}, {"cab", 4000}, {"cba", 4000}};
  ASSERT_EQ(counts.size(), 6u);
  for (const auto& [order, n] : expected) {
    EXPECT_NEAR(counts[order], n, 250) << order;  // about four standard deviations
  }
}

TEST_F(ShowTest, OneWipeInTenIsTheBoxIn) {
  RandSeed(99);
  platform.gui.screenWidth = 4;
  platform.gui.screenHeight = 4;
  auto& control = static_cast<fake::FakeImageControl&>(platform.gui.TheForm().CreateImageControl());
  info.Image = &control;
  QcycleState state;
  state.Info = &info;
  state.Bitmap = Gfx().CreateBitmap();
  state.List = {test::WriteFlatJpeg(dir.File("p.jpg"), 4, 4, 200, 0, 0)};
  // On four lines the line wipe takes 4 frames, the box-in 200 (4 s of virtual time each).
  const int shows = 10000;
  sys.virtualTimeLimitMs = uint64_t{20000} * 1000;
  int boxes = 0;
  for (int i = 0; i < shows; ++i) {
    const int32_t before = platform.gui.repaints;
    ShowPicture(state);
    const int32_t frames = platform.gui.repaints - before;
    ASSERT_TRUE(frames == 4 || frames == 200) << frames;
    boxes += frames == 200 ? 1 : 0;
  }
  EXPECT_NEAR(boxes, 1000, 90);  // three standard deviations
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

// Entries named like pictures that are no regular files: opening a named pipe would wait for a
// writer for ever, so the show must pass over it (and a folder) and go on.
using ShowDeathTest = ShowTest;

TEST_F(ShowDeathTest, PipeAndFolderNamedLikePicturesAreSkipped) {
  WriteHalves("a.jpg", 0);
  WriteHalves("c.jpg", 1);
  ASSERT_EQ(mkfifo(dir.File("x.jpg").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("folder.jpg").c_str(), 0755), 0);
  PictureList listed;
  ListPictures(listed, info.Folder);
  ASSERT_EQ(listed.size(), 4u);  // both are listed; the loading passes over them

  // First in a child with an alarm clock, so that a show stuck on the pipe fails the test
  // instead of hanging it.
  EXPECT_EXIT(
      {
        alarm(10);
        RecordPictures(4);
        RunSlideShow(info);
        std::_Exit(shown.size() == 4 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (HasFailure()) return;

  RecordPictures(4);
  RunSlideShow(info);
  ASSERT_EQ(shown.size(), 4u);
  for (size_t k = 0; k < shown.size(); ++k) {
    EXPECT_TRUE(shown[k].picture == 0 || shown[k].picture == 1) << k;
    if (k > 0) {
      EXPECT_NE(shown[k].picture, shown[k - 1].picture) << k;
    }
  }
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
