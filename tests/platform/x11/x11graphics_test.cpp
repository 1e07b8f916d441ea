// The X11 graphics: bitmaps and canvases as 32-bit pixel blocks in memory, DIBs decoded as the
// platform decodes them (the fake adapter is the reference), text from Qt in cells of the
// height asked for.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "DibTestSupport.h"
#include "TestSupport.h"
#include "platform/CanvasContract.h"
#include "image/ImgBasic.h"
#include "platform/fake/FakeGraphics.h"
#include "platform/x11/X11Graphics.h"

namespace velmora::x11 {
namespace {

constexpr int32_t kDepth = 24;
const Colour kBackground = Rgb(1, 2, 3);

using test::DibFormat;
using test::Stride;
using test::TestDib;
constexpr const auto& kFormats = test::kDibFormats;

// A w x h DIB of distinct colours (multiples of 8, so that 5 and 6 bits hold them), the fill
// bytes at row ends set, in the given format and row order.
TestDib MakeDib(int w, int h, const DibFormat& f, bool topDown) {
  return test::MakeDib(test::DibPattern(w, h), w, h, f, topDown);
}

class X11GraphicsTest : public test::PlatformTest {
 protected:
  X11Graphics graphics{kDepth};

  std::unique_ptr<PixelBitmap> Bitmap(int w, int h) {
    auto b = std::make_unique<PixelBitmap>(kDepth);
    b->SetWidth(w);
    b->SetHeight(h);
    b->GetCanvas().FillRect(Rect{0, 0, w, h}, kBackground);
    return b;
  }
  std::unique_ptr<fake::FakeBitmap> Reference(int w, int h) {
    auto b = platform.graphics.MakeBitmap(w, h, 32);
    b->Surface().Fill(kBackground);
    return b;
  }
  static void ExpectSame(PixelBitmap& got, fake::FakeBitmap& want) {
    for (int y = 0; y < want.Height(); ++y) {
      for (int x = 0; x < want.Width(); ++x) {
        ASSERT_EQ(got.Canvas().PixelAt(x, y), want.PixelAt(x, y)) << "at " << x << "," << y;
      }
    }
  }
};

using test::DrawCase;
constexpr const auto& kDraws = test::kDibDraws;

TEST_F(X11GraphicsTest, DibsAreDecodedAsTheReferenceDecodesThem) {
  for (const DibFormat& f : kFormats) {
    for (const bool topDown : {false, true}) {
      for (const DrawCase& d : kDraws) {
        SCOPED_TRACE(std::string(f.name) + (topDown ? ", top-down, " : ", bottom-up, ") + d.name);
        const TestDib dib = MakeDib(7, 5, f, topDown);
        // A band is handed over as the rows in memory, in the DIB's own order.
        const int firstRow = topDown ? 5 - d.startScan - d.numScans : d.startScan;
        const uint8_t* rows = dib.rows.data() + static_cast<size_t>(firstRow) * Stride(7, f.bits);
        auto got = Bitmap(8, 6);
        auto want = Reference(8, 6);
        const int32_t lines = got->GetCanvas().DrawDib(d.x, d.y, d.w, d.h, d.srcX, d.srcY, d.startScan, d.numScans,
                                                       rows, dib.info, DibColourUse::Rgb);
        EXPECT_EQ(lines, want->GetCanvas().DrawDib(d.x, d.y, d.w, d.h, d.srcX, d.srcY, d.startScan, d.numScans, rows,
                                                   dib.info, DibColourUse::Rgb));
        ExpectSame(*got, *want);
      }
    }
  }
}

TEST_F(X11GraphicsTest, TheIndirectWayCountsTheSourceCornerFromTheTop) {
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    const TestDib dib = MakeDib(7, 5, test::kDib24, topDown);
    auto got = Bitmap(8, 6);
    auto want = Reference(8, 6);
    EXPECT_TRUE(got->GetCanvas().DrawDibIndirect(1, 1, 4, 3, 2, 1, dib.rows.data(), dib.info, DibColourUse::Rgb));
    want->GetCanvas().DrawDibIndirect(1, 1, 4, 3, 2, 1, dib.rows.data(), dib.info, DibColourUse::Rgb);
    ExpectSame(*got, *want);
  }
}

TEST_F(X11GraphicsTest, UnusableDibsDrawNothing) {
  TestDib dib = MakeDib(3, 2, test::kDib24, false);
  auto b = Bitmap(4, 4);
  DibInfo bad = dib.info;
  bad.header.bitCount = 4;
  EXPECT_EQ(b->GetCanvas().DrawDib(0, 0, 3, 2, 0, 0, 0, 2, dib.rows.data(), bad, DibColourUse::Rgb), 0);
  EXPECT_EQ(b->GetCanvas().DrawDib(0, 0, 3, 2, 0, 0, 0, 2, nullptr, dib.info, DibColourUse::Rgb), 0);
  // Palette indices need an 8-bit DIB.
  EXPECT_FALSE(b->GetCanvas().DrawDibIndirect(0, 0, 3, 2, 0, 0, dib.rows.data(), dib.info, DibColourUse::PaletteIndices));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b->Canvas().PixelAt(x, y), kBackground);
  }
}

