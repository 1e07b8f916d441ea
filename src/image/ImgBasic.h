// The image library: the image buffer Qimage and its reading from platform bitmaps,
// resampling and mirroring, pixel-format conversion and drawing, and the operation framework.
// Routines marked "monitored" run inside a monitor frame: a failure reaches the caller as one
// EMon after the blocks taken inside have been released.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Graphics.h"

namespace velmora {

// One palette entry, in the byte order blue, green, red.
struct QpalEntry {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
  friend bool operator==(const QpalEntry&, const QpalEntry&) = default;
};
using Qpalette = std::array<QpalEntry, 256>;
static_assert(sizeof(Qpalette) == 768);

// An image: packed top-down rows of Width x PixelBytes bytes, no gaps. Formats: 8 (palette
// index), 15 (x-5-5-5 word), 16 (5-6-5 word), 24 (blue, green, red), 32 (blue, green, red, 0).
// The pixel block is tracked with the address of Pixels as its owner, so a record that owns a
// block must not be copied or moved: ImgCopy and ImgSwap move contents between records.
struct Qimage {
  uint8_t* Pixels = nullptr;
  int32_t ByteCount = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PixelBytes = 0;
  int32_t PixelBits = 0;
  Qpalette Palette{};
  bool External = false;

  Qimage() = default;
  Qimage(const Qimage&) = delete;
  Qimage& operator=(const Qimage&) = delete;
};

// An image released whichever way the scope holding it is left.
struct ScopedImage {
  ScopedImage();
  ~ScopedImage();
  ScopedImage(const ScopedImage&) = delete;
  ScopedImage& operator=(const ScopedImage&) = delete;
  Qimage img;
};

// ---- Buffer and bitmap reading ----------------------------------------------------------------

void ImgInit(Qimage& img);
// Monitored. Allocates or resizes the block (a resize keeps the first bytes) and sets the
// format; pixels and palette are not initialised.
void ImgAlloc(Qimage& img, int32_t width, int32_t height, int32_t pixelBits, int32_t tag = 0,
              const std::string& label = {});
void ImgFree(Qimage& img);
bool ImgValid(const Qimage& img);
void ImgSetFormat(Qimage& img, int32_t width, int32_t height, int32_t pixelBits);
void ImgCopyFormat(const Qimage& src, Qimage& dst);
void ImgCopyPixels(const Qimage& src, Qimage& dst);   // monitored
void ImgCopyPalette(const Qimage& src, Qimage& dst);  // monitored
void ImgCopy(const Qimage& src, Qimage& dst);
void ImgSwap(Qimage& a, Qimage& b);  // monitored
// Monitored. Copies `height` rows of `rowStride` bytes apart, top-down or bottom-up.
void ImgFromRows(Qimage& img, const void* rows, int32_t width, int32_t height, int32_t pixelBits,
                 int32_t rowStride, bool topDown);
// The image format of a bitmap's pixels: its depth, except that a 16-bit bitmap whose channels
// lie as 5-5-5 is the 15-bit format. Every other 16-bit bitmap, also one whose layout the system
// does not report, is taken as 5-6-5.
int32_t ImgBitsOfBitmap(const BitmapShape& shape);
// Monitored. Reads a platform bitmap in its own format (ImgBitsOfBitmap); non-zero on success,
// 0 when the bitmap cannot be read (img is then untouched).
int32_t ImgFromBitmap(Bitmap& bitmap, Qimage& img);
// DibRowBytes (platform/Graphics.h) gives the length of DIB rows.
void PalCopy(bool swapRedBlue, int32_t entryStride, int32_t count, void* dst, const void* src);

// ---- Resampling and mirroring -----------------------------------------------------------------

// Monitored. Stretches src to width x height into dst as a 24-bit image; src and dst may be
// the same record.
void ImgResample(Qimage& src, Qimage& dst, int32_t width, int32_t height);
// ImgOrient, ImgResample and, when `mirrored`, ImgMirror for a picture that arrives row by row
// from a decoder, top to bottom, with the same bytes as a result; the picture at its stored size
// is never held. It covers every resize whose height does not grow (Covers): the rows are then
// averaged as they come and each output row is written once its rows are in. Turns that swap
// the sides keep one column of averages per stored row (width x the stored height) instead.
class QimgResampler {
 public:
  // True when the stream covers turning a stored picture of storedWidth x storedHeight by
  // `orientation` and resampling it to width x height (every side 1 to 65535).
  static bool Covers(int32_t storedWidth, int32_t storedHeight, int32_t orientation, int32_t width, int32_t height);
  // Monitored. The result goes to `out`: height rows of width 24-bit pixels, `outStride` bytes
  // apart. Raises when Covers is false or the working memory cannot be had.
  QimgResampler(int32_t storedWidth, int32_t storedHeight, int32_t orientation, int32_t width, int32_t height,
                bool mirrored, uint8_t* out, size_t outStride);
  ~QimgResampler();
  QimgResampler(const QimgResampler&) = delete;
  QimgResampler& operator=(const QimgResampler&) = delete;
  // Where the next stored rows go (24-bit, blue, green, red): room for `rows` rows (at least
  // one) of storedWidth pixels, `stride` bytes apart.
  uint8_t* Room(int32_t& rows, size_t& stride) noexcept;
  // The first `rows` rows of the room hold the next stored rows.
  void Filled(int32_t rows) noexcept;
  // True once every stored row is in and every output row written.
  bool Done() const noexcept;

