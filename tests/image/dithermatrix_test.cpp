// The threshold matrix of mode 1: its levels, its fixed first entries, and that it is blue noise
// (little energy at low spatial frequencies, smooth local averages) rather than any arrangement.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <cstdint>
#include <random>
#include <vector>

#include "TestSupport.h"
#include "image/PalOpt.h"

namespace velmora {
namespace {

constexpr int kSize = 128;
using Grid = std::vector<double>;  // kSize x kSize, row-major

class DitherMatrixTest : public test::PlatformTest {};

Grid MatrixValues() {
  Grid g(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) g[y * kSize + x] = DitherMatrix[y][x];
  }
  return g;
}

// The same values in an arrangement without structure, always the same one.
Grid Shuffled(Grid g) {
  std::mt19937 random(20240611u);
  for (size_t i = g.size() - 1; i > 0; --i) std::swap(g[i], g[random() % (i + 1)]);
  return g;
}

Grid Below(const Grid& g, double threshold) {
  Grid out(g.size());
  for (size_t i = 0; i < g.size(); ++i) out[i] = g[i] < threshold ? 1.0 : 0.0;
  return out;
}

// Share of the power spectrum (without the mean) that lies below `radius` cycles per 128 pixels.
double LowFrequencyShare(const Grid& g, double radius) {
  double mean = 0;
  for (double v : g) mean += v;
  mean /= static_cast<double>(g.size());
  std::vector<std::complex<double>> twiddle(kSize);
  for (int k = 0; k < kSize; ++k) twiddle[k] = std::polar(1.0, -2 * std::numbers::pi * k / kSize);
  // Separable transform: rows, then columns.
  std::vector<std::complex<double>> rows(kSize * kSize), full(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int u = 0; u < kSize; ++u) {
      std::complex<double> s = 0;
      for (int x = 0; x < kSize; ++x) s += (g[y * kSize + x] - mean) * twiddle[(u * x) % kSize];
      rows[y * kSize + u] = s;
    }
  }
  for (int u = 0; u < kSize; ++u) {
    for (int v = 0; v < kSize; ++v) {
      std::complex<double> s = 0;
      for (int y = 0; y < kSize; ++y) s += rows[y * kSize + u] * twiddle[(v * y) % kSize];
      full[v * kSize + u] = s;
    }
  }
  double low = 0, total = 0;
  for (int v = 0; v < kSize; ++v) {
    for (int u = 0; u < kSize; ++u) {
      const int fu = u <= kSize / 2 ? u : u - kSize;
      const int fv = v <= kSize / 2 ? v : v - kSize;
      const double power = std::norm(full[v * kSize + u]);
      total += power;
      if (std::hypot(fu, fv) < radius) low += power;
    }
  }
  return low / total;
}

// Variance of the averages over every box x box window (wrapping around the edges).
double BoxAverageVariance(const Grid& g, int box) {
  std::vector<double> averages;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double s = 0;
      for (int dy = 0; dy < box; ++dy) {
        for (int dx = 0; dx < box; ++dx) s += g[((y + dy) % kSize) * kSize + (x + dx) % kSize];
      }
      averages.push_back(s / (box * box));
    }
  }
  double mean = 0, var = 0;
  for (double a : averages) mean += a;
  mean /= static_cast<double>(averages.size());
  for (double a : averages) var += (a - mean) * (a - mean);
  return var / static_cast<double>(averages.size());
}

TEST_F(DitherMatrixTest, HoldsEachOfTheSixtyFourLevelsExactly256Times) {
  int count[256] = {};
  for (const auto& row : DitherMatrix) {
    for (uint8_t v : row) ++count[v];
  }
  // The levels round(k x 255 / 63): multiples of 4 up to 247, then 251 and 255.
  for (int value : {0, 4, 8, 125, 130, 247, 251, 255}) EXPECT_EQ(count[value], 256) << value;
  for (int value : {1, 3, 128, 129, 252, 254}) EXPECT_EQ(count[value], 0) << value;
  int levels = 0;
  for (int k = 0; k < 64; ++k) {
    const int value = static_cast<int>(std::lround(k * 255.0 / 63.0));
    EXPECT_EQ(count[value], 256) << "level " << k << " = " << value;
    count[value] = 0;
    ++levels;
  }
  EXPECT_EQ(levels, 64);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(count[v], 0) << "value " << v << " is not a level";
}

TEST_F(DitherMatrixTest, FirstTwoRowsBeginWithTheFixedEntries) {
  const uint8_t row0[16] = {0, 166, 93, 20, 69, 158, 28, 61, 251, 93, 162, 206, 125, 190, 36, 130};
  const uint8_t row1[16] = {121, 231, 146, 219, 190, 138, 210, 109, 174, 16, 113, 28, 69, 146, 251, 53};
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(DitherMatrix[0][x], row0[x]) << "column " << x;
    EXPECT_EQ(DitherMatrix[1][x], row1[x]) << "column " << x;
  }
}

TEST_F(DitherMatrixTest, ValuesCarryLittleLowFrequencyEnergy) {
  const Grid matrix = MatrixValues();
  const Grid random = Shuffled(matrix);
  // Below 1/8 cycle per pixel: white noise puts about 5 % of its power there.
  const double ours = LowFrequencyShare(matrix, 16);
  const double theirs = LowFrequencyShare(random, 16);
  EXPECT_LT(ours, theirs / 100) << "matrix " << ours << ", random " << theirs;
}

TEST_F(DitherMatrixTest, EveryThresholdGivesABlueNoisePattern) {
  const Grid matrix = MatrixValues();
  const Grid random = Shuffled(matrix);
  // Dots of 1/16, 1/4, 1/2, 3/4 and 15/16 of the cells: the patterns that mode 1 produces.
  const double thresholds[] = {16, 64, 128, 192, 240};
  for (double t : thresholds) {
    const double ours = LowFrequencyShare(Below(matrix, t), 8);
    const double theirs = LowFrequencyShare(Below(random, t), 8);
    EXPECT_LT(ours, theirs / 10) << "threshold " << t << ": matrix " << ours << ", random " << theirs;
  }
}

TEST_F(DitherMatrixTest, LocalAveragesAreFlat) {
  const Grid matrix = MatrixValues();
  const Grid random = Shuffled(matrix);
  for (int box : {8, 16}) {
    const double ours = BoxAverageVariance(matrix, box);
    const double theirs = BoxAverageVariance(random, box);
    EXPECT_LT(ours, theirs / 10) << box << " x " << box << ": matrix " << ours << ", random " << theirs;
  }
}

}  // namespace
}  // namespace velmora
