// ImgResample: the tables of runs and midpoints on both axes, truncation, the passes' order, the
// framework's record handling, the sizes where the arithmetic widens, and the in-place filling.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Basic.h"
#include "base/Errors.h"
#include "image/ImageTestSupport.h"
#include "image/ImgBasic.h"

namespace velmora {
namespace detail {
uint8_t ResampleQuotient(uint32_t sum, uint32_t count);
}  // namespace detail

namespace {

constexpr int64_t kUnit = 100000;

using Bytes = std::vector<uint8_t>;

// ---- Pictures ---------------------------------------------------------------------------------

// A value that differs from pixel to pixel and channel to channel, with odd and even neighbours.
uint8_t Pattern(int64_t x, int64_t y, int ch) {
  return static_cast<uint8_t>((x * (37 + 14 * ch) + y * (91 + 6 * ch) + 11 * ch + ((x * y) % 7)) %
                              256);
}

using PixelFn = std::function<uint8_t(int64_t x, int64_t y, int ch)>;

void MakeImage(Qimage& img, int32_t w, int32_t h, const PixelFn& fn = Pattern) {
  ImgAlloc(img, w, h, 24);
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) img.Pixels[(y * w + x) * 3 + ch] = fn(x, y, ch);
}

Bytes Generate(int32_t w, int32_t h, const PixelFn& fn = Pattern) {
  Bytes b(static_cast<size_t>(w) * h * 3);
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) b[static_cast<size_t>((y * w + x) * 3 + ch)] = fn(x, y, ch);
  return b;
}

// ---- Reference ----------------------------------------------------------------------------------
// The resampling written out step by step, with the arithmetic types as parameters: a narrow
// build (32-bit positions, 8-bit counts, 16-bit sums) valid inside the narrow range, and a wide
// one. Rows are separate vectors; the filling pass of the enlargement reads an untouched copy.

struct Narrow {
  using Pos = int32_t;
  using Count = uint8_t;
  using Sum = uint16_t;
};
struct Wide {
  using Pos = int64_t;
  using Count = uint32_t;
  using Sum = uint32_t;
};

using Row = std::vector<uint8_t>;

uint8_t MidOf(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) / 2); }

Row MidRow(const Row& a, const Row& b) {
  Row r(a.size());
  for (size_t i = 0; i < a.size(); ++i) r[i] = MidOf(a[i], b[i]);
  return r;
}

