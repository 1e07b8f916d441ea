// PalOptimize on a full-HD picture in its three modes, beside a classic median-cut quantiser
// (5-bit histogram, the box of the largest range split at the median of its pixels, box means
// as colours, nearest-colour mapping) measured in the same run. Both report their quality against
// the original: "psnr_dB" over the three channels alike, and "wpsnr_dB" with the channel weights
// red 900, green 3481, blue 121 that the optimiser's own colour distance uses.
//
// A real photograph is used as well when one is found: the file named by VELMORA_BENCH_PHOTO,
// or the first JPEG under /usr/share/backgrounds, /usr/share/wallpapers or /usr/share/pixmaps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/pictures.h"
#include "image/ImgBasic.h"
#include "image/PalOpt.h"

#ifdef VELMORA_BENCH_JPEG
#include <jpeglib.h>
#endif

namespace velmora::bench {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// ---- The reference: a classic median-cut quantiser --------------------------------------------

class MedianCut {
 public:
  // Quantises a 24-bit picture to at most 256 colours: indices into `palette` (red, green, blue).
  void Run(const Qimage& src, std::vector<uint8_t>& indices) {
    Count(src);
    Cut();
    Colours();
    Map(src, indices);
  }
  const std::vector<std::array<uint8_t, 3>>& Palette() const { return palette_; }

 private:
  static constexpr int kSide = 32;
  struct Box {
    int lo[3], hi[3];  // 5-bit levels, inclusive; axis 0 red, 1 green, 2 blue
  };
  static int Cell(int r, int g, int b) { return r + kSide * (g + kSide * b); }
  static int CellOf(const uint8_t* p) { return Cell(p[2] >> 3, p[1] >> 3, p[0] >> 3); }

  void Count(const Qimage& src) {
    counts_.assign(kSide * kSide * kSide, 0);
    sums_.assign(counts_.size(), {0, 0, 0});
    const int64_t n = int64_t{src.Width} * src.Height;
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* p = src.Pixels + i * 3;
      const int c = CellOf(p);
      ++counts_[c];
      sums_[c][0] += p[2];
      sums_[c][1] += p[1];
      sums_[c][2] += p[0];
    }
  }

