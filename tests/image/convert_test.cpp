#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "image/ImageTestSupport.h"
#include "image/ImgBasic.h"
#include "image/PalOpt.h"

namespace velmora {
namespace {

using test::Raised;

class ConvertTest : public test::PlatformTest {};

int32_t BytesOf(int32_t bits) { return (bits + 7) / 8; }


// Palette of the 8-bit sources: a few entries with distinct bit patterns.
void TestPalette(Qpalette& palette) {
  palette.fill({});
  palette[1] = {255, 255, 255};
  palette[2] = {0x12, 0x34, 0x56};   // blue, green, red
  palette[200] = {0xF8, 0x07, 0x80};
  palette[255] = {0x07, 0x03, 0xFF};
}

struct PixelCase {
  int32_t from;
  int32_t to;
  uint32_t source;
  uint32_t expected;
};

// Source pixels are little-endian numbers (8-bit: palette index; 24-bit: red << 16 | green << 8
// | blue), and so are the expected target pixels.
const PixelCase kPixelCases[] = {
    // 8 -> 15, 16, 24 through the palette
    {8, 15, 0, 0x0000}, {8, 15, 1, 0x7FFF}, {8, 15, 2, 0x28C2}, {8, 15, 200, 0x401F}, {8, 15, 255, 0x7C00},
    {8, 16, 0, 0x0000}, {8, 16, 1, 0xFFFF}, {8, 16, 2, 0x51A2}, {8, 16, 200, 0x803F}, {8, 16, 255, 0xF800},
    {8, 24, 1, 0xFFFFFF}, {8, 24, 2, 0x563412}, {8, 24, 200, 0x8007F8}, {8, 24, 255, 0xFF0307},
    // 15 -> 16: red and green up one bit, new lowest green bit 0, bit 15 dropped
    {15, 16, 0x7FFF, 0xFFDF}, {15, 16, 0x1234, 0x2454}, {15, 16, 0x8421, 0x0841}, {15, 16, 0x8000, 0x0000},
    {15, 16, 0x001F, 0x001F}, {15, 16, 0x03E0, 0x07C0}, {15, 16, 0x7C00, 0xF800},
    // 15 -> 24: fields shifted up, low three bits 0
    {15, 24, 0x7FFF, 0xF8F8F8}, {15, 24, 0x1234, 0x2088A0}, {15, 24, 0x8000, 0x000000}, {15, 24, 0x0421, 0x080808},
    // 16 -> 15: red and green down one bit, lowest green bit dropped
    {16, 15, 0xFFFF, 0x7FFF}, {16, 15, 0x1234, 0x0914}, {16, 15, 0x0020, 0x0000}, {16, 15, 0x0840, 0x0420},
    {16, 15, 0xF800, 0x7C00}, {16, 15, 0x001F, 0x001F},
    // 16 -> 24
    {16, 24, 0xFFFF, 0xF8FCF8}, {16, 24, 0x1234, 0x1044A0}, {16, 24, 0x0020, 0x000400}, {16, 24, 0x0801, 0x080008},
    // 24 -> 15, 16: the top bits of each channel
    {24, 15, 0xFFFFFF, 0x7FFF}, {24, 15, 0x563412, 0x28C2}, {24, 15, 0x070707, 0x0000}, {24, 15, 0x8007F8, 0x401F},
    {24, 16, 0xFFFFFF, 0xFFFF}, {24, 16, 0x563412, 0x51A2}, {24, 16, 0x070307, 0x0000}, {24, 16, 0x8007F8, 0x803F},
    {24, 16, 0x000400, 0x0020},
    // 32 -> 15, 16: the fourth byte plays no part
    {32, 15, 0xFFFFFFFF, 0x7FFF}, {32, 15, 0xAB563412, 0x28C2}, {32, 15, 0xFF000000, 0x0000},
    {32, 16, 0xFFFFFFFF, 0xFFFF}, {32, 16, 0xAB563412, 0x51A2}, {32, 16, 0xFF070307, 0x0000},
    // 24 -> 32 writes a zero fourth byte; 32 -> 24 drops it
    {24, 32, 0x563412, 0x00563412}, {24, 32, 0xFFFFFF, 0x00FFFFFF}, {24, 32, 0x000000, 0x00000000},
    {32, 24, 0xAB563412, 0x563412}, {32, 24, 0x00FFFFFF, 0xFFFFFF}, {32, 24, 0xFF000000, 0x000000},
};

// Each case alone (a 1x1 picture) and all cases of a pair mixed in pictures whose pixel counts
// are not multiples of the groups a conversion may work in.
TEST_F(ConvertTest, EveryPairOfTheTableGivesItsPixels) {
  for (const PixelCase& c : kPixelCases) {
    Qimage src, dst;
    test::ImageFromValues(src, 1, 1, c.from, {c.source});
    TestPalette(src.Palette);
    ImgConvert(src, dst, c.to);
    EXPECT_EQ(dst.PixelBits, c.to);
    EXPECT_EQ(dst.PixelBytes, BytesOf(c.to));
    EXPECT_EQ(test::PixelValue(dst, 0), c.expected) << c.from << "->" << c.to << " of 0x" << std::hex << c.source;
    ImgFree(src);
    ImgFree(dst);
  }
  for (int32_t from : {8, 15, 16, 24, 32}) {
    for (int32_t to : {15, 16, 24, 32}) {
      std::vector<const PixelCase*> rows;
      for (const PixelCase& c : kPixelCases) {
        if (c.from == from && c.to == to) rows.push_back(&c);
      }
      if (rows.empty()) continue;
      for (auto [w, h] : {std::pair{3, 3}, std::pair{13, 5}, std::pair{4, 2}, std::pair{2, 1}}) {
        std::vector<uint32_t> values;
        for (const PixelCase* c : rows) values.push_back(c->source);
        Qimage src, dst;
        test::ImageFromValues(src, w, h, from, values);
        TestPalette(src.Palette);
        ImgConvert(src, dst, to);
        ASSERT_EQ(dst.Width, w);
        ASSERT_EQ(dst.Height, h);
        for (size_t i = 0; i < size_t(w) * h; ++i) {
          EXPECT_EQ(test::PixelValue(dst, i), rows[i % rows.size()]->expected)
              << from << "->" << to << " " << w << "x" << h << " pixel " << i;
        }
        ImgFree(src);
        ImgFree(dst);
      }
    }
  }
}

// The fourth byte of a 32-bit target is written, whatever the block held before.
TEST_F(ConvertTest, TwentyFourToThirtyTwoOverwritesTheFourthByte) {
  Qimage src, dst;
  test::ImageFromValues(src, 5, 3, 24, {0x563412, 0xFFFFFF, 0x010203});
  ImgAlloc(dst, 5, 3, 32);
  std::memset(dst.Pixels, 0xEE, size_t(dst.ByteCount));
  ImgConvert(src, dst, 32);
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(dst.Pixels[i * 4 + 3], 0) << i;
  EXPECT_EQ(test::PixelValue(dst, 2), 0x00010203u);
  ImgFree(src);
  ImgFree(dst);
}

// Round trips over every word: a conversion that mixes neighbouring pixels, or mishandles one
// position of a group, breaks them.
TEST_F(ConvertTest, RoundTripsOverEveryWord) {
  struct Trip {
    int32_t from, via;
    uint32_t words;     // 32768 or 65536
    uint32_t keepMask;  // bits that survive the trip
  };
  const Trip trips[] = {
      {15, 16, 32768, 0x7FFF},  // 15 -> 16 -> 15 loses nothing
      {15, 24, 32768, 0x7FFF},
      {16, 24, 65536, 0xFFFF},
      {16, 15, 65536, 0xFFDF},  // the lowest green bit is lost
  };
  for (const Trip& t : trips) {
    Qimage img;
    ImgAlloc(img, 256, int32_t(t.words / 256), t.from);
    for (uint32_t w = 0; w < t.words; ++w) test::SetPixelValue(img, w, w);
    ImgConvert(img, img, t.via);
    ImgConvert(img, img, t.from);
    for (uint32_t w = 0; w < t.words; ++w) {
      ASSERT_EQ(test::PixelValue(img, w), w & t.keepMask) << t.from << " via " << t.via << " word 0x" << std::hex << w;
    }
    ImgFree(img);
  }
}

TEST_F(ConvertTest, ThirtyTwoToTwentyFourCopiesTheFirstThreeBytesOfEveryPixel) {
  // Odd sizes: whole groups and a rest in every row.
  Qimage src, dst;
  ImgAlloc(src, 37, 5, 32);
  for (int32_t i = 0; i < src.ByteCount; ++i) src.Pixels[i] = uint8_t(i * 7 + 3);
  ImgConvert(src, dst, 24);
  ASSERT_EQ(dst.ByteCount, 37 * 5 * 3);
  for (size_t p = 0; p < 37 * 5; ++p) {
    for (size_t c = 0; c < 3; ++c) ASSERT_EQ(dst.Pixels[p * 3 + c], src.Pixels[p * 4 + c]) << p;
  }
  // And back: the same bytes with a zero fourth byte.
  Qimage back;
  ImgConvert(dst, back, 32);
  for (size_t p = 0; p < 37 * 5; ++p) {
    for (size_t c = 0; c < 3; ++c) ASSERT_EQ(back.Pixels[p * 4 + c], src.Pixels[p * 4 + c]) << p;
    ASSERT_EQ(back.Pixels[p * 4 + 3], 0) << p;
  }
  ImgFree(src);
  ImgFree(dst);
  ImgFree(back);
}

// ---- Grey scale -----------------------------------------------------------------------------

struct GreyCase {
  int32_t bits;
  uint32_t source;
  uint8_t grey;
};

const GreyCase kGreyCases[] = {
    {24, 0x1F140A, 20},      // blue 10, green 20, red 31: 61 div 3
    {24, 0xFFFFFF, 255},     // 765 div 3
    {24, 0x000000, 0},
    {24, 0x000101, 0},       // 2 div 3 truncates
    {24, 0x010101, 1},
    {32, 0xFF1F140A, 20},    // the fourth byte plays no part
    {32, 0x00FFFFFF, 255},
    {15, 0x0000, 9},         // (7 + 14 + 7) div 3
    {15, 0x7FFF, 254},       // (255 + 254 + 255) div 3
    {15, 0x8000, 9},         // bit 15 ignored
    {15, 0x1234, 116},       // (39 + 142 + 167) div 3
    {15, 0x0020, 9},         // the lowest green bit is always set by the or: 8 | 14 = 14
    {15, 0x0040, 14},        // (7 + 30 + 7) div 3
    {16, 0x0000, 6},         // (7 + 6 + 7) div 3
    {16, 0xFFFF, 254},       // (255 + 254 + 255) div 3
    {16, 0x1234, 86},        // (23 + 70 + 167) div 3
    {16, 0x0020, 6},         // the or covers the two lowest green bits: 4 | 6 = 6
    {16, 0x0040, 9},         // (7 + 14 + 7) div 3
};

TEST_F(ConvertTest, GreyScaleFollowsTheFormulaOfEachSourceFormat) {
  for (const GreyCase& c : kGreyCases) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}}) {
      Qimage src, dst;
      test::ImageFromValues(src, w, h, c.bits, {c.source});
      ImgConvert(src, dst, 8, kReduceGrey);
      ASSERT_EQ(dst.PixelBits, 8);
      for (size_t i = 0; i < size_t(w) * h; ++i) {
        EXPECT_EQ(dst.Pixels[i], c.grey) << c.bits << "-bit 0x" << std::hex << c.source << " pixel " << i;
      }
      EXPECT_EQ(dst.Palette[0], (QpalEntry{0, 0, 0}));
      EXPECT_EQ(dst.Palette[255], (QpalEntry{255, 255, 255}));
      ImgFree(src);
      ImgFree(dst);
    }
  }
}

