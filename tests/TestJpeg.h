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
  bool arithmetic = false;  // arithmetic coding instead of Huffman tables
  bool fullChroma = false;  // no chroma subsampling
  // The colour of a pixel as red, green, blue; a flat mid grey when unset.
  std::function<void(int32_t x, int32_t y, uint8_t rgb[3])> pixel;
};

// The JPEG file's bytes.
std::vector<uint8_t> EncodeJpeg(const JpegRecipe& recipe);
// Writes the file and returns its path.
std::string WriteJpeg(const std::string& path, const JpegRecipe& recipe);
// A photograph-like picture: gradients with detail, so that a decode difference shows.
JpegRecipe BusyRecipe(int32_t width, int32_t height, bool progressive = false);
// The file with its frame header claiming another size.
std::vector<uint8_t> WithClaimedSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The contents of an APP1 Exif segment (without its marker and length) whose first directory
// holds the orientation tag with `value`, after `entriesBefore` other tags; in big-endian
// ("MM") or little-endian ("II") order.
std::vector<uint8_t> ExifWithOrientation(uint16_t value, bool bigEndian = false, int entriesBefore = 1);
// The file with an APP1 segment of `contents` right after its start marker.
std::vector<uint8_t> WithApp1(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& contents);

// A picture of one colour.
std::string WriteFlatJpeg(const std::string& path, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace velmora::test
