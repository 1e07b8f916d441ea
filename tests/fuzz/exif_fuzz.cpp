// ExifOrientation on any block: never reads outside it, always answers one of the eight values.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "show/exif.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that the sanitizer sees any read past the end.
  const std::vector<uint8_t> block(data, data + size);
  const auto o = static_cast<int32_t>(ExifOrientation(block.data(), block.size()));
  if (o < 1 || o > 8) fuzz::Fail("ExifOrientation answered outside 1..8");
  return 0;
}
