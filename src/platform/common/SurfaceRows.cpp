/*
 * Shared geometry for the in-memory adapters. Resized keeps the top-left content when a bitmap
 * changes size. DrawDibSource checks a DrawDib call and works out its band and the top row of its
 * source block. DrawWhole copies a whole bitmap. Stretch holds the two rectangles' sizes for
 * nearest-pixel scaling.
 */
#include "platform/common/SurfaceRows.h"

#include <cstdlib>

namespace velmora::surface {

std::vector<uint8_t> Resized(const std::vector<uint8_t>& rows, int32_t width, int32_t height, int32_t newWidth,
                             int32_t newHeight, int32_t bits) {
  const int32_t stride = DibRowBytes(width, bits, 4);
  const int32_t newStride = DibRowBytes(newWidth, bits, 4);
  std::vector<uint8_t> resized(static_cast<size_t>(newStride) * newHeight, 0);
  const int32_t keepRows = std::min(newHeight, height);
  // Bytes per pixel are rounded up to whole bytes, so 10 kept pixels at 24 bits copy 30 bytes.
  const int32_t keepBytes = std::min(newWidth, width) * ((bits + 7) / 8);
  if (keepBytes <= 0) return resized;
  for (int32_t y = 0; y < keepRows; ++y) {
    // Row y from the top lies at scan height - 1 - y of each block.
    std::memcpy(resized.data() + static_cast<size_t>(newHeight - 1 - y) * newStride,
                rows.data() + static_cast<size_t>(height - 1 - y) * stride, static_cast<size_t>(keepBytes));
  }
  return resized;
}

bool DrawDibSource(const DibInfo& info, const void* rows, DibColourUse use, int32_t srcY, int32_t height,
                   int32_t startScan, int32_t numScans, DibSource& source) {
  const int32_t fullHeight = std::abs(info.header.height);
  if (!dib::Usable(info, rows, use) || startScan < 0 || numScans <= 0 || startScan >= fullHeight) return false;
  source.rows = dib::Band(info, rows, startScan, numScans);
  // Turns the bottom-based srcY into a top-based row: a DIB 100 rows high, srcY 10 and a block 20
  // high give top row 70.
  source.top = fullHeight - srcY - height;
  return true;
}

void DrawWhole(Canvas& target, int32_t x, int32_t y, Bitmap& bitmap) {
  if (bitmap.Empty()) return;
  const int32_t w = bitmap.Width();
  const int32_t h = bitmap.Height();
  target.CopyRect(Rect{x, y, x + w, y + h}, bitmap.GetCanvas(), Rect{0, 0, w, h});
}

Stretch::Stretch(const Rect& to, const Rect& from)
    : dst(to),
      src(from),
      dw(to.right - to.left),
      dh(to.bottom - to.top),
      sw(from.right - from.left),
      sh(from.bottom - from.top) {}

}  // namespace velmora::surface
