// velmora-img: the image library from the command line. Shows how a picture will look on a
// screen of a given size, and lets the library be compared with other tools.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Basic.h"
#include "base/Errors.h"
#include "image/BmpFile.h"
#include "image/ImgBasic.h"
#include "image/PalOpt.h"
#include "platform/Platform.h"
#include "platform/posix/LinuxSystem.h"
#include "show/PictLib.h"

namespace velmora {
namespace {

const char* const kUsage =
    "usage:\n"
    "  velmora-img fit IN OUT --size WxH           stretch to W x H (24-bit result)\n"
    "  velmora-img mirror IN OUT                   mirror left to right\n"
    "  velmora-img convert IN OUT --bits 8|15|16|24|32 [--reduction 0|1|2|3]\n"
    "  velmora-img quantize IN OUT --mode 0|1|2    optimised 256-colour palette\n"
    "  velmora-img dither-matrix                   the 128 x 128 threshold matrix\n"
    "IN is a BMP or JPEG file; OUT is written as a BMP of the result's own format.\n";

// A failure the user caused: one line on stderr, exit 2.
struct Failure {
  // This holds the file, or for option errors the command, that the error line names.
  std::string file;
  std::string reason;
};

bool ParseInt(const std::string& text, int32_t lo, int32_t hi, int32_t& value) {
  // At most nine digits are allowed, so v stays below 10^9 and cannot overflow int32_t. Signs,
  // spaces and empty text are refused.
  if (text.empty() || text.size() > 9) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  value = v;
  return true;
}

const char* const kCannotDecode = "cannot decode the JPEG data (damaged, unsupported or too large)";

// True when the file starts as a JPEG file does.
bool IsJpeg(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {0, 0};
  in.read(magic, 2);
  // A file that cannot be opened, or is shorter than two bytes, leaves magic as zeros and returns
  // false. Load then reports the real error.
  return static_cast<unsigned char>(magic[0]) == 0xFF && static_cast<unsigned char>(magic[1]) == 0xD8;
}

void Load(const std::string& path, Qimage& img) {
  std::ifstream in(path, std::ios::binary);
  // A missing file fails here and is named by its path.
  if (!in) throw Failure{path, "cannot open the file"};
  char magic[2] = {0, 0};
  in.read(magic, 2);
  // The format is chosen by content, not extension. An empty or short read leaves zeros and falls
  // through to "not a BMP or JPEG file".
  if (magic[0] == 'B' && magic[1] == 'M') {
    // The stream rewinds so the BMP decoder sees the whole file, including the two bytes already
    // read.
    in.seekg(0);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    if (!ImgDecodeBmp(bytes.data(), bytes.size(), img, reason)) throw Failure{path, reason};
    return;
  }
  if (static_cast<unsigned char>(magic[0]) == 0xFF && static_cast<unsigned char>(magic[1]) == 0xD8) {
    if (!LoadJpegImage(path, img)) throw Failure{path, kCannotDecode};
    return;
  }
  throw Failure{path, "not a BMP or JPEG file"};
}

// The value of "--name V" among the arguments, or "".
std::string Option(const std::vector<std::string>& args, const std::string& name) {
  // The search stops one short of the end, so a name that is the last argument has no value and
  // yields "". The first match wins.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return std::string();
}

int Run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    // --help is a success and goes to stdout. No arguments is an error that goes to stderr.
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string& command = args[0];
  // dither-matrix is handled before the IN/OUT check because it takes neither.
  if (command == "dither-matrix") {
    for (const auto& row : DitherMatrix) {
      for (size_t x = 0; x < 128; ++x) std::printf(x == 0 ? "%u" : " %u", row[x]);
      std::printf("\n");
    }
    return 0;
  }
  // "mirror in24.bmp" fails here, naming the command.
  if (args.size() < 3) throw Failure{command, "missing IN or OUT (see --help)"};
  const std::string& in = args[1];
  const std::string& out = args[2];
  ScopedImage source;
  ScopedImage result;
  // fit, mirror and convert work in place on source. Only quantize writes to a separate image, and
  // it redirects this pointer.
  Qimage* written = &source.img;
  if (command == "fit") {
    const std::string size = Option(args, "--size");
    const size_t x = size.find('x');
    int32_t w = 0;
    int32_t h = 0;
    // For "0x4", the width "0" is below 1 and fails. For "4" there is no 'x'. Both give the same
    // message, naming the command.
    if (x == std::string::npos || !ParseInt(size.substr(0, x), 1, 65535, w) || !ParseInt(size.substr(x + 1), 1, 65535, h)) {
      throw Failure{command, "--size needs WxH with sides from 1 to 65535"};
    }
    if (IsJpeg(in)) {
      // Fitted as it is decoded: a large photograph is never held at its own size.
      if (!LoadJpegImageFitted(in, w, h, source.img)) throw Failure{in, kCannotDecode};
    } else {
      Load(in, source.img);
      ImgResample(source.img, source.img, w, h);
    }
  } else if (command == "mirror") {
    Load(in, source.img);
    ImgMirror(source.img, source.img);
  } else if (command == "convert") {
    int32_t bits = 0;
    int32_t reduction = 0;
    const std::string b = Option(args, "--bits");
    // The range check lets 12 through, and the set check then refuses it.
    if (!ParseInt(b, 8, 32, bits) || (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)) {
      throw Failure{command, "--bits needs 8, 15, 16, 24 or 32"};
    }
    const std::string r = Option(args, "--reduction");
    // --reduction is optional and stays 0 when absent.
    if (!r.empty() && !ParseInt(r, 0, 3, reduction)) throw Failure{command, "--reduction needs 0, 1, 2 or 3"};
    Load(in, source.img);
    // 32 bits can only be reached from 24 or 32. An 8-bit input fails here, naming the input file.
    if (bits == 32 && source.img.PixelBits != 32 && source.img.PixelBits != 24) {
      throw Failure{in, "no conversion from " + std::to_string(source.img.PixelBits) + " to 32 bits"};
    }
    ImgConvert(source.img, source.img, bits, reduction);
  } else if (command == "quantize") {
    int32_t mode = 0;
    if (!ParseInt(Option(args, "--mode"), 0, 2, mode)) throw Failure{command, "--mode needs 0, 1 or 2"};
    Load(in, source.img);
    PalOptimize(source.img, result.img, mode);
    written = &result.img;
  } else {
    throw Failure{command, "unknown command (see --help)"};
  }
  try {
    // Saving errors are turned into failures that name OUT, not the input.
    ImgSaveBmp(*written, out);
  } catch (const EMon& e) {
    throw Failure{out, e.what()};
  }
  return 0;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  // The platform is installed before any library call.
  linux_port::LinuxSystem system(argc, argv);
  InstallPlatform(PlatformPorts{&system, nullptr, nullptr, nullptr});
  MonSetModuleName("velmora-img");
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  try {
    code = Run(args);
  } catch (const Failure& f) {
    std::fprintf(stderr, "velmora-img: %s: %s\n", f.file.c_str(), f.reason.c_str());
    code = 2;
  } catch (const EMon& e) {
    // Other library errors that escape Run are reported against the input path, or an empty name
    // when there is none.
    std::fprintf(stderr, "velmora-img: %s: %s\n", args.size() > 1 ? args[1].c_str() : "", e.what());
    code = 2;
  }
  // RuntimeShutdown runs on every path, since both failure kinds are caught above.
  RuntimeShutdown();
  return code;
}
