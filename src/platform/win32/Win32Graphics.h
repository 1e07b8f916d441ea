// The graphics port on Windows: GDI device contexts as canvases, device-dependent bitmaps
// compatible with the screen (as the framework's bitmap class keeps them), logical palettes.
#pragma once

#include "platform/Graphics.h"
#include "platform/win32/Win32Api.h"

namespace velmora::win32 {

// A canvas on a device context it does not own. It owns the font it selects and puts the
// context's own font back when it goes or when it is attached to another context.
class Win32Canvas : public Canvas {
 public:
  explicit Win32Canvas(HDC dc = nullptr) : dc_(dc) {}
  ~Win32Canvas() override { Attach(nullptr); }
  Win32Canvas(const Win32Canvas&) = delete;
  Win32Canvas& operator=(const Win32Canvas&) = delete;

  void Attach(HDC dc);
  HDC Dc() const { return dc_; }

  int32_t BitsPerPixel() override;
  bool HasPalette() override;
  Rect ClipRect() override;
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
  void SelectPalette(PaletteId palette) override;
  void RealizePalette(PaletteId palette) override;

 private:
  void DropFont();
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ savedFont_ = nullptr;
};

// A device-dependent bitmap in the screen's format, selected into a memory context of its own
// that its canvas draws on. Empty (no bitmap object) until both sides are above 0.
class Win32Bitmap : public Bitmap {
 public:
  Win32Bitmap();
  ~Win32Bitmap() override;
  Win32Bitmap(const Win32Bitmap&) = delete;
  Win32Bitmap& operator=(const Win32Bitmap&) = delete;

  HBITMAP Handle() const { return bitmap_; }
  HDC Dc() const { return dc_; }

  int32_t Width() override { return width_; }
  int32_t Height() override { return height_; }
  void SetWidth(int32_t width) override { Resize(width, height_); }
  void SetHeight(int32_t height) override { Resize(width_, height); }
  bool Empty() override { return bitmap_ == nullptr; }
  Win32Canvas& GetCanvas() override { return canvas_; }
  bool Describe(BitmapShape& shape) override;
  int32_t ReadBits(int32_t byteCount, void* dst) override;
  int32_t ReadDibRows(int32_t lines, void* dst, DibInfo& info) override;
  int32_t ReadColourTable(RgbQuad* table, int32_t count) override;

 private:
  void Resize(int32_t width, int32_t height);
  ChannelMasks ReadChannelMasks();
  // Some reads want the bitmap selected nowhere (or into a context of their own).
  class Detached;

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ savedBitmap_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  Win32Canvas canvas_;
};

class Win32Graphics : public GraphicsPort {
 public:
  std::unique_ptr<Bitmap> CreateBitmap() override;
  PaletteId CreatePalette(const PaletteEntry (&entries)[256]) override;
  void DeletePalette(PaletteId palette) override;
};

}  // namespace velmora::win32
