/*
 * Checks the image record basics against the memory tracker: allocation, resizing, freeing, format
 * setting, copies, swap, building from rows, DIB row sizes and palette copying. MemCount and
 * MemEntryAt show how many tracked blocks exist and which record field owns each one. Failures
 * arrive as EMon exceptions, which Raised turns into their message text. Snapshot captures a whole
 * record, pixel bytes included, so a failed call can be shown to change nothing. MonDepth
 * returning to 0 shows that no monitor level is left open after an exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace {

class ImgBasicTest : public test::PlatformTest {};

template <typename F>
std::string Raised(F&& f) {
  // Only EMon is caught; any other exception leaves the test, and no exception gives "(none)".
  try {
    f();
  } catch (const EMon& e) {
    return e.what();
  }
  return "(none)";
}

std::vector<uint8_t> Bytes(const Qimage& img) {
  // Reads the packed width * height * PixelBytes bytes, which need not equal ByteCount.
  return {img.Pixels, img.Pixels + size_t(img.Width) * img.Height * img.PixelBytes};
}

// The 3x2 picture of most tests, 24 bits: bytes 1 .. 18.
void Picture(Qimage& img) {
  ImgAlloc(img, 3, 2, 24);
  for (uint8_t i = 0; i < 18; ++i) img.Pixels[i] = uint8_t(i + 1);
  // Palette[0] becomes {0, 1, 2}, which the swap test looks for after the exchange.
  for (size_t i = 0; i < 256; ++i) img.Palette[i] = {uint8_t(i), 1, 2};
}

// Everything a record holds, for "nothing changed" checks.
struct Snapshot {
  uint8_t* pixels;
  int32_t byteCount, width, height, pixelBytes, pixelBits;
  Qpalette palette;
  bool external;
  std::vector<uint8_t> bytes;
  // The defaulted comparison covers every member, including the block address and palette, so any
  // change counts.
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const Qimage& img) {
  return {img.Pixels, img.ByteCount, img.Width, img.Height, img.PixelBytes, img.PixelBits, img.Palette,
          img.External, img.Pixels != nullptr ? Bytes(img) : std::vector<uint8_t>{}};
}

// ---- Initialise, allocate, free ---------------------------------------------------------------

TEST_F(ImgBasicTest, InitEmptiesTheRecordAndFreeReleasesTheBlock) {
  Qimage img;
  Picture(img);
  // External on an owned block does not stop ImgFree from releasing it; the flag is cleared along
  // with the rest.
  img.External = true;
  EXPECT_EQ(MemCount(), 1);
  ImgFree(img);
  EXPECT_EQ(MemCount(), 0);
  EXPECT_EQ(img.Pixels, nullptr);
  EXPECT_EQ(img.ByteCount, 0);
  EXPECT_EQ(img.Width, 0);
  EXPECT_EQ(img.Height, 0);
  EXPECT_EQ(img.PixelBytes, 0);
  EXPECT_EQ(img.PixelBits, 0);
  EXPECT_EQ(img.Palette[255], (QpalEntry{0, 0, 0}));
  EXPECT_FALSE(img.External);
  ImgFree(img);  // an empty record: only zeroed again
  EXPECT_EQ(img.Pixels, nullptr);
}

TEST_F(ImgBasicTest, AllocSetsTheFormatAndTheByteCount) {
  const struct {
    int32_t width, height, bits, pixelBytes, byteCount;
  } rows[] = {{3, 2, 8, 1, 6}, {3, 2, 15, 2, 12}, {3, 2, 16, 2, 12}, {3, 2, 24, 3, 18}, {3, 2, 32, 4, 24},
              {1, 1, 1, 1, 1}, {5, 1, 12, 2, 10}};
  for (const auto& r : rows) {
    Qimage img;
    // Set beforehand to show that ImgAlloc clears it.
    img.External = true;
    ImgAlloc(img, r.width, r.height, r.bits);
    EXPECT_EQ(img.PixelBytes, r.pixelBytes) << r.bits;
    EXPECT_EQ(img.PixelBits, r.bits);
    EXPECT_EQ(img.ByteCount, r.byteCount) << r.bits;
    EXPECT_EQ(img.Width, r.width);
    EXPECT_EQ(img.Height, r.height);
    EXPECT_FALSE(img.External);
    EXPECT_TRUE(ImgValid(img));
    ImgFree(img);
  }
}

TEST_F(ImgBasicTest, AllocOnAnOwnedBlockResizesItAndKeepsOneEntry) {
  Qimage img;
  Picture(img);
  // 100 x 100 x 4 = 40000 bytes; the block is resized in place in the tracker, still owned through
  // &img.Pixels.
  ImgAlloc(img, 100, 100, 32);
  ASSERT_EQ(MemCount(), 1);
  EXPECT_EQ(MemEntryAt(0).Owner, &img.Pixels);
  EXPECT_EQ(MemEntryAt(0).Data, img.Pixels);
  EXPECT_EQ(img.ByteCount, 40000);
  EXPECT_EQ(img.PixelBits, 32);
  for (uint8_t i = 0; i < 18; ++i) EXPECT_EQ(img.Pixels[i], i + 1) << "the first bytes keep their contents";
  // Shrinking to 1 byte keeps the first byte and the single entry.
  ImgAlloc(img, 1, 1, 8);
  EXPECT_EQ(MemCount(), 1);
  EXPECT_EQ(img.Pixels[0], 1);
  ImgFree(img);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(ImgBasicTest, BlockNameCarriesTheImageLabel) {
  Qimage img;
  ImgAlloc(img, 2, 2, 8, 0, "preview");
  // rfind at position 0 is a starts-with check; text follows the label.
  EXPECT_EQ(MemEntryAt(0).Name.rfind("C:(ImgAlloc):preview:", 0), 0u) << MemEntryAt(0).Name;
  ImgFree(img);
}

TEST_F(ImgBasicTest, ZeroSizeIsAnInvalidRequestAndOnlyTheByteCountChanges) {
  // An owned record: the request fails, ByteCount holds the count asked for, the rest stays.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{4, 0}, std::pair{0, 0}}) {
    Qimage img;
    Picture(img);
    const Snapshot before = Take(img);
    EXPECT_EQ(Raised([&] { ImgAlloc(img, w, h, 8); }), "Invalid memory request.");
    Snapshot after = Take(img);
    // w * h * 1 is 0, and that count is stored before the request is refused.
    EXPECT_EQ(after.byteCount, 0) << w << "x" << h;
    // With ByteCount aligned to the old value, everything else must compare equal to the pre-call
    // snapshot.
    after.byteCount = before.byteCount;
    EXPECT_EQ(after, before) << w << "x" << h;
    EXPECT_TRUE(ImgValid(img)) << "the block is still owned";
    EXPECT_EQ(MemCount(), 1);
    EXPECT_EQ(MonDepth(), 0);
    ImgFree(img);
  }
  // A record without a block: its header was cleared first.
  Qimage fresh;
  // Header fields on a record with no block are cleared before the request is refused.
  fresh.Width = 9;
  fresh.PixelBits = 24;
  EXPECT_EQ(Raised([&] { ImgAlloc(fresh, 0, 3, 24); }), "Invalid memory request.");
  EXPECT_EQ(fresh.Pixels, nullptr);
  EXPECT_EQ(fresh.ByteCount, 0);
  EXPECT_EQ(fresh.Width, 0);
  EXPECT_EQ(fresh.PixelBits, 0);
  EXPECT_EQ(MemCount(), 0);
}

// A count beyond the signed 32-bit range must never wrap to a small block.
TEST_F(ImgBasicTest, CountsBeyondTheSignedRangeAreRefused) {
  const struct {
    int32_t width, height, bits;
  } rows[] = {
      {65537, 65536, 8},   // 2^32 + 65536: wraps to 65536
      {65536, 65536, 8},   // 2^32: wraps to 0
      {32768, 32768, 16},  // 2^31: wraps to the most negative value
      {46341, 46341, 8},   // just over the range
      {70000, 70000, 24},
      {1431655766, 1, 24},  // 3 x width just over the range
      {-3, 2, 24},
      {-3, -2, 24},        // a positive product of two negative sides
      {3, -2, 8},
  };
  for (const auto& r : rows) {
    Qimage img;
    Picture(img);
    uint8_t* const block = img.Pixels;
    EXPECT_EQ(Raised([&] { ImgAlloc(img, r.width, r.height, r.bits); }), "Invalid memory request.")
        << r.width << "x" << r.height << "x" << r.bits;
    // On refusal an owned record keeps its block, format and tracker entry.
    EXPECT_EQ(img.Pixels, block);
    EXPECT_EQ(img.Width, 3);
    EXPECT_EQ(img.Height, 2);
    EXPECT_EQ(img.PixelBits, 24);
    ASSERT_EQ(MemCount(), 1);
    EXPECT_EQ(MemEntryAt(0).Data, block);
    ImgFree(img);

    // A fresh record is refused the same way and gains no block.
    Qimage fresh;
    EXPECT_EQ(Raised([&] { ImgAlloc(fresh, r.width, r.height, r.bits); }), "Invalid memory request.");
    EXPECT_EQ(fresh.Pixels, nullptr);
    EXPECT_EQ(MemCount(), 0);
  }
}

TEST_F(ImgBasicTest, ValidMeansOwnedOrExternal) {
  Qimage a, b;
  EXPECT_FALSE(ImgValid(a));
  Picture(a);
  EXPECT_TRUE(ImgValid(a));
  b.Pixels = a.Pixels;  // the same address held by a variable that does not own it
  EXPECT_FALSE(ImgValid(b));
  b.External = true;
  EXPECT_TRUE(ImgValid(b));
  // b drops the shared address first, so it is left empty and only a's record refers to the block.
  b.Pixels = nullptr;
  ImgFree(a);
  EXPECT_FALSE(ImgValid(a));
}

TEST_F(ImgBasicTest, SetFormatNeverAllocatesAndCountsBytesOnlyForExternalBlocks) {
  Qimage img;
  Picture(img);
  // ByteCount stays 18, the block's real size, because the block is owned; no allocation happens.
  ImgSetFormat(img, 2, 2, 15);
  EXPECT_EQ(img.Width, 2);
  EXPECT_EQ(img.Height, 2);
  EXPECT_EQ(img.PixelBits, 15);
  EXPECT_EQ(img.PixelBytes, 2);
  EXPECT_EQ(img.ByteCount, 18);
  EXPECT_EQ(MemCount(), 1);
  img.External = true;
  // For an external block ByteCount is computed from the format: 5 x 3 x 4 = 60.
  ImgSetFormat(img, 5, 3, 32);
  EXPECT_EQ(img.ByteCount, 60);
  img.External = false;
  ImgFree(img);
}

// ---- Copies -----------------------------------------------------------------------------------

TEST_F(ImgBasicTest, CopiesWithTheSameRecordChangeNothing) {
  for (int32_t bits : {8, 24}) {
    Qimage img;
    ImgAlloc(img, 3, 2, bits);
    std::memset(img.Pixels, 7, size_t(img.ByteCount));
    img.Palette[3] = {1, 2, 3};
    const Snapshot before = Take(img);
    // Each copy with source equal to destination must leave the record and its one block
    // unchanged.
    ImgCopy(img, img);
    EXPECT_EQ(Take(img), before);
    ImgCopyPixels(img, img);
    EXPECT_EQ(Take(img), before);
    ImgCopyPalette(img, img);
    EXPECT_EQ(Take(img), before);
    ImgCopyFormat(img, img);
    EXPECT_EQ(Take(img), before);
    EXPECT_EQ(MemCount(), 1);
    ImgFree(img);
  }
}

TEST_F(ImgBasicTest, CopyPaletteOnlyFromEightBitSources) {
  for (int32_t bits : {8, 15, 16, 24, 32}) {
    Qimage src, dst;
    ImgAlloc(src, 1, 1, bits);
    src.Palette.fill({9, 8, 7});
    dst.Palette.fill({1, 1, 1});
    ImgCopyPalette(src, dst);
    // Entry 200 changes only when the source is 8-bit; otherwise the destination palette is
    // untouched.
    EXPECT_EQ(dst.Palette[200], (bits == 8 ? QpalEntry{9, 8, 7} : QpalEntry{1, 1, 1})) << bits;
    ImgFree(src);
  }
}

TEST_F(ImgBasicTest, CopyGivesFormatPixelsAndPalette) {
  Qimage src, dst;
  ImgAlloc(src, 3, 2, 8);
  for (uint8_t i = 0; i < 6; ++i) src.Pixels[i] = i;
  src.Palette[5] = {5, 6, 7};
  // The larger block is resized to the source's 6 bytes instead of being kept at 400.
  ImgAlloc(dst, 10, 10, 32);
  ImgCopy(src, dst);
  EXPECT_EQ(dst.Width, 3);
  EXPECT_EQ(dst.Height, 2);
  EXPECT_EQ(dst.PixelBits, 8);
  EXPECT_EQ(dst.PixelBytes, 1);
  EXPECT_EQ(dst.ByteCount, 6);
  EXPECT_EQ(Bytes(dst), Bytes(src));
  // The destination gets its own block, so two blocks are tracked.
  EXPECT_NE(dst.Pixels, src.Pixels);
  EXPECT_EQ(dst.Palette[5], (QpalEntry{5, 6, 7}));
  EXPECT_EQ(MemCount(), 2);
  ImgFree(src);
  ImgFree(dst);
}

TEST_F(ImgBasicTest, CopyPixelsAllocatesWithTheSourceFormat) {
  Qimage src, dst;
  Picture(src);
  // Set beforehand to show that ImgCopyPixels leaves the palette alone.
  dst.Palette[0] = {4, 4, 4};
  ImgCopyPixels(src, dst);
  EXPECT_EQ(dst.PixelBits, 24);
  EXPECT_EQ(Bytes(dst), Bytes(src));
  EXPECT_EQ(dst.Palette[0], (QpalEntry{4, 4, 4})) << "pixels only";
  ImgFree(src);
  ImgFree(dst);
}

TEST_F(ImgBasicTest, CopyFormatCopiesTheFourFormatFieldsOnly) {
  Qimage src, dst;
  Picture(src);
  ImgCopyFormat(src, dst);
  EXPECT_EQ(dst.Width, 3);
  EXPECT_EQ(dst.Height, 2);
  EXPECT_EQ(dst.PixelBytes, 3);
  EXPECT_EQ(dst.PixelBits, 24);
  // Only the four format fields are copied; no block is made, so ByteCount stays 0 and the palette
  // stays zero.
  EXPECT_EQ(dst.Pixels, nullptr);
  EXPECT_EQ(dst.ByteCount, 0);
  EXPECT_EQ(dst.Palette[9], (QpalEntry{0, 0, 0}));
  ImgFree(src);
}

// ---- Swap -------------------------------------------------------------------------------------

TEST_F(ImgBasicTest, SwapExchangesBlocksAndTheirTrackerEntries) {
  Qimage a, b;
  Picture(a);
  ImgAlloc(b, 5, 1, 8);
  std::memset(b.Pixels, 0xBB, 5);
  b.Palette[0] = {7, 7, 7};
  uint8_t* const blockA = a.Pixels;
  uint8_t* const blockB = b.Pixels;
  const std::vector<uint8_t> bytesA = Bytes(a);

  ImgSwap(a, b);
  EXPECT_EQ(a.Pixels, blockB);
  EXPECT_EQ(b.Pixels, blockA);
  EXPECT_EQ(a.Width, 5);
  EXPECT_EQ(a.Height, 1);
  EXPECT_EQ(a.PixelBits, 8);
  EXPECT_EQ(a.ByteCount, 5);
  EXPECT_EQ(a.Palette[0], (QpalEntry{7, 7, 7}));
  EXPECT_EQ(b.Width, 3);
  EXPECT_EQ(b.PixelBits, 24);
  EXPECT_EQ(b.ByteCount, 18);
  // Palettes travel with the records: b now has a's Picture palette.
  EXPECT_EQ(b.Palette[0], (QpalEntry{0, 1, 2}));
  EXPECT_EQ(Bytes(b), bytesA);
  EXPECT_TRUE(ImgValid(a));
  EXPECT_TRUE(ImgValid(b));

  // Each free releases the block its record now holds.
  ImgFree(a);
  // The tracker entries were exchanged along with the blocks: after a is freed, blockA remains,
  // owned through &b.Pixels.
  ASSERT_EQ(MemCount(), 1);
  EXPECT_EQ(MemEntryAt(0).Data, blockA);
  EXPECT_EQ(MemEntryAt(0).Owner, &b.Pixels);
  EXPECT_EQ(Bytes(b), bytesA);
  ImgFree(b);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(ImgBasicTest, SwapNeedsTwoOwnedBlocks) {
  enum Holds { Owned, Empty, Borrowed };  // Borrowed: another variable's block address
  const struct {
    Holds a, b;
  } rows[] = {{Owned, Empty}, {Empty, Owned}, {Empty, Empty}, {Owned, Borrowed}, {Borrowed, Owned}};
  for (const auto& r : rows) {
    Qimage a, b, lender;
    ImgAlloc(lender, 4, 4, 8);
    const auto fill = [&](Qimage& img, Holds holds) {
      if (holds == Owned) Picture(img);
      // Empty: a header with a width but no block.
      if (holds == Empty) img.Width = 4;  // a header without a block
      if (holds == Borrowed) {
        img.Pixels = lender.Pixels;
        // The borrowed record points at lender's block with a matching format but no tracker entry
        // of its own.
        ImgSetFormat(img, 4, 4, 8);
      }
    };
    fill(a, r.a);
    fill(b, r.b);
    const Snapshot beforeA = Take(a);
    const Snapshot beforeB = Take(b);
    const int32_t count = MemCount();
    // Any pair that is not two owned blocks is refused before anything is exchanged.
    EXPECT_EQ(Raised([&] { ImgSwap(a, b); }), "Memory manager fault.") << r.a << "," << r.b;
    EXPECT_EQ(Take(a), beforeA) << r.a << "," << r.b;
    EXPECT_EQ(Take(b), beforeB) << r.a << "," << r.b;
    EXPECT_EQ(MemCount(), count);
    EXPECT_EQ(MonDepth(), 0);
    // Borrowed records are not freed; the lender's ImgFree releases the shared block.
    if (r.a != Borrowed) ImgFree(a);
    if (r.b != Borrowed) ImgFree(b);
    ImgFree(lender);
    EXPECT_EQ(MemCount(), 0);
  }
}

// ---- Rows -------------------------------------------------------------------------------------

TEST_F(ImgBasicTest, FromRowsCopiesPackedStridedAndBottomUpRows) {
  // Two rows of three 24-bit pixels, each followed by three fill bytes (0xEE).
  const std::vector<uint8_t> strided = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE,
                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
  const std::vector<uint8_t> top = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<uint8_t> bottom = {11, 12, 13, 14, 15, 16, 17, 18, 19};
  std::vector<uint8_t> packed = top;
  packed.insert(packed.end(), bottom.begin(), bottom.end());
  std::vector<uint8_t> flipped = bottom;
  flipped.insert(flipped.end(), top.begin(), top.end());

  const struct {
    const char* name;
    const std::vector<uint8_t>* rows;
    int32_t stride;
    bool topDown;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"top-down packed", &packed, 9, true, packed},
      {"top-down strided", &strided, 12, true, packed},
      {"bottom-up strided", &strided, 12, false, flipped},
      {"bottom-up packed", &packed, 9, false, flipped},
  };
  for (const auto& c : cases) {
    Qimage img;
    // Stride 12 skips the three fill bytes per row; topDown false makes the last source row the
    // image's first.
    ImgFromRows(img, c.rows->data(), 3, 2, 24, c.stride, c.topDown);
    EXPECT_EQ(img.Width, 3) << c.name;
    EXPECT_EQ(img.Height, 2);
    EXPECT_EQ(img.PixelBits, 24);
    EXPECT_EQ(img.ByteCount, 18);
    EXPECT_EQ(Bytes(img), c.expected) << c.name;
    EXPECT_EQ(MemCount(), 1);
    ImgFree(img);
  }
}

TEST_F(ImgBasicTest, FromRowsIntoAnOwnedRecordReusesItsEntry) {
  Qimage img;
  Picture(img);
  const uint8_t rows[] = {9, 8, 7, 6};
  // 4 x 1 at 8 bits with stride 4; the record's existing tracker entry is reused.
  ImgFromRows(img, rows, 4, 1, 8, 4, true);
  EXPECT_EQ(MemCount(), 1);
  EXPECT_EQ(Bytes(img), (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(img.PixelBits, 8);
  ImgFree(img);
}

TEST_F(ImgBasicTest, DibRowBytesRoundsToTheAlignment) {
  const struct {
    int32_t width, bits, alignment, bytes;
  } rows[] = {
      {3, 24, 4, 12},   {640, 24, 4, 1920}, {641, 24, 4, 1924}, {-3, 24, 4, 12}, {1, 8, 4, 4},
      {4, 8, 4, 4},     {5, 8, 4, 8},       {3, 15, 4, 8},      {3, 16, 4, 8},   {3, 32, 4, 12},
      {0, 24, 4, 0},    {7, 8, 2, 8},       {7, 8, 1, 7},       {1, 1, 4, 4},    {2, 16, 4, 4},
      {-641, 24, 4, 1924},
  };
  // Bytes are the width's magnitude times bits rounded up to whole bytes, then up to the
  // alignment: 641 x 24 = 1923 bytes becomes 1924; -3 counts as 3; 1 bit still takes 1 byte,
  // padded to 4.
  for (const auto& r : rows) {
    EXPECT_EQ(DibRowBytes(r.width, r.bits, r.alignment), r.bytes)
        << r.width << " x " << r.bits << " bits, alignment " << r.alignment;
  }
}

TEST_F(ImgBasicTest, PalCopyTakesTheFirstThreeBytesOfEachEntry) {
  // Four-byte entries whose fourth bytes (99, 98, 97) must never reach the destination unless the
  // stride is 3.
  const uint8_t src[] = {1, 2, 3, 99, 4, 5, 6, 98, 7, 8, 9, 97};
  const struct {
    bool swap;
    int32_t stride, count;
    std::vector<uint8_t> expected;  // 9 bytes of destination, 0xAA where nothing was written
  } rows[] = {
      {false, 4, 2, {1, 2, 3, 4, 5, 6, 0xAA, 0xAA, 0xAA}},
      {true, 4, 2, {3, 2, 1, 6, 5, 4, 0xAA, 0xAA, 0xAA}},
      {false, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {false, 3, 3, {1, 2, 3, 99, 4, 5, 6, 98, 7}},
      {true, 3, 1, {3, 2, 1, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {false, 4, 0, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
  };
  for (const auto& r : rows) {
    std::vector<uint8_t> dst(9, 0xAA);
    // Reads count entries every stride bytes and writes 3 bytes each, packed; swap reverses the
    // three bytes; with stride 3 the fourth source byte is read as data; count 0 writes nothing.
    PalCopy(r.swap, r.stride, r.count, dst.data(), src);
    EXPECT_EQ(dst, r.expected) << "swap " << r.swap << " stride " << r.stride << " count " << r.count;
  }
}

TEST_F(ImgBasicTest, PalCopyFillsAPaletteFromFourByteColourEntries) {
  std::vector<uint8_t> colours(1024);
  for (size_t i = 0; i < 256; ++i) {
    colours[i * 4] = uint8_t(i);
    colours[i * 4 + 1] = uint8_t(255 - i);
    colours[i * 4 + 2] = 7;
    colours[i * 4 + 3] = 0xFF;
  }
  Qimage img;
  // 256 four-byte colour entries fill the palette, the fourth byte of each dropped.
  PalCopy(false, 4, 256, img.Palette.data(), colours.data());
  EXPECT_EQ(img.Palette[0], (QpalEntry{0, 255, 7}));
  EXPECT_EQ(img.Palette[255], (QpalEntry{255, 0, 7}));
}

}  // namespace
}  // namespace velmora
