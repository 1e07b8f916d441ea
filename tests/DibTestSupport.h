// Device-independent bitmaps for the tests of the canvases that decode them: the formats a DIB
// comes in, and a DIB of given colours in any of them and either row order.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "platform/Graphics.h"

namespace velmora::test {

struct DibFormat {
  const char* name;
  int bits;
  uint32_t compression;
  std::array<uint32_t, 3> masks;  // how the test packs the pixels of 16 and 32 bits
};

inline constexpr DibFormat kDibFormats[] = {
    {"8 bits through the colour table", 8, kBiRgb, {}},
    {"16 bits plain, read as 5-5-5", 16, kBiRgb, {0x7C00, 0x03E0, 0x001F}},
    {"16 bits with 5-6-5 masks", 16, kBiBitfields, {0xF800, 0x07E0, 0x001F}},
    {"16 bits with 5-5-5 masks", 16, kBiBitfields, {0x7C00, 0x03E0, 0x001F}},
    {"24 bits", 24, kBiRgb, {}},
    {"32 bits plain", 32, kBiRgb, {0xFF0000, 0x00FF00, 0x0000FF}},
    {"32 bits with masks", 32, kBiBitfields, {0xFF0000, 0x00FF00, 0x0000FF}},
};
inline void PrintTo(const DibFormat& f, std::ostream* os) { *os << f.name; }

inline constexpr const DibFormat& kDib8 = kDibFormats[0];
inline constexpr const DibFormat& kDib24 = kDibFormats[4];

// Bytes of one 4-byte aligned row, worked out here rather than asked of the code under test.
inline int Stride(int width, int bits) { return (width * (bits / 8) + 3) & ~3; }

inline uint32_t PackMasked(Colour c, const std::array<uint32_t, 3>& masks) {
  const uint8_t channel[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
  uint32_t v = 0;
  for (int k = 0; k < 3; ++k) {
    const int shift = std::countr_zero(masks[k]);
    const int width = std::popcount(masks[k]);
    v |= (uint32_t{channel[k]} >> (8 - width)) << shift;
  }
  return v;
}

struct TestDib {
  DibInfo info{};
  std::vector<uint8_t> rows;
};

// Encodes a top-down grid of colours as a DIB of the given format and row order, the fill bytes
// at row ends set; an 8-bit DIB gets a colour table whose entry k % 256 is the k-th pixel's
// colour.
inline TestDib MakeDib(const std::vector<Colour>& pixels, int w, int h, const DibFormat& f, bool topDown) {
  TestDib dib;
  dib.info.header.width = w;
  dib.info.header.height = topDown ? -h : h;
  dib.info.header.bitCount = static_cast<uint16_t>(f.bits);
  dib.info.header.compression = f.compression;
  if (f.compression == kBiBitfields) std::memcpy(dib.info.colours, f.masks.data(), 12);
  const int stride = Stride(w, f.bits);
  dib.rows.assign(static_cast<size_t>(stride) * h, 0xCD);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib.rows.data() + static_cast<size_t>(topDown ? y : h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const size_t k = static_cast<size_t>(y * w + x);
      const Colour c = pixels[k];
      switch (f.bits) {
        case 8: {
          const RgbQuad q{BlueOf(c), GreenOf(c), RedOf(c), 0};
          std::memcpy(dib.info.colours + 4 * (k % 256), &q, 4);
          row[x] = static_cast<uint8_t>(k % 256);
          break;
        }
        case 16: {
          const auto v = static_cast<uint16_t>(PackMasked(c, f.masks));
          std::memcpy(row + 2 * x, &v, 2);
          break;
        }
        case 24:
          row[3 * x] = BlueOf(c);
          row[3 * x + 1] = GreenOf(c);
          row[3 * x + 2] = RedOf(c);
          break;
        default: {
          const uint32_t v = PackMasked(c, f.masks);
          std::memcpy(row + 4 * x, &v, 4);
          break;
        }
      }
    }
  }
  return dib;
}

// A w x h grid of distinct colours, for small pictures.
inline std::vector<Colour> Grid(int w, int h) {
  std::vector<Colour> p;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.push_back(Rgb(static_cast<uint8_t>(40 * x + 8), static_cast<uint8_t>(40 * y + 8), 72));
  }
  return p;
}

// A w x h picture whose neighbours differ in every channel, every channel a multiple of 8 (so
// that 5 and 6 bits hold it), and no pixel black.
inline std::vector<Colour> DibPattern(int w, int h) {
  std::vector<Colour> p;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int k = y * w + x;
      p.push_back(Rgb(static_cast<uint8_t>(8 * (k % 32)), static_cast<uint8_t>(248 - 8 * (y % 31)),
                      static_cast<uint8_t>(8 * ((x * 7) % 32))));
    }
  }
  return p;
}

}  // namespace velmora::test
