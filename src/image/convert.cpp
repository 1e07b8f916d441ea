// Pixel-format conversion: one pass over the packed pixels per pair of formats, with shifts,
// masks and small tables; reduction to 8 bits hands over to the palette optimiser, except for
// grey scale, which is done here.
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "base/Errors.h"
#include "image/ImgBasic.h"
#include "image/PalOpt.h"

namespace velmora {
namespace {

// Pixel words are little-endian in memory whatever the machine; these read and write them so
// that the arithmetic below always sees byte 0 as the lowest byte.
template <typename T>
T ByteSwapped(T v) {
  T r = 0;
  for (size_t i = 0; i < sizeof(T); ++i) r = static_cast<T>((r << 8) | ((v >> (8 * i)) & 0xFF));
  return r;
}

template <typename T>
inline T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = ByteSwapped(v);
  return v;
}

template <typename T>
inline void Store(uint8_t* p, T v) {
  if constexpr (std::endian::native == std::endian::big) v = ByteSwapped(v);
  std::memcpy(p, &v, sizeof v);
}

// Four pixels of 3 bytes: 12 bytes read as three words, split into blue | green << 8 | red << 16.
inline void Unpack4(const uint8_t* s, uint32_t p[4]) {
  const uint32_t a = Load<uint32_t>(s);
  const uint32_t b = Load<uint32_t>(s + 4);
  const uint32_t c = Load<uint32_t>(s + 8);
  p[0] = a & 0xFFFFFF;
  p[1] = (a >> 24) | ((b & 0xFFFF) << 8);
  p[2] = (b >> 16) | ((c & 0xFF) << 16);
  p[3] = c >> 8;
}

// The reverse: the low three bytes of each value become one 3-byte pixel; the top bytes are
// ignored.
inline void Pack4(const uint32_t p[4], uint8_t* t) {
  Store<uint32_t>(t, (p[0] & 0xFFFFFF) | (p[1] << 24));
  Store<uint32_t>(t + 4, ((p[1] >> 8) & 0xFFFF) | (p[2] << 16));
  Store<uint32_t>(t + 8, ((p[2] >> 16) & 0xFF) | (p[3] << 8));
}

inline uint32_t Read24(const uint8_t* s) { return s[0] | (s[1] << 8) | (uint32_t{s[2]} << 16); }

inline void Write24(uint8_t* t, uint32_t v) {
  t[0] = static_cast<uint8_t>(v);
  t[1] = static_cast<uint8_t>(v >> 8);
  t[2] = static_cast<uint8_t>(v >> 16);
}

// 3-byte targets: `pixel(s)` gives blue | green << 8 | red << 16 for the source pixel at s.
template <size_t SourceBytes, typename PixelFn>
void To24(const uint8_t* s, uint8_t* t, size_t n, PixelFn pixel) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4, s += 4 * SourceBytes, t += 12) {
    const uint32_t p[4] = {pixel(s), pixel(s + SourceBytes), pixel(s + 2 * SourceBytes),
                           pixel(s + 3 * SourceBytes)};
    Pack4(p, t);
  }
  for (; i < n; ++i, s += SourceBytes, t += 3) Write24(t, pixel(s));
}

// 3-byte sources: `convert(bgr, t)` writes the target pixel at t.
template <size_t TargetBytes, typename ConvertFn>
void From24(const uint8_t* s, uint8_t* t, size_t n, ConvertFn convert) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4, s += 12, t += 4 * TargetBytes) {
    uint32_t p[4];
    Unpack4(s, p);
    convert(p[0], t);
    convert(p[1], t + TargetBytes);
    convert(p[2], t + 2 * TargetBytes);
    convert(p[3], t + 3 * TargetBytes);
  }
  for (; i < n; ++i, s += 3, t += TargetBytes) convert(Read24(s), t);
}

