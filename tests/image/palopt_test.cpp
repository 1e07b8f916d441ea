// The palette optimiser: counting into the colour cube, choosing the palette (one entry per cell
// or the box cut), the three mapping modes, 8-bit sources, and the work area's lifetime.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "image/ImageTestSupport.h"
#include "image/PalOpt.h"
#include "image/palopt_internal.h"

namespace velmora {
namespace {

// Colour of one pixel, given red first; the helpers below write it into the image's bytes in blue,
// green, red order.
struct Rgb {
  uint8_t r, g, b;
};

// QpalEntry's fields run blue, green, red, so this takes red-first arguments and reverses them for
// the aggregate.
QpalEntry Entry(uint8_t r, uint8_t g, uint8_t b) { return QpalEntry{b, g, r}; }
// Palette entries the optimiser does not fill are expected to hold this white, both in the work
// palette and in the target.
const QpalEntry kWhite = Entry(255, 255, 255);

// A 24- or 32-bit picture from pixels listed row by row.
void MakePicture(Qimage& img, int32_t width, int32_t height, const std::vector<Rgb>& pixels,
                 int32_t bits = 24) {
  // Pixel i starts at byte i times PixelBytes with no row padding, so the list must hold no more
  // than width times height pixels.
  ImgAlloc(img, width, height, bits);
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint8_t* p = img.Pixels + i * static_cast<size_t>(img.PixelBytes);
    p[0] = pixels[i].b;
    p[1] = pixels[i].g;
    p[2] = pixels[i].r;
    if (bits == 32) p[3] = 0x5A;  // ignored by the count and the mapping
  }
}

// A picture with a smooth spread of colours; a large one puts several pixels into most cells.
void MakeGradient(Qimage& img, int32_t width, int32_t height, int32_t bits = 24) {
  // Pixels are pushed row by row, so list index y * width + x matches the picture's pixel order.
  std::vector<Rgb> px;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Width and height must both exceed 1, or the divisions by width - 1 and height - 1 fail;
      // with width 40, x 20 gives red 20 * 255 / 39 = 130.
      px.push_back({uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)),
                    uint8_t((x * 3 + y * 5) % 256)});
    }
  }
  MakePicture(img, width, height, px, bits);
}

