// Picture loading: listing the folder, decoding JPEG files into bitmaps, fitting and
// mirroring them through the image library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Basic.h"
#include "base/Errors.h"
#include "base/MiscProcs.h"
#include "base/Random.h"
#include "image/ImgBasic.h"
#include "platform/Platform.h"
#include "show/PictLib.h"
#include "show/exif.h"
#include "show/jpegdecode.h"

namespace velmora {
namespace {

// Bytes per source pixel held at the worst moment of preparing a picture (the bitmap, the
// decoded rows or the buffer read from the bitmap, the 24-bit working copy and the result),
// with room to spare; the limit keeps all of that within half of the physical memory.
constexpr uint64_t kBytesPerPixelBudget = 32;
// Beyond this the image buffers' 32-bit byte counts could not describe the picture.
constexpr uint64_t kMaxPixelsAnyMachine = 500'000'000;
constexpr uint64_t kUnknownMachinePixels = 100'000'000;
// A picture that streams (fitted to a height no larger than its own) holds no row of its own
// size: libjpeg's memory (for a multi-scan file 3 to 6 bytes per pixel, for a single scan a few
// rows) and screen-sized buffers. It may be this much larger.
constexpr uint64_t kStreamedBytesPerPixel = 8;
// libjpeg's own memory: the coefficient buffers of a multi-scan file take 2 bytes per sample,
// 6 per pixel for full-resolution colour, 3 for the usual halved chroma; so a progressive
// full-resolution picture above two thirds of the pixel limit is refused at its start.
constexpr uint64_t kDecoderBytesPerPixel = 4;
constexpr uint64_t kDecoderMinimumMemory = uint64_t{64} << 20;
// Huffman-coded files hold at most 512 pixels per byte (one bit per 8 x 8 block of a grey
// picture's only scan; encoders reach 255 at best, see docs/hardening.md); twice that is the
// most a real file can claim. Below the floor decoding even a wholly missing picture costs
// little, and the check is not made.
constexpr uint64_t kMaxPixelsPerFileByte = 1024;
constexpr uint64_t kPlausibleFloor = 4'000'000;

// A tracked block released whichever way the routine is left.
struct ScopedBlock {
  ~ScopedBlock() { MemFree(data); }
  uint8_t* data = nullptr;
};

struct ScopedFile {
  ~ScopedFile() {
    if (file != nullptr) std::fclose(file);
  }
  std::FILE* file = nullptr;
};

uint64_t UsableMemory() { return detail::UsableMemory(Sys().PhysicalMemoryBytes(), sizeof(void*)); }

// Who is told when a decode begins.
DecodeStartProc g_decodeStart = nullptr;

// The decode watch in force, and when it was last asked.
AbandonProc g_abandon = nullptr;
void* g_abandonContext = nullptr;
uint32_t g_abandonAsked = 0;

// What the decoder calls, often: the watch is asked at most every kDecodeWatchMs.
bool AskDecodeWatch(void*) noexcept {
  if (g_abandon == nullptr) return false;
  try {
    const uint32_t now = Sys().TickCount();
    if (now - g_abandonAsked < kDecodeWatchMs) return false;
    g_abandonAsked = now;
  } catch (...) {
    return false;  // no clock, no question: the decode goes on
  }
  return g_abandon(g_abandonContext);
}

// Opens a JPEG file, reads its header and starts the decode, then hands the decoder to
// `decode(decoder, header)`, which decodes the rows where it wants them (false: give up). The
// file is read as libjpeg asks for it: neither its size nor junk after the picture costs
// memory.
template <typename Decode>
bool DecodeJpegFile(const std::string& fileName, const jpeg::Limits& limits, Decode&& decode) {
  // Only regular files: a directory, a pipe or a device named *.jpg is skipped without
  // opening it.
  if (!Sys().RegularFileExists(fileName)) return false;
  ScopedFile f;
  f.file = std::fopen(fileName.c_str(), "rb");
  if (f.file == nullptr) return false;
  if (std::fseek(f.file, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f.file);
  if (size <= 0 || std::fseek(f.file, 0, SEEK_SET) != 0) return false;

  jpeg::Decoder decoder;
  jpeg::Header header;
  g_abandonAsked = Sys().TickCount() - kDecodeWatchMs;  // each decode asks at once, then now and then
  if (!decoder.ReadHeader(f.file, static_cast<uint64_t>(size), limits, header)) return false;
  // Start() already decodes every scan of a progressive file: the decode begins here.
  if (g_decodeStart != nullptr) g_decodeStart(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height));
  if (!decoder.Start()) return false;
  return decode(decoder, header);
}

// The whole-picture road: decodes into rows that `rows(width, height, stride)` provides once the
// picture's size is known (null: give up); `orientation` tells how they must be turned.
template <typename RowsFor>
bool DecodeJpegFile(const std::string& fileName, RowsFor&& rows, Orientation& orientation) {
  return DecodeJpegFile(fileName, jpeg::PictureLimits(), [&](jpeg::Decoder& decoder, const jpeg::Header& header) {
    orientation = header.orientation;
    size_t stride = 0;
    uint8_t* first = rows(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height), stride);
    return first != nullptr && decoder.Decode(first, stride);
  });
}

// The byte count of `rows` rows of `bytesPerRow` bytes, or -1 when no tracked block can hold
// them. On top of the shared count: an empty picture is no block either, and the tracker's
// margin is checked here, before asking, so that a picture too large is a load failure and never
// an error raised by the allocation.
int32_t BlockBytes(int64_t bytesPerRow, int64_t rows) {
  const int32_t bytes = MemBlockBytes(bytesPerRow, rows);
  if (bytes <= 0) return -1;
  const int64_t allocated = MemAllocatedSize(bytes);
  return allocated > 0 && allocated <= INT32_MAX ? bytes : -1;
}

bool DecodeInto(Bitmap& bitmap, const std::string& fileName) {
  // The whole picture is decoded before the bitmap is touched, so that a decoder failure
  // leaves the bitmap as it was.
  ScopedBlock rows;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  Orientation orientation = Orientation::Upright;
  const bool decoded = DecodeJpegFile(
      fileName,
      [&](int32_t w, int32_t h, size_t& rowStride) -> uint8_t* {
        width = w;
        height = h;
        stride = DibRowBytes(w, 24, 4);
        const int32_t bytes = BlockBytes(stride, h);
        if (bytes < 0 || MemAlloc(rows.data, bytes) != kMemOk) return nullptr;
        rowStride = static_cast<size_t>(stride);
        return rows.data;
      },
      orientation);
  if (!decoded) return false;
  if (orientation != Orientation::Upright) {
    // Turned upright before anything else sees it.
    ScopedBlock upright;
    const int32_t uprightWidth = SwapsSides(orientation) ? height : width;
    const int32_t uprightHeight = SwapsSides(orientation) ? width : height;
    const int32_t uprightStride = DibRowBytes(uprightWidth, 24, 4);
    const int32_t bytes = BlockBytes(uprightStride, uprightHeight);
    if (bytes < 0 || MemAlloc(upright.data, bytes) != kMemOk) return false;
    ImgOrientRows(rows.data, stride, width, height, 3, upright.data, uprightStride, static_cast<int32_t>(orientation));
    MemSwap(rows.data, upright.data);
    std::swap(rows.data, upright.data);
    width = uprightWidth;
    height = uprightHeight;
    stride = uprightStride;
  }

  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  DibInfo info{};
  info.header.width = width;
  info.header.height = -height;  // top row first
  info.header.bitCount = 24;
  info.header.compression = kBiRgb;
  info.header.sizeImage = static_cast<uint32_t>(int64_t{stride} * height);
  bitmap.GetCanvas().DrawDib(0, 0, width, height, 0, 0, 0, height, rows.data, info, DibColourUse::Rgb);
  return true;
}

// Decodes into a 24-bit image; false when the file cannot be decoded (img may then hold a
// block of undefined pixels, which its owner releases as usual).
bool DecodeImage(const std::string& fileName, Qimage& img) {
  Orientation orientation = Orientation::Upright;
  const bool decoded = DecodeJpegFile(
      fileName,
      [&img](int32_t w, int32_t h, size_t& stride) -> uint8_t* {
        if (BlockBytes(int64_t{w} * 3, h) < 0) return nullptr;
        ImgAlloc(img, w, h, 24);
        stride = static_cast<size_t>(w) * 3;
        return img.Pixels;
      },
      orientation);
  if (decoded && orientation != Orientation::Upright) ImgOrient(img, img, static_cast<int32_t>(orientation));
  return decoded;
}

// True when a bitmap keeps every 24-bit colour drawn into it, so that reading it back gives
// exactly the rows that were drawn.
bool KeepsTrueColour(Bitmap& bitmap) {
  Canvas& canvas = bitmap.GetCanvas();
  const int32_t bits = canvas.BitsPerPixel();
  return !canvas.HasPalette() && (bits == 24 || bits == 32);
}

// The decoder's rows handed to the streaming resampler as they come.
class ResampledRows final : public jpeg::RowTarget {
 public:
  explicit ResampledRows(QimgResampler& resampler) : resampler_(resampler) {}
  uint8_t* Room(int32_t& rows, size_t& stride) noexcept override { return resampler_.Room(rows, stride); }
  void Filled(int32_t rows) noexcept override { resampler_.Filled(rows); }

