// The steady-state cost of the picture road: from "load this file" to "bitmap fitted, mirrored
// and captioned", on 12-24 MP photographs, beside djpeg -dct int decoding the same file to a file
// in the same run (x_djpeg; x_djpeg_null beside djpeg writing to /dev/null). Also the road step by step (load, fit, mirror as separate calls), the decoder alone,
// the peak memory of preparing one picture (per source pixel, and beside djpeg's own peak: what
// libjpeg needs), and velmora-img fit as a whole process beside djpeg decoding to a file.
//
// The photographs are made by scripts/make-bench-photos (real photographs of a Debian
// wallpaper package, tiled to size) into $VELMORA_PHOTOS or $TMPDIR/velmora-photos.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/Basic.h"
#include "base/Errors.h"
#include "base/blockpool.h"
#include "image/ImgBasic.h"
#include "platform/fake/FakePlatform.h"
#include "show/DisplayEngine.h"
#include "show/PictLib.h"
#include "show/jpegdecode.h"

namespace velmora {
namespace {

constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1080;
const char* const kCaption = "Velmora 2.1. Press ESC for extra options.";

std::string PhotoFolder() {
  if (const char* dir = std::getenv("VELMORA_PHOTOS")) return dir;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/velmora-photos";
}

// Makes the photographs once; false (with the reason printed) when they cannot be made.
bool EnsurePhotos() {
  static const bool ok = [] {
    const std::string command = std::string(VELMORA_SOURCE_DIR) + "/scripts/make-bench-photos '" + PhotoFolder() + "'";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "pictureroad_bench: the photographs could not be made (%s)\n", command.c_str());
      return false;
    }
    return true;
  }();
  return ok;
}

std::string Photo(const std::string& name) { return PhotoFolder() + "/" + name + ".jpg"; }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU time (user + system) and peak resident memory of one program run to its end.
struct ProcessCost {
  double seconds = -1;
  double peakBytes = -1;
};

ProcessCost RunProcess(const std::vector<std::string>& args) {
  // Spawned, not forked: a forked child would count this process's pages in its peak.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
  int status = 0;
  rusage usage{};
  ProcessCost cost;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return cost;
  cost.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  cost.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
  return cost;
}

// CPU time (user + system) of one `djpeg -dct int -outfile OUT file`: OUT a file beside the
// photographs (the decoded picture written out, as a user runs it), or /dev/null (the decode
// and its output conversion alone).
double DjpegSeconds(const std::string& file, bool toFile) {
  const std::string out = toFile ? PhotoFolder() + "/.djpeg-out.ppm" : "/dev/null";
  const double seconds = RunProcess({"djpeg", "-dct", "int", "-outfile", out, file}).seconds;
  if (toFile) std::remove(out.c_str());
  return seconds;
}

// The median of several djpeg runs, measured once per file, output and run of the benchmark.
double DjpegReference(const std::string& file, bool toFile = true) {
  static std::map<std::pair<std::string, bool>, double> known;
  auto it = known.find({file, toFile});
  if (it != known.end()) return it->second;
  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) runs.push_back(DjpegSeconds(file, toFile));
  std::sort(runs.begin(), runs.end());
  return known[{file, toFile}] = runs[runs.size() / 2];
}

int64_t SourcePixels(const std::string& file) {
  fake::FakePlatform platform;
  Qimage img;
  ImgInit(img);
  const bool ok = LoadJpegImage(file, img);
  const int64_t pixels = ok ? int64_t{img.Width} * img.Height : 0;
  ImgFree(img);
  return pixels;
}

struct Screen {
  Screen() {
    platform.gui.screenWidth = kScreenWidth;
    platform.gui.screenHeight = kScreenHeight;
    bitmap = Gfx().CreateBitmap();
  }
  fake::FakePlatform platform;
  std::unique_ptr<Bitmap> bitmap;
  // The fake logs every call; a long run would otherwise grow them without end.
  void ForgetLogs() {
    platform.graphics.calls.clear();
    platform.graphics.dibDraws.clear();
    platform.graphics.texts.clear();
    platform.graphics.dibRowReads.clear();
  }
};

// One picture through the show's road, as ShowPicture prepares it.
void Prepare(Screen& s, const std::string& file, bool mirrored) {
  if (!PreparePicture(*s.bitmap, file, kScreenWidth, kScreenHeight, mirrored)) std::abort();
  DrawCaption(s.bitmap->GetCanvas(), kCaption);
  s.ForgetLogs();
}

// The same road as separate calls, each reading the bitmap back.
void PrepareStepByStep(Screen& s, const std::string& file, bool mirrored) {
  if (!LoadJpegBitmap(*s.bitmap, file)) std::abort();
  FitBitmap(*s.bitmap, kScreenWidth, kScreenHeight);
  if (mirrored) MirrorBitmap(*s.bitmap);
  DrawCaption(s.bitmap->GetCanvas(), kCaption);
  s.ForgetLogs();
}

