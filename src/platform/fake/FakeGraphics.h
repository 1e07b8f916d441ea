// The graphics port in memory, for tests: bitmaps and canvases that hold real pixel bytes, so
// that a test checks what was drawn rather than which calls were made. Deterministic: no
// fonts of the system, no display, no randomness.
//
// Pixel formats of a surface (the bytes a test reads with Row):
//   8   one byte, an index; read through the surface's own colour table when it has one, else
//       through the palette last realized on the device, else black
//   15  little-endian word x-5-5-5 (red bits 10-14, green 5-9, blue 0-4); reported as 16 bits
//       per pixel with the channel masks of 5-5-5, as Windows reports a 15-bit display (and
//       Wine every 16-bit one)
//   16  little-endian word 5-6-5, reported with the channel masks of 5-6-5
//   24  bytes blue, green, red
//   32  bytes blue, green, red, 0
// Rows are kept bottom-up and 4-byte aligned, as a DIB section keeps them, so that a bitmap made
// as a DIB section can hand its block out as direct bits.
//
// Colours widen from 5 or 6 bits by a plain shift (low bits zero) and narrow by dropping the
// low bits; a colour stored on an 8-bit surface is the nearest entry (smallest squared
// distance, lowest index on a tie) of the table the surface is read through.
//
// The built-in font: every character is a cell `height` pixels high and
// (height * 5 + 4) / 8 pixels wide (one pixel wider when bold); height is the cell height
// given to SetFont (its absolute value). A blank leaves its cell empty; any other byte fills the
// block of its cell from column 1 to column width - 2 and from row height / 4 to row
// height - height / 8 - 1. Text has no background box.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace velmora::fake {

class FakeGraphics;

using ColourTable = std::array<RgbQuad, 256>;
using PaletteEntries = std::array<PaletteEntry, 256>;

// The pixels of one bitmap or screen area.
class FakeSurface {
 public:
  FakeSurface(FakeGraphics& graphics, int32_t format, int32_t width = 0, int32_t height = 0);

  int32_t Format() const { return format_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BytesPerPixel() const { return (format_ + 7) / 8; }
  int32_t Stride() const { return stride_; }
  // Bits per pixel as a device reports them: 15 reads as 16.
  int32_t ReportedBits() const { return format_ == 15 ? 16 : format_; }

  // Re-sizes the surface, keeping the top-left content that still fits; new pixels are 0.
  void Resize(int32_t width, int32_t height);

  // Row y counted from the top.
  uint8_t* Row(int32_t y);
  const uint8_t* Row(int32_t y) const;
  // The block of bottom-up rows.
  uint8_t* Bits() { return pixels_.data(); }

  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // The stored value of a pixel: an index, a word, or blue | green << 8 | red << 16.
  uint32_t RawPixel(int32_t x, int32_t y) const;
  void SetRawPixel(int32_t x, int32_t y, uint32_t value);
  Colour PixelAt(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, Colour c);
  void Fill(Colour c);

  // The colour table of an 8-bit surface.
  void SetColourTable(const ColourTable& table) { colourTable_ = table; }
  void ClearColourTable() { colourTable_.reset(); }
  const std::optional<ColourTable>& OwnColourTable() const { return colourTable_; }
  // What the stored indices mean now.
  ColourTable LookupTable() const;

  // Conversions between a colour and this surface's stored value; `table` is LookupTable()
  // for 8-bit surfaces (asked once per operation, not per pixel).
  uint32_t Encode(Colour c, const ColourTable& table) const;
  Colour Decode(uint32_t value, const ColourTable& table) const;

 private:
  FakeGraphics& graphics_;
  int32_t format_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  std::vector<uint8_t> pixels_;
  std::optional<ColourTable> colourTable_;
};

class FakeCanvas : public Canvas {
 public:
  FakeCanvas(FakeGraphics& graphics, FakeSurface& surface);
  FakeCanvas(const FakeCanvas&) = delete;
  FakeCanvas& operator=(const FakeCanvas&) = delete;

  FakeSurface& Surface() { return surface_; }
  Colour PixelAt(int32_t x, int32_t y) const { return surface_.PixelAt(x, y); }
  PaletteId SelectedPalette() const { return selected_; }
  const std::string& FontName() const { return fontName_; }
  int32_t FontHeight() const { return fontHeight_; }
  bool FontBold() const { return fontBold_; }
  // Width of one character cell of the current font.
  int32_t CellWidth() const;

  // ---- Canvas ----
  int32_t BitsPerPixel() override;
  bool HasPalette() override;
  Rect ClipRect() override;
  void FillRect(const Rect& r, Colour c) override;
  void CopyRect(const Rect& dst, Canvas& src, const Rect& srcRect) override;
  void Draw(int32_t x, int32_t y, Bitmap& bitmap) override;
  void SetFont(const std::string& name, int32_t cellHeight, bool bold) override;
  TextSize TextExtent(const std::string& text) override;
  void TextOut(int32_t x, int32_t y, const std::string& text, Colour c) override;
  // DrawDib reads rows as the platform does: srcY is the bottom edge of the source block
  // counted from the DIB's bottom row, in either row order; `rows` holds scans
  // [startScan, startScan + numScans) counted from the bottom, in the DIB's own row order.
  // Decodes 8 bits (colour table, or 16-bit indices into the selected palette), 16 bits plain
  // (5-5-5) or with bit fields, 24 and 32 bits; anything else draws nothing and returns 0.
  // Returns the scan lines in memory; pixels outside the DIB, the band or the surface are
  // skipped.
  int32_t DrawDib(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                  int32_t startScan, int32_t numScans, const void* rows, const DibInfo& info,
                  DibColourUse use) override;
  // The same decoding; `rows` holds the whole DIB and (left, top) counts from its top row.
  bool DrawDibIndirect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t left, int32_t top,
                       const void* rows, const DibInfo& info, DibColourUse use) override;
  void SelectPalette(PaletteId palette) override;
  void RealizePalette(PaletteId palette) override;

