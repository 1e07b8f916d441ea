// QimgResampler: a picture fed row by row gives exactly what ImgOrient, ImgResample and ImgMirror
// give on the whole picture, whatever the turn, the sizes and the groups the rows come in; and it
// says which resizes it covers.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Basic.h"
#include "base/Errors.h"
#include "image/ImageTestSupport.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

// Pixels that differ from neighbour to neighbour and channel to channel, seeded per picture.
Bytes Noise(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes b(static_cast<size_t>(w) * h * 3);
  for (auto& v : b) v = static_cast<uint8_t>(random());
  return b;
}

// The step-by-step road on the whole picture.
Bytes WholeRoad(const Bytes& stored, int32_t w, int32_t h, int32_t orientation, int32_t width, int32_t height,
                bool mirrored) {
  ScopedImage img;
  test::ImageFromBytes(img.img, w, h, 24, stored);
  ImgOrient(img.img, img.img, orientation);
  ImgResample(img.img, img.img, width, height);
  if (mirrored) ImgMirror(img.img, img.img);
  return test::ImageBytes(img.img);
}

// The stream, fed as a decoder would: never more rows than the room offered, and in groups of
// `group` rows at most (1 to 16 as libjpeg hands them out). The output sits inside a larger
// block with a margin on every side, which must stay as it was.
Bytes Streamed(const Bytes& stored, int32_t w, int32_t h, int32_t orientation, int32_t width, int32_t height,
               bool mirrored, int32_t group, bool& marginKept) {
  const size_t row = static_cast<size_t>(width) * 3;
  const size_t stride = row + 7 * 3;
  Bytes block(stride * static_cast<size_t>(height + 2), 0xA5);
  uint8_t* out = block.data() + stride + 3 * 3;
  {
    QimgResampler stream(w, h, orientation, width, height, mirrored, out, stride);
    int32_t next = 0;
    while (next < h) {
      EXPECT_FALSE(stream.Done());
      int32_t rows = 0;
      size_t roomStride = 0;
      uint8_t* room = stream.Room(rows, roomStride);
      EXPECT_GE(rows, 1);
      EXPECT_GE(roomStride, static_cast<size_t>(w) * 3);
      const int32_t n = std::min({rows, group, h - next});
      for (int32_t i = 0; i < n; ++i) {
        std::copy_n(stored.begin() + static_cast<ptrdiff_t>(next + i) * w * 3, static_cast<size_t>(w) * 3,
                    room + static_cast<size_t>(i) * roomStride);
      }
      stream.Filled(n);
      next += n;
    }
    EXPECT_TRUE(stream.Done());
  }
  Bytes result;
  marginKept = true;
  for (int32_t y = -1; y <= height; ++y) {
    const uint8_t* line = out + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(stride) - 3 * 3;
    for (size_t x = 0; x < stride; ++x) {
      const bool inside = y >= 0 && y < height && x >= 9 && x < 9 + row;
      if (inside) {
        result.push_back(line[x]);
      } else if (line[x] != 0xA5) {
        marginKept = false;
      }
    }
  }
  return result;
}

class ResamplerTest : public test::PlatformTest {};

struct Sizes {
  int32_t w, h;           // the stored picture
  int32_t width, height;  // the result
};

// Around the places where the runs change: equal heights, one row less, halving and one either
// side, a third, a single row, runs longer than the 128 rows the reciprocals cover, and widths
// that reduce, stay, double and fill.
const Sizes kSizes[] = {
    {40, 30, 40, 30},  {40, 30, 40, 29},  {40, 30, 20, 15},  {40, 30, 21, 16}, {40, 30, 19, 14},
    {41, 31, 13, 10},  {40, 30, 7, 1},    {40, 30, 1, 1},    {17, 23, 53, 11}, {17, 23, 34, 22},
    {17, 23, 17, 23},  {30, 40, 90, 40},  {300, 9, 1, 2},    {9, 300, 5, 2},   {5, 131, 7, 1},
    {3, 263, 2, 2},    {64, 48, 63, 47},  {64, 48, 65, 24},  {1, 1, 1, 1},     {1, 50, 3, 7},
};

