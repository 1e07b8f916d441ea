// The show's road for one picture (PreparePicture) and the defences of the decoder that every
// file meets before anything picture-sized is allocated.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <jpeglib.h>
#include <jerror.h>

#include "Hardening.h"
#include "TestJpeg.h"
#include "TestSupport.h"
#include "base/Errors.h"
#include "image/ImgBasic.h"
#include "show/PictLib.h"

namespace velmora {
namespace {

using test::TempDir;
using test::WithClaimedSize;
using test::WriteBytes;

// A small flat picture.
std::vector<uint8_t> EncodeFlat(int32_t w, int32_t h, bool arithmetic, bool progressive, bool fullChroma) {
  test::JpegRecipe recipe;
  recipe.width = w;
  recipe.height = h;
  recipe.quality = 75;
  recipe.arithmetic = arithmetic;
  recipe.progressive = progressive;
  recipe.fullChroma = fullChroma;
  recipe.pixel = [](int32_t, int32_t, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 100; };
  return test::EncodeJpeg(recipe);
}

// The file grown to exactly `total` bytes by comment segments after its start marker.
std::vector<uint8_t> PaddedTo(const std::vector<uint8_t>& jpeg, size_t total) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  size_t missing = total - jpeg.size();
  while (missing > 0) {
    // A segment is at least 4 bytes; leave no remainder that small.
    size_t segment = std::min<size_t>(missing, 65537);
    if (missing - segment != 0 && missing - segment < 4) segment -= 4;
    const size_t length = segment - 2;
    out.insert(out.end(), {0xFF, 0xFE, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), length - 2, 'x');
    missing -= segment;
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

class RoadTest : public test::PlatformTest {
 protected:
  static std::vector<uint32_t> Raw(fake::FakeBitmap& b) {
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < b.Height(); ++y) {
      for (int32_t x = 0; x < b.Width(); ++x) px.push_back(b.Surface().RawPixel(x, y));
    }
    return px;
  }
  TempDir dir;
};

// The one road gives the very bitmap the steps give (load, fit, mirror; with the proportions
// kept, the fit that centres on black), on every kind of bitmap, for every orientation tag and
// at sizes around the places where the reduction's runs change: straight from the decoder where
// the bitmap keeps 24-bit colour (row by row where the fit makes the picture no taller), step by
// step where it does not.
TEST_F(RoadTest, PreparedBitmapEqualsLoadFitAndMirrorInTurn) {
  const std::vector<uint8_t> plain = test::EncodeJpeg(test::BusyRecipe(40, 30));
  const struct {
    int32_t format;
    bool dibSection;
  } kinds[] = {{32, false}, {24, false}, {32, true}, {24, true}, {16, false}, {15, false}, {8, false}};
  const struct {
    int32_t w, h;
  } sizes[] = {{40, 30}, {40, 29}, {24, 18}, {20, 15}, {21, 16}, {19, 14}, {61, 47}, {50, 20}, {20, 45}, {80, 30}, {13, 1}};
  for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
    const std::string file = dir.File("busy.jpg");
    WriteBytes(file, orientation == 1 ? plain : test::WithApp1(plain, test::ExifWithOrientation(orientation)));
    for (const auto& kind : kinds) {
      for (const auto& size : sizes) {
        for (bool proportions : {false, true}) {
          for (bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", " << kind.format
                                            << (kind.dibSection ? " dib " : " ") << size.w << "x" << size.h
                                            << (proportions ? " in proportion" : "") << (mirrored ? " mirrored" : ""));
            auto steps = platform.graphics.MakeBitmap(7, 5, kind.format, kind.dibSection);
            ASSERT_TRUE(LoadJpegBitmap(*steps, file));
            if (proportions) {
              FitBitmapKeepingProportions(*steps, size.w, size.h);
            } else {
              FitBitmap(*steps, size.w, size.h);
            }
            if (mirrored) MirrorBitmap(*steps);
            auto road = platform.graphics.MakeBitmap(7, 5, kind.format, kind.dibSection);
            ASSERT_TRUE(proportions ? PreparePictureKeepingProportions(*road, file, size.w, size.h, mirrored)
                                    : PreparePicture(*road, file, size.w, size.h, mirrored));
            EXPECT_EQ(road->Width(), size.w);
            EXPECT_EQ(road->Height(), size.h);
            EXPECT_EQ(Raw(*road), Raw(*steps));
            EXPECT_EQ(MemCount(), 0);
          }
        }
      }
    }
  }
}

