/*
 * Keeps each fake bitmap's pixels as bytes in a FakeSurface and draws into them through
 * FakeCanvas, turning colours into stored values and back with Encode and Decode for the surface's
 * format. DIB drawing goes through DrawDibBlock, which copies true-colour rows straight across
 * when it can and otherwise decodes each pixel through a DibDecoder and an Encoder built for that
 * one call. Drawing, reading and palette calls append their name to FakeGraphics::calls, and DIB
 * draws, text and DIB row reads are also recorded in full for tests. Palettes live in FakeGraphics
 * under the ids CreatePalette hands out; realizing one makes it the system palette that 8-bit
 * surfaces without their own table read through.
 */
#include "platform/fake/FakeGraphics.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/common/DibRows.h"
#include "platform/common/SurfaceRows.h"

namespace velmora::fake {
namespace {

// The formats a surface understands; the constructor turns any other value into 32.
bool KnownFormat(int32_t format) {
  return format == 8 || format == 15 || format == 16 || format == 24 || format == 32;
}

using dib::Load;
using dib::Unpack555;
using dib::Unpack565;

// Writes the low `bytes` bytes of v, lowest first; 0x123456 with 3 bytes stores 56 34 12.
void Store(uint8_t* p, int32_t bytes, uint32_t v) {
  for (int32_t i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

Colour FromQuad(const RgbQuad& q) { return Rgb(q.red, q.green, q.blue); }

// Keeps the top five bits of each channel: red 255 becomes 31 at bits 10-14, so Rgb(255, 0, 0)
// packs to 0x7C00.
uint16_t Pack555(Colour c) {
  return static_cast<uint16_t>(((RedOf(c) >> 3) << 10) | ((GreenOf(c) >> 3) << 5) | (BlueOf(c) >> 3));
}

// Green keeps six bits at 5-10 while red and blue keep five, so Rgb(0, 255, 0) packs to 0x07E0.
uint16_t Pack565(Colour c) {
  return static_cast<uint16_t>(((RedOf(c) >> 3) << 11) | ((GreenOf(c) >> 2) << 5) | (BlueOf(c) >> 3));
}

// Checks all 256 entries for the smallest squared distance; the strict less-than keeps the lowest
// index on a tie, so a table of equal entries gives 0.
int32_t Nearest(Colour c, const ColourTable& table) {
  int32_t best = 0;
  int32_t bestDistance = INT32_MAX;
  for (int32_t i = 0; i < 256; ++i) {
    const RgbQuad& q = table[static_cast<size_t>(i)];
    const int32_t dr = int32_t{RedOf(c)} - q.red;
    const int32_t dg = int32_t{GreenOf(c)} - q.green;
    const int32_t db = int32_t{BlueOf(c)} - q.blue;
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Encodes colours for one surface during one operation; the nearest-entry search of 8-bit
// surfaces is remembered per colour.
class Encoder {
 public:
  // Copies the lookup table once, so every pixel of one operation is encoded against the same
  // table without building it again.
  explicit Encoder(const FakeSurface& s) : surface_(s), table_(s.LookupTable()) {}
  uint32_t operator()(Colour c) {
    // Only 8-bit surfaces cache, since their encoding is a 256-entry search; the other formats
    // pack bits directly.
    if (surface_.Format() != 8) return surface_.Encode(c, table_);
    auto it = cache_.find(c);
    if (it != cache_.end()) return it->second;
    const uint32_t v = surface_.Encode(c, table_);
    cache_.emplace(c, v);
    return v;
  }
  const ColourTable& Table() const { return table_; }

 private:
  // Held by reference: the encoder lives only for the operation that made it.
  const FakeSurface& surface_;
  ColourTable table_;
  std::unordered_map<Colour, uint32_t> cache_;
};

// Turns DIB pixels into the stored values of one surface.
class DibDecoder {
 public:
  // Fills the 256-value table only for 8-bit DIBs; other depths encode each pixel's colour as it
  // is read.
  DibDecoder(const DibInfo& info, DibColourUse use, FakeSurface& surface, const PaletteEntries* selected)
      : pixels_(info), use_(use), surface_(surface), encode_(surface) {
    if (info.header.bitCount == 8) {
      // Every index of an 8-bit DIB maps to one stored value: work them out once.
      for (int32_t v = 0; v < 256; ++v) byIndex_[static_cast<size_t>(v)] = IndexValue(v, selected);
    }
  }

  uint32_t Value(const uint8_t* row, int32_t x) {
    // 8-bit rows look the raw byte up in the table built by the constructor; other depths read the
    // pixel's colour through dib::Pixels and encode it.
    if (pixels_.Bits() == 8) return byIndex_[row[x]];
    return encode_(pixels_.At(row, x));
  }

 private:
  // With palette indices, entry v of the colour area names an entry of the selected palette; with
  // RGB use it is a colour quad.
  uint32_t IndexValue(int32_t v, const PaletteEntries* selected) {
    if (use_ == DibColourUse::PaletteIndices) {
      const uint8_t index = pixels_.PaletteIndex(v);
      // A palette device takes the index into the selected palette as it is.
      if (surface_.Format() == 8) return index;
      // With no palette selected, or an id that is not alive, palette indices draw black on a
      // surface without a palette.
      if (selected == nullptr) return encode_(Rgb(0, 0, 0));
      const PaletteEntry& e = (*selected)[index];
      return encode_(Rgb(e.red, e.green, e.blue));
    }
    return encode_(FromQuad(pixels_.ColourEntry(v)));
  }

  dib::Pixels pixels_;
  DibColourUse use_;
  FakeSurface& surface_;
  Encoder encode_;
  std::array<uint32_t, 256> byIndex_{};
};

// Draws the w x h block whose source top-left corner is (left, top), rows counted from the
// top of the DIB; pixels outside the DIB, the rows in memory or the surface are left alone.
// True-colour rows onto a true-colour surface need no colour decisions: each pixel's blue,
// green and red bytes move as they are (the fourth byte of a 32-bit surface is 0), a row
// segment at a time, exactly as the general path below would store them.
bool DrawTrueColourBlock(FakeSurface& surface, int32_t x, int32_t y, int32_t w, int32_t h, int32_t left,
                         int32_t top, const dib::Rows& rows, const DibInfo& info, DibColourUse use) {
  // Bytes per source pixel: 3 for 24 bits, 4 for 32; any other depth is refused below.
  const int32_t inBytes = info.header.bitCount / 8;
  const int32_t outBytes = surface.BytesPerPixel();
  if (use != DibColourUse::Rgb || info.header.compression != kBiRgb || (inBytes != 3 && inBytes != 4) ||
      (surface.Format() != 24 && surface.Format() != 32)) {
    // False sends the block to the general per-pixel path in DrawDibBlock.
    return false;
  }
  // The columns that lie inside both the DIB and the surface.
  const int64_t first = std::max<int64_t>({0, -int64_t{left}, -int64_t{x}});
  const int64_t last = std::min<int64_t>({int64_t{w}, int64_t{rows.width} - left, int64_t{surface.Width()} - x});
  // An empty overlap still counts as drawn, so the caller does not try the slow path.
  if (first >= last) return true;
  const auto count = static_cast<size_t>(last - first);
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* row = rows.Row(top + j);
    const int32_t dy = y + j;
    // Rows the DIB does not hold (a null row) and rows above or below the surface are skipped one
    // by one.
    if (row == nullptr || dy < 0 || dy >= surface.Height()) continue;
    const uint8_t* in = row + (left + first) * inBytes;
    uint8_t* out = surface.Row(dy) + (x + first) * outBytes;
    // A 32-bit source's fourth byte is dropped either way; a 32-bit surface gets 0 there.
    if (outBytes == 4) {
      for (size_t i = 0; i < count; ++i, in += inBytes, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0;
      }
    } else {
      for (size_t i = 0; i < count; ++i, in += inBytes, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
  }
  return true;
}

void DrawDibBlock(FakeSurface& surface, int32_t x, int32_t y, int32_t w, int32_t h, int32_t left, int32_t top,
                  const dib::Rows& rows, const DibInfo& info, DibColourUse use, const PaletteEntries* selected) {
  // The decoder is built per call, so its 8-bit index table and its encode cache last for one
  // block only.
  if (DrawTrueColourBlock(surface, x, y, w, h, left, top, rows, info, use)) return;
  DibDecoder decode(info, use, surface, selected);
  dib::ForEachPixel(rows, x, y, w, h, left, top, surface.Width(), surface.Height(),
                    [&](int32_t dx, int32_t dy, const uint8_t* row, int32_t sx) {
                      surface.SetRawPixel(dx, dy, decode.Value(row, sx));
                    });
}

// Copies the header and the whole colour area, so the record stays readable after the caller's
// DibInfo is gone; the rows are kept as a pointer only.
DibDrawCall Record(const FakeCanvas& canvas, bool indirect, const void* rows, const DibInfo& info,
                   DibColourUse use) {
  DibDrawCall call;
  call.indirect = indirect;
  call.canvas = &canvas;
  call.rows = rows;
  call.header = info.header;
  std::memcpy(call.colours.data(), info.colours, sizeof info.colours);
  call.use = use;
  return call;
}

}  // namespace

// ---- FakeSurface ------------------------------------------------------------------------------

FakeSurface::FakeSurface(FakeGraphics& graphics, int32_t format, int32_t width, int32_t height)
    : graphics_(graphics), format_(KnownFormat(format) ? format : 32) {
  // From the empty start, Resize always builds the block and sets the stride.
  Resize(width, height);
}

void FakeSurface::Resize(int32_t width, int32_t height) {
  // Negative sizes become 0.
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The same size keeps every pixel: nothing to move.
  if (width == width_ && height == height_ && !pixels_.empty()) return;
  // width_ and height_ still hold the old size here, which Resized needs to read the old block, so
  // they change only afterwards.
  pixels_ = surface::Resized(pixels_, width_, height_, width, height, format_);
  width_ = width;
  height_ = height;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes in a 12-byte stride.
  stride_ = DibRowBytes(width, format_, 4);
}

// Rows are bottom-up, so the top row y = 0 is the last in the block; with height 10 it starts at 9
// * stride. y is not checked and must lie in [0, height).
uint8_t* FakeSurface::Row(int32_t y) { return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * stride_; }

const uint8_t* FakeSurface::Row(int32_t y) const {
  return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * stride_;
}

uint32_t FakeSurface::RawPixel(int32_t x, int32_t y) const {
  // Reads outside the surface give 0 and writes outside it are ignored, so callers may draw past
  // the edges.
  if (!Contains(x, y)) return 0;
  return Load(Row(y) + static_cast<ptrdiff_t>(x) * BytesPerPixel(), BytesPerPixel());
}

void FakeSurface::SetRawPixel(int32_t x, int32_t y, uint32_t value) {
  if (!Contains(x, y)) return;
  Store(Row(y) + static_cast<ptrdiff_t>(x) * BytesPerPixel(), BytesPerPixel(), value);
}

Colour FakeSurface::PixelAt(int32_t x, int32_t y) const {
  // Only 8-bit surfaces need a table; other formats decode from the bits alone, so an empty table
  // is passed.
  if (format_ == 8) return Decode(RawPixel(x, y), LookupTable());
  return Decode(RawPixel(x, y), ColourTable{});
}

void FakeSurface::SetPixel(int32_t x, int32_t y, Colour c) { SetRawPixel(x, y, Encode(c, LookupTable())); }

void FakeSurface::Fill(Colour c) {
  // Encoded once, so an 8-bit fill costs a single nearest-entry search.
  const uint32_t v = Encode(c, LookupTable());
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) SetRawPixel(x, y, v);
  }
}

ColourTable FakeSurface::LookupTable() const {
  // The surface's own table comes first, then the realized system palette reordered from
  // red-green-blue entries into blue-green-red quads, else all zeros.
  if (colourTable_) return *colourTable_;
  ColourTable table{};
  if (graphics_.systemPalette) {
    for (size_t i = 0; i < 256; ++i) {
      const PaletteEntry& e = (*graphics_.systemPalette)[i];
      table[i] = RgbQuad{e.blue, e.green, e.red, 0};
    }
  }
  return table;
}

uint32_t FakeSurface::Encode(Colour c, const ColourTable& table) const {
  switch (format_) {
    case 8:
      return static_cast<uint32_t>(Nearest(c, table));
    case 15:
      return Pack555(c);
    case 16:
      return Pack565(c);
    // 24 and 32 bits share this value; Store writes 3 or 4 bytes of it, so the fourth byte of a
    // 32-bit pixel is 0.
    default:
      return uint32_t{BlueOf(c)} | (uint32_t{GreenOf(c)} << 8) | (uint32_t{RedOf(c)} << 16);
  }
}

Colour FakeSurface::Decode(uint32_t value, const ColourTable& table) const {
  switch (format_) {
    case 8:
      // Only the low byte is used as the index, so higher bits cannot read past the table.
      return FromQuad(table[value & 0xFF]);
    case 15:
      return Unpack555(value);
    case 16:
      return Unpack565(value);
    default:
      return Rgb(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value));
  }
}

// ---- FakeCanvas -------------------------------------------------------------------------------

FakeCanvas::FakeCanvas(FakeGraphics& graphics, FakeSurface& surface) : graphics_(graphics), surface_(surface) {}

int32_t FakeCanvas::CellWidth() const {
  const int32_t h = std::abs(fontHeight_);
  // Five eighths of the absolute height, rounded by the +4: height 16 gives (80 + 4) / 8 = 10, or
  // 11 when bold.
  return (h * 5 + 4) / 8 + (fontBold_ ? 1 : 0);
}

int32_t FakeCanvas::BitsPerPixel() { return surface_.ReportedBits(); }

bool FakeCanvas::HasPalette() { return surface_.Format() == 8; }

Rect FakeCanvas::ClipRect() { return Rect{0, 0, surface_.Width(), surface_.Height()}; }

void FakeCanvas::FillRect(const Rect& r, Colour c) {
  graphics_.calls.push_back("FillRect");
  const uint32_t v = surface_.Encode(c, surface_.LookupTable());
  // Clipped to the surface; right and bottom are exclusive, and an inverted rectangle fills
  // nothing.
  const int32_t left = std::max(r.left, 0);
  const int32_t top = std::max(r.top, 0);
  const int32_t right = std::min(r.right, surface_.Width());
  const int32_t bottom = std::min(r.bottom, surface_.Height());
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) surface_.SetRawPixel(x, y, v);
  }
}

void FakeCanvas::CopyRect(const Rect& dst, velmora::Canvas& src, const Rect& srcRect) {
  graphics_.calls.push_back("CopyRect");
  auto* from = dynamic_cast<FakeCanvas*>(&src);
  // Copies only between fake canvases; any other source is logged and ignored.
  if (from == nullptr) return;
  // Stretch maps each of the dw x dh destination pixels to a source pixel through SourceX and
  // SourceY; an empty one draws nothing.
  const surface::Stretch stretch(dst, srcRect);
  if (stretch.Empty()) return;
  // Read everything first: source and destination may be the same surface.
  const FakeSurface& s = from->Surface();
  const ColourTable sourceTable = s.LookupTable();
  // Source pixels outside the source surface stay empty and leave their destination pixel
  // unchanged.
  std::vector<std::optional<Colour>> block(static_cast<size_t>(stretch.dw) * stretch.dh);
  for (int32_t j = 0; j < stretch.dh; ++j) {
    const int32_t sy = stretch.SourceY(j);
    for (int32_t i = 0; i < stretch.dw; ++i) {
      const int32_t sx = stretch.SourceX(i);
      if (s.Contains(sx, sy)) {
        block[static_cast<size_t>(j) * stretch.dw + i] = s.Decode(s.RawPixel(sx, sy), sourceTable);
      }
    }
  }
  // Colours are encoded again for the destination, so copying between formats converts rather than
  // moving stored values.
  Encoder encode(surface_);
  for (int32_t j = 0; j < stretch.dh; ++j) {
    for (int32_t i = 0; i < stretch.dw; ++i) {
      const auto& c = block[static_cast<size_t>(j) * stretch.dw + i];
      if (c) surface_.SetRawPixel(dst.left + i, dst.top + j, encode(*c));
    }
  }
}

void FakeCanvas::Draw(int32_t x, int32_t y, Bitmap& bitmap) {
  graphics_.calls.push_back("Draw");
  auto* from = dynamic_cast<FakeBitmap*>(&bitmap);
  // A bitmap that is not a fake one is logged and ignored.
  if (from != nullptr) surface::DrawWhole(*this, x, y, *from);
}

void FakeCanvas::SetFont(const std::string& name, int32_t cellHeight, bool bold) {
  // Only stored: nothing is logged or drawn until TextOut.
  fontName_ = name;
  fontHeight_ = cellHeight;
  fontBold_ = bold;
}

TextSize FakeCanvas::TextExtent(const std::string& text) {
  // Each byte takes one cell: "abc" at height 16 measures 30 x 16.
  return TextSize{CellWidth() * static_cast<int32_t>(text.size()), std::abs(fontHeight_)};
}

void FakeCanvas::TextOut(int32_t x, int32_t y, const std::string& text, Colour c) {
  graphics_.calls.push_back("TextOut");
  graphics_.texts.push_back(TextCall{this, x, y, text, c, fontName_, fontHeight_, fontBold_});
  const int32_t h = std::abs(fontHeight_);
  const int32_t w = CellWidth();
  const uint32_t v = surface_.Encode(c, surface_.LookupTable());
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == ' ') continue;
    const int32_t cellLeft = x + static_cast<int32_t>(k) * w;
    for (int32_t row = h / 4; row < h - h / 8; ++row) {
      // Each non-blank cell gets a solid block: for h = 16 and w = 10, rows 4 to 13 and columns 1
      // to 8 from (x, y).
      for (int32_t col = 1; col < w - 1; ++col) surface_.SetRawPixel(cellLeft + col, y + row, v);
    }
  }
}

