// Drawing images onto canvases: which DIB each kind of image becomes, how the rectangle is
// clamped, palette devices, the second way when the first fails, and what lands on the surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "image/ImgBasic.h"
#include "platform/fake/FakeGraphics.h"

namespace velmora {
namespace {

using fake::DibDrawCall;
using fake::FakeBitmap;

// Fill colour for every non-8-bit test surface; any surface pixel outside the drawn rectangle must
// still hold it afterwards, which is how ExpectDrawn tells drawn pixels from untouched ones.
const Colour kBackground = Rgb(1, 2, 3);

// A pattern that differs from pixel to pixel in every channel, in the image's own format.
void Paint(Qimage& img) {
  for (int32_t y = 0; y < img.Height; ++y) {
    for (int32_t x = 0; x < img.Width; ++x) {
      // Rows are packed with no padding, so the offset is (y * Width + x) * PixelBytes; for
      // example, a 24-bit image 5 wide puts pixel (2, 1) at (5 + 2) * 3 = 21.
      uint8_t* p = img.Pixels + (static_cast<size_t>(y) * img.Width + x) * img.PixelBytes;
      switch (img.PixelBits) {
        case 8:
          p[0] = static_cast<uint8_t>(x + 3 * y);
          break;
        case 15: {
          // 5-5-5 word: red in bits 10-14, green in 5-9, blue in 0-4, with the top bit left 0; at
          // x = 1, y = 0 this gives 3 << 10 | 1 << 5 | 5 = 0x0C25.
          const auto w = static_cast<uint16_t>(((x * 3 + y) & 0x1F) << 10 | ((x + 2 * y) & 0x1F) << 5 | ((x * 5 + y) & 0x1F));
          // memcpy stores the word in host byte order without assuming the pixel address is 2-byte
          // aligned.
          std::memcpy(p, &w, 2);
          break;
        }
        case 16: {
          // 5-6-5 word: green gets six bits (mask 0x3F) and red moves up to bits 11-15.
          const auto w = static_cast<uint16_t>(((x * 3 + y) & 0x1F) << 11 | ((x + 2 * y) & 0x3F) << 5 | ((x * 5 + y) & 0x1F));
          std::memcpy(p, &w, 2);
          break;
        }
        default:
          // 24- and 32-bit pixels hold blue, green, red in that byte order, as ColourOf reads them
          // back; a 32-bit pixel's fourth byte is zeroed.
          p[0] = static_cast<uint8_t>(x * 7 + y);
          p[1] = static_cast<uint8_t>(x * 3 + y * 5);
          p[2] = static_cast<uint8_t>(x ^ (y * 11));
          if (img.PixelBytes == 4) p[3] = 0;
          break;
      }
    }
  }
  // The palette is filled whatever the depth, but only 8-bit images read it, through ColourOf.
  for (size_t i = 0; i < 256; ++i) {
    img.Palette[i] = QpalEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  }
}

// The colour a pixel of the image stands for.
Colour ColourOf(const Qimage& img, int32_t x, int32_t y) {
  // Inverts Paint's packing: each 5-bit channel is shifted left 3 (31 becomes 248) and the 6-bit
  // green of 5-6-5 is shifted left 2 (63 becomes 252), so these are the colours a correct draw
  // must produce.
  const uint8_t* p = img.Pixels + (static_cast<size_t>(y) * img.Width + x) * img.PixelBytes;
  uint16_t w = 0;
  switch (img.PixelBits) {
    case 8: {
      const QpalEntry& e = img.Palette[p[0]];
      return Rgb(e.Red, e.Green, e.Blue);
    }
    case 15:
      std::memcpy(&w, p, 2);
      return Rgb(uint8_t(((w >> 10) & 0x1F) << 3), uint8_t(((w >> 5) & 0x1F) << 3), uint8_t((w & 0x1F) << 3));
    case 16:
      std::memcpy(&w, p, 2);
      return Rgb(uint8_t(((w >> 11) & 0x1F) << 3), uint8_t(((w >> 5) & 0x3F) << 2), uint8_t((w & 0x1F) << 3));
    default:
      return Rgb(p[2], p[1], p[0]);
  }
}

// Each test starts and ends with DisplayPalette at 0, so palette tests never see a palette left by
// another test; img is freed in TearDown even when it was never allocated.
class DrawTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    DisplayPalette = 0;
  }
  void TearDown() override {
    ImgFree(img);
    DisplayPalette = 0;
    PlatformTest::TearDown();
  }