TEST_F(ConvertTest, GreyIntoACallersBlockLeavesPixelsOfOtherFormatsAsTheyAre) {
  Qimage src, dst;
  test::ImageFromValues(src, 3, 2, 8, {1, 2, 3});
  test::ImageFromValues(dst, 3, 2, 8, {42});
  ImgTo8(src, dst, kReduceGrey);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(dst.Pixels[i], 42) << i;
  EXPECT_EQ(dst.Palette[100], (QpalEntry{100, 100, 100}));
  // A 24-bit source into the same block: written in place, no new block.
  uint8_t* block = dst.Pixels;
  ImgFree(src);
  test::ImageFromValues(src, 3, 2, 24, {0x1F140A});
  ImgTo8(src, dst, kReduceGrey);
  EXPECT_EQ(dst.Pixels, block);
  EXPECT_EQ(dst.Pixels[5], 20);
  EXPECT_EQ(MemCount(), 2);
  ImgFree(src);
  ImgFree(dst);
}

TEST_F(ConvertTest, GreyIntoAnEmptyRecordAllocatesItInsteadOfWritingThroughNil) {
  Qimage src, dst;
  test::ImageFromValues(src, 4, 2, 24, {0x1F140A});
  ImgTo8(src, dst, kReduceGrey);
  ASSERT_TRUE(ImgValid(dst));
  EXPECT_EQ(dst.PixelBits, 8);
  EXPECT_EQ(dst.Pixels[7], 20);
  ImgFree(src);
  ImgFree(dst);
}