 private:
  QimgResampler& resampler_;
};

// Where the picture goes on the screen: the whole screen, or with its proportions kept the
// rectangle ProportionalFit gives, on the other side of the middle when the pass is mirrored
// (mirroring the whole screen moves it there).
Rect PictureArea(int32_t pictureWidth, int32_t pictureHeight, int32_t width, int32_t height, bool keepProportions,
                 bool mirrored) {
  if (!keepProportions) return Rect{0, 0, width, height};
  Rect area = ProportionalFit(pictureWidth, pictureHeight, width, height);
  if (mirrored) area = Rect{width - area.right, area.top, width - area.left, area.bottom};
  return area;
}

// One picture as the show puts it on a screen of width x height, into `screen` (24-bit): decoded,
// turned upright, fitted to its area (PictureArea; black around it), mirrored when asked. Where
// the fit does not make the picture taller it is fitted as it is decoded, row by row; otherwise
// decoded whole first. False when the file cannot be decoded or is too large to be loaded; a
// failure of the image library raises.
bool DecodeForScreen(const std::string& fileName, int32_t width, int32_t height, bool keepProportions, bool mirrored,
                     Qimage& screen) {
  const jpeg::Limits limits = jpeg::PictureLimits(MaxStreamedPicturePixels());
  return DecodeJpegFile(fileName, limits, [&](jpeg::Decoder& decoder, const jpeg::Header& header) {
    const auto storedWidth = static_cast<int32_t>(header.width);
    const auto storedHeight = static_cast<int32_t>(header.height);
    const auto orientation = static_cast<int32_t>(header.orientation);
    const bool swaps = SwapsSides(header.orientation);
    const Rect area = PictureArea(swaps ? storedHeight : storedWidth, swaps ? storedWidth : storedHeight, width,
                                  height, keepProportions, mirrored);
    const int32_t fitWidth = area.right - area.left;
    const int32_t fitHeight = area.bottom - area.top;
    const bool streams = QimgResampler::Covers(storedWidth, storedHeight, orientation, fitWidth, fitHeight);
    if (!streams && (uint64_t{header.width} * header.height > MaxPicturePixels() ||
                     BlockBytes(int64_t{storedWidth} * 3, storedHeight) < 0)) {
      return false;  // too large to be held whole
    }

    ImgAlloc(screen, width, height, 24);
    const size_t stride = static_cast<size_t>(width) * 3;
    if (fitWidth != width || fitHeight != height) std::fill_n(screen.Pixels, stride * static_cast<size_t>(height), 0);
    uint8_t* const at = screen.Pixels + static_cast<size_t>(area.top) * stride + static_cast<size_t>(area.left) * 3;
    if (streams) {
      QimgResampler resampler(storedWidth, storedHeight, orientation, fitWidth, fitHeight, mirrored, at, stride);
      ResampledRows rows(resampler);
      return decoder.Decode(rows) && resampler.Done();
    }

    ScopedImage picture;
    ImgAlloc(picture.img, storedWidth, storedHeight, 24);
    if (!decoder.Decode(picture.img.Pixels, static_cast<size_t>(storedWidth) * 3)) return false;
    if (orientation != 1) ImgOrient(picture.img, picture.img, orientation);
    if (picture.img.Width != fitWidth || picture.img.Height != fitHeight) {
      ImgResample(picture.img, picture.img, fitWidth, fitHeight);
    }
    if (mirrored) ImgMirror(picture.img, picture.img);
    const size_t fitRow = static_cast<size_t>(fitWidth) * 3;
    for (int32_t y = 0; y < fitHeight; ++y) {
      std::memcpy(at + static_cast<size_t>(y) * stride, picture.img.Pixels + static_cast<size_t>(y) * fitRow, fitRow);
    }
    return true;
  });
}

// The road for a bitmap that keeps 24-bit colour: the screen's picture made by DecodeForScreen
// and drawn into the bitmap once.
bool PrepareTrueColour(Bitmap& bitmap, const std::string& fileName, int32_t width, int32_t height,
                       bool keepProportions, bool mirrored) {
  ScopedImage screen;
  if (width < 1 || height < 1) MonError(kErrClassImage, kImgInitFault);
  if (!DecodeForScreen(fileName, width, height, keepProportions, mirrored, screen.img)) return false;
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  ImgDraw(screen.img, bitmap.GetCanvas(), 0, 0);
  return true;
}

}  // namespace

