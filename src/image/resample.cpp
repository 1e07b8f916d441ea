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
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Basic.h"
#include "base/Errors.h"
#include "image/ImgBasic.h"
#include "image/mirror_internal.h"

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

// The horizontal pass, the same for every row: its tables are made once, over a working area
// of WorkBytes: three areas of AreaBytes (row scratch; the doubled rows; also the 16-bit sums of
// MeanRows when no row is in the pass) and one byte per output pixel for the filling pattern.
class HorizontalPass {
 public:
  static size_t AreaBytes(int64_t w0, int64_t width) {
    // Rounded up to whole 16-byte groups so that every area starts aligned.
    return (static_cast<size_t>(std::max(w0, width)) * 3 + 15) / 16 * 16;
  }
  static size_t WorkBytes(int64_t w0, int64_t width) { return 3 * AreaBytes(w0, width) + static_cast<size_t>(width); }

  HorizontalPass(int64_t w0, int64_t width, uint8_t* work)
      : w0_(w0), width_(width), l_(AreaBytes(w0, width)), work_(work), xStep_(w0 * kUnit / width) {
    for (uint32_t c = 0; c <= kMaxFastCount; ++c) divisors_[c] = MakeDivisor(c);
    if (xStep_ > kUnit) {
      // The run table sits in the first area, which a reduction does not otherwise need.
      HorizontalRuns(Counts(), w0, width, xStep_);
    } else if (width != w0) {
      int64_t xFactor = width / w0;
      int64_t m = w0;
      while (xFactor > 1) {
        ++doublings_;
        m *= 2;
        xFactor /= 2;
      }
      step_ = doublings_ > 0 ? m * kUnit / width : xStep_;
      used_ = step_ < kUnit ? FillPattern(Follows(), m, width, step_) : 0;
    }
  }

  // Row `src` of w0 pixels into `dst` of width pixels.
  void Row(uint8_t* dst, const uint8_t* src) const {
    if (xStep_ > kUnit) {
      ReduceRow(dst, src, Counts(), width_, divisors_);
      return;
    }
    if (width_ == w0_) {
      std::memcpy(dst, src, static_cast<size_t>(width_) * 3);
      return;
    }
    // The midpoints go to the first area; the doubled rows take the second and third areas in
    // turn, the last one straight into dst when no filling follows.
    uint8_t* const mids = work_;
    const uint8_t* row = src;
    int64_t len = w0_;
    for (int64_t d = 0; d < doublings_; ++d) {
      uint8_t* into = (d + 1 == doublings_ && step_ >= kUnit) ? dst : work_ + (d % 2 == 0 ? l_ : 2 * l_);
      PixelMids(mids, row, len);
      Interleave<true>(into, row, mids, nullptr, len);
      row = into;
      len *= 2;
    }
    if (step_ < kUnit) {
      PixelMids(mids, row, len);
      Interleave<false>(dst, row, mids, Follows(), used_);
    }
  }

 private:
  uint16_t* Counts() const { return reinterpret_cast<uint16_t*>(work_); }
  uint8_t* Follows() const { return work_ + 3 * l_; }

  int64_t w0_;
  int64_t width_;
  size_t l_;
  uint8_t* work_;
  int64_t xStep_;
  int64_t doublings_ = 0;
  int64_t step_ = 0;
  int64_t used_ = 0;
  std::array<Divisor, kMaxFastCount + 1> divisors_;
};

// The runs of a vertical reduction of h0 rows to `height`, top to bottom: the first row and the
// number of rows averaged into each output row. A span that ends exactly on a row boundary takes
// no further row.
class VerticalRuns {
 public:
  VerticalRuns(int64_t h0, int64_t height) : h0_(h0), height_(height), step_(h0 * kUnit / height) {}

  bool Next(int64_t& first, uint32_t& count) {
    if (s_ >= h0_ || k_ >= height_) return false;
    first = s_;
    count = 1;
    acc_ += step_;
    pos_ += kUnit;
    if (acc_ > pos_) {
      do {
        ++s_;
        if (s_ < h0_) ++count;
        pos_ += kUnit;
      } while (pos_ < acc_);
    }
    ++s_;
    ++k_;
    return true;
  }

