// Pixel words in memory are little-endian whatever the machine: these read and write them so
// that the arithmetic of the conversions and the mirror always sees byte 0 as the lowest byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora::pixelio {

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

}  // namespace velmora::pixelio