DecodeWatch::DecodeWatch(AbandonProc abandon, void* context)
    : previous_(g_abandon), previousContext_(g_abandonContext) {
  g_abandon = abandon;
  g_abandonContext = context;
}

DecodeWatch::~DecodeWatch() {
  g_abandon = previous_;
  g_abandonContext = previousContext_;
}

void SetDecodeStartNotice(DecodeStartProc notice) { g_decodeStart = notice; }

namespace jpeg {

Limits PictureLimits(uint64_t maxPixels) {
  Limits limits;
  limits.abandon = g_abandon != nullptr ? AskDecodeWatch : nullptr;
  limits.maxPixels = maxPixels;
  limits.maxMemory = std::max(std::min(MaxPicturePixels() * kDecoderBytesPerPixel, UsableMemory() / 4),
                              kDecoderMinimumMemory);
  limits.maxScans = 100;
  limits.plausibleFloor = kPlausibleFloor;
  limits.maxPixelsPerByte = kMaxPixelsPerFileByte;
  return limits;
}

Limits PictureLimits() { return PictureLimits(MaxPicturePixels()); }

}  // namespace jpeg

uint64_t MaxPicturePixels() {
  const uint64_t physical = Sys().PhysicalMemoryBytes();
  if (physical == 0) return kUnknownMachinePixels;
  return std::min(physical / 2 / kBytesPerPixelBudget, kMaxPixelsAnyMachine);
}

