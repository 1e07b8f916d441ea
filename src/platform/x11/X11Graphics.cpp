/*
 * Software drawing onto 32-bit pixel blocks for the X11 adapter. PixelCanvas fills, copies,
 * decodes DIB rows and paints text directly into its PixelSurface, then reports each touched
 * rectangle through Changed. PixelBitmap owns a bottom-up pixel buffer and hands a surface over it
 * to its own canvas. Each pixel is four bytes, blue, green, red, then a fourth byte that the
 * byte-copying paths here write as 0. Text goes through CellFont, which sizes a Qt font from
 * per-face ratios measured once and cached; the canvas records font requests and only builds the
 * font when it is first needed.
 */
#include "platform/x11/X11Graphics.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "platform/common/DibRows.h"
#include "platform/common/SurfaceRows.h"

namespace velmora::x11 {
namespace {

// Any overlap with no width or height collapses to Rect{}; for example {0,0,10,10} with
// {20,0,30,10} gives left 20 and right 10, so the result is Rect{}.
Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return Rect{};
  return r;
}

// Zero or negative width or height counts as empty, so the value-initialised Rect{} returned by
// Intersect and DrawBlock is empty.
bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// memcpy stores the four bytes in native order and makes no assumption about alignment.
void StorePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Decodes a w x h block of a DIB into 32-bit pixels; returns the rectangle drawn on.
Rect DrawBlock(const PixelSurface& s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t left, int32_t top,
               const dib::Rows& rows, const DibInfo& info, DibColourUse use) {
  const dib::Pixels pixels(info);
  const int32_t bits = pixels.Bits();
  const bool bitfields = info.header.compression == kBiBitfields;
  // With 256 entries, every possible byte of an 8-bit row has a slot.
  uint32_t byIndex[256] = {};
  if (bits == 8 && use == DibColourUse::Rgb) {
    // Palette indices have no palette to look into on X: they stay black.
    for (int32_t i = 0; i < 256; ++i) {
      const RgbQuad q = pixels.ColourEntry(i);
      byIndex[i] = PixelOf(Rgb(q.red, q.green, q.blue));
    }
  }
  // The span of each row that lies inside the DIB and the surface.
  const int32_t i0 = std::max({0, -left, -x});
  // Example: x=-3, left=2, w=10, rows.width=8, s.width=100 gives i0=max(0,-2,3)=3 and
  // i1=min(10,6,103)=6, so three pixels go from DIB column 5 to surface column 0.
  const int32_t i1 = std::min({w, rows.width - left, s.width - x});
  if (i0 >= i1) return Rect{};
  Rect drawn{};
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* src = rows.Row(top + j);
    const int32_t dy = y + j;
    // Rows that the source lacks, or that fall above or below the surface, are skipped, and they
    // do not grow the drawn rectangle.
    if (src == nullptr || dy < 0 || dy >= s.height) continue;
    uint8_t* dst = s.Row(dy) + static_cast<ptrdiff_t>(x + i0) * 4;
    const int32_t sx0 = left + i0;
    const int32_t n = i1 - i0;
    if (bits == 8) {
      for (int32_t i = 0; i < n; ++i) StorePixel(dst + 4 * i, byIndex[src[sx0 + i]]);
    } else if (bits == 24) {
      const uint8_t* p = src + static_cast<ptrdiff_t>(sx0) * 3;
      for (int32_t i = 0; i < n; ++i, p += 3) {
        dst[4 * i] = p[0];
        dst[4 * i + 1] = p[1];
        dst[4 * i + 2] = p[2];
        dst[4 * i + 3] = 0;
      }
    } else if (bits == 32 && !bitfields) {
      const uint8_t* p = src + static_cast<ptrdiff_t>(sx0) * 4;
      for (int32_t i = 0; i < n; ++i, p += 4) {
        dst[4 * i] = p[0];
        dst[4 * i + 1] = p[1];
        dst[4 * i + 2] = p[2];
        dst[4 * i + 3] = 0;
      }
    } else {
      // Any other depth, and 32-bit with bitfield masks, decode pixel by pixel through Pixels::At.
      for (int32_t i = 0; i < n; ++i) StorePixel(dst + 4 * i, PixelOf(pixels.At(src, sx0 + i)));
    }
    // The left and right edges are the same span for every row, so only top and bottom need to
    // grow. A skipped row between two written rows still lies inside the result.
    if (IsEmpty(drawn)) {
      drawn = Rect{x + i0, dy, x + i1, dy + 1};
    } else {
      drawn.top = std::min(drawn.top, dy);
      drawn.bottom = std::max(drawn.bottom, dy + 1);
    }
  }
  return drawn;
}

