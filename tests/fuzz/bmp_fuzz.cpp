// ImgDecodeBmp on any bytes: what it accepts is a whole image that writes out and reads back
// pixel for pixel; what it refuses leaves the image untouched.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "image/BmpFile.h"
#include "image/ImgBasic.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::TablesUnchanged unchanged;
  Qimage img;
  ImgInit(img);
  std::string reason;
  try {
    if (ImgDecodeBmp(data, size, img, reason)) {
      if (!ImgValid(img) || img.Width <= 0 || img.Height <= 0) fuzz::Fail("an accepted BMP gave no image");
      if (int64_t{img.ByteCount} != int64_t{img.Width} * img.Height * img.PixelBytes) fuzz::Fail("the byte count is wrong");
      const std::vector<uint8_t> again = ImgEncodeBmp(img);
      Qimage back;
      ImgInit(back);
      std::string why;
      if (!ImgDecodeBmp(again.data(), again.size(), back, why)) fuzz::Fail(("a written BMP does not read back: " + why).c_str());
      if (back.Width != img.Width || back.Height != img.Height || back.PixelBits != img.PixelBits ||
          std::memcmp(back.Pixels, img.Pixels, static_cast<size_t>(img.ByteCount)) != 0 ||
          (img.PixelBits == 8 && back.Palette != img.Palette)) {
        fuzz::Fail("a BMP read back differs");
      }
      ImgFree(back);
    } else {
      if (img.Pixels != nullptr || img.Width != 0 || reason.empty()) fuzz::Fail("a refused BMP touched the image or gave no reason");
    }
  } catch (const EMon&) {
    // A picture larger than the tracker can hold is refused through the monitor.
  }
  ImgFree(img);
  return 0;
}
