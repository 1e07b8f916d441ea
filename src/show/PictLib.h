// Picture loading: the JPEG files of a folder turned into bitmaps the show can draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ImgBasic.h"
#include "platform/Graphics.h"

namespace velmora {

using PictureList = std::vector<std::string>;

// Fills the list with the full paths of the folder's "*.jpg" and then its "*.jpeg" entries (any
// letter case, directories included, none twice), each in the order the file system reports
// them.
void ListPictures(PictureList& list, const std::string& folder);
// Decodes a JPEG file into the bitmap (its size set to the picture's). False, with the bitmap
// left as it was, when the file cannot be decoded; never raises.
bool LoadJpegBitmap(Bitmap& bitmap, const std::string& fileName);
// The same decoding into a 24-bit image (for tools that need no bitmap); false on failure.
bool LoadJpegImage(const std::string& fileName, Qimage& img);
// LoadJpegImage and ImgResample to width x height in one: the picture is fitted as it is decoded
// when the fit makes it no taller, so that it is never held at its own size. False on failure.
bool LoadJpegImageFitted(const std::string& fileName, int32_t width, int32_t height, Qimage& img);
// Stretches the bitmap to exactly width x height; nothing when it measures that already.
void FitBitmap(Bitmap& bitmap, int32_t width, int32_t height);
// Mirrors the bitmap left to right.
void MirrorBitmap(Bitmap& bitmap);
// The show's road for one picture: the bitmap ends as LoadJpegBitmap, FitBitmap to width x
// height and, when `mirrored`, MirrorBitmap would leave it. False, with the bitmap left as it
// was, when the file cannot be decoded; a failure of the image library passes on as from
// FitBitmap (the bitmap is then left as it was too, when it keeps 24-bit colour).
bool PreparePicture(Bitmap& bitmap, const std::string& fileName, int32_t width, int32_t height,
                    bool mirrored);
// With the proportions kept: the rectangle a picture of width x height takes inside a screen of
// screenWidth x screenHeight: the largest size of the picture's proportions that fits (the
// side that does not fill the screen rounded to the nearest pixel, at least 1), centred (the
// odd pixel of a margin goes right or down). A picture or a screen without a size gets the
// whole screen.
Rect ProportionalFit(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);
// The size of the picture a JPEG file decodes to, turned upright as the decoder turns it; false
// when its header cannot be read. Never raises.
bool ReadPictureSize(const std::string& fileName, int32_t& width, int32_t& height);
// Makes the bitmap width x height, black, with its old picture (no larger) in the middle, at
// the place ProportionalFit gives; nothing when it measures that already.
void CentreOnBlack(Bitmap& bitmap, int32_t width, int32_t height);
// FitBitmap with the proportions kept: the picture fitted by ProportionalFit and centred on
// black in a bitmap of exactly width x height. An empty bitmap stays empty.
void FitBitmapKeepingProportions(Bitmap& bitmap, int32_t width, int32_t height);
// The show's road with the proportions kept: PreparePicture to the size ProportionalFit gives,
// centred on black at width x height, and on mirrored passes the whole of that mirrored. The
// same results and failures as PreparePicture.
bool PreparePictureKeepingProportions(Bitmap& bitmap, const std::string& fileName, int32_t width, int32_t height,
                                      bool mirrored);
// Loads one picture of the folder chosen at random; the bitmap stays as it was when there is
// none.
void LoadRandomPicture(Bitmap& bitmap, const std::string& folder);
// The same picture chosen, fitted to width x height as FitBitmap (or, with `keepProportions`,
// FitBitmapKeepingProportions) would fit it, on the show's road: a large photograph is fitted
// as it is decoded instead of being loaded whole first.
void LoadRandomPictureFitted(Bitmap& bitmap, const std::string& folder, int32_t width, int32_t height,
                             bool keepProportions);

// While a DecodeWatch lives, every picture decode asks `abandon(context)` at its start and then
// at most every kDecodeWatchMs (between groups of rows and between the scans of a progressive
// file; each question may be a round trip to the window system); true abandons the decode, and
// the load fails like any other. The show uses it to give way to the user at once, even in the
// middle of a large photograph. `abandon` must not throw.
using AbandonProc = bool (*)(void* context) noexcept;
constexpr uint32_t kDecodeWatchMs = 20;
class DecodeWatch {
 public:
  DecodeWatch(AbandonProc abandon, void* context);
  ~DecodeWatch();
  DecodeWatch(const DecodeWatch&) = delete;
  DecodeWatch& operator=(const DecodeWatch&) = delete;

 private:
  AbandonProc previous_;
  void* previousContext_;
};

// Told when a picture file's decode begins: its header is read and its size known, its rows
// come next. For whoever drives the program from outside and waits for that moment; null (the
// default) tells nobody. It must not throw.
using DecodeStartProc = void (*)(int32_t width, int32_t height) noexcept;
void SetDecodeStartNotice(DecodeStartProc notice);

// The largest picture, in pixels, that a load accepts on this machine: its bitmap and the
// working copies made while fitting it must fit comfortably in the physical memory.
uint64_t MaxPicturePixels();
// The largest picture that PreparePicture and PreparePictureKeepingProportions accept when they
// can fit it as it is decoded (the fitted height is no larger than the picture's): libjpeg's
// memory is then all a picture of that size costs, also in the address space of a 32-bit build.
// Never below MaxPicturePixels.
uint64_t MaxStreamedPicturePixels();

namespace detail {
// The memory a process can use on a machine of `physical` bytes (0: unknown) with pointers of
// `pointerBytes`: a 32-bit build addresses 2 GiB at most. And the streamed limit there.
uint64_t UsableMemory(uint64_t physical, size_t pointerBytes);
uint64_t MaxStreamedPixels(uint64_t physical, size_t pointerBytes);
}  // namespace detail

}  // namespace velmora
