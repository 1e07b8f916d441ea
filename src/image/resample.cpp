// ImgResample: a separable integer filter over whole rows. Positions along an axis count 100000
// units per source pixel; a reduction averages runs of whole pixels or rows (truncated means),
// an enlargement doubles the length with midpoints as often as a whole doubling fits and then
// spreads further midpoints evenly. The passes run vertical reduction, horizontal pass, vertical
// enlargement, so the horizontal pass always sees the smaller number of rows and the vertical
// enlargement grows the rows inside the output's own block.
//
// Arithmetic width: positions and accumulators are 64-bit, counts and sums 32-bit. A photograph
// may be wider than 21,474 pixels (where 100000 units per pixel leave 32 bits) and a preview
// may average 255 pixels or more into one; every side up to 65535 pixels works. Within the
// narrower range the results are the same integers, so nothing changes there.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Basic.h"
#include "base/Errors.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace {

constexpr int64_t kUnit = 100000;  // fixed-point units per source pixel or row
constexpr int32_t kMaxSide = 65535;
constexpr uint32_t kMaxFastCount = 128;  // longest run divided by reciprocal

// Division of a run's channel sum (at most 255 x count) by the run's count, truncated. Runs of
// up to 128 use a 16-bit reciprocal, (sum x mul) >> shift, exact for every such sum (checked
// exhaustively by the tests); longer runs divide.
struct Divisor {
  uint32_t count = 1;
  uint32_t mul = 1;
  uint32_t shift = 0;  // total shift; 16 + the extra shift after a high-half multiply
};

Divisor MakeDivisor(uint32_t count) {
  Divisor d;
  d.count = count;
  if (count < 2 || count > kMaxFastCount) return d;
  // 2^extra < count <= 2^(extra + 1) keeps mul below 2^16; for counts up to 128 the error of
  // the rounded-up reciprocal stays below one unit over the whole range of sums.
  const uint32_t extra = static_cast<uint32_t>(std::bit_width(count - 1)) - 1;
  d.shift = 16 + extra;
  d.mul = static_cast<uint32_t>(((uint64_t{1} << d.shift) + count - 1) / count);
  return d;
}

inline uint8_t Quotient(uint32_t sum, const Divisor& d) {
  if (d.count <= kMaxFastCount) return static_cast<uint8_t>((sum * d.mul) >> d.shift);
  return static_cast<uint8_t>(sum / d.count);
}

inline uint8_t Mid(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>((static_cast<uint32_t>(a) + b) >> 1);
}

// dst[x] = mid(a[x], b[x]); dst may be a or b (each byte is read before it is written).
void MidRow(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t n) {
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1);
  for (; x + 16 <= n; x += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    // The rounded-up average less the dropped half gives the truncated one.
    const __m128i odd = _mm_and_si128(_mm_xor_si128(va, vb), one);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_sub_epi8(_mm_avg_epu8(va, vb), odd));
  }
#endif
  for (; x < n; ++x) dst[x] = Mid(a[x], b[x]);
}

void CopyRow(uint8_t* dst, const uint8_t* src, size_t n) {
  if (dst != src) std::memcpy(dst, src, n);
}

// ---- Vertical reduction ---------------------------------------------------------------------

#if defined(__SSE2__)
// The mean of C rows for whole groups of 32 bytes; returns the bytes done.
template <int C>
size_t MeanFew(uint8_t* dst, const uint8_t* first, size_t stride, size_t n, __m128i mul,
               __m128i extra) {
  const __m128i zero = _mm_setzero_si128();
  size_t x = 0;
  for (; x + 32 <= n; x += 32) {
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    const uint8_t* row = first + x;
    for (int t = 0; t < C; ++t, row += stride) {
      // Several rows are read as separate streams; fetching ahead keeps each one flowing.
      _mm_prefetch(reinterpret_cast<const char*>(row + 2048), _MM_HINT_T0);
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
      s0 = _mm_add_epi16(s0, _mm_unpacklo_epi8(a, zero));
      s1 = _mm_add_epi16(s1, _mm_unpackhi_epi8(a, zero));
      s2 = _mm_add_epi16(s2, _mm_unpacklo_epi8(b, zero));
      s3 = _mm_add_epi16(s3, _mm_unpackhi_epi8(b, zero));
    }
    s0 = _mm_srl_epi16(_mm_mulhi_epu16(s0, mul), extra);
    s1 = _mm_srl_epi16(_mm_mulhi_epu16(s1, mul), extra);
    s2 = _mm_srl_epi16(_mm_mulhi_epu16(s2, mul), extra);
    s3 = _mm_srl_epi16(_mm_mulhi_epu16(s3, mul), extra);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(s0, s1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 16), _mm_packus_epi16(s2, s3));
  }
  return x;
}
#endif