int32_t FakeCanvas::DrawDib(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                            int32_t startScan, int32_t numScans, const void* rows, const DibInfo& info,
                            DibColourUse use) {
  graphics_.calls.push_back("DrawDib");
  // The call is recorded even when nothing is drawn, with result 0.
  DibDrawCall call = Record(*this, false, rows, info, use);
  call.x = x;
  call.y = y;
  call.width = width;
  call.height = height;
  call.srcX = srcX;
  call.srcY = srcY;
  call.startScan = startScan;
  call.numScans = numScans;

  surface::DibSource source;
  if (!graphics_.drawDibFails &&
      surface::DrawDibSource(info, rows, use, srcY, height, startScan, numScans, source)) {
    auto selected = graphics_.palettes.find(selected_);
    // An id that is not alive passes null, so palette indices draw black on a surface without a
    // palette.
    DrawDibBlock(surface_, x, y, width, height, srcX, source.top, source.rows, info, use,
                 selected == graphics_.palettes.end() ? nullptr : &selected->second);
    call.result = source.rows.lines;
  }
  graphics_.dibDraws.push_back(call);
  return call.result;
}

bool FakeCanvas::DrawDibIndirect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t left, int32_t top,
                                 const void* rows, const DibInfo& info, DibColourUse use) {
  graphics_.calls.push_back("DrawDibIndirect");
  DibDrawCall call = Record(*this, true, rows, info, use);
  call.x = x;
  call.y = y;
  call.width = width;
  call.height = height;
  call.srcX = left;
  call.srcY = top;
  if (!graphics_.drawDibIndirectFails && dib::Usable(info, rows, use)) {
    // There is no band here: the whole DIB is in memory, so (left, top) go straight to
    // DrawDibBlock.
    const dib::Rows dib = dib::Whole(info, rows);
    auto selected = graphics_.palettes.find(selected_);
    DrawDibBlock(surface_, x, y, width, height, left, top, dib, info, use,
                 selected == graphics_.palettes.end() ? nullptr : &selected->second);
    call.result = 1;
  }
  graphics_.dibDraws.push_back(call);
  return call.result != 0;
}

