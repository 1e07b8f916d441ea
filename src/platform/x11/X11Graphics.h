// The graphics port on X11: every bitmap and canvas is a block of 32-bit pixels in memory
// (bytes blue, green, red, 0), so the image library reads a bitmap's rows in place and drawing
// is plain copying. Text comes from Qt: QPainter draws it into the pixel block with a font that
// fontconfig resolves ("Arial" becomes Liberation Sans). There are no palette devices on X.
#pragma once

#include <QFont>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace velmora::x11 {

// A block of 32-bit pixels seen as rows from the top.
struct PixelSurface {
  uint8_t* top = nullptr;  // the top row
  ptrdiff_t step = 0;      // bytes from one row to the next one down; negative for bottom-up blocks
  int32_t width = 0;
  int32_t height = 0;

  uint8_t* Row(int32_t y) const { return top + step * y; }
  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The stored form of a colour: bytes blue, green, red, 0.
inline uint32_t PixelOf(Colour c) {
  return uint32_t{BlueOf(c)} | (uint32_t{GreenOf(c)} << 8) | (uint32_t{RedOf(c)} << 16);
}

// A Windows-style font height made a Qt font: a positive height is a cell height (internal
// leading included), a negative one an em height. Text is laid out by the cell asked for, so
// a font whose pixel sizes cannot hit a cell exactly still takes the cell's room.
class CellFont {
 public:
  CellFont(const std::string& name, int32_t height, bool bold);
  const QFont& Font() const { return font_; }
  int32_t CellHeight() const { return cell_; }
  int32_t Ascent() const { return ascent_; }  // from the cell's top to the baseline

 private:
  QFont font_;
  int32_t cell_ = 0;
  int32_t ascent_ = 0;
};

class PixelCanvas : public Canvas {
 public:
  explicit PixelCanvas(int32_t deviceBits);
  PixelCanvas(const PixelCanvas&) = delete;
  PixelCanvas& operator=(const PixelCanvas&) = delete;
  ~PixelCanvas() override;

  void SetSurface(const PixelSurface& surface) { surface_ = surface; }
  const PixelSurface& Surface() const { return surface_; }
  Colour PixelAt(int32_t x, int32_t y) const;

  // ---- Canvas ----
  int32_t BitsPerPixel() override { return deviceBits_; }
  bool HasPalette() override { return false; }
  Rect ClipRect() override { return Rect{0, 0, surface_.width, surface_.height}; }
  void FillRect(const Rect& r, Colour c) override;
  void CopyRect(const Rect& dst, Canvas& src, const Rect& srcRect) override;
  void Draw(int32_t x, int32_t y, Bitmap& bitmap) override;
  void SetFont(const std::string& name, int32_t cellHeight, bool bold) override;
  TextSize TextExtent(const std::string& text) override;
  void TextOut(int32_t x, int32_t y, const std::string& text, Colour c) override;
  int32_t DrawDib(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                  int32_t startScan, int32_t numScans, const void* rows, const DibInfo& info,
                  DibColourUse use) override;
  bool DrawDibIndirect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t left, int32_t top,
                       const void* rows, const DibInfo& info, DibColourUse use) override;
  void SelectPalette(PaletteId) override {}
  void RealizePalette(PaletteId) override {}

 protected:
  // A rectangle of the surface was drawn on (already clipped to it).
  virtual void Changed(const Rect&) {}

 private:
  const CellFont& Font();

  int32_t deviceBits_;
  PixelSurface surface_;
  std::string fontName_ = "MS Sans Serif";
  int32_t fontHeight_ = -11;
  bool fontBold_ = false;
  std::unique_ptr<CellFont> font_;  // made when first used
};

// A bitmap in memory: bottom-up 4-byte aligned 32-bit rows, as a DIB section keeps them, so
// that it hands its block out as direct bits.
class PixelBitmap : public Bitmap {
 public:
  explicit PixelBitmap(int32_t deviceBits);
  PixelBitmap(const PixelBitmap&) = delete;
  PixelBitmap& operator=(const PixelBitmap&) = delete;

  PixelCanvas& Canvas() { return canvas_; }

  // ---- Bitmap ----
  int32_t Width() override { return width_; }
  int32_t Height() override { return height_; }
  void SetWidth(int32_t width) override { Resize(width, height_); }
  void SetHeight(int32_t height) override { Resize(width_, height); }
  bool Empty() override { return width_ == 0 || height_ == 0; }
  velmora::Canvas& GetCanvas() override { return canvas_; }
  bool Describe(BitmapShape& shape) override;
  int32_t ReadBits(int32_t byteCount, void* dst) override;
  int32_t ReadDibRows(int32_t lines, void* dst, DibInfo& info) override;
  int32_t ReadColourTable(RgbQuad*, int32_t) override { return 0; }

 private:
  // Keeps the top-left content that still fits; new pixels are black.
  void Resize(int32_t width, int32_t height);

  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> pixels_;
  PixelCanvas canvas_;
};

class X11Graphics : public GraphicsPort {
 public:
  // The bits per pixel every canvas reports: the X screen's depth.
  explicit X11Graphics(int32_t screenDepth) : screenDepth_(screenDepth) {}
  int32_t ScreenDepth() const { return screenDepth_; }

  std::unique_ptr<Bitmap> CreateBitmap() override;
  PaletteId CreatePalette(const PaletteEntry (&)[256]) override { return 0; }
  void DeletePalette(PaletteId) override {}

 private:
  int32_t screenDepth_;
};

}  // namespace velmora::x11