TEST_F(ConvertTest, GreyPaletteIsTheRamp) {
  Qpalette palette;
  palette.fill({1, 2, 3});
  PalGrey(palette);
  for (size_t i = 0; i < 256; ++i) {
    const auto v = uint8_t(i);
    EXPECT_EQ(palette[i], (QpalEntry{v, v, v})) << i;
  }
}

// ---- Reduction to 8 bits through the palette optimiser ------------------------------------

// What `f` leaves in dst, or the message of the EMon it raises.
struct Outcome {
  std::string error;
  std::vector<uint8_t> pixels;
  Qpalette palette{};
  bool operator==(const Outcome&) const = default;
};

template <typename F>
Outcome Reduce(F&& f) {
  Outcome out;
  Qimage src, dst;
  // More colours than a palette holds, so that the three optimiser modes differ.
  ImgAlloc(src, 40, 30, 24);
  for (int32_t i = 0; i < src.ByteCount; ++i) src.Pixels[i] = uint8_t((i * 37) ^ (i / 120) * 11);
  out.error = Raised([&] { f(src, dst); });
  if (ImgValid(dst) && dst.PixelBits == 8) {
    out.pixels.assign(dst.Pixels, dst.Pixels + size_t(dst.Width) * dst.Height);
    out.palette = dst.Palette;
  }
  ImgFree(src);
  ImgFree(dst);
  return out;
}

