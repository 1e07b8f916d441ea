// The contract every in-memory canvas keeps, the fake's and the X11 adapter's alike: DIBs of
// every format, in either row order, drawn as the platform draws them (the band of scans in
// memory, the source block counted from the bottom or, the indirect way, from the top, clipped
// to the DIB and the target), and rectangles copied and stretched by the nearest pixel. Each
// adapter's tests instantiate it with the surfaces that adapter makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "DibTestSupport.h"
#include "platform/Graphics.h"

namespace velmora::test {

// A surface under the contract: its canvas and its pixels as colours.
class ContractSurface {
 public:
  virtual ~ContractSurface() = default;
  virtual Canvas& GetCanvas() = 0;
  virtual Colour PixelAt(int32_t x, int32_t y) = 0;
};

// A kind of surface an adapter makes: w x h pixels, every one `background`.
struct ContractTarget {
  const char* name;
  std::function<std::unique_ptr<ContractSurface>(int32_t w, int32_t h, Colour background)> make;
};

// One DrawDib call: destination, source corner, scan band.
struct DrawCase {
  const char* name;
  int x, y, w, h, srcX, srcY, startScan, numScans;
};

// Drawn from a 7x5 DIB onto an 8x6 target.
inline constexpr DrawCase kDibDraws[] = {
    {"the whole DIB at the origin", 0, 0, 7, 5, 0, 0, 0, 5},
    {"moved inside the target", 2, 1, 7, 5, 0, 0, 0, 5},
    {"a block whose bottom edge is a row above the DIB's bottom", 0, 0, 3, 2, 1, 1, 0, 5},
    {"clipped at every edge of the target", -2, -1, 7, 5, 0, 0, 0, 5},
    {"reaching beyond the DIB", 3, 3, 9, 9, 0, 0, 0, 5},
    {"a band of scans 1 and 2", 0, 0, 7, 5, 0, 0, 1, 2},
};

// One CopyRect call, from a 3x2 source onto a 6x4 target.
struct CopyCase {
  const char* name;
  Rect dst, src;
};

inline constexpr CopyCase kCopies[] = {
    {"the same size", {1, 1, 3, 3}, {0, 0, 2, 2}},
    {"a source partly outside", {0, 0, 3, 3}, {1, 0, 4, 3}},
    {"a destination partly outside", {-1, 2, 2, 5}, {0, 0, 3, 3}},
    {"stretched to twice the size", {0, 0, 6, 4}, {0, 0, 3, 2}},
    {"shrunk", {0, 0, 2, 1}, {0, 0, 3, 2}},
    {"nothing", {2, 2, 2, 4}, {0, 0, 3, 2}},
};

using DrawContractCase = std::tuple<ContractTarget, DibFormat, DrawCase, bool>;  // last: top-down rows
using CopyContractCase = std::tuple<ContractTarget, CopyCase>;

class CanvasDrawContract : public ::testing::TestWithParam<DrawContractCase> {};
class CanvasCopyContract : public ::testing::TestWithParam<CopyContractCase> {};

// Every format, draw and row order on every target of one adapter.
inline auto DrawContractCases(const std::vector<ContractTarget>& targets) {
  return ::testing::Combine(::testing::ValuesIn(targets), ::testing::ValuesIn(kDibFormats),
                            ::testing::ValuesIn(kDibDraws), ::testing::Bool());
}
inline auto CopyContractCases(const std::vector<ContractTarget>& targets) {
  return ::testing::Combine(::testing::ValuesIn(targets), ::testing::ValuesIn(kCopies));
}

// What gtest prints of a case: its name.
inline void PrintTo(const ContractTarget& t, std::ostream* os) { *os << t.name; }
inline void PrintTo(const DrawCase& d, std::ostream* os) { *os << d.name; }
inline void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// Test names from the cases' own names.
std::string DrawContractName(const ::testing::TestParamInfo<DrawContractCase>& info);
std::string CopyContractName(const ::testing::TestParamInfo<CopyContractCase>& info);

}  // namespace velmora::test

// Runs the whole contract on the targets (a std::vector<ContractTarget>) an adapter makes.
#define VELMORA_CANVAS_CONTRACT(prefix, targets)                                                 \
  using ::velmora::test::CanvasCopyContract;                                                     \
  using ::velmora::test::CanvasDrawContract;                                                     \
  INSTANTIATE_TEST_SUITE_P(prefix, CanvasDrawContract, ::velmora::test::DrawContractCases(targets), \
                           ::velmora::test::DrawContractName);                                   \
  INSTANTIATE_TEST_SUITE_P(prefix, CanvasCopyContract, ::velmora::test::CopyContractCases(targets), \
                           ::velmora::test::CopyContractName)
