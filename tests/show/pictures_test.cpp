/*
 * Tests for the picture library: listing JPEG files in a folder, decoding them into bitmaps,
 * fitting, mirroring and orienting them, and the decode notices. Each test runs on a PicturesTest
 * fixture, which supplies the platform double (`platform` and `sys`) and a fresh temporary folder.
 * Files are written with the JPEG helpers, and the results are read back pixel by pixel. Many
 * tests end by checking MemCount() is zero, so every allocation made while loading or fitting has
 * been released.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "TestJpeg.h"
#include "TestSupport.h"
#include "image/ImgBasic.h"
#include "show/PictLib.h"

namespace velmora {
namespace {

using test::BusyRecipe;
using test::ReadBytes;
using test::TempDir;
using test::WithClaimedSize;
using test::WriteBytes;

// Fixture: the platform test base plus a temporary folder, `dir`, for each test.
class PicturesTest : public test::PlatformTest {
 protected:
  // The bitmap's pixels as bytes red, green, blue, top row first.
  static std::vector<uint8_t> Rgb24(fake::FakeBitmap& bitmap) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
      for (int32_t x = 0; x < bitmap.Width(); ++x) {
        const Colour c = bitmap.PixelAt(x, y);
        out.push_back(RedOf(c));
        out.push_back(GreenOf(c));
        out.push_back(BlueOf(c));
      }
    }
    return out;
  }
  // A 0 x 0 bitmap at 32 bits; loading gives it the picture's size.
  std::unique_ptr<fake::FakeBitmap> NewBitmap() {
    auto b = platform.graphics.MakeBitmap(0, 0, 32);
    return b;
  }
  TempDir dir;
};

// Each name is listed exactly when its extension, in any letter case, is .jpg or .jpeg.
// Near-misses such as .jpe, .jpegx or a double extension are left out.
TEST_F(PicturesTest, ListsEveryJpgAndJpegInAnyCaseOnceEach) {
  const struct {
    const char* name;
    bool listed;
  } rows[] = {
      {"a.jpg", true},      {"B.JPG", true},       {"c.Jpg", true},     {"d.jpeg", true},
      {"E.JPEG", true},     {"f.JpEg", true},      {"g.jpe", false},    {"h.jpg.txt", false},
      {"i.jpegx", false},   {"notes.txt", false},  {"jpg", false},      {"twin.jpg", true},
      {"twin.jpeg", true},  {"folder.jpg", true},  // a folder is listed; loading passes over it
  };
  for (const auto& r : rows) {
    // A folder with a picture name is made with mkdir, so listing must include it by name alone.
    if (std::string(r.name) == "folder.jpg") {
      mkdir(dir.File(r.name).c_str(), 0755);
    } else {
      dir.Write(r.name, "x");
    }
  }
  // On Windows a long name can match one pattern and its 8.3 name the other.
  sys.shortNames["d.jpeg"] = "D~1.JPG";
  PictureList list;
  ListPictures(list, dir.path());
  std::vector<std::string> expected;
  for (const auto& r : rows) {
    if (r.listed) expected.push_back(dir.File(r.name));
  }
  // The listing order is not alphabetical, so both sides are sorted before the set is compared.
  std::vector<std::string> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  // Every "*.jpg" entry comes first, in the file system's order, then the "*.jpeg" ones.
  std::vector<std::string> jpgFirst;
  // This rebuilds the expected order from the same two searches, skipping a path already seen. A
  // file found by both patterns keeps the place of its first find.
  for (const char* pattern : {"*.jpg", "*.jpeg"}) {
    for (const FoundFile& f : sys.FindFiles(dir.path(), pattern)) {
      const std::string path = dir.path() + "/" + f.name;
      if (std::find(jpgFirst.begin(), jpgFirst.end(), path) == jpgFirst.end()) jpgFirst.push_back(path);
    }
  }
  EXPECT_EQ(list, jpgFirst);
  // A folder that already ends with the delimiter gets no second one.
  ListPictures(list, dir.path() + "/");
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_EQ(list[0].find("//"), std::string::npos);
}

TEST_F(PicturesTest, MissingOrEmptyFolderGivesAnEmptyList) {
  // The list starts non-empty, so both calls must clear stale entries, for a missing folder and
  // for an empty one.
  PictureList list{"stale"};
  ListPictures(list, dir.File("missing"));
  EXPECT_TRUE(list.empty());
  ListPictures(list, dir.path());
  EXPECT_TRUE(list.empty());
}

TEST_F(PicturesTest, DecodesByteForByteAsDjpegDoes) {
  // Skipped rather than failed where djpeg is missing.
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is missing";
  for (bool progressive : {false, true}) {
    // 61 x 47 is not a whole number of JPEG blocks, so the edge blocks are covered; both the
    // baseline and the progressive encodings are run.
    const std::string jpg = test::WriteJpeg(dir.File("busy.jpg"), BusyRecipe(61, 47, progressive));
    const std::string ppm = dir.File("busy.ppm");
    // `-dct int` picks the integer transform, which the byte-for-byte comparison below relies on.
    ASSERT_EQ(std::system(("djpeg -dct int -outfile '" + ppm + "' '" + jpg + "'").c_str()), 0);
    std::vector<uint8_t> expected = ReadBytes(ppm);
    // djpeg writes a binary PPM header for 61 x 47 with maximum 255. Once it is removed, the rest
    // is raw RGB triples, top row first, the same layout Rgb24 gives.
    const std::string head = "P6\n61 47\n255\n";
    ASSERT_EQ(std::string(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(head.size()));
    auto bitmap = NewBitmap();
    ASSERT_TRUE(LoadJpegBitmap(*bitmap, jpg));
    EXPECT_EQ(bitmap->Width(), 61);
    EXPECT_EQ(bitmap->Height(), 47);
    EXPECT_EQ(Rgb24(*bitmap), expected) << (progressive ? "progressive" : "baseline");
  }
}

TEST_F(PicturesTest, FilesThatCannotBeDecodedLeaveTheBitmapAsItWas) {
  const std::vector<uint8_t> good = test::EncodeJpeg(BusyRecipe(40, 30));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"zero.jpg", {}},
      {"text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"png.jpg", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}},
      {"header-cut.jpg", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"huge.jpg", WithClaimedSize(good, 65000, 65000)},
  };
  // A 5 x 4 flat picture loaded before each bad file, so any change to the bitmap shows up.
  test::WriteFlatJpeg(dir.File("before.jpg"), 5, 4, 200, 10, 10);
  for (const auto& r : rows) {
    auto bitmap = NewBitmap();
    ASSERT_TRUE(LoadJpegBitmap(*bitmap, dir.File("before.jpg")));
    const std::vector<uint8_t> before = Rgb24(*bitmap);
    WriteBytes(dir.File(r.name), r.bytes);
    // Each bad file must fail and leave the earlier 5 x 4 picture's size and pixels as they were,
    // including the header that claims 65000 x 65000.
    EXPECT_FALSE(LoadJpegBitmap(*bitmap, dir.File(r.name))) << r.name;
    EXPECT_EQ(bitmap->Width(), 5) << r.name;
    EXPECT_EQ(Rgb24(*bitmap), before) << r.name;
  }
  // A missing file and a folder fail as well, and a fresh bitmap stays empty after both.
  auto bitmap = NewBitmap();
  EXPECT_FALSE(LoadJpegBitmap(*bitmap, dir.File("missing.jpg")));
  mkdir(dir.File("folder.jpg").c_str(), 0755);
  EXPECT_FALSE(LoadJpegBitmap(*bitmap, dir.File("folder.jpg")));
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(PicturesTest, FileCutShortAfterAValidHeaderStillLoads) {
  const std::vector<uint8_t> good = test::EncodeJpeg(BusyRecipe(64, 64));
  // Only the first half of the encoded bytes is written, so the header is intact but the scan data
  // stops early.
  WriteBytes(dir.File("cut.jpg"), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
  auto bitmap = NewBitmap();
  // Loading still succeeds at the header's full width rather than failing.
  EXPECT_TRUE(LoadJpegBitmap(*bitmap, dir.File("cut.jpg")));
  EXPECT_EQ(bitmap->Width(), 64);
}

TEST_F(PicturesTest, PictureBeyondTheMachinesLimitIsRefused) {
  // The limit works out as memory / 2 / 32: 67,108,864 / 64 = 1,048,576 pixels.
  sys.physicalMemory = uint64_t{64} << 20;  // 64 MiB: one megapixel at most
  EXPECT_EQ(MaxPicturePixels(), (uint64_t{64} << 20) / 2 / 32);
  const std::vector<uint8_t> good = test::EncodeJpeg(BusyRecipe(16, 16));
  // A 1200 x 1000 header claims 1,200,000 pixels, above the limit, so it is refused. The 1000 x
  // 1000 one claims 1,000,000, below it.
  WriteBytes(dir.File("big.jpg"), WithClaimedSize(good, 1200, 1000));
  WriteBytes(dir.File("fits.jpg"), WithClaimedSize(good, 1000, 1000));
  auto bitmap = NewBitmap();
  EXPECT_FALSE(LoadJpegBitmap(*bitmap, dir.File("big.jpg")));
  // fits.jpg holds only 16 x 16 of scan data under its 1000 x 1000 header, and it loads like the
  // cut file above.
  EXPECT_TRUE(LoadJpegBitmap(*bitmap, dir.File("fits.jpg")));
  // At 24 GiB the same formula gives 402,653,184, so the test only asks for at least 100 million.
  sys.physicalMemory = uint64_t{24} << 30;
  EXPECT_GE(MaxPicturePixels(), 100'000'000u);
}

TEST_F(PicturesTest, FitStretchesToExactlyTheSizeAndLeavesAnEqualSizeUntouched) {
  test::JpegRecipe recipe = BusyRecipe(40, 20);
  auto bitmap = NewBitmap();
  ASSERT_TRUE(LoadJpegBitmap(*bitmap, test::WriteJpeg(dir.File("p.jpg"), recipe)));
  const std::vector<uint8_t> decoded = Rgb24(*bitmap);
  // Fitting to the bitmap's own size must leave every pixel byte the same.
  FitBitmap(*bitmap, 40, 20);
  EXPECT_EQ(Rgb24(*bitmap), decoded);
  FitBitmap(*bitmap, 30, 45);  // another aspect ratio: distorted, not letter-boxed
  EXPECT_EQ(bitmap->Width(), 30);
  EXPECT_EQ(bitmap->Height(), 45);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(PicturesTest, PictureMatchingTheTargetOnOneSideOnlyIsStillStretched) {
  // Four flat quarters, so that each corner of the result shows where it came from.
  auto quarters = [](int32_t w, int32_t h) {
    test::JpegRecipe recipe;
    recipe.width = w;
    recipe.height = h;
    recipe.fullChroma = true;
    // Red is high in the top-left and bottom-right quarters, green on the right and blue at the
    // bottom. Each of the four corners therefore has its own colour.
    recipe.pixel = [w, h](int32_t x, int32_t y, uint8_t rgb[3]) {
      const bool right = x >= w / 2;
      const bool bottom = y >= h / 2;
      rgb[0] = right == bottom ? 230 : 20;
      rgb[1] = right ? 220 : 20;
      rgb[2] = bottom ? 230 : 20;
    };
    return recipe;
  };
  const struct {
    int32_t fromW, fromH, toW, toH;
  } sizes[] = {{40, 20, 40, 30}, {40, 20, 40, 12}, {40, 20, 64, 20}, {40, 20, 24, 20}};
  // The plain fit, and the show's road at full colour and at 16 bits in either layout.
  const struct {
    const char* what;
    int32_t bitmapBits;
    bool road;
  } roads[] = {{"FitBitmap", 32, false},
               {"PreparePicture", 32, true},
               {"PreparePicture at 16 bits", 16, true},
               {"PreparePicture at 16 bits of 5-5-5", 15, true}};
  for (const auto& r : roads) {
    for (const auto& z : sizes) {
      const std::string file = test::WriteJpeg(dir.File("q.jpg"), quarters(z.fromW, z.fromH));
      // Bit depth 15 is used for the 5-5-5 layout of 16-bit pixels.
      auto bitmap = platform.graphics.MakeBitmap(0, 0, r.bitmapBits);
      if (r.road) {
        ASSERT_TRUE(PreparePicture(*bitmap, file, z.toW, z.toH, false)) << r.what;
      } else {
        ASSERT_TRUE(LoadJpegBitmap(*bitmap, file));
        FitBitmap(*bitmap, z.toW, z.toH);
      }
      const std::string where = std::string(r.what) + " " + std::to_string(z.fromW) + "x" + std::to_string(z.fromH) +
                                " to " + std::to_string(z.toW) + "x" + std::to_string(z.toH);
      ASSERT_EQ(bitmap->Width(), z.toW) << where;
      ASSERT_EQ(bitmap->Height(), z.toH) << where;
      const struct {
        int32_t x, y;
        bool right, bottom;
      } corners[] = {{0, 0, false, false}, {z.toW - 1, 0, true, false}, {0, z.toH - 1, false, true}, {z.toW - 1, z.toH - 1, true, true}};
      for (const auto& c : corners) {
        const Colour got = bitmap->PixelAt(c.x, c.y);
        // A tolerance of 24 leaves room for JPEG loss, scaling blends and the coarser 16-bit and
        // 15-bit pixels.
        EXPECT_NEAR(RedOf(got), c.right == c.bottom ? 230 : 20, 24) << where << " at " << c.x << "," << c.y;
        EXPECT_NEAR(GreenOf(got), c.right ? 220 : 20, 24) << where << " at " << c.x << "," << c.y;
        EXPECT_NEAR(BlueOf(got), c.bottom ? 230 : 20, 24) << where << " at " << c.x << "," << c.y;
      }
    }
  }
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(PicturesTest, TaggedPhotoStandsUprightOnEveryRoadBeforeTheMirror) {
  // Stored quarters a b / c d (red, green, blue, white) and where each orientation puts them.
  const Colour colour[4] = {Rgb(230, 20, 20), Rgb(20, 220, 20), Rgb(20, 20, 230), Rgb(230, 230, 230)};
  test::JpegRecipe recipe;
  recipe.width = 40;
  recipe.height = 20;
  recipe.fullChroma = true;
  recipe.pixel = [&](int32_t x, int32_t y, uint8_t rgb[3]) {
    const Colour c = colour[(y >= 10 ? 2 : 0) + (x >= 20 ? 1 : 0)];
    rgb[0] = RedOf(c);
    rgb[1] = GreenOf(c);
    rgb[2] = BlueOf(c);
  };
  const std::vector<uint8_t> plain = test::EncodeJpeg(recipe);
  // The letters for each orientation give the stored quarter expected at top left, top right,
  // bottom left and bottom right after standing it upright. Index 0 is unused. For value 3, "dcba"
  // puts the white quarter at top left, a half turn.
  const char* const upright[9] = {"", "abcd", "badc", "dcba", "cdab", "acbd", "cadb", "dbca", "bdac"};
  const struct {
    const char* what;
    int32_t bitmapBits;
    bool prepare;
    bool mirrored;
  } roads[] = {{"LoadJpegBitmap", 32, false, false},
               {"PreparePicture", 32, true, false},
               {"PreparePicture mirrored", 32, true, true},
               {"PreparePicture at 16 bits, mirrored", 16, true, true},
               {"PreparePicture at 16 bits of 5-5-5, mirrored", 15, true, true}};
  for (const auto& r : roads) {
    for (uint16_t v = 1; v <= 8; ++v) {
      const std::string where = std::string(r.what) + ", orientation " + std::to_string(v);
      const std::string file = dir.File("tagged.jpg");
      // Orientation 1 is tested with no Exif block at all, not with a tag of value 1.
      WriteBytes(file, v == 1 ? plain : test::WithApp1(plain, test::ExifWithOrientation(v)));
      auto bitmap = platform.graphics.MakeBitmap(0, 0, r.bitmapBits);
      if (r.prepare) {
        ASSERT_TRUE(PreparePicture(*bitmap, file, 30, 30, r.mirrored)) << where;
      } else {
        ASSERT_TRUE(LoadJpegBitmap(*bitmap, file)) << where;
        // Values 5 to 8 swap the sides, so the stored 40 x 20 loads as 20 x 40.
        EXPECT_EQ(bitmap->Width(), v >= 5 ? 20 : 40) << where;
        EXPECT_EQ(bitmap->Height(), v >= 5 ? 40 : 20) << where;
      }
      const int32_t w = bitmap->Width();
      const int32_t h = bitmap->Height();
      const struct {
        int32_t x, y, quarter;
      } corners[] = {{1, 1, 0}, {w - 2, 1, 1}, {1, h - 2, 2}, {w - 2, h - 2, 3}};
      for (const auto& c : corners) {
        // The mirror turns left into right on the upright picture.
        const int32_t quarter = r.mirrored ? (c.quarter ^ 1) : c.quarter;
        // The letter minus 'a' indexes `colour`.
        const Colour want = colour[upright[v][quarter] - 'a'];
        const Colour got = bitmap->PixelAt(c.x, c.y);
        EXPECT_NEAR(RedOf(got), RedOf(want), 24) << where << " at " << c.x << "," << c.y;
        EXPECT_NEAR(GreenOf(got), GreenOf(want), 24) << where << " at " << c.x << "," << c.y;
        EXPECT_NEAR(BlueOf(got), BlueOf(want), 24) << where << " at " << c.x << "," << c.y;
      }
    }
  }
  EXPECT_EQ(MemCount(), 0);
}

// Each expected Rect is left, top, right, bottom. For 3:2 on 4:3, the height is 1024 * 2000 / 3000
// = 682.67, which rounds to 683. The top is (768 - 683) / 2 = 42, and the bottom is 42 + 683 =
// 725.
TEST(ProportionalFit, LandscapePortraitAndSquareOnEveryShapeOfScreen) {
  const struct {
    const char* what;
    int32_t w, h, screenW, screenH;
    Rect want;
  } rows[] = {
      // 4:3
      {"4:3 on 4:3: the whole screen", 1600, 1200, 1024, 768, {0, 0, 1024, 768}},
      {"3:2 on 4:3", 3000, 2000, 1024, 768, {0, 42, 1024, 725}},
      {"16:9 on 4:3", 1920, 1080, 1024, 768, {0, 96, 1024, 672}},
      {"3:4 portrait on 4:3", 1200, 1600, 1024, 768, {224, 0, 800, 768}},
      {"square on 4:3", 1000, 1000, 1024, 768, {128, 0, 896, 768}},
      // 16:9
      {"16:9 on 16:9: the whole screen", 1280, 720, 1920, 1080, {0, 0, 1920, 1080}},
      {"4:3 on 16:9", 1600, 1200, 1920, 1080, {240, 0, 1680, 1080}},
      {"3:2 on 16:9", 3000, 2000, 1920, 1080, {150, 0, 1770, 1080}},
      {"3:4 portrait on 16:9", 1200, 1600, 1920, 1080, {555, 0, 1365, 1080}},
      {"square on 16:9", 1000, 1000, 1920, 1080, {420, 0, 1500, 1080}},
      {"16:9 on 1366 x 768, a hair wider: one pixel left over", 1920, 1080, 1366, 768, {0, 0, 1365, 768}},
      // 9:16
      {"9:16 on 9:16: the whole screen", 1080, 1920, 1080, 1920, {0, 0, 1080, 1920}},
      {"4:3 on 9:16", 1600, 1200, 1080, 1920, {0, 555, 1080, 1365}},
      {"3:4 portrait on 9:16", 1200, 1600, 1080, 1920, {0, 240, 1080, 1680}},
      {"square on 9:16", 1000, 1000, 1080, 1920, {0, 420, 1080, 1500}},
      // Extremes
      {"1 x 1000", 1, 1000, 1920, 1080, {959, 0, 960, 1080}},
      {"1000 x 1", 1000, 1, 1920, 1080, {0, 539, 1920, 541}},
      {"1 x 100000: never narrower than 1", 1, 100000, 1920, 1080, {959, 0, 960, 1080}},
      {"100000 x 1: never lower than 1", 100000, 1, 1920, 1080, {0, 539, 1920, 540}},
      {"the widest picture", INT32_MAX, 1, 1920, 1080, {0, 539, 1920, 540}},
      {"a small picture grows", 3, 2, 1920, 1080, {150, 0, 1770, 1080}},
      {"half a pixel rounds up", 2, 1, 3, 3, {0, 0, 3, 2}},
      {"1 x 1 on 1 x 1", 1, 1, 1, 1, {0, 0, 1, 1}},
      {"a picture without a size: the whole screen", 0, 10, 1920, 1080, {0, 0, 1920, 1080}},
  };
  for (const auto& r : rows) {
    // The extremes pin the rules. 1366 x 768 takes the height and gets 1365.33, so 1365 wide at
    // left 0. 100000 x 1 is held to a height of 1 at top 539. A size of 2 x 1 on 3 x 3 gives 1.5,
    // rounded up to 2. A zero side gives the whole screen.
    EXPECT_EQ(ProportionalFit(r.w, r.h, r.screenW, r.screenH), r.want) << r.what;
  }
}

TEST_F(PicturesTest, SizeFromTheHeaderStandsUpright) {
  const std::vector<uint8_t> plain = test::EncodeJpeg(BusyRecipe(40, 20));
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    int32_t w, h;
  } rows[] = {
      {"untagged", plain, true, 40, 20},
      {"upside down (3)", test::WithApp1(plain, test::ExifWithOrientation(3)), true, 40, 20},
      {"turned (6)", test::WithApp1(plain, test::ExifWithOrientation(6)), true, 20, 40},
      {"not a JPEG", std::vector<uint8_t>{'a', 'b', 'c'}, false, 0, 0},
      {"empty", {}, false, 0, 0},
  };
  for (const auto& r : rows) {
    WriteBytes(dir.File("s.jpg"), r.bytes);
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(ReadPictureSize(dir.File("s.jpg"), w, h), r.ok) << r.what;
    // The outputs are compared only on success, since nothing is promised about them after a
    // failure.
    if (r.ok) {
      EXPECT_EQ(w, r.w) << r.what;
      EXPECT_EQ(h, r.h) << r.what;
    }
  }
  int32_t w = 0;
  int32_t h = 0;
  EXPECT_FALSE(ReadPictureSize(dir.File("missing.jpg"), w, h));
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(PicturesTest, KeepingProportionsCentresTheFittedPictureOnBlack) {
  // 21 x 40 on 64 x 48: fitted to 25 x 48 (25.2 rounded), 19 columns of black on the left and
  // 20 on the right; the mirrored pass swaps them.
  const std::string file = test::WriteJpeg(dir.File("portrait.jpg"), BusyRecipe(21, 40));
  const struct {
    const char* what;
    int32_t bits;
    bool mirrored;
  } rows[] = {{"32 bits", 32, false}, {"32 bits, mirrored", 32, true},
              {"16 bits", 16, false}, {"16 bits, mirrored", 16, true},
              {"16 bits of 5-5-5, mirrored", 15, true}};
  for (const auto& r : rows) {
    // What the plain road makes of the picture at the fitted size.
    auto fitted = platform.graphics.MakeBitmap(0, 0, r.bits);
    // The reference is the plain road's picture at exactly the fitted 25 x 48, unmirrored.
    ASSERT_TRUE(PreparePicture(*fitted, file, 25, 48, false)) << r.what;
    auto bitmap = platform.graphics.MakeBitmap(0, 0, r.bits);
    ASSERT_TRUE(PreparePictureKeepingProportions(*bitmap, file, 64, 48, r.mirrored)) << r.what;
    ASSERT_EQ(bitmap->Width(), 64) << r.what;
    ASSERT_EQ(bitmap->Height(), 48) << r.what;
    // Mirroring flips the whole frame, so the 20-column margin moves to the left.
    const int32_t left = r.mirrored ? 20 : 19;
    for (int32_t y = 0; y < 48; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const bool inside = x >= left && x < left + 25;
        // In the mirrored pass, the column at `left` shows the reference's last column, 24.
        const int32_t fx = r.mirrored ? 24 - (x - left) : x - left;
        const Colour want = inside ? fitted->PixelAt(fx, y) : Rgb(0, 0, 0);
        // An exact match: the bars must be pure black, and the picture part must equal the plain
        // road's result at that size.
        ASSERT_EQ(bitmap->PixelAt(x, y), want) << r.what << " at " << x << "," << y;
      }
    }
  }
  auto bitmap = NewBitmap();
  // A missing file fails and leaves the bitmap empty.
  EXPECT_FALSE(PreparePictureKeepingProportions(*bitmap, dir.File("missing.jpg"), 64, 48, false));
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(PicturesTest, PreviewFitKeepingProportionsMatchesTheShow) {
  const std::string file = test::WriteJpeg(dir.File("portrait.jpg"), BusyRecipe(21, 40));
  auto fitted = NewBitmap();
  ASSERT_TRUE(LoadJpegBitmap(*fitted, file));
  FitBitmap(*fitted, 25, 48);
  auto bitmap = NewBitmap();
  ASSERT_TRUE(LoadJpegBitmap(*bitmap, file));
  FitBitmapKeepingProportions(*bitmap, 64, 48);
  ASSERT_EQ(bitmap->Width(), 64);
  ASSERT_EQ(bitmap->Height(), 48);
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      // The same 19-column offset as the show's road, with the picture ending at column 44 = 19 +
      // 25.
      const Colour want = x >= 19 && x < 44 ? fitted->PixelAt(x - 19, y) : Rgb(0, 0, 0);
      ASSERT_EQ(bitmap->PixelAt(x, y), want) << x << "," << y;
    }
  }
  // Nothing loaded: nothing to fit.
  auto empty = NewBitmap();
  FitBitmapKeepingProportions(*empty, 64, 48);
  EXPECT_TRUE(empty->Empty());
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(PicturesTest, MirrorReversesEveryRow) {
  auto bitmap = NewBitmap();
  ASSERT_TRUE(LoadJpegBitmap(*bitmap, test::WriteJpeg(dir.File("p.jpg"), BusyRecipe(24, 16))));
  std::vector<Colour> before;
  for (int32_t x = 0; x < 24; ++x) before.push_back(bitmap->PixelAt(x, 5));
  MirrorBitmap(*bitmap);
  for (int32_t x = 0; x < 24; ++x) EXPECT_EQ(bitmap->PixelAt(23 - x, 5), before[static_cast<size_t>(x)]) << x;
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(PicturesTest, RandomPictureOfAnEmptyFolderLeavesTheBitmapEmpty) {
  auto bitmap = NewBitmap();
  // An empty folder leaves the bitmap empty. With one file, that file must be the one loaded,
  // which the width of 9 shows.
  LoadRandomPicture(*bitmap, dir.path());
  EXPECT_TRUE(bitmap->Empty());
  test::WriteFlatJpeg(dir.File("only.jpg"), 9, 7, 0, 0, 255);
  LoadRandomPicture(*bitmap, dir.path());
  EXPECT_EQ(bitmap->Width(), 9);
}

// The preview's road: the picture chosen and fitted in one, as loading it and fitting it would.
TEST_F(PicturesTest, RandomPictureFittedEqualsLoadingThenFitting) {
  auto none = NewBitmap();
  LoadRandomPictureFitted(*none, dir.path(), 16, 12, false);
  EXPECT_TRUE(none->Empty());
  const std::string file = test::WriteJpeg(dir.File("portrait.jpg"), BusyRecipe(21, 40));
  // Each flag value is checked against the matching fit, FitBitmapKeepingProportions or FitBitmap.
  for (const bool proportions : {false, true}) {
    auto want = NewBitmap();
    ASSERT_TRUE(LoadJpegBitmap(*want, file));
    if (proportions) {
      FitBitmapKeepingProportions(*want, 16, 12);
    } else {
      FitBitmap(*want, 16, 12);
    }
    auto got = NewBitmap();
    LoadRandomPictureFitted(*got, dir.path(), 16, 12, proportions);
    ASSERT_EQ(got->Width(), 16);
    ASSERT_EQ(got->Height(), 12);
    for (int32_t y = 0; y < 12; ++y) {
      for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(got->PixelAt(x, y), want->PixelAt(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(MemCount(), 0);
}

// What the decode-start notice and a decode watch saw, in order.
std::vector<std::string> g_decodeEvents;

TEST_F(PicturesTest, DecodeStartIsToldTheSizeBeforeTheRowsAreDecoded) {
  g_decodeEvents.clear();
  struct Quiet {
    // This clears the notice even when an ASSERT leaves the test early, so later tests get no
    // calls into this test's lambda.
    ~Quiet() { SetDecodeStartNotice(nullptr); }
  } quiet;
  SetDecodeStartNotice([](int32_t width, int32_t height) noexcept {
    g_decodeEvents.push_back("start " + std::to_string(width) + "x" + std::to_string(height));
  });
  const auto poll = [](void*) noexcept {
    // A run of polls is kept as one entry, so the count of calls does not matter. Returning false
    // each time lets both loads succeed.
    if (g_decodeEvents.empty() || g_decodeEvents.back() != "poll") g_decodeEvents.push_back("poll");
    return false;
  };
  {
    const DecodeWatch watch(poll, nullptr);
    auto bitmap = NewBitmap();
    ASSERT_TRUE(LoadJpegBitmap(*bitmap, test::WriteJpeg(dir.File("a.jpg"), BusyRecipe(64, 48, true))));
    // PreparePicture reports the stored 40 x 30, not the 20 x 15 target.
    ASSERT_TRUE(PreparePicture(*bitmap, test::WriteJpeg(dir.File("b.jpg"), BusyRecipe(40, 30)), 20, 15, false));
    // A file that is no picture begins no decode.
    WriteBytes(dir.File("c.jpg"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(LoadJpegBitmap(*bitmap, dir.File("c.jpg")));
  }
  // With the watch gone and the notice cleared, this last load must add no events.
  SetDecodeStartNotice(nullptr);
  auto bitmap = NewBitmap();
  ASSERT_TRUE(LoadJpegBitmap(*bitmap, dir.File("a.jpg")));
  // c.jpg added nothing, so the only entries are one start and one poll for each of the two real
  // decodes.
  EXPECT_EQ(g_decodeEvents, (std::vector<std::string>{"start 64x48", "poll", "start 40x30", "poll"}));
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(PicturesTest, EmptyFolderNameListsTheCurrentDirectory) {
  test::WriteFlatJpeg(dir.File("here.jpg"), 4, 4, 1, 1, 1);
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  PictureList list;
  ListPictures(list, "");
  // The working directory is restored before the check, so a failure cannot leave later tests
  // running in the temporary folder.
  std::filesystem::current_path(cwd);
  // An empty folder name gives bare file names, with no delimiter in front.
  EXPECT_EQ(list, PictureList{"here.jpg"});
}

}  // namespace
}  // namespace velmora
