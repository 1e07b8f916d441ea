// The line breaking of the box that Xlib draws on displays Qt cannot paint on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/PlainBox.h"

namespace velmora::x11 {
namespace {

// Every character 1 pixel wide: a width is a character count.
int32_t Count(const std::string& s) { return static_cast<int32_t>(s.size()); }

struct WrapCase {
  const char* text;
  int32_t width;
  std::vector<std::string> lines;
};

TEST(PlainBoxTest, BreaksAtLineEndsAndBetweenWordsWithinTheWidth) {
  const WrapCase cases[] = {
      {"", 10, {""}},
      {"one two three", 20, {"one two three"}},
      {"one two three", 13, {"one two three"}},  // exactly the width
      {"one two three", 12, {"one two", "three"}},
      {"one two three", 3, {"one", "two", "three"}},  // a longer word stands alone
      {"first.\r\n\r\nsecond", 40, {"first.", "", "second"}},
      {"a\nb c", 1, {"a", "b", "c"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(WrapText(c.text, c.width, Count), c.lines) << '"' << c.text << "\" in " << c.width;
  }
}

}  // namespace
}  // namespace velmora::x11