// dst := the truncated mean of `count` consecutive rows of n bytes starting at `first`.
// `sums16` has room for n 16-bit sums.
void MeanRows(uint8_t* dst, const uint8_t* first, size_t stride, uint32_t count, size_t n,
              uint16_t* sums16) {
  if (count == 1) {
    std::memcpy(dst, first, n);
    return;
  }
  const Divisor d = MakeDivisor(count);
  if (count > kMaxFastCount) {
    // Long runs: 32-bit sums, a chunk at a time.
    std::array<uint32_t, 2048> sums;
    for (size_t x0 = 0; x0 < n; x0 += sums.size()) {
      const size_t len = std::min(sums.size(), n - x0);
      std::fill_n(sums.begin(), len, 0u);
      const uint8_t* row = first + x0;
      for (uint32_t t = 0; t < count; ++t, row += stride) {
        for (size_t x = 0; x < len; ++x) sums[x] += row[x];
      }
      for (size_t x = 0; x < len; ++x) dst[x0 + x] = static_cast<uint8_t>(sums[x] / count);
    }
    return;
  }
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i mul = _mm_set1_epi16(static_cast<int16_t>(d.mul));
  const __m128i extra = _mm_cvtsi32_si128(static_cast<int>(d.shift - 16));
  if (count <= 8) {
    // Few rows: summed column by column straight from the source rows.
    using Few = size_t (*)(uint8_t*, const uint8_t*, size_t, size_t, __m128i, __m128i);
    static constexpr Few kFew[] = {nullptr,    nullptr,    MeanFew<2>, MeanFew<3>, MeanFew<4>,
                                   MeanFew<5>, MeanFew<6>, MeanFew<7>, MeanFew<8>};
    x = kFew[count](dst, first, stride, n, mul, extra);
  } else {
    // Many rows: add whole rows into the 16-bit sums (255 x 128 fits), then divide.
    const size_t whole = n / 16 * 16;
    std::memset(sums16, 0, whole * sizeof(uint16_t));
    const uint8_t* row = first;
    for (uint32_t t = 0; t < count; ++t, row += stride) {
      for (size_t c = 0; c < whole; c += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
        __m128i* s = reinterpret_cast<__m128i*>(sums16 + c);
        _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_unpackhi_epi8(v, zero)));
      }
    }
    for (; x < whole; x += 16) {
      const __m128i* s = reinterpret_cast<const __m128i*>(sums16 + x);
      const __m128i lo = _mm_srl_epi16(_mm_mulhi_epu16(_mm_loadu_si128(s), mul), extra);
      const __m128i hi = _mm_srl_epi16(_mm_mulhi_epu16(_mm_loadu_si128(s + 1), mul), extra);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
    }
  }
#else
  (void)sums16;
#endif
  for (; x < n; ++x) {
    uint32_t sum = 0;
    const uint8_t* row = first + x;
    for (uint32_t t = 0; t < count; ++t, row += stride) sum += *row;
    dst[x] = Quotient(sum, d);
  }
}

// ---- Horizontal pass ------------------------------------------------------------------------

// The runs of a horizontal reduction, the same for every row: the number of source pixels
// averaged into each of the `width` output pixels. A run ends where the accumulated step is
// reached; one that ends exactly on a pixel boundary takes one further pixel.
void HorizontalRuns(uint16_t* counts, int64_t w0, int64_t width, int64_t xStep) {
  int64_t acc = 0;
  int64_t i = 0;  // next source pixel; the position stands at i x kUnit
  for (int64_t k = 0; k < width; ++k) {
    const int64_t start = i;
    ++i;
    acc += xStep;
    if (acc >= i * kUnit) i = std::min(std::max(i + 1, (acc + kUnit - 1) / kUnit), w0);
    counts[k] = static_cast<uint16_t>(i - start);
  }
}