// blue | green << 8 | red << 16 into a 15-bit or 16-bit word.
inline uint16_t Word15(uint32_t v) {
  return static_cast<uint16_t>(((v >> 9) & 0x7C00) | ((v >> 6) & 0x03E0) | ((v >> 3) & 0x001F));
}
inline uint16_t Word16(uint32_t v) {
  return static_cast<uint16_t>(((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
}

// 15-bit and 16-bit words into blue | green << 8 | red << 16, low bits zero.
inline uint32_t Bgr15(uint32_t w) {
  return ((w & 0x001F) << 3) | ((w & 0x03E0) << 6) | ((w & 0x7C00) << 9);
}
inline uint32_t Bgr16(uint32_t w) {
  return ((w & 0x001F) << 3) | ((w & 0x07E0) << 5) | ((w & 0xF800) << 8);
}

// Eight pixels per step into three words. Each piece of an output word is read with one load
// placed so that its bytes already sit where the output wants them, and kept with a mask: the
// loads are cheap, and the pass runs at the speed of the memory.
void Convert32To24(const uint8_t* s, uint8_t* t, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8, s += 32, t += 24) {
    Store<uint64_t>(t, (Load<uint64_t>(s) & 0xFFFFFF) | (Load<uint64_t>(s + 1) & 0xFFFFFF000000ull) |
                           (Load<uint64_t>(s + 2) & 0xFFFF000000000000ull));
    Store<uint64_t>(t + 8, (Load<uint64_t>(s + 10) & 0xFF) | (Load<uint64_t>(s + 11) & 0xFFFFFF00ull) |
                               (Load<uint64_t>(s + 12) & 0xFFFFFF00000000ull) |
                               (Load<uint64_t>(s + 13) & 0xFF00000000000000ull));
    Store<uint64_t>(t + 16, (Load<uint64_t>(s + 21) & 0xFFFF) | (Load<uint64_t>(s + 22) & 0xFFFFFF0000ull) |
                                (Load<uint64_t>(s + 23) & 0xFFFFFF0000000000ull));
  }
  for (; i < n; ++i, s += 4, t += 3) {
    t[0] = s[0];
    t[1] = s[1];
    t[2] = s[2];
  }
}

void Convert24To32(const uint8_t* s, uint8_t* t, size_t n) {
  // Two pixels per word read. The last read of a step reaches two bytes into the next pixel, so
  // a step is taken only while another pixel follows it.
  size_t i = 0;
  for (; i + 9 <= n; i += 8, s += 24, t += 32) {
    for (size_t k = 0; k < 4; ++k) {
      const uint64_t w = Load<uint64_t>(s + 6 * k);
      Store<uint64_t>(t + 8 * k, (w & 0xFFFFFF) | ((w << 8) & 0xFFFFFF00000000ull));
    }
  }
  From24<4>(s, t, n - i, [](uint32_t v, uint8_t* out) { Store<uint32_t>(out, v & 0xFFFFFF); });
}

// Words four at a time: the per-word rules are lane-wise, and the masks drop the bit that a
// shift carries over from the neighbouring word.
template <typename WordFn, typename LanesFn>
void ConvertWords(const uint8_t* s, uint8_t* t, size_t n, WordFn word, LanesFn lanes) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4, s += 8, t += 8) Store<uint64_t>(t, lanes(Load<uint64_t>(s)));
  for (; i < n; ++i, s += 2, t += 2) Store<uint16_t>(t, static_cast<uint16_t>(word(Load<uint16_t>(s))));
}

void Convert15To16(const uint8_t* s, uint8_t* t, size_t n) {
  ConvertWords(
      s, t, n, [](uint32_t w) { return ((w << 1) & 0xFFC0) | (w & 0x1F); },
      [](uint64_t x) { return ((x << 1) & 0xFFC0FFC0FFC0FFC0) | (x & 0x001F001F001F001F); });
}

void Convert16To15(const uint8_t* s, uint8_t* t, size_t n) {
  ConvertWords(
      s, t, n, [](uint32_t w) { return ((w >> 1) & 0x7FE0) | (w & 0x1F); },
      [](uint64_t x) { return ((x >> 1) & 0x7FE07FE07FE07FE0) | (x & 0x001F001F001F001F); });
}

// Sources of 2 bytes into 3-byte pixels through a per-word rule.
template <typename Fn>
void WordsTo24(const uint8_t* s, uint8_t* t, size_t n, Fn bgr) {
  To24<2>(s, t, n, [bgr](const uint8_t* p) { return bgr(Load<uint16_t>(p)); });
}

// 8-bit sources: the palette as blue | green << 8 | red << 16.
std::array<uint32_t, 256> PaletteWords(const Qpalette& palette) {
  std::array<uint32_t, 256> words{};
  for (size_t i = 0; i < 256; ++i) {
    const QpalEntry& e = palette[i];
    words[i] = e.Blue | (e.Green << 8) | (uint32_t{e.Red} << 16);
  }
  return words;
}

void Convert8ToWords(const Qimage& src, uint8_t* t, size_t n, uint16_t (*word)(uint32_t)) {
  // One table look-up per pixel.
  const std::array<uint32_t, 256> bgr = PaletteWords(src.Palette);
  std::array<uint16_t, 256> table{};
  for (size_t i = 0; i < 256; ++i) table[i] = word(bgr[i]);
  const uint8_t* s = src.Pixels;
  for (size_t i = 0; i < n; ++i, t += 2) Store<uint16_t>(t, table[s[i]]);
}

void Convert8To24(const Qimage& src, uint8_t* t, size_t n) {
  const std::array<uint32_t, 256> bgr = PaletteWords(src.Palette);
  To24<1>(src.Pixels, t, n, [&bgr](const uint8_t* p) { return bgr[*p]; });
}

// Entry k is k div 3: the grey level of a channel sum.
constexpr std::array<uint8_t, 768> kThirds = [] {
  std::array<uint8_t, 768> t{};
  for (size_t k = 0; k < t.size(); ++k) t[k] = static_cast<uint8_t>(k / 3);
  return t;
}();