 private:
  FakeGraphics& graphics_;
  FakeSurface& surface_;
  PaletteId selected_ = 0;
  std::string fontName_ = "Default";
  int32_t fontHeight_ = 16;
  bool fontBold_ = false;
};

class FakeBitmap : public Bitmap {
 public:
  // A DIB section hands out its rows as direct bits; a device-dependent bitmap does not.
  FakeBitmap(FakeGraphics& graphics, int32_t format, int32_t width, int32_t height, bool dibSection);
  FakeBitmap(const FakeBitmap&) = delete;
  FakeBitmap& operator=(const FakeBitmap&) = delete;

  FakeSurface& Surface() { return surface_; }
  bool IsDibSection() const { return dibSection_; }
  Colour PixelAt(int32_t x, int32_t y) const { return surface_.PixelAt(x, y); }
  // Row length of the bitmap object: 4-byte aligned for a DIB section, 2-byte aligned otherwise.
  int32_t WidthBytes() const;

  // ---- Bitmap ----
  int32_t Width() override { return surface_.Width(); }
  int32_t Height() override { return surface_.Height(); }
  void SetWidth(int32_t width) override;
  void SetHeight(int32_t height) override;
  bool Empty() override { return surface_.Width() == 0 || surface_.Height() == 0; }
  FakeCanvas& GetCanvas() override { return canvas_; }
  bool Describe(BitmapShape& shape) override;
  int32_t ReadBits(int32_t byteCount, void* dst) override;
  int32_t ReadDibRows(int32_t lines, void* dst, DibInfo& info) override;
  int32_t ReadColourTable(RgbQuad* table, int32_t count) override;

 private:
  FakeGraphics& graphics_;
  FakeSurface surface_;
  FakeCanvas canvas_;
  bool dibSection_;
};

// One DrawDib or DrawDibIndirect call as the canvas received it.
struct DibDrawCall {
  bool indirect = false;
  const FakeCanvas* canvas = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t srcX = 0, srcY = 0;              // DrawDib: DIB coordinates; indirect: left, top
  int32_t startScan = 0, numScans = 0;     // DrawDib only
  const void* rows = nullptr;
  DibHeader header;
  std::array<uint8_t, 1024> colours{};
  DibColourUse use = DibColourUse::Rgb;
  int32_t result = 0;  // lines drawn (DrawDib) or 1/0 (indirect)

  uint32_t Mask(int32_t i) const;         // the i-th colour-area double word
  uint16_t Index(int32_t i) const;        // the i-th colour-area 16-bit index
  RgbQuad ColourEntry(int32_t i) const;   // the i-th colour-area entry
};

struct TextCall {
  const FakeCanvas* canvas = nullptr;
  int32_t x = 0, y = 0;
  std::string text;
  Colour colour = 0;
  std::string fontName;
  int32_t fontHeight = 0;
  bool bold = false;
};

class FakeGraphics : public GraphicsPort {
 public:
  // ---- What tests set ----
  int32_t screenDepth = 32;          // 8, 15, 16, 24 or 32: the format of CreateBitmap
  bool createDibSections = false;    // CreateBitmap makes DIB sections instead
  bool describeFails = false;        // every Bitmap::Describe fails
  bool describesChannels = true;     // Bitmap::Describe tells where a 16-bit pixel's channels lie
  bool readBitsFails = false;        // every Bitmap::ReadBits gives nothing
  bool readDibRowsFails = false;     // every Bitmap::ReadDibRows gives nothing
  // Bitmap::ReadDibRows answers a request for 16-bit bit fields in the bitmap's own layout and
  // leaves its masks in the colour area, as Wine does.
  bool dibRowsInOwnLayout = false;
  bool drawDibFails = false;         // every Canvas::DrawDib returns 0
  bool drawDibIndirectFails = false; // every Canvas::DrawDibIndirect returns false
  bool createPaletteFails = false;

  // ---- What tests read ----
  std::vector<std::string> calls;    // the log of port calls, in order
  std::vector<DibDrawCall> dibDraws;
  std::vector<TextCall> texts;
  std::vector<DibHeader> dibRowReads;  // the header of every Bitmap::ReadDibRows
  std::map<PaletteId, PaletteEntries> palettes;  // the palettes alive
  PaletteId realizedPalette = 0;                 // the last one realized
  std::optional<PaletteEntries> systemPalette;   // its entries, as the device took them

  // A bitmap of any format, for tests.
  std::unique_ptr<FakeBitmap> MakeBitmap(int32_t width, int32_t height, int32_t format,
                                         bool dibSection = false);

  // ---- GraphicsPort ----
  std::unique_ptr<Bitmap> CreateBitmap() override;
  PaletteId CreatePalette(const PaletteEntry (&entries)[256]) override;
  void DeletePalette(PaletteId palette) override;

 private:
  PaletteId nextPalette_ = 1;
};

}  // namespace velmora::fake
