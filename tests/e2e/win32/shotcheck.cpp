// Native helper of the Wine suite: writes the test picture and reads screenshots (binary PPM).
//   shotcheck quad WIDTH HEIGHT OUT.ppm   the test picture: red | green over blue | yellow
//   shotcheck ppm SHOT.xwd OUT.ppm        an xwd dump of a true-colour (any masks, either byte
//                                         order) or palette screen as PPM
//   shotcheck fitted SHOT.ppm [X Y W H]   the picture fills the screen (or the area), plain or
//                                         mirrored, with the caption in a bottom corner; prints
//                                         what it saw
//   shotcheck shown SHOT.ppm              the same whatever the colours
//   shotcheck matches SHOT.ppm FIT.ppm TOLERANCE
//                                         the screen above the caption's band is FIT (the
//                                         picture fitted to the screen), plain or mirrored, each
//                                         channel within TOLERANCE, its wipe over, with the
//                                         caption; prints what it saw
//   shotcheck black SHOT.ppm [X Y W H]    the screen (or the area) is black
//   shotcheck bars SHOT.ppm LEFT RIGHT    the picture between black bars of LEFT and RIGHT
//                                         columns (above the caption's band), plain or mirrored,
//                                         its wipe over, with the caption; prints what it saw
//   shotcheck pixel SHOT.ppm X Y          prints the pixel's red green blue
// Exit status 0 when the check holds, 1 when it does not, 2 on bad usage or an unreadable file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return Rgb{bytes[i], bytes[i + 1], bytes[i + 2]};
  }
};

// The next number of a PPM header; comment lines ("#" to the line end) are skipped.
bool HeaderNumber(std::FILE* f, int& value) {
  int c = std::fgetc(f);
  for (;;) {
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t') c = std::fgetc(f);
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = std::fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    c = std::fgetc(f);
  }
  return true;  // the one white-space character after the number is taken
}

bool ReadPpm(const char* path, Picture& p) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  const bool header = std::fgetc(f) == 'P' && std::fgetc(f) == '6' && HeaderNumber(f, p.width) &&
                      HeaderNumber(f, p.height) && HeaderNumber(f, maxval) && maxval == 255;
  if (header) {
    p.bytes.resize(static_cast<size_t>(p.width) * p.height * 3);
    const bool ok = std::fread(p.bytes.data(), 1, p.bytes.size(), f) == p.bytes.size();
    std::fclose(f);
    return ok;
  }
  std::fclose(f);
  return false;
}

// The block of W x H pixels at (X, Y) from argv[i..i+3], when given: false when it does not
// lie inside the picture.
bool CropTo(Picture& p, int argc, char** argv, int i) {
  if (argc < i + 4) return argc == i;
  const int x = std::atoi(argv[i]), y = std::atoi(argv[i + 1]), w = std::atoi(argv[i + 2]), h = std::atoi(argv[i + 3]);
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > p.width || y + h > p.height) return false;
  std::vector<uint8_t> block(static_cast<size_t>(w) * h * 3);
  for (int row = 0; row < h; ++row) {
    std::memcpy(block.data() + static_cast<size_t>(row) * w * 3,
                p.bytes.data() + (static_cast<size_t>(y + row) * p.width + x) * 3, static_cast<size_t>(w) * 3);
  }
  p.bytes.swap(block);
  p.width = w;
  p.height = h;
  return true;
}

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// One channel under its mask, widened to 8 bits.
int Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const uint32_t max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255u / max);
}

// ZPixmap dumps as xwd writes them: the header and colour map in big-endian order, pixels in
// the byte order the header names.
bool ReadXwd(const char* path, Picture& p) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.insert(file.end(), chunk, chunk + n);
  std::fclose(f);
  if (file.size() < 100) return false;
  auto field = [&file](int i) { return Big32(file.data() + 4 * i); };
  const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
  const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12), visualClass = field(13);
  const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
  if (format != 2 || (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  const size_t mapAt = headerSize, pixelsAt = mapAt + static_cast<size_t>(colours) * 12;
  if (file.size() < pixelsAt + static_cast<size_t>(bytesPerLine) * height) return false;
  Rgb map[256];
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* e = file.data() + mapAt + 12 * i;
    const uint32_t index = Big32(e);
    if (index < 256) map[index] = Rgb{e[4], e[6], e[8]};
  }
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.bytes.resize(static_cast<size_t>(width) * height * 3);
  const int bytes = static_cast<int>(bitsPerPixel / 8);
  if (static_cast<uint64_t>(bytes) * width > bytesPerLine) return false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = file.data() + pixelsAt + static_cast<size_t>(y) * bytesPerLine;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v = 0;
      for (int b = 0; b < bytes; ++b) {
        const uint8_t byte = row[x * bytes + b];
        v = byteOrder == 0 ? v | (uint32_t{byte} << (8 * b)) : (v << 8) | byte;
      }
      Rgb c;
      if (visualClass == 4 || visualClass == 5) {  // TrueColor, DirectColor
        c = Rgb{Channel(v, redMask), Channel(v, greenMask), Channel(v, blueMask)};
      } else if (v < 256) {
        c = map[v];
      }
      uint8_t* out = p.bytes.data() + (static_cast<size_t>(y) * width + x) * 3;
      out[0] = static_cast<uint8_t>(c.r);
      out[1] = static_cast<uint8_t>(c.g);
      out[2] = static_cast<uint8_t>(c.b);
    }
  }
  return true;
}

