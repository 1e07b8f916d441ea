// Pictures for the benchmarks: generated (smooth gradients plus noise, like a photograph's
// mix of large calm areas and fine detail), so that nothing large is committed.
#pragma once

#include <cstdint>

#include "image/ImgBasic.h"

namespace velmora::bench {

// Fills img (allocated here) with a width x height picture of the given pixel format
// (15, 16, 24 or 32 bits); the same seed gives the same picture.
void GeneratePicture(Qimage& img, int32_t width, int32_t height, int32_t pixelBits, uint32_t seed = 1);

}  // namespace velmora::bench
