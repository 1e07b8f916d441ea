// The steady-state cost of the picture road: from "load this file" to "bitmap fitted, mirrored
// and captioned", on 12-24 MP photographs, beside djpeg -dct int decoding the same file in the
// same run. Also the road step by step (load, fit, mirror as separate calls), a plain decode,
// and the peak memory of preparing one picture, per source pixel.
//
// The photographs are made by scripts/make-bench-photos (real photographs of a Debian
// wallpaper package, tiled to size) into $VELMORA_PHOTOS or $TMPDIR/velmora-photos.
#include <benchmark/benchmark.h>
#include <malloc.h>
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

// CPU time (user + system) of one `djpeg -dct int -outfile /dev/null file`.
double DjpegSeconds(const std::string& file) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("djpeg", "djpeg", "-dct", "int", "-outfile", "/dev/null", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The median of several djpeg runs, measured once per file and run of the benchmark.
double DjpegReference(const std::string& file) {
  static std::map<std::string, double> known;
  auto it = known.find(file);
  if (it != known.end()) return it->second;
  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) runs.push_back(DjpegSeconds(file));
  std::sort(runs.begin(), runs.end());
  return known[file] = runs[runs.size() / 2];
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
  state.counters["MP"] = static_cast<double>(pixels) / 1e6;
}

void BM_PictureRoad(benchmark::State& state, const char* name) { RunRoad(state, name, Prepare); }
void BM_StepByStepRoad(benchmark::State& state, const char* name) { RunRoad(state, name, PrepareStepByStep); }

// Only the decoding, into a buffer kept from picture to picture.
void BM_DecodeOnly(benchmark::State& state, const char* name) {
  RunRoad(state, name, [](Screen&, const std::string& file, bool) {
    Qimage img;
    ImgInit(img);
    if (!LoadJpegImage(file, img)) std::abort();
    ImgFree(img);
  });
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

// Peak resident memory above the start while preparing a picture twice (the first picture
// and one in the steady state), measured in a child process of its own.
void BM_PeakMemory(benchmark::State& state, const char* name) {
  if (!EnsurePhotos()) {
    state.SkipWithError("no photographs");
    return;
  }
  const std::string file = Photo(name);
  const int64_t pixels = SourcePixels(file);
  double peakBytes = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      Screen screen;
      blockpool::Trim();
      malloc_trim(0);
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
      const int64_t base = StatusKiB("VmRSS");
      Prepare(screen, file, true);
      Prepare(screen, file, false);
      const int64_t peak = StatusKiB("VmHWM") - base;
      if (write(fds[1], &peak, sizeof peak) != sizeof peak) _exit(1);
      _exit(0);
    }
    close(fds[1]);
    int64_t peak = 0;
    if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    peakBytes = static_cast<double>(peak) * 1024;
    state.SetIterationTime(1e-3);
  }
  const double frame = double{kScreenWidth} * kScreenHeight * 4;
  state.counters["peak_MB"] = peakBytes / 1e6;
  state.counters["bytes_per_px"] = peakBytes / static_cast<double>(pixels);
  // Within 12 bytes per source pixel plus four screen frames.
  state.counters["of_budget"] = peakBytes / (12.0 * static_cast<double>(pixels) + 4 * frame);
}

const char* const kPhotos[] = {"photo-12mp-baseline", "photo-12mp-progressive", "photo-16mp-baseline",
                               "photo-16mp-progressive", "photo-24mp-baseline", "photo-24mp-progressive"};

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
  for (const char* photo : kPhotos) {
    benchmark::RegisterBenchmark((std::string("BM_PeakMemory/") + photo).c_str(), BM_PeakMemory, photo)
        ->UseManualTime()
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
}  // namespace velmora
