// Palette optimisation: reduces an image of 8, 15, 16, 24 or 32 bits to 8 bits with an
// optimised palette of at most 256 colours, mapped plainly (mode 0), through a threshold
// matrix (mode 1) or by error diffusion (mode 2, which changes the source's pixels).
#pragma once

#include <cstdint>

#include "image/ImgBasic.h"

namespace velmora {

void PalOptimize(Qimage& src, Qimage& dst, int32_t mode);

// The 128 x 128 blue-noise threshold matrix of mode 1: the 64 levels round(k x 255 / 63), each
// used 256 times.
extern const uint8_t DitherMatrix[128][128];

}  // namespace velmora
