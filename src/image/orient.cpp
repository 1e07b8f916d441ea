// Turning a photograph upright by its Exif orientation: the four mirrorings and turns of the
// rectangle, each a plain re-indexing of whole pixels (no resampling, so nothing is lost).
#include <cstddef>
#include <cstring>

#include "base/Errors.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace {

// Where the upright picture's pixel (x, y) comes from in the stored one of w x h pixels.
struct SourceOf {
  int32_t orientation;
  int32_t w, h;
  void operator()(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
    switch (orientation) {
      case 2: sx = w - 1 - x; sy = y; break;
      case 3: sx = w - 1 - x; sy = h - 1 - y; break;
      case 4: sx = x; sy = h - 1 - y; break;
      case 5: sx = y; sy = x; break;
      case 6: sx = y; sy = h - 1 - x; break;
      case 7: sx = w - 1 - y; sy = h - 1 - x; break;
      case 8: sx = w - 1 - y; sy = x; break;
      default: sx = x; sy = y; break;
    }
  }
};

}  // namespace

void ImgOrientRows(const uint8_t* src, int32_t srcStride, int32_t width, int32_t height, int32_t pixelBytes,
                   uint8_t* dst, int32_t dstStride, int32_t orientation) {
  const bool swaps = orientation >= 5;
  const int32_t outWidth = swaps ? height : width;
  const int32_t outHeight = swaps ? width : height;
  const SourceOf from{orientation, width, height};
  for (int32_t y = 0; y < outHeight; ++y) {
    uint8_t* p = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < outWidth; ++x, p += pixelBytes) {
      int32_t sx = 0;
      int32_t sy = 0;
      from(x, y, sx, sy);
      std::memcpy(p, src + static_cast<ptrdiff_t>(sy) * srcStride + static_cast<ptrdiff_t>(sx) * pixelBytes,
                  static_cast<size_t>(pixelBytes));
    }
  }
}

void ImgOrient(Qimage& src, Qimage& dst, int32_t orientation) {
  Monitored([&] {
    if (orientation < 1 || orientation > 8) orientation = 1;
    const bool swaps = orientation >= 5;
    const int32_t width = swaps ? src.Height : src.Width;
    const int32_t height = swaps ? src.Width : src.Height;
    if (&src != &dst) {
      ImgAlloc(dst, width, height, src.PixelBits);
      ImgCopyPalette(src, dst);
      ImgOrientRows(src.Pixels, src.Width * src.PixelBytes, src.Width, src.Height, src.PixelBytes, dst.Pixels,
                    dst.Width * dst.PixelBytes, orientation);
      return;
    }
    if (orientation == 1) return;
    // In place: the turned picture is built beside the stored one and takes its block.
    Qimage turned;
    ImgInit(turned);
    try {
      ImgAlloc(turned, width, height, src.PixelBits);
      ImgCopyPalette(src, turned);
      ImgOrientRows(src.Pixels, src.Width * src.PixelBytes, src.Width, src.Height, src.PixelBytes, turned.Pixels,
                    turned.Width * turned.PixelBytes, orientation);
      ImgSwap(src, turned);
    } catch (...) {
      ImgFree(turned);
      throw;
    }
    ImgFree(turned);
  });
}

}  // namespace velmora