TEST_F(ResamplerTest, EqualsTheWholeRoadForEveryTurnSizeMirrorAndGrouping) {
  uint32_t seed = 1;
  for (const Sizes& z : kSizes) {
    for (int32_t orientation = 1; orientation <= 8; ++orientation) {
      const bool swaps = orientation >= 5;
      // The same result size on the upright picture, so that the turns that swap the sides are
      // tried on the sizes above too.
      const int32_t w = swaps ? z.h : z.w;
      const int32_t h = swaps ? z.w : z.h;
      const Bytes stored = Noise(w, h, seed++);
      for (const bool mirrored : {false, true}) {
        const Bytes want = WholeRoad(stored, w, h, orientation, z.width, z.height, mirrored);
        for (const int32_t group : {1, 3, 16}) {
          const std::string where = std::to_string(w) + "x" + std::to_string(h) + " turned " +
                                    std::to_string(orientation) + " -> " + std::to_string(z.width) + "x" +
                                    std::to_string(z.height) + (mirrored ? " mirrored" : "") + " in groups of " +
                                    std::to_string(group);
          ASSERT_TRUE(QimgResampler::Covers(w, h, orientation, z.width, z.height)) << where;
          bool marginKept = false;
          EXPECT_EQ(Streamed(stored, w, h, orientation, z.width, z.height, mirrored, group, marginKept), want)
              << where;
          EXPECT_TRUE(marginKept) << where;
        }
      }
    }
  }
  EXPECT_EQ(MemCount(), 0);
}

// A run whose rows would take more than a few megabytes to hold is added up as it comes: 100
// rows of 30,000 pixels into one.
TEST_F(ResamplerTest, LongRunsOfWideRowsAreSummedAsTheyCome) {
  const int32_t w = 30000;
  const int32_t h = 200;
  const Bytes stored = Noise(w, h, 99);
  for (const int32_t orientation : {1, 3}) {
    const Bytes want = WholeRoad(stored, w, h, orientation, 7, 2, true);
    bool marginKept = false;
    EXPECT_EQ(Streamed(stored, w, h, orientation, 7, 2, true, 16, marginKept), want) << "turned " << orientation;
    EXPECT_TRUE(marginKept);
  }
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(ResamplerTest, CoversResizesThatDoNotMakeThePictureTaller) {
  struct Case {
    int32_t w, h, orientation, width, height;
    bool covers;
  } cases[] = {
      {400, 300, 1, 1920, 300, true},    // wider, as tall
      {400, 300, 1, 100, 301, false},    // taller
      {400, 300, 6, 100, 400, true},     // turned: 400 rows high
      {400, 300, 6, 100, 401, false},
      {400, 300, 3, 400, 300, true},
      {0, 300, 1, 10, 10, false},        // no picture
      {400, 300, 1, 0, 10, false},       // no result
      {70000, 300, 1, 10, 10, false},    // beyond the sides the resampling takes
      {400, 300, 1, 10, 10, true},
      {65535, 65535, 8, 65535, 65535, false},  // the averages of a turn would not fit one block
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QimgResampler::Covers(c.w, c.h, c.orientation, c.width, c.height), c.covers)
        << c.w << "x" << c.h << " turned " << c.orientation << " -> " << c.width << "x" << c.height;
  }
  uint8_t out[3] = {};
  EXPECT_THROW(QimgResampler(400, 300, 1, 100, 301, false, out, 300), EMon);
  EXPECT_EQ(MemCount(), 0);
}

// Abandoned half way (the decode stopped): everything it took is released.
TEST_F(ResamplerTest, AStreamLeftHalfWayReleasesItsMemory) {
  Bytes out(64 * 3 * 48);
  for (const int32_t orientation : {1, 6}) {
    QimgResampler stream(640, 480, orientation, 64, 48, false, out.data(), 64 * 3);
    int32_t rows = 0;
    size_t stride = 0;
    stream.Room(rows, stride);
    stream.Filled(1);
    EXPECT_FALSE(stream.Done());
    EXPECT_GT(MemCount(), 0);
  }
  EXPECT_EQ(MemCount(), 0);
}

}  // namespace
}  // namespace velmora
