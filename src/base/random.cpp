#include "base/Random.h"

#include "platform/Platform.h"

namespace velmora {
namespace {

uint32_t g_seed = 0;

}  // namespace

void Randomize() {
  const double now = Sys().Now();
  const auto fraction = static_cast<uint32_t>((now - static_cast<int64_t>(now)) * 86400000.0);
  g_seed = Sys().TickCount() * 2654435761u ^ fraction;
}

void RandSeed(uint32_t seed) { g_seed = seed; }

int32_t Random(int32_t range) {
  if (range <= 0) return 0;
  // A 32-bit linear congruential step; the high bits scale to the range without bias beyond
  // one part in 2^32.
  g_seed = g_seed * 134775813u + 1u;
  return static_cast<int32_t>((static_cast<uint64_t>(g_seed) * static_cast<uint32_t>(range)) >> 32);
}

}  // namespace velmora
