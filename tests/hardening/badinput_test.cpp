// Bad and awkward files on the picture road: each ends as its verdict says, within a bound on
// time and memory, with the tracked tables back where they stood; and a show over all of them
// goes on past every picture it skips.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Hardening.h"
#include "TestSupport.h"
#include "base/Random.h"
#include "show/DisplayEngine.h"
#include "show/PictLib.h"

namespace velmora {
namespace {

enum class Verdict { Shown, ShownDamaged, Skipped };

const char* Name(Verdict v) {
  switch (v) {
    case Verdict::Shown:
      return "shown";
    case Verdict::ShownDamaged:
      return "shown damaged";
    default:
      return "skipped";
  }
}

struct Row {
  const char* file;
  Verdict verdict;
  jpeg::Failure failure;  // why a skipped file is skipped
  bool preview;           // fitted into the 152 x 112 preview instead of the screen
};

using F = jpeg::Failure;
constexpr Verdict kShown = Verdict::Shown;
constexpr Verdict kDamaged = Verdict::ShownDamaged;
constexpr Verdict kSkipped = Verdict::Skipped;

const Row kRows[] = {
    {"zero.jpg", kSkipped, F::Fatal, false},
    {"text.jpg", kSkipped, F::Fatal, false},
    {"png.jpg", kSkipped, F::Fatal, false},
    {"folder.jpg", kSkipped, F::Fatal, false},
    {"cut-in-header.jpg", kSkipped, F::Fatal, false},
    {"cut-after-sos-baseline.jpg", kDamaged, F::None, false},
    {"cut-after-sos-progressive.jpg", kDamaged, F::None, false},
    {"cut-mid-scan-baseline.jpg", kDamaged, F::None, false},
    {"cut-mid-scan-progressive.jpg", kDamaged, F::None, false},
    {"scrambled-baseline.jpg", kDamaged, F::None, false},
    {"scrambled-progressive.jpg", kDamaged, F::None, false},
    {"no-quant-table.jpg", kSkipped, F::Fatal, false},
    {"broken-restarts.jpg", kDamaged, F::None, false},
    {"huge-baseline.jpg", kSkipped, F::TooLarge, false},
    {"huge-progressive.jpg", kSkipped, F::TooLarge, false},
    {"strip-21474x64.jpg", kShown, F::None, false},
    {"strip-21475x64.jpg", kShown, F::None, false},
    {"strip-64x21474.jpg", kShown, F::None, false},
    {"strip-64x21475.jpg", kShown, F::None, false},
    {"strip-30000x200.jpg", kShown, F::None, false},
    {"strip-65500x64.jpg", kShown, F::None, true},
    {"grey.jpg", kShown, F::None, false},
    // libjpeg turns no CMYK into BGR.
    {"cmyk.jpg", kSkipped, F::Fatal, false},
    {"arithmetic.jpg", kShown, F::None, false},
    {"arithmetic-progressive.jpg", kShown, F::None, false},
    {"twelve-bit.jpg", kSkipped, F::Fatal, false},
    {"trailing-junk.jpg", kShown, F::None, false},
    {"exif-absurd.jpg", kShown, F::None, false},
    {"comments.jpg", kShown, F::None, false},
    // Repeated scans are a bogus progression libjpeg warns about; the 101st scan is refused.
    {"scans-100.jpg", kDamaged, F::None, false},
    {"scans-101.jpg", kSkipped, F::TooManyScans, false},
    {"scans-1000.jpg", kSkipped, F::TooManyScans, false},
    {"good-0.jpg", kShown, F::None, false},
    {"good-1.jpg", kShown, F::None, false},
    {"good-2.jpg", kShown, F::None, false},
};

constexpr double kMaxSeconds = 2.0;
constexpr int64_t kMaxPeakBytes = int64_t{512} << 20;

// One folder of bad files for the whole program: the script takes a few seconds.
class BadFiles : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<test::TempDir>();
    reason_ = test::MakeBadJpegs(dir_->path());
  }
  void TearDown() override { dir_.reset(); }
  static const std::string& Reason() { return reason_; }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static const std::string& Folder() { return dir_->path(); }

 private:
  static inline std::unique_ptr<test::TempDir> dir_;
  static inline std::string reason_;
};

const auto* const kBadFiles = ::testing::AddGlobalTestEnvironment(new BadFiles);

class BadInputTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    if (!BadFiles::Reason().empty()) GTEST_SKIP() << BadFiles::Reason();
    // The limits of this kind of machine: 24 GiB.
    sys.physicalMemory = uint64_t{24} << 30;
  }

  // A bitmap holding a known picture, to see whether a skipped file left it alone.
  std::unique_ptr<fake::FakeBitmap> Known(int32_t w, int32_t h, int32_t format) {
    auto b = platform.graphics.MakeBitmap(w, h, format);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) b->Surface().SetPixel(x, y, Rgb(uint8_t(x * 7), uint8_t(y * 5), 99));
    }
    return b;
  }
  static std::vector<uint32_t> Raw(fake::FakeBitmap& b) {
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < b.Height(); ++y) {
      for (int32_t x = 0; x < b.Width(); ++x) px.push_back(b.Surface().RawPixel(x, y));
    }
    return px;
  }
};