template <typename Road>
void RunRoad(benchmark::State& state, const std::string& name, Road road) {
  if (!EnsurePhotos()) {
    state.SkipWithError("no photographs");
    return;
  }
  const std::string file = Photo(name);
  const double djpeg = DjpegReference(file);
  const int64_t pixels = SourcePixels(file);
  Screen screen;
  bool mirrored = true;
  road(screen, file, mirrored);  // the first picture: buffers are made here
  double cpu = 0;
  for (auto _ : state) {
    mirrored = !mirrored;  // every other pass is mirrored: measure both
    const double start = CpuSeconds();
    road(screen, file, mirrored);
    const double spent = CpuSeconds() - start;
    cpu += spent;
    state.SetIterationTime(spent);
  }
  const double perPicture = cpu / static_cast<double>(state.iterations());
  state.counters["djpeg_ms"] = djpeg * 1e3;
  state.counters["road_ms"] = perPicture * 1e3;
  state.counters["x_djpeg"] = perPicture / djpeg;
  state.counters["x_djpeg_null"] = perPicture / DjpegReference(file, false);
  state.counters["MP"] = static_cast<double>(pixels) / 1e6;
}

void BM_PictureRoad(benchmark::State& state, const char* name) { RunRoad(state, name, Prepare); }
void BM_StepByStepRoad(benchmark::State& state, const char* name) { RunRoad(state, name, PrepareStepByStep); }

// Only the decoding, row group by row group into a few rows that are used again: what the
// decoder itself costs the road.
class FewRows final : public jpeg::RowTarget {
 public:
  explicit FewRows(size_t stride) : rows_(stride * 16), stride_(stride) {}
  uint8_t* Room(int32_t& rows, size_t& stride) noexcept override {
    rows = 16;
    stride = stride_;
    return rows_.data();
  }
  void Filled(int32_t) noexcept override {}

 private:
  std::vector<uint8_t> rows_;
  size_t stride_;
};

void DecodeOnce(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) std::abort();
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  {
    jpeg::Decoder decoder;
    jpeg::Header header;
    if (!decoder.ReadHeader(f, static_cast<uint64_t>(size), jpeg::PictureLimits(), header)) std::abort();
    FewRows rows(size_t{header.width} * 3);
    if (!decoder.Decode(rows)) std::abort();
  }
  std::fclose(f);
}

void BM_DecodeOnly(benchmark::State& state, const char* name) {
  RunRoad(state, name, [](Screen&, const std::string& file, bool) { DecodeOnce(file); });
}

// The first picture of a run: every buffer is new.
void BM_FirstPicture(benchmark::State& state, const char* name) {
  if (!EnsurePhotos()) {
    state.SkipWithError("no photographs");
    return;
  }
  const std::string file = Photo(name);
  const double djpeg = DjpegReference(file);
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto screen = std::make_unique<Screen>();
    blockpool::Trim();
    malloc_trim(0);
    state.ResumeTiming();
    const double start = CpuSeconds();
    Prepare(*screen, file, true);
    const double spent = CpuSeconds() - start;
    cpu += spent;
    state.SetIterationTime(spent);
  }
  state.counters["djpeg_ms"] = djpeg * 1e3;
  state.counters["x_djpeg"] = cpu / static_cast<double>(state.iterations()) / djpeg;
}

int64_t StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
  }
  return -1;
}

// The peak resident memory that `work` adds, measured in a child process of its own: `setUp`
// runs first and is not counted, and the allocator hands back what it holds free before the
// measurement starts.
template <typename SetUp, typename Work>
double PeakInChild(SetUp setUp, Work work) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    {
      auto held = setUp();
      blockpool::Trim();
      malloc_trim(0);
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
      const int64_t base = StatusKiB("VmRSS");
      work(held);
      const int64_t peak = StatusKiB("VmHWM") - base;
      if (write(fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
    }
    _exit(0);
  }
  close(fds[1]);
  int64_t peak = 0;
  if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return static_cast<double>(peak) * 1024;
}

// Peak memory of the road for two pictures in a row, above what the show holds anyway (the
// screen's bitmap, made and painted beforehand), beside the peak of the decoder alone: what
// libjpeg itself needs for the file (for a progressive file every coefficient of the picture).
void BM_PeakMemory(benchmark::State& state, const char* name) {
  if (!EnsurePhotos()) {
    state.SkipWithError("no photographs");
    return;
  }
  const std::string file = Photo(name);
  const int64_t pixels = SourcePixels(file);
  double road = 0;
  double decoder = 0;
  for (auto _ : state) {
    road = PeakInChild(
        [] {
          auto screen = std::make_unique<Screen>();
          screen->bitmap->SetWidth(kScreenWidth);
          screen->bitmap->SetHeight(kScreenHeight);
          screen->bitmap->GetCanvas().FillRect(Rect{0, 0, kScreenWidth, kScreenHeight}, Rgb(1, 2, 3));
          return screen;
        },
        [&](std::unique_ptr<Screen>& screen) {
          Prepare(*screen, file, true);
          Prepare(*screen, file, false);
        });
    decoder = PeakInChild([] { return std::make_unique<fake::FakePlatform>(); },
                          [&](std::unique_ptr<fake::FakePlatform>&) { DecodeOnce(file); });
    state.SetIterationTime(1e-3);
  }
  state.counters["peak_MB"] = road / 1e6;
  state.counters["decoder_MB"] = decoder / 1e6;
  state.counters["bytes_per_px"] = road / static_cast<double>(pixels);
  state.counters["beyond_decoder_MB"] = (road - decoder) / 1e6;
}