// What a face's metrics say of its cell, per em: measured once per face at a large pixel size,
// where no rounding of the hinted metrics blurs them.
struct FaceRatios {
  // These defaults stand whenever the probe measures no cell.
  double cellPerEm = 1.0;
  double ascentPerCell = 0.8;
};

const FaceRatios& RatiosOf(const QFont& font) {
  // The cache key is family and boldness; entries are never removed, and std::map keeps returned
  // references valid across later inserts.
  static std::map<std::pair<QString, bool>, FaceRatios> cache;
  const auto key = std::make_pair(font.family(), font.bold());
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  constexpr int kProbePixels = 2048;
  QFont probe(font);
  probe.setPixelSize(kProbePixels);
  const QFontMetricsF m(probe);
  FaceRatios r;
  const double cell = m.ascent() + m.descent();
  if (cell > 0) {
    r.cellPerEm = cell / kProbePixels;
    r.ascentPerCell = m.ascent() / cell;
  }
  return cache.emplace(key, r).first->second;
}

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// ---- CellFont ------------------------------------------------------------------------------

CellFont::CellFont(const std::string& name, int32_t height, bool bold) : font_(QString::fromStdString(name)) {
  font_.setBold(bold);
  // The same look on every display: grey anti-aliasing, never coloured fringes.
  font_.setStyleStrategy(QFont::NoSubpixelAntialias);
  // Zero means a 12-pixel em. A positive height is the wanted cell height; a negative one is the
  // em size in pixels.
  if (height == 0) height = -12;
  if (height > 0) {
    font_.setPixelSize(1);  // the family and weight decide the ratios, not the size
    const FaceRatios& r = RatiosOf(font_);
    // Example: with cellPerEm 1.2 and ascentPerCell 0.8, a height of 24 gives pixel size
    // lround(20)=20, cell 24 and ascent lround(19.2)=19.
    font_.setPixelSize(std::max(1, static_cast<int>(std::lround(height / r.cellPerEm))));
    cell_ = height;
    ascent_ = static_cast<int32_t>(std::lround(height * r.ascentPerCell));
  } else {
    font_.setPixelSize(-height);
    const QFontMetrics m(font_);
    // A negative height takes the cell and ascent from Qt's own metrics at that size.
    cell_ = m.ascent() + m.descent();
    ascent_ = m.ascent();
  }
}

// ---- PixelCanvas ---------------------------------------------------------------------------

PixelCanvas::PixelCanvas(int32_t deviceBits) : deviceBits_(deviceBits) {}

PixelCanvas::~PixelCanvas() = default;

Colour PixelCanvas::PixelAt(int32_t x, int32_t y) const {
  // Points outside the surface read as 0. Bytes 2, 1 and 0 hold red, green and blue.
  if (!surface_.Contains(x, y)) return 0;
  const uint8_t* p = surface_.Row(y) + static_cast<ptrdiff_t>(x) * 4;
  return Rgb(p[2], p[1], p[0]);
}

void PixelCanvas::FillRect(const Rect& r, Colour c) {
  // Only the part inside the clip rectangle is filled and reported as changed.
  const Rect area = Intersect(r, ClipRect());
  if (IsEmpty(area)) return;
  const uint32_t v = PixelOf(c);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint8_t* row = surface_.Row(y);
    for (int32_t x = area.left; x < area.right; ++x) StorePixel(row + static_cast<ptrdiff_t>(x) * 4, v);
  }
  Changed(area);
}

