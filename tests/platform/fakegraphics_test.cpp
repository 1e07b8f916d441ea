// The fake graphics adapter is the instrument every drawing test reads: these tests pin down
// that it decodes device-independent rows the way the platform does and stores pixels in the
// formats it claims.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"
#include "platform/CanvasContract.h"
#include "platform/fake/FakeGraphics.h"

namespace velmora::fake {
namespace {

// A 3x2 picture, top row first; every channel a multiple of 8 so that 5-bit and 6-bit
// formats hold it exactly.
constexpr int kW = 3;
constexpr int kH = 2;
const std::array<Colour, 6> kPicture = {Rgb(248, 0, 0),   Rgb(0, 248, 0),   Rgb(0, 0, 248),
                                        Rgb(8, 16, 24),   Rgb(128, 64, 32), Rgb(248, 248, 248)};
// Not one of kPicture's colours, so every pixel a draw leaves alone can be told apart from a drawn
// one.
const Colour kBackground = Rgb(1, 2, 3);

using test::DibFormat;
using test::Grid;
using test::MakeDib;
using test::Stride;
using test::TestDib;
constexpr const auto& kFormats = test::kDibFormats;

// MakeDib takes a vector, so the array is copied into one.
std::vector<Colour> Picture() { return {kPicture.begin(), kPicture.end()}; }

const DibFormat k24 = kFormats[4];

class FakeGraphicsTest : public test::PlatformTest {
 protected:
  // The fixture's fake: the tests read the calls, draws and texts it logs and set its failure
  // switch.
  FakeGraphics& gfx = platform.graphics;