void FakeCanvas::SelectPalette(PaletteId palette) {
  graphics_.calls.push_back("SelectPalette " + std::to_string(palette));
  // Selecting changes only which palette DIB palette indices go through; the system palette stays
  // until RealizePalette.
  selected_ = palette;
}

void FakeCanvas::RealizePalette(PaletteId palette) {
  graphics_.calls.push_back("RealizePalette " + std::to_string(palette));
  // Even an id that is not alive is selected; only a live one becomes the system palette, which
  // changes what stored indices show on 8-bit surfaces without their own table.
  selected_ = palette;
  auto it = graphics_.palettes.find(palette);
  if (it == graphics_.palettes.end()) return;
  graphics_.realizedPalette = palette;
  graphics_.systemPalette = it->second;
}

// ---- FakeBitmap -------------------------------------------------------------------------------

FakeBitmap::FakeBitmap(FakeGraphics& graphics, int32_t format, int32_t width, int32_t height, bool dibSection)
    : graphics_(graphics),
      surface_(graphics, format, width, height),
      canvas_(graphics, surface_),
      dibSection_(dibSection) {}

int32_t FakeBitmap::WidthBytes() const {
  // 3 pixels at 24 bits give 12 bytes for a DIB section but 10 for a device bitmap.
  if (dibSection_) return surface_.Stride();
  return DibRowBytes(surface_.Width(), surface_.ReportedBits(), 2);
}

