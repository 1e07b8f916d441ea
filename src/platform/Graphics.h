// The graphics half of the port: bitmaps, drawing surfaces (canvases), device-independent
// rows, palettes and text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

// Right and bottom are exclusive.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct TextSize {
  int32_t cx = 0;
  int32_t cy = 0;
};

// A colour as 0x00BBGGRR.
using Colour = uint32_t;
constexpr Colour Rgb(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<Colour>(red) | (static_cast<Colour>(green) << 8) |
         (static_cast<Colour>(blue) << 16);
}
constexpr uint8_t RedOf(Colour c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(Colour c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(Colour c) { return static_cast<uint8_t>(c >> 16); }

struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};
static_assert(sizeof(RgbQuad) == 4);

// Header of a device-independent bitmap, laid out as the 40-byte Windows header. A negative
// height means top-down rows; rows are 4-byte aligned.
struct DibHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
static_assert(sizeof(DibHeader) == 40);

// Bytes of one row of `width` pixels of `pixelBits` bits (whole bytes each), padded to a
// multiple of `alignment` (a power of two): DIB rows take 4, device bitmap rows 2. The sign of
// the width is ignored, as a DIB header's may carry one.
constexpr int32_t DibRowBytes(int32_t width, int32_t pixelBits, int32_t alignment) {
  const int32_t bytes = (width < 0 ? -width : width) * ((pixelBits + 7) / 8);
  return (bytes + alignment - 1) & ~(alignment - 1);
}

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Header plus a 1024-byte colour area: 256 colour entries, three bit-field masks (red, green,
// blue) or 256 16-bit indices into the surface's selected palette. 1064 bytes, as the Windows
// BITMAPINFO with a full colour table.
struct DibInfo {
  DibHeader header;
  uint8_t colours[1024];
};
static_assert(sizeof(DibInfo) == 1064);

enum class DibColourUse : uint32_t { Rgb = 0, PaletteIndices = 1 };

// Where red, green and blue lie in a 16-bit pixel: the two layouts displays use.
using ChannelMasks = std::array<uint32_t, 3>;
constexpr ChannelMasks kMasks565{0xF800, 0x07E0, 0x001F};
constexpr ChannelMasks kMasks555{0x7C00, 0x03E0, 0x001F};

// What a bitmap object says of itself: size, depth, its own row length, for 16 bits where its
// channels lie (all 0 when the system does not say) and, for a bitmap whose pixels sit in
// memory as bottom-up 4-byte aligned rows, their address.
struct BitmapShape {
  int32_t width = 0;
  int32_t height = 0;
  int32_t widthBytes = 0;
  int32_t bitsPixel = 0;
  ChannelMasks channelMasks{};
  const uint8_t* bits = nullptr;
};

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
};
constexpr uint8_t kPaletteNoCollapse = 4;

using PaletteId = uintptr_t;  // 0 = none

class Bitmap;

// A drawing surface: a bitmap's canvas, the show's image control, a window.
class Canvas {
 public:
  virtual ~Canvas() = default;

  // Device capabilities.
  virtual int32_t BitsPerPixel() = 0;
  virtual bool HasPalette() = 0;  // a palette device: pixels are indices into a selected palette

  virtual Rect ClipRect() = 0;
  virtual void FillRect(const Rect& r, Colour c) = 0;  // solid fill, clipped
  // Plain copy of a rectangle of another canvas to a rectangle of this one, clipped.
  virtual void CopyRect(const Rect& dst, Canvas& src, const Rect& srcRect) = 0;
  virtual void Draw(int32_t x, int32_t y, Bitmap& bitmap) = 0;

  // Text: the font height is a cell height in pixels (internal leading included). Text is
  // drawn without a background box, its top-left corner at (x, y).
  virtual void SetFont(const std::string& name, int32_t cellHeight, bool bold) = 0;
  virtual TextSize TextExtent(const std::string& text) = 0;
  virtual void TextOut(int32_t x, int32_t y, const std::string& text, Colour c) = 0;

  // Draws scan lines [startScan, startScan + numScans) of a DIB. (x, y, width, height) is the
  // destination; (srcX, srcY) the source corner in DIB coordinates (y counted from the
  // bottom row). Returns the number of lines drawn, 0 on failure.
  virtual int32_t DrawDib(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                          int32_t srcY, int32_t startScan, int32_t numScans, const void* rows,
                          const DibInfo& info, DibColourUse use) = 0;
  // The second way of drawing a DIB, through an intermediate device-independent surface;
  // (left, top) is the source corner counted from the top row. False when it cannot be made.
  virtual bool DrawDibIndirect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t left,
                               int32_t top, const void* rows, const DibInfo& info,
                               DibColourUse use) = 0;

  // Palette devices: select a palette (forced to the background) and realize it, with the
  // system colours released and restored as a full-palette realization needs.
  virtual void SelectPalette(PaletteId palette) = 0;
  virtual void RealizePalette(PaletteId palette) = 0;
};

// A device-dependent bitmap in the screen's pixel format.
class Bitmap {
 public:
  virtual ~Bitmap() = default;
  virtual int32_t Width() = 0;
  virtual int32_t Height() = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual bool Empty() = 0;
  virtual Canvas& GetCanvas() = 0;

  // The bitmap object; false when it cannot be read.
  virtual bool Describe(BitmapShape& shape) = 0;
  // Copies the pixels as top-down rows of widthBytes bytes; returns the bytes copied, 0 on
  // failure.
  virtual int32_t ReadBits(int32_t byteCount, void* dst) = 0;
  // Copies lines as bottom-up 4-byte aligned rows at info.header.bitCount bits, filling the
  // colour area for 8 bits; returns the lines copied, 0 on failure.
  virtual int32_t ReadDibRows(int32_t lines, void* dst, DibInfo& info) = 0;
  // Reads the colour table of an 8-bit bitmap; returns the entries read.
  virtual int32_t ReadColourTable(RgbQuad* table, int32_t count) = 0;
};

class GraphicsPort {
 public:
  virtual ~GraphicsPort() = default;
  virtual std::unique_ptr<Bitmap> CreateBitmap() = 0;  // empty, in the screen's format
  virtual PaletteId CreatePalette(const PaletteEntry (&entries)[256]) = 0;  // 0 on failure
  virtual void DeletePalette(PaletteId palette) = 0;
};

}  // namespace velmora