  // Called again in loops on the same img; ImgAlloc resizes an owned block rather than adding a
  // second one.
  void MakeImage(int32_t w, int32_t h, int32_t bits) {
    ImgAlloc(img, w, h, bits);
    Paint(img);
  }

  // 8-bit surfaces are left unfilled, so ExpectDrawn, which expects kBackground outside the
  // rectangle, is only used on true-colour surfaces.
  std::unique_ptr<FakeBitmap> Surface(int32_t w, int32_t h, int32_t format = 32) {
    auto b = gfx.MakeBitmap(w, h, format);
    if (format != 8) b->Surface().Fill(kBackground);
    return b;
  }

  // Every pixel of the surface: the image's rectangle r at (x, y), the background elsewhere.
  void ExpectDrawn(FakeBitmap& surface, int32_t x, int32_t y, const QdrawRect& r) {
    // Reporting stops after five mismatches so that a wholly wrong surface does not flood the
    // output.
    int failures = 0;
    for (int32_t sy = 0; sy < surface.Height() && failures < 5; ++sy) {
      for (int32_t sx = 0; sx < surface.Width() && failures < 5; ++sx) {
        // Maps a surface pixel back to the image: drawing rectangle r at (x, y) means surface (x,
        // y) shows image (r.Left, r.Top); with x = 1 and r.Left = 2, surface column 1 shows image
        // column 2.
        const int32_t ix = sx - x + r.Left;
        const int32_t iy = sy - y + r.Top;
        const bool inside = sx >= x && sy >= y && sx < x + r.Width && sy < y + r.Height;
        const Colour want = inside ? ColourOf(img, ix, iy) : kBackground;
        if (surface.PixelAt(sx, sy) != want) {
          ADD_FAILURE() << "pixel " << sx << "," << sy << " is " << std::hex << surface.PixelAt(sx, sy)
                        << ", want " << want;
          ++failures;
        }
      }
    }
  }

  // Fake graphics that logs every call by name and keeps dibDraws, palettes and failure switches;
  // tests clear the logs between loop cases because gfx outlives them.
  fake::FakeGraphics& gfx = platform.graphics;
  Qimage img;
};