TEST_F(ConvertTest, ReductionTypesChooseTheOptimiserMode) {
  const struct {
    int32_t reduction;
    int32_t mode;
  } rows[] = {{0, 0}, {1, 2}, {2, 1}, {4, 0}, {-1, 0}, {99, 0}};
  for (const auto& r : rows) {
    const Outcome viaTo8 = Reduce([&](Qimage& s, Qimage& d) { ImgTo8(s, d, r.reduction); });
    const Outcome direct = Reduce([&](Qimage& s, Qimage& d) { PalOptimize(s, d, r.mode); });
    EXPECT_EQ(viaTo8, direct) << "reduction " << r.reduction << " should be mode " << r.mode;
    const Outcome viaConvert = Reduce([&](Qimage& s, Qimage& d) { ImgConvert(s, d, 8, r.reduction); });
    EXPECT_EQ(viaConvert, direct) << "reduction " << r.reduction;
    EXPECT_EQ(MemCount(), 0);
  }
}

// ---- Records, blocks and the quiet exits ------------------------------------------------------

TEST_F(ConvertTest, SameRecordConversionReleasesTheOldBlock) {
  for (auto [from, to] : {std::pair{24, 16}, std::pair{8, 24}, std::pair{32, 24}, std::pair{16, 32},
                          std::pair{24, 8}}) {
    Qimage img;
    test::ImageFromValues(img, 3, 2, from, {0x563412, 0x000000});
    uint8_t* const old = img.Pixels;
    ImgConvert(img, img, to, kReduceGrey);
    EXPECT_EQ(img.PixelBits, to);
    EXPECT_EQ(img.PixelBytes, BytesOf(to));
    EXPECT_EQ(img.ByteCount, 3 * 2 * BytesOf(to));
    EXPECT_EQ(img.Width, 3);
    EXPECT_EQ(img.Height, 2);
    ASSERT_EQ(MemCount(), 1) << from << "->" << to;
    EXPECT_EQ(MemEntryAt(0).Owner, &img.Pixels);
    EXPECT_EQ(MemEntryAt(0).Data, img.Pixels);
    EXPECT_NE(img.Pixels, old);
    EXPECT_EQ(MonDepth(), 0);
    ImgFree(img);
    EXPECT_EQ(MemCount(), 0);
  }
}