void Grey(const Qimage& src, Qimage& dst) {
  const size_t n = static_cast<size_t>(src.Width) * static_cast<size_t>(src.Height);
  const uint8_t* s = src.Pixels;
  uint8_t* t = dst.Pixels;
  switch (src.PixelBits) {
    case 24:
      From24<1>(s, t, n, [](uint32_t v, uint8_t* out) {
        *out = kThirds[(v & 0xFF) + ((v >> 8) & 0xFF) + (v >> 16)];
      });
      break;
    case 32:
      for (size_t i = 0; i < n; ++i, s += 4) t[i] = kThirds[s[0] + s[1] + s[2]];
      break;
    case 15:
      // The or-ed low bits lift each channel to the middle of the range its 5 bits stand for.
      for (size_t i = 0; i < n; ++i, s += 2) {
        const uint32_t w = Load<uint16_t>(s);
        t[i] = kThirds[(((w >> 7) & 0xF8) | 7) + (((w >> 2) & 0xF8) | 14) + (((w << 3) & 0xF8) | 7)];
      }
      break;
    case 16:
      for (size_t i = 0; i < n; ++i, s += 2) {
        const uint32_t w = Load<uint16_t>(s);
        t[i] = kThirds[(((w >> 8) & 0xF8) | 7) + (((w >> 3) & 0xFC) | 6) + (((w << 3) & 0xF8) | 7)];
      }
      break;
    default:
      break;  // no grey rule for this format: the pixels stay as they are
  }
  PalGrey(dst.Palette);
}

// Converts the pixels of src into target, which already has src's size in the new format.
void ConvertPixels(Qimage& src, Qimage& target, int32_t pixelBits, int32_t reduction) {
  const size_t n = static_cast<size_t>(src.Width) * static_cast<size_t>(src.Height);
  const uint8_t* s = src.Pixels;
  uint8_t* t = target.Pixels;
  const int32_t from = src.PixelBits;
  if (pixelBits == 8) {
    if (from == 15 || from == 16 || from == 24 || from == 32) ImgTo8(src, target, reduction);
    return;
  }
  switch (from) {
    case 8:
      if (pixelBits == 15) Convert8ToWords(src, t, n, Word15);
      if (pixelBits == 16) Convert8ToWords(src, t, n, Word16);
      if (pixelBits == 24) Convert8To24(src, t, n);
      break;
    case 15:
      if (pixelBits == 16) Convert15To16(s, t, n);
      if (pixelBits == 24) WordsTo24(s, t, n, Bgr15);
      break;
    case 16:
      if (pixelBits == 15) Convert16To15(s, t, n);
      if (pixelBits == 24) WordsTo24(s, t, n, Bgr16);
      break;
    case 24:
      if (pixelBits == 15) From24<2>(s, t, n, [](uint32_t v, uint8_t* out) { Store<uint16_t>(out, Word15(v)); });
      if (pixelBits == 16) From24<2>(s, t, n, [](uint32_t v, uint8_t* out) { Store<uint16_t>(out, Word16(v)); });
      if (pixelBits == 32) Convert24To32(s, t, n);
      break;
    case 32:
      if (pixelBits == 15) {
        for (size_t i = 0; i < n; ++i, s += 4, t += 2) Store<uint16_t>(t, Word15(Load<uint32_t>(s)));
      }
      if (pixelBits == 16) {
        for (size_t i = 0; i < n; ++i, s += 4, t += 2) Store<uint16_t>(t, Word16(Load<uint32_t>(s)));
      }
      if (pixelBits == 24) Convert32To24(s, t, n);
      break;
    default:
      break;  // no routine for the pair: the target's pixels stay unwritten
  }
}

}  // namespace

void ImgConvert(Qimage& src, Qimage& dst, int32_t pixelBits, int32_t reduction) {
  Monitored([&] {
    Qimage temporary;
    const bool sameRecord = &src == &dst;
    if (src.PixelBits == pixelBits) {
      if (!sameRecord) ImgCopy(src, dst);
      MonAbort();
    }
    Qimage& target = sameRecord ? temporary : dst;
    ImgAlloc(target, src.Width, src.Height, pixelBits);
    ImgSetFormat(target, src.Width, src.Height, pixelBits);
    ConvertPixels(src, target, pixelBits, reduction);
    if (sameRecord) {
      ImgSwap(src, temporary);
      ImgFree(temporary);
    }
  });
}

void ImgTo8(Qimage& src, Qimage& dst, int32_t reduction) {
  switch (reduction) {
    case kReduceDiffuse:
      PalOptimize(src, dst, 2);
      break;
    case kReduceMatrix:
      PalOptimize(src, dst, 1);
      break;
    case kReduceGrey: {
      // Callers allocate dst as 8 bits of src's size; one that did not gets it allocated here
      // rather than written past its end.
      const int64_t n = int64_t{src.Width} * src.Height;
      if (!ImgValid(dst) || dst.PixelBits != 8 || int64_t{dst.Width} * dst.Height < n) {
        ImgAlloc(dst, src.Width, src.Height, 8);
      }
      Grey(src, dst);
      break;
    }
    default:
      PalOptimize(src, dst, 0);
      break;
  }
}

void PalGrey(Qpalette& palette) {
  for (size_t i = 0; i < palette.size(); ++i) {
    const auto level = static_cast<uint8_t>(i);
    palette[i] = {level, level, level};
  }
}

}  // namespace velmora
