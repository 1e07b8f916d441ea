// Drawing an image onto a canvas, and the display palette of palette devices.
#include <cstdint>
#include <cstring>

#include "base/Basic.h"
#include "base/Errors.h"
#include "image/ImgBasic.h"
#include "platform/Platform.h"

namespace velmora {
namespace {

// The logical palette block as the platform's palette maker takes it.
struct LogPalette {
  uint16_t Version;
  uint16_t Count;
  PaletteEntry Entries[256];
};
static_assert(sizeof(LogPalette) == 1028);

constexpr uint16_t kLogPaletteVersion = 0x300;

// What a draw takes on the way and must give back whichever way it ends (a failing conversion
// raises through here).
struct DrawTemporaries {
  DibInfo* Info = nullptr;
  uint8_t* Rows = nullptr;
  Qimage Reduced;

  DrawTemporaries() { ImgInit(Reduced); }
  ~DrawTemporaries() {
    MemFree(Rows);
    ImgFree(Reduced);
    MemFree(Info);
  }
  DrawTemporaries(const DrawTemporaries&) = delete;
  DrawTemporaries& operator=(const DrawTemporaries&) = delete;
};

// A block of `bytes` (a MemBlockBytes count), or none when the count does not fit or the
// tracker refuses it. An empty block is none too, without asking the tracker, which would count
// it an invalid request.
template <typename T>
bool TakeBlock(T*& p, int32_t bytes) {
  if (bytes <= 0) return false;
  return MemAlloc(p, bytes) == kMemOk;
}

}  // namespace

PaletteId DisplayPalette = 0;

void ImgToDibRows(const void* src, void* dst, int32_t width, int32_t height, int32_t pixelBits) {
  const size_t rowBytes = static_cast<size_t>(width) * ((pixelBits + 7) / 8);
  const size_t stride = static_cast<size_t>(DibRowBytes(width, pixelBits, 4));
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dst);
  for (int32_t i = 0; i < height; ++i) {
    std::memcpy(out + static_cast<size_t>(height - 1 - i) * stride, in + static_cast<size_t>(i) * rowBytes, rowBytes);
  }
}

bool DeviceHasPalette(Canvas& canvas) { return canvas.HasPalette(); }

void ImgRealizePalette(const Qpalette& palette, Canvas& canvas) {
  if (!DeviceHasPalette(canvas)) return;
  LogPalette* block = nullptr;
  if (!TakeBlock(block, MemBlockBytes(sizeof(LogPalette)))) return;
  block->Version = kLogPaletteVersion;
  block->Count = 256;
  for (size_t i = 0; i < 256; ++i) {
    // No collapsing: every entry gets a place of its own in the system palette.
    block->Entries[i] = PaletteEntry{palette[i].Red, palette[i].Green, palette[i].Blue, kPaletteNoCollapse};
  }
  if (DisplayPalette != 0) Gfx().DeletePalette(DisplayPalette);
  DisplayPalette = Gfx().CreatePalette(block->Entries);
  if (DisplayPalette != 0) canvas.RealizePalette(DisplayPalette);
  MemFree(block);
}

void ImgDrawRect(Qimage& img, QdrawRect& rect, Canvas& canvas, int32_t x, int32_t y, int32_t reduction) {
  // An attached block could be valid without pixels; there is nothing to draw then either.
  if (!ImgValid(img) || img.Pixels == nullptr) return;
  DrawTemporaries t;
  if (!TakeBlock(t.Info, MemBlockBytes(sizeof(DibInfo)))) return;
  DibInfo& info = *t.Info;
  DibHeader& header = info.header;
  header = DibHeader{};
  header.size = 40;
  header.width = img.Width;
  header.height = -img.Height;
  header.planes = 1;
  // A 15-bit image goes as a 16-bit plain DIB, which the platform reads as 5-5-5.
  header.bitCount = static_cast<uint16_t>(img.PixelBytes * 8);
  header.compression = kBiRgb;
  header.sizeImage = static_cast<uint32_t>(int64_t{img.Width} * img.Height * img.PixelBytes);

  Qimage* drawn = &img;
  DibColourUse use = DibColourUse::Rgb;
  if (DeviceHasPalette(canvas)) {
    // Identity indices into the palette selected on the device.
    for (uint16_t i = 0; i < 256; ++i) std::memcpy(info.colours + 2 * i, &i, sizeof i);
    use = DibColourUse::PaletteIndices;
    if (img.PixelBits != 8) {
      ImgAlloc(t.Reduced, img.Width, img.Height, 8);
      ImgTo8(img, t.Reduced, reduction);
      ImgRealizePalette(t.Reduced.Palette, canvas);
      header.bitCount = 8;
      header.sizeImage = static_cast<uint32_t>(int64_t{t.Reduced.Width} * t.Reduced.Height);
      drawn = &t.Reduced;
    } else {
      // The display palette stands for every 8-bit picture; its own palette is not realized.
      canvas.SelectPalette(DisplayPalette);
    }
  } else {
    if (img.PixelBits == 8) {
      for (size_t i = 0; i < 256; ++i) {
        const RgbQuad q{img.Palette[i].Blue, img.Palette[i].Green, img.Palette[i].Red, 0};
        std::memcpy(info.colours + 4 * i, &q, sizeof q);
      }
    } else if (img.PixelBits == 16) {
      header.compression = kBiBitfields;
      std::memcpy(info.colours, kMasks565.data(), sizeof kMasks565);
    }
  }

  const int32_t w = drawn->Width;
  const int32_t h = drawn->Height;
  if (rect.Left >= w) rect.Left = 0;
  if (rect.Top >= h) rect.Top = 0;
  if (rect.Width <= 0) rect.Width = w;
  if (rect.Height <= 0) rect.Height = h;
  if (int64_t{rect.Left} + rect.Width > w) rect.Width = w - rect.Left;
  if (int64_t{rect.Top} + rect.Height > h) rect.Height = h - rect.Top;

  const int32_t stride = DibRowBytes(w, drawn->PixelBits, 4);
  const void* rows = drawn->Pixels;
  if (w * drawn->PixelBytes != stride) {
    // Rows that are not 4-byte aligned go through an aligned bottom-up copy.
    if (!TakeBlock(t.Rows, MemBlockBytes(stride, h))) return;
    ImgToDibRows(drawn->Pixels, t.Rows, w, h, drawn->PixelBits);
    header.height = h;
    rows = t.Rows;
  }
  const int32_t lines =
      canvas.DrawDib(x, y, rect.Width, rect.Height, rect.Left, h - rect.Height - rect.Top, 0, h, rows, info, use);
  MemFree(t.Rows);
  header.height = -h;

  if (lines == 0) {
    // The second way: a device-independent surface of bottom-up rows copied onto the canvas.
    header.height = h;
    if (!TakeBlock(t.Rows, MemBlockBytes(stride, h))) return;
    ImgToDibRows(drawn->Pixels, t.Rows, w, h, drawn->PixelBits);
    canvas.DrawDibIndirect(x, y, rect.Width, rect.Height, rect.Left, rect.Top, t.Rows, info, use);
  }
}

void ImgDraw(Qimage& img, Canvas& canvas, int32_t x, int32_t y) {
  QdrawRect rect{0, 0, img.Width, img.Height};
  ImgDrawRect(img, rect, canvas, x, y, kReducePlain);
}

}  // namespace velmora
