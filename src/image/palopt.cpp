// Palette optimisation: count the picture's colours in a 6-bit colour cube, choose at most 256
// colours (one per occupied cell, or a cut of the cube into boxes along the widest weighted
// spread), then map every pixel through the same cube, plainly, through the threshold matrix
// or by error diffusion. The cube doubles as the cache of nearest-colour searches.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "base/Basic.h"
#include "base/Errors.h"
#include "image/PalOpt.h"
#include "image/palopt_internal.h"

namespace velmora {

// Work area shared by every step here. PalInit must create it before any other step dereferences
// it, and PalFree releases it.
PalWork* PalData = nullptr;

namespace {

// Cell counts saturate here instead of wrapping.
constexpr int32_t kCountLimit = std::numeric_limits<int32_t>::max();

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// The 16-bit word of a 15- or 16-bit pixel, little-endian.
uint32_t Word(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }

// The index of a colour, searching the nearest palette entry the first time its cell is needed.
uint8_t Lookup(PalWork& w, int32_t red, int32_t green, int32_t blue) {
  // A cell holds -1 until it is first needed; the nearest entry of the working palette is then
  // searched and cached in it, so WorkPalette must already be built.
  int32_t& cell = w.Cube[PalCell(red, green, blue)];
  if (cell == -1) cell = PalNearest(red, green, blue, w.MaxColours, w.WorkPalette);
  return static_cast<uint8_t>(cell);
}

uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// All 256 working entries are copied, including unused ones left white by PalBuild.
void CopyWorkPalette(const PalWork& w, Qimage& dst) {
  std::copy(std::begin(w.WorkPalette), std::end(w.WorkPalette), dst.Palette.begin());
}

}  // namespace

// ---- Counting ---------------------------------------------------------------------------------

void PalCountAdd(int32_t& cell, int64_t pixels) {
  // The sum is taken in 64 bits and saturates: 2147483000 + 1000 gives kCountLimit. An empty cell
  // starts at -1, so a cell holding n pixels stores n - 1; one pixel leaves it at 0.
  const int64_t sum = int64_t{cell} + pixels;
  cell = sum > kCountLimit ? kCountLimit : static_cast<int32_t>(sum);
}

// The work area is created once per optimisation and reused while it is live.
void PalInit() {
  // Allocated unless the reference already holds a live work area (a reference left over from
  // a block that a failing frame released counts as none).
  if (!MemAllocated(PalData)) {
    PalData = nullptr;
    MemAlloc(PalData, static_cast<int32_t>(sizeof(PalWork)));
  }
  Monitored([] {
    // Outside every frame a refused allocation is only recorded; it must still fail here
    // rather than write through nil.
    if (PalData == nullptr) MonError(kErrClassMemory, kMemAllocFault);
    // Every cell starts empty (-1); counting and, later, palette indices fill them.
    std::fill(PalData->Cube, PalData->Cube + kPalCubeCells, -1);
    PalData->UsedCells = 0;
  });
}

// Counts each index in 64 bits, then makes one saturating add per used index into the cell of that
// index's palette colour.
void PalHistogram8(const Qimage& src) {
  Monitored([&] {
    int64_t counts[256] = {};
    const int64_t n = int64_t{src.Width} * src.Height;
    for (int64_t i = 0; i < n; ++i) ++counts[src.Pixels[i]];
    for (int32_t i = 0; i < 256; ++i) {
      if (counts[i] <= 0) continue;
      const QpalEntry& e = src.Palette[static_cast<size_t>(i)];
      PalCountAdd(PalData->Cube[PalCell(e.Red, e.Green, e.Blue)], counts[i]);
    }
  });
}

// 24- and 32-bit pixels are stored blue, green, red, so p[2] is red. The 5-bit channels of
// 15/16-bit words are doubled to 6-bit levels (31 becomes 62); 16-bit green is already 6 bits.
// Other depths count nothing.
void PalHistogram(const Qimage& src) {
  Monitored([&] {
    int32_t* cube = PalData->Cube;
    const int64_t n = int64_t{src.Width} * src.Height;
    const uint8_t* p = src.Pixels;
    switch (src.PixelBits) {
      case 24:
      case 32: {
        const int32_t step = src.PixelBits == 24 ? 3 : 4;
        for (int64_t i = 0; i < n; ++i, p += step) PalCountAdd(cube[PalCell(p[2], p[1], p[0])], 1);
        break;
      }
      case 16:
        for (int64_t i = 0; i < n; ++i, p += 2) {
          const uint32_t w = Word(p);
          const auto cell = PalLevelCell(int32_t((w >> 11) & 31) * 2, int32_t((w >> 5) & 63),
                                         int32_t(w & 31) * 2);
          PalCountAdd(cube[cell], 1);
        }
        break;
      case 15:
        for (int64_t i = 0; i < n; ++i, p += 2) {
          const uint32_t w = Word(p);
          const auto cell = PalLevelCell(int32_t((w >> 10) & 31) * 2, int32_t((w >> 5) & 31) * 2,
                                         int32_t(w & 31) * 2);
          PalCountAdd(cube[cell], 1);
        }
        break;
      case 8:
        PalHistogram8(src);
        break;
      default:
        break;
    }
  });
}

// ---- Palette ----------------------------------------------------------------------------------

int32_t PalCountUsed() {
  // Occupied cells are those still not -1 after counting.
  int32_t used = 0;
  for (int32_t c : PalData->Cube) used += c != -1;
  return used;
}

// Weighs each cell by its stored count plus one, so a cell of n pixels (stored n - 1) weighs n and
// an empty cell (-1) weighs 0. Plain gives the mean level rounded. Palette truncates 4 * mean into
// LevelMap, turning a level into a byte: level 63 gives 252.
PalColour PalBoxMean(const PalBox& box, PalMeanForm form) {
  const int32_t* cube = PalData->Cube;
  double w = 0, sr = 0, sg = 0, sb = 0;
  for (int32_t b = box.B0; b <= box.B1; ++b) {
    for (int32_t g = box.G0; g <= box.G1; ++g) {
      const int32_t* row = cube + PalLevelCell(0, g, b);
      for (int32_t r = box.R0; r <= box.R1; ++r) {
        // Widened: a saturated count plus one must not wrap.
        const int64_t weight = int64_t{row[r]} + 1;
        if (weight <= 0) continue;
        const double x = static_cast<double>(weight);
        w += x;
        sr += x * r;
        sg += x * g;
        sb += x * b;
      }
    }
  }
  // A box without weight gives black.
  if (w <= 0) return {0, 0, 0};
  if (form == PalMeanForm::Plain) {
    // nearbyint rounds halves to even in the default rounding mode.
    return {static_cast<int32_t>(std::nearbyint(sr / w)), static_cast<int32_t>(std::nearbyint(sg / w)),
            static_cast<int32_t>(std::nearbyint(sb / w))};
  }
  const int32_t* map = PalData->LevelMap;
  return {map[static_cast<int32_t>(4 * sr / w)], map[static_cast<int32_t>(4 * sg / w)],
          map[static_cast<int32_t>(4 * sb / w)]};
}

void PalBoxStats(PalBox& box) {
  box.DR = box.R1 - box.R0;
  box.DG = box.G1 - box.G0;
  box.DB = box.B1 - box.B0;
  box.Extent = 121 * (box.DR * box.DR + box.DG * box.DG + box.DB * box.DB);
  const PalColour m = PalBoxMean(box, PalMeanForm::Plain);
  box.VarR = 0;
  box.VarG = 0;
  box.VarB = 0;
  const int32_t* cube = PalData->Cube;
  for (int32_t b = box.B0; b <= box.B1; ++b) {
    const double db = double(kPalWeightBlue) * (m.Blue - b) * (m.Blue - b);
    for (int32_t g = box.G0; g <= box.G1; ++g) {
      const double dg = double(kPalWeightGreen) * (m.Green - g) * (m.Green - g);
      const int32_t* row = cube + PalLevelCell(0, g, b);
      for (int32_t r = box.R0; r <= box.R1; ++r) {
        const int32_t e = row[r];
        // Empty cells and cells that stored 0 (a single pixel) add no spread.
        if (e <= 0) continue;
        const double x = static_cast<double>(e);
        box.VarR += x * (double(kPalWeightRed) * (m.Red - r) * (m.Red - r));
        box.VarG += x * dg;
        box.VarB += x * db;
      }
    }
  }
  box.MidR = (box.R0 + box.R1) / 2;
  box.MidG = (box.G0 + box.G1) / 2;
  box.MidB = (box.B0 + box.B1) / 2;
}

namespace {

// True when a cell within the given ranges is occupied.
bool Occupied(int32_t r0, int32_t r1, int32_t g0, int32_t g1, int32_t b0, int32_t b1) {
  const int32_t* cube = PalData->Cube;
  for (int32_t b = b0; b <= b1; ++b) {
    for (int32_t g = g0; g <= g1; ++g) {
      const int32_t* row = cube + PalLevelCell(0, g, b);
      for (int32_t r = r0; r <= r1; ++r) {
        if (row[r] != -1) return true;
      }
    }
  }
  return false;
}

}  // namespace

// Moves each bound inward to the first or last occupied slice: red, then green, then blue. Later
// axes search within ranges already narrowed. A box with no occupied cell keeps its bounds. The
// statistics are then recomputed.
void PalShrink(PalBox& box) {
  for (int32_t r = box.R0; r <= box.R1; ++r) {
    if (Occupied(r, r, box.G0, box.G1, box.B0, box.B1)) {
      box.R0 = r;
      break;
    }
  }
  for (int32_t r = box.R1; r >= box.R0; --r) {
    if (Occupied(r, r, box.G0, box.G1, box.B0, box.B1)) {
      box.R1 = r;
      break;
    }
  }
  for (int32_t g = box.G0; g <= box.G1; ++g) {
    if (Occupied(box.R0, box.R1, g, g, box.B0, box.B1)) {
      box.G0 = g;
      break;
    }
  }
  for (int32_t g = box.G1; g >= box.G0; --g) {
    if (Occupied(box.R0, box.R1, g, g, box.B0, box.B1)) {
      box.G1 = g;
      break;
    }
  }
  for (int32_t b = box.B0; b <= box.B1; ++b) {
    if (Occupied(box.R0, box.R1, box.G0, box.G1, b, b)) {
      box.B0 = b;
      break;
    }
  }
  for (int32_t b = box.B1; b >= box.B0; --b) {
    if (Occupied(box.R0, box.R1, box.G0, box.G1, b, b)) {
      box.B1 = b;
      break;
    }
  }
  PalBoxStats(box);
}

// Picks the box and axis with the largest variance among boxes of more than one cell. Only a
// strictly larger value replaces the current choice, so ties go to the earlier box, and on one box
// to red, then green, then blue. The box is QUndefined when nothing can be cut.
PalCut PalFindSplit() {
  PalCut cut{QUndefined, 0};
  double x = -1.0;
  const PalWork& w = *PalData;
  for (int32_t i = 0; i < w.BoxCount; ++i) {
    const PalBox& box = w.Boxes[i];
    if (box.Extent <= 0) continue;
    if (box.VarR > x) {
      cut = {i, 0};
      x = box.VarR;
    }
    if (box.VarG > x) {
      cut = {i, 1};
      x = box.VarG;
    }
    if (box.VarB > x) {
      cut = {i, 2};
      x = box.VarB;
    }
  }
  return cut;
}

// Starts from the whole cube shrunk to its occupied cells. The chosen box is halved at its
// midpoint, keeping the lower half in place and appending the upper half. Example: red 10..20 has
// mid 15, giving 10..15 and 16..20. This repeats until MaxColours boxes exist or no box can be
// cut.
void PalSplit() {
  PalWork& w = *PalData;
  w.BoxCount = 1;
  w.Boxes[0] = PalBox{0, 63, 0, 63, 0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PalShrink(w.Boxes[0]);
  do {
    const PalCut cut = PalFindSplit();
    if (cut.Box == QUndefined) break;
    PalBox& box = w.Boxes[cut.Box];
    PalBox& added = w.Boxes[w.BoxCount];
    ++w.BoxCount;
    added = box;
    switch (cut.Axis) {
      case 0:
        box.R1 = box.MidR;
        added.R0 = box.MidR + 1;
        break;
      case 1:
        box.G1 = box.MidG;
        added.G0 = box.MidG + 1;
        break;
      default:
        box.B1 = box.MidB;
        added.B0 = box.MidB + 1;
        break;
    }
    PalShrink(box);
    PalShrink(added);
  } while (w.BoxCount < w.MaxColours);
}

// Writes the index over every cell of the box, replacing the counts, so colours that fall anywhere
// in the box map to its entry without a search.
void PalBoxFill(const PalBox& box, int32_t index) {
  int32_t* cube = PalData->Cube;
  for (int32_t b = box.B0; b <= box.B1; ++b) {
    for (int32_t g = box.G0; g <= box.G1; ++g) {
      int32_t* row = cube + PalLevelCell(0, g, b);
      for (int32_t r = box.R0; r <= box.R1; ++r) row[r] = index;
    }
  }
}

// Entry i is the mean colour of box i, and box i's cells then map to i.
void PalBoxPalette() {
  PalWork& w = *PalData;
  for (int32_t i = 0; i < w.BoxCount; ++i) {
    const PalColour c = PalBoxMean(w.Boxes[i], PalMeanForm::Palette);
    w.WorkPalette[i] = {static_cast<uint8_t>(c.Blue), static_cast<uint8_t>(c.Green),
                        static_cast<uint8_t>(c.Red)};
    PalBoxFill(w.Boxes[i], i);
  }
}

// Runs only when the occupied cells fit in the palette. Each occupied cell, in cell order with red
// fastest, gets the next index. Its levels become bytes through LevelMap[4 * level], so level 10
// gives 40.
void PalDirectPalette() {
  PalWork& w = *PalData;
  int32_t i = 0;
  for (int32_t cell = 0; cell < kPalCubeCells; ++cell) {
    if (w.Cube[cell] == -1) continue;
    const int32_t r = cell & 63, g = (cell >> 6) & 63, b = cell >> 12;
    w.WorkPalette[i] = {static_cast<uint8_t>(w.LevelMap[4 * b]), static_cast<uint8_t>(w.LevelMap[4 * g]),
                        static_cast<uint8_t>(w.LevelMap[4 * r])};
    w.Cube[cell] = i;
    ++i;
  }
}

// Weighted squared distance, with green weighed most; a candidate is dropped once its green term
// alone exceeds the best. The largest sum, 255² × 4502 = 292742550, fits in 32 bits. Ties keep the
// lower index, and a count of 0 gives 0.
int32_t PalNearest(int32_t red, int32_t green, int32_t blue, int32_t count, const QpalEntry* palette) {
  uint32_t best = 2147483647u;
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    const QpalEntry& e = palette[i];
    const auto dg = static_cast<uint32_t>(Abs(e.Green - green));
    uint32_t d = 3481u * dg * dg;
    if (d > best) continue;
    const auto dr = static_cast<uint32_t>(Abs(e.Red - red));
    const auto db = static_cast<uint32_t>(Abs(e.Blue - blue));
    d += 900u * dr * dr + 121u * db * db;
    if (d < best) {
      best = d;
      result = i;
    }
  }
  return result;
}

// Moves the entry nearest black to index 0 and swaps indices 0 and k in every cell, so the cube
// still names the same colours. Cells still at -1 are unaffected.
void PalBlackFirst() {
  PalWork& w = *PalData;
  const int32_t k = PalNearest(0, 0, 0, w.MaxColours, w.WorkPalette);
  if (k == 0) return;
  std::swap(w.WorkPalette[0], w.WorkPalette[k]);
  for (int32_t& c : w.Cube) {
    if (c == 0) {
      c = k;
    } else if (c == k) {
      c = 0;
    }
  }
}

// Unused entries stay white, and MaxColours is clamped to 2..256. More occupied cells than colours
// calls for the box cut; otherwise each cell gets its own entry.
void PalBuild(int32_t colours) {
  PalWork& w = *PalData;
  std::fill(std::begin(w.WorkPalette), std::end(w.WorkPalette), QpalEntry{255, 255, 255});
  w.MaxColours = Clamp(colours, 2, 256);
  w.UsedCells = PalCountUsed();
  // Byte values 0..3 map to 0 and every other value to itself.
  for (int32_t i = 0; i < 256; ++i) w.LevelMap[i] = i < 4 ? 0 : i;
  if (w.UsedCells > w.MaxColours) {
    PalSplit();
    PalBoxPalette();
  } else {
    PalDirectPalette();
  }
  PalBlackFirst();
}

// ---- Mapping ----------------------------------------------------------------------------------

void PalMapPlain(const uint8_t* pixels, int32_t step, Qimage& dst) {
  // Reads each pixel's cell directly with no search, so every cell a pixel falls in must already
  // hold an index, as the count of those same pixels ensured.
  Monitored([&] {
    const PalWork& w = *PalData;
    CopyWorkPalette(w, dst);
    const int64_t n = int64_t{dst.Width} * dst.Height;
    const uint8_t* p = pixels;
    for (int64_t i = 0; i < n; ++i, p += step) {
      dst.Pixels[i] = static_cast<uint8_t>(w.Cube[PalCell(p[2], p[1], p[0])]);
    }
  });
}

// Maps each of the 256 source indices once, through the cell of its palette colour; pixels then go
// through that table.
void PalMap8(const Qimage& src, Qimage& dst) {
  Monitored([&] {
    const PalWork& w = *PalData;
    CopyWorkPalette(w, dst);
    uint8_t table[256];
    for (int32_t i = 0; i < 256; ++i) {
      const QpalEntry& e = src.Palette[static_cast<size_t>(i)];
      table[i] = static_cast<uint8_t>(w.Cube[PalCell(e.Red, e.Green, e.Blue)]);
    }
    const int64_t n = int64_t{src.Width} * src.Height;
    for (int64_t i = 0; i < n; ++i) dst.Pixels[i] = table[src.Pixels[i]];
  });
}

// The threshold comes from DitherMatrix row y % 128, column x % 128. The colour is moved from the
// first entry toward the pixel by m/255 and looked up again; Lookup handles cells that were never
// counted. Example: entry red 100, pixel red 120, threshold 64 gives m 128, and 100 + 20 * 128 /
// 255 = 110.
void PalMapMatrix(const uint8_t* pixels, int32_t step, Qimage& dst) {
  Monitored([&] {
    PalWork& w = *PalData;
    CopyWorkPalette(w, dst);
    const uint8_t* p = pixels;
    uint8_t* out = dst.Pixels;
    for (int32_t y = 0; y < dst.Height; ++y) {
      const uint8_t* thresholds = DitherMatrix[y % 128];
      for (int32_t x = 0; x < dst.Width; ++x, p += step) {
        const int32_t blue = p[0], green = p[1], red = p[2];
        const uint8_t k = Lookup(w, red, green, blue);
        const QpalEntry& e = w.WorkPalette[k];
        const int32_t m = 2 * thresholds[x % 128];
        // Division truncates toward zero; m up to 255 keeps the colour between the entry and
        // the pixel, above that it reaches past the pixel.
        const int32_t r = ClampByte(e.Red + (red - e.Red) * m / 255);
        const int32_t g = ClampByte(e.Green + (green - e.Green) * m / 255);
        const int32_t b = ClampByte(e.Blue + (blue - e.Blue) * m / 255);
        *out++ = Lookup(w, r, g, b);
      }
    }
  });
}

// Indexed by error + 256. Three bands of 19 errors hold the full, half and quarter of
// round(a·i/16), mirrored for negative errors, and every other error stays 0 from the fill.
// Example: a 7, i 8 gives 3.5, which rounds to 4.
void PalErrorTable(PalErrors& table, int32_t a) {
  table.fill(0);
  for (int32_t i = 0; i < 20; ++i) {
    const auto b = static_cast<int32_t>(std::nearbyint(a * i / 16.0));
    table[static_cast<size_t>(256 + i)] = b;
    table[static_cast<size_t>(256 - i)] = -b;
    table[static_cast<size_t>(275 + i)] = b / 2;
    table[static_cast<size_t>(237 - i)] = -(b / 2);
    table[static_cast<size_t>(294 + i)] = b / 4;
    table[static_cast<size_t>(218 - i)] = -(b / 4);
  }
}

// Spreads 7, 3, 5 and 1 sixteenths of each pixel's error to the right, below-left, below and
// below-right pixels. The error is written into the pixel buffer itself, so the pixels handed in
// are changed.
void PalMapDiffuse(uint8_t* pixels, int32_t step, Qimage& dst) {
  Monitored([&] {
    PalWork& w = *PalData;
    CopyWorkPalette(w, dst);
    PalErrors t1, t3, t5, t7;
    PalErrorTable(t1, 1);
    PalErrorTable(t3, 3);
    PalErrorTable(t5, 5);
    PalErrorTable(t7, 7);
    const int32_t width = dst.Width, height = dst.Height;
    const int64_t rowBytes = int64_t{width} * step;
    auto spread = [](uint8_t* q, const PalErrors& t, const int32_t e[3]) {
      for (int c = 0; c < 3; ++c) q[c] = ClampByte(q[c] + t[static_cast<size_t>(e[c] + 256)]);
    };
    uint8_t* out = dst.Pixels;
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels + y * rowBytes;
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = row + int64_t{x} * step;
        const uint8_t k = Lookup(w, p[2], p[1], p[0]);
        *out++ = k;
        // The first pixel of an even row passes nothing on.
        if (x == 0 && y % 2 == 0) continue;
        const QpalEntry& e = w.WorkPalette[k];
        // The error per channel is in the buffer's blue, green, red order; spread adds the table
        // value for each and clamps.
        const int32_t error[3] = {p[0] - e.Blue, p[1] - e.Green, p[2] - e.Red};
        if (x + 1 < width) spread(p + step, t7, error);
        if (y + 1 < height) {
          uint8_t* below = p + rowBytes;
          if (x > 0) spread(below - step, t3, error);
          spread(below, t5, error);
          if (x + 1 < width) spread(below + step, t1, error);
        }
      }
    }
  });
}

