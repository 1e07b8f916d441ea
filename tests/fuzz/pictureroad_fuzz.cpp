// The picture road on any bytes: decoded, fitted, mirrored and captioned into a bitmap, as the
// show does, and step by step on a bitmap of fewer colours, as the preview does. Pictures are
// capped at 1,048,576 pixels (a machine of 64 MiB, for the limits), as libjpeg-turbo's own
// fuzzers cap them, so that every input stays fast.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "show/DisplayEngine.h"
#include "show/PictLib.h"

using namespace velmora;

namespace {

std::string& Path() {
  static std::string path = "/dev/shm/velmora-fuzz-" + std::to_string(getpid()) + ".jpg";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fake::FakePlatform& p = fuzz::Platform();
  p.system.physicalMemory = uint64_t{64} << 20;
  p.gui.screenWidth = 48;
  p.gui.screenHeight = 36;
  if (access("/dev/shm", W_OK) != 0) Path() = "velmora-fuzz-" + std::to_string(getpid()) + ".jpg";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::FILE* f = std::fopen(Path().c_str(), "wb");
    if (f == nullptr) fuzz::Fail("cannot write the input file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fuzz::Fail("cannot write the input file");
    std::fclose(f);
  }
  const bool mirrored = (size & 1) != 0;
  {
    fuzz::TablesUnchanged unchanged;
    auto bitmap = Gfx().CreateBitmap();  // the screen's format: 32 bits, the one road
    try {
      if (PreparePicture(*bitmap, Path(), 48, 36, mirrored)) {
        if (bitmap->Width() != 48 || bitmap->Height() != 36) fuzz::Fail("a prepared picture is not the screen's size");
        DrawCaption(bitmap->GetCanvas(), "Velmora 2.1. Press ESC for extra options.");
      }
    } catch (const EMon&) {
      // The image library refusing a picture is a skipped picture, as in the show.
    }
    auto sixteen = fuzz::Platform().graphics.MakeBitmap(0, 0, 16);
    try {
      if (LoadJpegBitmap(*sixteen, Path())) {
        FitBitmap(*sixteen, 19, 14);
        MirrorBitmap(*sixteen);
      }
    } catch (const EMon&) {
    }
  }
  fuzz::ForgetLogs();
  return 0;
}