// One row averaged run by run into `width` pixels.
void ReduceRow(uint8_t* dst, const uint8_t* p, const uint16_t* counts, int64_t width,
               const std::array<Divisor, kMaxFastCount + 1>& divisors) {
  const Divisor& three = divisors[3];
  for (int64_t k = 0; k < width; ++k, dst += 3) {
    const uint32_t count = counts[k];
    switch (count) {
      case 1:
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
        break;
      case 2:
        dst[0] = static_cast<uint8_t>((p[0] + p[3]) >> 1);
        dst[1] = static_cast<uint8_t>((p[1] + p[4]) >> 1);
        dst[2] = static_cast<uint8_t>((p[2] + p[5]) >> 1);
        break;
      case 3:
        dst[0] = static_cast<uint8_t>(((uint32_t{p[0]} + p[3] + p[6]) * three.mul) >> three.shift);
        dst[1] = static_cast<uint8_t>(((uint32_t{p[1]} + p[4] + p[7]) * three.mul) >> three.shift);
        dst[2] = static_cast<uint8_t>(((uint32_t{p[2]} + p[5] + p[8]) * three.mul) >> three.shift);
        break;
      default: {
        uint32_t b = 0, g = 0, r = 0;
        for (uint32_t t = 0; t < count; ++t) {
          b += p[3 * t];
          g += p[3 * t + 1];
          r += p[3 * t + 2];
        }
        const Divisor d = count <= kMaxFastCount ? divisors[count] : MakeDivisor(count);
        dst[0] = Quotient(b, d);
        dst[1] = Quotient(g, d);
        dst[2] = Quotient(r, d);
      }
    }
    p += 3 * count;
  }
}

inline void Put(uint8_t* dst, const uint8_t* p) {
  dst[0] = p[0];
  dst[1] = p[1];
  dst[2] = p[2];
}

// mids[k] := mid(row[k], row[k + 1]) for the m pixels of a row; the last pixel has no right
// neighbour and stands for itself.
void PixelMids(uint8_t* mids, const uint8_t* row, int64_t m) {
  const auto n = static_cast<size_t>(m - 1) * 3;
  MidRow(mids, row, row + 3, n);
  Put(mids + n, row + n);
}

// Pixel k of `a`, followed by pixel k of `b` where a midpoint follows it (always when
// doubling, by `follows[k]` when filling), for k = 0 .. n - 1. This is how a doubled or filled
// row is laid out: a the row, b its midpoints.
template <bool kEvery>
void Interleave(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* follows,
                int64_t n) {
  int64_t k = 0;
  // Pixels move as 4-byte words while two more pixels follow: the byte past each one is
  // written again by the pixel after it, and every word read lies inside its row.
  for (; k + 2 < n; ++k) {
    std::memcpy(dst, a + 3 * k, 4);
    std::memcpy(dst + 3, b + 3 * k, 4);
    dst += kEvery ? 6 : 3 + 3 * follows[k];
  }
  for (; k < n; ++k) {
    Put(dst, a + 3 * k);
    dst += 3;
    if (kEvery || follows[k] != 0) {
      Put(dst, b + 3 * k);
      dst += 3;
    }
  }
}

// Where the filling of a row of m pixels to `width` (m < width < 2m) inserts midpoints, the
// same for every row: follows[i] is 1 where the midpoint of pixels i and i + 1 comes after
// pixel i. Returns the number of pixels used; the midpoints come a little early at times, so
// the last pixels may not be reached.
int64_t FillPattern(uint8_t* follows, int64_t m, int64_t width, int64_t step) {
  int64_t acc = 0;
  int64_t pos = 0;
  int64_t emitted = 0;
  for (int64_t i = 0;; ++i) {
    follows[i] = 0;
    if (++emitted == width) return i + 1;
    // The spread of midpoints never needs more than the m pixels; should it, the row would end
    // in its last pixel rather than read past it.
    if (i + 1 == m) {
      follows[i] = 1;
      return m;
    }
    pos += kUnit;
    acc += step;
    if (acc < pos) {
      acc += step;
      follows[i] = 1;
      if (++emitted == width) return i + 1;
    }
  }
}

