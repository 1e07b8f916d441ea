// The show inside another program's window (XScreenSaver's display modes), against the fake
// platform: the GUI port reports the window as the screen, and no input device is open, as in
// the Linux program's display mode. The show ends only through the end request.
#include <gtest/gtest.h>

#include <optional>

#include "TestJpeg.h"
#include "TestSupport.h"
#include "app/Preferences.h"
#include "app/WindowShow.h"
#include "app/wMain.h"
#include "base/Random.h"
#include "show/DisplayEngine.h"

namespace velmora {
namespace {

using test::TempDir;

class WindowShowTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ResetMainFormForTests();
    detail::ResetHostForTests();
    RandSeed(20240611);
    UseWindow(80, 60);
    sys.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
  }
  void TearDown() override {
    ResetMainFormForTests();
    detail::ResetHostForTests();
    PlatformTest::TearDown();
  }
  void UseWindow(int32_t width, int32_t height) {
    platform.gui.screenWidth = width;
    platform.gui.screenHeight = height;
    image = std::make_unique<fake::FakeImageControl>(platform.gui, platform.graphics, platform.graphics.screenDepth,
                                                     width, height);
  }
  // Runs the show until the end request at `endMs`; returns the lines it reported.
  std::vector<std::string> RunUntil(uint64_t endMs, int32_t delay = 0) {
    sys.At(endMs, [this] { ScrRequestEnd(scr); });
    std::vector<std::string> lines;
    RunWindowShow(*image, scr, delay, [&lines](const std::string& line) { lines.push_back(line); });
    return lines;
  }
  // Pictures put on the window: each gets its caption once in its own colour.
  int Captions() const {
    int n = 0;
    for (const fake::TextCall& t : platform.graphics.texts) n += t.text == kCaptionText && t.colour == Rgb(192, 224, 255);
    return n;
  }
  // Nothing that belongs to the full-screen show alone happened.
  void ExpectNothingOfTheFullScreenShow() {
    for (const std::string& c : sys.calls) {
      EXPECT_EQ(c.find("Semaphore"), std::string::npos) << c;
      EXPECT_EQ(c.rfind("ProfileWrite", 0), std::string::npos) << c;
      EXPECT_EQ(c.rfind("MessageBox", 0), std::string::npos) << c;
    }
    EXPECT_TRUE(platform.gui.appBoxes.empty());
    EXPECT_TRUE(platform.gui.menus.empty());
    EXPECT_TRUE(platform.gui.cursorMoves.empty());
    EXPECT_EQ(platform.gui.cursorCount, 0);
    EXPECT_EQ(platform.input.inputSystemsCreated, 0);
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(FileCount(), 0);
  }

  TempDir data;
  std::unique_ptr<fake::FakeImageControl> image;
  QscrData scr;  // no keyboard, no mouse: the other program watches the input
};

TEST_F(WindowShowTest, ShowsThePicturesAtTheWindowsSizeUntilTheEndRequest) {
  // A window as tall as a 1024-line screen: the caption takes that screen's font.
  UseWindow(96, 1024);
  data.Write("config.ini", "[Main]\nImageDelay=2\n");
  test::WriteFlatJpeg(data.File("flat.jpg"), 40, 30, 250, 250, 0);
  const std::vector<std::string> lines = RunUntil(20000);
  EXPECT_TRUE(lines.empty());
  EXPECT_GE(sys.nowMs, 20000u);
  EXPECT_LT(sys.nowMs, 20000u + 100u) << "the end request is seen within two polls";
  ASSERT_NE(platform.gui.screen, nullptr);
  ASSERT_EQ(platform.gui.screen->Width(), 96);
  const Colour top = platform.gui.screen->PixelAt(48, 10);
  EXPECT_GT(RedOf(top), 230);
  EXPECT_GT(GreenOf(top), 230);
  EXPECT_LT(BlueOf(top), 30);
  EXPECT_GE(Captions(), 2);
  EXPECT_EQ(platform.graphics.texts.back().fontHeight, 16);
  ExpectNothingOfTheFullScreenShow();
  EXPECT_EQ(data.Read("config.ini"), "[Main]\nImageDelay=2\n");
}