  // Filled with kBackground so that undrawn pixels can be checked; 8-bit surfaces are left as
  // MakeBitmap made them.
  std::unique_ptr<FakeBitmap> Surface(int w, int h, int format = 32) {
    auto b = gfx.MakeBitmap(w, h, format);
    if (format != 8) b->Surface().Fill(kBackground);
    return b;
  }
};

TEST_F(FakeGraphicsTest, DrawDibDecodesEveryFormatInBothRowOrders) {
  for (const DibFormat& f : kFormats) {
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (topDown ? ", top-down" : ", bottom-up"));
      TestDib dib = MakeDib(Picture(), kW, kH, f, topDown);
      auto target = Surface(5, 4);
      // Placed at (1, 1) on a 5x4 target, the 3x2 picture must land one pixel in from the top-left
      // corner with the border still background, and all kH scans are reported drawn.
      EXPECT_EQ(target->GetCanvas().DrawDib(1, 1, kW, kH, 0, 0, 0, kH, dib.rows.data(), dib.info, DibColourUse::Rgb),
                kH);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
          const bool inside = x >= 1 && x < 1 + kW && y >= 1 && y < 1 + kH;
          const Colour want = inside ? kPicture[static_cast<size_t>((y - 1) * kW + x - 1)] : kBackground;
          EXPECT_EQ(target->PixelAt(x, y), want) << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(FakeGraphicsTest, SourceYCountsFromTheBottomRowInBothRowOrders) {
  const std::vector<Colour> grid = Grid(4, 4);
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    TestDib dib = MakeDib(grid, 4, 4, k24, topDown);
    auto target = Surface(2, 2);
    // The block whose bottom edge is one row above the DIB's bottom: rows 1 and 2 from the top.
    target->GetCanvas().DrawDib(0, 0, 2, 2, 1, 1, 0, 4, dib.rows.data(), dib.info, DibColourUse::Rgb);
    for (int y = 0; y < 2; ++y) {
      // Target (x, y) takes grid row 1 + y and column 1 + x, since srcX is 1 as well.
      for (int x = 0; x < 2; ++x) EXPECT_EQ(target->PixelAt(x, y), grid[static_cast<size_t>((1 + y) * 4 + 1 + x)]);
    }
  }
}

TEST_F(FakeGraphicsTest, ScanBandsDrawOnlyTheLinesInMemory) {
  const std::vector<Colour> grid = Grid(4, 4);
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    TestDib dib = MakeDib(grid, 4, 4, k24, topDown);
    auto target = Surface(4, 4);
    // Scans 1 and 2 (counted from the bottom) are top-down rows 2 and 1; in memory they
    // start one row into either block.
    const uint8_t* band = dib.rows.data() + Stride(4, 24);
    // Start scan 1 and two scans: the call reports 2 lines, and only target rows 1 and 2 change.
    EXPECT_EQ(target->GetCanvas().DrawDib(0, 0, 4, 4, 0, 0, 1, 2, band, dib.info, DibColourUse::Rgb), 2);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const Colour want = (y == 1 || y == 2) ? grid[static_cast<size_t>(y * 4 + x)] : kBackground;
        EXPECT_EQ(target->PixelAt(x, y), want) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(FakeGraphicsTest, DrawingIsClippedToTheSurface) {
  TestDib dib = MakeDib(Picture(), kW, kH, k24, false);
  auto target = Surface(kW, kH);
  // Drawn one pixel up and left on a target the picture's size: (0, 0) takes picture (1, 1), which
  // is kPicture[4], and (1, 0) takes kPicture[5]; column 2 and row 1 lie past the block's edges
  // and stay background.
  target->GetCanvas().DrawDib(-1, -1, kW, kH, 0, 0, 0, kH, dib.rows.data(), dib.info, DibColourUse::Rgb);
  EXPECT_EQ(target->PixelAt(0, 0), kPicture[4]);
  EXPECT_EQ(target->PixelAt(1, 0), kPicture[5]);
  EXPECT_EQ(target->PixelAt(2, 0), kBackground);
  EXPECT_EQ(target->PixelAt(0, 1), kBackground);
}

TEST_F(FakeGraphicsTest, IndirectDrawCountsTheSourceCornerFromTheTopRow) {
  const std::vector<Colour> grid = Grid(4, 4);
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    TestDib dib = MakeDib(grid, 4, 4, k24, topDown);
    auto direct = Surface(3, 2);
    auto indirect = Surface(3, 2);
    // DrawDib's srcY of 4 - 2 - 1 = 1 names the block's bottom edge and DrawDibIndirect's 1 its
    // top row; both pick rows 1 and 2 and columns 1 to 3.
    direct->GetCanvas().DrawDib(0, 0, 3, 2, 1, 4 - 2 - 1, 0, 4, dib.rows.data(), dib.info, DibColourUse::Rgb);
    EXPECT_TRUE(indirect->GetCanvas().DrawDibIndirect(0, 0, 3, 2, 1, 1, dib.rows.data(), dib.info, DibColourUse::Rgb));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const Colour want = grid[static_cast<size_t>((1 + y) * 4 + 1 + x)];
        EXPECT_EQ(indirect->PixelAt(x, y), direct->PixelAt(x, y));
        EXPECT_EQ(indirect->PixelAt(x, y), want);
      }
    }
  }
}

TEST_F(FakeGraphicsTest, PaletteIndicesAreStoredOnPaletteDevicesAndLookedUpElsewhere) {
  DibFormat f = kFormats[0];
  TestDib dib = MakeDib(Picture(), kW, kH, f, false);
  // Index v of the DIB points at entry 10 + v of the selected palette.
  for (uint16_t v = 0; v < 256; ++v) {
    const auto index = static_cast<uint16_t>((10 + v) & 0xFF);
    std::memcpy(dib.info.colours + 2 * v, &index, 2);
  }
  PaletteEntry entries[256] = {};
  // Only entries 10 to 15 are set, one per picture colour.
  for (size_t k = 0; k < kPicture.size(); ++k) {
    entries[10 + k] = PaletteEntry{RedOf(kPicture[k]), GreenOf(kPicture[k]), BlueOf(kPicture[k]), 0};
  }
  const PaletteId palette = gfx.CreatePalette(entries);

  auto device = gfx.MakeBitmap(kW, kH, 8);
  device->GetCanvas().SelectPalette(palette);
  device->GetCanvas().DrawDib(0, 0, kW, kH, 0, 0, 0, kH, dib.rows.data(), dib.info, DibColourUse::PaletteIndices);
  // A palette device stores the looked-up index itself, 10 + k for pixel k, rather than a colour.
  for (int k = 0; k < kW * kH; ++k) EXPECT_EQ(device->Surface().RawPixel(k % kW, k / kW), uint32_t(10 + k));

  auto trueColour = Surface(kW, kH);
  trueColour->GetCanvas().SelectPalette(palette);
  trueColour->GetCanvas().DrawDib(0, 0, kW, kH, 0, 0, 0, kH, dib.rows.data(), dib.info, DibColourUse::PaletteIndices);
  // A true-colour surface follows the same index through the selected palette to its colour.
  for (int k = 0; k < kW * kH; ++k) EXPECT_EQ(trueColour->PixelAt(k % kW, k / kW), kPicture[static_cast<size_t>(k)]);
}