// ---- Vertical enlargement -------------------------------------------------------------------

struct Block {
  uint8_t* pixels;
  size_t rowBytes;
  uint8_t* Row(int64_t r) const { return pixels + static_cast<size_t>(r) * rowBytes; }
};

// Doubling pass upward: the m valid rows at the top become the bottom 2m rows
// r0, r0, mid(r0, r1), r1, ..., mid(r(m-2), r(m-1)), r(m-1).
void DoubleUp(const Block& b, int64_t m, int64_t height) {
  for (int64_t j = m - 1; j >= 0; --j) {
    const int64_t o = height - 2 * m + 2 * j + 1;
    CopyRow(b.Row(o), b.Row(j), b.rowBytes);
    MidRow(b.Row(o - 1), b.Row(j), b.Row(j > 0 ? j - 1 : 0), b.rowBytes);
  }
}

// Doubling pass downward: the m valid rows at the bottom become the top 2m rows
// r0, mid(r0, r1), r1, ..., r(m-1), r(m-1).
void DoubleDown(const Block& b, int64_t m, int64_t height) {
  const int64_t base = height - m;
  for (int64_t j = 0; j < m; ++j) {
    CopyRow(b.Row(2 * j), b.Row(base + j), b.rowBytes);
    MidRow(b.Row(2 * j + 1), b.Row(base + j), b.Row(base + std::min(j + 1, m - 1)), b.rowBytes);
  }
}

// The filling pass writes over the valid rows it reads. Its step is truncated, so a midpoint
// can come a little early and the write position can reach the slot of a valid row that is
// still to be read. Such a row is kept in a small ring of side rows just before its slot is
// written, and read from there afterwards: every output row is made from the valid rows as
// they were when the pass began.
class FillPass {
 public:
  FillPass(const Block& b, int64_t m, int64_t height, bool upward)
      : b_(b), m_(m), height_(height), upward_(upward), step_(m * kUnit / height) {}

  // Ring rows needed: the widest span from the row a write reads first to the row it keeps.
  int64_t SideRowsNeeded() {
    dryRun_ = true;
    Run();
    dryRun_ = false;
    return sideNeeded_;
  }

  void Run(uint8_t* side = nullptr, int64_t sideRows = 0) {
    side_ = side;
    sideRows_ = sideRows;
    int64_t acc = 0;
    int64_t pos = 0;
    const int64_t dir = upward_ ? -1 : 1;
    int64_t j = upward_ ? m_ - 1 : 0;
    int64_t o = upward_ ? height_ - 1 : 0;
    auto inside = [&](int64_t slot) { return slot >= 0 && slot < height_; };
    do {
      const int64_t jc = std::clamp<int64_t>(j, 0, m_ - 1);
      const int64_t jn = std::clamp<int64_t>(j + dir, 0, m_ - 1);  // the neighbour row
      pos += kUnit;
      acc += step_;
      const bool mid = acc < pos && inside(o + dir);
      // After the copy the midpoint still reads row jc; after it, reading goes on from jn.
      Write(o, jc, jc, mid ? jc : jn);
      if (acc < pos) {
        o += dir;
        if (inside(o)) Write(o, jc, jn, jn);
        acc += step_;
      }
      j += dir;
      o += dir;
    } while (inside(o));
  }

 private:
  int64_t SlotOf(int64_t row) const { return upward_ ? row : height_ - m_ + row; }
  int64_t RowAt(int64_t slot) const { return upward_ ? slot : slot - (height_ - m_); }
  // Rows already passed by the writing hold other contents now.
  bool Overwritten(int64_t row, int64_t slot) const {
    return upward_ ? SlotOf(row) > slot : SlotOf(row) < slot;
  }
  int64_t RingIndex(int64_t row) const { return row % sideRows_; }

