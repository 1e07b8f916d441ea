// The image buffer: allocation, copies, swaps, and reading rows and platform bitmaps.
#include <cstring>

#include "base/Basic.h"
#include "base/Errors.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace {

// Rounds a bit depth up to whole bytes: 15 gives (15 + 7) / 8 = 2, 24 gives 3 and 8 gives 1.
int32_t BytesOf(int32_t pixelBits) { return (pixelBits + 7) / 8; }

}  // namespace

// The record is cleared on construction and its block is released on destruction.
ScopedImage::ScopedImage() { ImgInit(img); }
ScopedImage::~ScopedImage() { ImgFree(img); }

// Resets every field to an empty 8-bit-less record without releasing anything, so a record that
// still owns a block must go through ImgFree, which releases first and then calls this.
void ImgInit(Qimage& img) {
  img.Pixels = nullptr;
  img.ByteCount = 0;
  img.Width = 0;
  img.Height = 0;
  img.PixelBytes = 0;
  img.PixelBits = 0;
  img.Palette.fill(QpalEntry{});
  img.External = false;
}

// When Pixels does not hold a live block, the stale pointer and format are cleared before MemAlloc
// sees them. The format fields are set only after the allocation returns, so a failed allocation
// does not leave them describing a block that was never made.
void ImgAlloc(Qimage& img, int32_t width, int32_t height, int32_t pixelBits, int32_t tag,
              const std::string& label) {
  Monitored([&] {
    if (!MemAllocated(img.Pixels)) {
      img.Pixels = nullptr;
      img.ByteCount = 0;
      img.Width = 0;
      img.Height = 0;
      img.PixelBytes = 0;
      img.PixelBits = 0;
    }
    // A negative size or a count beyond the signed 32-bit range is an invalid request (-1),
    // never a small wrapped one.
    img.ByteCount = MemBlockBytes(width, height, BytesOf(pixelBits));
    MemAlloc(img.Pixels, img.ByteCount, tag, "(ImgAlloc):" + label);
    img.Width = width;
    img.Height = height;
    // Example: 10 x 4 pixels at 24 bits gives PixelBytes 3 and ByteCount 10 * 4 * 3 = 120.
    img.PixelBytes = BytesOf(pixelBits);
    img.PixelBits = pixelBits;
    img.External = false;
  });
}

void ImgFree(Qimage& img) {
  MemFree(img.Pixels);
  ImgInit(img);
}

bool ImgValid(const Qimage& img) { return MemAllocated(img.Pixels) || img.External; }

// Only the format fields change and nothing is reallocated, so the caller must already hold enough
// bytes. ByteCount follows the new size only for external pixels; an owned block keeps the size it
// was allocated with.
void ImgSetFormat(Qimage& img, int32_t width, int32_t height, int32_t pixelBits) {
  img.Width = width;
  img.Height = height;
  img.PixelBits = pixelBits;
  img.PixelBytes = BytesOf(pixelBits);
  if (img.External) img.ByteCount = width * height * img.PixelBytes;
}

// Copies the dimensions and depth only; pixels, palette, ByteCount and External stay as they were.
void ImgCopyFormat(const Qimage& src, Qimage& dst) {
  if (&src == &dst) return;
  dst.Width = src.Width;
  dst.Height = src.Height;
  dst.PixelBytes = src.PixelBytes;
  dst.PixelBits = src.PixelBits;
}

// Reallocates dst to src's format and copies Width * Height * PixelBytes bytes. A copy onto itself
// is skipped.
void ImgCopyPixels(const Qimage& src, Qimage& dst) {
  Monitored([&] {
    if (&src == &dst) return;
    ImgAlloc(dst, src.Width, src.Height, src.PixelBits);
    std::memcpy(dst.Pixels, src.Pixels, static_cast<size_t>(src.Width) * src.Height * src.PixelBytes);
  });
}

// The palette goes across only for 8-bit sources; at any other depth dst keeps its own palette.
void ImgCopyPalette(const Qimage& src, Qimage& dst) {
  Monitored([&] {
    if (&src == &dst || src.PixelBits != 8) return;
    dst.Palette = src.Palette;
  });
}

// Format, then pixels (which reallocate dst to that format), then palette.
void ImgCopy(const Qimage& src, Qimage& dst) {
  if (&src == &dst) return;
  ImgCopyFormat(src, dst);
  ImgCopyPixels(src, dst);
  ImgCopyPalette(src, dst);
}

// Every field is exchanged, including External and the palette, so each record keeps a block
// together with the format that describes it.
void ImgSwap(Qimage& a, Qimage& b) {
  Monitored([&] {
    MemSwap(a.Pixels, b.Pixels);
    std::swap(a.Pixels, b.Pixels);
    std::swap(a.ByteCount, b.ByteCount);
    std::swap(a.Width, b.Width);
    std::swap(a.Height, b.Height);
    std::swap(a.PixelBytes, b.PixelBytes);
    std::swap(a.PixelBits, b.PixelBits);
    std::swap(a.Palette, b.Palette);
    std::swap(a.External, b.External);
  });
}

// Reallocates img and copies rows of rowStride bytes each. With topDown false the source is
// bottom-up, so source row i lands in row height - 1 - i; with height 3, row 0 goes to row 2.
void ImgFromRows(Qimage& img, const void* rows, int32_t width, int32_t height, int32_t pixelBits,
                 int32_t rowStride, bool topDown) {
  Monitored([&] {
    ImgAlloc(img, width, height, pixelBits);
    const size_t rowBytes = static_cast<size_t>(img.Width) * img.PixelBytes;
    const auto* source = static_cast<const uint8_t*>(rows);
    // One block copy is possible only when the rows carry no padding and are already top-down.
    // Example: 10 pixels at 24 bits make 30-byte rows, but a stride padded to 32 forces the
    // row-by-row path.
    if (static_cast<int64_t>(rowBytes) == rowStride && topDown) {
      std::memcpy(img.Pixels, source, static_cast<size_t>(height) * rowBytes);
      return;
    }
    for (int32_t i = 0; i < height; ++i) {
      const int32_t target = topDown ? i : height - 1 - i;
      std::memcpy(img.Pixels + static_cast<size_t>(target) * rowBytes,
                  source + static_cast<ptrdiff_t>(i) * rowStride, rowBytes);
    }
  });
}

// Each entry reads entryStride bytes but writes 3, so dst must hold 3 * count bytes. With
// swapRedBlue the first and third bytes trade places.
void PalCopy(bool swapRedBlue, int32_t entryStride, int32_t count, void* dst, const void* src) {
  auto* out = static_cast<uint8_t*>(dst);
  const auto* in = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i, out += 3, in += entryStride) {
    if (swapRedBlue) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    } else {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
}

}  // namespace velmora