// Mode 0 maps plainly, 1 through the matrix and 2 by diffusion; any other mode aborts. dst becomes
// 8-bit. An 8-bit source always goes through its palette table, whatever the mode.
void PalConvert(Qimage& src, Qimage& dst, int32_t mode) {
  Monitored([&] {
    if (mode < 0 || mode > 2) MonAbort();
    ImgAlloc(dst, src.Width, src.Height, 8);
    Qimage wide;
    ImgInit(wide);
    if (src.PixelBits == 15 || src.PixelBits == 16) {
      // The same cells as the count: 5-bit channels times 8, the 6-bit green times 4.
      ImgAlloc(wide, src.Width, src.Height, 24);
      const int64_t n = int64_t{src.Width} * src.Height;
      const uint8_t* p = src.Pixels;
      uint8_t* q = wide.Pixels;
      const bool is16 = src.PixelBits == 16;
      for (int64_t i = 0; i < n; ++i, p += 2, q += 3) {
        const uint32_t w = Word(p);
        q[0] = static_cast<uint8_t>((w & 31) << 3);
        if (is16) {
          q[1] = static_cast<uint8_t>(((w >> 5) & 63) << 2);
          q[2] = static_cast<uint8_t>(((w >> 11) & 31) << 3);
        } else {
          q[1] = static_cast<uint8_t>(((w >> 5) & 31) << 3);
          q[2] = static_cast<uint8_t>(((w >> 10) & 31) << 3);
        }
      }
    }
    uint8_t* pixels = nullptr;
    int32_t step = 0;
    switch (src.PixelBits) {
      case 8:
        PalMap8(src, dst);
        break;
      case 15:
      case 16:
        pixels = wide.Pixels;
        step = 3;
        break;
      case 24:
        pixels = src.Pixels;
        step = 3;
        break;
      case 32:
        pixels = src.Pixels;
        step = 4;
        break;
      default:
        // Nothing to map; the palette is still the (all white) one that was built.
        CopyWorkPalette(*PalData, dst);
        break;
    }
    if (pixels != nullptr) {
      switch (mode) {
        case 0:
          PalMapPlain(pixels, step, dst);
          break;
        case 1:
          PalMapMatrix(pixels, step, dst);
          break;
        default:
          PalMapDiffuse(pixels, step, dst);
          break;
      }
    }
    ImgFree(wide);
  });
}

// Releases the work area shared by every step.
void PalFree() { MemFree(PalData); }

// Count, build a palette of at most 256 colours, then map. The work area is released on success
// and on failure alike.
void PalOptimize(Qimage& src, Qimage& dst, int32_t mode) {
  try {
    PalInit();
    PalHistogram(src);
    PalBuild(256);
    PalConvert(src, dst, mode);
  } catch (...) {
    // The work area must not outlive a failed call: a release by an enclosing frame would
    // leave the reference pointing at freed memory.
    PalFree();
    throw;
  }
  PalFree();
}

}  // namespace velmora
