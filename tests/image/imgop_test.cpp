/*
 * Checks the image-operation framework. ImgOpInit fills a QimgOpInfo descriptor for a numbered
 * kind, and ImgOpWorkFormat maps a source pixel format to that kind's working format. ImgOpBegin
 * and ImgOpEnd bracket a run held in a QimgOpRun. Begin decides whether the operation reads and
 * writes the caller's records directly or goes through the run's Temporary record, fills in the
 * byte and pixel counts, and sets flags telling End whether to swap the temporary back, free it,
 * or copy pixels or palette. Tests stand in for the operation by writing into OutputData between
 * the two calls, and use MemCount and MonDepth to check tracked blocks after success and failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "image/ImageTestSupport.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace {

using test::Raised;

class ImgOpTest : public test::PlatformTest {};

// ---- Descriptors ------------------------------------------------------------------------------

using Formats = std::array<int32_t, 6>;
// Six working formats, one for each source format in the order 8, 15, 16, 24 and 32 bits, plus a
// last slot for any other format. kAll24 sends everything to 24, kEight keeps only 8, and
// kIdentity keeps each listed format as itself.
constexpr Formats kAll24 = {24, 24, 24, 24, 24, 24};
constexpr Formats kEight = {8, 24, 24, 24, 24, 24};
constexpr Formats kIdentity = {8, 15, 16, 24, 32, 24};
constexpr Formats kEightSixteen = {8, 24, 16, 24, 24, 24};

// One row of the expected descriptor table. Every kind listed in kinds must get these formats,
// flags and ranges from ImgOpInit. Range applies to each of the first paramCount parameters, and
// every later slot must be zero.
struct KindRow {
  std::vector<int32_t> kinds;
  Formats formats;
  bool inPlace;
  bool paletteOnly;
  int32_t paramCount;
  QimgOpRange range;
  bool convertTarget;
  bool raiseToTarget;
};

// Built once. Every number 0 .. 42 must appear in exactly one row, which
// DescriptorTableCoversEveryKind checks by collecting and sorting the kinds it meets.
const std::vector<KindRow>& Kinds() {
  static const std::vector<KindRow> rows = {
      {{0, 6, 33, 34, 35}, kAll24, true, false, 0, {}, false, false},
      {{1, 3, 5}, kEight, true, true, 3, {-100, 100, 0}, false, false},
      {{2, 8, 9, 11, 27, 28, 31, 38}, kAll24, false, false, 0, {}, false, false},
      {{4}, kEight, false, false, 1, {1, 10, 1}, false, false},
      {{7}, kAll24, false, false, 1, {1, 254, 1}, false, false},
      {{10, 15, 42}, kEight, true, true, 0, {}, false, false},
      {{12, 17, 39}, kEight, true, false, 0, {}, false, false},
      {{13, 18}, kIdentity, true, false, 0, {}, false, false},
      {{14}, kEight, true, true, 3, {0.01, 5, 1}, false, false},
      {{16}, kEight, true, true, 1, {-180, 180, 0}, false, false},
      {{19}, kEightSixteen, true, true, 0, {}, false, false},
      {{20, 21, 22}, kAll24, true, false, 3, {1, 100, 1}, false, false},
      {{23}, kAll24, false, false, 1, {1, 7, 1}, false, false},
      {{24}, kAll24, true, false, 2, {2, 64, 2}, false, false},
      {{25}, kEight, true, true, 3, {1, 255, 1}, false, false},
      {{26}, kEight, true, true, 1, {-100, 100, 0}, false, false},
      {{29}, kEight, true, true, 3, {128, 255, 1}, false, false},
      {{30}, kIdentity, true, true, 0, {}, false, false},
      {{32}, kEight, true, true, 3, {255, 255, 0}, false, false},
      {{36}, kIdentity, false, false, 0, {}, true, false},
      {{37, 40}, kEight, false, false, 0, {}, false, false},
      {{41}, kIdentity, false, false, 0, {}, false, true},
      // Numbers outside 0 .. 42 take kind 0's settings.
      {{-1, -2, -1000, 43, 44, 100, 2147483647}, kAll24, true, false, 0, {}, false, false},
  };
  return rows;
}

// Compares every field ImgOpInit fills. Both size limits must be {4, 4096} for every kind. All 16
// parameter slots are checked, so slots past ParamCount must come back equal to a default
// QimgOpRange.
void ExpectDescriptor(const QimgOpInfo& info, int32_t kind, const KindRow& row) {
  SCOPED_TRACE("kind " + std::to_string(kind));
  EXPECT_EQ(info.Kind, kind);
  for (const auto& limit : info.SizeLimits) EXPECT_EQ(limit, (std::array<int32_t, 2>{4, 4096}));
  EXPECT_EQ(info.WorkFormats, row.formats);
  EXPECT_EQ(info.InPlace, row.inPlace);
  EXPECT_EQ(info.PaletteOnly, row.paletteOnly);
  EXPECT_EQ(info.ParamCount, row.paramCount);
  // HasParams is not stored in the row; it must follow from paramCount being above zero.
  EXPECT_EQ(info.HasParams, row.paramCount > 0);
  for (int32_t i = 0; i < 16; ++i) {
    const QimgOpRange want = i < row.paramCount ? row.range : QimgOpRange{};
    EXPECT_EQ(info.Params[size_t(i)].Minimum, want.Minimum) << "parameter " << i;
    EXPECT_EQ(info.Params[size_t(i)].Maximum, want.Maximum) << "parameter " << i;
    EXPECT_EQ(info.Params[size_t(i)].Default, want.Default) << "parameter " << i;
  }
  EXPECT_EQ(info.ConvertTarget, row.convertTarget);
  EXPECT_EQ(info.RaiseToTarget, row.raiseToTarget);
}

TEST_F(ImgOpTest, DescriptorTableCoversEveryKind) {
  std::vector<int32_t> seen;
  for (const KindRow& row : Kinds()) {
    for (int32_t kind : row.kinds) {
      QimgOpInfo info;
      info.ParamCount = 99;  // whatever the record held before is replaced
      // A non-zero last slot, so ExpectDescriptor proves that ImgOpInit also clears the slots a
      // kind does not use.
      info.Params[15] = {7, 7, 7};
      ImgOpInit(info, kind);
      ExpectDescriptor(info, kind, row);
      // Numbers outside 0 .. 42 are checked against kind 0's settings but kept out of the coverage
      // list.
      if (kind >= 0 && kind <= 42) seen.push_back(kind);
    }
  }
  std::sort(seen.begin(), seen.end());
  std::vector<int32_t> all(43);
  for (int32_t k = 0; k <= 42; ++k) all[size_t(k)] = k;
  EXPECT_EQ(seen, all) << "every kind 0 .. 42 appears once in the table";
}

TEST_F(ImgOpTest, WorkFormatOfASourceFormat) {
  QimgOpInfo info;
  // Kind 19 uses kEightSixteen, so only 8 and 16 bits keep their own format. For example, 15 and
  // 32 bits map to 24, and so do 12, 0 and 1, which are not among the listed formats.
  ImgOpInit(info, 19);
  const struct {
    int32_t bits, work;
  } rows[] = {{8, 8}, {15, 24}, {16, 16}, {24, 24}, {32, 24}, {12, 24}, {0, 24}, {1, 24}};
  for (const auto& r : rows) EXPECT_EQ(ImgOpWorkFormat(info, r.bits), r.work) << r.bits;
}

// ---- Runs -------------------------------------------------------------------------------------

TEST_F(ImgOpTest, ResampleOnTheSameTwentyFourBitRecordBuildsInTheTemporaryAndSwapsAtTheEnd) {
  // 3x2 at 24 bits is 9 bytes per row and 18 in all. Resampling to 5x4 gives 15 bytes per row and
  // 60 in all, the sizes checked below.
  Qimage img;
  test::ImageFromBytes(img, 3, 2, 24, std::vector<uint8_t>(18, 0x11));
  QimgOpInfo info;
  ImgOpInit(info, kOpResample);
  QimgOpRun run;
  // Source and destination are the same record and this kind may not work in place. The result
  // therefore goes to run.Temporary, allocated at the new size, and End swaps it back; that is why
  // two blocks are tracked here.
  ImgOpBegin(info, run, &img, &img, 5, 4);

  EXPECT_EQ(run.Input, &img);
  EXPECT_EQ(run.Output, &run.Temporary);
  EXPECT_TRUE(run.SwapBack);
  EXPECT_TRUE(run.FreeTemporary);
  EXPECT_FALSE(run.CopyPixelsAtEnd);
  EXPECT_FALSE(run.CopyPaletteAtEnd);
  ASSERT_TRUE(ImgValid(run.Temporary));
  EXPECT_EQ(run.Temporary.Width, 5);
  EXPECT_EQ(run.Temporary.Height, 4);
  EXPECT_EQ(run.Temporary.PixelBits, 24);
  EXPECT_EQ(img.Width, 3) << "the input is untouched until the end";
  // Sizes.
  EXPECT_EQ(run.InputRowBytes, 9);
  EXPECT_EQ(run.InputBytes, 18);
  EXPECT_EQ(run.OutputRowBytes, 15);
  EXPECT_EQ(run.OutputBytes, 60);
  EXPECT_EQ(run.InputPixels, 6);
  EXPECT_EQ(run.OutputPixels, 20);
  // For a kind that is not palette-only, the counts are pixel counts and equal InputPixels and
  // OutputPixels; compare the palette-only test, where they are 256.
  EXPECT_EQ(run.InputCount, 6);
  EXPECT_EQ(run.OutputCount, 20);
  EXPECT_EQ(run.InputDataBytes, 18);
  EXPECT_EQ(run.OutputDataBytes, 60);
  EXPECT_EQ(run.NewWidth, 5);
  EXPECT_EQ(run.NewHeight, 4);
  EXPECT_EQ(run.InputData, img.Pixels);
  EXPECT_EQ(run.OutputData, run.Temporary.Pixels);
  EXPECT_EQ(MemCount(), 2);

  // The operation writes its result.
  std::memset(run.OutputData, 0x42, size_t(run.OutputBytes));
  // Saved before End, because End moves this block into img and clears Temporary.Pixels.
  uint8_t* const result = run.Temporary.Pixels;
  ImgOpEnd(run);

  EXPECT_EQ(img.Pixels, result);
  EXPECT_EQ(img.Width, 5);
  EXPECT_EQ(img.Height, 4);
  EXPECT_EQ(img.PixelBits, 24);
  EXPECT_EQ(test::ImageBytes(img), std::vector<uint8_t>(60, 0x42));
  ASSERT_EQ(MemCount(), 1) << "the old block is released";
  EXPECT_EQ(MemEntryAt(0).Owner, &img.Pixels);
  EXPECT_EQ(MemEntryAt(0).Data, img.Pixels);
  EXPECT_EQ(run.Temporary.Pixels, nullptr);
  ImgFree(img);
}

// For formats other than 24 bits, resampling in place first converts the source into Temporary as
// 24 bits. It then re-sizes img itself to 4x3 at 24 bits (36 bytes) and uses it as the output, so
// no swap is needed and End only frees the temporary.
TEST_F(ImgOpTest, ResampleInPlaceOfOtherFormatsConvertsIntoTheTemporaryAndResizesTheRecord) {
  const struct {
    int32_t bits;
    std::vector<uint8_t> pixels;     // two pixels
    std::vector<uint8_t> converted;  // as 24 bits
  } rows[] = {
      {8, {5, 0}, {1, 2, 3, 0, 0, 0}},
      {15, {0xFF, 0x7F, 0x21, 0x04}, {248, 248, 248, 8, 8, 8}},
      {16, {0xFF, 0xFF, 0x20, 0x00}, {248, 252, 248, 0, 4, 0}},
      {32, {1, 2, 3, 0xAB, 4, 5, 6, 0xCD}, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.bits) + "-bit");
    Qimage img;
    test::ImageFromBytes(img, 2, 1, r.bits, r.pixels);
    // Index 5 is the first pixel of the 8-bit row, so its 24-bit conversion is expected to be this
    // entry, {1, 2, 3}.
    img.Palette[5] = {1, 2, 3};
    QimgOpInfo info;
    ImgOpInit(info, kOpResample);
    QimgOpRun run;
    ImgOpBegin(info, run, &img, &img, 4, 3);

    ASSERT_EQ(run.Input, &run.Temporary);
    EXPECT_EQ(run.Output, &img);
    EXPECT_TRUE(run.FreeTemporary);
    EXPECT_FALSE(run.SwapBack);
    EXPECT_FALSE(run.CopyPaletteAtEnd) << "the input is the 24-bit copy";
    EXPECT_EQ(run.Temporary.PixelBits, 24);
    EXPECT_EQ(test::ImageBytes(run.Temporary), r.converted);
    EXPECT_EQ(img.Width, 4);
    EXPECT_EQ(img.Height, 3);
    EXPECT_EQ(img.PixelBits, 24);
    EXPECT_EQ(img.ByteCount, 36);
    // Six bytes: two pixels of the 24-bit copy, not a row of the original record.
    EXPECT_EQ(run.InputRowBytes, 6);
    EXPECT_EQ(run.OutputBytes, 36);
    EXPECT_EQ(run.OutputData, img.Pixels);
    EXPECT_EQ(MemCount(), 2);

    ImgOpEnd(run);
    EXPECT_EQ(MemCount(), 1) << "the temporary is released";
    EXPECT_EQ(run.Temporary.Pixels, nullptr);
    EXPECT_EQ(img.Width, 4);
    EXPECT_EQ(img.Height, 3);
    ImgFree(img);
  }
}

// Mirror may work in place, and at 8 and 24 bits Begin uses img for both sides without allocating
// anything. Only the 8-bit case asks End to copy the palette, which here is the record's own.
TEST_F(ImgOpTest, MirrorInPlaceWorksDirectlyOnEightAndTwentyFourBitRecords) {
  for (int32_t bits : {8, 24}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit");
    Qimage img;
    test::ImageFromBytes(img, 3, 2, bits, std::vector<uint8_t>(size_t(3 * 2 * bits / 8), 9));
    img.Palette[9] = {4, 5, 6};
    uint8_t* const block = img.Pixels;
    QimgOpInfo info;
    ImgOpInit(info, kOpMirror);
    QimgOpRun run;
    ImgOpBegin(info, run, &img, &img);
    EXPECT_EQ(run.Input, &img);
    EXPECT_EQ(run.Output, &img);
    EXPECT_FALSE(run.FreeTemporary);
    EXPECT_FALSE(run.SwapBack);
    EXPECT_FALSE(run.CopyPixelsAtEnd);
    EXPECT_EQ(run.CopyPaletteAtEnd, bits == 8);
    EXPECT_EQ(run.NewWidth, 3);
    EXPECT_EQ(run.NewHeight, 2);
    EXPECT_EQ(run.InputData, block);
    EXPECT_EQ(run.OutputData, block);
    EXPECT_EQ(run.Temporary.Pixels, nullptr);
    EXPECT_EQ(MemCount(), 1);
    ImgOpEnd(run);
    EXPECT_EQ(img.Pixels, block);
    EXPECT_EQ(img.PixelBits, bits);
    // The palette survives End unchanged when the record is its own output.
    EXPECT_EQ(img.Palette[9], (QpalEntry{4, 5, 6}));
    EXPECT_EQ(MemCount(), 1);
    ImgFree(img);
  }
}

TEST_F(ImgOpTest, NilDestinationForAKindThatMayNotWorkInPlaceFails) {
  Qimage img;
  test::ImageFromBytes(img, 2, 1, 24, {1, 2, 3, 4, 5, 6});
  QimgOpInfo info;
  ImgOpInit(info, kOpResample);
  QimgOpRun run;
  // Failure must leave Input and Output null, allocate nothing and leave MonDepth at 0.
  EXPECT_EQ(Raised([&] { ImgOpBegin(info, run, &img, nullptr, 4, 4); }), "Cannot initialize image function.");
  EXPECT_EQ(run.Input, nullptr);
  EXPECT_EQ(run.Output, nullptr);
  EXPECT_EQ(MemCount(), 1);
  EXPECT_EQ(MonDepth(), 0);
  // Also with no source at all: the destination is checked first.
  EXPECT_EQ(Raised([&] { ImgOpBegin(info, run, nullptr, nullptr, 4, 4); }), "Cannot initialize image function.");
  ImgFree(img);
}

// A null destination for an in-place kind makes the source the output. A 32-bit source ends up at
// 24 bits and still owns a single block.
TEST_F(ImgOpTest, NilDestinationForAnInPlaceKindWorksOnTheSource) {
  for (int32_t bits : {24, 32}) {
    Qimage img;
    test::ImageFromBytes(img, 2, 1, bits, std::vector<uint8_t>(size_t(2 * bits / 8), 1));
    QimgOpInfo info;
    ImgOpInit(info, kOpMirror);
    QimgOpRun run;
    EXPECT_EQ(Raised([&] { ImgOpBegin(info, run, &img, nullptr); }), "(none)");
    EXPECT_EQ(run.Output, &img) << bits;
    ImgOpEnd(run);
    EXPECT_EQ(img.PixelBits, 24);
    EXPECT_EQ(MemCount(), 1);
    ImgFree(img);
  }
}

// With no source, Begin leaves every run field empty. End on that run then touches nothing and
// allocates nothing.
TEST_F(ImgOpTest, NilSourceLeavesTheRunEmpty) {
  Qimage dst;
  QimgOpInfo info;
  ImgOpInit(info, kOpMirror);
  QimgOpRun run;
  EXPECT_EQ(Raised([&] { ImgOpBegin(info, run, nullptr, &dst, 3, 3); }), "(none)");
  EXPECT_EQ(run.Input, nullptr);
  EXPECT_EQ(run.Output, nullptr);
  EXPECT_EQ(run.NewWidth, 0);
  EXPECT_EQ(run.InputData, nullptr);
  EXPECT_EQ(Raised([&] { ImgOpEnd(run); }), "(none)");
  EXPECT_EQ(MemCount(), 0);
}

// Kind 10 is palette-only. On an 8-bit source the operation's data are the 256 palette entries of
// 3 bytes each (768 bytes). The pixel indices reach the destination unchanged at End, and the
// destination's palette holds the result.
TEST_F(ImgOpTest, PaletteOnlyKindUsesThePalettesAsDataAndCopiesPixelsAtTheEnd) {
  Qimage src, dst;
  test::ImageFromBytes(src, 3, 2, 8, {0, 1, 2, 3, 4, 5});
  for (size_t i = 0; i < 256; ++i) src.Palette[i] = {uint8_t(i), 0, 0};
  QimgOpInfo info;
  ImgOpInit(info, 10);
  QimgOpRun run;
  ImgOpBegin(info, run, &src, &dst);
  EXPECT_EQ(run.InputCount, 256);
  EXPECT_EQ(run.OutputCount, 256);
  EXPECT_EQ(run.InputDataBytes, 768);
  EXPECT_EQ(run.OutputDataBytes, 768);
  EXPECT_EQ(run.InputData, reinterpret_cast<uint8_t*>(src.Palette.data()));
  EXPECT_EQ(run.OutputData, reinterpret_cast<uint8_t*>(dst.Palette.data()));
  EXPECT_TRUE(run.CopyPixelsAtEnd);
  EXPECT_TRUE(run.CopyPaletteAtEnd);
  EXPECT_EQ(run.InputPixels, 6) << "the pixel sizes are still filled in";
  EXPECT_EQ(dst.PixelBits, 8);
  // The operation rewrites the palette.
  for (int32_t i = 0; i < 768; ++i) run.OutputData[i] = uint8_t(255 - run.InputData[i]);
  ImgOpEnd(run);
  EXPECT_EQ(test::ImageBytes(dst), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(dst.Palette[3], (QpalEntry{252, 255, 255})) << "the operation's palette, not the source's";
  // Two blocks remain: the source's pixels and the destination's copy of them.
  EXPECT_EQ(MemCount(), 2);
  ImgFree(src);
  ImgFree(dst);
}

// A 24-bit record has no palette in use, so the same kind works on the pixel bytes themselves: two
// pixels and six bytes, with nothing copied at End.
TEST_F(ImgOpTest, PaletteOnlyKindWorksOnThePixelsOfOtherFormats) {
  Qimage src;
  test::ImageFromBytes(src, 2, 1, 24, {1, 2, 3, 4, 5, 6});
  QimgOpInfo info;
  ImgOpInit(info, 10);
  QimgOpRun run;
  ImgOpBegin(info, run, &src, &src);
  EXPECT_EQ(run.InputData, src.Pixels);
  EXPECT_EQ(run.InputCount, 2);
  EXPECT_EQ(run.InputDataBytes, 6);
  EXPECT_FALSE(run.CopyPixelsAtEnd);
  EXPECT_FALSE(run.CopyPaletteAtEnd);
  ImgOpEnd(run);
  ImgFree(src);
}

// A kind that may not work in place, on an 8-bit record: the result is built in the temporary,
// which has no palette of its own; the palette is copied into it before the swap.
TEST_F(ImgOpTest, PaletteReachesTheCallerThroughTheSwap) {
  Qimage img;
  test::ImageFromBytes(img, 2, 2, 8, {1, 1, 1, 1});
  for (size_t i = 0; i < 256; ++i) img.Palette[i] = {uint8_t(i), uint8_t(i / 2), 3};
  const Qpalette palette = img.Palette;
  QimgOpInfo info;
  // Kind 37 may not work in place and keeps 8 bits, so Begin builds a 3x1 8-bit temporary and
  // swaps it back at End.
  ImgOpInit(info, 37);
  QimgOpRun run;
  ImgOpBegin(info, run, &img, &img, 3, 1);
  ASSERT_EQ(run.Output, &run.Temporary);
  EXPECT_TRUE(run.SwapBack);
  EXPECT_TRUE(run.CopyPaletteAtEnd);
  EXPECT_EQ(run.Temporary.PixelBits, 8);
  std::memcpy(run.OutputData, "\x07\x08\x09", 3);
  ImgOpEnd(run);
  EXPECT_EQ(test::ImageBytes(img), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(img.Width, 3);
  EXPECT_EQ(img.Height, 1);
  // Because the palette is copied into the temporary before the swap, img ends with the palette
  // saved before Begin.
  EXPECT_EQ(img.Palette, palette);
  EXPECT_EQ(MemCount(), 1);
  ImgFree(img);
}

// Kind 36 has ConvertTarget and kIdentity formats. The 8-bit destination is converted to the
// 16-bit source's format before it becomes the output, while the source is read directly.
TEST_F(ImgOpTest, ConvertTargetBringsTheDestinationToTheWorkingFormat) {
  Qimage src, dst;
  test::ImageFromBytes(src, 2, 1, 16, {0, 0, 0, 0});
  test::ImageFromBytes(dst, 2, 1, 8, {1, 2});
  dst.Palette[1] = {255, 255, 255};
  // Entries 1 and 2 are the ones dst's two pixels index, so the converted bytes checked below come
  // from them.
  dst.Palette[2] = {0x12, 0x34, 0x56};
  QimgOpInfo info;
  ImgOpInit(info, 36);
  QimgOpRun run;
  ImgOpBegin(info, run, &src, &dst, 2, 1);
  EXPECT_EQ(run.Input, &src);
  EXPECT_EQ(run.Output, &dst);
  EXPECT_EQ(dst.PixelBits, 16);
  // The destination's own pixels were converted (8 -> 16) before it was taken as the output.
  EXPECT_EQ(test::ImageBytes(dst), (std::vector<uint8_t>{0xFF, 0xFF, 0xA2, 0x51}));
  ImgOpEnd(run);
  ImgFree(src);
  ImgFree(dst);
}

// Kind 41 has RaiseToTarget and kIdentity formats, so each record starts in its own format and the
// lower of the two is converted up to the higher.
TEST_F(ImgOpTest, RaiseToTargetTakesTheHigherOfTheTwoFormats) {
  {
    // Destination higher: the source is converted up to it.
    Qimage src, dst;
    test::ImageFromBytes(src, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    test::ImageFromBytes(dst, 2, 1, 32, std::vector<uint8_t>(8, 0));
    QimgOpInfo info;
    ImgOpInit(info, 41);
    QimgOpRun run;
    ImgOpBegin(info, run, &src, &dst, 2, 1);
    // The 24-bit source is copied up to 32 bits in Temporary, with the fourth byte of each pixel
    // zero; the destination is left as it was.
    ASSERT_EQ(run.Input, &run.Temporary);
    EXPECT_EQ(run.Temporary.PixelBits, 32);
    EXPECT_EQ(test::ImageBytes(run.Temporary), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
    EXPECT_EQ(dst.PixelBits, 32);
    ImgOpEnd(run);
    // After End frees the temporary, only the two records' blocks are tracked.
    EXPECT_EQ(MemCount(), 2);
    ImgFree(src);
    ImgFree(dst);
  }
  {
    // Destination lower: it is converted up in place.
    Qimage src, dst;
    test::ImageFromBytes(src, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    test::ImageFromBytes(dst, 2, 1, 15, {0xFF, 0x7F, 0x00, 0x00});
    QimgOpInfo info;
    ImgOpInit(info, 41);
    QimgOpRun run;
    ImgOpBegin(info, run, &src, &dst, 2, 1);
    // Here the source already has the higher format and is read directly, so no temporary is made.
    EXPECT_EQ(run.Input, &src);
    EXPECT_EQ(run.Output, &dst);
    EXPECT_EQ(dst.PixelBits, 24);
    EXPECT_EQ(test::ImageBytes(dst), (std::vector<uint8_t>{248, 248, 248, 0, 0, 0}));
    ImgOpEnd(run);
    EXPECT_EQ(MemCount(), 2);
    ImgFree(src);
    ImgFree(dst);
  }
}

TEST_F(ImgOpTest, FailureInsideBeginReleasesWhatItTook) {
  // A 32-bit record resampled in place to width 0: the 24-bit copy is made, then the record
  // cannot be re-sized; the copy is released and the record keeps its block.
  Qimage img;
  test::ImageFromBytes(img, 2, 1, 32, std::vector<uint8_t>(8, 1));
  uint8_t* const block = img.Pixels;
  QimgOpInfo info;
  ImgOpInit(info, kOpResample);
  QimgOpRun run;
  // Width 0 makes the re-size request fail, and the message is the allocator's.
  EXPECT_EQ(Raised([&] { ImgOpBegin(info, run, &img, &img, 0, 3); }), "Invalid memory request.");
  EXPECT_EQ(MemCount(), 1);
  EXPECT_EQ(MemEntryAt(0).Data, block);
  EXPECT_EQ(img.Pixels, block);
  EXPECT_EQ(MonDepth(), 0);
  ImgFree(img);
  // Freeing the record leaves nothing tracked, which shows the failed Begin kept no block of its
  // own.
  EXPECT_EQ(MemCount(), 0);
}

}  // namespace
}  // namespace velmora
