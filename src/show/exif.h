// The orientation tag of a photograph's Exif block: how the stored picture must be turned to
// stand upright. Cameras and phones save many photos sideways and say so here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// The Exif orientation values. 1 is upright; 2-8 name the turn the stored picture needs.
enum class Orientation : int32_t {
  Upright = 1,
  MirroredLeftRight = 2,
  TurnedHalf = 3,
  MirroredTopBottom = 4,
  Transposed = 5,       // mirrored across the top-left to bottom-right diagonal
  TurnedLeft = 6,       // shown upright when turned a quarter clockwise
  Transversed = 7,      // mirrored across the other diagonal
  TurnedRight = 8,      // shown upright when turned a quarter anticlockwise
};

// Reads the orientation from the contents of an APP1 segment (after its two length bytes):
// "Exif", two zero bytes, then a TIFF block whose first directory may hold tag 0x0112. Every
// offset is checked against `size`; anything missing, malformed or out of range reads as
// Upright, so a bad block never stops a picture from showing.
Orientation ExifOrientation(const uint8_t* data, size_t size);

// True when the turn swaps width and height.
inline bool SwapsSides(Orientation o) { return static_cast<int32_t>(o) >= 5; }

}  // namespace velmora