void PixelCanvas::CopyRect(const Rect& dst, velmora::Canvas& src, const Rect& srcRect) {
  // A source that is not a PixelCanvas is ignored without drawing anything.
  auto* from = dynamic_cast<PixelCanvas*>(&src);
  if (from == nullptr) return;
  const surface::Stretch stretch(dst, srcRect);
  if (stretch.Empty()) return;
  const PixelSurface& s = from->Surface();
  const PixelSurface& d = surface_;
  // A copy within one block reads everything first.
  std::vector<uint8_t> saved;
  PixelSurface source = s;
  // Two surfaces are the same block when their top pointers match. The snapshot is laid out
  // top-down, but Row(y) reads it in the same order as the original.
  if (s.top == d.top && s.top != nullptr) {
    saved.resize(static_cast<size_t>(s.width) * s.height * 4);
    for (int32_t y = 0; y < s.height; ++y) {
      std::memcpy(saved.data() + static_cast<size_t>(y) * s.width * 4, s.Row(y), static_cast<size_t>(s.width) * 4);
    }
    source = PixelSurface{saved.data(), static_cast<ptrdiff_t>(s.width) * 4, s.width, s.height};
  }
  Rect drawn{};
  if (stretch.Plain()) {
    const int32_t i0 = std::max({0, -dst.left, -srcRect.left});
    // Same span logic as DrawBlock: i0 and i1 trim the columns so that both the destination and
    // source indices stay inside their surfaces.
    const int32_t i1 = std::min({stretch.dw, d.width - dst.left, source.width - srcRect.left});
    if (i0 >= i1) return;
    for (int32_t j = 0; j < stretch.dh; ++j) {
      const int32_t sy = srcRect.top + j;
      const int32_t dy = dst.top + j;
      if (sy < 0 || sy >= source.height || dy < 0 || dy >= d.height) continue;
      std::memcpy(d.Row(dy) + static_cast<ptrdiff_t>(dst.left + i0) * 4,
                  source.Row(sy) + static_cast<ptrdiff_t>(srcRect.left + i0) * 4, static_cast<size_t>(i1 - i0) * 4);
    }
    // The reported rectangle spans the full destination height and is then clipped to ClipRect.
    drawn = Intersect(Rect{dst.left + i0, dst.top, dst.left + i1, dst.bottom}, ClipRect());
  } else {
    // Stretched: the nearest source pixel, as a plain stretching copy does.
    for (int32_t j = 0; j < stretch.dh; ++j) {
      const int32_t dy = dst.top + j;
      // The Stretch object maps each destination row and column to a source index. Destination
      // pixels whose source lies outside the block are left untouched.
      const int32_t sy = stretch.SourceY(j);
      if (dy < 0 || dy >= d.height || sy < 0 || sy >= source.height) continue;
      for (int32_t i = 0; i < stretch.dw; ++i) {
        const int32_t dx = dst.left + i;
        const int32_t sx = stretch.SourceX(i);
        if (dx < 0 || dx >= d.width || sx < 0 || sx >= source.width) continue;
        std::memcpy(d.Row(dy) + static_cast<ptrdiff_t>(dx) * 4, source.Row(sy) + static_cast<ptrdiff_t>(sx) * 4, 4);
      }
    }
    drawn = Intersect(dst, ClipRect());
  }
  if (!IsEmpty(drawn)) Changed(drawn);
}

void PixelCanvas::Draw(int32_t x, int32_t y, Bitmap& bitmap) {
  // Only PixelBitmaps can be drawn; any other Bitmap draws nothing.
  auto* from = dynamic_cast<PixelBitmap*>(&bitmap);
  if (from != nullptr) surface::DrawWhole(*this, x, y, *from);
}

void PixelCanvas::SetFont(const std::string& name, int32_t cellHeight, bool bold) {
  // A request that matches the font already built keeps it. A changed request drops the font, so
  // Font rebuilds it on the next use.
  if (font_ && name == fontName_ && cellHeight == fontHeight_ && bold == fontBold_) return;
  fontName_ = name;
  fontHeight_ = cellHeight;
  fontBold_ = bold;
  font_.reset();
}

const CellFont& PixelCanvas::Font() {
  if (!font_) font_ = std::make_unique<CellFont>(fontName_, fontHeight_, fontBold_);
  return *font_;
}

TextSize PixelCanvas::TextExtent(const std::string& text) {
  const CellFont& f = Font();
  const QFontMetrics m(f.Font());
  // The width comes from Qt's advance. The height is the cell height, not Qt's line height.
  return TextSize{static_cast<int32_t>(m.horizontalAdvance(Text(text))), f.CellHeight()};
}

void PixelCanvas::TextOut(int32_t x, int32_t y, const std::string& text, Colour c) {
  const CellFont& f = Font();
  const QString s = Text(text);
  const int32_t cell = f.CellHeight();
  const int32_t advance = static_cast<int32_t>(QFontMetrics(f.Font()).horizontalAdvance(s));
  // Glyphs may reach beyond their advance and their cell: paint on a generous piece of the
  // block, upright, and put it back.
  const Rect area = Intersect(Rect{x - cell, y - cell, x + advance + cell, y + 2 * cell}, ClipRect());
  if (IsEmpty(area)) return;
  const int32_t w = area.right - area.left;
  const int32_t h = area.bottom - area.top;
  // On a little-endian host, Format_RGB32 bytes run blue, green, red, then 0xFF, which matches the
  // block's order, so rows copy in and out unchanged.
  QImage piece(w, h, QImage::Format_RGB32);
  for (int32_t j = 0; j < h; ++j) {
    std::memcpy(piece.scanLine(j), surface_.Row(area.top + j) + static_cast<ptrdiff_t>(area.left) * 4,
                static_cast<size_t>(w) * 4);
  }
  {
    QPainter painter(&piece);
    painter.setFont(f.Font());
    painter.setPen(QColor(RedOf(c), GreenOf(c), BlueOf(c)));
    // y is the top of the cell, so the baseline sits one ascent lower.
    painter.drawText(x - area.left, y + f.Ascent() - area.top, s);
  }
  // QPainter fills the fourth byte of what it touches; the block keeps it 0.
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* from = piece.constScanLine(j);
    uint8_t* to = surface_.Row(area.top + j) + static_cast<ptrdiff_t>(area.left) * 4;
    for (int32_t i = 0; i < w; ++i) {
      to[4 * i] = from[4 * i];
      to[4 * i + 1] = from[4 * i + 1];
      to[4 * i + 2] = from[4 * i + 2];
      to[4 * i + 3] = 0;
    }
  }
  Changed(area);
}

