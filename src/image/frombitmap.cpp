// Reading a platform bitmap into an image, at the bitmap's own depth.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/Basic.h"
#include "base/Errors.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace {

// What a successful description answers: the byte size of the bitmap record it fills.
constexpr int32_t kBitmapRecordBytes = 24;

}  // namespace

int32_t ImgFromBitmap(Bitmap& bitmap, Qimage& img) {
  int32_t result = 0;
  Monitored([&] {
    BitmapShape shape;
    result = bitmap.Describe(shape) ? kBitmapRecordBytes : 0;
    if (result == 0) return;
    const int32_t width = shape.width;
    const int32_t height = std::abs(shape.height);
    const int32_t pixelBits = shape.bitsPixel;
    const int32_t stride = DibRowBytes(width, pixelBits, 4);
    // One colour area for the row reading and the colour table: entries neither fills stay
    // black.
    DibInfo info{};

    if (shape.bits != nullptr) {
      // A DIB section: its rows are in memory already, bottom-up.
      ImgFromRows(img, shape.bits, width, height, pixelBits, stride, false);
    } else {
      uint8_t* block = nullptr;
      // A size beyond the signed 32-bit range is an invalid request (-1).
      MemAlloc(block, MemBlockBytes(stride, height));
      result = bitmap.ReadBits(height * stride, block);
      if (result != 0) {
        ImgFromRows(img, block, width, height, pixelBits, shape.widthBytes, true);
      } else {
        info.header = DibHeader{};
        info.header.size = 40;
        info.header.width = width;
        info.header.height = height;
        info.header.planes = 1;
        info.header.bitCount = static_cast<uint16_t>(pixelBits);
        info.header.compression = kBiRgb;
        result = bitmap.ReadDibRows(height, block, info);
        if (result != 0) ImgFromRows(img, block, width, height, pixelBits, stride, false);
      }
      MemFree(block);
    }

    if (pixelBits == 8) {
      RgbQuad table[256];
      const int32_t entries = Clamp(bitmap.ReadColourTable(table, 256), 0, 256);
      std::memcpy(info.colours, table, static_cast<size_t>(entries) * sizeof(RgbQuad));
      PalCopy(false, 4, 256, img.Palette.data(), info.colours);
    }
  });
  return result;
}

}  // namespace velmora
