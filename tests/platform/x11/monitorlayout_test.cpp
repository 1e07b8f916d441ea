// How the monitors RandR reports become the show's layout: several monitors give the X screen as
// the desktop and the primary one (else the first); one monitor or none leaves the single-screen
// rule alone.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/x11/XConnection.h"

namespace velmora::x11 {
namespace {

TEST(MonitorLayout, SeveralMonitorsGiveTheScreenAndThePrimaryOne) {
  const Rect left{0, 0, 1024, 768};
  const Rect right{1024, 0, 1824, 600};
  const Rect empty{1824, 0, 1824, 600};
  const struct {
    const char* what;
    std::vector<RandrMonitor> monitors;
    std::optional<Rect> primary;  // none: the single-screen rule
  } rows[] = {
      {"no monitor (no RandR)", {}, std::nullopt},
      {"one monitor, as on every plain X server", {{left, true}}, std::nullopt},
      {"one monitor smaller than the screen", {{right, false}}, std::nullopt},
      {"one monitor and one of no size", {{left, false}, {empty, true}}, std::nullopt},
      {"two, none marked primary: the first", {{right, false}, {left, false}}, right},
      {"two, the second marked primary", {{left, false}, {right, true}}, right},
      {"two, the first marked primary", {{left, true}, {right, false}}, left},
      {"three, a mark on one of no size is no mark", {{left, false}, {empty, true}, {right, false}}, left},
  };
  for (const auto& r : rows) {
    const std::optional<MonitorLayout> layout = LayoutOfMonitors(r.monitors, 1824, 768);
    ASSERT_EQ(layout.has_value(), r.primary.has_value()) << r.what;
    if (!layout) continue;
    EXPECT_EQ(layout->desktop, (Rect{0, 0, 1824, 768})) << r.what;
    EXPECT_EQ(layout->primary, *r.primary) << r.what;
  }
}

}  // namespace
}  // namespace velmora::x11