template <typename A>
Bytes Reference(const Bytes& pixels, int32_t w0, int32_t h0, int32_t width, int32_t height) {
  using Pos = typename A::Pos;
  using Count = typename A::Count;
  using Sum = typename A::Sum;
  const Pos unit = static_cast<Pos>(kUnit);
  std::vector<Row> src(static_cast<size_t>(h0));
  for (int32_t y = 0; y < h0; ++y)
    src[static_cast<size_t>(y)].assign(pixels.begin() + static_cast<ptrdiff_t>(y) * w0 * 3,
                                       pixels.begin() + static_cast<ptrdiff_t>(y + 1) * w0 * 3);
  const Pos xStep = static_cast<Pos>(int64_t{w0} * kUnit / width);
  const Pos yStep = static_cast<Pos>(int64_t{h0} * kUnit / height);
  const int32_t xFactor0 = width / w0;
  const int32_t yFactor0 = height / h0;

  // Vertical reduction.
  std::vector<Row> rows;
  if (yFactor0 == 0) {
    Pos yAcc = 0, yPos = 0;
    int32_t s = 0;
    while (s < h0) {
      Row work = src.at(static_cast<size_t>(s));
      yAcc += yStep;
      yPos += unit;
      if (yAcc > yPos) {
        std::vector<Sum> acc(work.size(), 0);
        for (size_t i = 0; i < work.size(); ++i) acc[i] = static_cast<Sum>(acc[i] + work[i]);
        Count count = 1;
        do {
          ++s;
          if (s < h0) {
            work = src.at(static_cast<size_t>(s));
            for (size_t i = 0; i < work.size(); ++i) acc[i] = static_cast<Sum>(acc[i] + work[i]);
            ++count;
          }
          yPos += unit;
        } while (!(yPos >= yAcc));
        for (size_t i = 0; i < work.size(); ++i) work[i] = static_cast<uint8_t>(acc[i] / count);
      }
      rows.push_back(work);
      ++s;
    }
  } else {
    rows = src;
  }

  // Horizontal pass.
  for (Row& row : rows) {
    auto px = [&row](int64_t i) { return &row.at(static_cast<size_t>(i * 3)); };
    Row out;
    if (xStep > unit) {
      Pos acc = 0, pos = 0;
      int32_t i = 0;
      for (int32_t k = 0; k < width; ++k) {
        Sum sum[3] = {px(i)[0], px(i)[1], px(i)[2]};
        Count count = 1;
        ++i;
        acc += xStep;
        pos += unit;
        if (acc >= pos) {
          do {
            if (i == w0) break;
            for (int ch = 0; ch < 3; ++ch) sum[ch] = static_cast<Sum>(sum[ch] + px(i)[ch]);
            ++count;
            ++i;
            pos += unit;
          } while (!(pos >= acc));
        }
        for (int ch = 0; ch < 3; ++ch) out.push_back(static_cast<uint8_t>(sum[ch] / count));
      }
    } else {
      int32_t m = w0;
      int32_t factor = xFactor0;
      bool doubled = false;
      while (factor > 1) {
        Row d;
        for (int32_t k = 0; k < m; ++k) {
          const int32_t next = k + 1 < m ? k + 1 : k;
          for (int ch = 0; ch < 3; ++ch) d.push_back(px(k)[ch]);
          for (int ch = 0; ch < 3; ++ch) d.push_back(MidOf(px(k)[ch], px(next)[ch]));
        }
        row = d;
        m *= 2;
        factor /= 2;
        doubled = true;
      }
      const Pos step = doubled ? static_cast<Pos>(int64_t{m} * kUnit / width) : xStep;
      if (doubled && step >= unit) {
        out = row;
      } else {
        Pos acc = 0, pos = 0;
        int32_t i = 0;
        auto full = [&] { return out.size() == static_cast<size_t>(width) * 3; };
        for (;;) {
          for (int ch = 0; ch < 3; ++ch) out.push_back(px(i)[ch]);
          if (full()) break;
          ++i;
          pos += unit;
          acc += step;
          if (acc < pos) {
            acc += step;
            for (int ch = 0; ch < 3; ++ch) out.push_back(MidOf(px(i - 1)[ch], px(i)[ch]));
            if (full()) break;
          }
        }
      }
    }
    row = out;
  }

  // Vertical enlargement.
  if (yFactor0 >= 1) {
    int32_t m = h0;
    int32_t factor = yFactor0;
    bool up = true;
    while (factor > 1) {
      std::vector<Row> d;
      if (up) {
        // r0, r0, mid(r0, r1), r1, ..., mid(r(m-2), r(m-1)), r(m-1)
        for (int32_t k = 0; k < m; ++k) {
          d.push_back(MidRow(rows.at(static_cast<size_t>(k > 0 ? k - 1 : 0)),
                             rows.at(static_cast<size_t>(k))));
          d.push_back(rows.at(static_cast<size_t>(k)));
        }
      } else {
        for (int32_t k = 0; k < m; ++k) {
          d.push_back(rows.at(static_cast<size_t>(k)));
          d.push_back(MidRow(rows.at(static_cast<size_t>(k)),
                             rows.at(static_cast<size_t>(k + 1 < m ? k + 1 : k))));
        }
      }
      rows = d;
      m *= 2;
      factor /= 2;
      up = !up;
    }
    const Pos step = static_cast<Pos>(int64_t{m} * kUnit / height);
    if (step < unit) {
      const std::vector<Row> copy = rows;  // the valid rows as the pass begins
      std::vector<Row> result(static_cast<size_t>(height));
      Pos yAcc = 0, yPos = 0;
      auto at = [&copy](int32_t j) { return copy.at(static_cast<size_t>(j)); };
      if (up) {
        int32_t j = m - 1, o = height - 1;
        do {
          result[static_cast<size_t>(o)] = at(j);
          yPos += unit;
          yAcc += step;
          if (yAcc < yPos) {
            --o;
            if (o >= 0) result[static_cast<size_t>(o)] = MidRow(at(j), at(j > 0 ? j - 1 : 0));
            yAcc += step;
          }
          --j;
          --o;
        } while (!(o < 0));
      } else {
        int32_t j = 0, o = 0;
        do {
          result[static_cast<size_t>(o)] = at(j);
          yPos += unit;
          yAcc += step;
          if (yAcc < yPos) {
            ++o;
            if (o < height)
              result[static_cast<size_t>(o)] = MidRow(at(j), at(j < m - 1 ? j + 1 : j));
            yAcc += step;
          }
          ++j;
          ++o;
        } while (!(o >= height));
      }
      rows = result;
    }
  }

  Bytes out;
  for (const Row& r : rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Resamples a fresh picture of w0 x h0 into a second record and returns the pixels.
Bytes Resampled(int32_t w0, int32_t h0, int32_t width, int32_t height,
                const PixelFn& fn = Pattern) {
  Qimage src, dst;
  MakeImage(src, w0, h0, fn);
  ImgResample(src, dst, width, height);
  EXPECT_EQ(dst.Width, width);
  EXPECT_EQ(dst.Height, height);
  EXPECT_EQ(dst.PixelBits, 24);
  EXPECT_EQ(dst.PixelBytes, 3);
  Bytes b = test::ImageBytes(dst);
  ImgFree(src);
  ImgFree(dst);
  return b;
}

std::string Where(int32_t w0, int32_t h0, int32_t w, int32_t h) {
  return std::to_string(w0) + "x" + std::to_string(h0) + " -> " + std::to_string(w) + "x" +
         std::to_string(h);
}

// Index of the first differing byte, or -1.
int64_t FirstDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 0;
  const auto it = std::mismatch(a.begin(), a.end(), b.begin());
  return it.first == a.end() ? -1 : it.first - a.begin();
}

void ExpectMatchesReference(int32_t w0, int32_t h0, int32_t w, int32_t h,
                            const PixelFn& fn = Pattern) {
  const Bytes got = Resampled(w0, h0, w, h, fn);
  const Bytes want = Reference<Wide>(Generate(w0, h0, fn), w0, h0, w, h);
  const int64_t at = FirstDifference(got, want);
  EXPECT_EQ(at, -1) << Where(w0, h0, w, h) << ": first difference at byte " << at << " (row "
                    << at / (int64_t{w} * 3) << ")";
}

class ResampleTest : public test::PlatformTest {};

// ---- Runs and midpoints, on both axes ----------------------------------------------------------

// One output pixel (or row) as an expression of the source pixels (or rows) p[k].
using Px = std::array<uint8_t, 3>;
using Expr = std::function<Px(const std::vector<Px>&)>;

Expr P(int k) {
  return [k](const std::vector<Px>& p) { return p.at(static_cast<size_t>(k)); };
}
Expr Mean(std::vector<int> ks) {
  return [ks](const std::vector<Px>& p) {
    Px r{};
    for (int ch = 0; ch < 3; ++ch) {
      uint32_t sum = 0;
      for (int k : ks) sum += p.at(static_cast<size_t>(k))[static_cast<size_t>(ch)];
      r[static_cast<size_t>(ch)] = static_cast<uint8_t>(sum / ks.size());
    }
    return r;
  };
}
Expr Mid(Expr a, Expr b) {
  return [a, b](const std::vector<Px>& p) {
    const Px x = a(p), y = b(p);
    Px r{};
    for (size_t ch = 0; ch < 3; ++ch) r[ch] = MidOf(x[ch], y[ch]);
    return r;
  };
}

struct AxisCase {
  const char* name;
  int32_t from;
  int32_t to;
  bool horizontal;
  std::vector<Expr> expect;
};

std::vector<AxisCase> AxisCases() {
  const Expr p0 = P(0), p1 = P(1), p2 = P(2), p3 = P(3), p4 = P(4), p5 = P(5);
  std::vector<AxisCase> cases = {
      {"6 to 4", 6, 4, true, {Mean({0, 1}), Mean({2, 3}), p4, p5}},
      {"6 to 4", 6, 4, false, {Mean({0, 1}), p2, Mean({3, 4}), p5}},
      {"2 to 4", 2, 4, true, {p0, Mid(p0, p1), p1, p1}},
      {"2 to 4", 2, 4, false, {p0, p0, Mid(p0, p1), p1}},
      {"3 to 4", 3, 4, true, {p0, Mid(p0, p1), p1, p2}},
      {"3 to 4", 3, 4, false, {p0, p1, Mid(p1, p2), p2}},
      {"2 to 5", 2, 5, true, {p0, Mid(p0, Mid(p0, p1)), Mid(p0, p1), p1, p1}},
      {"2 to 5", 2, 5, false, {p0, p0, p0, Mid(p0, p1), p1}},
      {"3 to 9",
       3,
       9,
       true,
       {p0, Mid(p0, Mid(p0, p1)), Mid(p0, p1), Mid(Mid(p0, p1), p1), p1, Mid(p1, p2),
        Mid(Mid(p1, p2), p2), p2, p2}},
  };
  for (bool horizontal : {true, false}) {
    cases.push_back({"3 to 2", 3, 2, horizontal, {Mean({0, 1}), p2}});
    cases.push_back({"5 to 3", 5, 3, horizontal, {Mean({0, 1}), Mean({2, 3}), p4}});
    cases.push_back({"10 to 4",
                     10,
                     4,
                     horizontal,
                     {Mean({0, 1, 2}), Mean({3, 4}), Mean({5, 6, 7}), Mean({8, 9})}});
    cases.push_back(
        {"4 to 7", 4, 7, horizontal, {p0, Mid(p0, p1), p1, Mid(p1, p2), p2, Mid(p2, p3), p3}});
    cases.push_back({"1 to 1", 1, 1, horizontal, {p0}});
    cases.push_back({"4 to 1", 4, 1, horizontal, {Mean({0, 1, 2, 3})}});
    cases.push_back({"1 to 3", 1, 3, horizontal, {p0, p0, p0}});
  }
  return cases;
}

TEST_F(ResampleTest, RunsAndMidpointsFollowTheTableOnEachAxis) {
  // The other axis keeps its size; 23 lines of 69 bytes take the wide row code as well as the
  // byte-by-byte end of a row.
  constexpr int32_t kLines = 23;
  for (const AxisCase& c : AxisCases()) {
    SCOPED_TRACE(std::string(c.name) + (c.horizontal ? " horizontal" : " vertical"));
    ASSERT_EQ(c.expect.size(), static_cast<size_t>(c.to));
    const int32_t w0 = c.horizontal ? c.from : kLines, h0 = c.horizontal ? kLines : c.from;
    const int32_t w = c.horizontal ? c.to : kLines, h = c.horizontal ? kLines : c.to;
    const Bytes got = Resampled(w0, h0, w, h);
    for (int32_t line = 0; line < kLines; ++line) {
      std::vector<Px> p;
      for (int32_t k = 0; k < c.from; ++k) {
        const int64_t x = c.horizontal ? k : line, y = c.horizontal ? line : k;
        p.push_back({Pattern(x, y, 0), Pattern(x, y, 1), Pattern(x, y, 2)});
      }
      for (int32_t k = 0; k < c.to; ++k) {
        const int64_t x = c.horizontal ? k : line, y = c.horizontal ? line : k;
        const Px want = c.expect[static_cast<size_t>(k)](p);
        for (int ch = 0; ch < 3; ++ch) {
          ASSERT_EQ(got[static_cast<size_t>((y * w + x) * 3 + ch)], want[static_cast<size_t>(ch)])
              << "line " << line << ", output " << k << ", channel " << ch;
        }
      }
    }
  }
}

TEST_F(ResampleTest, MeansAndMidpointsTruncate) {
  // Channel values 1 and 2: their mean and their midpoint are both 1; 1, 2, 2 averages to 1 too.
  const PixelFn ones = [](int64_t x, int64_t, int ch) {
    return static_cast<uint8_t>(x % 2 == 0 ? 1 : 2 + 253 * (ch == 2));
  };
  const Bytes halved = Resampled(2, 1, 1, 1, ones);
  EXPECT_EQ(halved, (Bytes{1, 1, 128}));
  const Bytes stretched = Resampled(2, 1, 3, 1, ones);  // p0, mid(p0, p1), p1
  EXPECT_EQ(stretched, (Bytes{1, 1, 1, 1, 1, 128, 2, 2, 255}));
  const Bytes rows =
      Resampled(1, 2, 1, 1, [](int64_t, int64_t y, int) { return static_cast<uint8_t>(y + 1); });
  EXPECT_EQ(rows, (Bytes{1, 1, 1}));
  const Bytes three = Resampled(
      3, 1, 1, 1, [](int64_t x, int64_t, int) { return static_cast<uint8_t>(x == 0 ? 1 : 2); });
  EXPECT_EQ(three, (Bytes{1, 1, 1}));
  // Rows 1 and 2 stretched to three: r0, mid(r0, r1), r1.
  const Bytes between =
      Resampled(1, 2, 1, 3, [](int64_t, int64_t y, int) { return static_cast<uint8_t>(y + 1); });
  EXPECT_EQ(between, (Bytes{1, 1, 1, 1, 1, 1, 2, 2, 2}));
}

TEST_F(ResampleTest, SameSizeGivesAnIdenticalCopy) {
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {17, 5}, {64, 48}}) {
    Qimage src, dst;
    MakeImage(src, w, h);
    ImgResample(src, dst, w, h);
    EXPECT_EQ(test::ImageBytes(dst), test::ImageBytes(src)) << w << "x" << h;
    EXPECT_EQ(dst.PixelBits, 24);
    ImgFree(src);
    ImgFree(dst);
  }
}