uint64_t MaxStreamedPicturePixels() {
  return detail::MaxStreamedPixels(Sys().PhysicalMemoryBytes(), sizeof(void*));
}

namespace detail {

uint64_t UsableMemory(uint64_t physical, size_t pointerBytes) {
  if (physical == 0) return kUnknownMachinePixels * kBytesPerPixelBudget * 2;
  return pointerBytes < 8 ? std::min(physical, uint64_t{2} << 30) : physical;
}

uint64_t MaxStreamedPixels(uint64_t physical, size_t pointerBytes) {
  if (physical == 0) return kUnknownMachinePixels;
  const uint64_t whole = std::min(physical / 2 / kBytesPerPixelBudget, kMaxPixelsAnyMachine);
  const uint64_t streamed = UsableMemory(physical, pointerBytes) / 2 / kStreamedBytesPerPixel;
  return std::max(whole, std::min(streamed, kMaxPixelsAnyMachine));
}

}  // namespace detail

void ListPictures(PictureList& list, const std::string& folder) {
  list.clear();
  const std::string prefix = AddBackslash(folder);
  // ".jpeg" is as common as ".jpg". Windows may find one file through both patterns (by its
  // 8.3 name), so the second pattern adds only names the first did not bring.
  std::unordered_set<std::string> seen;
  for (const char* pattern : {"*.jpg", "*.jpeg"}) {
    for (const FoundFile& found : Sys().FindFiles(folder, pattern)) {
      if (seen.insert(found.name).second) list.push_back(prefix + found.name);
    }
  }
}