  const uint8_t* Source(int64_t row, int64_t slot) const {
    if (Overwritten(row, slot)) return side_ + static_cast<size_t>(RingIndex(row)) * b_.rowBytes;
    return b_.Row(SlotOf(row));
  }

  // Writes slot `slot` from rows a and b (a copy when they are the same); `next` is the nearest
  // row that is still read after this write, so the valid row in the slot is kept when it lies
  // between the slot and that row.
  void Write(int64_t slot, int64_t a, int64_t b, int64_t next) {
    const int64_t resident = RowAt(slot);
    // Kept even when the write copies the row onto itself: reading goes by slot position.
    const bool keep =
        resident >= 0 && resident < m_ && (upward_ ? resident <= next : resident >= next);
    if (keep) {
      // The ring holds every kept row from the one read first by this write up to this one.
      const int64_t span = (upward_ ? a - resident : resident - a) + 1;
      sideNeeded_ = std::max(sideNeeded_, span);
    }
    if (dryRun_) return;
    if (keep) {
      std::memcpy(side_ + static_cast<size_t>(RingIndex(resident)) * b_.rowBytes, b_.Row(slot),
                  b_.rowBytes);
    }
    uint8_t* dst = b_.Row(slot);
    if (a == b) {
      const uint8_t* s = Source(a, slot);
      if (s != dst) std::memcpy(dst, s, b_.rowBytes);
    } else {
      MidRow(dst, Source(a, slot), Source(b, slot), b_.rowBytes);
    }
  }

  Block b_;
  int64_t m_;
  int64_t height_;
  bool upward_;
  int64_t step_;
  bool dryRun_ = false;
  int64_t sideNeeded_ = 0;
  uint8_t* side_ = nullptr;
  int64_t sideRows_ = 0;
};

}  // namespace

namespace detail {
// The truncated quotient of a channel sum by a run's count, as the reductions compute it.
uint8_t ResampleQuotient(uint32_t sum, uint32_t count) { return Quotient(sum, MakeDivisor(count)); }
}  // namespace detail