TEST_F(FakeGraphicsTest, SurfacesStoreTheirOwnFormats) {
  TestDib dib = MakeDib(Picture(), kW, kH, k24, false);
  struct Case {
    int format;
    int reportedBits;
    uint32_t (*raw)(Colour);
  };
  // 15-bit is 5-5-5 with red at bit 10, and 16-bit is 5-6-5 with red at bit 11 and green keeping 6
  // bits; Rgb(128, 64, 32) packs to 16 << 10 | 8 << 5 | 4 = 16644 and to 16 << 11 | 16 << 5 | 4 =
  // 33284. Both report 16 bits per pixel.
  const Case cases[] = {
      {15, 16, [](Colour c) { return uint32_t((RedOf(c) >> 3) << 10 | (GreenOf(c) >> 3) << 5 | BlueOf(c) >> 3); }},
      {16, 16, [](Colour c) { return uint32_t((RedOf(c) >> 3) << 11 | (GreenOf(c) >> 2) << 5 | BlueOf(c) >> 3); }},
      {24, 24, [](Colour c) { return uint32_t(BlueOf(c) | GreenOf(c) << 8 | RedOf(c) << 16); }},
      {32, 32, [](Colour c) { return uint32_t(BlueOf(c) | GreenOf(c) << 8 | RedOf(c) << 16); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto target = gfx.MakeBitmap(kW, kH, c.format);
    EXPECT_EQ(target->GetCanvas().BitsPerPixel(), c.reportedBits);
    EXPECT_FALSE(target->GetCanvas().HasPalette());
    target->GetCanvas().DrawDib(0, 0, kW, kH, 0, 0, 0, kH, dib.rows.data(), dib.info, DibColourUse::Rgb);
    for (int k = 0; k < kW * kH; ++k) {
      EXPECT_EQ(target->Surface().RawPixel(k % kW, k / kW), c.raw(kPicture[static_cast<size_t>(k)]));
      EXPECT_EQ(target->PixelAt(k % kW, k / kW), kPicture[static_cast<size_t>(k)]);
    }
    if (c.format == 32) {
      // The fourth byte of a 32-bit pixel stays zero after a draw.
      EXPECT_EQ(target->Surface().Row(0)[3], 0);
    }
  }

  // An 8-bit surface takes the nearest entry of its table: here each colour sits at 3k + 1.
  auto indexed = gfx.MakeBitmap(kW, kH, 8);
  ColourTable table{};
  for (size_t k = 0; k < kPicture.size(); ++k) {
    table[3 * k + 1] = RgbQuad{BlueOf(kPicture[k]), GreenOf(kPicture[k]), RedOf(kPicture[k]), 0};
  }
  indexed->Surface().SetColourTable(table);
  EXPECT_TRUE(indexed->GetCanvas().HasPalette());
  EXPECT_EQ(indexed->GetCanvas().BitsPerPixel(), 8);
  indexed->GetCanvas().DrawDib(0, 0, kW, kH, 0, 0, 0, kH, dib.rows.data(), dib.info, DibColourUse::Rgb);
  // Colour k sits at entry 3k + 1, so the raw pixels read 1, 4, 7, 10, 13 and 16.
  for (int k = 0; k < kW * kH; ++k) EXPECT_EQ(indexed->Surface().RawPixel(k % kW, k / kW), uint32_t(3 * k + 1));
}

TEST_F(FakeGraphicsTest, IndicesWithoutATableReadThroughTheRealizedPalette) {
  auto device = gfx.MakeBitmap(2, 1, 8);
  // An 8-bit device with no colour table set: its raw values read as black until a palette is
  // realized.
  device->Surface().SetRawPixel(0, 0, 7);
  device->Surface().SetRawPixel(1, 0, 200);
  EXPECT_EQ(device->PixelAt(0, 0), Rgb(0, 0, 0));  // nothing realized yet
  PaletteEntry entries[256] = {};
  entries[7] = PaletteEntry{10, 20, 30, 0};
  entries[200] = PaletteEntry{200, 100, 50, 0};
  const PaletteId palette = gfx.CreatePalette(entries);
  device->GetCanvas().RealizePalette(palette);
  // The fake records the last palette realized.
  EXPECT_EQ(gfx.realizedPalette, palette);
  EXPECT_EQ(device->PixelAt(0, 0), Rgb(10, 20, 30));
  EXPECT_EQ(device->PixelAt(1, 0), Rgb(200, 100, 50));
  // The device keeps the colours it realized after the palette object is gone.
  gfx.DeletePalette(palette);
  EXPECT_EQ(device->PixelAt(1, 0), Rgb(200, 100, 50));
  // The palette is the first one this test's fake makes, so every logged call names id 1.
  EXPECT_EQ(gfx.calls, (std::vector<std::string>{"CreatePalette 1", "RealizePalette 1", "DeletePalette 1"}));
}

TEST_F(FakeGraphicsTest, FailingDrawDibDrawsNothing) {
  TestDib dib = MakeDib(Picture(), kW, kH, k24, false);
  auto target = Surface(kW, kH);
  // With the failure switch on, the call returns 0 and leaves the target alone, but the draw is
  // still logged with that result.
  gfx.drawDibFails = true;
  EXPECT_EQ(target->GetCanvas().DrawDib(0, 0, kW, kH, 0, 0, 0, kH, dib.rows.data(), dib.info, DibColourUse::Rgb), 0);
  EXPECT_EQ(target->PixelAt(0, 0), kBackground);
  ASSERT_EQ(gfx.dibDraws.size(), 1u);
  EXPECT_EQ(gfx.dibDraws[0].result, 0);
}

TEST_F(FakeGraphicsTest, BitmapObjectsDescribeTheirRowsAsThePlatformDoes) {
  struct Case {
    int format;
    bool dibSection;
    int widthBytes;
    int bitsPixel;
  };
  // Three pixels wide: a DIB section's rows are 4-byte aligned, a device bitmap's 2-byte.
  const Case cases[] = {{8, false, 4, 8},   {8, true, 4, 8},    {15, false, 6, 16}, {16, true, 8, 16},
                        {24, false, 10, 24}, {24, true, 12, 24}, {32, false, 12, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << (c.dibSection ? " section" : " device"));
    // At 3 pixels, 24-bit is 9 bytes, rounded to 10 for a device bitmap and to 12 for a section;
    // 15-bit takes 6 bytes and 16-bit as a section 8, and format 15 reports 16 bits per pixel.
    auto b = gfx.MakeBitmap(3, 2, c.format, c.dibSection);
    BitmapShape shape;
    ASSERT_TRUE(b->Describe(shape));
    EXPECT_EQ(shape.width, 3);
    EXPECT_EQ(shape.height, 2);
    EXPECT_EQ(shape.widthBytes, c.widthBytes);
    EXPECT_EQ(shape.bitsPixel, c.bitsPixel);
    // Only DIB sections hand out a pointer to their bits.
    EXPECT_EQ(shape.bits != nullptr, c.dibSection);
  }
  // A bitmap with no pixels has nothing to describe, so Describe fails.
  auto empty = gfx.MakeBitmap(0, 0, 24);
  BitmapShape shape;
  EXPECT_FALSE(empty->Describe(shape));
}

TEST_F(FakeGraphicsTest, ReadBitsGivesTopDownRowsOfTheBitmapsOwnLength) {
  auto b = gfx.MakeBitmap(3, 2, 24);
  for (int k = 0; k < 6; ++k) b->Surface().SetPixel(k % 3, k / 3, kPicture[static_cast<size_t>(k)]);
  std::vector<uint8_t> out(40, 0xEE);
  // Each 3-pixel 24-bit row is 9 bytes rounded to 10, so two rows fill 20 of the 40 bytes offered,
  // top row first, and the call returns 20.
  EXPECT_EQ(b->ReadBits(40, out.data()), 20);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const Colour c = kPicture[static_cast<size_t>(y * 3 + x)];
      // Pixels are stored blue first and red third.
      EXPECT_EQ(out[static_cast<size_t>(y * 10 + 3 * x)], BlueOf(c));
      EXPECT_EQ(out[static_cast<size_t>(y * 10 + 3 * x + 2)], RedOf(c));
    }
  }
  // Nothing past the last row is written.
  EXPECT_EQ(out[20], 0xEE);
}