TEST_F(X11GraphicsTest, ThereAreNoPaletteDevices) {
  auto b = graphics.CreateBitmap();
  EXPECT_FALSE(b->GetCanvas().HasPalette());
  EXPECT_EQ(b->GetCanvas().BitsPerPixel(), kDepth);
  PaletteEntry entries[256] = {};
  EXPECT_EQ(graphics.CreatePalette(entries), 0u);
}

// A 3x2 bitmap, top row red green blue, bottom row white black grey.
std::unique_ptr<PixelBitmap> ThreeByTwo() {
  auto b = std::make_unique<PixelBitmap>(kDepth);
  b->SetWidth(3);
  b->SetHeight(2);
  const Colour c[2][3] = {{Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255)},
                          {Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(128, 128, 128)}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) b->GetCanvas().FillRect(Rect{x, y, x + 1, y + 1}, c[y][x]);
  }
  return b;
}

TEST_F(X11GraphicsTest, ABitmapHandsOutItsBottomUpRowsInPlace) {
  auto b = ThreeByTwo();
  BitmapShape shape;
  ASSERT_TRUE(b->Describe(shape));
  EXPECT_EQ(shape.width, 3);
  EXPECT_EQ(shape.height, 2);
  EXPECT_EQ(shape.bitsPixel, 32);
  EXPECT_EQ(shape.widthBytes, 12);
  ASSERT_NE(shape.bits, nullptr);
  // The bottom row comes first; bytes blue, green, red, 0.
  const uint8_t want[24] = {255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0,
                            0,   0,   255, 0, 0, 255, 0, 0, 255, 0,   0,   0};
  EXPECT_EQ(std::memcmp(shape.bits, want, sizeof want), 0);

  // So the image library reads it with one copy, rows the right way up.
  Qimage img;
  ImgInit(img);
  EXPECT_NE(ImgFromBitmap(*b, img), 0);
  ASSERT_EQ(img.PixelBits, 32);
  EXPECT_EQ(img.Pixels[2], 255);      // top-left red
  EXPECT_EQ(img.Pixels[12], 255);     // bottom-left white
  EXPECT_EQ(img.Pixels[12 + 4], 0);   // bottom-middle black
  ImgFree(img);
}

TEST_F(X11GraphicsTest, AnEmptyBitmapDescribesNothing) {
  PixelBitmap b(kDepth);
  BitmapShape shape;
  EXPECT_TRUE(b.Empty());
  EXPECT_FALSE(b.Describe(shape));
  b.SetWidth(5);
  EXPECT_TRUE(b.Empty());
}

TEST_F(X11GraphicsTest, ReadingCopiesTheRowsInEitherOrder) {
  auto b = ThreeByTwo();
  uint8_t top[24] = {};
  EXPECT_EQ(b->ReadBits(24, top), 24);
  EXPECT_EQ(top[2], 255);   // red first
  EXPECT_EQ(top[12], 255);  // then white

  DibInfo info{};
  info.header.width = 3;
  info.header.height = 2;
  info.header.bitCount = 24;
  uint8_t rows[24] = {};
  EXPECT_EQ(b->ReadDibRows(2, rows, info), 2);
  // Bottom-up 24-bit rows of 12 bytes (9 and 3 fill bytes).
  const uint8_t want[24] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0,
                            0,   0,   255, 0, 255, 0, 255, 0,  0,   0, 0, 0};
  EXPECT_EQ(std::memcmp(rows, want, sizeof want), 0);
  info.header.bitCount = 16;
  EXPECT_EQ(b->ReadDibRows(2, rows, info), 0);
}

