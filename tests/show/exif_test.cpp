/*
 * Tests for ExifOrientation, which reads the orientation value from a raw Exif block given as a
 * pointer and a length. The first test builds a good block for each value 1 to 8, in both byte
 * orders and with the tag at several positions, and expects the matching Orientation. The second
 * edits single bytes of a good little-endian block, or cuts it short. It expects every malformed
 * block to read as Upright, and every truncated prefix to be read without going out of bounds.
 */
#include "show/exif.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestJpeg.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

// Passes the vector's data and size, so an empty vector gives a zero length.
Orientation Read(const Bytes& b) { return ExifOrientation(b.data(), b.size()); }

TEST(ExifTest, EveryValueInEitherByteOrder) {
  for (const bool big : {false, true}) {
    for (uint16_t v = 1; v <= 8; ++v) {
      // Orientation's enumerators are expected to carry the Exif values 1 to 8 themselves, so a
      // plain cast gives the wanted result.
      EXPECT_EQ(Read(test::ExifWithOrientation(v, big)), static_cast<Orientation>(v)) << v << (big ? " MM" : " II");
    }
    // The third argument is how many other entries come before the orientation entry: here none,
    // and twelve in the next line.
    EXPECT_EQ(Read(test::ExifWithOrientation(6, big, 0)), Orientation::TurnedLeft);   // the only tag
    EXPECT_EQ(Read(test::ExifWithOrientation(6, big, 12)), Orientation::TurnedLeft);  // after many
  }
}

TEST(ExifTest, AnythingOddReadsAsUpright) {
  const Bytes good = test::ExifWithOrientation(6);
  // 6 + 8 + 2 + 12 = 28 is where the orientation entry begins. Inside it, +2 is the type, +4 the
  // count and +8 the value, low byte first in this block.
  const size_t tagEntry = 6 + 8 + 2 + 12;  // "Exif\0\0", TIFF header, count, one entry before
  const struct {
    const char* what;
    std::function<void(Bytes&)> change;
  } rows[] = {
      {"value 0", [](Bytes& b) { b[tagEntry + 8] = 0; }},
      {"value 9", [](Bytes& b) { b[tagEntry + 8] = 9; }},
      {"value 0x0106", [](Bytes& b) { b[tagEntry + 9] = 1; }},
      {"not a short", [](Bytes& b) { b[tagEntry + 2] = 4; }},
      {"two values", [](Bytes& b) { b[tagEntry + 4] = 2; }},
      {"no Exif name", [](Bytes& b) { b[0] = 'e'; }},
      {"no zero after the name", [](Bytes& b) { b[5] = 1; }},
      {"unknown byte order", [](Bytes& b) { b[6] = 'X'; b[7] = 'X'; }},
      {"mixed byte order", [](Bytes& b) { b[7] = 'M'; }},
      {"not TIFF", [](Bytes& b) { b[8] = 43; }},
      {"directory beyond the block", [](Bytes& b) { b[10] = 0xF0; }},
      {"directory at the very end", [](Bytes& b) { b[10] = uint8_t(b.size() - 6 - 1); }},
      {"more entries than the block holds", [](Bytes& b) { b[14] = 0xFF; b[15] = 0xFF; b.resize(tagEntry); }},
      {"cut inside the tag", [](Bytes& b) { b.resize(tagEntry + 9); }},
      {"cut inside the TIFF header", [](Bytes& b) { b.resize(12); }},
      {"empty", [](Bytes& b) { b.clear(); }},
  };
  for (const auto& r : rows) {
    Bytes b = good;
    r.change(b);
    EXPECT_EQ(Read(b), Orientation::Upright) << r.what;
  }
  // A null pointer with a nonzero length must also give Upright.
  EXPECT_EQ(ExifOrientation(nullptr, 100), Orientation::Upright);
  // Every cut of a good block is read safely (the sanitizer builds check the bounds).
  for (size_t n = 0; n <= good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    const Orientation o = Read(cut);
    // A prefix may only read TurnedLeft once it holds both value bytes, at offsets 36 and 37, so n
    // must be at least 38.
    EXPECT_TRUE(o == Orientation::Upright || (o == Orientation::TurnedLeft && n >= tagEntry + 10)) << n;
  }
}

}  // namespace
}  // namespace velmora
