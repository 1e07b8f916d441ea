// The geometry the in-memory adapters share (the fake and the X11 adapter): a bitmap is a block
// of bottom-up 4-byte aligned rows, as a DIB section keeps them. What is left to each adapter is
// its own pixel encoding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Graphics.h"
#include "platform/common/DibRows.h"

namespace velmora::surface {

// The rows of a bitmap of width x height pixels of `bits` bits, re-sized to newWidth x
// newHeight: the top-left content that still fits is kept, new bytes are 0.
std::vector<uint8_t> Resized(const std::vector<uint8_t>& rows, int32_t width, int32_t height, int32_t newWidth,
                             int32_t newHeight, int32_t bits);

// Where a DrawDib call reads: the band of scan lines in memory, and the top row of the source
// block counted from the top of the DIB (srcY is the block's bottom edge counted from the
// bottom row, in either row order).
struct DibSource {
  dib::Rows rows;
  int32_t top = 0;
};
// False when the call draws nothing: an unusable DIB or a band outside it.
bool DrawDibSource(const DibInfo& info, const void* rows, DibColourUse use, int32_t srcY, int32_t height,
                   int32_t startScan, int32_t numScans, DibSource& source);

// Writes the first `lines` rows of a bitmap of width x height pixels as DIB rows at
// h.bitCount bits: bottom-up ones start with the bottom row, top-down ones (a negative height)
// with the top row. Each row is zeroed to its 4-byte aligned length, then fill(row, y) writes
// the pixels of row y counted from the top. Returns the rows written.
template <typename Fill>
int32_t WriteDibRows(const DibHeader& h, int32_t width, int32_t height, int32_t lines, void* dst, Fill&& fill) {
  const int32_t n = std::min(lines, height);
  if (n <= 0) return 0;
  const int32_t stride = DibRowBytes(width, h.bitCount, 4);
  auto* out = static_cast<uint8_t*>(dst);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t y = h.height < 0 ? i : height - 1 - i;
    uint8_t* row = out + static_cast<size_t>(i) * stride;
    std::memset(row, 0, static_cast<size_t>(stride));
    fill(row, y);
  }
  return n;
}

// Canvas::Draw: a plain copy of the whole of a (non-empty) bitmap with its top-left corner at
// (x, y).
void DrawWhole(Canvas& target, int32_t x, int32_t y, Bitmap& bitmap);

// A copy of the rectangle `src` onto `dst`, stretched as a plain stretching copy does: each
// destination pixel takes the nearest source pixel at or before its place.
struct Stretch {
  Stretch(const Rect& to, const Rect& from);

  // Either rectangle has no area: nothing is copied.
  bool Empty() const { return dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0; }
  // The same size on both sides: a copy pixel for pixel.
  bool Plain() const { return dw == sw && dh == sh; }
  // The source column of destination column dst.left + i, and the row of dst.top + j.
  int32_t SourceX(int32_t i) const { return src.left + static_cast<int32_t>(int64_t{i} * sw / dw); }
  int32_t SourceY(int32_t j) const { return src.top + static_cast<int32_t>(int64_t{j} * sh / dh); }

  Rect dst;
  Rect src;
  int32_t dw, dh, sw, sh;
};

}  // namespace velmora::surface