TEST_F(ResampleTest, OneByOneTargetsAndSources) {
  // 7 x 5 into 1 x 1: the five rows are averaged first (truncated), then the seven pixels.
  const Bytes got = Resampled(7, 5, 1, 1);
  for (int ch = 0; ch < 3; ++ch) {
    uint32_t sum = 0;
    for (int x = 0; x < 7; ++x) {
      uint32_t column = 0;
      for (int y = 0; y < 5; ++y) column += Pattern(x, y, ch);
      sum += column / 5;
    }
    EXPECT_EQ(got[static_cast<size_t>(ch)], sum / 7) << "channel " << ch;
  }
  // A single pixel spreads over the whole target.
  const Bytes spread = Resampled(1, 1, 5, 3);
  for (size_t i = 0; i < spread.size(); ++i)
    EXPECT_EQ(spread[i], Pattern(0, 0, static_cast<int>(i % 3)));
  ExpectMatchesReference(1, 9, 1, 1);
  ExpectMatchesReference(9, 1, 1, 1);
}

TEST_F(ResampleTest, ReducingOneAxisWhileEnlargingTheOther) {
  // 6 x 2 into 4 x 4: the columns take the runs of 6 -> 4, the rows the doubling of 2 -> 4.
  const Bytes got = Resampled(6, 2, 4, 4);
  auto col = [](int k, int64_t y, int ch) {
    const int runs[4][3] = {{0, 1, -1}, {2, 3, -1}, {4, -1, -1}, {5, -1, -1}};
    uint32_t sum = 0, n = 0;
    for (int i : runs[k])
      if (i >= 0) sum += Pattern(i, y, ch), ++n;
    return static_cast<uint8_t>(sum / n);
  };
  for (int k = 0; k < 4; ++k)
    for (int ch = 0; ch < 3; ++ch) {
      const uint8_t r0 = col(k, 0, ch), r1 = col(k, 1, ch);
      const uint8_t want[4] = {r0, r0, MidOf(r0, r1), r1};
      for (int y = 0; y < 4; ++y)
        EXPECT_EQ(got[static_cast<size_t>((y * 4 + k) * 3 + ch)], want[y]);
    }
  // And the other way round, with enough rows to take the wide row code.
  ExpectMatchesReference(40, 9, 97, 4);
  ExpectMatchesReference(5, 60, 2, 150);
}