TEST_F(DrawTest, EachKindOfImageBecomesItsOwnDib) {
  struct Case {
    const char* name;
    int32_t width, height, bits;
    bool direct;  // the image's own block, top-down; otherwise a bottom-up aligned copy
    int32_t rowBytes;
    uint16_t bitCount;
    uint32_t compression;
  };
  const Case cases[] = {
      {"24-bit 640 wide, rows already aligned", 640, 480, 24, true, 1920, 24, kBiRgb},
      {"24-bit 641 wide", 641, 480, 24, false, 1924, 24, kBiRgb},
      {"32-bit", 3, 2, 32, true, 12, 32, kBiRgb},
      {"15-bit as plain 16-bit", 5, 3, 15, false, 12, 16, kBiRgb},
      {"15-bit, even width", 6, 3, 15, true, 12, 16, kBiRgb},
      {"16-bit with 5-6-5 masks", 6, 3, 16, true, 12, 16, kBiBitfields},
      {"16-bit, odd width", 5, 3, 16, false, 12, 16, kBiBitfields},
      {"8-bit through its colour table", 5, 3, 8, false, 8, 8, kBiRgb},
      {"8-bit, width a multiple of 4", 8, 3, 8, true, 8, 8, kBiRgb},
  };
  // Direct cases are those whose rows already fill 4-byte units: 640 x 3 = 1920 bytes are aligned;
  // 641 x 3 = 1923 rounds to 1924 and forces a copy; 15-bit width 6 gives 12 bytes, width 5 only
  // 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeImage(c.width, c.height, c.bits);
    // The surface is 4 wider and 3 taller than the image so that a background margin surrounds the
    // image drawn at (2, 1).
    auto surface = Surface(c.width + 4, c.height + 3);
    gfx.dibDraws.clear();
    gfx.calls.clear();
    // Taken after MakeImage, so the equality at the end shows any copy or header block made for
    // the draw was released.
    const int32_t before = MemCount();

    ImgDraw(img, surface->GetCanvas(), 2, 1);

    EXPECT_EQ(gfx.calls, (std::vector<std::string>{"DrawDib"}));
    ASSERT_EQ(gfx.dibDraws.size(), 1u);
    const DibDrawCall& d = gfx.dibDraws[0];
    EXPECT_EQ(d.header.size, 40u);
    EXPECT_EQ(d.header.width, c.width);
    // A negative height marks top-down rows, used only when the image's own block is passed.
    EXPECT_EQ(d.header.height, c.direct ? -c.height : c.height);
    EXPECT_EQ(d.header.planes, 1);
    EXPECT_EQ(d.header.bitCount, c.bitCount);
    EXPECT_EQ(d.header.compression, c.compression);
    // sizeImage is the image's packed byte count, not the padded DIB size: 641 x 480 x 3 = 923040
    // rather than 1924 x 480.
    EXPECT_EQ(d.header.sizeImage, uint32_t(c.width * c.height * img.PixelBytes));
    // Both 15- and 16-bit images report a bitCount of 16, so their row size is the 16-bit one.
    EXPECT_EQ(DibRowBytes(d.header.width, d.header.bitCount, 4), c.rowBytes);
    EXPECT_EQ(d.rows == img.Pixels, c.direct);
    EXPECT_EQ(d.use, DibColourUse::Rgb);
    EXPECT_EQ(d.x, 2);
    EXPECT_EQ(d.y, 1);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.srcX, 0);
    EXPECT_EQ(d.srcY, 0);
    EXPECT_EQ(d.startScan, 0);
    EXPECT_EQ(d.numScans, c.height);
    // Only 16-bit images use bit fields, and their masks must be exactly the 5-6-5 layout.
    if (c.compression == kBiBitfields) {
      EXPECT_EQ(d.Mask(0), 0xF800u);
      EXPECT_EQ(d.Mask(1), 0x07E0u);
      EXPECT_EQ(d.Mask(2), 0x001Fu);
    }
    // An 8-bit image's colour table carries its own palette entry by entry, with the reserved byte
    // 0.
    if (c.bits == 8) {
      for (int32_t i = 0; i < 256; ++i) {
        const RgbQuad q = d.ColourEntry(i);
        const QpalEntry& e = img.Palette[static_cast<size_t>(i)];
        ASSERT_TRUE(q.blue == e.Blue && q.green == e.Green && q.red == e.Red && q.reserved == 0) << "entry " << i;
      }
    }
    ExpectDrawn(*surface, 2, 1, QdrawRect{0, 0, c.width, c.height});
    // Only the image's block is left.
    EXPECT_EQ(MemCount(), before);
  }
}

TEST_F(DrawTest, FifteenBitsGoWithoutMasks) {
  // A 15-bit image drawn with 5-6-5 masks would lose its top red bit and shift green.
  MakeImage(2, 1, 15);
  const uint16_t words[2] = {0x7C00, 0x03E0};  // full red, full green
  std::memcpy(img.Pixels, words, 4);
  // A 24-bit surface with no background fill: only the two drawn pixels are checked.
  auto surface = gfx.MakeBitmap(2, 1, 24);
  ImgDraw(img, surface->GetCanvas(), 0, 0);
  // Full 5-bit red, 31, read as 5-5-5 and widened by << 3, gives 248.
  EXPECT_EQ(surface->PixelAt(0, 0), Rgb(248, 0, 0));
  EXPECT_EQ(surface->PixelAt(1, 0), Rgb(0, 248, 0));
}

