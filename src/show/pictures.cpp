// Picture loading: listing the folder, decoding JPEG files into bitmaps, fitting and
// mirroring them through the image library.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/Basic.h"
#include "base/MiscProcs.h"
#include "base/Random.h"
#include "image/ImgBasic.h"
#include "platform/Platform.h"
#include "show/PictLib.h"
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

// A Qimage released whichever way the routine is left.
struct ScopedImage {
  ScopedImage() { ImgInit(img); }
  ~ScopedImage() { ImgFree(img); }
  ScopedImage(const ScopedImage&) = delete;
  ScopedImage& operator=(const ScopedImage&) = delete;
  Qimage img;
};

// A tracked block released whichever way the routine is left.
struct ScopedBlock {
  ~ScopedBlock() { MemFree(data); }
  uint8_t* data = nullptr;
};

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  out.clear();
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Decodes a JPEG file into 24-bit rows (blue, green, red) that `rows` provides once the
// picture's size is known: it returns the first row and sets the stride, or null to give up.
template <typename RowsFor>
bool DecodeJpegFile(const std::string& fileName, RowsFor&& rows) {
  // Only regular files: a directory or a device named *.jpg is skipped without opening it.
  if (!Sys().RegularFileExists(fileName)) return false;
  std::vector<uint8_t> file;
  if (!ReadWholeFile(fileName, file) || file.empty()) return false;

  jpeg::Decoder decoder;
  jpeg::Limits limits;
  limits.maxPixels = MaxPicturePixels();
  limits.maxMemory = std::max<uint64_t>(limits.maxPixels * 4, uint64_t{64} << 20);
  jpeg::Header header;
  if (!decoder.ReadHeader(file.data(), file.size(), limits, header)) return false;
  size_t stride = 0;
  uint8_t* first = rows(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height), stride);
  return first != nullptr && decoder.Decode(first, stride);
}

bool DecodeInto(Bitmap& bitmap, const std::string& fileName) {
  // The whole picture is decoded before the bitmap is touched, so that a decoder failure
  // leaves the bitmap as it was.
  ScopedBlock rows;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  const bool decoded = DecodeJpegFile(fileName, [&](int32_t w, int32_t h, size_t& rowStride) -> uint8_t* {
    width = w;
    height = h;
    stride = DibRowBytes(w, 24, 4);
    const int64_t bytes = int64_t{stride} * h;
    if (bytes > INT32_MAX || MemAlloc(rows.data, static_cast<int32_t>(bytes)) != 0) return nullptr;
    rowStride = static_cast<size_t>(stride);
    return rows.data;
  });
  if (!decoded) return false;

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

}  // namespace

uint64_t MaxPicturePixels() {
  const uint64_t physical = Sys().PhysicalMemoryBytes();
  if (physical == 0) return kUnknownMachinePixels;
  return std::min(physical / 2 / kBytesPerPixelBudget, kMaxPixelsAnyMachine);
}

void ListPictures(PictureList& list, const std::string& folder) {
  list.clear();
  const std::string prefix = AddBackslash(folder);
  for (const FoundFile& found : Sys().FindFiles(folder, "*.jpg")) list.push_back(prefix + found.name);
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
    return DecodeJpegFile(fileName, [&img](int32_t w, int32_t h, size_t& stride) -> uint8_t* {
      ImgAlloc(img, w, h, 24);
      stride = static_cast<size_t>(w) * 3;
      return img.Pixels;
    });
  } catch (...) {
    return false;
  }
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

void LoadRandomPicture(Bitmap& bitmap, const std::string& folder) {
  PictureList list;
  ListPictures(list, folder);
  if (list.empty()) return;
  Randomize();
  const int32_t index = Random(static_cast<int32_t>(list.size()));
  LoadJpegBitmap(bitmap, list[static_cast<size_t>(index)]);
}

}  // namespace velmora