void ImgResample(Qimage& src, Qimage& dst, int32_t width, int32_t height) {
  Monitored([&] {
    // Sizes outside what the arithmetic covers, and a source without pixels, are refused
    // before anything is allocated.
    auto sideOk = [](int32_t side) { return side >= 1 && side <= kMaxSide; };
    if (!sideOk(width) || !sideOk(height) || !sideOk(src.Width) || !sideOk(src.Height) ||
        !ImgValid(src)) {
      MonError(kErrClassImage, kImgInitFault);
    }

    QimgOpInfo info;
    QimgOpRun run;
    ImgOpInit(info, kOpResample);
    ImgOpBegin(info, run, &src, &dst, width, height);
    Qimage& in = *run.Input;
    Qimage& out = *run.Output;

    const int64_t w0 = in.Width;
    const int64_t h0 = in.Height;
    const size_t inRow = static_cast<size_t>(w0) * 3;
    const size_t outRow = static_cast<size_t>(width) * 3;
    // L is rounded up to whole 16-byte groups so that every area starts aligned.
    const size_t l = (std::max(inRow, outRow) + 15) / 16 * 16;
    // Three areas of L bytes, and one byte per output pixel for the filling pattern.
    uint8_t* work = nullptr;
    MemAlloc(work, static_cast<int32_t>(3 * l + static_cast<size_t>(width)));
    uint8_t* second = work + l;  // doubled rows, 16-bit sums, or the side rows
    uint8_t* follows = work + 3 * l;

    const int64_t xStep = w0 * kUnit / width;
    int64_t xFactor = width / w0;
    const int64_t yStep = h0 * kUnit / height;
    int64_t yFactor = height / h0;
    ImgCopyFormat(in, out);

    std::array<Divisor, kMaxFastCount + 1> divisors;
    for (uint32_t c = 0; c <= kMaxFastCount; ++c) divisors[c] = MakeDivisor(c);

    // Vertical reduction into the temporary: a span that ends exactly on a row boundary takes
    // no further row.
    Qimage reduced;
    const uint8_t* rows = in.Pixels;
    int64_t rowCount = h0;
    if (yFactor == 0) {
      ImgAlloc(reduced, static_cast<int32_t>(w0), height, 24);
      int64_t yAcc = 0;
      int64_t yPos = 0;
      int64_t s = 0;
      int64_t k = 0;
      while (s < h0 && k < height) {
        const int64_t first = s;
        uint32_t count = 1;
        yAcc += yStep;
        yPos += kUnit;
        if (yAcc > yPos) {
          do {
            ++s;
            if (s < h0) ++count;
            yPos += kUnit;
          } while (yPos < yAcc);
        }
        MeanRows(reduced.Pixels + static_cast<size_t>(k) * inRow,
                 in.Pixels + static_cast<size_t>(first) * inRow, inRow, count, inRow,
                 reinterpret_cast<uint16_t*>(second));
        ++s;
        ++k;
      }
      rows = reduced.Pixels;
      rowCount = height;
    }

    // Horizontal pass: row r of its source becomes row r of the output block.
    const Block block{out.Pixels, outRow};
    if (xStep > kUnit) {
      // The run table sits in the working row, which this pass does not need.
      auto* counts = reinterpret_cast<uint16_t*>(work);
      HorizontalRuns(counts, w0, width, xStep);
      for (int64_t r = 0; r < rowCount; ++r) {
        ReduceRow(block.Row(r), rows + static_cast<size_t>(r) * inRow, counts, width, divisors);
      }
    } else if (width == w0) {
      // Same width: a plain copy of the packed rows, in one move.
      std::memcpy(out.Pixels, rows, static_cast<size_t>(rowCount) * outRow);
    } else {
      int64_t doublings = 0;
      int64_t m = w0;
      while (xFactor > 1) {
        ++doublings;
        m *= 2;
        xFactor /= 2;
      }
      const int64_t step = doublings > 0 ? m * kUnit / width : xStep;
      const int64_t used = step < kUnit ? FillPattern(follows, m, width, step) : 0;
      // The midpoints go to the working row; the doubled rows take the second and third areas
      // in turn, the last one straight into the output when no filling follows.
      uint8_t* const mids = work;
      for (int64_t r = 0; r < rowCount; ++r) {
        const uint8_t* row = rows + static_cast<size_t>(r) * inRow;
        uint8_t* target = block.Row(r);
        int64_t len = w0;
        for (int64_t d = 0; d < doublings; ++d) {
          uint8_t* into =
              (d + 1 == doublings && step >= kUnit) ? target : work + (d % 2 == 0 ? l : 2 * l);
          PixelMids(mids, row, len);
          Interleave<true>(into, row, mids, nullptr, len);
          row = into;
          len *= 2;
        }
        if (step < kUnit) {
          PixelMids(mids, row, len);
          Interleave<false>(target, row, mids, follows, used);
        }
      }
    }
    out.Width = width;
    out.Height = static_cast<int32_t>(rowCount);

    // Vertical enlargement inside the output block, the first doubling pass going upward.
    if (yFactor >= 1) {
      int64_t m = h0;
      bool upward = true;
      while (yFactor > 1) {
        if (upward) {
          DoubleUp(block, m, height);
        } else {
          DoubleDown(block, m, height);
        }
        m *= 2;
        yFactor /= 2;
        upward = !upward;
        out.Height = static_cast<int32_t>(m);
      }
      if (m * kUnit / height < kUnit) {
        FillPass pass(block, m, height, upward);
        // At most two side rows are needed at the sizes met; they fit the second area.
        const int64_t need = std::max<int64_t>(pass.SideRowsNeeded(), 1);
        uint8_t* side = second;
        uint8_t* extra = nullptr;
        if (static_cast<size_t>(need) * outRow > 2 * l) {
          MemAlloc(extra, static_cast<int32_t>(static_cast<size_t>(need) * outRow));
          side = extra;
        }
        pass.Run(side, need);
        MemFree(extra);
      }
    }

    MemFree(work);
    ImgFree(reduced);
    ImgSetFormat(out, width, height, 24);
    ImgOpEnd(run);
  });
}

}  // namespace velmora