TEST_F(FakeGraphicsTest, ReadDibRowsGivesBottomUpRowsAtTheBitsAsked) {
  // A 5-6-5 bitmap read at 16 bits plain comes out 5-5-5, as the platform converts it.
  auto b = gfx.MakeBitmap(3, 2, 16);
  // (0, 0) is white and (0, 1), the bottom row, is pure green with all six green bits set; at
  // 5-5-5 they read 0x7FFF and 0x03E0.
  b->Surface().SetRawPixel(0, 0, 0xFFFF);
  b->Surface().SetRawPixel(0, 1, 0x07E0);
  DibInfo info{};
  info.header.width = 3;
  info.header.height = 2;
  info.header.bitCount = 16;
  std::vector<uint8_t> out(16, 0xEE);
  // Two rows are asked for and two given; a DIB row of three 16-bit pixels is 6 bytes padded to 8,
  // so the second row starts at byte 8.
  EXPECT_EQ(b->ReadDibRows(2, out.data(), info), 2);
  uint16_t w = 0;
  std::memcpy(&w, out.data(), 2);  // the bottom row comes first
  EXPECT_EQ(w, 0x03E0);
  std::memcpy(&w, out.data() + 8, 2);
  EXPECT_EQ(w, 0x7FFF);
  EXPECT_EQ(out[6], 0);  // row fill
}