int XwdToPpm(int argc, char** argv) {
  Picture p;
  if (argc < 4 || !ReadXwd(argv[2], p)) return 2;
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr) return 2;
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  std::fwrite(p.bytes.data(), 1, p.bytes.size(), f);
  return std::fclose(f) == 0 ? 0 : 2;
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};
const Rgb kCaption{192, 224, 255};
// JPEG coding and 16-bit screens move colours a little.
constexpr int kTolerance = 40;

int Quad(int argc, char** argv) {
  if (argc < 5) return 2;
  const int w = std::atoi(argv[2]);
  const int h = std::atoi(argv[3]);
  std::FILE* f = std::fopen(argv[4], "wb");
  if (f == nullptr || w <= 0 || h <= 0) return 2;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb& c = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kYellow);
      const uint8_t px[3] = {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)};
      std::fwrite(px, 1, 3, f);
    }
  }
  return std::fclose(f) == 0 ? 0 : 2;
}

// Counts the pixels of a block that are near a colour.
int Count(const Picture& p, int x0, int y0, int x1, int y1, const Rgb& c, int tolerance) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += Near(p.At(x, y), c, tolerance) ? 1 : 0;
  }
  return n;
}

// Every wipe is over once the picture reaches the screen's corners and its top rows (the line
// wipe's last band) and its centre (the box-in wipe's last frame): none of them is black. A
// picture between bars is looked at between columns `left` and `right` (excluded).
bool Complete(const Picture& p, int left, int right) {
  const int w = right - left, h = p.height, x = left;
  const int points[][2] = {{x + 1, 1},         {x + w - 2, 1},     {x + 1, h - 2},         {x + w - 2, h - 2},
                           {x + w / 4, 0},     {x + w / 4, 1},     {x + w / 4, 2},         {x + 3 * w / 4, 0},
                           {x + 3 * w / 4, 1}, {x + 3 * w / 4, 2}, {x + w / 2, h / 2},     {x + w / 2 - 3, h / 2 - 3}};
  for (const auto& pt : points) {
    const Rgb c = p.At(pt[0], pt[1]);
    if (c.r + c.g + c.b <= 48) return false;
  }
  return true;
}
bool Complete(const Picture& p) { return Complete(p, 0, p.width); }

// The caption: light text in the bottom band, at the left or the right.
bool Caption(const Picture& p, int& left, int& right) {
  const int w = p.width, h = p.height, band = h - h / 8;
  left = Count(p, 0, band, w / 2, h, kCaption, 24);
  right = Count(p, w / 2, band, w, h, kCaption, 24);
  return left > 40 || right > 40;
}

int Fitted(int argc, char** argv) {
  Picture p;
  if (argc < 3 || !ReadPpm(argv[2], p) || !CropTo(p, argc, argv, 3)) return 2;
  const int w = p.width, h = p.height;
  // Samples well inside each quarter of the screen, above the caption's band.
  const Rgb tl = p.At(w / 4, h / 4), tr = p.At(3 * w / 4, h / 4);
  const Rgb bl = p.At(w / 4, 5 * h / 8), br = p.At(3 * w / 4, 5 * h / 8);
  const bool plain = Near(tl, kRed, kTolerance) && Near(tr, kGreen, kTolerance) && Near(bl, kBlue, kTolerance) &&
                     Near(br, kYellow, kTolerance);
  const bool mirrored = Near(tl, kGreen, kTolerance) && Near(tr, kRed, kTolerance) &&
                        Near(bl, kYellow, kTolerance) && Near(br, kBlue, kTolerance);
  const bool complete = Complete(p);
  int left = 0, right = 0;
  const bool caption = Caption(p, left, right);
  std::printf("%s, %s, caption pixels left %d right %d\n", plain ? "plain" : mirrored ? "mirrored" : "other",
              complete ? "complete" : "not complete", left, right);
  return (plain || mirrored) && complete && caption ? 0 : 1;
}

// The picture covers the screen and whatever wipe brought it is over, its colours aside.
int Shown(int argc, char** argv) {
  Picture p;
  if (argc < 3 || !ReadPpm(argv[2], p)) return 2;
  const bool complete = Complete(p);
  int left = 0, right = 0;
  const bool caption = Caption(p, left, right);
  std::printf("%s, caption pixels left %d right %d\n", complete ? "complete" : "not complete", left, right);
  return complete && caption ? 0 : 1;
}