TEST_F(BadInputTest, EveryFileEndsAsItsVerdictSaysInTimeAndMemory) {
  std::printf("%-32s %-14s %9s %11s\n", "file", "verdict", "seconds", "peak MB");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.file);
    const std::string path = BadFiles::File(row.file);
    const int32_t w = row.preview ? 152 : 320;
    const int32_t h = row.preview ? 112 : 240;

    // How libjpeg takes it: decoded cleanly, with warnings, or refused, and why.
    const test::DecodeReport report = test::ProbeJpeg(path);
    if (row.verdict == kSkipped) {
      EXPECT_FALSE(report.decoded);
      if (std::string(row.file) != "folder.jpg") {
        EXPECT_EQ(report.failure, row.failure);
      }
    } else {
      EXPECT_TRUE(report.decoded);
      EXPECT_EQ(report.warnings > 0, row.verdict == kDamaged) << report.warnings << " warnings";
    }
    EXPECT_EQ(MemCount(), 0);

    // The show's road, on a bitmap that holds the previous picture.
    auto bitmap = Known(w, h, 32);
    const std::vector<uint32_t> before = Raw(*bitmap);
    test::PeakMemory peak;
    peak.Start();
    const test::Clock clock;
    bool shown = false;
    if (row.preview) {
      // As the preview starts: the picture loaded, then fitted to the preview window.
      shown = LoadJpegBitmap(*bitmap, path);
      if (shown) FitBitmap(*bitmap, w, h);
    } else {
      shown = PreparePicture(*bitmap, path, w, h, true);
    }
    const double seconds = clock.Seconds();
    const int64_t peakBytes = peak.PeakAbove();
    std::printf("%-32s %-14s %9.3f %11.1f\n", row.file, Name(row.verdict), seconds, static_cast<double>(peakBytes) / 1e6);

    EXPECT_EQ(shown, row.verdict != kSkipped);
    if (shown) {
      EXPECT_EQ(bitmap->Width(), w);
      EXPECT_EQ(bitmap->Height(), h);
    } else {
      EXPECT_EQ(Raw(*bitmap), before) << "a skipped picture changed the bitmap";
    }
    EXPECT_LE(seconds, kMaxSeconds);
    if (!test::kUnderSanitizer) {
      EXPECT_LE(peakBytes, kMaxPeakBytes);
    }
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(FileCount(), 0);

    // The step-by-step road on a bitmap of fewer colours comes to the same verdict.
    auto sixteen = Known(w, h, 16);
    EXPECT_EQ(PreparePicture(*sixteen, path, w, h, false), row.verdict != kSkipped);
    EXPECT_EQ(MemCount(), 0);
  }
}

// The show over the whole folder, on a small screen: it shows every picture it can, twice,
// and goes on past every file it skips.
TEST_F(BadInputTest, TheShowGoesOnPastEverySkippedPicture) {
  platform.gui.screenWidth = 64;
  platform.gui.screenHeight = 48;
  sys.virtualTimeLimitMs = uint64_t{24} * 3600 * 1000;

  // What each picture that can be shown looks like on this screen, plain and mirrored: the
  // rows above the caption.
  constexpr int32_t kRowsCompared = 20;
  auto Top = [](const fake::FakeSurface& s) {
    std::vector<Colour> px;
    for (int32_t y = 0; y < kRowsCompared; ++y) {
      for (int32_t x = 0; x < 64; ++x) px.push_back(s.PixelAt(x, y));
    }
    return px;
  };
  std::multimap<std::vector<Colour>, std::string> looks;
  std::set<std::string> showable;
  for (const Row& row : kRows) {
    if (row.verdict == kSkipped) continue;
    showable.insert(row.file);
    for (bool mirrored : {false, true}) {
      auto b = platform.graphics.MakeBitmap(0, 0, 32);
      ASSERT_TRUE(PreparePicture(*b, BadFiles::File(row.file), 64, 48, mirrored)) << row.file;
      looks.emplace(Top(b->Surface()), row.file);
    }
  }

  detail::ResetHostForTests();
  QscrData* scr = ScrCreate(0x200, "velmora /s");
  auto& image = static_cast<fake::FakeImageControl&>(platform.gui.TheForm().CreateImageControl());
  QcycleInfo info;
  info.Scr = scr;
  info.Window = 0x200;
  info.Folder = BadFiles::Folder() + "/";
  info.Image = &image;
  info.Delay = 2;
  info.Caption = "Velmora";

  // During each wait (no repaint since the last poll) the screen shows one whole picture.
  std::map<std::string, int32_t> seen;
  int32_t lastRepaints = -1;
  int32_t sampledRepaints = -1;
  bool stopping = false;
  platform.input.beforeKeyboardRead = [&](int32_t) {
    const int32_t repaints = platform.gui.repaints;
    if (repaints == lastRepaints && repaints != sampledRepaints && platform.gui.screen) {
      sampledRepaints = repaints;
      auto range = looks.equal_range(Top(*platform.gui.screen));
      EXPECT_NE(range.first, range.second) << "the screen shows no picture of the folder";
      for (auto it = range.first; it != range.second; ++it) seen[it->second]++;
      platform.graphics.texts.clear();
      platform.graphics.calls.clear();
      platform.graphics.dibDraws.clear();
    }
    lastRepaints = repaints;
    bool twice = seen.size() == showable.size();
    for (const auto& [file, times] : seen) twice = twice && times >= 2;
    if (twice && !stopping) {
      stopping = true;
      platform.input.HoldKey(30, sys.nowMs, 1000);
    }
  };
  EXPECT_NO_THROW(RunSlideShow(info));
  ScrFree(scr);
  detail::ResetHostForTests();
  EXPECT_TRUE(stopping) << "the show ended before it had shown every picture twice";
  for (const std::string& file : showable) EXPECT_GE(seen[file], 2) << file;
  EXPECT_EQ(MemCount(), 0);
  EXPECT_EQ(FileCount(), 0);
}

}  // namespace
}  // namespace velmora