TEST_F(ResampleTest, MatchesTheReferenceOverManySizes) {
  std::mt19937 random(20240611);
  auto side = [&random](int32_t most) {
    return static_cast<int32_t>(random() % static_cast<uint32_t>(most)) + 1;
  };
  for (int i = 0; i < 600; ++i) {
    const int32_t w0 = side(40), h0 = side(40);
    const int32_t w = side(i % 3 == 0 ? 8 : 130), h = side(i % 4 == 0 ? 8 : 130);
    ExpectMatchesReference(w0, h0, w, h);
    if (HasFailure()) return;
  }
}

// ---- Records and memory ------------------------------------------------------------------------

TEST_F(ResampleTest, InPlaceAndSeparateRecordsAgree) {
  for (auto [w0, h0, w, h] :
       {std::array{6, 4, 4, 7}, {30, 20, 50, 10}, {9, 33, 9, 33}, {50, 40, 3, 2}}) {
    const int base = MemCount();
    const Bytes separate = Resampled(w0, h0, w, h);
    Qimage img;
    MakeImage(img, w0, h0);
    ImgResample(img, img, w, h);
    EXPECT_EQ(img.Width, w);
    EXPECT_EQ(img.Height, h);
    EXPECT_EQ(img.PixelBits, 24);
    EXPECT_EQ(test::ImageBytes(img), separate) << Where(w0, h0, w, h);
    EXPECT_TRUE(MemAllocated(img.Pixels));
    EXPECT_EQ(MemCount(), base + 1) << "only the record's own block is left";
    ImgFree(img);
    EXPECT_EQ(MemCount(), base);
  }
}