// The largest difference of a channel between the screen and the fitted picture, plain or
// mirrored, above the caption's band.
int Worst(const Picture& p, const Picture& fit, bool mirrored) {
  int worst = 0;
  const int band = p.height - p.height / 8;
  for (int y = 0; y < band; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const Rgb a = p.At(x, y), b = fit.At(mirrored ? p.width - 1 - x : x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  }
  return worst;
}

int Matches(int argc, char** argv) {
  Picture p, fit;
  if (argc < 5 || !ReadPpm(argv[2], p) || !ReadPpm(argv[3], fit)) return 2;
  if (fit.width != p.width || fit.height != p.height) return 2;
  const int tolerance = std::atoi(argv[4]);
  const int plain = Worst(p, fit, false), mirrored = Worst(p, fit, true);
  const bool complete = Complete(p);
  int left = 0, right = 0;
  const bool caption = Caption(p, left, right);
  std::printf("%s, largest difference %d, %s, caption pixels left %d right %d\n", plain <= mirrored ? "plain" : "mirrored",
              std::min(plain, mirrored), complete ? "complete" : "not complete", left, right);
  return std::min(plain, mirrored) <= tolerance && complete && caption ? 0 : 1;
}

int Bars(int argc, char** argv) {
  Picture p;
  if (argc < 5 || !ReadPpm(argv[2], p)) return 2;
  const int w = p.width, h = p.height, left = std::atoi(argv[3]), right = std::atoi(argv[4]);
  if (left < 0 || right < 0 || left + right >= w) return 2;
  const int band = h - h / 8;  // the caption may lie on a bar
  const Rgb black{0, 0, 0};
  const int barPixels = (left + right) * band;
  const int blackPixels = Count(p, 0, 0, left, band, black, 8) + Count(p, w - right, 0, w, band, black, 8);
  // The picture reaches both bars: its outer columns are not black.
  bool edges = true;
  for (int y : {h / 4, 5 * h / 8}) {
    for (int x : {left, w - right - 1}) {
      const Rgb c = p.At(x, y);
      edges = edges && c.r + c.g + c.b > 48;
    }
  }
  // Samples well inside each quarter of the picture.
  const int pw = w - left - right;
  const Rgb tl = p.At(left + pw / 4, h / 4), tr = p.At(left + 3 * pw / 4, h / 4);
  const Rgb bl = p.At(left + pw / 4, 5 * h / 8), br = p.At(left + 3 * pw / 4, 5 * h / 8);
  const bool plain = Near(tl, kRed, kTolerance) && Near(tr, kGreen, kTolerance) && Near(bl, kBlue, kTolerance) &&
                     Near(br, kYellow, kTolerance);
  const bool mirrored = Near(tl, kGreen, kTolerance) && Near(tr, kRed, kTolerance) &&
                        Near(bl, kYellow, kTolerance) && Near(br, kBlue, kTolerance);
  const bool complete = Complete(p, left, w - right);
  int captionLeft = 0, captionRight = 0;
  const bool caption = Caption(p, captionLeft, captionRight);
  std::printf("%s, %s, bars black %d of %d, edges %s, caption pixels left %d right %d\n",
              plain ? "plain" : mirrored ? "mirrored" : "other", complete ? "complete" : "not complete",
              blackPixels, barPixels, edges ? "reached" : "not reached", captionLeft, captionRight);
  return (plain || mirrored) && complete && blackPixels == barPixels && edges && caption ? 0 : 1;
}

int Black(int argc, char** argv) {
  Picture p;
  if (argc < 3 || !ReadPpm(argv[2], p) || !CropTo(p, argc, argv, 3)) return 2;
  const int black = Count(p, 0, 0, p.width, p.height, Rgb{0, 0, 0}, 8);
  std::printf("black pixels %d of %d\n", black, p.width * p.height);
  return black == p.width * p.height ? 0 : 1;
}

int Pixel(int argc, char** argv) {
  Picture p;
  if (argc < 5 || !ReadPpm(argv[2], p)) return 2;
  const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 2;
  const Rgb c = p.At(x, y);
  std::printf("%d %d %d\n", c.r, c.g, c.b);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "quad") return Quad(argc, argv);
  if (command == "fitted") return Fitted(argc, argv);
  if (command == "ppm") return XwdToPpm(argc, argv);
  if (command == "shown") return Shown(argc, argv);
  if (command == "matches") return Matches(argc, argv);
  if (command == "black") return Black(argc, argv);
  if (command == "bars") return Bars(argc, argv);
  if (command == "pixel") return Pixel(argc, argv);
  return 2;
}
