// Reading device-independent bitmaps the way the Windows DIB drawing reads them, for adapters
// that draw DIBs into memory themselves (the fake and the X11 adapter):
//   8 bits   an index into the colour area: 256 colour entries, or 16-bit indices into the
//            palette selected on the surface
//   16 bits  BI_RGB as 5-5-5, BI_BITFIELDS through the three masks of the colour area
//   24 bits  blue, green, red
//   32 bits  blue, green, red, unused; BI_BITFIELDS through the masks
// Rows are 4-byte aligned; a negative height means top-down rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Graphics.h"

namespace velmora::dib {

// A little-endian value of 1 to 4 bytes.
uint32_t Load(const uint8_t* p, int32_t bytes);

// Colours widen from 5 or 6 bits by a plain shift (low bits zero).
Colour Unpack555(uint32_t w);
Colour Unpack565(uint32_t w);
// One channel of a bit-field pixel, widened or narrowed to 8 bits.
uint8_t Channel(uint32_t value, uint32_t mask);

// Whether a DIB can be drawn at all: a 40-byte header, one plane, a positive width, a known
// depth and compression, and palette indices only for 8 bits.
bool Usable(const DibInfo& info, const void* rows, DibColourUse use);

// The rows of a DIB in memory: scans [firstScan, firstScan + lines) counted from the bottom
// row, in the DIB's own row order.
struct Rows {
  int32_t width = 0;
  int32_t height = 0;
  bool topDown = false;
  int32_t stride = 0;
  const uint8_t* rows = nullptr;
  int32_t firstScan = 0;
  int32_t lines = 0;

  // Row r counted from the top, or nullptr when it is not in memory.
  const uint8_t* Row(int32_t r) const {
    if (r < 0 || r >= height) return nullptr;
    const int32_t scan = height - 1 - r;
    if (scan < firstScan || scan >= firstScan + lines) return nullptr;
    const int32_t i = topDown ? firstScan + lines - 1 - scan : scan - firstScan;
    return rows + static_cast<ptrdiff_t>(i) * stride;
  }
};

// The band of scan lines handed to a DrawDib call (clipped to the DIB), and the whole DIB.
Rows Band(const DibInfo& info, const void* rows, int32_t startScan, int32_t numScans);
Rows Whole(const DibInfo& info, const void* rows);

// Decodes the pixels of one DIB.
class Pixels {
 public:
  explicit Pixels(const DibInfo& info);

  int32_t Bits() const { return bits_; }
  // The colour of pixel x of a row of 16, 24 or 32 bits.
  Colour At(const uint8_t* row, int32_t x) const;
  // The colour-area entry i as a colour entry, and as a 16-bit palette index (low byte).
  RgbQuad ColourEntry(int32_t i) const;
  uint8_t PaletteIndex(int32_t i) const;

 private:
  Colour Masked(uint32_t w) const;

  const DibInfo& info_;
  int32_t bits_;
  bool bitfields_;
  uint32_t masks_[3] = {0, 0, 0};
};

// Calls put(dx, dy, row, sx) for every pixel of the w x h block whose source top-left corner is
// (left, top), rows counted from the top of the DIB, drawn with its top-left corner at (x, y) on
// a target of targetWidth x targetHeight; pixels outside the DIB, the rows in memory or the
// target are skipped.
template <typename Put>
void ForEachPixel(const Rows& dib, int32_t x, int32_t y, int32_t w, int32_t h, int32_t left, int32_t top,
                  int32_t targetWidth, int32_t targetHeight, Put&& put) {
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* row = dib.Row(top + j);
    const int32_t dy = y + j;
    if (row == nullptr || dy < 0 || dy >= targetHeight) continue;
    for (int32_t i = 0; i < w; ++i) {
      const int32_t sx = left + i;
      const int32_t dx = x + i;
      if (sx < 0 || sx >= dib.width || dx < 0 || dx >= targetWidth) continue;
      put(dx, dy, row, sx);
    }
  }
}

}  // namespace velmora::dib