TEST_F(DrawTest, RectangleIsClampedAndWrittenBack) {
  struct Case {
    QdrawRect in;
    QdrawRect out;
  };
  // On a 6 x 4 image.
  const Case cases[] = {
      {{7, 0, 0, 0}, {0, 0, 6, 4}},    // left past the right edge: from the left edge
      {{6, 0, 0, 0}, {0, 0, 6, 4}},    // left = width is already past it
      {{0, 4, 0, 0}, {0, 0, 6, 4}},    // top = height
      {{2, 1, 0, -3}, {2, 1, 4, 3}},   // no size: the rest of the image
      {{2, 1, 10, 10}, {2, 1, 4, 3}},  // too large: cut at the edges
      {{5, 3, 1, 1}, {5, 3, 1, 1}},    // the last pixel
      {{1, 1, 2, 2}, {1, 1, 2, 2}},    // inside: unchanged
  };
  for (const bool aligned : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (aligned ? "top-down block, " : "bottom-up copy, ") << c.in.Left << ","
                                        << c.in.Top << "," << c.in.Width << "," << c.in.Height);
      // 6 pixels of 32 bits make aligned rows; of 24 bits they do not.
      MakeImage(6, 4, aligned ? 32 : 24);
      auto surface = Surface(7, 5);
      // Copied because ImgDrawRect writes the clamped rectangle back through its reference.
      QdrawRect r = c.in;
      ImgDrawRect(img, r, surface->GetCanvas(), 1, 1, kReducePlain);
      EXPECT_EQ(r.Left, c.out.Left);
      EXPECT_EQ(r.Top, c.out.Top);
      EXPECT_EQ(r.Width, c.out.Width);
      EXPECT_EQ(r.Height, c.out.Height);
      ASSERT_FALSE(gfx.dibDraws.empty());
      // The source corner goes in DIB coordinates: its bottom edge counted from the bottom row.
      EXPECT_EQ(gfx.dibDraws.back().srcX, c.out.Left);
      // For out {2, 1, 4, 3} this is 4 - 3 - 1 = 0; for {1, 1, 2, 2} it is 4 - 2 - 1 = 1; the same
      // formula holds for the top-down and bottom-up cases.
      EXPECT_EQ(gfx.dibDraws.back().srcY, 4 - c.out.Height - c.out.Top);
      ExpectDrawn(*surface, 1, 1, c.out);
    }
  }
}

TEST_F(DrawTest, RectangleLeft700OnA640By480ImageDrawsTheWholeImage) {
  MakeImage(640, 480, 24);
  auto surface = Surface(640, 480);
  QdrawRect r{700, 0, 0, 0};
  // A left of 700 is past the 640-pixel width, so as in the clamping table the whole image is
  // drawn from (0, 0) and its full size is written back.
  ImgDrawRect(img, r, surface->GetCanvas(), 0, 0, kReducePlain);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Width, 640);
  EXPECT_EQ(r.Height, 480);
  ExpectDrawn(*surface, 0, 0, r);
}

TEST_F(DrawTest, SecondWayWhenDrawDibFails) {
  for (const int32_t bits : {24, 32, 16, 8}) {
    SCOPED_TRACE(bits);
    // 5 pixels: unaligned rows except at 32 bits.
    MakeImage(5, 4, bits);
    auto surface = Surface(6, 7);
    // Makes the first DrawDib fail so that the indirect path is taken; the first recorded draw is
    // the failed one.
    gfx.drawDibFails = true;
    gfx.dibDraws.clear();
    gfx.calls.clear();
    const int32_t before = MemCount();
    QdrawRect r{1, 0, 3, 3};
    ImgDrawRect(img, r, surface->GetCanvas(), 2, 3, kReducePlain);
    EXPECT_EQ(gfx.calls, (std::vector<std::string>{"DrawDib", "DrawDibIndirect"}));
    ASSERT_EQ(gfx.dibDraws.size(), 2u);
    const DibDrawCall& d = gfx.dibDraws[1];
    EXPECT_TRUE(d.indirect);
    // The surface it goes through is bottom-up; the corner is counted from the top row.
    EXPECT_EQ(d.header.height, 4);
    // The indirect path always goes through a copy, even for 32-bit images whose rows would be
    // passed directly.
    EXPECT_NE(d.rows, img.Pixels);
    EXPECT_EQ(d.header.bitCount, bits);
    EXPECT_EQ(d.srcX, 1);
    // Counted from the top, the corner row stays 0; counted from the bottom as DrawDib does, it
    // would be 4 - 3 - 0 = 1.
    EXPECT_EQ(d.srcY, 0);
    EXPECT_EQ(d.x, 2);
    EXPECT_EQ(d.y, 3);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 3);
    ExpectDrawn(*surface, 2, 3, r);
    EXPECT_EQ(MemCount(), before);
  }
}

