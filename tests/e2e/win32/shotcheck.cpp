// Native helper of the Wine suite: writes the test picture and reads screenshots (binary PPM,
// as ImageMagick's convert writes them from an xwd dump).
//   shotcheck quad WIDTH HEIGHT OUT.ppm   the test picture: red | green over blue | yellow
//   shotcheck fitted SHOT.ppm             the picture fills the screen, plain or mirrored, with
//                                         the caption in a bottom corner; prints what it saw
//   shotcheck black SHOT.ppm              the screen is black
//   shotcheck pixel SHOT.ppm X Y          prints the pixel's red green blue
// Exit status 0 when the check holds, 1 when it does not, 2 on bad usage or an unreadable file.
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

int Fitted(int argc, char** argv) {
  Picture p;
  if (argc < 3 || !ReadPpm(argv[2], p)) return 2;
  const int w = p.width, h = p.height;
  // Samples well inside each quarter of the screen, above the caption's band.
  const Rgb tl = p.At(w / 4, h / 4), tr = p.At(3 * w / 4, h / 4);
  const Rgb bl = p.At(w / 4, 5 * h / 8), br = p.At(3 * w / 4, 5 * h / 8);
  const bool plain = Near(tl, kRed, kTolerance) && Near(tr, kGreen, kTolerance) && Near(bl, kBlue, kTolerance) &&
                     Near(br, kYellow, kTolerance);
  const bool mirrored = Near(tl, kGreen, kTolerance) && Near(tr, kRed, kTolerance) &&
                        Near(bl, kYellow, kTolerance) && Near(br, kBlue, kTolerance);
  // The picture reaches every edge of the screen: the corners hold its colours, not black.
  const Rgb corners[4] = {p.At(1, 1), p.At(w - 2, 1), p.At(1, h / 2 + 4), p.At(w - 2, h / 2 + 4)};
  bool edges = true;
  for (const Rgb& c : corners) edges = edges && (c.r + c.g + c.b) > 200;
  // The caption: light text in the bottom band, at the left or the right.
  const int band = h - h / 8;
  const int left = Count(p, 0, band, w / 2, h, kCaption, 24);
  const int right = Count(p, w / 2, band, w, h, kCaption, 24);
  const bool caption = left > 40 || right > 40;
  std::printf("%s, edges %s, caption pixels left %d right %d\n", plain ? "plain" : mirrored ? "mirrored" : "other",
              edges ? "filled" : "not filled", left, right);
  return (plain || mirrored) && edges && caption ? 0 : 1;
}

int Black(int argc, char** argv) {
  Picture p;
  if (argc < 3 || !ReadPpm(argv[2], p)) return 2;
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
  if (command == "black") return Black(argc, argv);
  if (command == "pixel") return Pixel(argc, argv);
  return 2;
}
