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
  // A 15-bit bitmap says 16 bits per pixel with the masks of 5-5-5: the library's 15 bits.
  const Case cases[] = {{8, 8}, {15, 15}, {16, 16}, {24, 24}, {32, 32}};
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
      for (int k = 0; k < 6; ++k) EXPECT_EQ(PixelOf(img, k % 3, k / 3), RawFor(c.format, k)) << "pixel " << k;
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

TEST_F(FromBitmapTest, DibRowsAreAskedBottomUpAtTheBitmapsDepthAndLayout) {
  // Plain 16-bit rows are 5-5-5: a 5-6-5 bitmap is asked with its bit fields.
  const struct {
    int format;
    uint16_t bitCount;
    uint32_t compression;
  } cases[] = {{24, 24, kBiRgb}, {16, 16, kBiBitfields}, {15, 16, kBiRgb}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    gfx.dibRowReads.clear();
    auto bitmap = Source(c.format, Way::ReadDibRows);
    ASSERT_NE(ImgFromBitmap(*bitmap, img), 0);
    ASSERT_EQ(gfx.dibRowReads.size(), 1u);
    const DibHeader& h = gfx.dibRowReads[0];
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, c.bitCount);
    EXPECT_EQ(h.compression, c.compression);
    EXPECT_EQ(h.sizeImage, 0u);
    EXPECT_EQ(h.clrUsed, 0u);
  }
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

TEST_F(FromBitmapTest, SixteenBitsAreTakenInTheLayoutTheBitmapReports) {
  // Orange on a 16-bit bitmap of either layout comes out orange; a bitmap whose system does not
  // say where the channels lie is taken as 5-6-5, which a 5-5-5 one then is not.
  const Colour orange = Rgb(248, 120, 24);
  const struct {
    int format;
    bool describesChannels;
    int pixelBits;
    uint32_t word;
    Colour colour;
  } cases[] = {
      {15, true, 15, 0x7DE3, orange},
      {16, true, 16, 0xFBC3, orange},
      {16, false, 16, 0xFBC3, orange},
      {15, false, 16, 0x7DE3, Rgb(120, 188, 24)},
  };
  for (const auto& c : cases) {
    for (const Way way : kWays) {
      SCOPED_TRACE(::testing::Message() << c.format << " bits, " << (c.describesChannels ? "" : "not ")
                                        << "described, " << Name(way));
      gfx.describesChannels = c.describesChannels;
      auto bitmap = Source(c.format, way, 1, 1);
      bitmap->Surface().SetPixel(0, 0, orange);
      ASSERT_NE(ImgFromBitmap(*bitmap, img), 0);
      EXPECT_EQ(img.PixelBits, c.pixelBits);
      // Rows asked of the system come in the layout asked for, whatever the bitmap holds.
      const bool asked = way == Way::ReadDibRows;
      EXPECT_EQ(PixelOf(img, 0, 0), asked && !c.describesChannels ? 0xFBC3u : c.word);
      const Colour colour = asked ? orange : c.colour;
      ImgConvert(img, img, 24);
      EXPECT_EQ(PixelOf(img, 0, 0),
                uint32_t{BlueOf(colour)} | uint32_t{GreenOf(colour)} << 8 | uint32_t{RedOf(colour)} << 16);
    }
  }
}

TEST_F(FromBitmapTest, DibRowsAreTakenInTheLayoutTheAnswerNames) {
  // A bitmap whose layout is unsaid is asked for 5-6-5 rows; a system may answer in the
  // bitmap's own layout instead, naming it by the masks it leaves in the colour area.
  gfx.describesChannels = false;
  gfx.dibRowsInOwnLayout = true;
  for (const int format : {15, 16}) {
    SCOPED_TRACE(format);
    auto bitmap = Source(format, Way::ReadDibRows);
    ASSERT_NE(ImgFromBitmap(*bitmap, img), 0);
    EXPECT_EQ(img.PixelBits, format);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(PixelOf(img, k % 3, k / 3), RawFor(format, k)) << "pixel " << k;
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
