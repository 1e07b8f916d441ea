// velmora-dithergen: makes src/image/dithermatrix.cpp, the 128 x 128 blue-noise threshold matrix
// of the palette optimiser's mode 1.
//
// Usage: velmora-dithergen [output file]   (standard output when no file is given)
//
// The matrix holds the 64 levels round(k x 255 / 63), each in 256 cells. It comes from a
// void-and-cluster ordering (Gaussian energy, sigma 1.5, on the torus, so the matrix tiles
// seamlessly): every cell gets a rank 0 .. 16383 and rank r becomes level r div 256. The first 16
// entries of the first two rows are fixed; each such cell's rank is held inside the 256 ranks of
// its level while the ordering runs around it: it may be taken whenever it is the best candidate
// within its level's ranks, and is taken at the latest when the ranks left in that level are
// just enough for the fixed cells still waiting.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora::dithergen {
namespace {

constexpr int kSize = 128;  // a power of two: offsets wrap with a mask
constexpr int kCells = kSize * kSize;
constexpr int kLevels = 64;
constexpr int kPerLevel = kCells / kLevels;  // 256
constexpr double kSigma = 1.5;
// The initial pattern holds the cells of the lowest levels (about 9 % of the matrix).
constexpr int kInitialLevels = 6;
constexpr int kInitialOnes = kInitialLevels * kPerLevel;
constexpr uint64_t kSeed = 0x5EED'D17E'0001ull;

constexpr int kFixedRow0[16] = {0, 166, 93, 20, 69, 158, 28, 61, 251, 93, 162, 206, 125, 190, 36, 130};
constexpr int kFixedRow1[16] = {121, 231, 146, 219, 190, 138, 210, 109, 174, 16, 113, 28, 69, 146, 251, 53};

int LevelValue(int k) { return (k * 255 + 31) / 63; }  // round(k x 255 / 63); no ties occur

int LevelOf(int value) {
  for (int k = 0; k < kLevels; ++k) {
    if (LevelValue(k) == value) return k;
  }
  return -1;
}

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Field {
 public:
  Field() : kernel_(kCells), energy_(kCells, 0.0), ones_(kCells, 0) {
    for (int dy = 0; dy < kSize; ++dy) {
      for (int dx = 0; dx < kSize; ++dx) {
        const int wx = dx < kSize - dx ? dx : kSize - dx;
        const int wy = dy < kSize - dy ? dy : kSize - dy;
        kernel_[dy * kSize + dx] = std::exp(-(wx * wx + wy * wy) / (2 * kSigma * kSigma));
      }
    }
  }

  bool One(int cell) const { return ones_[cell] != 0; }
  double Energy(int cell) const { return energy_[cell]; }

  void Set(int cell, bool one) {
    if (One(cell) == one) return;
    ones_[cell] = one;
    const double sign = one ? 1.0 : -1.0;
    const int cx = cell % kSize, cy = cell / kSize;
    for (int y = 0; y < kSize; ++y) {
      const double* k = &kernel_[((y - cy) & (kSize - 1)) * kSize];
      double* e = &energy_[y * kSize];
      for (int x = 0; x < kSize; ++x) e[x] += sign * k[(x - cx) & (kSize - 1)];
    }
  }

  // The tightest cluster among the ones that `allowed` admits, or -1.
  template <typename Allowed>
  int Tightest(Allowed allowed) const {
    int best = -1;
    for (int c = 0; c < kCells; ++c) {
      if (One(c) && allowed(c) && (best < 0 || energy_[c] > energy_[best])) best = c;
    }
    return best;
  }

  // The largest void among the zeros that `allowed` admits, or -1.
  template <typename Allowed>
  int LargestVoid(Allowed allowed) const {
    int best = -1;
    for (int c = 0; c < kCells; ++c) {
      if (!One(c) && allowed(c) && (best < 0 || energy_[c] < energy_[best])) best = c;
    }
    return best;
  }

 private:
  std::vector<double> kernel_;
  std::vector<double> energy_;
  std::vector<char> ones_;
};

struct Fixed {
  std::vector<int> level = std::vector<int>(kCells, -1);  // level of a fixed cell, -1 if free
  std::vector<int> perLevel = std::vector<int>(kLevels, 0);
};

bool MakeFixed(Fixed& fixed) {
  for (int x = 0; x < 16; ++x) {
    const int rows[2] = {kFixedRow0[x], kFixedRow1[x]};
    for (int y = 0; y < 2; ++y) {
      const int k = LevelOf(rows[y]);
      if (k < 0) {
        std::fprintf(stderr, "fixed entry %d at (%d, %d) is not a level\n", rows[y], x, y);
        return false;
      }
      fixed.level[y * kSize + x] = k;
      ++fixed.perLevel[k];
    }
  }
  return true;
}

// Ranks 0 .. kCells - 1, or an empty vector on failure.
std::vector<int> Rank(const Fixed& fixed) {
  const auto& pin = fixed.level;
  std::vector<int> rank(kCells, -1);
  Field field;

  // Initial pattern: the fixed cells of the initial levels, then random free cells.
  int ones = 0;
  for (int c = 0; c < kCells; ++c) {
    if (pin[c] >= 0 && pin[c] < kInitialLevels) {
      field.Set(c, true);
      ++ones;
    }
  }
  uint64_t state = kSeed;
  while (ones < kInitialOnes) {
    const int c = static_cast<int>(SplitMix(state) % kCells);
    if (pin[c] < 0 && !field.One(c)) {
      field.Set(c, true);
      ++ones;
    }
  }
  // Relax it: move the tightest cluster into the largest void until it stays where it is.
  // Fixed cells neither move nor receive.
  auto free = [&](int c) { return pin[c] < 0; };
  for (int i = 0;; ++i) {
    if (i == 1000000) {
      std::fprintf(stderr, "the initial pattern does not settle\n");
      return {};
    }
    const int cluster = field.Tightest(free);
    field.Set(cluster, false);
    const int hole = field.LargestVoid(free);
    field.Set(hole, true);
    if (hole == cluster) break;
  }
  const Field initial = field;

  // Downward from the initial pattern: remove the tightest cluster.
  std::vector<int> waiting(fixed.perLevel);
  for (int r = kInitialOnes - 1; r >= 0; --r) {
    const int k = r / kPerLevel;
    const bool mustFix = waiting[k] == r - k * kPerLevel + 1;
    const int c = field.Tightest([&](int c) { return pin[c] == k || (!mustFix && pin[c] < 0); });
    if (c < 0) return {};
    if (pin[c] == k) --waiting[k];
    rank[c] = r;
    field.Set(c, false);
  }

  // Upward from the initial pattern: fill the largest void. Beyond half the cells this is the
  // same as taking the tightest cluster of the zeros, as the kernel's sum is constant.
  field = initial;
  for (int r = kInitialOnes; r < kCells; ++r) {
    const int k = r / kPerLevel;
    const bool mustFix = waiting[k] == (k + 1) * kPerLevel - r;
    const int c = field.LargestVoid([&](int c) { return pin[c] == k || (!mustFix && pin[c] < 0); });
    if (c < 0) return {};
    if (pin[c] == k) --waiting[k];
    rank[c] = r;
    field.Set(c, true);
  }
  return rank;
}

bool Check(const std::vector<int>& values, const Fixed& fixed) {
  std::vector<int> count(256, 0);
  for (int v : values) ++count[v];
  for (int v = 0; v < 256; ++v) {
    const int want = LevelOf(v) >= 0 ? kPerLevel : 0;
    if (count[v] != want) {
      std::fprintf(stderr, "value %d occurs %d times\n", v, count[v]);
      return false;
    }
  }
  for (int c = 0; c < kCells; ++c) {
    if (fixed.level[c] >= 0 && values[c] != LevelValue(fixed.level[c])) {
      std::fprintf(stderr, "fixed cell %d holds %d\n", c, values[c]);
      return false;
    }
  }
  return true;
}

std::string Source(const std::vector<int>& values) {
  std::string s =
      "// Generated by tools/dithergen; do not edit by hand. To make it again, from the source folder:\n"
      "//   cmake --preset native -B build/native && cmake --build build/native --target velmora-dithergen\n"
      "//   ./build/native/tools/dithergen/velmora-dithergen src/image/dithermatrix.cpp\n"
      "// A void-and-cluster ordering of the 128 x 128 cells (Gaussian energy, sigma 1.5, on the torus)\n"
      "// turned into the 64 levels round(k x 255 / 63), 256 cells each; the first 16 entries of the\n"
      "// first two rows are fixed.\n"
      "#include \"image/PalOpt.h\"\n"
      "\n"
      "namespace velmora {\n"
      "\n"
      "// clang-format off\n"
      "const uint8_t DitherMatrix[128][128] = {\n";
  char buf[8];
  for (int y = 0; y < kSize; ++y) {
    s += "  {";
    for (int x = 0; x < kSize; ++x) {
      if (x % 16 == 0) s += x == 0 ? "" : "\n   ";
      std::snprintf(buf, sizeof buf, "%3d", values[y * kSize + x]);
      s += buf;
      if (x + 1 < kSize) s += ",";
    }
    s += y + 1 < kSize ? "},\n" : "}\n";
  }
  s += "};\n// clang-format on\n\n}  // namespace velmora\n";
  return s;
}

int Main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [output file]\n", argv[0]);
    return 2;
  }
  Fixed fixed;
  if (!MakeFixed(fixed)) return 1;
  const std::vector<int> rank = Rank(fixed);
  if (rank.empty()) {
    std::fprintf(stderr, "the ordering failed\n");
    return 1;
  }
  std::vector<int> values(kCells);
  for (int c = 0; c < kCells; ++c) values[c] = LevelValue(rank[c] / kPerLevel);
  if (!Check(values, fixed)) return 1;
  const std::string text = Source(values);
  FILE* out = argc == 2 ? std::fopen(argv[1], "wb") : stdout;
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out != stdout) std::fclose(out);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace velmora::dithergen

int main(int argc, char** argv) { return velmora::dithergen::Main(argc, argv); }
