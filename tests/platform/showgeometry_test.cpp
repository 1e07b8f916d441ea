// The rule every adapter and the show follow on several monitors: the window covers the desktop,
// the picture fills the primary monitor.
#include <gtest/gtest.h>

#include "platform/common/ShowGeometry.h"

namespace velmora {
namespace {

TEST(ShowGeometryTest, WindowCoversTheDesktopAndThePictureThePrimaryMonitor) {
  const struct {
    const char* what;
    MonitorLayout layout;
    Rect window, picture;
  } rows[] = {
      {"one monitor", {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
      // A 1280 x 1024 monitor left of a 1920 x 1080 primary, its top 100 pixels higher.
      {"primary on the right, the other at negative coordinates",
       {{-1280, -100, 1920, 1080}, {0, 0, 1920, 1080}},
       {-1280, -100, 1920, 1080},
       {1280, 100, 3200, 1180}},
      {"primary on the left, a taller one on the right",
       {{0, 0, 3360, 1440}, {0, 0, 1920, 1080}},
       {0, 0, 3360, 1440},
       {0, 0, 1920, 1080}},
      {"one above the other", {{0, -768, 1920, 1080}, {0, 0, 1920, 1080}}, {0, -768, 1920, 1080}, {0, 768, 1920, 1848}},
      {"a primary reported outside the desktop", {{0, 0, 800, 600}, {900, 0, 1700, 600}}, {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"a primary reaching past the desktop is cut to it",
       {{0, 0, 800, 600}, {400, 0, 1200, 600}},
       {0, 0, 800, 600},
       {400, 0, 800, 600}},
      {"no size at all", {{0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& r : rows) {
    const ShowGeometry g = ShowGeometryFor(r.layout);
    EXPECT_EQ(g.window, r.window) << r.what;
    EXPECT_EQ(g.picture, r.picture) << r.what;
  }
}

}  // namespace
}  // namespace velmora