bool LoadJpegBitmap(Bitmap& bitmap, const std::string& fileName) {
  try {
    return DecodeInto(bitmap, fileName);
  } catch (...) {
    // A picture that cannot be loaded is skipped; nothing is shown or logged.
    return false;
  }
}

bool LoadJpegImage(const std::string& fileName, Qimage& img) {
  try {
    return DecodeImage(fileName, img);
  } catch (...) {
    return false;
  }
}

bool LoadJpegImageFitted(const std::string& fileName, int32_t width, int32_t height, Qimage& img) {
  try {
    return width >= 1 && height >= 1 && DecodeForScreen(fileName, width, height, false, false, img);
  } catch (...) {
    return false;
  }
}

bool PreparePicture(Bitmap& bitmap, const std::string& fileName, int32_t width, int32_t height,
                    bool mirrored) {
  if (!KeepsTrueColour(bitmap)) {
    // A bitmap of fewer colours changes the picture on the way in and out: the road goes
    // through it step by step.
    if (!LoadJpegBitmap(bitmap, fileName)) return false;
    FitBitmap(bitmap, width, height);
    if (mirrored) MirrorBitmap(bitmap);
    return true;
  }
  // The bitmap would hand back exactly the decoded rows, so the picture is fitted and mirrored
  // on its way from the decoder and drawn into the bitmap once, at the screen's size.
  return PrepareTrueColour(bitmap, fileName, width, height, false, mirrored);
}

void FitBitmap(Bitmap& bitmap, int32_t width, int32_t height) {
  if (bitmap.Width() == width && bitmap.Height() == height) return;
  ScopedImage buffer;
  if (ImgFromBitmap(bitmap, buffer.img) == 0) return;
  ImgResample(buffer.img, buffer.img, width, height);
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  ImgDraw(buffer.img, bitmap.GetCanvas(), 0, 0);
}

void MirrorBitmap(Bitmap& bitmap) {
  ScopedImage buffer;
  if (ImgFromBitmap(bitmap, buffer.img) == 0) return;
  ImgMirror(buffer.img, buffer.img);
  ImgDraw(buffer.img, bitmap.GetCanvas(), 0, 0);
}

Rect ProportionalFit(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) {
  if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0) {
    return Rect{0, 0, screenWidth, screenHeight};
  }
  // Wide arithmetic: the cross products of two 32-bit sizes need 63 bits.
  const int64_t w = width;
  const int64_t h = height;
  const int64_t sw = screenWidth;
  const int64_t sh = screenHeight;
  int64_t fitW = sw;
  int64_t fitH = sh;
  if (w * sh >= sw * h) {
    fitH = (2 * h * sw + w) / (2 * w);  // as wide as the screen
  } else {
    fitW = (2 * w * sh + h) / (2 * h);  // as high as the screen
  }
  fitW = std::clamp<int64_t>(fitW, 1, sw);
  fitH = std::clamp<int64_t>(fitH, 1, sh);
  const auto left = static_cast<int32_t>((sw - fitW) / 2);
  const auto top = static_cast<int32_t>((sh - fitH) / 2);
  return Rect{left, top, left + static_cast<int32_t>(fitW), top + static_cast<int32_t>(fitH)};
}

