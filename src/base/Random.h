// The process's pseudo-random generator: uniform, seeded from the clock on request.
#pragma once

#include <cstdint>

namespace velmora {

void Randomize();                  // re-seeds from the clock
void RandSeed(uint32_t seed);
int32_t Random(int32_t range);     // uniform in 0 .. range - 1; 0 when range <= 0

}  // namespace velmora
