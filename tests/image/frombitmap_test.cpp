// Reading platform bitmaps into images: the three ways to the rows, the formats, the palette.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "image/ImageTestSupport.h"
#include "image/ImgBasic.h"
#include "platform/fake/FakeGraphics.h"

namespace velmora {
namespace {

using fake::ColourTable;
using fake::FakeBitmap;

enum class Way { Direct, ReadBits, ReadDibRows };

const char* Name(Way w) {
  switch (w) {
    case Way::Direct:
      return "direct bits";
    case Way::ReadBits:
      return "ReadBits";
    default:
      return "ReadDibRows";
  }
}

constexpr Way kWays[] = {Way::Direct, Way::ReadBits, Way::ReadDibRows};

// A distinct stored value for pixel k of a surface of the given format.
uint32_t RawFor(int format, int k) {
  switch (format) {
    case 8:
      return uint32_t(10 + k);
    case 15:
      return (uint32_t(k) * 0x1234u + 0x0421u) & 0x7FFFu;
    case 16:
      return (uint32_t(k) * 0x2345u + 0x8421u) & 0xFFFFu;
    default:
      return (uint32_t(k + 1) * 0x102030u) & 0xFFFFFFu;
  }
}

// 5-6-5 word -> the 5-5-5 word the platform gives for plain 16-bit rows.
uint32_t To555(uint32_t w565) {
  const uint32_t r = (w565 >> 11) & 0x1F, g = (w565 >> 6) & 0x1F, b = w565 & 0x1F;
  return r << 10 | g << 5 | b;
}

uint32_t PixelOf(const Qimage& img, int x, int y) {
  return test::PixelValue(img, static_cast<size_t>(y) * img.Width + x);
}

class FromBitmapTest : public test::PlatformTest {
 protected:
  void TearDown() override {
    ImgFree(img);
    PlatformTest::TearDown();
  }

  // A 3x2 bitmap (rows not 4-byte aligned in any format but 32 bits) read the given way.
  std::unique_ptr<FakeBitmap> Source(int format, Way way, int w = 3, int h = 2) {
    auto b = gfx.MakeBitmap(w, h, format, way == Way::Direct);
    for (int k = 0; k < w * h; ++k) b->Surface().SetRawPixel(k % w, k / w, RawFor(format, k));
    gfx.readBitsFails = way == Way::ReadDibRows;
    return b;
  }

  // Fills img with a picture that a failed read must leave as it is.
  void Prefill() {
    ImgAlloc(img, 2, 2, 24);
    std::memset(img.Pixels, 0x5A, 12);
    img.Palette[3] = QpalEntry{1, 2, 3};
  }
  void ExpectPrefilled(const uint8_t* pixels) {
    EXPECT_EQ(img.Pixels, pixels);
    EXPECT_EQ(img.Width, 2);
    EXPECT_EQ(img.Height, 2);
    EXPECT_EQ(img.PixelBits, 24);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(img.Pixels[i], 0x5A);
    EXPECT_EQ(img.Palette[3], (QpalEntry{1, 2, 3}));
  }

