/*
 * Path and integer helpers: AddBackslash ends a non-empty path with the platform's delimiter, Wrap
 * swaps an out-of-range value for the opposite bound, and Iif picks by a nonzero condition.
 */
#include "base/MiscProcs.h"

#include "platform/Platform.h"

namespace velmora {

std::string AddBackslash(const std::string& path) {
  const char delimiter = Sys().PathDelimiter();
  if (path.empty() || path.back() == delimiter) return path;
  return path + delimiter;
}

int32_t Wrap(int32_t v, int32_t min, int32_t max) {
  // There is no modulo: Wrap(25, 0, 9) gives 0, and Wrap(-1, 0, 9) gives 9.
  if (v < min) return max;
  if (v > max) return min;
  return v;
}

int32_t Iif(int32_t condition, int32_t a, int32_t b) { return condition != 0 ? a : b; }

}  // namespace velmora