int32_t PixelCanvas::DrawDib(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                             int32_t startScan, int32_t numScans, const void* rows, const DibInfo& info,
                             DibColourUse use) {
  surface::DibSource source;
  // When DrawDibSource finds no usable rows, nothing is drawn and 0 lines are reported.
  if (!surface::DrawDibSource(info, rows, use, srcY, height, startScan, numScans, source)) return 0;
  const Rect drawn = DrawBlock(surface_, x, y, width, height, srcX, source.top, source.rows, info, use);
  if (!IsEmpty(drawn)) Changed(drawn);
  // This returns the number of source scan lines, even when none of them landed on the surface.
  return source.rows.lines;
}

bool PixelCanvas::DrawDibIndirect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t left, int32_t top,
                                  const void* rows, const DibInfo& info, DibColourUse use) {
  if (!dib::Usable(info, rows, use)) return false;
  const Rect drawn = DrawBlock(surface_, x, y, width, height, left, top, dib::Whole(info, rows), info, use);
  if (!IsEmpty(drawn)) Changed(drawn);
  return true;
}

// ---- PixelBitmap ---------------------------------------------------------------------------

PixelBitmap::PixelBitmap(int32_t deviceBits) : canvas_(deviceBits) {}

void PixelBitmap::Resize(int32_t width, int32_t height) {
  // Negative sizes clamp to 0, and an unchanged size returns before the buffer is touched.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  pixels_ = surface::Resized(pixels_, width_, height_, width, height, 32);
  width_ = width;
  height_ = height;
  const auto stride = static_cast<size_t>(DibRowBytes(width, 32, 4));
  PixelSurface s;
  s.width = width;
  s.height = height;
  if (width > 0 && height > 0) {
    // Rows are stored bottom-up: Row(0) points at the last stored row and the step is negative,
    // which matches a bottom-up DIB. An empty size leaves the surface without rows.
    s.top = pixels_.data() + static_cast<size_t>(height - 1) * stride;
    s.step = -static_cast<ptrdiff_t>(stride);
  }
  canvas_.SetSurface(s);
}

bool PixelBitmap::Describe(BitmapShape& shape) {
  // An empty bitmap has no bitmap object to describe.
  if (Empty()) return false;
  shape.width = width_;
  shape.height = height_;
  shape.widthBytes = width_ * 4;
  shape.bitsPixel = 32;
  shape.bits = pixels_.data();
  return true;
}

int32_t PixelBitmap::ReadBits(int32_t byteCount, void* dst) {
  if (Empty() || byteCount <= 0 || dst == nullptr) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  const int32_t rowBytes = width_ * 4;
  int32_t copied = 0;
  // Rows are copied from the top down, and the last one may be partial. Example: width 3 (12 bytes
  // per row) with byteCount 30 copies 12+12+6=30 bytes.
  for (int32_t y = 0; y < height_ && copied < byteCount; ++y) {
    const int32_t n = std::min(rowBytes, byteCount - copied);
    std::memcpy(out + copied, canvas_.Surface().Row(y), static_cast<size_t>(n));
    copied += n;
  }
  return copied;
}

int32_t PixelBitmap::ReadDibRows(int32_t lines, void* dst, DibInfo& info) {
  const DibHeader& h = info.header;
  // Rows are only written when the header's width equals the bitmap's and the header is
  // uncompressed 24- or 32-bit.
  if (Empty() || dst == nullptr || h.width != width_ || h.compression != kBiRgb) return 0;
  if (h.bitCount != 24 && h.bitCount != 32) return 0;
  const int32_t bytes = h.bitCount / 8;
  return surface::WriteDibRows(h, width_, height_, lines, dst, [&](uint8_t* row, int32_t y) {
    const uint8_t* from = canvas_.Surface().Row(y);
    // Only blue, green and red are copied into each destination pixel; a 32-bit row's fourth byte
    // is not written here.
    for (int32_t x = 0; x < width_; ++x) std::memcpy(row + static_cast<ptrdiff_t>(x) * bytes, from + 4 * x, 3);
  });
}

// ---- X11Graphics -------------------------------------------------------------------------

std::unique_ptr<Bitmap> X11Graphics::CreateBitmap() { return std::make_unique<PixelBitmap>(screenDepth_); }

}  // namespace velmora::x11