// The same picture as a word-per-pixel image: 5-5-5 (15) or 5-6-5 (16).
void MakeWords(Qimage& img, int32_t width, int32_t height, const std::vector<uint16_t>& words,
               int32_t bits) {
  ImgAlloc(img, width, height, bits);
  for (size_t i = 0; i < words.size(); ++i) {
    // Each word is stored low byte first.
    img.Pixels[2 * i] = static_cast<uint8_t>(words[i]);
    img.Pixels[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
}

// Indexes the cube by levels 0..63 on each axis, where PalCell takes 8-bit components: red 200,
// green 100, blue 50 land at levels 50, 25, 12. PalData must exist, so PalInit comes first.
int32_t& CubeAt(int32_t r, int32_t g, int32_t b) { return PalData->Cube[PalLevelCell(r, g, b)]; }

class PalOptTest : public test::PlatformTest {
 protected:
  // PalFree runs after every test, so a work area built by hand does not reach the next test or
  // the base fixture's teardown.
  void TearDown() override {
    PalFree();
    test::PlatformTest::TearDown();
  }

  // A cleared work area with a palette of our own and no cached cells.
  static void UsePalette(const std::vector<QpalEntry>& entries) {
    // PalInit starts from a cleared work area; filling white first keeps the entries past the
    // given ones at their default, and MaxColours limits the search to the given entries.
    PalInit();
    std::fill(std::begin(PalData->WorkPalette), std::end(PalData->WorkPalette), kWhite);
    for (size_t i = 0; i < entries.size(); ++i) PalData->WorkPalette[i] = entries[i];
    PalData->MaxColours = static_cast<int32_t>(entries.size());
  }

  // Runs counting and palette choice but no mapping, leaving the cube, boxes and work palette in
  // PalData for inspection.
  static void Build(const Qimage& src, int32_t colours = 256) {
    PalInit();
    PalHistogram(src);
    PalBuild(colours);
  }
};

// ---- Counting ---------------------------------------------------------------------------------

TEST_F(PalOptTest, CountAddSaturatesAtTheLargestSignedValue) {
  // A cube cell holds its pixel count minus one, with -1 meaning empty; PalCountAdd takes a 64-bit
  // pixel count and clamps the cell at 2147483647.
  const struct {
    int32_t cell;
    int64_t pixels;
    int32_t expected;
  } cases[] = {
      {-1, 1, 0},                     // first pixel of a colour
      {-1, 5, 4},                     // five pixels: count - 1
      {2147483645, 1, 2147483646},
      {2147483646, 1, 2147483647},    // reaches the limit
      {2147483647, 1, 2147483647},    // stays there
      {2147483640, 100, 2147483647},  // a large addition stops at the limit
      {0, 4294967296, 2147483647},
  };
  // Each input is copied because PalCountAdd writes through its first argument; in the last case
  // 2^32 pixels on a cell of 0 would wrap a 32-bit sum, yet the cell still ends at the limit.
  for (const auto& c : cases) {
    int32_t cell = c.cell;
    PalCountAdd(cell, c.pixels);
    EXPECT_EQ(cell, c.expected) << c.cell << " + " << c.pixels;
  }
}

// Bytes {50, 100, 200} run blue, green, red and each component loses its low two bits, giving
// levels 50, 25, 12; the 16-bit word 0x0821 holds red5 1, green6 1, blue5 1, which widen to 8, 4,
// 8 and then to levels 2, 1, 2.
TEST_F(PalOptTest, HistogramFindsTheCellOfEachPixelFormat) {
  const struct {
    const char* name;
    int32_t bits;
    std::vector<uint8_t> bytes;  // one pixel
    int32_t r, g, b;             // levels of its cell
  } cases[] = {
      {"24-bit", 24, {50, 100, 200}, 50, 25, 12},
      {"24-bit low bits dropped", 24, {3, 7, 255}, 63, 1, 0},
      {"32-bit, fourth byte ignored", 32, {50, 100, 200, 0xFF}, 50, 25, 12},
      {"16-bit white", 16, {0xFF, 0xFF}, 62, 63, 62},
      {"16-bit 1/1/1", 16, {0x21, 0x08}, 2, 1, 2},  // red5 1, green6 1, blue5 1
      {"15-bit white", 15, {0xFF, 0x7F}, 62, 62, 62},
      {"15-bit, bit 15 ignored", 15, {0xFF, 0xFF}, 62, 62, 62},
      {"15-bit 1/2/3", 15, {0x43, 0x04}, 2, 4, 6},  // red5 1, green5 2, blue5 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Qimage src;
    // Three identical pixels fill one cell, so that cell must hold 2 and be the only one in use.
    ImgAlloc(src, 3, 1, c.bits);
    for (int i = 0; i < 3; ++i) std::memcpy(src.Pixels + i * src.PixelBytes, c.bytes.data(), c.bytes.size());
    // PalInit runs again for each case and clears the cube, so counts from earlier cases do not
    // add up.
    PalInit();
    PalHistogram(src);
    EXPECT_EQ(CubeAt(c.r, c.g, c.b), 2);  // three pixels
    EXPECT_EQ(PalCountUsed(), 1);
    ImgFree(src);
  }
}

// The cell starts one below the limit; without the clamp, three more pixels would take it to
// 2147483649.
TEST_F(PalOptTest, HistogramStopsAtTheLimit) {
  Qimage src;
  MakePicture(src, 3, 1, {{200, 100, 50}, {200, 100, 50}, {200, 100, 50}});
  PalInit();
  PalData->Cube[PalCell(200, 100, 50)] = 2147483646;
  PalHistogram(src);
  EXPECT_EQ(PalData->Cube[PalCell(200, 100, 50)], 2147483647);
}

// 12 bits per pixel is none of the depths counted above, so the cube stays empty.
TEST_F(PalOptTest, HistogramOfAnotherDepthCountsNothing) {
  Qimage src;
  ImgAlloc(src, 2, 2, 12);
  std::memset(src.Pixels, 0x33, 8);
  PalInit();
  PalHistogram(src);
  EXPECT_EQ(PalCountUsed(), 0);
}

// Indices are counted through the source palette: entries 0 and 1 both fall at levels 50, 25, 12,
// so their five pixels share one cell (stored 4), while the single black pixel tops its preset
// cell up to the limit.
TEST_F(PalOptTest, EightBitCountAddsEntriesOfTheSameCell) {
  Qimage src;
  test::ImageFromBytes(src, 3, 2, 8, {0, 0, 1, 1, 1, 7});
  src.Palette.fill(Entry(9, 9, 9));
  src.Palette[0] = Entry(200, 100, 50);
  src.Palette[1] = Entry(201, 102, 51);  // the same cell as entry 0
  src.Palette[7] = Entry(0, 0, 0);
  PalInit();
  PalData->Cube[PalCell(0, 0, 0)] = 2147483646;  // one pixel short of the limit
  PalHistogram(src);
  EXPECT_EQ(PalData->Cube[PalCell(200, 100, 50)], 4);  // 2 + 3 pixels
  EXPECT_EQ(PalData->Cube[PalCell(0, 0, 0)], 2147483647);
  EXPECT_EQ(PalData->Cube[PalCell(9, 9, 9)], -1);  // entries no pixel uses count nothing
  EXPECT_EQ(PalCountUsed(), 2);
}

// ---- Choosing the palette ---------------------------------------------------------------------

TEST_F(PalOptTest, BuildClampsTheColourCount) {
  // Asked counts below 2 become 2 and above 256 become 256; the 40 x 20 gradient has enough
  // occupied cells for the box count to reach each clamped value.
  const struct {
    int32_t asked, used;
  } cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {100, 100}, {256, 256}, {257, 256}, {100000, 256}};
  Qimage src;
  MakeGradient(src, 40, 20);
  for (const auto& c : cases) {
    Build(src, c.asked);
    EXPECT_EQ(PalData->MaxColours, c.used) << c.asked;
    EXPECT_EQ(PalData->BoxCount, c.used) << c.asked;
  }
}

// LevelMap turns four times a mean level into a palette component; indices 0..3 are forced to 0,
// so a mean under one level gives component 0 rather than 1, 2 or 3.
TEST_F(PalOptTest, LevelMapCutsBelowFourToZero) {
  Qimage src;
  MakePicture(src, 1, 1, {{0, 0, 0}});
  Build(src);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PalData->LevelMap[i], 0) << i;
  for (int i = 4; i < 256; ++i) EXPECT_EQ(PalData->LevelMap[i], i) << i;
}

// With no more occupied cells than colours, each cell gets its own entry in rising cell number,
// red level + 64 × green level + 4096 × blue level; then the entry nearest black swaps into slot
// 0, and pixel indices follow the swap.
TEST_F(PalOptTest, FewCellsGetOneEntryEachInCellOrderWithTheNearestBlackFirst) {
  const struct {
    const char* name;
    std::vector<Rgb> pixels;  // 3 x 2
    std::vector<QpalEntry> palette;
    std::vector<uint8_t> indices;
  } cases[] = {
      {"dark blue moves to the front",
       {{255, 255, 255}, {8, 0, 0}, {0, 4, 0}, {0, 0, 12}, {200, 100, 50}, {10, 3, 1}},
       // cells 2, 64, 12288, 50802, 262143; entry 2 (0, 0, 12) is nearest black and swaps with 0
       {Entry(0, 0, 12), Entry(0, 4, 0), Entry(8, 0, 0), Entry(200, 100, 48), Entry(252, 252, 252)},
       {4, 2, 1, 0, 3, 2}},
      {"black already first",
       {{1, 2, 3}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}, {3, 3, 3}},
       // red level fastest: (252,0,0) cell 63 comes before (0,252,0) cell 4032
       {Entry(0, 0, 0), Entry(252, 0, 0), Entry(0, 252, 0), Entry(128, 128, 128), Entry(0, 0, 252)},
       {0, 1, 2, 4, 3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Qimage src, dst;
    MakePicture(src, 3, 2, c.pixels);
    // Mode 0 is the plain mapping: each pixel takes the entry of its cell.
    PalOptimize(src, dst, 0);
    // All 256 entries are checked, so the slots past the used cells must still be white.
    for (size_t i = 0; i < 256; ++i) {
      const QpalEntry want = i < c.palette.size() ? c.palette[i] : kWhite;
      EXPECT_EQ(dst.Palette[i], want) << "entry " << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(dst.Pixels, dst.Pixels + 6), c.indices);
    ImgFree(src);
    ImgFree(dst);
  }
}

TEST_F(PalOptTest, SingleColourBecomesEntryZeroAndTheRestStaysWhite) {
  Qimage src, dst;
  MakePicture(src, 3, 2, std::vector<Rgb>(6, {200, 100, 50}));
  PalOptimize(src, dst, 0);
  EXPECT_EQ(dst.Palette[0], Entry(200, 100, 48));
  for (size_t i = 1; i < 256; ++i) EXPECT_EQ(dst.Palette[i], kWhite) << i;
  EXPECT_EQ(test::ImageBytes(dst), std::vector<uint8_t>(6, 0));
}

TEST_F(PalOptTest, MoreThan256CellsGiveExactly256Boxes) {
  const struct {
    const char* name;
    int32_t width, height;
  } cases[] = {{"each colour on several pixels", 300, 200}, {"each colour once", 32, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Qimage src;
    // Each x, y pair lands in a cell of its own (levels 2x, 2y, x + y), so 1024 cells each hold
    // one pixel.
    if (c.width == 32) {
      std::vector<Rgb> px;
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) px.push_back({uint8_t(x * 8), uint8_t(y * 8), uint8_t((x + y) * 4)});
      }
      MakePicture(src, 32, 32, px);
    } else {
      MakeGradient(src, c.width, c.height);
    }
    // Once the occupied cells outnumber 256, the box cutting stops at exactly 256 boxes.
    Build(src);
    EXPECT_GT(PalData->UsedCells, 256);
    EXPECT_EQ(PalData->BoxCount, 256);
    ImgFree(src);
  }
}

