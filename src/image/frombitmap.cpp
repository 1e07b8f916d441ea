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

// The image format of DIB rows a bitmap handed out: plain 16-bit rows are 5-5-5, rows with bit
// fields are in the layout their masks name (a system may answer in its own rather than the one
// asked for).
int32_t FormatOfDibRows(const DibInfo& info) {
  if (info.header.bitCount != 16) return info.header.bitCount;
  if (info.header.compression != kBiBitfields) return 15;
  ChannelMasks masks{};
  std::memcpy(masks.data(), info.colours, sizeof masks);
  return masks == kMasks555 ? 15 : 16;
}

}  // namespace

int32_t ImgBitsOfBitmap(const BitmapShape& shape) {
  if (shape.bitsPixel == 16 && shape.channelMasks == kMasks555) return 15;
  return shape.bitsPixel;
}

int32_t ImgFromBitmap(Bitmap& bitmap, Qimage& img) {
  int32_t result = 0;
  Monitored([&] {
    BitmapShape shape;
    result = bitmap.Describe(shape) ? kBitmapRecordBytes : 0;
    if (result == 0) return;
    const int32_t width = shape.width;
    const int32_t height = std::abs(shape.height);
    const int32_t pixelBits = ImgBitsOfBitmap(shape);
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
        info.header.bitCount = static_cast<uint16_t>(shape.bitsPixel);
        info.header.compression = kBiRgb;
        if (pixelBits == 16) {
          // Plain 16-bit rows would be 5-5-5: a 5-6-5 bitmap is asked for its own layout.
          info.header.compression = kBiBitfields;
          std::memcpy(info.colours, kMasks565.data(), sizeof kMasks565);
        }
        result = bitmap.ReadDibRows(height, block, info);
        if (result != 0) ImgFromRows(img, block, width, height, FormatOfDibRows(info), stride, false);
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
