/*
 * Fills a picture with a pattern that depends only on its size, depth and seed: red rises left to
 * right, green follows a sine over both axes, blue fades downward and grows rightward. Each
 * channel gets small xorshift noise. Pixels are packed 5-5-5 or 5-6-5 words (low byte first) or
 * blue, green, red bytes.
 */
#include "bench/pictures.h"

#include <cmath>

namespace velmora::bench {

void GeneratePicture(Qimage& img, int32_t width, int32_t height, int32_t pixelBits, uint32_t seed) {
  ImgAlloc(img, width, height, pixelBits);
  uint32_t state = seed * 2654435761u + 1;
  auto noise = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // state % 17 is 0..16, so the noise lies in -8..8.
    return static_cast<int>(state % 17) - 8;
  };
  auto channel = [](double v, int n) {
    const int c = static_cast<int>(v) + n;
    // Clamped so noise cannot wrap; e.g. 250 + 8 = 258 gives 255.
    return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
  };
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = img.Pixels + static_cast<size_t>(y) * width * img.PixelBytes;
    const double fy = static_cast<double>(y) / height;
    for (int32_t x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width;
      const uint8_t r = channel(255 * fx, noise());
      const uint8_t g = channel(127.5 + 120 * std::sin(6.0 * fy + 3.0 * fx), noise());
      const uint8_t b = channel(255 * (1.0 - fy) * (0.5 + 0.5 * fx), noise());
      uint8_t* p = row + static_cast<size_t>(x) * img.PixelBytes;
      switch (pixelBits) {
        case 15: {
          const uint16_t w = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
          p[0] = static_cast<uint8_t>(w);
          p[1] = static_cast<uint8_t>(w >> 8);
          break;
        }
        case 16: {
          // Green keeps six bits here (g >> 2), red and blue five.
          const uint16_t w = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
          p[0] = static_cast<uint8_t>(w);
          p[1] = static_cast<uint8_t>(w >> 8);
          break;
        }
        case 32:
          // The fourth byte is zeroed, then the shared blue, green, red bytes follow.
          p[3] = 0;
          [[fallthrough]];
        default:
          p[0] = b;
          p[1] = g;
          p[2] = r;
          break;
      }
    }
  }
}

}  // namespace velmora::bench
