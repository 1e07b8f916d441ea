// Small JPEG files made at test time with libjpeg, so that no picture is committed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test {

struct JpegRecipe {
  int32_t width = 32;
  int32_t height = 24;
  int32_t quality = 95;
  bool progressive = false;
  bool grey = false;
  // The colour of a pixel as red, green, blue; a flat mid grey when unset.
  std::function<void(int32_t x, int32_t y, uint8_t rgb[3])> pixel;
};

// The JPEG file's bytes.
std::vector<uint8_t> EncodeJpeg(const JpegRecipe& recipe);
// Writes the file and returns its path.
std::string WriteJpeg(const std::string& path, const JpegRecipe& recipe);
// A picture of one colour.
std::string WriteFlatJpeg(const std::string& path, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace velmora::test