TEST_F(FakeGraphicsTest, ResizingKeepsTheTopLeftContent) {
  auto b = gfx.MakeBitmap(3, 2, 24);
  for (int k = 0; k < 6; ++k) b->Surface().SetPixel(k % 3, k / 3, kPicture[static_cast<size_t>(k)]);
  // Narrower and taller at once: columns 0 and 1 of rows 0 and 1 keep their pixels, and the new
  // row comes in black.
  b->SetWidth(2);
  b->SetHeight(3);
  EXPECT_EQ(b->Width(), 2);
  EXPECT_EQ(b->Height(), 3);
  EXPECT_EQ(b->PixelAt(0, 0), kPicture[0]);
  EXPECT_EQ(b->PixelAt(1, 0), kPicture[1]);
  EXPECT_EQ(b->PixelAt(0, 1), kPicture[3]);
  EXPECT_EQ(b->PixelAt(1, 1), kPicture[4]);
  EXPECT_EQ(b->PixelAt(0, 2), Rgb(0, 0, 0));
}

TEST_F(FakeGraphicsTest, CopyRectConvertsThroughRgbAndStretches) {
  auto source = gfx.MakeBitmap(kW, kH, 24);
  for (int k = 0; k < 6; ++k) source->Surface().SetPixel(k % kW, k / kW, kPicture[static_cast<size_t>(k)]);
  auto target = gfx.MakeBitmap(2 * kW, 2 * kH, 15);
  // Each target pixel (x, y) takes source (x / 2, y / 2); kPicture's channels are multiples of 8,
  // so the 15-bit target keeps them exactly after the trip through RGB.
  target->GetCanvas().CopyRect(Rect{0, 0, 2 * kW, 2 * kH}, source->GetCanvas(), Rect{0, 0, kW, kH});
  for (int y = 0; y < 2 * kH; ++y) {
    for (int x = 0; x < 2 * kW; ++x) EXPECT_EQ(target->PixelAt(x, y), kPicture[static_cast<size_t>(y / 2 * kW + x / 2)]);
  }
  auto copy = gfx.MakeBitmap(kW + 1, kH, 32);
  // Draw copies the whole source with its corner at (1, 0), so source (2, 1) lands at (3, 1).
  copy->GetCanvas().Draw(1, 0, *source);
  EXPECT_EQ(copy->PixelAt(1, 0), kPicture[0]);
  EXPECT_EQ(copy->PixelAt(3, 1), kPicture[5]);
}

