// The show left running: 10,000 pictures in virtual time on a small screen, a folder of small
// real pictures with bad files among them. The tracked tables and the process's resident
// memory end where they stood after the first 100 pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "Hardening.h"
#include "TestJpeg.h"
#include "TestSupport.h"
#include "show/DisplayEngine.h"

namespace velmora {
namespace {

constexpr int32_t kGoodFiles = 40;
constexpr int32_t kBadFiles = 10;
constexpr int32_t kFiles = kGoodFiles + kBadFiles;
constexpr int64_t kPictures = 10'000;
constexpr int64_t kBaselinePictures = 100;

class SoakTest : public test::PlatformTest {
 protected:
  void MakeFolder() {
    for (int32_t k = 0; k < kGoodFiles; ++k) {
      test::JpegRecipe recipe;
      // Good pictures differ in every parameter: widths 80 to 353, heights 60 to 120, quality 70
      // to 94, every third progressive, and grey for k = 5, 16, 27 and 38.
      recipe.width = 80 + 7 * k;
      recipe.height = 60 + 5 * (k % 13);
      recipe.quality = 70 + k % 25;
      recipe.progressive = k % 3 == 0;
      recipe.grey = k % 11 == 5;
      // Capturing k makes each file's pixels differ, so no two good files decode to the same
      // picture.
      recipe.pixel = [k](int32_t x, int32_t y, uint8_t rgb[3]) {
        rgb[0] = static_cast<uint8_t>(x * 3 + k * 11);
        rgb[1] = static_cast<uint8_t>((x ^ y) + k);
        rgb[2] = static_cast<uint8_t>(y * 5 - k);
      };
      test::WriteJpeg(dir.File("good-" + std::to_string(k) + ".jpg"), recipe);
    }
    const std::vector<uint8_t> good = test::EncodeJpeg(test::JpegRecipe{});
    auto write = [this](const std::string& name, const std::vector<uint8_t>& bytes) {
      std::FILE* f = std::fopen(dir.File(name).c_str(), "wb");
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    };
    std::vector<uint8_t> huge = good;
    // Starting at 2 skips the start marker, and i + 9 bounds the four writes. Bytes i + 5 to i + 8
    // after the first 0xFF 0xC0 are the frame header's height and width fields.
    for (size_t i = 2; i + 9 < huge.size(); ++i) {
      if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
        huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFD;  // 65,021 x 65,021
        break;
      }
    }
    std::vector<uint8_t> scrambled = good;
    // From the middle on, every fifth byte is overwritten. The i + 2 bound leaves the last two
    // bytes as they were.
    for (size_t i = scrambled.size() / 2; i + 2 < scrambled.size(); i += 5) scrambled[i] = 0x5A;
    // Nine bad files plus the folder below make kBadFiles = 10.
    write("bad-zero.jpg", {});
    write("bad-text.jpg", {'n', 'o', 't', 'e', 's'});
    write("bad-header-cut.jpg", std::vector<uint8_t>(good.begin(), good.begin() + 60));
    write("bad-scan-cut.jpg", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size()) - 40));
    write("bad-huge.jpg", huge);
    write("bad-scrambled.jpg", scrambled);
    write("bad-png.jpg", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    write("bad-marker.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
    // A run of 4096 bytes that are all 0xFF.
    write("bad-junk.jpg", std::vector<uint8_t>(4096, 0xFF));
    // A folder whose name ends in .jpg, so it sits in the same listing as the pictures.
    mkdir(dir.File("bad-folder.jpg").c_str(), 0755);
  }

  test::TempDir dir;
};

TEST_F(SoakTest, TenThousandPicturesEndWithTheMemoryOfTheFirstHundred) {
  MakeFolder();
  platform.gui.screenWidth = 64;
  platform.gui.screenHeight = 48;
  // 1000 × 3600 × 1000 ms is 1000 virtual hours.
  sys.virtualTimeLimitMs = uint64_t{1000} * 3600 * 1000;
  detail::ResetHostForTests();
  QscrData* scr = ScrCreate(0x200, "velmora /s");
  auto& image = static_cast<fake::FakeImageControl&>(platform.gui.TheForm().CreateImageControl());
  QcycleInfo info;
  info.Scr = scr;
  info.Window = 0x200;
  info.Folder = dir.path() + "/";
  info.Image = &image;
  info.Delay = 2;
  info.Caption = "Velmora 2.1. Press ESC for extra options.";

  // Every pass over the folder shows each good picture once (one caption each) and skips
  // each bad file; pictures tried = captions x files / good files.
  const int64_t baselineCaptions = kBaselinePictures * kGoodFiles / kFiles;
  // With 40 good files of 50, the baseline comes at 100 × 40 / 50 = 80 captions and the end at
  // 10,000 × 40 / 50 = 8000.
  const int64_t endCaptions = kPictures * kGoodFiles / kFiles;
  int64_t captions = 0;
  int64_t baselineRss = 0;
  // A value of -1 means not yet recorded. If the end mark is never reached, the end values stay -1
  // and the checks below fail.
  int32_t baselineBlocks = -1;
  int32_t baselineFiles = -1;
  int64_t endRss = 0;
  int32_t endBlocks = -1;
  int32_t endFiles = -1;
  bool stopping = false;
  int64_t lastReport = 0;
  std::vector<std::pair<int64_t, int64_t>> trace;
  // The guard at the trace push stops at capacity, so the test's own vector never reallocates
  // while resident memory is being sampled. One entry per 4 captions means about 2000 entries up
  // to 8000 captions.
  trace.reserve(4000);
  const test::Clock clock;
  platform.input.beforeKeyboardRead = [&](int32_t) {
    captions += static_cast<int64_t>(platform.graphics.texts.size() / 9);
    // What the fake logs is the test's, not the show's: forget it as it comes.
    platform.graphics.texts.clear();
    platform.graphics.calls.clear();
    platform.graphics.dibDraws.clear();
    sys.sleeps.clear();
    // The baseline is taken only once, at the first keyboard read with 80 or more captions.
    if (baselineBlocks < 0 && captions >= baselineCaptions) {
      baselineBlocks = MemCount();
      baselineFiles = FileCount();
      baselineRss = test::StatusBytes("VmRSS");
    }
    if (captions / 4 != lastReport && trace.size() < trace.capacity()) {
      lastReport = captions / 4;
      trace.push_back({captions, test::StatusBytes("VmRSS") / 1024});
    }
    // stopping keeps this block to a single pass. Holding key 30 for 1000 ms from the current
    // virtual time is the test's only way to end RunSlideShow, and ASSERT_TRUE(stopping) fails if
    // the show ended before this point.
    if (!stopping && captions >= endCaptions) {
      endBlocks = MemCount();
      endFiles = FileCount();
      endRss = test::StatusBytes("VmRSS");
      stopping = true;
      platform.input.HoldKey(30, sys.nowMs, 1000);
    }
  };
  EXPECT_NO_THROW(RunSlideShow(info));
  ScrFree(scr);
  detail::ResetHostForTests();

  // Only readings whose kilobyte value differs from the previous one are printed.
  if (std::getenv("VELMORA_SOAK_TRACE") != nullptr) {
    int64_t last = -1;
    for (const auto& [shown, kb] : trace) {
      if (kb != last) std::printf("soak: %lld shown: %lld kB\n", static_cast<long long>(shown), static_cast<long long>(kb));
      last = kb;
    }
  }
  ASSERT_TRUE(stopping) << "the show ended after " << captions << " captions";
  // 3.6e6 ms make one hour.
  const double hours = static_cast<double>(sys.nowMs) / 3.6e6;
  std::printf("soak: %lld pictures (%lld shown) in %.1f virtual hours, %.1f s of real time\n",
              static_cast<long long>(captions * kFiles / kGoodFiles), static_cast<long long>(captions), hours,
              clock.Seconds());
  std::printf("soak: after %lld pictures: %d blocks, %d files, %.2f MB resident; after %lld: %d blocks, %d files, "
              "%.2f MB resident (%+.2f %%)\n",
              static_cast<long long>(kBaselinePictures), baselineBlocks, baselineFiles, static_cast<double>(baselineRss) / 1e6,
              static_cast<long long>(kPictures), endBlocks, endFiles, static_cast<double>(endRss) / 1e6,
              100.0 * static_cast<double>(endRss - baselineRss) / static_cast<double>(baselineRss));
  // Block and file counts must match exactly. Resident memory may drift at most 1 % of the
  // baseline, and that check is skipped under a sanitizer.
  EXPECT_EQ(endBlocks, baselineBlocks);
  EXPECT_EQ(endFiles, baselineFiles);
  if (!test::kUnderSanitizer) {
    EXPECT_LE(std::abs(static_cast<double>(endRss - baselineRss)), 0.01 * static_cast<double>(baselineRss));
  }
  // After ScrFree and the host reset, no tracked block or file may remain.
  EXPECT_EQ(MemCount(), 0);
  EXPECT_EQ(FileCount(), 0);
}

}  // namespace
}  // namespace velmora
