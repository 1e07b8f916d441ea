// ImgResample and ImgMirror on screen-sized work, each beside a reference pass measured in the
// same run:
//   - fitting a 20 MP photograph (5472 x 3648, 24-bit) to the screen, against one plain read
//     pass over the source buffer (every byte summed);
//   - enlarging 512 x 512 to 1920 x 1080, the same-size copy and mirroring in place, against a
//     memcpy of the 1920 x 1080 output frame;
//   - the first picture of a run (fresh buffers: the allocator's kept blocks returned to the
//     system beforehand) against the pictures after it (kept blocks reused).
//
// The references run on their own (BM_Reference_*), and once more inside every iteration of the
// operations, just before the operation: "ref_ms" is that reference's mean time and "x_ref" the
// operation's time over the reference's. The machine is shared, so the paired ratio is the
// figure to read. Run with --benchmark_repetitions=5 and compare medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/Basic.h"
#include "base/blockpool.h"
#include "bench/pictures.h"
#include "image/ImgBasic.h"

namespace velmora::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPhotoWidth = 5472;  // 20 MP, 3:2
constexpr int32_t kPhotoHeight = 3648;
constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1080;
constexpr size_t kFrameBytes = size_t{kScreenWidth} * kScreenHeight * 3;

// The 20 MP photograph, made once and shared by every benchmark that reads it.
Qimage& Photo() {
  static Qimage* photo = [] {
    auto* img = new Qimage;
    GeneratePicture(*img, kPhotoWidth, kPhotoHeight, 24, 20);
    return img;
  }();
  return *photo;
}

size_t Bytes(const Qimage& img) {
  return static_cast<size_t>(img.Width) * img.Height * img.PixelBytes;
}

// ---- References ---------------------------------------------------------------------------------

// One plain read pass: the sum of every byte, as fast as the memory delivers them.
uint64_t SumBytes(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, b = zero;
  for (; i + 64 <= n; i += 64) {
    const __m128i* v = reinterpret_cast<const __m128i*>(p + i);
    a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(v), zero));
    b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(v + 1), zero));
    a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(v + 2), zero));
    b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(v + 3), zero));
  }
  alignas(16) uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(a, b));
  sum = lanes[0] + lanes[1];
#endif
  for (; i < n; ++i) sum += p[i];
  return sum;
}

void ReadPhoto() {
  const Qimage& photo = Photo();
  benchmark::DoNotOptimize(SumBytes(photo.Pixels, Bytes(photo)));
}

// A memcpy of one 1920 x 1080 frame between buffers of its own.
void CopyFrame() {
  static std::vector<uint8_t> from(kFrameBytes, 1), to(kFrameBytes, 2);
  std::memcpy(to.data(), from.data(), kFrameBytes);
  benchmark::ClobberMemory();
}

void BM_Reference_ReadPass_20MP(benchmark::State& state) {
  for (auto _ : state) ReadPhoto();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(Photo())));
}
BENCHMARK(BM_Reference_ReadPass_20MP)->Unit(benchmark::kMillisecond);

void BM_Reference_MemcpyFrame_1920x1080(benchmark::State& state) {
  for (auto _ : state) CopyFrame();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_Reference_MemcpyFrame_1920x1080)->Unit(benchmark::kMillisecond);

// Times `op` in every iteration with `reference` run just before it. `prepare` runs untimed
// before both.
template <typename Reference, typename Op, typename Prepare>
void Paired(benchmark::State& state, Reference reference, Op op, Prepare prepare) {
  double refSeconds = 0;
  double opSeconds = 0;
  for (auto _ : state) {
    prepare();
    const auto t0 = Clock::now();
    reference();
    const auto t1 = Clock::now();
    op();
    const auto t2 = Clock::now();
    const double seconds = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(seconds);
    refSeconds += std::chrono::duration<double>(t1 - t0).count();
    opSeconds += seconds;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ref_ms"] = refSeconds / n * 1e3;
  state.counters["x_ref"] = opSeconds / refSeconds;
}

template <typename Reference, typename Op>
void Paired(benchmark::State& state, Reference reference, Op op) {
  Paired(state, reference, op, [] {});
}

// ---- Resampling ---------------------------------------------------------------------------------

// The photograph fitted into a record that keeps its block from call to call.
void BM_Fit_20MP(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  Qimage out;
  Paired(state, ReadPhoto, [&] { ImgResample(Photo(), out, width, height); });
  ImgFree(out);
}
BENCHMARK(BM_Fit_20MP)
    ->Args({kScreenWidth, kScreenHeight})
    ->Args({1024, 768})
    ->Args({152, 112})
    ->ArgNames({"w", "h"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One picture of a show: a freshly loaded record (the decoder's output, a copy of the photograph
// made untimed) fitted in place, as the picture loader does. With `fresh` set, the allocator's
// kept blocks go back to the system before each picture, as for the first picture of a run;
// without, the blocks of the picture before are reused.
void FitPictureInPlace(benchmark::State& state, bool fresh) {
  Qimage picture;
  Paired(
      state, ReadPhoto, [&] { ImgResample(picture, picture, kScreenWidth, kScreenHeight); },
      [&] {
        ImgFree(picture);
        if (fresh) {
          blockpool::Trim();
#if defined(__GLIBC__)
          malloc_trim(0);
#endif
        }
        ImgCopy(Photo(), picture);
      });
  ImgFree(picture);
}

void BM_FitInPlace_20MP_FirstPicture(benchmark::State& state) { FitPictureInPlace(state, true); }
BENCHMARK(BM_FitInPlace_20MP_FirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FitInPlace_20MP_LaterPictures(benchmark::State& state) { FitPictureInPlace(state, false); }
BENCHMARK(BM_FitInPlace_20MP_LaterPictures)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Enlarge_512x512_To_1920x1080(benchmark::State& state) {
  Qimage small, out;
  GeneratePicture(small, 512, 512, 24, 5);
  Paired(state, CopyFrame, [&] { ImgResample(small, out, kScreenWidth, kScreenHeight); });
  ImgFree(small);
  ImgFree(out);
}
BENCHMARK(BM_Enlarge_512x512_To_1920x1080)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SameSize_1920x1080(benchmark::State& state) {
  Qimage frame, out;
  GeneratePicture(frame, kScreenWidth, kScreenHeight, 24, 6);
  Paired(state, CopyFrame, [&] { ImgResample(frame, out, kScreenWidth, kScreenHeight); });
  ImgFree(frame);
  ImgFree(out);
}
BENCHMARK(BM_SameSize_1920x1080)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Mirroring ----------------------------------------------------------------------------------

void BM_MirrorInPlace_1920x1080(benchmark::State& state) {
  Qimage frame;
  GeneratePicture(frame, kScreenWidth, kScreenHeight, 24, 7);
  Paired(state, CopyFrame, [&] { ImgMirror(frame, frame); });
  ImgFree(frame);
}
BENCHMARK(BM_MirrorInPlace_1920x1080)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
