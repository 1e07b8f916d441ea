/*
 * Wraps GDI drawing for the port. Win32Canvas draws on a context it does not own, which its owner
 * attaches and detaches. Win32Bitmap owns a memory context compatible with the screen, the bitmap
 * selected into it, and a canvas attached to that context. Canvas copies and bitmap draws accept
 * only the Win32 kinds, found by dynamic_cast, and do nothing for others. Reads of a bitmap's
 * rows, masks and colour table go through a second memory context while Detached takes the bitmap
 * out of its own one. Win32Graphics makes bitmaps and 256-entry palettes, with palettes handed out
 * as plain ids.
 */
#include "platform/win32/Win32Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::win32 {
namespace {

// These checks make the casts below safe to rely on for layout: the port's DIB, colour and palette
// types must match the Windows structures byte for byte, with room for a full 256-entry colour
// table.
static_assert(sizeof(DibInfo) == sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
static_assert(sizeof(RgbQuad) == sizeof(RGBQUAD));
static_assert(sizeof(PaletteEntry) == sizeof(PALETTEENTRY));

const BITMAPINFO* AsBitmapInfo(const DibInfo& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }
BITMAPINFO* AsBitmapInfo(DibInfo& info) { return reinterpret_cast<BITMAPINFO*>(&info); }

// Any use other than palette indices means RGB colours.
UINT ColourUse(DibColourUse use) { return use == DibColourUse::PaletteIndices ? DIB_PAL_COLORS : DIB_RGB_COLORS; }

// The screen's context, for as long as the object lives.
class ScreenDc {
 public:
  // The desktop context, released in the destructor; copying is deleted, so it is released only
  // once.
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// A memory context deleted with the object.
class MemoryDc {
 public:
  // Compatible with the given context, or with the screen when null.
  explicit MemoryDc(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  ~MemoryDc() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace

// ---- Canvas ----------------------------------------------------------------------------------

void Win32Canvas::Attach(HDC dc) {
  // The font made for the old context is deselected and deleted there before the new context is
  // taken.
  DropFont();
  dc_ = dc;
}

void Win32Canvas::DropFont() {
  if (font_ == nullptr) return;
  // Puts back the font the context had before SetFont, so the context never holds a deleted font.
  if (dc_ != nullptr && savedFont_ != nullptr) SelectObject(dc_, savedFont_);
  DeleteObject(font_);
  font_ = nullptr;
  savedFont_ = nullptr;
}

// 0 while detached.
int32_t Win32Canvas::BitsPerPixel() { return dc_ != nullptr ? GetDeviceCaps(dc_, BITSPIXEL) : 0; }

bool Win32Canvas::HasPalette() { return dc_ != nullptr && (GetDeviceCaps(dc_, RASTERCAPS) & RC_PALETTE) != 0; }

Rect Win32Canvas::ClipRect() {
  RECT r{};
  // Bounds of the current clip region; an empty rectangle when detached or on failure.
  if (dc_ == nullptr || GetClipBox(dc_, &r) == ERROR) return Rect{};
  return Rect{r.left, r.top, r.right, r.bottom};
}

void Win32Canvas::FillRect(const Rect& r, Colour c) {
  if (dc_ == nullptr) return;
  // A brush is made for each call and deleted right after.
  HBRUSH brush = CreateSolidBrush(c);
  const RECT rc{r.left, r.top, r.right, r.bottom};
  ::FillRect(dc_, &rc, brush);
  DeleteObject(brush);
}

void Win32Canvas::CopyRect(const Rect& dst, Canvas& src, const Rect& srcRect) {
  // Only another Win32Canvas can be a source; any other canvas, or a detached one, makes this do
  // nothing.
  auto* from = dynamic_cast<Win32Canvas*>(&src);
  if (dc_ == nullptr || from == nullptr || from->dc_ == nullptr) return;
  const int dw = dst.right - dst.left;
  const int dh = dst.bottom - dst.top;
  const int sw = srcRect.right - srcRect.left;
  const int sh = srcRect.bottom - srcRect.top;
  // Example: a 100 by 100 source into a 200 by 200 destination is stretched, while equal sizes
  // take the plain copy.
  if (dw == sw && dh == sh) {
    BitBlt(dc_, dst.left, dst.top, dw, dh, from->dc_, srcRect.left, srcRect.top, SRCCOPY);
  } else {
    // COLORONCOLOR drops removed lines rather than blending them, so pixel colours stay exact.
    SetStretchBltMode(dc_, COLORONCOLOR);
    StretchBlt(dc_, dst.left, dst.top, dw, dh, from->dc_, srcRect.left, srcRect.top, sw, sh, SRCCOPY);
  }
}

void Win32Canvas::Draw(int32_t x, int32_t y, Bitmap& bitmap) {
  auto* from = dynamic_cast<Win32Bitmap*>(&bitmap);
  // Empty bitmaps and other bitmap kinds draw nothing; the whole bitmap is copied at x, y without
  // scaling.
  if (dc_ == nullptr || from == nullptr || from->Empty()) return;
  BitBlt(dc_, x, y, from->Width(), from->Height(), from->Dc(), 0, 0, SRCCOPY);
}

void Win32Canvas::SetFont(const std::string& name, int32_t cellHeight, bool bold) {
  if (dc_ == nullptr) return;
  // A positive height asks for the cell height (internal leading included).
  HFONT font = CreateFontA(cellHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           name.c_str());
  // A font that cannot be made leaves the current one in place.
  if (font == nullptr) return;
  HGDIOBJ previous = SelectObject(dc_, font);
  // Example: the first SetFont saves the context's original font in savedFont_; a second one
  // selects the new font and deletes the first, which SelectObject has just deselected, while
  // savedFont_ keeps the original for DropFont.
  if (font_ != nullptr) {
    DeleteObject(font_);
  } else {
    savedFont_ = previous;
  }
  font_ = font;
}

TextSize Win32Canvas::TextExtent(const std::string& text) {
  SIZE size{};
  if (dc_ == nullptr || !GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size)) {
    // Zero size when detached or when measuring fails.
    return TextSize{};
  }
  return TextSize{size.cx, size.cy};
}

void Win32Canvas::TextOut(int32_t x, int32_t y, const std::string& text, Colour c) {
  if (dc_ == nullptr) return;
  // Only the glyphs are drawn over what is there; the mode and colour stay set on the context
  // afterwards.
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, c);
  TextOutA(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
}

int32_t Win32Canvas::DrawDib(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                             int32_t startScan, int32_t numScans, const void* rows, const DibInfo& info,
                             DibColourUse use) {
  if (dc_ == nullptr) return 0;
  // Returns the number of scan lines set, or 0 when detached or on failure.
  return SetDIBitsToDevice(dc_, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), srcX, srcY,
                           static_cast<UINT>(startScan), static_cast<UINT>(numScans), rows, AsBitmapInfo(info),
                           ColourUse(use));
}

bool Win32Canvas::DrawDibIndirect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t left, int32_t top,
                                  const void* rows, const DibInfo& info, DibColourUse use) {
  if (dc_ == nullptr || rows == nullptr) return false;
  // A temporary context compatible with the target holds the DIB section while it is copied.
  MemoryDc memory(dc_);
  if (memory.Get() == nullptr) return false;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(memory.Get(), AsBitmapInfo(info), ColourUse(use), &bits, nullptr, 0);
  if (section == nullptr || bits == nullptr) {
    if (section != nullptr) DeleteObject(section);
    return false;
  }
  const DibHeader& h = info.header;
  // Rows are padded to 4 bytes: 101 pixels at 24 bits is 2424 bits, (2424 + 31) / 32 = 76 words,
  // so 304 bytes per row; the height's sign only sets the row order.
  const size_t stride = ((static_cast<size_t>(std::abs(h.width)) * h.bitCount + 31) / 32) * 4;
  std::memcpy(bits, rows, stride * static_cast<size_t>(std::abs(h.height)));
  // Flushes batched GDI calls before the section is used, as required around direct access to its
  // bits.
  GdiFlush();
  HGDIOBJ previous = SelectObject(memory.Get(), section);
  BitBlt(dc_, x, y, width, height, memory.Get(), left, top, SRCCOPY);
  SelectObject(memory.Get(), previous);
  // The section is deselected before it is deleted, and the memory context goes when memory leaves
  // scope.
  DeleteObject(section);
  return true;
}

void Win32Canvas::SelectPalette(PaletteId palette) {
  // TRUE selects it as a background palette.
  if (dc_ != nullptr) ::SelectPalette(dc_, reinterpret_cast<HPALETTE>(palette), TRUE);
}

void Win32Canvas::RealizePalette(PaletteId palette) {
  if (dc_ == nullptr) return;
  // The whole palette, system colours included: they are released and restored around the
  // realization so that every entry finds a place.
  ::SelectPalette(dc_, reinterpret_cast<HPALETTE>(palette), TRUE);
  SetSystemPaletteUse(dc_, SYSPAL_NOSTATIC);
  SetSystemPaletteUse(dc_, SYSPAL_STATIC);
  ::RealizePalette(dc_);
}

// ---- Bitmap ----------------------------------------------------------------------------------

// Takes the bitmap out of its memory context for the object's life.
class Win32Bitmap::Detached {
 public:
  // Selecting the saved bitmap back takes this bitmap out of dc_, so it is free for GetDIBits and
  // for selection into another context.
  explicit Detached(Win32Bitmap& b) : b_(b) {
    if (b_.savedBitmap_ != nullptr) SelectObject(b_.dc_, b_.savedBitmap_);
  }
  ~Detached() {
    // Puts the bitmap back into dc_, so the canvas draws on it again.
    if (b_.bitmap_ != nullptr) SelectObject(b_.dc_, b_.bitmap_);
  }
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;

 private:
  Win32Bitmap& b_;
};

Win32Bitmap::Win32Bitmap() {
  ScreenDc screen;
  // The bitmap's context, compatible with the screen; it holds no bitmap of its own until Resize.
  dc_ = CreateCompatibleDC(screen.Get());
  canvas_.Attach(dc_);
}

Win32Bitmap::~Win32Bitmap() {
  // Detaching drops any canvas font while dc_ is valid; the bitmap is deselected first, because a
  // selected bitmap cannot be deleted.
  canvas_.Attach(nullptr);
  if (bitmap_ != nullptr) {
    SelectObject(dc_, savedBitmap_);
    DeleteObject(bitmap_);
  }
  if (dc_ != nullptr) DeleteDC(dc_);
}

void Win32Bitmap::Resize(int32_t width, int32_t height) {
  // Negative sizes become 0, and a size with a zero side makes no bitmap at all.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  HBITMAP fresh = nullptr;
  if (width > 0 && height > 0) {
    ScreenDc screen;
    // Compatible with the screen rather than with dc_, so the depth follows the display.
    fresh = CreateCompatibleBitmap(screen.Get(), width, height);
  }
  if (fresh != nullptr) {
    // The new bitmap keeps what still fits of the old picture; the rest starts black.
    MemoryDc temp(dc_);
    HGDIOBJ previous = SelectObject(temp.Get(), fresh);
    PatBlt(temp.Get(), 0, 0, width, height, BLACKNESS);
    if (bitmap_ != nullptr) {
      // Example: 100 by 50 resized to 80 by 60 copies the top-left 80 by 50 and leaves a black
      // strip 10 pixels high beneath it.
      BitBlt(temp.Get(), 0, 0, std::min(width, width_), std::min(height, height_), dc_, 0, 0, SRCCOPY);
    }
    SelectObject(temp.Get(), previous);
  }
  if (bitmap_ != nullptr) {
    // The old bitmap is deselected before it is deleted.
    SelectObject(dc_, savedBitmap_);
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
    savedBitmap_ = nullptr;
  }
  bitmap_ = fresh;
  // savedBitmap_ keeps what dc_ held before, for Detached and the destructor.
  if (bitmap_ != nullptr) savedBitmap_ = SelectObject(dc_, bitmap_);
  width_ = width;
  height_ = height;
}

bool Win32Bitmap::Describe(BitmapShape& shape) {
  if (bitmap_ == nullptr) return false;
  BITMAP bm{};
  if (GetObjectA(bitmap_, sizeof bm, &bm) == 0) return false;
  shape.width = bm.bmWidth;
  shape.height = bm.bmHeight;
  shape.widthBytes = bm.bmWidthBytes;
  shape.bitsPixel = bm.bmBitsPixel;
  // Masks are read only for 16-bit bitmaps, whose channel layout varies.
  if (bm.bmBitsPixel == 16) shape.channelMasks = ReadChannelMasks();
  shape.bits = static_cast<const uint8_t*>(bm.bmBits);
  return true;
}

// A 16-bit bitmap holds 5-6-5 or 5-5-5 pixels as the display driver chose (5-5-5 under Wine):
// the system says which when asked for the bitmap's own format (a header without a depth) and
// then for its colour area, which for bit fields holds the masks.
ChannelMasks Win32Bitmap::ReadChannelMasks() {
  Detached detached(*this);
  MemoryDc memory(nullptr);
  // Empty masks when no context or usable format can be had.
  if (memory.Get() == nullptr) return ChannelMasks{};
  DibInfo info{};
  info.header.size = sizeof(BITMAPINFOHEADER);
  if (GetDIBits(memory.Get(), bitmap_, 0, 0, nullptr, AsBitmapInfo(info), DIB_RGB_COLORS) == 0 ||
      info.header.bitCount != 16) {
    return ChannelMasks{};
  }
  // Plain 16-bit pixels are 5-5-5 by definition.
  if (info.header.compression == BI_RGB) return kMasks555;
  if (info.header.compression != BI_BITFIELDS ||
      GetDIBits(memory.Get(), bitmap_, 0, 0, nullptr, AsBitmapInfo(info), DIB_RGB_COLORS) == 0) {
    return ChannelMasks{};
  }
  ChannelMasks masks{};
  // Copies as many bytes as the masks hold from the start of the colour area.
  std::memcpy(masks.data(), info.colours, sizeof masks);
  return masks;
}

int32_t Win32Bitmap::ReadBits(int32_t byteCount, void* dst) {
  if (bitmap_ == nullptr || dst == nullptr || byteCount <= 0) return 0;
  // Finishes pending drawing, so the bits read include it.
  GdiFlush();
  // Returns the number of bytes copied, 0 on failure.
  return GetBitmapBits(bitmap_, byteCount, dst);
}

int32_t Win32Bitmap::ReadDibRows(int32_t lines, void* dst, DibInfo& info) {
  if (bitmap_ == nullptr || dst == nullptr) return 0;
  Detached detached(*this);
  MemoryDc memory(nullptr);
  if (memory.Get() == nullptr) return 0;
  // Reads lines from scan 0 in the format the caller put in info, and returns the number of lines
  // copied.
  return GetDIBits(memory.Get(), bitmap_, 0, static_cast<UINT>(lines), dst, AsBitmapInfo(info), DIB_RGB_COLORS);
}

int32_t Win32Bitmap::ReadColourTable(RgbQuad* table, int32_t count) {
  if (bitmap_ == nullptr || table == nullptr || count <= 0) return 0;
  Detached detached(*this);
  MemoryDc memory(nullptr);
  if (memory.Get() == nullptr) return 0;
  // GetDIBColorTable reads from the bitmap selected into a context, so the bitmap is selected here
  // into the temporary context after dc_ has released it.
  HGDIOBJ previous = SelectObject(memory.Get(), bitmap_);
  const UINT n = GetDIBColorTable(memory.Get(), 0, static_cast<UINT>(count), reinterpret_cast<RGBQUAD*>(table));
  SelectObject(memory.Get(), previous);
  // The number of entries copied, 0 on failure.
  return static_cast<int32_t>(n);
}

// ---- Graphics --------------------------------------------------------------------------------

std::unique_ptr<Bitmap> Win32Graphics::CreateBitmap() { return std::make_unique<Win32Bitmap>(); }

PaletteId Win32Graphics::CreatePalette(const PaletteEntry (&entries)[256]) {
  // A LOGPALETTE laid out with all 256 entries inline, since the system structure declares only
  // one.
  struct {
    WORD version;
    WORD count;
    PALETTEENTRY entries[256];
  } block{};
  block.version = 0x300;
  block.count = 256;
  std::memcpy(block.entries, entries, sizeof block.entries);
  // The HPALETTE travels as a PaletteId and comes back the same way to SelectPalette,
  // RealizePalette and DeletePalette.
  return reinterpret_cast<PaletteId>(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(&block)));
}

void Win32Graphics::DeletePalette(PaletteId palette) {
  // A zero id is ignored.
  if (palette != 0) DeleteObject(reinterpret_cast<HGDIOBJ>(palette));
}

}  // namespace velmora::win32