TEST_F(PalOptTest, ColoursMetOnceKeepCuttingTheFirstBoxAlongRed) {
  // 20 x 15 cells, red and green levels, one pixel each: every spread is zero.
  std::vector<Rgb> px;
  for (int g = 0; g < 15; ++g) {
    for (int r = 0; r < 20; ++r) px.push_back({uint8_t(4 * r), uint8_t(4 * g), 0});
  }
  Qimage src;
  MakePicture(src, 20, 15, px);
  PalInit();
  PalHistogram(src);
  // MaxColours is set by hand because PalBuild, which sets it, is skipped; PalSplit alone runs the
  // box cutting.
  PalData->MaxColours = 256;
  PalSplit();
  const PalWork& w = *PalData;
  ASSERT_EQ(w.BoxCount, 256);
  // Box 0 was halved along red until its red range closed (0..19 -> 0..9 -> 0..4 -> 0..2 ->
  // 0..1 -> 0..0); from then on every cut along red splits off an empty box.
  const int32_t red[6][2] = {{0, 0}, {10, 19}, {5, 9}, {3, 4}, {2, 2}, {1, 1}};
  // Box 0 keeps the low half after every cut, so boxes 1..5 are the upper halves 10..19, 5..9,
  // 3..4, 2..2 and 1..1.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(w.Boxes[i].R0, red[i][0]) << "box " << i;
    EXPECT_EQ(w.Boxes[i].R1, red[i][1]) << "box " << i;
    EXPECT_EQ(w.Boxes[i].G0, 0);
    EXPECT_EQ(w.Boxes[i].G1, 14);
  }
  int positive = 0;
  // Each empty box split off has crossed red bounds 1..0, which PalShrink leaves unchanged, and it
  // keeps green 0..14 and blue 0..0; its extent is 121 × ((-1)² + 14² + 0²).
  for (int i = 6; i < 256; ++i) {
    EXPECT_EQ(w.Boxes[i].R0, 1) << "box " << i;
    EXPECT_EQ(w.Boxes[i].R1, 0) << "box " << i;
    EXPECT_EQ(w.Boxes[i].Extent, 121 * (1 + 14 * 14)) << "box " << i;
  }
  for (int i = 0; i < 256; ++i) {
    positive += w.Boxes[i].Extent > 0;
    // Every cell stores count minus one, which is 0 here, so the weighted spreads are zero in
    // every box.
    EXPECT_EQ(w.Boxes[i].VarR + w.Boxes[i].VarG + w.Boxes[i].VarB, 0.0) << "box " << i;
  }
  EXPECT_EQ(positive, 256);  // even the boxes closed along red keep their green range
}

// A box can be cut only when its Extent is above zero; among those the largest of VarR, VarG and
// VarB wins, and only a strictly larger spread replaces the current pick, so ties keep the earlier
// box and the earlier axis (0 red, 1 green, 2 blue). With no cuttable box the result is
// QUndefined.
TEST_F(PalOptTest, FindSplitPrefersTheLargestSpreadWithStrictTies) {
  struct Spread {
    int32_t extent;
    double r, g, b;
  };
  const struct {
    const char* name;
    std::vector<Spread> boxes;
    int32_t box, axis;
  } cases[] = {
      {"no box can be cut", {{0, 5, 5, 5}, {-121, 9, 9, 9}}, QUndefined, 0},
      {"all spreads zero: first cuttable box, red", {{0, 0, 0, 0}, {121, 0, 0, 0}, {484, 0, 0, 0}}, 1, 0},
      {"largest spread wins", {{121, 1, 2, 3}, {121, 1, 7, 2}}, 1, 1},
      {"red before green before blue", {{121, 4, 4, 4}}, 0, 0},
      {"green before blue", {{121, 1, 4, 4}}, 0, 1},
      {"tie goes to the lower box", {{121, 0, 6, 0}, {121, 6, 0, 0}}, 0, 1},
      {"blue of a later box", {{121, 1, 1, 1}, {121, 0, 0, 2}}, 1, 2},
      {"a box that cannot be cut is skipped", {{0, 99, 99, 99}, {121, 1, 0, 0}}, 1, 0},
  };
  PalInit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PalData->BoxCount = static_cast<int32_t>(c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      PalBox& box = PalData->Boxes[i];
      // Each box is reset, so only the listed extent and spreads differ between cases.
      box = PalBox{};
      box.Extent = c.boxes[i].extent;
      box.VarR = c.boxes[i].r;
      box.VarG = c.boxes[i].g;
      box.VarB = c.boxes[i].b;
    }
    const PalCut cut = PalFindSplit();
    EXPECT_EQ(cut.Box, c.box);
    EXPECT_EQ(cut.Axis, c.axis);
  }
}

