// Helpers shared by the image library's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/ImgBasic.h"

namespace velmora::test {

// The image's pixel bytes, row after row.
inline std::vector<uint8_t> ImageBytes(const Qimage& img) {
  return {img.Pixels, img.Pixels + static_cast<size_t>(img.Width) * img.Height * img.PixelBytes};
}

}  // namespace velmora::test
