#include <gtest/gtest.h>

#include <vector>

#include "base/Basic.h"
#include "image/ImgBasic.h"
#include "image/ImageTestSupport.h"

namespace velmora {
namespace {

// A 3 x 2 picture whose pixels are numbered a..f row by row:
//   a b c
//   d e f
// and what each orientation makes of it, read row by row.
struct TurnCase {
  int32_t orientation;
  int32_t width, height;
  const char* pixels;
};

const TurnCase kTurns[] = {
    {1, 3, 2, "abcdef"},
    {2, 3, 2, "cbafed"},  // mirrored left to right
    {3, 3, 2, "fedcba"},  // half a turn
    {4, 3, 2, "defabc"},  // mirrored top to bottom
    {5, 2, 3, "adbecf"},  // across the main diagonal
    {6, 2, 3, "daebfc"},  // a quarter clockwise
    {7, 2, 3, "fcebda"},  // across the other diagonal
    {8, 2, 3, "cfbead"},  // a quarter anticlockwise
};

class OrientTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(OrientTest, EveryOrientationIntoANewRecordAndInPlace) {
  const int32_t bits = GetParam();
  for (const TurnCase& c : kTurns) {
    SCOPED_TRACE(c.orientation);
    Qimage src;
    ImgInit(src);
    ImgAlloc(src, 3, 2, bits);
    const int32_t bytes = src.PixelBytes;
    // Pixel k holds letter 'a' + k in every byte, so a torn pixel would show.
    for (int32_t k = 0; k < 6; ++k) {
      for (int32_t i = 0; i < bytes; ++i) src.Pixels[k * bytes + i] = static_cast<uint8_t>('a' + k);
    }
    if (bits == 8) src.Palette[3] = {1, 2, 3};

    Qimage dst;
    ImgInit(dst);
    ImgOrient(src, dst, c.orientation);
    Qimage same;
    ImgInit(same);
    ImgCopy(src, same);
    ImgOrient(same, same, c.orientation);
    for (const Qimage* out : {&dst, &same}) {
      ASSERT_EQ(out->Width, c.width);
      ASSERT_EQ(out->Height, c.height);
      ASSERT_EQ(out->PixelBits, bits);
      std::string letters;
      for (int32_t k = 0; k < 6; ++k) {
        letters += static_cast<char>(out->Pixels[k * bytes]);
        for (int32_t i = 1; i < bytes; ++i) EXPECT_EQ(out->Pixels[k * bytes + i], out->Pixels[k * bytes]);
      }
      EXPECT_EQ(letters, c.pixels);
      if (bits == 8) {
        EXPECT_EQ(out->Palette[3].Blue, 1);
      }
    }
    ImgFree(src);
    ImgFree(dst);
    ImgFree(same);
    EXPECT_EQ(MemCount(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, OrientTest, ::testing::Values(8, 16, 24, 32));

}  // namespace
}  // namespace velmora