TEST_F(ConvertTest, SameRecordConversionConvertsThePixels) {
  Qimage img;
  test::ImageFromValues(img, 3, 2, 24, {0xFFFFFF, 0x563412});
  ImgConvert(img, img, 16);
  EXPECT_EQ(test::PixelValue(img, 0), 0xFFFFu);
  EXPECT_EQ(test::PixelValue(img, 1), 0x51A2u);
  ImgFree(img);
}

TEST_F(ConvertTest, ConvertingToTheFormatItHasIsNotAnError) {
  for (int32_t bits : {8, 15, 16, 24, 32}) {
    // Same record: nothing changes.
    Qimage img;
    test::ImageFromValues(img, 3, 2, bits, {0x01020304, 0x0A0B0C0D});
    img.Palette[7] = {1, 2, 3};
    uint8_t* const block = img.Pixels;
    const std::vector<uint8_t> bytes(img.Pixels, img.Pixels + img.ByteCount);
    EXPECT_EQ(Raised([&] { ImgConvert(img, img, bits); }), "(none)");
    EXPECT_EQ(img.Pixels, block);
    EXPECT_EQ(std::vector<uint8_t>(img.Pixels, img.Pixels + img.ByteCount), bytes);
    EXPECT_EQ(img.PixelBits, bits);
    EXPECT_EQ(img.Palette[7], (QpalEntry{1, 2, 3}));
    EXPECT_EQ(MemCount(), 1);
    EXPECT_EQ(CurrentErrClass(), 0);

    // Two records: a full copy (format, pixels, and the palette of an 8-bit image).
    Qimage dst;
    test::ImageFromValues(dst, 7, 7, 24, {0});
    dst.Palette[7] = {9, 9, 9};
    EXPECT_EQ(Raised([&] { ImgConvert(img, dst, bits); }), "(none)");
    EXPECT_EQ(dst.Width, 3);
    EXPECT_EQ(dst.Height, 2);
    EXPECT_EQ(dst.PixelBits, bits);
    EXPECT_EQ(dst.PixelBytes, BytesOf(bits));
    EXPECT_EQ(std::vector<uint8_t>(dst.Pixels, dst.Pixels + dst.ByteCount), bytes);
    EXPECT_EQ(dst.Palette[7], (bits == 8 ? QpalEntry{1, 2, 3} : QpalEntry{9, 9, 9}));
    EXPECT_EQ(MemCount(), 2);
    EXPECT_EQ(MonDepth(), 0);
    ImgFree(img);
    ImgFree(dst);
  }
}

TEST_F(ConvertTest, PairWithoutARoutineAllocatesTheTargetWithoutError) {
  for (int32_t from : {8, 15, 16}) {
    Qimage src, dst;
    test::ImageFromValues(src, 3, 2, from, {1});
    EXPECT_EQ(Raised([&] { ImgConvert(src, dst, 32); }), "(none)") << from;
    EXPECT_TRUE(ImgValid(dst));
    EXPECT_EQ(dst.PixelBits, 32);
    EXPECT_EQ(dst.PixelBytes, 4);
    EXPECT_EQ(dst.ByteCount, 3 * 2 * 4);
    EXPECT_EQ(dst.Width, 3);
    EXPECT_EQ(dst.Height, 2);
    EXPECT_EQ(MemCount(), 2);
    ImgFree(src);
    ImgFree(dst);
  }
}

TEST_F(ConvertTest, FailedAllocationLeavesTheRecordAndReleasesTheTemporary) {
  Qimage img;
  test::ImageFromValues(img, 3, 2, 24, {0x563412});
  uint8_t* const block = img.Pixels;
  // A target beyond the 32-bit byte count: refused.
  img.Width = 70000;
  img.Height = 70000;
  EXPECT_EQ(Raised([&] { ImgConvert(img, img, 32); }), "Invalid memory request.");
  EXPECT_EQ(img.Pixels, block);
  EXPECT_EQ(img.PixelBits, 24);
  EXPECT_EQ(MemCount(), 1);
  EXPECT_EQ(MonDepth(), 0);
  img.Width = 3;
  img.Height = 2;
  ImgFree(img);
}

}  // namespace
}  // namespace velmora