  struct State;

 private:
  State* state_ = nullptr;
};
// Monitored. Mirrors left to right; 8-bit stays 8-bit, every other format becomes 24-bit.
void ImgMirror(Qimage& src, Qimage& dst);
// Monitored. Turns a picture by one of the eight Exif orientations (1 upright ... 8, see
// show/exif.h) so that it stands upright: dst gets the turned picture, at src's pixel format,
// width and height swapped for 5 to 8. src and dst may be the same record; 1 copies.
void ImgOrient(Qimage& src, Qimage& dst, int32_t orientation);
// The same on bare rows: `width` x `height` pixels of `pixelBytes` bytes, rows `srcStride`
// bytes apart, turned into `dst` (rows `dstStride` apart, of the turned width).
void ImgOrientRows(const uint8_t* src, int32_t srcStride, int32_t width, int32_t height, int32_t pixelBytes,
                   uint8_t* dst, int32_t dstStride, int32_t orientation);

// ---- Conversion and drawing -------------------------------------------------------------------

// Reduction types of ImgConvert and ImgTo8.
constexpr int32_t kReducePlain = 0;      // palette lookup, no dither
constexpr int32_t kReduceDiffuse = 1;    // error diffusion
constexpr int32_t kReduceMatrix = 2;     // threshold matrix
constexpr int32_t kReduceGrey = 3;       // grey scale

// Monitored. Converts src to pixelBits into dst; src and dst may be the same record.
void ImgConvert(Qimage& src, Qimage& dst, int32_t pixelBits, int32_t reduction = kReducePlain);
// An 8-bit version of src and its palette into dst (error diffusion changes src's pixels).
void ImgTo8(Qimage& src, Qimage& dst, int32_t reduction);
void PalGrey(Qpalette& palette);
// Packed top-down rows into bottom-up rows of DibRowBytes(width, pixelBits, 4) bytes.
void ImgToDibRows(const void* src, void* dst, int32_t width, int32_t height, int32_t pixelBits);
bool DeviceHasPalette(Canvas& canvas);
// The display's logical palette, replaced by every ImgRealizePalette on a palette device.
extern PaletteId DisplayPalette;
void ImgRealizePalette(const Qpalette& palette, Canvas& canvas);

// A source rectangle: left, top, width, height.
struct QdrawRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};
// Draws a rectangle of img (clamped in place) with its top-left corner at (x, y).
void ImgDrawRect(Qimage& img, QdrawRect& rect, Canvas& canvas, int32_t x, int32_t y, int32_t reduction);
void ImgDraw(Qimage& img, Canvas& canvas, int32_t x, int32_t y);

// ---- Operation framework ----------------------------------------------------------------------

struct QimgOpRange {
  double Minimum = 0;
  double Maximum = 0;
  double Default = 0;
};

struct QimgOpInfo {
  int32_t Kind = 0;
  std::array<std::array<int32_t, 2>, 4> SizeLimits{};  // (minimum, maximum) pairs
  // Working pixel format for a source of 8, 15, 16, 24, 32 bits and any other.
  std::array<int32_t, 6> WorkFormats{};
  bool InPlace = false;
  bool PaletteOnly = false;
  bool HasParams = false;
  bool ConvertTarget = false;
  bool RaiseToTarget = false;
  int32_t ParamCount = 0;
  std::array<QimgOpRange, 16> Params{};
};

struct QimgOpRun {
  bool FreeTemporary = false;
  bool CopyPixelsAtEnd = false;
  bool CopyPaletteAtEnd = false;
  bool SwapBack = false;
  int32_t InputRowBytes = 0;
  int32_t OutputRowBytes = 0;
  int32_t InputBytes = 0;
  int32_t OutputBytes = 0;
  int32_t InputCount = 0;
  int32_t OutputCount = 0;
  int32_t InputPixels = 0;
  int32_t OutputPixels = 0;
  int32_t InputDataBytes = 0;
  int32_t OutputDataBytes = 0;
  int32_t NewWidth = 0;
  int32_t NewHeight = 0;
  Qimage* Input = nullptr;
  Qimage* Output = nullptr;
  Qimage Temporary;
  uint8_t* InputData = nullptr;
  uint8_t* OutputData = nullptr;
};

// The working format for a source format, from the descriptor.
int32_t ImgOpWorkFormat(const QimgOpInfo& info, int32_t pixelBits);
void ImgOpInit(QimgOpInfo& info, int32_t kind);  // monitored
// Monitored. Prepares a run whose output measures width x height.
void ImgOpBegin(const QimgOpInfo& info, QimgOpRun& run, Qimage* src, Qimage* dst, int32_t width,
                int32_t height);
// The same with the output's size taken from src.
void ImgOpBegin(const QimgOpInfo& info, QimgOpRun& run, Qimage* src, Qimage* dst);
void ImgOpEnd(QimgOpRun& run);  // monitored

// Operation kinds with operations in this system.
constexpr int32_t kOpMirror = 12;
constexpr int32_t kOpResample = 38;

}  // namespace velmora