TEST_F(RoadTest, FailuresLeaveATrueColourBitmapAsItWas) {
  const std::string file = test::WriteJpeg(dir.File("busy.jpg"), test::BusyRecipe(40, 30));
  WriteBytes(dir.File("bad.jpg"), {0xFF, 0xD8, 0xFF, 0xD9});
  auto bitmap = platform.graphics.MakeBitmap(0, 0, 32);
  ASSERT_TRUE(PreparePicture(*bitmap, file, 16, 12, false));
  const std::vector<uint32_t> shown = Raw(*bitmap);
  // A file that cannot be decoded: false.
  EXPECT_FALSE(PreparePicture(*bitmap, dir.File("bad.jpg"), 16, 12, false));
  EXPECT_FALSE(PreparePicture(*bitmap, dir.File("missing.jpg"), 16, 12, false));
  // A size the image library refuses: its error passes on, nothing drawn, nothing held.
  EXPECT_THROW(PreparePicture(*bitmap, file, 0, 12, true), EMon);
  EXPECT_EQ(bitmap->Width(), 16);
  EXPECT_EQ(Raw(*bitmap), shown);
  EXPECT_EQ(MemCount(), 0);
  EXPECT_EQ(MonDepth(), 0);
}

// Huffman-coded pictures above four megapixels must bring one byte of file per 1,024 pixels;
// arithmetic-coded ones are not weighed (a flat one takes a few hundred bytes at any size).
TEST_F(RoadTest, ClaimedSizeMustBePlausibleForTheFilesSize) {
  sys.physicalMemory = uint64_t{24} << 30;
  const std::vector<uint8_t> small = test::EncodeJpeg(test::BusyRecipe(16, 16));
  ASSERT_LT(small.size(), 2000u);
  const std::vector<uint8_t> arithmetic = EncodeFlat(16, 16, true, false, false);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
    jpeg::Failure failure;
  } rows[] = {
      // At the floor nothing is weighed; one row of pixels above it is.
      {"floor", WithClaimedSize(small, 2000, 2000), true, jpeg::Failure::None},
      {"above-floor", WithClaimedSize(small, 2001, 2000), false, jpeg::Failure::Implausible},
      // 5,120,000 pixels need 5,000 bytes; one row more needs 5,005.
      {"just-plausible", PaddedTo(WithClaimedSize(small, 5120, 1000), 5000), true, jpeg::Failure::None},
      {"just-implausible", PaddedTo(WithClaimedSize(small, 5120, 1001), 5000), false, jpeg::Failure::Implausible},
      {"arithmetic", WithClaimedSize(arithmetic, 5120, 1001), true, jpeg::Failure::None},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    if (std::string(r.name).find("plausible") != std::string::npos) {
      ASSERT_EQ(r.bytes.size(), 5000u);
    }
    const std::string path = dir.File(std::string(r.name) + ".jpg");
    WriteBytes(path, r.bytes);
    const test::DecodeReport report = test::ProbeJpeg(path);
    EXPECT_EQ(report.failure, r.failure);
    auto bitmap = platform.graphics.MakeBitmap(0, 0, 32);
    EXPECT_EQ(PreparePicture(*bitmap, path, 64, 48, false), r.loads);
    EXPECT_EQ(MemCount(), 0);
  }
}