TEST_F(DrawTest, NothingDrawnWhenBothWaysFail) {
  MakeImage(5, 4, 24);
  auto surface = Surface(5, 4);
  gfx.drawDibFails = true;
  gfx.drawDibIndirectFails = true;
  const int32_t before = MemCount();
  ImgDraw(img, surface->GetCanvas(), 0, 0);
  EXPECT_EQ(gfx.calls, (std::vector<std::string>{"DrawDib", "DrawDibIndirect"}));
  // With both ways failing, the surface keeps its fill and nothing leaks.
  EXPECT_EQ(surface->PixelAt(0, 0), kBackground);
  EXPECT_EQ(MemCount(), before);
}

TEST_F(DrawTest, InvalidImageDrawsNothing) {
  auto surface = Surface(3, 2);
  QdrawRect r{1, 2, 3, 4};
  // img was never allocated, so the call is refused before any graphics call and the rectangle is
  // not clamped.
  ImgDrawRect(img, r, surface->GetCanvas(), 0, 0, kReducePlain);
  EXPECT_TRUE(gfx.calls.empty());
  EXPECT_EQ(r.Left, 1);
  EXPECT_EQ(r.Height, 4);
  EXPECT_EQ(MemCount(), 0);
  EXPECT_EQ(surface->PixelAt(0, 0), kBackground);
}

TEST_F(DrawTest, RealizePaletteReplacesTheDisplayPalette) {
  auto device = gfx.MakeBitmap(2, 2, 8);
  Qpalette palette{};
  for (size_t i = 0; i < 256; ++i) palette[i] = QpalEntry{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)};

  ImgRealizePalette(palette, device->GetCanvas());
  const PaletteId first = DisplayPalette;
  // A realized palette leaves a nonzero id in DisplayPalette, and the fake holds it under that id.
  ASSERT_NE(first, 0u);
  ASSERT_EQ(gfx.palettes.count(first), 1u);
  for (size_t i = 0; i < 256; ++i) {
    const PaletteEntry& e = gfx.palettes[first][i];
    // The third value of each QpalEntry initializer reaches the platform entry's red and the first
    // reaches blue, and every entry carries kPaletteNoCollapse.
    ASSERT_TRUE(e.red == 255 - i && e.green == i / 2 && e.blue == i && e.flags == kPaletteNoCollapse) << i;
  }
  EXPECT_EQ(gfx.realizedPalette, first);

  // Realizing again deletes the previous palette before creating the new one, so the fake ends up
  // holding one palette.
  ImgRealizePalette(palette, device->GetCanvas());
  const PaletteId second = DisplayPalette;
  const std::string f = std::to_string(first), s = std::to_string(second);
  EXPECT_EQ(gfx.calls, (std::vector<std::string>{"CreatePalette " + f, "RealizePalette " + f, "DeletePalette " + f,
                                                 "CreatePalette " + s, "RealizePalette " + s}));
  EXPECT_EQ(gfx.palettes.size(), 1u);
  EXPECT_EQ(MemCount(), 0);

  // A true-colour device has no palette to realize.
  auto trueColour = gfx.MakeBitmap(2, 2, 24);
  gfx.calls.clear();
  // On a 24-bit device no call is made and DisplayPalette keeps the second id.
  ImgRealizePalette(palette, trueColour->GetCanvas());
  EXPECT_TRUE(gfx.calls.empty());
  EXPECT_EQ(DisplayPalette, second);
}

