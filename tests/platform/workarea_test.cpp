/*
 * Tests FitInWorkArea, which places a window whose frame adds frameWidth and frameHeight to its
 * client size: centred when it fits, else scaled down by a single factor. With area right and
 * bottom as edges, the panel case gives top 30 + (738 - 231) / 2 = 283, rounded down.
 */
#include "platform/common/WorkArea.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct FitCase {
  const char* what;
  Rect area;
  int32_t clientWidth, clientHeight, frameWidth, frameHeight;
  WindowFit expected;
};

// The settings dialog: a 397 x 203 client area in a frame of 6 x 28.
const FitCase kCases[] = {
    {"fits: centred", {0, 0, 1024, 768}, 397, 203, 6, 28, {310, 268, 397, 203, 1.0}},
    {"exactly the area", {0, 0, 403, 231}, 397, 203, 6, 28, {0, 0, 397, 203, 1.0}},
    {"work area offset by a panel", {0, 30, 1024, 768}, 397, 203, 6, 28, {310, 283, 397, 203, 1.0}},
    {"320 x 240: scaled to the width", {0, 0, 320, 240}, 397, 203, 6, 28, {0, 26, 314, 160, 314.0 / 397}},
    {"short and wide: scaled to the height", {0, 0, 1024, 200}, 397, 203, 6, 28, {340, 0, 337, 172, 172.0 / 203}},
    {"second monitor at negative coordinates", {-800, 0, 0, 600}, 397, 203, 6, 28, {-602, 184, 397, 203, 1.0}},
};

TEST(WorkAreaTest, PlacesEveryWindowInsideTheArea) {
  for (const FitCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const WindowFit fit = FitInWorkArea(c.area, c.clientWidth, c.clientHeight, c.frameWidth, c.frameHeight);
    EXPECT_NEAR(fit.scale, c.expected.scale, 0.003);
    EXPECT_NEAR(fit.clientWidth, c.expected.clientWidth, 1);
    EXPECT_NEAR(fit.clientHeight, c.expected.clientHeight, 1);
    EXPECT_NEAR(fit.left, c.expected.left, 1);
    // Top must match exactly, while left and size may be a pixel off and the scale 0.003, to allow
    // for rounding.
    EXPECT_EQ(fit.top, c.expected.top);
    // Whatever the numbers, the frame lies wholly inside the area.
    EXPECT_GE(fit.left, c.area.left);
    EXPECT_GE(fit.top, c.area.top);
    EXPECT_LE(fit.left + fit.clientWidth + c.frameWidth, c.area.right);
    EXPECT_LE(fit.top + fit.clientHeight + c.frameHeight, c.area.bottom);
  }
}

}  // namespace
}  // namespace velmora