  fake::FakeGraphics& gfx = platform.graphics;
  Qimage img;
};

TEST_F(FromBitmapTest, ReadsEveryFormatEveryWay) {
  struct Case {
    int format;
    int pixelBits;
  };
  // A 15-bit bitmap says 16 bits per pixel, and is read as such.
  const Case cases[] = {{8, 8}, {15, 16}, {16, 16}, {24, 24}, {32, 32}};
  for (const Case& c : cases) {
    for (const Way way : kWays) {
      SCOPED_TRACE(::testing::Message() << c.format << " bits, " << Name(way));
      auto bitmap = Source(c.format, way);
      gfx.calls.clear();
      const int32_t before = MemCount();
      const int32_t result = ImgFromBitmap(*bitmap, img);
      EXPECT_NE(result, 0);
      if (way == Way::ReadBits) {
        EXPECT_EQ(result, bitmap->WidthBytes() * 2);  // the bytes copied
      }
      if (way == Way::ReadDibRows) {
        EXPECT_EQ(result, 2);  // the lines copied
      }
      EXPECT_EQ(img.Width, 3);
      EXPECT_EQ(img.Height, 2);
      EXPECT_EQ(img.PixelBits, c.pixelBits);
      EXPECT_EQ(img.PixelBytes, (c.pixelBits + 7) / 8);
      for (int k = 0; k < 6; ++k) {
        uint32_t want = RawFor(c.format, k);
        // Plain 16-bit rows from the platform are 5-5-5 whatever the bitmap holds.
        if (way == Way::ReadDibRows && c.format == 16) want = To555(want);
        EXPECT_EQ(PixelOf(img, k % 3, k / 3), want) << "pixel " << k;
      }
      // The work block is gone; the image's own block stays (it was new, or re-sized).
      EXPECT_EQ(MemCount(), before + (before == 0 ? 1 : 0));

      std::vector<std::string> calls = {"Describe"};
      if (way != Way::Direct) calls.push_back("ReadBits");
      if (way == Way::ReadDibRows) calls.push_back("ReadDibRows");
      if (c.format == 8) calls.push_back("ReadColourTable");
      EXPECT_EQ(gfx.calls, calls);
      gfx.dibRowReads.clear();
    }
  }
}

TEST_F(FromBitmapTest, DibRowsAreAskedBottomUpAtTheBitmapsDepth) {
  auto bitmap = Source(24, Way::ReadDibRows);
  ASSERT_NE(ImgFromBitmap(*bitmap, img), 0);
  ASSERT_EQ(gfx.dibRowReads.size(), 1u);
  const DibHeader& h = gfx.dibRowReads[0];
  EXPECT_EQ(h.size, 40u);
  EXPECT_EQ(h.width, 3);
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bitCount, 24);
  EXPECT_EQ(h.compression, kBiRgb);
  EXPECT_EQ(h.sizeImage, 0u);
  EXPECT_EQ(h.clrUsed, 0u);
}

TEST_F(FromBitmapTest, SectionRowsOfTwelveBytesBecomeImageRowsOfNineLastRowFirst) {
  auto bitmap = gfx.MakeBitmap(3, 3, 24, true);
  for (int k = 0; k < 9; ++k) bitmap->Surface().SetRawPixel(k % 3, k / 3, RawFor(24, k));
  BitmapShape shape;
  ASSERT_TRUE(bitmap->Describe(shape));
  ASSERT_EQ(shape.widthBytes, 12);
  ASSERT_NE(ImgFromBitmap(*bitmap, img), 0);
  EXPECT_EQ(img.Width * img.PixelBytes, 9);
  EXPECT_EQ(img.ByteCount, 27);
  for (int r = 0; r < 3; ++r) {
    // Memory row 2 of the section (its last) is the picture's top row.
    EXPECT_EQ(std::memcmp(img.Pixels + 9 * r, shape.bits + 12 * (2 - r), 9), 0) << "row " << r;
  }
}

TEST_F(FromBitmapTest, SixteenBitsAreAlwaysTakenAsFiveSixFive) {
  // White on a 15-bit bitmap is 0x7FFF; the image keeps the word and calls it 5-6-5.
  for (const Way way : {Way::Direct, Way::ReadBits}) {
    SCOPED_TRACE(Name(way));
    auto bitmap = gfx.MakeBitmap(1, 1, 15, way == Way::Direct);
    bitmap->Surface().SetPixel(0, 0, Rgb(255, 255, 255));
    ASSERT_NE(ImgFromBitmap(*bitmap, img), 0);
    EXPECT_EQ(img.PixelBits, 16);
    EXPECT_EQ(PixelOf(img, 0, 0), 0x7FFFu);
  }
}

TEST_F(FromBitmapTest, EightBitPaletteComesFromTheColourTable) {
  ColourTable table{};
  for (size_t i = 0; i < 256; ++i) {
    table[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0x77};
  }
  // The device's realized palette: what plain DIB rows of an 8-bit bitmap are read through.
  PaletteEntry realized[256] = {};
  for (size_t i = 0; i < 256; ++i) realized[i] = PaletteEntry{uint8_t(i / 3), uint8_t(i), 9, 0};
  auto device = gfx.MakeBitmap(1, 1, 8);
  device->GetCanvas().RealizePalette(gfx.CreatePalette(realized));

  enum Want { Table, Realized, Black };
  struct Case {
    Way way;
    bool ownTable;
    Want want;
  };
  const Case cases[] = {
      {Way::Direct, true, Table},         {Way::ReadBits, true, Table},    {Way::ReadDibRows, true, Table},
      {Way::Direct, false, Black},        {Way::ReadBits, false, Black},   {Way::ReadDibRows, false, Realized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Name(c.way) << (c.ownTable ? ", own table" : ", no table"));
    auto bitmap = Source(8, c.way);
    if (c.ownTable) bitmap->Surface().SetColourTable(table);
    std::fill(img.Palette.begin(), img.Palette.end(), QpalEntry{1, 1, 1});
    ASSERT_NE(ImgFromBitmap(*bitmap, img), 0);
    for (size_t i = 0; i < 256; ++i) {
      QpalEntry want{};
      if (c.want == Table) want = QpalEntry{table[i].blue, table[i].green, table[i].red};
      if (c.want == Realized) want = QpalEntry{realized[i].blue, realized[i].green, realized[i].red};
      ASSERT_EQ(img.Palette[i], want) << "entry " << i;
    }
  }
}

TEST_F(FromBitmapTest, UnreadableBitmapGivesZeroAndLeavesTheImage) {
  Prefill();
  const uint8_t* pixels = img.Pixels;
  const int32_t before = MemCount();

  auto bitmap = Source(24, Way::ReadBits);
  gfx.describeFails = true;
  EXPECT_EQ(ImgFromBitmap(*bitmap, img), 0);
  ExpectPrefilled(pixels);
  EXPECT_EQ(gfx.calls.back(), "Describe");

  gfx.describeFails = false;
  gfx.readBitsFails = true;
  gfx.readDibRowsFails = true;
  gfx.calls.clear();
  EXPECT_EQ(ImgFromBitmap(*bitmap, img), 0);
  ExpectPrefilled(pixels);
  EXPECT_EQ(gfx.calls, (std::vector<std::string>{"Describe", "ReadBits", "ReadDibRows"}));

  auto empty = gfx.MakeBitmap(0, 0, 24);
  gfx.readBitsFails = gfx.readDibRowsFails = false;
  EXPECT_EQ(ImgFromBitmap(*empty, img), 0);
  ExpectPrefilled(pixels);

  EXPECT_EQ(MemCount(), before);
  EXPECT_EQ(MonDepth(), 0);
}

TEST_F(FromBitmapTest, UnreadableEightBitBitmapStillHandsOverItsColourTable) {
  // The palette step runs whatever the row reading gave: the pixels stay, the palette is the
  // bitmap's.
  Prefill();
  const uint8_t* pixels = img.Pixels;
  auto bitmap = gfx.MakeBitmap(3, 2, 8);
  ColourTable table{};
  table[3] = RgbQuad{40, 50, 60, 0};
  bitmap->Surface().SetColourTable(table);
  gfx.readBitsFails = gfx.readDibRowsFails = true;
  EXPECT_EQ(ImgFromBitmap(*bitmap, img), 0);
  EXPECT_EQ(img.Pixels, pixels);
  EXPECT_EQ(img.PixelBits, 24);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(img.Pixels[i], 0x5A);
  EXPECT_EQ(img.Palette[3], (QpalEntry{40, 50, 60}));
}

}  // namespace
}  // namespace velmora