const char* const kPhotos[] = {"photo-12mp-baseline", "photo-12mp-progressive", "photo-16mp-baseline",
                               "photo-16mp-progressive", "photo-20mp-baseline", "photo-20mp-progressive",
                               "photo-24mp-baseline",  "photo-24mp-progressive"};

#if defined(VELMORA_IMG)
// velmora-img fit to the screen's size as a whole fresh process, beside djpeg decoding the same
// file to a file: CPU time and peak resident memory of each, medians of several runs.
void BM_FitTool(benchmark::State& state, const char* name) {
  if (!EnsurePhotos()) {
    state.SkipWithError("no photographs");
    return;
  }
  const std::string file = Photo(name);
  const std::string out = PhotoFolder() + "/.bench-out";
  const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
  std::vector<double> fitCpu, fitPeak, djpegCpu, djpegPeak;
  for (auto _ : state) {
    const ProcessCost fit = RunProcess({VELMORA_IMG, "fit", file, out + ".bmp", "--size", size});
    const ProcessCost djpeg = RunProcess({"djpeg", "-dct", "int", "-outfile", out + ".ppm", file});
    if (fit.seconds < 0 || djpeg.seconds < 0) {
      state.SkipWithError("a program failed");
      return;
    }
    fitCpu.push_back(fit.seconds);
    fitPeak.push_back(fit.peakBytes);
    djpegCpu.push_back(djpeg.seconds);
    djpegPeak.push_back(djpeg.peakBytes);
    state.SetIterationTime(fit.seconds);
  }
  std::remove((out + ".bmp").c_str());
  std::remove((out + ".ppm").c_str());
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["fit_ms"] = median(fitCpu) * 1e3;
  state.counters["djpeg_ms"] = median(djpegCpu) * 1e3;
  state.counters["x_djpeg"] = median(fitCpu) / median(djpegCpu);
  state.counters["fit_peak_MB"] = median(fitPeak) / 1e6;
  state.counters["djpeg_peak_MB"] = median(djpegPeak) / 1e6;
}
#endif

// A show over photographs of different sizes and kinds: every picture after the first pass
// must cost what the same picture cost alone. Reported against the sum of the djpeg runs.
void BM_PictureRoadRotation(benchmark::State& state) {
  if (!EnsurePhotos()) {
    state.SkipWithError("no photographs");
    return;
  }
  double djpeg = 0;
  for (const char* photo : kPhotos) djpeg += DjpegReference(Photo(photo));
  Screen screen;
  for (const char* photo : kPhotos) Prepare(screen, Photo(photo), false);  // the first pass
  double cpu = 0;
  bool mirrored = false;
  for (auto _ : state) {
    mirrored = !mirrored;
    const double start = CpuSeconds();
    for (const char* photo : kPhotos) Prepare(screen, Photo(photo), mirrored);
    const double spent = CpuSeconds() - start;
    cpu += spent;
    state.SetIterationTime(spent);
  }
  const double perPass = cpu / static_cast<double>(state.iterations());
  state.counters["djpeg_ms"] = djpeg * 1e3;
  state.counters["road_ms"] = perPass * 1e3;
  state.counters["x_djpeg"] = perPass / djpeg;
}
BENCHMARK(BM_PictureRoadRotation)->UseManualTime()->Unit(benchmark::kMillisecond);

// Registered by name, so that one filter picks a benchmark for every photograph.
const bool kRegistered = [] {
  using Fn = void (*)(benchmark::State&, const char*);
  const std::pair<const char*, Fn> roads[] = {{"BM_PictureRoad", BM_PictureRoad},
                                              {"BM_DecodeOnly", BM_DecodeOnly},
                                              {"BM_StepByStepRoad", BM_StepByStepRoad},
                                              {"BM_FirstPicture", BM_FirstPicture}};
  for (const auto& [label, fn] : roads) {
    for (const char* photo : kPhotos) {
      benchmark::RegisterBenchmark((std::string(label) + "/" + photo).c_str(), fn, photo)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
#if defined(VELMORA_IMG)
  for (const char* photo : kPhotos) {
    benchmark::RegisterBenchmark((std::string("BM_FitTool/") + photo).c_str(), BM_FitTool, photo)
        ->UseManualTime()
        ->Iterations(7)
        ->Unit(benchmark::kMillisecond);
  }
#endif
  for (const char* photo : kPhotos) {
    benchmark::RegisterBenchmark((std::string("BM_PeakMemory/") + photo).c_str(), BM_PeakMemory, photo)
        ->UseManualTime()
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
}  // namespace velmora