TEST_F(X11GraphicsTest, ResizingKeepsTheTopLeftContent) {
  auto b = ThreeByTwo();
  b->SetWidth(4);
  b->SetHeight(3);
  EXPECT_EQ(b->Canvas().PixelAt(0, 0), Rgb(255, 0, 0));
  EXPECT_EQ(b->Canvas().PixelAt(2, 1), Rgb(128, 128, 128));
  EXPECT_EQ(b->Canvas().PixelAt(3, 0), Rgb(0, 0, 0));
  EXPECT_EQ(b->Canvas().PixelAt(0, 2), Rgb(0, 0, 0));
  b->SetWidth(1);
  EXPECT_EQ(b->Canvas().PixelAt(0, 1), Rgb(255, 255, 255));
}

TEST_F(X11GraphicsTest, CopiesAreClippedAndStretchedLikeTheReference) {
  for (const test::CopyCase& c : test::kCopies) {
    SCOPED_TRACE(c.name);
    auto source = ThreeByTwo();
    auto reference = platform.graphics.MakeBitmap(3, 2, 32);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) reference->Surface().SetPixel(x, y, source->Canvas().PixelAt(x, y));
    }
    auto got = Bitmap(6, 4);
    auto want = Reference(6, 4);
    got->GetCanvas().CopyRect(c.dst, source->GetCanvas(), c.src);
    want->GetCanvas().CopyRect(c.dst, reference->GetCanvas(), c.src);
    ExpectSame(*got, *want);
  }
}

// A canvas over a top-down block (as the show window's), noting what was drawn on.
class TopDownCanvas : public PixelCanvas {
 public:
  TopDownCanvas(int w, int h) : PixelCanvas(kDepth), pixels(static_cast<size_t>(w) * h * 4, 0xEE) {
    SetSurface(PixelSurface{pixels.data(), w * 4, w, h});
  }
  std::vector<uint8_t> pixels;
  std::vector<Rect> changed;

 protected:
  void Changed(const Rect& r) override { changed.push_back(r); }
};

TEST_F(X11GraphicsTest, ACopyFromABitmapToTheScreenTurnsTheRowsAndReportsTheChange) {
  auto source = ThreeByTwo();
  TopDownCanvas screen(4, 3);
  screen.CopyRect(Rect{1, 0, 4, 1}, source->GetCanvas(), Rect{0, 1, 3, 2});
  // The bitmap's second row lands in the top row of the top-down block.
  const uint8_t want[12] = {255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0};
  EXPECT_EQ(std::memcmp(screen.pixels.data() + 4, want, sizeof want), 0);
  EXPECT_EQ(screen.pixels[0], 0xEE);
  ASSERT_EQ(screen.changed.size(), 1u);
  EXPECT_EQ(screen.changed[0], (Rect{1, 0, 4, 1}));

  screen.changed.clear();
  screen.FillRect(Rect{-5, 2, 9, 9}, Rgb(10, 20, 30));
  ASSERT_EQ(screen.changed.size(), 1u);
  EXPECT_EQ(screen.changed[0], (Rect{0, 2, 4, 3}));
  EXPECT_EQ(screen.PixelAt(3, 2), Rgb(10, 20, 30));
  screen.changed.clear();
  screen.FillRect(Rect{5, 5, 9, 9}, Rgb(10, 20, 30));
  EXPECT_TRUE(screen.changed.empty());
}

// The caption's font: a Windows-style cell height becomes the pixel size that fills the
// cell in Liberation Sans (fontconfig's "Arial"): round(cell x 2048 / 2288).
struct CellCase {
  int32_t cell;
  int pixelSize;
  int32_t captionWidth;  // "Velmora 2.1. Press ESC for extra options." in bold
};

const CellCase kCells[] = {
    {12, 11, 215},
    {16, 14, 274},
    {20, 18, 353},
    {64, 57, 1118},
};

