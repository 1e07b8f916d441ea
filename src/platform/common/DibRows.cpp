/*
 * Decodes device-independent bitmaps held in memory. Usable screens the header first. Whole and
 * Band then describe which scan lines are present and how rows are laid out. Pixels turns the
 * bytes of a row into colours. Pixels keeps a reference to the DibInfo and reads its colour area
 * on each ColourEntry or PaletteIndex call, so that info must outlive the decoder.
 */
#include "platform/common/DibRows.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace velmora::dib {

uint32_t Load(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  // Walks from the highest byte down so p[0] lands in the low byte: bytes 0x34 0x12 give 0x1234.
  for (int32_t i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

Colour Unpack555(uint32_t w) {
  return Rgb(static_cast<uint8_t>(((w >> 10) & 0x1F) << 3), static_cast<uint8_t>(((w >> 5) & 0x1F) << 3),
             static_cast<uint8_t>((w & 0x1F) << 3));
}

Colour Unpack565(uint32_t w) {
  return Rgb(static_cast<uint8_t>(((w >> 11) & 0x1F) << 3), static_cast<uint8_t>(((w >> 5) & 0x3F) << 2),
             static_cast<uint8_t>((w & 0x1F) << 3));
}

uint8_t Channel(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  // Shift and width come from the mask itself, so a mask of 0x7E0 takes 6 bits at shift 5; a full
  // value 63 is widened by 2 bits to 252, and channels wider than 8 bits drop their low bits.
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const uint32_t v = (value & mask) >> shift;
  return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

bool Usable(const DibInfo& info, const void* rows, DibColourUse use) {
  const DibHeader& h = info.header;
  if (rows == nullptr || h.size != 40 || h.planes != 1 || h.width <= 0 || h.height == 0) return false;
  if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) return false;
  if (h.compression != kBiRgb && !(h.compression == kBiBitfields && (h.bitCount == 16 || h.bitCount == 32))) {
    return false;
  }
  return use == DibColourUse::Rgb || h.bitCount == 8;
}

Rows Band(const DibInfo& info, const void* rows, int32_t startScan, int32_t numScans) {
  Rows dib = Whole(info, rows);
  dib.firstScan = startScan;
  // Clips the band at the top scan: a height of 10, startScan 8 and numScans 5 give 2 lines; a
  // negative startScan is not clipped here.
  dib.lines = std::min(numScans, dib.height - startScan);
  return dib;
}

Rows Whole(const DibInfo& info, const void* rows) {
  Rows dib;
  dib.width = info.header.width;
  dib.height = std::abs(info.header.height);
  dib.topDown = info.header.height < 0;
  // Each row is padded to a multiple of 4 bytes, whichever way the rows run.
  dib.stride = DibRowBytes(dib.width, info.header.bitCount, 4);
  dib.rows = static_cast<const uint8_t*>(rows);
  dib.firstScan = 0;
  dib.lines = dib.height;
  return dib;
}

Pixels::Pixels(const DibInfo& info)
    : info_(info), bits_(info.header.bitCount), bitfields_(info.header.compression == kBiBitfields) {
  // The masks are read from the first three 4-byte entries of the colour area even without bit
  // fields, where Masked is never reached.
  for (int32_t i = 0; i < 3; ++i) std::memcpy(&masks_[i], info.colours + 4 * i, 4);
}

Colour Pixels::Masked(uint32_t w) const {
  return Rgb(Channel(w, masks_[0]), Channel(w, masks_[1]), Channel(w, masks_[2]));
}

Colour Pixels::At(const uint8_t* row, int32_t x) const {
  switch (bits_) {
    case 16: {
      const uint32_t w = Load(row + 2 * x, 2);
      return bitfields_ ? Masked(w) : Unpack555(w);
    }
    case 24:
      return Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    // Covers 32 bits; 8-bit rows are read through ColourEntry or PaletteIndex instead.
    default: {
      const uint32_t w = Load(row + 4 * x, 4);
      if (bitfields_) return Masked(w);
      return Rgb(static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w));
    }
  }
}

RgbQuad Pixels::ColourEntry(int32_t i) const {
  RgbQuad q;
  std::memcpy(&q, info_.colours + 4 * i, 4);
  return q;
}

uint8_t Pixels::PaletteIndex(int32_t i) const {
  uint16_t index = 0;
  // The colour area is read as 2-byte entries here, of which only the low byte is kept.
  std::memcpy(&index, info_.colours + 2 * i, 2);
  return static_cast<uint8_t>(index & 0xFF);
}

}  // namespace velmora::dib
