// Small path and integer routines used throughout.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Appends the platform's path delimiter (a backslash on Windows) unless the path is empty or
// already ends with one.
std::string AddBackslash(const std::string& path);
// v below min gives max, above max gives min, else v.
int32_t Wrap(int32_t v, int32_t min, int32_t max);
int32_t Iif(int32_t condition, int32_t a, int32_t b);

}  // namespace velmora