TEST_F(PalOptTest, ShrinkPullsBoundsToOccupiedPlanes) {
  PalInit();
  // Stored values 0 and 3 mean one and four pixels, so both cells count as occupied; the cell at
  // red level 50 lies outside the box's red range 0..40.
  CubeAt(5, 10, 20) = 0;
  CubeAt(30, 2, 40) = 3;
  CubeAt(50, 60, 10) = 0;  // outside the box below
  // Fields run R0, R1, G0, G1, B0, B1, followed by the derived values that PalShrink fills in.
  PalBox box{0, 40, 0, 63, 0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PalShrink(box);
  // The bounds close onto red 5..30, green 2..10 and blue 20..40; the midpoints are truncated
  // halves, (5 + 30) / 2 = 17, and the extent is 121 times the sum of the squared sides 25, 8 and
  // 20.
  EXPECT_EQ(box.R0, 5);
  EXPECT_EQ(box.R1, 30);
  EXPECT_EQ(box.G0, 2);
  EXPECT_EQ(box.G1, 10);
  EXPECT_EQ(box.B0, 20);
  EXPECT_EQ(box.B1, 40);
  EXPECT_EQ(box.DR, 25);
  EXPECT_EQ(box.Extent, 121 * (25 * 25 + 8 * 8 + 20 * 20));
  EXPECT_EQ(box.MidR, 17);
  EXPECT_EQ(box.MidG, 6);
  EXPECT_EQ(box.MidB, 30);

  PalBox empty{10, 20, 10, 20, 10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // No cell inside is occupied, so PalShrink leaves all the bounds unchanged.
  PalShrink(empty);  // nothing inside: every bound keeps its value
  EXPECT_EQ(empty.R0, 10);
  EXPECT_EQ(empty.R1, 20);
  EXPECT_EQ(empty.G0, 10);
  EXPECT_EQ(empty.B1, 20);
}

// The stored value, count minus one, weights each cell's squared distance from the rounded mean
// level, scaled by 900 for red, 3481 for green and 121 for blue. In the red case, three pixels at
// 0 and one at 4 give mean 1, so the first cell adds 2 × 1² × 900 and the second adds 0.
TEST_F(PalOptTest, BoxStatsWeighSpreadsByCountMinusOne) {
  struct Cell {
    int32_t r, g, b, count;
  };
  const struct {
    const char* name;
    std::vector<Cell> cells;
    double varR, varG, varB;
  } cases[] = {
      // mean red 1 (4 pixels, sum 4); the single pixel at level 4 has weight 0
      {"red", {{0, 0, 0, 3}, {4, 0, 0, 1}}, 2 * 900.0, 0, 0},
      {"green", {{0, 0, 0, 2}, {0, 2, 0, 2}}, 0, 2 * 3481.0, 0},
      // mean blue 1.5 rounds to 2: 121 x (4 + 1)
      {"blue, mean rounded half to even", {{0, 0, 0, 2}, {0, 0, 3, 2}}, 0, 0, 605},
      {"all once", {{0, 0, 0, 1}, {3, 3, 3, 1}}, 0, 0, 0},
      // far beyond 32 bits: 2,147,483,647 x 900 x 1
      {"large counts", {{0, 0, 0, 2147483647}, {2, 0, 0, 2147483647}}, 2147483646.0 * 900 * 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PalInit();
    for (const Cell& cell : c.cells) CubeAt(cell.r, cell.g, cell.b) = cell.count - 1;
    // The box is not shrunk: DR, DG, DB, the midpoints and the extent come from the given bounds
    // even where the cells reach only red 2, and the extent weighs every axis by 121.
    PalBox box{0, 4, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PalBoxStats(box);
    EXPECT_EQ(box.VarR, c.varR);
    EXPECT_EQ(box.VarG, c.varG);
    EXPECT_EQ(box.VarB, c.varB);
    EXPECT_EQ(box.DR, 4);
    EXPECT_EQ(box.DG, 2);
    EXPECT_EQ(box.DB, 3);
    EXPECT_EQ(box.Extent, 121 * (16 + 4 + 9));
    EXPECT_EQ(box.MidR, 2);
    EXPECT_EQ(box.MidG, 1);
    EXPECT_EQ(box.MidB, 1);
  }
}

// Plain gives the mean level rounded half to even; Palette gives LevelMap at four times the mean,
// cut toward zero. For 2.9, one pixel at level 2 and nine at level 3 average 29 / 10, which rounds
// to 3, and 4 × 2.9 = 11.6 becomes 11.
TEST_F(PalOptTest, BoxMeanRoundsPlainAndTruncatesThroughTheLevelMap) {
  struct Cell {
    int32_t level, count;
  };
  const struct {
    const char* name;
    std::vector<Cell> red;  // cells along red, green and blue 0
    int32_t plain, palette;
  } cases[] = {
      {"0.6: component 0", {{0, 2}, {1, 3}}, 1, 0},
      {"0.75: 4 x 0.75 = 3 is still 0", {{0, 1}, {1, 3}}, 1, 0},
      {"0.5 rounds to 0", {{0, 1}, {1, 1}}, 0, 0},
      {"1.0", {{1, 7}}, 1, 4},
      {"1.5 rounds to 2, 4 x 1.5 = 6", {{1, 1}, {2, 1}}, 2, 6},
      {"2.5 rounds to 2, 4 x 2.5 = 10", {{2, 1}, {3, 1}}, 2, 10},
      {"2.9: 11.6 cut to 11", {{2, 1}, {3, 9}}, 3, 11},
      {"63", {{63, 2}}, 63, 252},
      {"no pixels", {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PalInit();
    // LevelMap is set the way the LevelMap test shows PalBuild leaving it, since PalBuild is not
    // run here.
    for (int i = 0; i < 256; ++i) PalData->LevelMap[i] = i < 4 ? 0 : i;
    for (const Cell& cell : c.red) {
      CubeAt(cell.level, 0, 0) = cell.count - 1;
      // The same along green and along blue, each in a box of its own.
      CubeAt(0, cell.level, 10) = cell.count - 1;
      CubeAt(20, 20, cell.level) = cell.count - 1;
    }
    // Each box spans one axis fully and pins the other two, so each mean draws only on the cells
    // of its own axis; with no pixels, every mean is 0.
    const PalBox red{0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const PalBox green{0, 0, 0, 63, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const PalBox blue{20, 20, 20, 20, 0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const PalColour r = PalBoxMean(red, PalMeanForm::Plain), rp = PalBoxMean(red, PalMeanForm::Palette);
    const PalColour g = PalBoxMean(green, PalMeanForm::Plain), gp = PalBoxMean(green, PalMeanForm::Palette);
    const PalColour b = PalBoxMean(blue, PalMeanForm::Plain), bp = PalBoxMean(blue, PalMeanForm::Palette);
    EXPECT_EQ(r.Red, c.plain);
    EXPECT_EQ(rp.Red, c.palette);
    EXPECT_EQ(g.Green, c.plain);
    EXPECT_EQ(gp.Green, c.palette);
    EXPECT_EQ(b.Blue, c.plain);
    EXPECT_EQ(bp.Blue, c.palette);
    if (!c.red.empty()) {
      // The other components of each box: level 0 and 10 (green box), 20 (blue box).
      EXPECT_EQ(r.Green, 0);
      EXPECT_EQ(g.Blue, 10);
      // Level 10 in palette form is 4 × 10 = 40, and level 20 gives the 80 checked below.
      EXPECT_EQ(gp.Blue, 40);
      EXPECT_EQ(bp.Red, 80);
      EXPECT_EQ(bp.Green, 80);
    }
  }
}

TEST_F(PalOptTest, BoxFillSetsEveryCellOfTheBoxAndNothingForAnEmptyBox) {
  PalInit();
  CubeAt(2, 2, 2) = 41;
  // Every cell inside the bounds takes the value, occupied or not, here 2 × 2 × 1 = 4 cells; cells
  // just outside stay -1.
  PalBoxFill(PalBox{1, 2, 2, 3, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7);
  EXPECT_EQ(CubeAt(1, 2, 2), 7);  // unoccupied cells too
  EXPECT_EQ(CubeAt(2, 2, 2), 7);
  EXPECT_EQ(CubeAt(1, 3, 2), 7);
  EXPECT_EQ(CubeAt(2, 3, 2), 7);
  EXPECT_EQ(CubeAt(3, 2, 2), -1);
  EXPECT_EQ(CubeAt(1, 2, 3), -1);
  EXPECT_EQ(PalCountUsed(), 4);
  // R0 above R1 leaves the box empty, so no cell changes and the count stays 4.
  PalBoxFill(PalBox{5, 4, 0, 63, 0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9);
  EXPECT_EQ(PalCountUsed(), 4);
}

TEST_F(PalOptTest, BlackFirstSwapsEntryAndIndicesButLeavesEmptyCells) {
  // The entry nearest black among the first MaxColours is entry 2, (10, 10, 10); it swaps with
  // entry 0, and cube cells holding index 0 or 2 swap too, while cells holding 1 or 3 and empty
  // cells keep their values.
  UsePalette({Entry(90, 90, 90), Entry(200, 0, 0), Entry(10, 10, 10), Entry(60, 60, 60)});
  PalData->Cube[100] = 0;
  PalData->Cube[101] = 2;
  PalData->Cube[102] = 1;
  PalData->Cube[103] = 3;
  PalBlackFirst();
  EXPECT_EQ(PalData->WorkPalette[0], Entry(10, 10, 10));
  EXPECT_EQ(PalData->WorkPalette[2], Entry(90, 90, 90));
  EXPECT_EQ(PalData->Cube[100], 2);
  EXPECT_EQ(PalData->Cube[101], 0);
  EXPECT_EQ(PalData->Cube[102], 1);
  EXPECT_EQ(PalData->Cube[103], 3);
  EXPECT_EQ(PalData->Cube[104], -1);

  // Only the first MaxColours entries take part.
  UsePalette({Entry(90, 90, 90), Entry(60, 60, 60)});
  // MaxColours is 2, so this black at entry 5 is never considered, and (60, 60, 60) moves to slot
  // 0 ahead of (90, 90, 90).
  PalData->WorkPalette[5] = Entry(0, 0, 0);
  PalBlackFirst();
  EXPECT_EQ(PalData->WorkPalette[0], Entry(60, 60, 60));
  EXPECT_EQ(PalData->WorkPalette[5], Entry(0, 0, 0));
}

// The distance is the weighted sum of squared differences, 900 for red, 3481 for green and 121 for
// blue, and a later entry wins only when strictly closer. Entry 0 is returned even at the largest
// distance, 255² × 4502 = 292,742,550.
TEST_F(PalOptTest, NearestWeighsGreenMostAndKeepsTheLowerIndexOnTies) {
  const struct {
    const char* name;
    std::vector<QpalEntry> palette;
    int32_t count;
    Rgb colour;
    int32_t expected;
  } cases[] = {
      {"exact match", {Entry(0, 0, 0), Entry(10, 20, 30), Entry(40, 50, 60)}, 3, {40, 50, 60}, 2},
      {"tie keeps the lower index", {Entry(0, 0, 0), Entry(98, 50, 50), Entry(102, 50, 50)}, 3, {100, 50, 50}, 1},
      {"tie with entry 0", {Entry(98, 50, 50), Entry(102, 50, 50)}, 2, {100, 50, 50}, 0},
      // green 5 away costs 87,025; red 9 away costs 72,900
      {"green weighs more than red", {Entry(100, 105, 100), Entry(109, 100, 100)}, 2, {100, 100, 100}, 1},
      // blue 16 away costs 30,976 < red 6 away 32,400
      {"blue weighs least", {Entry(106, 100, 100), Entry(100, 100, 116)}, 2, {100, 100, 100}, 1},
      {"entries beyond the count are ignored", {Entry(255, 255, 255), Entry(0, 0, 0)}, 1, {0, 0, 0}, 0},
      {"entry 0 at the largest distance", {Entry(255, 255, 255)}, 1, {0, 0, 0}, 0},
      {"largest distance then closer", {Entry(255, 255, 255), Entry(255, 255, 254)}, 2, {0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QpalEntry palette[256];
    std::fill(std::begin(palette), std::end(palette), kWhite);
    // Slots past the case's entries are white; the count argument keeps the search from reaching
    // them.
    std::copy(c.palette.begin(), c.palette.end(), palette);
    EXPECT_EQ(PalNearest(c.colour.r, c.colour.g, c.colour.b, c.count, palette), c.expected);
  }
}

// ---- Mapping ----------------------------------------------------------------------------------

TEST_F(PalOptTest, PlainModeGivesPixelsOfOneCellOneIndex) {
  Qimage src, dst;
  MakeGradient(src, 64, 32);
  // Pairs of different colours in one cell at the picture's end.
  const Rgb pairs[][2] = {{{100, 100, 100}, {103, 103, 103}}, {{0, 0, 0}, {3, 2, 1}},
                          {{252, 128, 4}, {255, 131, 7}}, {{17, 201, 90}, {18, 203, 91}}};
  // Each pair differs but shares a cell (100 and 103 are both level 25), and the pairs overwrite
  // the last 8 pixels of the gradient.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 2; ++j) {
      // Pixel 64 × 32 - 8 + 2i + j at three bytes each, written blue, green, red.
      uint8_t* p = src.Pixels + (64 * 32 - 8 + 2 * i + j) * 3;
      p[0] = pairs[i][j].b;
      p[1] = pairs[i][j].g;
      p[2] = pairs[i][j].r;
    }
  }
  PalOptimize(src, dst, 0);
  ASSERT_EQ(dst.PixelBits, 8);
  for (int i = 0; i < 4; ++i) {
    const int at = 64 * 32 - 8 + 2 * i;
    EXPECT_EQ(dst.Pixels[at], dst.Pixels[at + 1]) << "pair " << i;
  }
  // and throughout the picture
  std::vector<int> indexOfCell(kPalCubeCells, -1);
  // The first index seen for each cell is recorded, and every later pixel of that cell must carry
  // the same index.
  for (int i = 0; i < 64 * 32; ++i) {
    const uint8_t* p = src.Pixels + i * 3;
    int& seen = indexOfCell[static_cast<size_t>(PalCell(p[2], p[1], p[0]))];
    if (seen < 0) seen = dst.Pixels[i];
    EXPECT_EQ(dst.Pixels[i], seen) << "pixel " << i;
  }
}

TEST_F(PalOptTest, MatrixModeMatchesPlainModeWhereTheThresholdIsBelow128) {
  Qimage src, plain, dithered;
  MakeGradient(src, 200, 150);
  PalOptimize(src, plain, 0);
  PalOptimize(src, dithered, 1);
  EXPECT_EQ(dithered.Palette, plain.Palette);
  int low = 0, differing = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      const int i = y * 200 + x;
      // The matrix is tiled every 128 pixels; where its entry is under 128 the indices must match
      // the plain result, while elsewhere at least one pixel must differ.
      if (DitherMatrix[y % 128][x % 128] < 128) {
        ++low;
        EXPECT_EQ(dithered.Pixels[i], plain.Pixels[i]) << x << ", " << y;
      } else {
        differing += dithered.Pixels[i] != plain.Pixels[i];
      }
    }
  }
  EXPECT_GT(low, 0);
  EXPECT_GT(differing, 0);  // above 128 the matrix does reach other entries
}

TEST_F(PalOptTest, MatrixModePushesPastThePixelWithTheThreshold) {
  // Black and white only; grey 100 is nearest black. In row 0 the matrix begins 0, 166, 93, 20,
  // 69, 158, 28, 61, 251, 93, 162, 206, 125, 190, 36, 130: with m = 2 x entry the grey moves to
  // 100 x m div 255, and from 128 up it is nearer white. Entry 162 gives 127: still black.
  UsePalette({Entry(0, 0, 0), kWhite});
  Qimage src, dst;
  MakePicture(src, 16, 1, std::vector<Rgb>(16, {100, 100, 100}));
  ImgAlloc(dst, 16, 1, 8);
  // PalMapMatrix runs on its own against the palette set by UsePalette; the target is allocated
  // beforehand as an 8-bit image of the source's size. Entry 166 gives m = 332, and 100 × 332 div
  // 255 = 130, so pixel 1 goes white.
  PalMapMatrix(src.Pixels, 3, dst);
  const std::vector<uint8_t> expected = {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(test::ImageBytes(dst), expected);
  EXPECT_EQ(dst.Palette[1], kWhite);
  // The matrix only shifts the value used to choose an entry; the source bytes all stay 100.
  EXPECT_EQ(test::ImageBytes(src), std::vector<uint8_t>(48, 100));  // the source is not changed
}

TEST_F(PalOptTest, DiffusionSpreadsErrorsWithTheTablesAndSkipsTheFirstPixelOfEvenRows) {
  // Palette black and grey 32 on a 3 x 2 grey 12 picture (all channels alike).
  // Row 0: 12 -> 0 (first of an even row: passes nothing); 12 -> 0, error 12 gives right +5,
  // lower left +2, below +4, lower right +1; 17 -> 32, error -15 gives lower left -3, below -5.
  // Row 1: 14 -> 0, error 14 gives right +6 (an odd row's first pixel passes its error on);
  // 19 -> 32, error -13 gives right -6; 2 -> 0.
  UsePalette({Entry(0, 0, 0), Entry(32, 32, 32)});
  Qimage src, dst;
  MakePicture(src, 3, 2, std::vector<Rgb>(6, {12, 12, 12}));
  ImgAlloc(dst, 3, 2, 8);
  // The shares of each error follow the error tables with weights 7, 3, 5 and 1 sixteenths for
  // right, lower left, below and lower right, and they are written back into the source bytes.
  PalMapDiffuse(src.Pixels, 3, dst);
  EXPECT_EQ(test::ImageBytes(dst), (std::vector<uint8_t>{0, 0, 1, 0, 1, 0}));
  // Each pixel's value after the errors of earlier pixels have landed on it.
  const uint8_t after[6] = {12, 12, 17, 14, 19, 2};
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(src.Pixels[i * 3 + c], after[i]) << "pixel " << i;
  }
}

TEST_F(PalOptTest, DiffusionClampsEverySum) {
  // Black and white only. 250 -> white, error -5: right -2 (52 -> 50), lower left -1 (0 stays
  // 0), below -2 (200 -> 198), lower right 0. 50 -> black, error 50 (the div-4 band): below +1
  // (255 stays 255), lower left 0. 198 -> white, error -57: right -2 (255 -> 253).
  UsePalette({Entry(0, 0, 0), kWhite});
  Qimage src, dst;
  MakePicture(src, 3, 2, {{100, 100, 100}, {250, 250, 250}, {52, 52, 52},
                          {0, 0, 0}, {200, 200, 200}, {255, 255, 255}});
  ImgAlloc(dst, 3, 2, 8);
  // Sums above 255 or below 0 are clamped before they are written back, so 255 + 1 stays 255 and 0
  // - 1 stays 0.
  PalMapDiffuse(src.Pixels, 3, dst);
  EXPECT_EQ(test::ImageBytes(dst), (std::vector<uint8_t>{0, 1, 0, 0, 1, 1}));
  const uint8_t after[6] = {100, 250, 50, 0, 198, 253};
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(src.Pixels[i * 3 + c], after[i]) << "pixel " << i;
  }
}

// Slot 256 + m holds the share of error m for a weight of a sixteenths: a × m / 16 rounded half to
// even up to 19, then the band value at m - 19 halved for 20..38, the value at m - 38 quartered
// for 39..57, and 0 beyond; negative errors mirror with the sign flipped.
TEST_F(PalOptTest, ErrorTablesFollowTheRoundedSixteenths) {
  const struct {
    int32_t a;
    int32_t b[20];
  } cases[] = {
      {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {3, {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4}},
      {5, {0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6}},
      {7, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    PalErrors t;
    // Filling with 12345 first means every slot from 0 to 512 must be written by PalErrorTable.
    t.fill(12345);
    PalErrorTable(t, c.a);
    for (int m = 0; m <= 256; ++m) {
      int32_t f = 0;
      if (m <= 19) {
        f = c.b[m];
      } else if (m <= 38) {
        f = c.b[m - 19] / 2;
      } else if (m <= 57) {
        f = c.b[m - 38] / 4;
      }
      EXPECT_EQ(t[static_cast<size_t>(256 + m)], f) << "error " << m;
      EXPECT_EQ(t[static_cast<size_t>(256 - m)], -f) << "error " << -m;
    }
  }
  // Where the bands meet: 20 repeats b(1) / 2, 39 repeats b(1) / 4, 38 is b(19) / 2.
  PalErrors t7;
  PalErrorTable(t7, 7);
  EXPECT_EQ(t7[256 + 8], 4);  // 3.5 rounds to 4
  EXPECT_EQ(t7[256 + 38], 4);
  EXPECT_EQ(t7[256 + 57], 2);
  EXPECT_EQ(t7[256 + 58], 0);
  PalErrors t5;
  PalErrorTable(t5, 5);
  EXPECT_EQ(t5[256 + 8], 2);  // 2.5 rounds to 2
}

TEST_F(PalOptTest, DiffusionChangesDeepSourcesButNotWordSources) {
  const struct {
    int32_t bits;
    bool changes;
  } cases[] = {{24, true}, {32, true}, {16, false}, {15, false}};
  // Diffusion writes errors back into 24- and 32-bit sources but leaves 15- and 16-bit word
  // sources unchanged; in 32-bit pixels the fourth byte keeps its 0x5A.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Qimage src, dst;
    if (c.bits >= 24) {
      MakeGradient(src, 120, 90, c.bits);
    } else {
      std::vector<uint16_t> words;
      // i × 7919 cut to 16 bits spreads the words over many colours.
      for (int i = 0; i < 120 * 90; ++i) words.push_back(static_cast<uint16_t>(i * 7919));
      MakeWords(src, 120, 90, words, c.bits);
    }
    const std::vector<uint8_t> before = test::ImageBytes(src);
    PalOptimize(src, dst, 2);
    EXPECT_EQ(test::ImageBytes(src) != before, c.changes);
    if (c.bits == 32) {
      for (int i = 0; i < 120 * 90; ++i) ASSERT_EQ(src.Pixels[i * 4 + 3], 0x5A) << "fourth byte kept";
    }
    ImgFree(src);
    ImgFree(dst);
  }
}

TEST_F(PalOptTest, WordSourcesMapLikeTheirWidenedCopies) {
  // Each 5-bit channel times 8, the 16-bit green times 4: the same result as that 24-bit picture.
  const int32_t bitsList[] = {15, 16};
  for (int32_t bits : bitsList) {
    for (int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(std::to_string(bits) + " bits, mode " + std::to_string(mode));
      std::vector<uint16_t> words;
      std::vector<Rgb> wide;
      for (int i = 0; i < 90 * 60; ++i) {
        // The unsigned product wraps modulo 2^32, and after the shift by 7 the low 16 bits are
        // kept, giving varied words.
        const auto w = static_cast<uint16_t>((i * 2654435761u) >> 7);
        words.push_back(w);
        if (bits == 15) {
          // A 15-bit word holds red in bits 10..14, green in 5..9 and blue in 0..4; each moves up
          // 3 bits in the widened copy.
          wide.push_back({uint8_t(((w >> 10) & 31) << 3), uint8_t(((w >> 5) & 31) << 3), uint8_t((w & 31) << 3)});
        } else {
          // A 16-bit word holds red in bits 11..15, six bits of green in 5..10, moved up 2, and
          // blue in 0..4.
          wide.push_back({uint8_t(((w >> 11) & 31) << 3), uint8_t(((w >> 5) & 63) << 2), uint8_t((w & 31) << 3)});
        }
      }
      Qimage src, ref, dst, refDst;
      MakeWords(src, 90, 60, words, bits);
      MakePicture(ref, 90, 60, wide);
      PalOptimize(src, dst, mode);
      PalOptimize(ref, refDst, mode);
      // The palette and the indices must both match the widened picture's result in all three
      // modes.
      EXPECT_EQ(dst.Palette, refDst.Palette);
      EXPECT_EQ(test::ImageBytes(dst), test::ImageBytes(refDst));
      ImgFree(src);
      ImgFree(ref);
      ImgFree(dst);
      ImgFree(refDst);
    }
  }
}

TEST_F(PalOptTest, ThirtyTwoBitSourcesMapLikeTwentyFourBit) {
  for (int32_t mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    Qimage deep, plain, a, b;
    // The fourth byte 0x5A written by MakePicture must not change the palette or the indices in
    // any mode.
    MakeGradient(deep, 70, 50, 32);
    MakeGradient(plain, 70, 50, 24);
    PalOptimize(deep, a, mode);
    PalOptimize(plain, b, mode);
    EXPECT_EQ(a.Palette, b.Palette);
    EXPECT_EQ(test::ImageBytes(a), test::ImageBytes(b));
  }
}

TEST_F(PalOptTest, EightBitSourceIsMappedEntryByEntryWhateverTheMode) {
  Qimage src;
  const uint8_t indices[6] = {0, 1, 2, 2, 1, 0};
  test::ImageFromBytes(src, 3, 2, 8, {indices, indices + 6});
  src.Palette.fill(Entry(0, 0, 0));
  src.Palette[0] = Entry(10, 20, 30);  // cell 28994
  src.Palette[1] = Entry(200, 0, 0);   // cell 50
  src.Palette[2] = Entry(0, 0, 0);     // cell 0
  src.Palette[3] = Entry(50, 60, 70);  // used by no pixel
  // Cell order puts black (cell 0) first, red (cell 50) second and (10, 20, 30) third, so source
  // index 0 maps to 2, 1 to 1 and 2 to 0; in palette form, levels 2, 5, 7 become 8, 20, 28.
  const std::vector<uint8_t> expected = {2, 1, 0, 0, 1, 2};
  for (int32_t mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    Qimage dst;
    PalOptimize(src, dst, mode);
    EXPECT_EQ(test::ImageBytes(dst), expected);
    EXPECT_EQ(dst.Palette[0], Entry(0, 0, 0));
    EXPECT_EQ(dst.Palette[1], Entry(200, 0, 0));
    EXPECT_EQ(dst.Palette[2], Entry(8, 20, 28));
    EXPECT_EQ(dst.Palette[3], kWhite);
    // Even in the diffusion mode, the 8-bit source indices stay unchanged.
    EXPECT_EQ(test::ImageBytes(src), std::vector<uint8_t>(indices, indices + 6));
    ImgFree(dst);
  }
  // An entry whose cell holds no index maps to 255, the low byte of -1.
  Qimage dst;
  ImgAlloc(dst, 3, 2, 8);
  // Build counts the original indices, so the cell of entry 3, at levels 12, 15, 17, never
  // receives an index and stays -1.
  Build(src);
  // Pixel 5 is switched to entry 3 only after counting.
  src.Pixels[5] = 3;
  PalMap8(src, dst);
  EXPECT_EQ(dst.Pixels[5], 255);
  EXPECT_EQ(dst.Pixels[0], 2);
}

TEST_F(PalOptTest, OtherDepthGivesAWhitePaletteAndNoMapping) {
  Qimage src, dst;
  ImgAlloc(src, 4, 3, 12);
  std::memset(src.Pixels, 0x41, 24);
  dst.Palette.fill(Entry(1, 2, 3));
  // At 12 bits the target still becomes an 8-bit image of the source's size, with an all-white
  // palette in place of the (1, 2, 3) entries set beforehand.
  PalOptimize(src, dst, 0);
  EXPECT_EQ(dst.PixelBits, 8);
  EXPECT_EQ(dst.Width, 4);
  EXPECT_EQ(dst.Height, 3);
  for (const QpalEntry& e : dst.Palette) EXPECT_EQ(e, kWhite);
}

TEST_F(PalOptTest, UnknownModeLeavesTheTargetAloneAndReleasesTheWorkArea) {
  Qimage src;
  MakeGradient(src, 20, 10);
  // Modes outside 0..2 throw nothing and leave the target's block, depth, size, bytes and palette
  // as they were; no new block outlives the call, PalData is null again and MonDepth is back to 0.
  for (int32_t mode : {-1, 3, 7, 1000}) {
    SCOPED_TRACE(mode);
    Qimage dst;
    ImgAlloc(dst, 2, 2, 24);
    std::memset(dst.Pixels, 0x77, 12);
    dst.Palette.fill(Entry(1, 2, 3));
    // The pixel pointer is kept to show that the target was not reallocated.
    uint8_t* const block = dst.Pixels;
    const int32_t blocks = MemCount();
    EXPECT_NO_THROW(PalOptimize(src, dst, mode));
    EXPECT_EQ(dst.Pixels, block);
    EXPECT_EQ(dst.PixelBits, 24);
    EXPECT_EQ(dst.Width, 2);
    EXPECT_EQ(test::ImageBytes(dst), std::vector<uint8_t>(12, 0x77));
    EXPECT_EQ(dst.Palette[0], Entry(1, 2, 3));
    EXPECT_EQ(MemCount(), blocks);
    EXPECT_EQ(PalData, nullptr);
    EXPECT_EQ(MonDepth(), 0);
    ImgFree(dst);
  }
}

TEST_F(PalOptTest, WorkAreaLivesOnlyDuringTheCall) {
  Qimage src, dst;
  MakeGradient(src, 50, 40);
  const int32_t blocks = MemCount();
  EXPECT_EQ(PalData, nullptr);
  // PalData is null before and after the call, so the work area lives only inside PalOptimize; the
  // one block left is the target's pixels.
  PalOptimize(src, dst, 1);
  EXPECT_EQ(PalData, nullptr);
  EXPECT_EQ(MemCount(), blocks + 1);  // dst's pixels only
  EXPECT_TRUE(MemAllocated(dst.Pixels));

  // Nothing carries over: a second call on another picture starts from a cleared cube.
  Qimage other, again;
  MakePicture(other, 2, 1, {{200, 100, 50}, {200, 100, 50}});
  // The cube was cleared, so the gradient's counts do not reach this picture: its one colour gives
  // entry 0, with white after it.
  PalOptimize(other, again, 0);
  EXPECT_EQ(again.Palette[0], Entry(200, 100, 48));
  EXPECT_EQ(again.Palette[1], kWhite);
  EXPECT_EQ(PalData, nullptr);
  EXPECT_EQ(MemCount(), blocks + 3);  // dst, other and again
}

TEST_F(PalOptTest, FailedCallStillReleasesTheWorkArea) {
  // An empty picture asks for a zero-byte target, which the tracker refuses.
  Qimage src, dst;
  // The source gets a depth but no pixels, leaving width and height at their defaults.
  src.PixelBits = 24;
  src.PixelBytes = 3;
  const int32_t blocks = MemCount();
  // EMon escapes PalOptimize, yet PalData is released, the block count is unchanged and MonDepth
  // is back to 0.
  EXPECT_THROW(PalOptimize(src, dst, 0), EMon);
  EXPECT_EQ(PalData, nullptr);
  EXPECT_EQ(MemCount(), blocks);
  EXPECT_EQ(MonDepth(), 0);
  // and the next call works
  MakePicture(src, 1, 1, {{8, 8, 8}});
  PalOptimize(src, dst, 0);
  // Grey 8 is level 2 on each axis, and LevelMap[8] brings it back to 8.
  EXPECT_EQ(dst.Palette[0], Entry(8, 8, 8));
}

}  // namespace
}  // namespace velmora