TEST_F(X11GraphicsTest, ACellHeightBecomesThePixelSizeThatFillsIt) {
  for (const CellCase& c : kCells) {
    SCOPED_TRACE(c.cell);
    const CellFont font("Arial", c.cell, true);
    EXPECT_EQ(font.Font().pixelSize(), c.pixelSize);
    EXPECT_EQ(font.CellHeight(), c.cell);
    // Text is laid out by the cell asked for: 1854 of 2288 units above the baseline.
    EXPECT_EQ(font.Ascent(), static_cast<int32_t>(std::lround(c.cell * 1854.0 / 2288.0)));
    auto b = Bitmap(4, 4);
    b->GetCanvas().SetFont("Arial", c.cell, true);
    const TextSize size = b->GetCanvas().TextExtent("Velmora 2.1. Press ESC for extra options.");
    EXPECT_EQ(size.cx, c.captionWidth);
    EXPECT_EQ(size.cy, c.cell);
  }
}

TEST_F(X11GraphicsTest, TextIsDrawnInItsColourWithinItsCellAndLeavesTheFourthByteZero) {
  auto b = Bitmap(120, 40);
  Canvas& canvas = b->GetCanvas();
  canvas.SetFont("Arial", 16, true);
  const TextSize size = canvas.TextExtent("HIH");
  canvas.TextOut(10, 12, "HIH", Rgb(192, 224, 255));
  int inColour = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      const Colour c = b->Canvas().PixelAt(x, y);
      if (c == kBackground) continue;
      // Every pixel touched lies in the text's cell.
      EXPECT_TRUE(x >= 10 && x < 10 + size.cx && y >= 12 && y < 12 + size.cy) << "at " << x << "," << y;
      if (c == Rgb(192, 224, 255)) ++inColour;
    }
  }
  EXPECT_GT(inColour, 40);  // the upright strokes of H, I, H are solid
  BitmapShape shape;
  ASSERT_TRUE(b->Describe(shape));
  for (int i = 0; i < 120 * 40; ++i) ASSERT_EQ(shape.bits[4 * i + 3], 0) << "pixel " << i;
}

TEST_F(X11GraphicsTest, TextAtTheEdgeIsClipped) {
  auto b = Bitmap(30, 10);
  b->GetCanvas().SetFont("Arial", 12, true);
  b->GetCanvas().TextOut(20, 5, "Velmora", Rgb(255, 255, 255));
  b->GetCanvas().TextOut(-200, -200, "Velmora", Rgb(255, 255, 255));
  bool any = false;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 30; ++x) any = any || b->Canvas().PixelAt(x, y) != kBackground;
  }
  EXPECT_TRUE(any);
}

// ---- The canvas contract, on a bitmap's bottom-up block and the screen's top-down one -----------

class BitmapContractSurface : public test::ContractSurface {
 public:
  BitmapContractSurface(int32_t w, int32_t h, Colour background) : bitmap_(kDepth) {
    bitmap_.SetWidth(w);
    bitmap_.SetHeight(h);
    bitmap_.GetCanvas().FillRect(Rect{0, 0, w, h}, background);
  }
  Canvas& GetCanvas() override { return bitmap_.GetCanvas(); }
  Colour PixelAt(int32_t x, int32_t y) override { return bitmap_.Canvas().PixelAt(x, y); }

 private:
  PixelBitmap bitmap_;
};

class TopDownContractSurface : public test::ContractSurface {
 public:
  TopDownContractSurface(int32_t w, int32_t h, Colour background) : canvas_(w, h) {
    canvas_.FillRect(Rect{0, 0, w, h}, background);
  }
  Canvas& GetCanvas() override { return canvas_; }
  Colour PixelAt(int32_t x, int32_t y) override { return canvas_.PixelAt(x, y); }

 private:
  TopDownCanvas canvas_;
};

std::vector<test::ContractTarget> PixelTargets() {
  return {
      {"bitmap", [](int32_t w, int32_t h, Colour background) {
         return std::make_unique<BitmapContractSurface>(w, h, background);
       }},
      {"topdown", [](int32_t w, int32_t h, Colour background) {
         return std::make_unique<TopDownContractSurface>(w, h, background);
       }},
  };
}

VELMORA_CANVAS_CONTRACT(X11, PixelTargets());

}  // namespace
}  // namespace velmora::x11
