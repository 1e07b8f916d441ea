// A huge photo folder: listing and shuffling 20,000 and 100,000 pictures (hard links to one
// small file) through the Linux system port, as the show does before its first picture.
// Reported: CPU time per list-and-shuffle, and the heap the list holds ("list_MB"). Goals: under
// 1 s of CPU and 30 MB for 100,000 files.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "platform/posix/LinuxSystem.h"
#include "show/DisplayEngine.h"
#include "show/PictLib.h"

namespace velmora {
namespace {

// The folder of `count` pictures, made once and kept for later runs.
std::string HugeFolder(int count) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/velmora-folder-" + std::to_string(count);
  namespace fs = std::filesystem;
  if (fs::exists(dir + "/done")) return dir;
  fs::create_directories(dir);
  // A file takes at most 65,000 links on ext4: a new one every 50,000 pictures.
  std::string source;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/photo-%06d.%s", i, i % 10 == 0 ? "JPEG" : "jpg");
    const std::string path = dir + name;
    if (i % 50000 == 0) {
      source = path;
      if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs("not decoded here", f);
        std::fclose(f);
      }
    } else if (link(source.c_str(), path.c_str()) != 0 && errno != EEXIST) {
      break;
    }
  }
  std::fclose(std::fopen((dir + "/done").c_str(), "wb"));
  return dir;
}

void BM_ListAndShuffle(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string folder = HugeFolder(count);
  linux_port::LinuxSystem system(std::vector<std::string>{"velmora"});
  // Only the system port is asked: listing needs no display.
  const PlatformPorts previous = InstallPlatform(PlatformPorts{&system, nullptr, nullptr, nullptr});
  double listBytes = 0;
  size_t listed = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    PictureList list;
    ListPictures(list, folder);
    ShufflePictures(list);
    listBytes = static_cast<double>(mallinfo2().uordblks - before);
    listed = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  InstallPlatform(previous);
  state.counters["pictures"] = static_cast<double>(listed);
  state.counters["list_MB"] = listBytes / 1e6;
}
BENCHMARK(BM_ListAndShuffle)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace velmora