TEST_F(DrawTest, EightBitImageOnAPaletteDeviceUsesTheDisplayPalette) {
  auto device = gfx.MakeBitmap(5, 3, 8);
  // The display palette, realized earlier, differs from the image's own.
  Qpalette display{};
  for (size_t i = 0; i < 256; ++i) display[i] = QpalEntry{uint8_t(255 - i), uint8_t(i * 3), uint8_t(i)};
  ImgRealizePalette(display, device->GetCanvas());
  const PaletteId id = DisplayPalette;
  MakeImage(5, 3, 8);
  gfx.calls.clear();
  const int32_t before = MemCount();

  // The display palette is selected before the draw, and the image is drawn as indices into it
  // rather than through its own palette.
  ImgDraw(img, device->GetCanvas(), 0, 0);

  EXPECT_EQ(gfx.calls, (std::vector<std::string>{"SelectPalette " + std::to_string(id), "DrawDib"}));
  EXPECT_EQ(DisplayPalette, id);
  ASSERT_EQ(gfx.dibDraws.size(), 1u);
  const DibDrawCall& d = gfx.dibDraws[0];
  EXPECT_EQ(d.use, DibColourUse::PaletteIndices);
  EXPECT_EQ(d.header.bitCount, 8);
  // The colour table is the identity 0..255, so each image byte lands unchanged as a device index.
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(d.Index(i), i);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const uint8_t index = img.Pixels[y * 5 + x];
      EXPECT_EQ(device->Surface().RawPixel(x, y), index);
      const QpalEntry& e = display[index];
      // The visible colour comes from the display palette, not from the image's palette.
      EXPECT_EQ(device->PixelAt(x, y), Rgb(e.Red, e.Green, e.Blue));
    }
  }
  EXPECT_EQ(MemCount(), before);
}

TEST_F(DrawTest, TrueColourImageOnAPaletteDeviceIsReducedFirst) {
  // Grey scale is the reduction that needs no palette optimiser: grey = (B + G + R) / 3.
  auto device = gfx.MakeBitmap(3, 2, 8);
  MakeImage(3, 2, 24);
  const int32_t before = MemCount();
  QdrawRect r{0, 0, 3, 2};

  // kReduceGrey makes a reduced 8-bit copy and a grey-ramp palette, which is created and realized
  // before the single DrawDib.
  ImgDrawRect(img, r, device->GetCanvas(), 0, 0, kReduceGrey);

  ASSERT_NE(DisplayPalette, 0u);
  const std::string id = std::to_string(DisplayPalette);
  EXPECT_EQ(gfx.calls, (std::vector<std::string>{"CreatePalette " + id, "RealizePalette " + id, "DrawDib"}));
  for (size_t i = 0; i < 256; ++i) {
    const PaletteEntry& e = gfx.palettes[DisplayPalette][i];
    ASSERT_TRUE(e.red == i && e.green == i && e.blue == i) << i;
  }
  ASSERT_EQ(gfx.dibDraws.size(), 1u);
  const DibDrawCall& d = gfx.dibDraws[0];
  EXPECT_EQ(d.use, DibColourUse::PaletteIndices);
  EXPECT_EQ(d.header.bitCount, 8);
  EXPECT_EQ(d.header.height, 2);  // three 1-byte pixels are no aligned row
  EXPECT_EQ(d.header.sizeImage, 6u);  // the reduced picture's bytes
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(d.Index(i), i);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      const uint8_t* p = img.Pixels + (y * 3 + x) * 3;
      // Matches the reduction's rounding down: at x = 1, y = 0 Paint stores 7, 3, 1, so grey is 11
      // / 3 = 3.
      const uint32_t grey = (p[0] + p[1] + p[2]) / 3;
      EXPECT_EQ(device->Surface().RawPixel(x, y), grey) << x << "," << y;
      EXPECT_EQ(device->PixelAt(x, y), Rgb(uint8_t(grey), uint8_t(grey), uint8_t(grey)));
    }
  }
  // The reduced copy, the rows and the header block are all given back.
  EXPECT_EQ(MemCount(), before);
  // The reduction works on a copy; the caller's image keeps its 24-bit format.
  EXPECT_EQ(img.PixelBits, 24);
}

TEST_F(DrawTest, DibRowsGoBottomUpAndLeaveTheRowFill) {
  const uint8_t src[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
  // Two 12-byte DIB rows, prefilled with 0xEE, so untouched padding bytes remain visible.
  std::vector<uint8_t> dst(24, 0xEE);
  // The last source row goes first, and only the 9 pixel bytes of each row are written.
  ImgToDibRows(src, dst.data(), 3, 2, 24);
  const std::vector<uint8_t> want = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE,
                                     1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE};
  EXPECT_EQ(dst, want);
}

}  // namespace
}  // namespace velmora