TEST_F(ResampleTest, TrackedMemoryReturnsToItsBaseline) {
  Qimage src, dst;
  MakeImage(src, 40, 30);
  ImgAlloc(dst, 2, 2, 24);
  const int base = MemCount();
  // Reduction (with the reduction temporary), enlargement with doublings and a filling that
  // keeps side rows, and the plain copy.
  for (auto [w, h] : {std::pair{7, 5}, {300, 1217}, {40, 30}, {1, 1}}) {
    ImgResample(src, dst, w, h);
    EXPECT_EQ(MemCount(), base) << w << "x" << h;
  }
  EXPECT_EQ(MonDepth(), 0);
  ImgFree(src);
  ImgFree(dst);
}

TEST_F(ResampleTest, DestinationPaletteIsKept) {
  Qimage src, dst;
  MakeImage(src, 4, 4);
  dst.Palette[5] = {1, 2, 3};
  ImgResample(src, dst, 2, 2);
  EXPECT_EQ(dst.Palette[5], (QpalEntry{1, 2, 3}));
  ImgFree(src);
  ImgFree(dst);
}

TEST_F(ResampleTest, SizesOutsideTheRangeAreRefused) {
  Qimage src, dst;
  MakeImage(src, 4, 3);
  const int base = MemCount();
  struct Case {
    int32_t w, h;
  };
  for (Case c : {Case{0, 3}, {3, 0}, {-1, 3}, {3, -5}, {65536, 1}, {1, 65536}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    try {
      ImgResample(src, dst, c.w, c.h);
      ADD_FAILURE() << "not refused";
    } catch (const EMon& e) {
      EXPECT_STREQ(e.what(), "Cannot initialize image function.");
      EXPECT_EQ(CurrentErrClass(), 7);
      EXPECT_EQ(CurrentErrCode(), 6);
    }
    EXPECT_EQ(MemCount(), base);
    EXPECT_EQ(MonDepth(), 0);
  }
  // A record without pixels is refused the same way.
  Qimage empty;
  EXPECT_THROW(ImgResample(empty, dst, 2, 2), EMon);
  EXPECT_EQ(CurrentErrCode(), 6);
  // The source is untouched and still usable.
  EXPECT_EQ(test::ImageBytes(src), Generate(4, 3));
  ImgResample(src, dst, 65535, 1);
  EXPECT_EQ(dst.Width, 65535);
  ImgFree(src);
  ImgFree(dst);
}

// ---- Other source formats -----------------------------------------------------------------------

TEST_F(ResampleTest, EightBitSourceIsExpandedThroughItsPalette) {
  Qimage src, dst;
  const uint8_t index[8] = {0, 10, 20, 31, 200, 201, 7, 8};
  test::ImageFromBytes(src, 4, 2, 8, {index, index + 8});
  for (int i = 0; i < 256; ++i)
    src.Palette[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  ImgResample(src, dst, 2, 1);  // rows {0, 1} averaged, then pixels {0, 1}, {2, 3}
  ASSERT_EQ(dst.PixelBits, 24);
  for (int k = 0; k < 2; ++k)
    for (int ch = 0; ch < 3; ++ch) {
      auto chan = [&](int i) {
        const QpalEntry& e = src.Palette[index[i]];
        return static_cast<uint32_t>(ch == 0 ? e.Blue : ch == 1 ? e.Green : e.Red);
      };
      const uint32_t a = (chan(2 * k) + chan(4 + 2 * k)) / 2,
                     b = (chan(2 * k + 1) + chan(5 + 2 * k)) / 2;
      EXPECT_EQ(dst.Pixels[k * 3 + ch], (a + b) / 2) << k << "/" << ch;
    }
  // In place: the record itself becomes 24-bit.
  ImgResample(src, src, 3, 3);
  EXPECT_EQ(src.PixelBits, 24);
  EXPECT_EQ(src.PixelBytes, 3);
  ImgFree(src);
  ImgFree(dst);
}

TEST_F(ResampleTest, ThirtyTwoBitSourceLosesItsFourthByte) {
  Qimage src, dst;
  ImgAlloc(src, 3, 2, 32);
  for (int i = 0; i < 6; ++i) {
    for (int ch = 0; ch < 3; ++ch) src.Pixels[i * 4 + ch] = Pattern(i % 3, i / 3, ch);
    src.Pixels[i * 4 + 3] = 0xEE;
  }
  ImgResample(src, dst, 3, 2);
  EXPECT_EQ(dst.PixelBits, 24);
  EXPECT_EQ(test::ImageBytes(dst), Generate(3, 2));
  ImgFree(src);
  ImgFree(dst);
}

TEST_F(ResampleTest, FifteenAndSixteenBitSourcesAreConvertedFirst) {
  // The result is that of resampling the 24-bit conversion, in place or into another record.
  for (int32_t bits : {15, 16}) {
    SCOPED_TRACE(bits);
    Qimage src, wide, want, got;
    ImgAlloc(src, 9, 7, bits);
    for (int32_t i = 0; i < 9 * 7 * 2; ++i) src.Pixels[i] = static_cast<uint8_t>(i * 37 + 5);
    if (bits == 15) {
      for (int32_t i = 1; i < 9 * 7 * 2; i += 2) src.Pixels[i] &= 0x7F;
    }
    ImgConvert(src, wide, 24);
    ImgResample(wide, want, 4, 11);
    ImgResample(src, got, 4, 11);
    EXPECT_EQ(got.PixelBits, 24);
    EXPECT_EQ(test::ImageBytes(got), test::ImageBytes(want));
    const int base = MemCount();
    ImgResample(src, src, 4, 11);
    EXPECT_EQ(src.PixelBits, 24);
    EXPECT_EQ(test::ImageBytes(src), test::ImageBytes(want));
    EXPECT_EQ(MemCount(), base);
    ImgFree(src);
    ImgFree(wide);
    ImgFree(want);
    ImgFree(got);
  }
}

// ---- Where the arithmetic widens ---------------------------------------------------------------

TEST_F(ResampleTest, QuotientsAreExactForEveryCountAndSum) {
  // Every count up to well past the reciprocal's range, every sum a run of it can reach.
  for (uint32_t count = 1; count <= 300; ++count) {
    for (uint32_t sum = 0; sum <= 255 * count; ++sum) {
      if (detail::ResampleQuotient(sum, count) != sum / count) {
        FAIL() << sum << " / " << count;
      }
    }
  }
  for (uint32_t count : {1000u, 21475u, 65535u})
    for (uint32_t sum : {0u, count - 1, count, 255 * count - 1, 255 * count})
      EXPECT_EQ(detail::ResampleQuotient(sum, count), sum / count);
}

// Values whose means are easy to state: channel 0 runs 0, 1, 2 ... (mod 256), channel 1 is 255
// everywhere, channel 2 is 1 only at position 0.
uint8_t Ramp(int64_t i, int ch) {
  return static_cast<uint8_t>(ch == 0 ? i % 256 : ch == 1 ? 255 : i == 0);
}

TEST_F(ResampleTest, RunsOf255And256AveragedIntoOne) {
  struct Case {
    int32_t n;
    Px mean;  // by hand: sum of the ramp, 255 n / n, and 1 / n
  };
  // 0 + ... + 254 = 32385 = 127 x 255; 0 + ... + 255 = 32640, / 256 = 127.5.
  for (Case c : {Case{255, {127, 255, 0}}, Case{256, {127, 255, 0}}, Case{128, {63, 255, 0}},
                 Case{129, {64, 255, 0}}}) {
    for (bool horizontal : {true, false}) {
      SCOPED_TRACE(std::to_string(c.n) + (horizontal ? " pixels" : " rows"));
      // Three lines along the other axis, each the same ramp.
      const PixelFn fn = [horizontal](int64_t x, int64_t y, int ch) {
        return Ramp(horizontal ? x : y, ch);
      };
      const int32_t w0 = horizontal ? c.n : 3, h0 = horizontal ? 3 : c.n;
      const Bytes got = Resampled(w0, h0, horizontal ? 1 : 3, horizontal ? 3 : 1, fn);
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.mean[i % 3]) << "byte " << i;
      if (c.n <= 255) {
        // Inside the narrow range the narrow arithmetic gives the same bytes.
        EXPECT_EQ(got, Reference<Narrow>(Generate(w0, h0, fn), w0, h0, horizontal ? 1 : 3,
                                         horizontal ? 3 : 1));
      }
    }
  }
}

TEST_F(ResampleTest, SidesAtTheEdgeOfThirtyTwoBitPositions) {
  // 21474 x 100000 still fits 31 bits, 21475 x 100000 does not.
  for (int32_t n : {21474, 21475}) {
    for (bool horizontal : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (horizontal ? " wide" : " high"));
      const PixelFn fn = [horizontal](int64_t x, int64_t y, int ch) {
        return Ramp(horizontal ? x : y, ch) ^ static_cast<uint8_t>((horizontal ? y : x) * 40);
      };
      const int32_t w0 = horizontal ? n : 2, h0 = horizontal ? 2 : n;
      // By hand: 21474 into 2 gives two runs of 10737, 21475 into 5 five runs of 4295 (runs far
      // beyond 255: wide arithmetic only).
      const int32_t parts = n == 21474 ? 2 : 5, run = n / parts;
      const int32_t w = horizontal ? parts : 2, h = horizontal ? 2 : parts;
      const Bytes got = Resampled(w0, h0, w, h, fn);
      for (int32_t k = 0; k < parts; ++k)
        for (int32_t line = 0; line < 2; ++line)
          for (int ch = 0; ch < 3; ++ch) {
            uint32_t sum = 0;
            for (int32_t i = k * run; i < (k + 1) * run; ++i)
              sum += horizontal ? fn(i, line, ch) : fn(line, i, ch);
            const int64_t x = horizontal ? k : line, y = horizontal ? line : k;
            EXPECT_EQ(got[static_cast<size_t>((y * w + x) * 3 + ch)],
                      sum / static_cast<uint32_t>(run))
                << "run " << k << ", line " << line << ", channel " << ch;
          }
      const Bytes source = Generate(w0, h0, fn);
      EXPECT_EQ(got, Reference<Wide>(source, w0, h0, w, h));
      // A screen-sized target from the same side: uneven runs of about 11, the equality rule at
      // work, and at 21474 the narrow arithmetic agreeing byte for byte.
      const int32_t w2 = horizontal ? 1920 : 3, h2 = horizontal ? 2 : 1080;
      const Bytes screen = Resampled(w0, h0, w2, h2, fn);
      EXPECT_EQ(screen, Reference<Wide>(source, w0, h0, w2, h2));
      if (n == 21474) {
        EXPECT_EQ(screen, Reference<Narrow>(source, w0, h0, w2, h2));
      }
    }
  }
}