TEST_F(FakeGraphicsTest, TextIsDrawnInBlocksOfTheCellAndLogged) {
  auto b = gfx.MakeBitmap(40, 30, 24);
  FakeCanvas& canvas = b->GetCanvas();
  canvas.SetFont("Arial", 16, false);
  // Cells are (16 * 5 + 4) / 8 = 10 pixels wide; one wider when bold.
  EXPECT_EQ(canvas.TextExtent("ab c").cx, 40);
  EXPECT_EQ(canvas.TextExtent("ab c").cy, 16);
  const Colour red = Rgb(255, 0, 0);
  canvas.TextOut(2, 3, "a b", red);
  // Block of a cell: columns 1 .. 8, rows 16 / 4 = 4 .. 16 - 2 - 1 = 13.
  EXPECT_EQ(b->PixelAt(3, 7), red);
  EXPECT_EQ(b->PixelAt(10, 16), red);
  EXPECT_EQ(b->PixelAt(2, 7), Rgb(0, 0, 0));
  EXPECT_EQ(b->PixelAt(11, 7), Rgb(0, 0, 0));
  EXPECT_EQ(b->PixelAt(3, 6), Rgb(0, 0, 0));
  EXPECT_EQ(b->PixelAt(3, 17), Rgb(0, 0, 0));
  EXPECT_EQ(b->PixelAt(15, 10), Rgb(0, 0, 0));  // the blank's cell
  EXPECT_EQ(b->PixelAt(23, 10), red);           // the third cell starts at 22
  // Each TextOut is logged once with its text, position, colour and font.
  ASSERT_EQ(gfx.texts.size(), 1u);
  EXPECT_EQ(gfx.texts[0].text, "a b");
  EXPECT_EQ(gfx.texts[0].x, 2);
  EXPECT_EQ(gfx.texts[0].y, 3);
  EXPECT_EQ(gfx.texts[0].colour, red);
  EXPECT_EQ(gfx.texts[0].fontName, "Arial");
  EXPECT_EQ(gfx.texts[0].fontHeight, 16);
  EXPECT_FALSE(gfx.texts[0].bold);
  canvas.SetFont("Arial", 16, true);
  // Bold cells are 11 pixels wide, so two characters measure 22.
  EXPECT_EQ(canvas.TextExtent("ab").cx, 22);
}

// ---- The canvas contract, on every true-colour format of the fake's surfaces --------------------

class FakeContractSurface : public test::ContractSurface {
 public:
  // Each surface owns a FakeGraphics of its own; graphics_ is declared before bitmap_, so it is
  // built before the bitmap is made from it and is destroyed after it.
  FakeContractSurface(int format, int32_t w, int32_t h, Colour background)
      : bitmap_(graphics_.MakeBitmap(w, h, format)) {
    bitmap_->Surface().Fill(background);
  }
  Canvas& GetCanvas() override { return bitmap_->GetCanvas(); }
  Colour PixelAt(int32_t x, int32_t y) override { return bitmap_->PixelAt(x, y); }

 private:
  FakeGraphics graphics_;
  std::unique_ptr<FakeBitmap> bitmap_;
};

std::vector<test::ContractTarget> FakeTargets() {
  std::vector<test::ContractTarget> targets;
  // One target per true-colour format; the format is captured by value because each make call
  // comes long after the loop has moved on.
  for (const auto& [name, format] : {std::pair{"fake15", 15}, {"fake16", 16}, {"fake24", 24}, {"fake32", 32}}) {
    targets.push_back({name, [format](int32_t w, int32_t h, Colour background) {
                         return std::make_unique<FakeContractSurface>(format, w, h, background);
                       }});
  }
  return targets;
}

// Instantiates every draw and copy case of the contract on these four targets under the prefix
// Fake.
VELMORA_CANVAS_CONTRACT(Fake, FakeTargets());

}  // namespace
}  // namespace velmora::fake
