// The row reversal behind ImgMirror, visible to its tests. Not part of the library's interface:
// callers use ImgMirror from ImgBasic.h.
#pragma once

#include "image/ImgBasic.h"

namespace velmora {

// Every row of `in` with its pixels in reverse order, into `out` of the same format and size,
// or in place when both are one record. Pixels of 1 and 3 bytes take the fast paths; any other
// size goes pixel by pixel. ImgMirror only ever passes 8- and 24-bit pictures, so only a test
// reaches the other sizes; they stay correct for a caller that mirrors other formats.
void MirrorPixelRows(const Qimage& in, Qimage& out);
// One row of `width` 24-bit pixels reversed in place, as MirrorPixelRows reverses each row.
void MirrorRow24(uint8_t* row, size_t width);

}  // namespace velmora