  template <typename Visit>
  void ForEachCell(const Box& box, Visit visit) const {
    for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
      for (int g = box.lo[1]; g <= box.hi[1]; ++g) {
        for (int r = box.lo[0]; r <= box.hi[0]; ++r) visit(r, g, b, Cell(r, g, b));
      }
    }
  }

  void Shrink(Box& box) const {
    Box tight{{kSide, kSide, kSide}, {-1, -1, -1}};
    ForEachCell(box, [&](int r, int g, int b, int c) {
      if (counts_[c] == 0) return;
      const int v[3] = {r, g, b};
      for (int a = 0; a < 3; ++a) {
        tight.lo[a] = std::min(tight.lo[a], v[a]);
        tight.hi[a] = std::max(tight.hi[a], v[a]);
      }
    });
    box = tight;
  }

  void Cut() {
    boxes_.assign(1, Box{{0, 0, 0}, {kSide - 1, kSide - 1, kSide - 1}});
    Shrink(boxes_[0]);
    while (boxes_.size() < 256) {
      int best = -1, axis = 0, range = 0;
      for (size_t i = 0; i < boxes_.size(); ++i) {
        for (int a = 0; a < 3; ++a) {
          const int d = boxes_[i].hi[a] - boxes_[i].lo[a];
          if (d > range) {
            best = static_cast<int>(i);
            axis = a;
            range = d;
          }
        }
      }
      if (best < 0) break;
      Box& box = boxes_[static_cast<size_t>(best)];
      // Pixels per plane along the axis; cut where half of them lie below.
      std::vector<int64_t> plane(kSide, 0);
      int64_t total = 0;
      ForEachCell(box, [&](int r, int g, int b, int c) {
        const int v[3] = {r, g, b};
        plane[static_cast<size_t>(v[axis])] += counts_[c];
        total += counts_[c];
      });
      int cut = box.lo[axis];
      int64_t below = plane[static_cast<size_t>(cut)];
      while (cut + 1 < box.hi[axis] && 2 * below < total) below += plane[static_cast<size_t>(++cut)];
      Box upper = box;
      box.hi[axis] = cut;
      upper.lo[axis] = cut + 1;
      Shrink(box);
      Shrink(upper);
      boxes_.push_back(upper);
    }
  }

  void Colours() {
    palette_.clear();
    for (const Box& box : boxes_) {
      int64_t n = 0, s[3] = {0, 0, 0};
      ForEachCell(box, [&](int, int, int, int c) {
        n += counts_[c];
        for (int a = 0; a < 3; ++a) s[a] += sums_[c][a];
      });
      std::array<uint8_t, 3> colour{};
      for (int a = 0; a < 3; ++a) colour[a] = static_cast<uint8_t>((s[a] + n / 2) / std::max<int64_t>(n, 1));
      palette_.push_back(colour);
    }
  }

  void Map(const Qimage& src, std::vector<uint8_t>& indices) {
    // Each occupied cell takes the palette colour nearest its centre.
    nearest_.assign(counts_.size(), -1);
    const int64_t n = int64_t{src.Width} * src.Height;
    indices.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* p = src.Pixels + i * 3;
      int& k = nearest_[CellOf(p)];
      if (k < 0) {
        const int centre[3] = {(p[2] >> 3) * 8 + 4, (p[1] >> 3) * 8 + 4, (p[0] >> 3) * 8 + 4};
        int64_t best = INT64_MAX;
        for (size_t j = 0; j < palette_.size(); ++j) {
          int64_t d = 0;
          for (int a = 0; a < 3; ++a) d += int64_t(centre[a] - palette_[j][a]) * (centre[a] - palette_[j][a]);
          if (d < best) {
            best = d;
            k = static_cast<int>(j);
          }
        }
      }
      indices[static_cast<size_t>(i)] = static_cast<uint8_t>(k);
    }
  }

  std::vector<int64_t> counts_;
  std::vector<std::array<int64_t, 3>> sums_;
  std::vector<Box> boxes_;
  std::vector<std::array<uint8_t, 3>> palette_;
  std::vector<int> nearest_;
};

// ---- Pictures and quality ---------------------------------------------------------------------

// Squared errors per channel (red, green, blue), summed over a picture.
struct Errors {
  double sum[3] = {0, 0, 0};
  int64_t pixels = 0;
  void Add(int dr, int dg, int db) {
    sum[0] += dr * dr;
    sum[1] += dg * dg;
    sum[2] += db * db;
    ++pixels;
  }
  static double Db(double mse) { return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse); }
  double Psnr() const { return Db((sum[0] + sum[1] + sum[2]) / (3.0 * static_cast<double>(pixels))); }
  double WeightedPsnr() const {
    return Db((900 * sum[0] + 3481 * sum[1] + 121 * sum[2]) / (4502.0 * static_cast<double>(pixels)));
  }
};

// An 8-bit result against the 24-bit original.
Errors ErrorsOf(const Qimage& original, const Qimage& result) {
  Errors e;
  const int64_t n = int64_t{original.Width} * original.Height;
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t* p = original.Pixels + i * 3;
    const QpalEntry& q = result.Palette[result.Pixels[i]];
    e.Add(p[2] - q.Red, p[1] - q.Green, p[0] - q.Blue);
  }
  return e;
}

Errors ErrorsOf(const Qimage& original, const MedianCut& cut, const std::vector<uint8_t>& indices) {
  Errors e;
  for (size_t i = 0; i < indices.size(); ++i) {
    const uint8_t* p = original.Pixels + i * 3;
    const auto& q = cut.Palette()[indices[i]];
    e.Add(p[2] - q[0], p[1] - q[1], p[0] - q[2]);
  }
  return e;
}

void Report(benchmark::State& state, const Errors& e) {
  state.counters["psnr_dB"] = e.Psnr();
  state.counters["wpsnr_dB"] = e.WeightedPsnr();
}

