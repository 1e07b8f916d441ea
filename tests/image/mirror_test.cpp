/*
 * Tests ImgMirror, which reverses the order of the pixels in every row, either in place or into
 * another record, and tests MirrorPixelRows directly at every pixel size. Make fills a picture
 * whose bytes differ from their neighbours, and Reversed computes the expected result row by row,
 * so a pixel in the wrong place or bytes out of order within a pixel show up. 8-bit records keep 8
 * bits and their palette, while other formats come out as 24 bits. The tests also check that
 * exactly one block is tracked for each record afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "image/ImageTestSupport.h"
#include "image/ImgBasic.h"
#include "image/mirror_internal.h"

namespace velmora {
namespace {

class MirrorTest : public test::PlatformTest {};

// A picture whose bytes are all different from their neighbours (byte i = i * 7 + 3).
void Make(Qimage& img, int32_t width, int32_t height, int32_t bits) {
  ImgAlloc(img, width, height, bits);
  // Fills all ByteCount bytes, whatever the format.
  for (int32_t i = 0; i < img.ByteCount; ++i) img.Pixels[i] = uint8_t(i * 7 + 3 + i / 251);
}

// Every row of src with its pixels in reverse order, pixelBytes bytes each.
std::vector<uint8_t> Reversed(const std::vector<uint8_t>& src, int32_t width, int32_t height, int32_t pixelBytes) {
  std::vector<uint8_t> out(src.size());
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t k = 0; k < width; ++k) {
      // Row r, pixel k takes pixel width - 1 - k of the same row, copying a whole pixel at a time
      // so the bytes inside a pixel keep their order.
      std::memcpy(&out[size_t((r * width + k) * pixelBytes)],
                  &src[size_t((r * width + width - 1 - k) * pixelBytes)], size_t(pixelBytes));
    }
  }
  return out;
}

// A B C -> C B A and A B C D -> D C B A, with pixels spelled out.
TEST_F(MirrorTest, SmallRowsAreReversed) {
  const struct {
    int32_t bits;
    std::vector<uint8_t> row, mirrored;
  } rows[] = {
      {8, {7}, {7}},
      {8, {1, 2}, {2, 1}},
      {8, {0xA, 0xB, 0xC}, {0xC, 0xB, 0xA}},
      {8, {0xA, 0xB, 0xC, 0xD}, {0xD, 0xC, 0xB, 0xA}},
      {24, {1, 2, 3}, {1, 2, 3}},
      {24, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
      {24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}},
  };
  for (const auto& c : rows) {
    // Width comes from the byte count: nine bytes at 24 bits is width 3.
    const int32_t width = int32_t(c.row.size()) / (c.bits / 8);
    for (bool inPlace : {true, false}) {
      Qimage src, dst;
      test::ImageFromBytes(src, width, 1, c.bits, c.row);
      // In place, the source is its own output; otherwise the output is a fresh, empty record.
      Qimage& out = inPlace ? src : dst;
      ImgMirror(src, out);
      EXPECT_EQ(test::ImageBytes(out), c.mirrored) << c.bits << "-bit width " << width << (inPlace ? " in place" : "");
      EXPECT_EQ(out.Width, width);
      EXPECT_EQ(out.Height, 1);
      if (!inPlace) {
        EXPECT_EQ(test::ImageBytes(src), c.row) << "the source stays as it was";
      }
      ImgFree(src);
      ImgFree(dst);
    }
  }
}

// Widths around the groups a row may be worked in, many rows; the middle pixel of an odd width
// stays.
TEST_F(MirrorTest, EveryWidthReversesEveryRow) {
  for (int32_t bits : {8, 24}) {
    const int32_t bytes = bits / 8;
    // Widths 1 to 70 cover both odd and even counts.
    for (int32_t width = 1; width <= 70; ++width) {
      for (bool inPlace : {true, false}) {
        Qimage src, dst;
        Make(src, width, 3, bits);
        const std::vector<uint8_t> before = test::ImageBytes(src);
        Qimage& out = inPlace ? src : dst;
        ImgMirror(src, out);
        ASSERT_EQ(test::ImageBytes(out), Reversed(before, width, 3, bytes))
            << bits << "-bit width " << width << (inPlace ? " in place" : " into another record");
        // An odd width's middle pixel, index width / 2, must not move: for width 5 that is pixel
        // 2. Only the first row is checked here.
        if (width % 2 == 1) {
          EXPECT_EQ(std::memcmp(out.Pixels + (width / 2) * bytes, before.data() + (width / 2) * bytes, size_t(bytes)), 0);
        }
        ImgFree(src);
        ImgFree(dst);
      }
    }
  }
}

// ImgMirror hands the row reversal only 1- and 3-byte pixels; pixels of other sizes take the
// pixel-by-pixel path, which must reverse even widths as well as odd ones.
TEST_F(MirrorTest, RowReversalOfEveryPixelSize) {
  for (int32_t bits : {8, 16, 24, 32}) {
    const int32_t bytes = bits / 8;
    for (int32_t width = 1; width <= 20; ++width) {
      for (bool inPlace : {true, false}) {
        Qimage src, dst;
        Make(src, width, 2, bits);
        // Unlike the ImgMirror tests, dst is allocated at the source's size and format before the
        // call.
        ImgAlloc(dst, width, 2, bits);
        const std::vector<uint8_t> before = test::ImageBytes(src);
        Qimage& out = inPlace ? src : dst;
        MirrorPixelRows(src, out);
        EXPECT_EQ(test::ImageBytes(out), Reversed(before, width, 2, bytes))
            << bits << "-bit width " << width << (inPlace ? " in place" : " into another record");
        ImgFree(src);
        ImgFree(dst);
      }
    }
  }
}

// A single column has nothing to swap, so the record must keep its bytes, its block and its
// format.
TEST_F(MirrorTest, OnePixelWideInPlaceChangesNothing) {
  for (int32_t bits : {8, 24}) {
    Qimage img;
    Make(img, 1, 5, bits);
    const std::vector<uint8_t> before = test::ImageBytes(img);
    uint8_t* const block = img.Pixels;
    ImgMirror(img, img);
    EXPECT_EQ(test::ImageBytes(img), before);
    EXPECT_EQ(img.Pixels, block);
    EXPECT_EQ(img.PixelBits, bits);
    ImgFree(img);
  }
}

// For every format, mirroring in place and into an empty record must give the same format and the
// same bytes. Width 61 is odd, so a middle pixel is included.
TEST_F(MirrorTest, SeparateOutputEqualsTheInPlaceResult) {
  for (int32_t bits : {8, 15, 16, 24, 32}) {
    Qimage a, b, separate;
    Make(a, 61, 9, bits);
    Make(b, 61, 9, bits);
    ImgMirror(a, a);
    ImgMirror(b, separate);
    EXPECT_EQ(a.PixelBits, separate.PixelBits) << bits;
    EXPECT_EQ(test::ImageBytes(a), test::ImageBytes(separate)) << bits;
    ImgFree(a);
    ImgFree(b);
    ImgFree(separate);
  }
}

TEST_F(MirrorTest, EightBitKeepsEightBitsAndThePalette) {
  Qimage src, dst;
  test::ImageFromBytes(src, 3, 2, 8, {0, 1, 2, 3, 4, 5});
  for (size_t i = 0; i < 256; ++i) src.Palette[i] = {uint8_t(i), uint8_t(255 - i), 7};
  const Qpalette palette = src.Palette;

  // Into another record: the palette is carried over.
  ImgAlloc(dst, 9, 9, 24);
  dst.Palette.fill({1, 1, 1});
  ImgMirror(src, dst);
  EXPECT_EQ(dst.PixelBits, 8);
  EXPECT_EQ(dst.PixelBytes, 1);
  EXPECT_EQ(dst.Width, 3);
  EXPECT_EQ(dst.Height, 2);
  EXPECT_EQ(test::ImageBytes(dst), (std::vector<uint8_t>{2, 1, 0, 5, 4, 3}));
  EXPECT_EQ(dst.Palette, palette);

  // In place: the record keeps its palette and its block.
  uint8_t* const block = src.Pixels;
  ImgMirror(src, src);
  EXPECT_EQ(src.PixelBits, 8);
  EXPECT_EQ(src.Pixels, block);
  EXPECT_EQ(test::ImageBytes(src), (std::vector<uint8_t>{2, 1, 0, 5, 4, 3}));
  EXPECT_EQ(src.Palette, palette);
  ImgFree(src);
  ImgFree(dst);
}

// Formats other than 8 bits are mirrored as 24 bits: 32 loses its fourth byte, 15 and 16 are
// widened.
TEST_F(MirrorTest, OtherFormatsBecomeTwentyFourBits) {
  const struct {
    int32_t bits;
    std::vector<uint8_t> row;       // three pixels
    std::vector<uint8_t> mirrored;  // as 24 bits
  } rows[] = {
      {32, {1, 2, 3, 0xAA, 4, 5, 6, 0xBB, 7, 8, 9, 0xCC}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
      {15, {0xFF, 0x7F, 0x00, 0x00, 0x21, 0x04}, {8, 8, 8, 0, 0, 0, 248, 248, 248}},
      {16, {0xFF, 0xFF, 0x00, 0x00, 0x20, 0x00}, {0, 4, 0, 0, 0, 0, 248, 252, 248}},
  };
  for (const auto& c : rows) {
    for (bool inPlace : {true, false}) {
      Qimage src, dst;
      test::ImageFromBytes(src, 3, 1, c.bits, c.row);
      Qimage& out = inPlace ? src : dst;
      ImgMirror(src, out);
      EXPECT_EQ(out.PixelBits, 24) << c.bits;
      EXPECT_EQ(out.PixelBytes, 3);
      EXPECT_EQ(out.Width, 3);
      EXPECT_EQ(test::ImageBytes(out), c.mirrored) << c.bits << (inPlace ? " in place" : "");
      ImgFree(src);
      ImgFree(dst);
    }
  }
}

// After an in-place mirror only img's block is tracked. Mirroring into a second record adds its
// one block, and mirroring into it again reuses that block.
TEST_F(MirrorTest, TrackedMemoryIsBackAtItsBaselineAfterwards) {
  for (int32_t bits : {8, 15, 16, 24, 32}) {
    Qimage img, other;
    Make(img, 13, 4, bits);
    ImgMirror(img, img);
    EXPECT_EQ(MemCount(), 1) << bits << " in place";
    EXPECT_EQ(MemEntryAt(0).Owner, &img.Pixels);
    ImgMirror(img, other);
    EXPECT_EQ(MemCount(), 2) << bits << " into another record";
    ImgMirror(img, other);  // into a record that already owns a block: resized, not doubled
    EXPECT_EQ(MemCount(), 2) << bits;
    EXPECT_EQ(MonDepth(), 0);
    ImgFree(img);
    ImgFree(other);
    EXPECT_EQ(MemCount(), 0);
  }
}

TEST_F(MirrorTest, MirroringTwiceGivesTheOriginalBack) {
  for (int32_t bits : {8, 24}) {
    Qimage img;
    // 1920 / 8 + 5 gives an odd width of 245 pixels.
    Make(img, 1920 / 8 + 5, 6, bits);
    const std::vector<uint8_t> before = test::ImageBytes(img);
    ImgMirror(img, img);
    // Guards the check below: the first mirror must actually change the bytes.
    EXPECT_NE(test::ImageBytes(img), before);
    ImgMirror(img, img);
    EXPECT_EQ(test::ImageBytes(img), before) << bits;
    ImgFree(img);
  }
}

// An unallocated source makes ImgMirror raise EMon with the allocator's message and leaves nothing
// tracked.
TEST_F(MirrorTest, AnEmptySourceFailsWithTheAllocatorsError) {
  Qimage src, dst;
  std::string message = "(none)";
  try {
    ImgMirror(src, dst);
  } catch (const EMon& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Invalid memory request.");
  EXPECT_EQ(MemCount(), 0);
}

}  // namespace
}  // namespace velmora
