// Placeholder until the conversions land: every conversion reports "Not supported."
#include "base/Errors.h"
#include "image/ImgBasic.h"

namespace velmora {

void ImgConvert(Qimage&, Qimage&, int32_t, int32_t) {
  Monitored([] { MonError(4, 2); });
}

void ImgTo8(Qimage&, Qimage&, int32_t) { MonError(4, 2); }

void PalGrey(Qpalette& palette) {
  for (int i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
}

}  // namespace velmora