TEST_F(WindowShowTest, TheDelayComesFromConfigIniOrTheCommandLine) {
  // A minute of two pictures: with 2 seconds per picture (and the wipes) a dozen captions or
  // more, but no more than two seconds allow; with 30 two or three.
  const struct {
    int config;
    int32_t given;  // 0: none given
    bool quick;
  } rows[] = {
      {2, 0, true}, {30, 0, false}, {30, 2, true}, {2, 30, false},
      {2, 99, false},  // brought down to 30
      {30, 1, true},   // brought up to 2
  };
  for (const auto& r : rows) {
    fake::FakePlatform local;
    local.gui.screenWidth = 80;
    local.gui.screenHeight = 60;
    local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", data.path());
    fake::FakeImageControl window(local.gui, local.graphics, local.graphics.screenDepth, 80, 60);
    data.Write("config.ini", "[Main]\nImageDelay=" + std::to_string(r.config) + "\n");
    test::WriteFlatJpeg(data.File("a.jpg"), 40, 30, 250, 250, 0);
    test::WriteFlatJpeg(data.File("b.jpg"), 40, 30, 0, 250, 250);
    QscrData local_scr;
    local.system.At(61000, [&local_scr] { ScrRequestEnd(local_scr); });
    RunWindowShow(window, local_scr, r.given, nullptr);
    int captions = 0;
    for (const fake::TextCall& t : local.graphics.texts) captions += t.text == kCaptionText && t.colour == Rgb(192, 224, 255);
    const std::string row = "config " + std::to_string(r.config) + ", given " + std::to_string(r.given);
    if (r.quick) {
      EXPECT_GE(captions, 9) << row;
      EXPECT_LE(captions, 61 / 2) << row;
    } else {
      EXPECT_LE(captions, 3) << row;
    }
    EXPECT_EQ(MemCount(), 0) << row;
  }
}

TEST_F(WindowShowTest, WithoutPicturesOneLineStaysOnTheBlackWindowUntilTheEnd) {
  const struct {
    const char* what;
    std::optional<std::string> folder;  // the registry's value; none: no value
    std::vector<std::string> files;
    std::string line;  // empty: an error of the show, "Velmora 2.1: " and its message
    int32_t width = 80;
  } rows[] = {
      {"no folder set", std::nullopt, {}, NoFolderLine("")},
      {"a folder that is not there", std::string("/no/such/folder"), {}, NoFolderLine("/no/such/folder")},
      {"an empty folder", data.path(), {}, NoPicturesLine(data.path() + "/")},
      {"a folder without pictures", data.path(), {"config.ini", "notes.txt", "photo.png"},
       NoPicturesLine(data.path() + "/")},
      // Wider than any picture the image library makes: every fit fails, which ends the show.
      {"a picture the library cannot fit", data.path(), {"big.jpg"}, "", 70000},
  };
  for (const auto& r : rows) {
    fake::FakePlatform local;
    local.gui.screenWidth = r.width;
    local.gui.screenHeight = 12;
    if (r.folder) local.system.SetRegString(RegRoot::LocalMachine, "Software\\Velmora 2.1", "DataFolder", *r.folder);
    for (const std::string& f : r.files) {
      if (f == "big.jpg") {
        test::WriteFlatJpeg(data.File(f), 80, 60, 250, 250, 0);
      } else {
        data.Write(f, "x");
      }
    }
    fake::FakeImageControl window(local.gui, local.graphics, local.graphics.screenDepth, r.width, 12);
    QscrData local_scr;
    local.system.At(7000, [&local_scr] { ScrRequestEnd(local_scr); });
    std::vector<std::string> lines;
    RunWindowShow(window, local_scr, 0, [&lines](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 1u) << r.what;
    if (r.line.empty()) {
      EXPECT_EQ(lines[0].rfind("Velmora 2.1: ", 0), 0u) << lines[0];
      EXPECT_EQ(lines[0].find_first_of("\r\n"), std::string::npos) << lines[0];
      EXPECT_NE(lines[0], NoPicturesLine(data.path() + "/")) << r.what;
      EXPECT_GT(lines[0].size(), std::string("Velmora 2.1: ").size()) << r.what;
    } else {
      EXPECT_EQ(lines[0], r.line) << r.what;
    }
    ASSERT_FALSE(local.graphics.texts.empty()) << r.what;
    EXPECT_EQ(local.graphics.texts.back().text, lines[0]) << r.what;
    EXPECT_GE(local.graphics.texts.back().x, 0) << r.what;
    ASSERT_NE(local.gui.screen, nullptr) << r.what;
    EXPECT_EQ(local.gui.screen->PixelAt(0, 0), Rgb(0, 0, 0)) << r.what;
    // It waits for the end request, and ends then.
    EXPECT_GE(local.system.nowMs, 7000u) << r.what;
    EXPECT_LT(local.system.nowMs, 7100u) << r.what;
    EXPECT_TRUE(local.gui.appBoxes.empty()) << r.what;
    EXPECT_EQ(MemCount(), 0) << r.what;
    for (const std::string& f : r.files) std::remove(data.File(f).c_str());
  }
}

TEST_F(WindowShowTest, AnEndRequestBeforeTheFirstPictureEndsAtOnce) {
  test::WriteFlatJpeg(data.File("flat.jpg"), 40, 30, 250, 250, 0);
  ScrRequestEnd(scr);
  RunWindowShow(*image, scr, 0, nullptr);
  EXPECT_EQ(sys.nowMs, 0u);
  EXPECT_EQ(Captions(), 0);
  EXPECT_EQ(MemCount(), 0);
}

}  // namespace
}  // namespace velmora