void FakeBitmap::SetWidth(int32_t width) { surface_.Resize(width, surface_.Height()); }

void FakeBitmap::SetHeight(int32_t height) { surface_.Resize(surface_.Width(), height); }

bool FakeBitmap::Describe(BitmapShape& shape) {
  graphics_.calls.push_back("Describe");
  // An empty bitmap has no bitmap object to describe.
  if (graphics_.describeFails || Empty()) return false;
  shape.width = surface_.Width();
  shape.height = surface_.Height();
  shape.widthBytes = WidthBytes();
  shape.bitsPixel = surface_.ReportedBits();
  // Masks are given only for a 16-bit report, which covers both the 15 and the 16 format.
  if (graphics_.describesChannels && shape.bitsPixel == 16) {
    shape.channelMasks = surface_.Format() == 15 ? kMasks555 : kMasks565;
  }
  shape.bits = dibSection_ ? surface_.Bits() : nullptr;
  return true;
}

int32_t FakeBitmap::ReadBits(int32_t byteCount, void* dst) {
  graphics_.calls.push_back("ReadBits");
  if (graphics_.readBitsFails || Empty() || byteCount <= 0 || dst == nullptr) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  const int32_t widthBytes = WidthBytes();
  // Rows are copied top row first at the bitmap's row length: 3 pixels at 24 bits copy 10 of the
  // 12 stored bytes per row.
  const int32_t dataBytes = std::min(widthBytes, surface_.Stride());
  int32_t copied = 0;
  for (int32_t y = 0; y < surface_.Height() && copied < byteCount; ++y) {
    // The row's own bytes, then zeros up to the bitmap's row length; cut at byteCount.
    const int32_t n = std::min(widthBytes, byteCount - copied);
    const int32_t data = std::min(n, dataBytes);
    std::memcpy(out + copied, surface_.Row(y), static_cast<size_t>(data));
    if (n > data) std::memset(out + copied + data, 0, static_cast<size_t>(n - data));
    copied += n;
  }
  // The bytes written, fewer than byteCount when the bitmap holds less.
  return copied;
}