#ifdef VELMORA_BENCH_JPEG
std::string FindPhoto() {
  if (const char* named = std::getenv("VELMORA_BENCH_PHOTO"); named != nullptr && *named != '\0') return named;
  namespace fs = std::filesystem;
  for (const char* folder : {"/usr/share/backgrounds", "/usr/share/wallpapers", "/usr/share/pixmaps"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string ext = it->path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if ((ext == ".jpg" || ext == ".jpeg") && it->is_regular_file(ec)) return it->path().string();
    }
  }
  return {};
}

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

// Decodes a JPEG file into a 24-bit picture (blue, green, red); false when it cannot.
bool LoadJpeg(const std::string& path, Qimage& img) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->escape, 1);
  };
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  ImgAlloc(img, static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height), 24);
  // Rows are decoded in place (red, green, blue) and turned into blue, green, red.
  while (info.output_scanline < info.output_height) {
    uint8_t* out = img.Pixels + size_t{info.output_scanline} * info.output_width * 3;
    JSAMPROW rows[1] = {out};
    jpeg_read_scanlines(&info, rows, 1);
    for (size_t x = 0; x < info.output_width; ++x) std::swap(out[3 * x], out[3 * x + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return true;
}
#endif

// The pictures, made once: the generated one and, when found, the photograph.
struct Pictures {
  Qimage generated;
  Qimage photo;
  std::string photoPath;
  Pictures() {
    GeneratePicture(generated, kWidth, kHeight, 24, 7);
#ifdef VELMORA_BENCH_JPEG
    photoPath = FindPhoto();
    if (!photoPath.empty() && !LoadJpeg(photoPath, photo)) photoPath.clear();
#endif
  }
};

Pictures& Shared() {
  static Pictures pictures;
  return pictures;
}

// ---- Benchmarks -------------------------------------------------------------------------------

void RunPalOptimize(benchmark::State& state, const Qimage& original) {
  const auto mode = static_cast<int32_t>(state.range(0));
  Qimage src, dst;
  ImgCopy(original, src);
  for (auto _ : state) {
    if (mode == 2) {
      // Error diffusion works on the source: every run starts from the original.
      state.PauseTiming();
      std::memcpy(src.Pixels, original.Pixels, static_cast<size_t>(original.ByteCount));
      state.ResumeTiming();
    }
    PalOptimize(src, dst, mode);
    benchmark::DoNotOptimize(dst.Pixels);
  }
  Report(state, ErrorsOf(original, dst));
  state.SetLabel(mode == 0 ? "plain" : mode == 1 ? "matrix" : "diffusion");
  ImgFree(src);
  ImgFree(dst);
}

void RunMedianCut(benchmark::State& state, const Qimage& original) {
  MedianCut cut;
  std::vector<uint8_t> indices;
  for (auto _ : state) {
    cut.Run(original, indices);
    benchmark::DoNotOptimize(indices.data());
  }
  Report(state, ErrorsOf(original, cut, indices));
  state.SetLabel("reference median cut");
}

void BM_PalOptimize(benchmark::State& state) { RunPalOptimize(state, Shared().generated); }
BENCHMARK(BM_PalOptimize)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MedianCutReference(benchmark::State& state) { RunMedianCut(state, Shared().generated); }
BENCHMARK(BM_MedianCutReference)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VELMORA_BENCH_JPEG
void BM_PalOptimizePhoto(benchmark::State& state) {
  if (Shared().photoPath.empty()) return state.SkipWithError("no JPEG photograph found");
  RunPalOptimize(state, Shared().photo);
}
void BM_MedianCutReferencePhoto(benchmark::State& state) {
  if (Shared().photoPath.empty()) return state.SkipWithError("no JPEG photograph found");
  RunMedianCut(state, Shared().photo);
}
// Registered only where a photograph is there to be found.
const bool kPhotoRegistered = [] {
  if (FindPhoto().empty()) return false;
  benchmark::RegisterBenchmark("BM_PalOptimizePhoto", BM_PalOptimizePhoto)
      ->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_MedianCutReferencePhoto", BM_MedianCutReferencePhoto)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();
#endif

}  // namespace
}  // namespace velmora::bench