 private:
  int64_t h0_;
  int64_t height_;
  int64_t step_;
  int64_t acc_ = 0;
  int64_t pos_ = 0;
  int64_t s_ = 0;
  int64_t k_ = 0;
};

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
    const size_t l = HorizontalPass::AreaBytes(w0, width);
    uint8_t* work = nullptr;
    MemAlloc(work, static_cast<int32_t>(HorizontalPass::WorkBytes(w0, width)));
    uint8_t* second = work + l;  // the 16-bit sums, or the side rows

    int64_t yFactor = height / h0;
    ImgCopyFormat(in, out);

    // Vertical reduction into the temporary.
    Qimage reduced;
    const uint8_t* rows = in.Pixels;
    int64_t rowCount = h0;
    if (yFactor == 0) {
      ImgAlloc(reduced, static_cast<int32_t>(w0), height, 24);
      VerticalRuns runs(h0, height);
      int64_t first = 0;
      uint32_t count = 0;
      for (int64_t k = 0; runs.Next(first, count); ++k) {
        MeanRows(reduced.Pixels + static_cast<size_t>(k) * inRow, in.Pixels + static_cast<size_t>(first) * inRow,
                 inRow, count, inRow, reinterpret_cast<uint16_t*>(second));
      }
      rows = reduced.Pixels;
      rowCount = height;
    }

    // Horizontal pass: row r of its source becomes row r of the output block.
    const Block block{out.Pixels, outRow};
    if (width == w0) {
      // Same width: a plain copy of the packed rows, in one move.
      std::memcpy(out.Pixels, rows, static_cast<size_t>(rowCount) * outRow);
    } else {
      const HorizontalPass pass(w0, width, work);
      for (int64_t r = 0; r < rowCount; ++r) pass.Row(block.Row(r), rows + static_cast<size_t>(r) * inRow);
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

// ---- The streaming road ---------------------------------------------------------------------

namespace velmora {
namespace {

// Above this many bytes of buffered rows a run's rows are added into 32-bit sums as they come
// instead: the same truncated means, for any number of rows.
constexpr size_t kMaxRunBytes = size_t{8} << 20;

struct Run {
  int64_t first;   // first stored row (or column, for a turn that swaps the sides)
  uint32_t count;  // rows averaged
  int64_t output;  // the output row it makes
  Divisor divisor;
};

}  // namespace

struct QimgResampler::State {
  ~State() {
    MemFree(work);
    MemFree(runRows);
    MemFree(mean);
    MemFree(sums);
    MemFree(reduced);
    MemFree(runs);
    delete pass;
  }

  // The stored picture and how it turns: stored rows arrive top to bottom.
  int64_t storedWidth = 0;
  int64_t storedHeight = 0;
  bool swaps = false;        // upright rows are stored columns
  bool rowsUpward = false;   // upright rows arrive bottom first (no swap)
  bool mirrorRows = false;   // each stored row reads right to left in the upright picture
  bool columnsUpward = false;  // swap: the stored rows give the upright columns right to left
  // The upright picture and the result.
  int64_t w0 = 0;
  int64_t h0 = 0;
  int64_t width = 0;
  int64_t height = 0;
  bool mirrored = false;
  uint8_t* out = nullptr;
  size_t outStride = 0;
  size_t storedRow = 0;  // bytes in a stored row

  uint8_t* work = nullptr;  // the horizontal pass's areas
  HorizontalPass* pass = nullptr;
  Run* runs = nullptr;      // in the order the stored rows complete them
  int64_t runCount = 0;
  // No swap: the rows of the current run, or one row and 32-bit sums when that is too large.
  uint8_t* runRows = nullptr;
  uint32_t* sums = nullptr;
  uint8_t* mean = nullptr;  // one upright row of averages (no swap), or one stored row (swap)
  // Swap: the upright picture reduced vertically, height rows of w0 pixels.
  uint8_t* reduced = nullptr;

  int64_t next = 0;     // stored rows in so far
  int64_t current = 0;  // the run being filled
  uint32_t have = 0;    // its rows in so far

  // True when stored row t belongs to the run being filled.
  bool InCurrentRun(int64_t t) const {
    if (current >= runCount) return false;
    const Run& r = runs[current];
    return t >= r.first && t < r.first + r.count;
  }

  void FinishRun() {
    const Run& r = runs[current];
    uint8_t* row = mean;
    if (sums != nullptr) {
      for (size_t x = 0; x < storedRow; ++x) {
        row[x] = Quotient(sums[x], r.divisor);
        sums[x] = 0;
      }
    } else if (r.count == 1) {
      row = runRows;
    } else {
      MeanRows(row, runRows, storedRow, r.count, storedRow,
               reinterpret_cast<uint16_t*>(work + HorizontalPass::AreaBytes(w0, width)));
    }
    if (mirrorRows) MirrorRow24(row, static_cast<size_t>(w0));
    Emit(r.output, row);
    ++current;
    have = 0;
  }

  void Emit(int64_t k, const uint8_t* row) {
    uint8_t* dst = out + static_cast<size_t>(k) * outStride;
    pass->Row(dst, row);
    if (mirrored) MirrorRow24(dst, static_cast<size_t>(width));
  }

  // Swap: stored row t read run by run into one column of the reduced picture.
  void ReduceColumn(const uint8_t* row, int64_t t) {
    const uint8_t* src = row;
    if (mirrorRows) {
      std::memcpy(mean, row, storedRow);
      MirrorRow24(mean, static_cast<size_t>(storedWidth));
      src = mean;
    }
    const int64_t x = columnsUpward ? storedHeight - 1 - t : t;
    const size_t reducedRow = static_cast<size_t>(w0) * 3;
    uint8_t* dst = reduced + static_cast<size_t>(x) * 3;
    for (int64_t k = 0; k < runCount; ++k, dst += reducedRow) {
      const Run& r = runs[k];
      const uint8_t* p = src + static_cast<size_t>(r.first) * 3;
      uint32_t b = 0, g = 0, rd = 0;
      for (uint32_t i = 0; i < r.count; ++i, p += 3) {
        b += p[0];
        g += p[1];
        rd += p[2];
      }
      dst[0] = Quotient(b, r.divisor);
      dst[1] = Quotient(g, r.divisor);
      dst[2] = Quotient(rd, r.divisor);
    }
  }
};

bool QimgResampler::Covers(int32_t storedWidth, int32_t storedHeight, int32_t orientation, int32_t width,
                           int32_t height) {
  auto sideOk = [](int64_t side) { return side >= 1 && side <= kMaxSide; };
  if (!sideOk(storedWidth) || !sideOk(storedHeight) || !sideOk(width) || !sideOk(height)) return false;
  const bool swaps = orientation >= 5 && orientation <= 8;
  const int64_t w0 = swaps ? storedHeight : storedWidth;
  const int64_t h0 = swaps ? storedWidth : storedHeight;
  if (height > h0) return false;
  // Every block must be one the tracker can count.
  const int64_t reduced = swaps ? int64_t{height} * w0 * 3 : 0;
  const int64_t work = static_cast<int64_t>(HorizontalPass::WorkBytes(w0, width));
  return reduced <= INT32_MAX && work <= INT32_MAX;
}

QimgResampler::QimgResampler(int32_t storedWidth, int32_t storedHeight, int32_t orientation, int32_t width,
                             int32_t height, bool mirrored, uint8_t* out, size_t outStride) {
  Monitored([&] {
    if (!Covers(storedWidth, storedHeight, orientation, width, height) || out == nullptr) {
      MonError(kErrClassImage, kImgInitFault);
    }
    if (orientation < 1 || orientation > 8) orientation = 1;
    auto s = std::make_unique<State>();
    s->storedWidth = storedWidth;
    s->storedHeight = storedHeight;
    s->swaps = orientation >= 5;
    // Which way the stored rows run in the upright picture.
    s->mirrorRows = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    s->rowsUpward = orientation == 3 || orientation == 4;
    s->columnsUpward = orientation == 6 || orientation == 7;
    s->w0 = s->swaps ? storedHeight : storedWidth;
    s->h0 = s->swaps ? storedWidth : storedHeight;
    s->width = width;
    s->height = height;
    s->mirrored = mirrored;
    s->out = out;
    s->outStride = outStride;
    s->storedRow = static_cast<size_t>(storedWidth) * 3;

    MemAlloc(s->work, static_cast<int32_t>(HorizontalPass::WorkBytes(s->w0, width)));
    s->pass = new HorizontalPass(s->w0, width, s->work);

    // The vertical runs over the upright rows, in the order the stored rows complete them.
    MemAlloc(s->runs, static_cast<int32_t>(sizeof(Run) * static_cast<size_t>(height)));
    VerticalRuns vertical(s->h0, height);
    int64_t first = 0;
    uint32_t count = 0;
    uint32_t longest = 1;
    while (vertical.Next(first, count)) {
      s->runs[s->runCount] = Run{first, count, s->runCount, MakeDivisor(count)};
      longest = std::max(longest, count);
      ++s->runCount;
    }
    if (s->rowsUpward) {
      // Upright row u is stored row h0 - 1 - u: the last run is filled first.
      std::reverse(s->runs, s->runs + s->runCount);
      for (int64_t i = 0; i < s->runCount; ++i) {
        Run& r = s->runs[i];
        r.first = s->h0 - r.first - r.count;
      }
    }

    if (s->swaps) {
      MemAlloc(s->reduced, static_cast<int32_t>(int64_t{height} * s->w0 * 3));
      MemAlloc(s->runRows, static_cast<int32_t>(s->storedRow));
      MemAlloc(s->mean, static_cast<int32_t>(s->storedRow));
    } else {
      const bool buffered = uint64_t{longest} * s->storedRow <= kMaxRunBytes;
      MemAlloc(s->runRows, static_cast<int32_t>((buffered ? longest : 1) * s->storedRow));
      MemAlloc(s->mean, static_cast<int32_t>(s->storedRow));
      if (!buffered) {
        MemAlloc(s->sums, static_cast<int32_t>(s->storedRow * sizeof(uint32_t)));
        std::fill_n(s->sums, s->storedRow, 0u);
      }
    }
    state_ = s.release();
  });
}

QimgResampler::~QimgResampler() { delete state_; }

uint8_t* QimgResampler::Room(int32_t& rows, size_t& stride) noexcept {
  State& s = *state_;
  stride = s.storedRow;
  rows = 1;
  if (!s.swaps && s.sums == nullptr && s.InCurrentRun(s.next)) {
    rows = static_cast<int32_t>(s.runs[s.current].count - s.have);
    return s.runRows + static_cast<size_t>(s.have) * s.storedRow;
  }
  return s.runRows;
}

void QimgResampler::Filled(int32_t rows) noexcept {
  State& s = *state_;
  for (int32_t i = 0; i < rows && s.next < s.storedHeight; ++i, ++s.next) {
    if (s.swaps) {
      s.ReduceColumn(s.runRows, s.next);
      continue;
    }
    if (!s.InCurrentRun(s.next)) continue;  // a row no output row averages
    if (s.sums != nullptr) {
      for (size_t x = 0; x < s.storedRow; ++x) s.sums[x] += s.runRows[x];
    }
    if (++s.have == s.runs[s.current].count) s.FinishRun();
  }
  if (s.swaps && s.next == s.storedHeight && s.current == 0) {
    // Every column is in: the horizontal pass over the reduced rows.
    const size_t reducedRow = static_cast<size_t>(s.w0) * 3;
    for (int64_t k = 0; k < s.runCount; ++k) s.Emit(k, s.reduced + static_cast<size_t>(k) * reducedRow);
    s.current = s.runCount;
  }
}

bool QimgResampler::Done() const noexcept {
  return state_ != nullptr && state_->next == state_->storedHeight && state_->current == state_->runCount;
}

}  // namespace velmora