int32_t FakeBitmap::ReadDibRows(int32_t lines, void* dst, DibInfo& info) {
  graphics_.calls.push_back("ReadDibRows");
  // Logged as the caller sent it, before any check can fail.
  graphics_.dibRowReads.push_back(info.header);
  const DibHeader& h = info.header;
  const int32_t bits = h.bitCount;
  // The width must equal the bitmap's; the height is left to WriteDibRows.
  if (graphics_.readDibRowsFails || Empty() || dst == nullptr || h.width != surface_.Width()) return 0;
  const bool bitfields = h.compression == kBiBitfields;
  if (h.compression != kBiRgb && !(bitfields && bits == 16)) return 0;
  // Indices come only from a surface that stores indices.
  if (bits == 8 && surface_.Format() != 8) return 0;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;

  uint32_t masks[3] = {0, 0, 0};
  // With dibRowsInOwnLayout, a 16-bit request to a 16-bit surface gets the surface's own masks
  // written into info.colours, so the rows below are packed with them.
  if (bitfields && graphics_.dibRowsInOwnLayout && bits == surface_.ReportedBits()) {
    const ChannelMasks& own = surface_.Format() == 15 ? kMasks555 : kMasks565;
    std::memcpy(info.colours, own.data(), sizeof own);
  }
  if (bitfields) std::memcpy(masks, info.colours, sizeof masks);
  const ColourTable table = surface_.LookupTable();
  const int32_t bytes = (bits + 7) / 8;
  const auto fill = [&](uint8_t* row, int32_t y) {
    for (int32_t x = 0; x < surface_.Width(); ++x) {
      const uint32_t raw = surface_.RawPixel(x, y);
      const Colour c = surface_.Decode(raw, table);
      uint32_t v = 0;
      switch (bits) {
        case 8:
          // The stored index as it is; the surface is known to be 8-bit here.
          v = raw;
          break;
        case 16:
          if (bitfields) {
            // Narrow each channel into its mask.
            v = 0;
            const uint8_t channel[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
            for (int k = 0; k < 3; ++k) {
              if (masks[k] == 0) continue;
              const int shift = std::countr_zero(masks[k]);
              const int width = std::popcount(masks[k]);
              // Keeps the top `width` bits of the channel and moves them to the mask's lowest bit:
              // mask 0x7E0 (6 bits at 5) takes green 255 >> 2 = 63 to 0x7E0.
              v |= ((uint32_t{channel[k]} >> (8 - std::min(width, 8))) << shift) & masks[k];
            }
          } else {
            // Plain 16-bit rows are always 5-5-5, whatever the surface stores.
            v = Pack555(c);
          }
          break;
        default:
          v = uint32_t{BlueOf(c)} | (uint32_t{GreenOf(c)} << 8) | (uint32_t{RedOf(c)} << 16);
          break;
      }
      Store(row + static_cast<ptrdiff_t>(x) * bytes, bytes, v);
    }
  };
  // fill turns surface row y into DIB bytes; WriteDibRows decides which rows are written and
  // where.
  const int32_t n = surface::WriteDibRows(h, surface_.Width(), surface_.Height(), lines, dst, fill);
  // A successful 8-bit read also hands back the lookup table in the colour area.
  if (n > 0 && bits == 8) std::memcpy(info.colours, table.data(), sizeof info.colours);
  return n;
}

int32_t FakeBitmap::ReadColourTable(RgbQuad* table, int32_t count) {
  graphics_.calls.push_back("ReadColourTable");
  // Only an 8-bit surface with its own table answers; the system palette is not returned here, and
  // count is clamped to 0..256.
  if (surface_.Format() != 8 || !surface_.OwnColourTable() || table == nullptr) return 0;
  const int32_t n = std::clamp(count, 0, 256);
  std::copy_n(surface_.OwnColourTable()->begin(), n, table);
  return n;
}

// ---- DibDrawCall ------------------------------------------------------------------------------

uint32_t DibDrawCall::Mask(int32_t i) const {
  uint32_t v = 0;
  // Double word i of the colour area: Mask(1) reads bytes 4-7; i must stay within the 1024 bytes.
  std::memcpy(&v, colours.data() + 4 * i, 4);
  return v;
}

uint16_t DibDrawCall::Index(int32_t i) const {
  uint16_t v = 0;
  // Indices step by 2 bytes, so Index(1) reads bytes 2-3.
  std::memcpy(&v, colours.data() + 2 * i, 2);
  return v;
}

RgbQuad DibDrawCall::ColourEntry(int32_t i) const {
  RgbQuad q;
  std::memcpy(&q, colours.data() + 4 * i, 4);
  return q;
}

// ---- FakeGraphics -----------------------------------------------------------------------------

std::unique_ptr<FakeBitmap> FakeGraphics::MakeBitmap(int32_t width, int32_t height, int32_t format, bool dibSection) {
  // Takes any format and logs no call, unlike CreateBitmap.
  return std::make_unique<FakeBitmap>(*this, format, width, height, dibSection);
}

std::unique_ptr<Bitmap> FakeGraphics::CreateBitmap() {
  calls.push_back("CreateBitmap");
  // New bitmaps are 0 x 0 at the screen depth; an unknown depth becomes 32 in FakeSurface.
  return std::make_unique<FakeBitmap>(*this, screenDepth, 0, 0, createDibSections);
}

PaletteId FakeGraphics::CreatePalette(const PaletteEntry (&entries)[256]) {
  if (createPaletteFails) {
    calls.push_back("CreatePalette 0");
    return 0;
  }
  // Ids start at 1 and only grow, so none is reused; 0 is kept for failure.
  const PaletteId id = nextPalette_++;
  PaletteEntries copy;
  std::copy(std::begin(entries), std::end(entries), copy.begin());
  palettes[id] = copy;
  calls.push_back("CreatePalette " + std::to_string(id));
  return id;
}

void FakeGraphics::DeletePalette(PaletteId palette) {
  calls.push_back("DeletePalette " + std::to_string(palette));
  // realizedPalette and systemPalette stay as they were, so 8-bit surfaces keep reading a deleted
  // palette's entries.
  palettes.erase(palette);
}

}  // namespace velmora::fake