TEST_F(ResampleTest, EnlargingAcrossTheEdgeOfThirtyTwoBitPositions) {
  // The filling counts the (doubled) length in positions: 10000 doubled to 20000 and filled to
  // 21474 stays inside 31 bits; 12000 doubled to 24000 and filled to 30000 does not, nor does
  // 21475 filled to 30000 without doubling.
  for (bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
    auto check = [horizontal](int32_t from, int32_t to, bool narrowToo) {
      const int32_t w0 = horizontal ? from : 2, h0 = horizontal ? 2 : from;
      const int32_t w = horizontal ? to : 2, h = horizontal ? 2 : to;
      const Bytes got = Resampled(w0, h0, w, h);
      EXPECT_EQ(got, Reference<Wide>(Generate(w0, h0), w0, h0, w, h)) << from << " -> " << to;
      if (narrowToo) {
        EXPECT_EQ(got, Reference<Narrow>(Generate(w0, h0), w0, h0, w, h)) << from << " -> " << to;
      }
    };
    check(10000, 21474, true);
    check(12000, 30000, false);
    check(21475, 30000, false);
  }
}

TEST_F(ResampleTest, LargestSides) {
  // 65535 on either axis as source or target: fifteen doublings of a single pixel and a
  // filling, one pixel or row dropped by a single run of two, everything into one pixel.
  ExpectMatchesReference(1, 1, 65535, 1);
  ExpectMatchesReference(1, 1, 1, 65535);
  ExpectMatchesReference(3, 2, 65535, 2);
  ExpectMatchesReference(65535, 1, 65534, 1);
  ExpectMatchesReference(1, 65535, 1, 65534);
  ExpectMatchesReference(65535, 2, 1, 1);
  ExpectMatchesReference(2, 65535, 1, 1);
}