// A progressive header whose coefficient buffers would take gigabytes (here 1.8 GB for 300
// megapixels of full-resolution colour, above the 1.6 GB libjpeg may use on 24 GiB) fails when
// the decompression starts, before the buffers exist.
TEST_F(RoadTest, CoefficientBuffersBeyondTheBoundFailCleanly) {
  sys.physicalMemory = uint64_t{24} << 30;
  const std::vector<uint8_t> flat = EncodeFlat(16, 16, false, true, true);
  const std::vector<uint8_t> bytes = PaddedTo(WithClaimedSize(flat, 17320, 17320), 320000);
  WriteBytes(dir.File("coefficients.jpg"), bytes);
  test::PeakMemory peak;
  peak.Start();
  const test::Clock clock;
  const test::DecodeReport report = test::ProbeJpeg(dir.File("coefficients.jpg"));
  auto bitmap = platform.graphics.MakeBitmap(0, 0, 32);
  EXPECT_FALSE(PreparePicture(*bitmap, dir.File("coefficients.jpg"), 64, 48, false));
  EXPECT_EQ(report.failure, jpeg::Failure::Fatal);
  EXPECT_EQ(report.messageCode, JERR_NO_BACKING_STORE);
  EXPECT_LT(clock.Seconds(), 2.0);
  if (!test::kUnderSanitizer) {
    EXPECT_LT(peak.PeakAbove(), int64_t{64} << 20);
  }
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(RoadTest, LimitsOnAMachineOfTwentyFourGibibytes) {
  sys.physicalMemory = uint64_t{24} << 30;
  const jpeg::Limits limits = jpeg::PictureLimits();
  EXPECT_EQ(limits.maxPixels, (uint64_t{24} << 30) / 2 / 32);  // 402,653,184
  EXPECT_EQ(limits.maxMemory, limits.maxPixels * 4);
  EXPECT_EQ(limits.maxScans, 100);
  EXPECT_EQ(limits.plausibleFloor, 4'000'000u);
  EXPECT_EQ(limits.maxPixelsPerByte, 1024u);
  // A small machine still gives libjpeg 64 MiB.
  sys.physicalMemory = uint64_t{256} << 20;
  EXPECT_EQ(jpeg::PictureLimits().maxMemory, uint64_t{64} << 20);
}

// A picture that streams holds libjpeg's memory only, so it may be larger than one loaded
// whole; a 32-bit build counts the 2 GiB it can address, and still takes 100 megapixels.
TEST_F(RoadTest, StreamedPicturesMayBeLargerAlsoInAThirtyTwoBitBuild) {
  const uint64_t gib = uint64_t{1} << 30;
  const struct {
    uint64_t physical;
    size_t pointerBytes;
    uint64_t whole, streamed;
  } rows[] = {
      {24 * gib, 8, 402'653'184, 500'000'000},  // both capped where 32-bit byte counts end
      {4 * gib, 8, 67'108'864, 268'435'456},
      {4 * gib, 4, 67'108'864, 134'217'728},    // 2 GiB of address space / 2 / 8
      {24 * gib, 4, 402'653'184, 402'653'184},  // never below the whole picture's limit
      {1 * gib, 4, 16'777'216, 67'108'864},
      {0, 4, 100'000'000, 100'000'000},         // unknown memory
  };
  for (const auto& r : rows) {
    sys.physicalMemory = r.physical;
    EXPECT_EQ(MaxPicturePixels(), r.whole) << r.physical << " bytes";
    EXPECT_EQ(detail::MaxStreamedPixels(r.physical, r.pointerBytes), r.streamed)
        << r.physical << " bytes, " << r.pointerBytes << "-byte pointers";
  }
  sys.physicalMemory = 4 * gib;
  EXPECT_EQ(MaxStreamedPicturePixels(), detail::MaxStreamedPixels(4 * gib, sizeof(void*)));
  // libjpeg's bound stays what the whole picture's limit allows, within a quarter of what the
  // process can address.
  EXPECT_EQ(jpeg::PictureLimits(MaxStreamedPicturePixels()).maxMemory, MaxPicturePixels() * 4);
  EXPECT_EQ(detail::UsableMemory(24 * gib, 4), 2 * gib);
  EXPECT_EQ(detail::UsableMemory(24 * gib, 8), 24 * gib);
}

// A progressive picture above the whole picture's limit streams when it is fitted smaller, and
// is refused where it would have to be held whole (a fit that makes it taller).
TEST_F(RoadTest, BeyondTheWholePicturesLimitOnlyTheStreamedRoadLoads) {
  sys.physicalMemory = uint64_t{64} << 20;  // whole: 1,048,576 pixels; streamed: 4,194,304
  const std::vector<uint8_t> small = test::EncodeJpeg(test::BusyRecipe(16, 16));
  WriteBytes(dir.File("wide.jpg"), WithClaimedSize(small, 2000, 1000));  // 2 MP, mostly missing
  auto bitmap = platform.graphics.MakeBitmap(0, 0, 32);
  EXPECT_TRUE(PreparePicture(*bitmap, dir.File("wide.jpg"), 64, 48, false));
  EXPECT_EQ(bitmap->Width(), 64);
  EXPECT_FALSE(PreparePicture(*bitmap, dir.File("wide.jpg"), 64, 1001, false));
  EXPECT_EQ(bitmap->Height(), 48);
  auto sixteen = platform.graphics.MakeBitmap(0, 0, 16);
  EXPECT_FALSE(PreparePicture(*sixteen, dir.File("wide.jpg"), 64, 48, false));  // loaded whole first
  EXPECT_EQ(MemCount(), 0);
}

// At least 100 megapixels load here: a picture of 10,000 x 10,000 (its data mostly missing,
// which costs the decoder the same memory) is decoded, fitted and drawn.
TEST_F(RoadTest, HundredMegapixelsLoadOnThisKindOfMachine) {
  if (test::kUnderSanitizer) GTEST_SKIP() << "300 MB of rows under the sanitizer would take too long";
  sys.physicalMemory = uint64_t{24} << 30;
  const std::vector<uint8_t> small = test::EncodeJpeg(test::BusyRecipe(16, 16));
  WriteBytes(dir.File("large.jpg"), PaddedTo(WithClaimedSize(small, 10000, 10000), 100'000'000 / 1024 + 1));
  auto bitmap = platform.graphics.MakeBitmap(0, 0, 32);
  EXPECT_TRUE(PreparePicture(*bitmap, dir.File("large.jpg"), 64, 48, true));
  EXPECT_EQ(bitmap->Width(), 64);
  EXPECT_EQ(MemCount(), 0);
}

}  // namespace
}  // namespace velmora
