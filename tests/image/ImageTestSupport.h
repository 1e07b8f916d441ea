// Helpers shared by the image library's tests: images made from given bytes or pixel values,
// and their pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/ImgBasic.h"

namespace velmora::test {

// The image's pixel bytes, row after row.
inline std::vector<uint8_t> ImageBytes(const Qimage& img) {
  return {img.Pixels, img.Pixels + static_cast<size_t>(img.Width) * img.Height * img.PixelBytes};
}

// A width x height image of `bits` whose pixel bytes, row after row, are `bytes` (exactly as
// many as the image holds).
inline void ImageFromBytes(Qimage& img, int32_t width, int32_t height, int32_t bits,
                           const std::vector<uint8_t>& bytes) {
  ImgAlloc(img, width, height, bits);
  ASSERT_EQ(bytes.size(), size_t(width) * height * img.PixelBytes);
  std::memcpy(img.Pixels, bytes.data(), bytes.size());
}

// Pixel i of img (counted row after row) as a little-endian number of PixelBytes bytes.
inline uint32_t PixelValue(const Qimage& img, size_t i) {
  uint32_t v = 0;
  for (int32_t b = img.PixelBytes - 1; b >= 0; --b) v = (v << 8) | img.Pixels[i * img.PixelBytes + b];
  return v;
}

inline void SetPixelValue(Qimage& img, size_t i, uint32_t v) {
  for (int32_t b = 0; b < img.PixelBytes; ++b) img.Pixels[i * img.PixelBytes + b] = uint8_t(v >> (8 * b));
}

// A width x height image of `bits` whose pixel i is values[i % values.size()].
inline void ImageFromValues(Qimage& img, int32_t width, int32_t height, int32_t bits,
                            const std::vector<uint32_t>& values) {
  ImgAlloc(img, width, height, bits);
  for (size_t i = 0; i < size_t(width) * height; ++i) SetPixelValue(img, i, values[i % values.size()]);
}

}  // namespace velmora::test