TEST_F(ResampleTest, LargeReductionsGiveExactMeans) {
  // A 65500-pixel panorama strip into a 152 x 112 preview: runs of 430 or 431 pixels.
  ExpectMatchesReference(65500, 64, 152, 112);
  // By hand, the first run: 65500 x 100000 / 152 = 43092105 units, so pixels 0 ... 430.
  const Bytes got = Resampled(65500, 2, 152, 2);
  for (int ch = 0; ch < 3; ++ch) {
    uint32_t sum = 0;
    for (int x = 0; x <= 430; ++x) sum += Pattern(x, 0, ch);
    EXPECT_EQ(got[static_cast<size_t>(ch)], sum / 431);
  }
  // And standing up: 65500 rows averaged in runs of about 431 (32-bit sums).
  ExpectMatchesReference(64, 65500, 112, 152);
  ExpectMatchesReference(3, 65500, 1, 1);
}

// ---- The in-place filling pass
// -------------------------------------------------------------------

TEST_F(ResampleTest, FillingReadsEveryRowAsItWasWhenThePassBegan) {
  // Heights whose truncated filling step brings a midpoint early, so that the writing reaches
  // the slot of a valid row still to be read: downward after an odd number of doublings
  // (80 -> 641, 77 -> 617, 38 -> 1217, 1 -> 514) and upward after an even number (2 -> 514).
  struct Case {
    int32_t from, to;
  };
  for (Case c : {Case{80, 641}, {77, 617}, {38, 1217}, {1, 514}, {2, 514}, {2, 2049}, {1, 1025}}) {
    ExpectMatchesReference(7, c.from, 7, c.to);    // narrow rows, byte by byte
    ExpectMatchesReference(37, c.from, 40, c.to);  // wide rows
  }
  // A sweep of heights just above a power-of-two multiple of the source, and tall targets of
  // every kind.
  for (int32_t h0 : {1, 2, 3, 5, 80}) {
    for (int32_t extra = 1; extra <= 12; ++extra)
      ExpectMatchesReference(3, h0, 3, h0 * 512 + extra);
  }
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    const auto h0 = static_cast<int32_t>(random() % 3000 + 1);
    const auto h = static_cast<int32_t>(
        h0 + random() % static_cast<uint32_t>(std::min(65535 - h0, 20 * h0)) + 1);
    ExpectMatchesReference(2, h0, 1 + i % 3, h);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace velmora
