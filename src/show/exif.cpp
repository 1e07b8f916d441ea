/*
 * Reads the Exif orientation from an APP1 payload: after the "Exif" prefix it takes the TIFF byte
 * order and magic 42, then walks the first directory's 12-byte entries until tag 0x0112. Tiff
 * reads numbers in the block's byte order, and Has checks each offset before it is read; any
 * failed check gives Upright.
 */
#include "show/exif.h"

#include <cstring>

namespace velmora {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kTiffStart = 6;      // after "Exif\0\0"
constexpr size_t kEntryBytes = 12;

// Reads the TIFF block's numbers in its own byte order; every read is bounds-checked by the
// caller.
struct Tiff {
  const uint8_t* base;
  size_t size;
  bool bigEndian;

  // Written as a subtraction so offset + bytes cannot overflow: size 20, offset 18, bytes 12 gives
  // 12 <= 2, false.
  bool Has(size_t offset, size_t bytes) const { return offset <= size && bytes <= size - offset; }
  uint16_t U16(size_t at) const {
    return bigEndian ? static_cast<uint16_t>(base[at] << 8 | base[at + 1])
                     : static_cast<uint16_t>(base[at + 1] << 8 | base[at]);
  }
  uint32_t U32(size_t at) const {
    return bigEndian ? (uint32_t{U16(at)} << 16 | U16(at + 2)) : (uint32_t{U16(at + 2)} << 16 | U16(at));
  }
};

}  // namespace

Orientation ExifOrientation(const uint8_t* data, size_t size) {
  // These eight bytes hold the byte order, the magic and the directory offset, which are read
  // below without Has.
  if (data == nullptr || size < kTiffStart + 8 || std::memcmp(data, "Exif\0\0", kTiffStart) != 0) {
    return Orientation::Upright;
  }
  Tiff tiff{data + kTiffStart, size - kTiffStart, false};
  if (tiff.base[0] == 'M' && tiff.base[1] == 'M') {
    tiff.bigEndian = true;
  } else if (!(tiff.base[0] == 'I' && tiff.base[1] == 'I')) {
    return Orientation::Upright;
  }
  if (tiff.U16(2) != 42) return Orientation::Upright;
  const size_t directory = tiff.U32(4);
  if (!tiff.Has(directory, 2)) return Orientation::Upright;
  const size_t entries = tiff.U16(directory);
  for (size_t i = 0; i < entries; ++i) {
    // Entries follow the 2-byte count, so entry 1 starts at directory + 14.
    const size_t entry = directory + 2 + i * kEntryBytes;
    if (!tiff.Has(entry, kEntryBytes)) break;
    if (tiff.U16(entry) != kOrientationTag) continue;
    // A short, one value, held in the entry itself.
    if (tiff.U16(entry + 2) != kTypeShort || tiff.U32(entry + 4) != 1) return Orientation::Upright;
    const uint16_t value = tiff.U16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::Upright;
  }
  return Orientation::Upright;
}

}  // namespace velmora