bool ReadPictureSize(const std::string& fileName, int32_t& width, int32_t& height) {
  try {
    if (!Sys().RegularFileExists(fileName)) return false;
    ScopedFile f;
    f.file = std::fopen(fileName.c_str(), "rb");
    if (f.file == nullptr || std::fseek(f.file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.file);
    if (size <= 0 || std::fseek(f.file, 0, SEEK_SET) != 0) return false;
    jpeg::Decoder decoder;
    jpeg::Header header;
    if (!decoder.ReadHeader(f.file, static_cast<uint64_t>(size), jpeg::PictureLimits(), header)) return false;
    const bool swaps = SwapsSides(header.orientation);
    width = static_cast<int32_t>(swaps ? header.height : header.width);
    height = static_cast<int32_t>(swaps ? header.width : header.height);
    return true;
  } catch (...) {
    return false;
  }
}

void CentreOnBlack(Bitmap& bitmap, int32_t width, int32_t height) {
  if (bitmap.Width() == width && bitmap.Height() == height) return;
  ScopedImage picture;
  if (ImgFromBitmap(bitmap, picture.img) == 0) return;
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  Canvas& canvas = bitmap.GetCanvas();
  canvas.FillRect(Rect{0, 0, width, height}, Rgb(0, 0, 0));
  ImgDraw(picture.img, canvas, (width - picture.img.Width) / 2, (height - picture.img.Height) / 2);
}

void FitBitmapKeepingProportions(Bitmap& bitmap, int32_t width, int32_t height) {
  if (bitmap.Empty() || bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
  const Rect area = ProportionalFit(bitmap.Width(), bitmap.Height(), width, height);
  FitBitmap(bitmap, area.right - area.left, area.bottom - area.top);
  CentreOnBlack(bitmap, width, height);
}

bool PreparePictureKeepingProportions(Bitmap& bitmap, const std::string& fileName, int32_t width, int32_t height,
                                      bool mirrored) {
  if (KeepsTrueColour(bitmap)) return PrepareTrueColour(bitmap, fileName, width, height, true, mirrored);
  // Step by step through the bitmap: the size first, from the header alone, so that the picture
  // is resampled once, straight to the fitted size.
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
  if (!ReadPictureSize(fileName, pictureWidth, pictureHeight)) return false;
  const Rect area = ProportionalFit(pictureWidth, pictureHeight, width, height);
  if (!PreparePicture(bitmap, fileName, area.right - area.left, area.bottom - area.top, false)) return false;
  CentreOnBlack(bitmap, width, height);
  // The whole screen-sized picture: the bars change sides with the odd pixel, the picture
  // stays in the middle.
  if (mirrored) MirrorBitmap(bitmap);
  return true;
}

namespace {

// One picture of the folder chosen at random, or "" when there is none.
std::string RandomPicture(const std::string& folder) {
  PictureList list;
  ListPictures(list, folder);
  if (list.empty()) return std::string();
  Randomize();
  const int32_t index = Random(static_cast<int32_t>(list.size()));
  return list[static_cast<size_t>(index)];
}

}  // namespace

void LoadRandomPicture(Bitmap& bitmap, const std::string& folder) {
  const std::string file = RandomPicture(folder);
  if (!file.empty()) LoadJpegBitmap(bitmap, file);
}

void LoadRandomPictureFitted(Bitmap& bitmap, const std::string& folder, int32_t width, int32_t height,
                             bool keepProportions) {
  const std::string file = RandomPicture(folder);
  if (file.empty()) return;
  if (keepProportions) {
    PreparePictureKeepingProportions(bitmap, file, width, height, false);
  } else {
    PreparePicture(bitmap, file, width, height, false);
  }
}

}  // namespace velmora
