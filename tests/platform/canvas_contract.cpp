/*
 * Runs the canvas contract and names its cases. Each draw test builds the DibPattern picture as a
 * DIB of the case's format and row order, draws it onto a fresh target filled with kBackground,
 * and compares every target pixel with DrawnAt, which works out on its own which source pixel, if
 * any, lands there. The copy test paints a 3x2 source pixel by pixel, copies a rectangle of it and
 * checks each target pixel against a nearest-pixel mapping.
 */
#include "platform/CanvasContract.h"

#include <cctype>

namespace velmora::test {
namespace {

constexpr int kDibW = 7;
constexpr int kDibH = 5;
constexpr int kTargetW = 8;
constexpr int kTargetH = 6;
// Held exactly by every true-colour format, and by no pixel of the pictures drawn.
const Colour kBackground = Rgb(8, 16, 24);

// Keeps letters and digits and turns each run of other characters between them into one
// underscore, dropping runs at either end, since gtest takes only such characters in parameter
// names: "a band of scans 1 and 2" becomes "a_band_of_scans_1_and_2".
std::string Identifier(const std::string& words) {
  std::string id;
  bool gap = false;
  for (const char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      if (gap && !id.empty()) id += '_';
      id += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return id;
}

// What a draw of block d of a kDibW x kDibH picture leaves at (dx, dy) of the target, when the
// scans [firstScan, firstScan + lines) are in memory: rows counted from the bottom, the block's
// bottom edge at srcY.
Colour DrawnAt(const std::vector<Colour>& picture, const DrawCase& d, int firstScan, int lines, int dx, int dy) {
  const int i = dx - d.x;
  const int j = dy - d.y;
  if (i < 0 || i >= d.w || j < 0 || j >= d.h) return kBackground;
  const int sx = d.srcX + i;
  // Top-down row of the picture: the block's top row lies kDibH - srcY - h rows from the top, so
  // with srcY 1 and h 2, j 0 and 1 give rows 2 and 3.
  const int sy = kDibH - d.srcY - d.h + j;
  if (sx < 0 || sx >= kDibW || sy < 0 || sy >= kDibH) return kBackground;
  // Scans count from the bottom, so row 4 is scan 0; startScan 1 with two scans keeps only rows 3
  // and 2.
  const int scan = kDibH - 1 - sy;
  if (scan < firstScan || scan >= firstScan + lines) return kBackground;
  return picture[static_cast<size_t>(sy * kDibW + sx)];
}

// The whole target is checked, not only the block, so a pixel written outside the block fails too.
void ExpectDrawn(ContractSurface& target, const std::vector<Colour>& picture, const DrawCase& d, int firstScan,
                 int lines) {
  for (int y = 0; y < kTargetH; ++y) {
    for (int x = 0; x < kTargetW; ++x) {
      ASSERT_EQ(target.PixelAt(x, y), DrawnAt(picture, d, firstScan, lines, x, y)) << "at " << x << "," << y;
    }
  }
}

}  // namespace

std::string DrawContractName(const ::testing::TestParamInfo<DrawContractCase>& info) {
  const auto& [target, format, draw, topDown] = info.param;
  return Identifier(std::string(target.name) + " " + format.name + " " + draw.name +
                    (topDown ? " top-down" : " bottom-up"));
}

std::string CopyContractName(const ::testing::TestParamInfo<CopyContractCase>& info) {
  const auto& [target, copy] = info.param;
  return Identifier(std::string(target.name) + " " + copy.name);
}

TEST_P(CanvasDrawContract, DrawDibDrawsTheBandOfTheBlockAsked) {
  const auto& [target, format, d, topDown] = GetParam();
  const std::vector<Colour> picture = DibPattern(kDibW, kDibH);
  const TestDib dib = MakeDib(picture, kDibW, kDibH, format, topDown);
  // A band is handed over as the rows in memory, in the DIB's own order.
  const int firstRow = topDown ? kDibH - d.startScan - d.numScans : d.startScan;
  const uint8_t* rows = dib.rows.data() + static_cast<size_t>(firstRow) * Stride(kDibW, format.bits);
  auto surface = target.make(kTargetW, kTargetH, kBackground);
  // The expected return is the band cut at the DIB's top: scans 0 and 5 give 5, and scans 1 and 2
  // give 2.
  const int lines = std::min(d.numScans, kDibH - d.startScan);
  EXPECT_EQ(surface->GetCanvas().DrawDib(d.x, d.y, d.w, d.h, d.srcX, d.srcY, d.startScan, d.numScans, rows, dib.info,
                                         DibColourUse::Rgb),
            lines);
  ExpectDrawn(*surface, picture, d, d.startScan, lines);
}

TEST_P(CanvasDrawContract, DrawDibIndirectCountsTheSourceCornerFromTheTop) {
  const auto& [target, format, d, topDown] = GetParam();
  const std::vector<Colour> picture = DibPattern(kDibW, kDibH);
  const TestDib dib = MakeDib(picture, kDibW, kDibH, format, topDown);
  auto surface = target.make(kTargetW, kTargetH, kBackground);
  // The same block as DrawDib's, its top row counted from the top; the whole DIB is in memory.
  const int top = kDibH - d.srcY - d.h;
  EXPECT_TRUE(surface->GetCanvas().DrawDibIndirect(d.x, d.y, d.w, d.h, d.srcX, top, dib.rows.data(), dib.info,
                                                   DibColourUse::Rgb));
  ExpectDrawn(*surface, picture, d, 0, kDibH);
}

TEST_P(CanvasCopyContract, CopyRectTakesTheNearestSourcePixelAndClips) {
  const auto& [target, c] = GetParam();
  const std::vector<Colour> picture = Grid(3, 2);
  auto source = target.make(3, 2, kBackground);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) source->GetCanvas().FillRect(Rect{x, y, x + 1, y + 1}, picture[static_cast<size_t>(y * 3 + x)]);
  }
  auto surface = target.make(6, 4, kBackground);
  surface->GetCanvas().CopyRect(c.dst, source->GetCanvas(), c.src);
  const int dw = c.dst.right - c.dst.left;
  const int dh = c.dst.bottom - c.dst.top;
  const int sw = c.src.right - c.src.left;
  const int sh = c.src.bottom - c.src.top;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      Colour want = kBackground;
      const int i = x - c.dst.left;
      const int j = y - c.dst.top;
      // An empty destination or source leaves the whole target as background; with dw 0, as in the
      // "nothing" case, no i passes, so the division below never sees zero.
      if (i >= 0 && i < dw && j >= 0 && j < dh && sw > 0 && sh > 0) {
        // Nearest pixel by rounding down: stretched from 3 to 6, i 5 maps to 5 * 3 / 6 = 2; shrunk
        // from 3 to 2, i 1 maps to 1.
        const int sx = c.src.left + i * sw / dw;
        const int sy = c.src.top + j * sh / dh;
        // Mapped points outside the 3x2 source keep the background: with src {1, 0, 4, 3}, i 2
        // gives sx 3.
        if (sx >= 0 && sx < 3 && sy >= 0 && sy < 2) want = picture[static_cast<size_t>(sy * 3 + sx)];
      }
      ASSERT_EQ(surface->PixelAt(x, y), want) << "at " << x << "," << y;
    }
  }
}

}  // namespace velmora::test
