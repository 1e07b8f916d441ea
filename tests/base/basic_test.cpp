/*
 * Checks small helpers: NumToStr layouts, Clamp, byte-range fill, move and swap, flag tests, and
 * the Stopwatch's elapsed time measured against the fake platform's tick count.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"

namespace velmora {
namespace {

// The format picks the layout by hundreds: below 100 it is a space-padded width, 100..199 adds
// commas with width format - 100, and 200..299 zero-pads to format - 200, so 1,234 at 108 gets
// three spaces. Values print as unsigned 32-bit, so -1 shows 4294967295, and a width shorter than
// the text does not cut it.
TEST(NumToStr, Layouts) {
  const struct {
    int64_t value;
    int32_t format;
    std::string text;
  } rows[] = {{0, 0, "0"},          {1234567, 100, "1,234,567"}, {1000, 100, "1,000"},
              {123, 100, "123"},    {42, 5, "   42"},           {42, 205, "00042"},
              {1234, 108, "   1,234"}, {-1, 0, "4294967295"},   {-1, 100, "4,294,967,295"},
              {123456, 2, "123456"}, {99, 201, "99"},           {0, 100, "0"},
              // Where one layout ends and the next begins: 99 | 100 and 199 | 200.
              {1234567, 99, std::string(92, ' ') + "1234567"},
              {1234567, 100, "1,234,567"},
              {1234567, 199, std::string(90, ' ') + "1,234,567"},
              {1234567, 200, "1234567"},
              {1234567, 209, "001234567"},
              {1234567, 299, std::string(92, '0') + "1234567"},
              {-1, 200, "4294967295"}};
  for (const auto& r : rows) EXPECT_EQ(NumToStr(r.value, r.format), r.text) << r.value << "/" << r.format;
}

TEST(Clamp, Bounds) {
  // With the bounds reversed, 5 yields the first bound, 10.
  EXPECT_EQ(Clamp(5, 10, 1), 10);
  EXPECT_EQ(Clamp(-3, 0, 255), 0);
  EXPECT_EQ(Clamp(300, 0, 255), 255);
  EXPECT_EQ(Clamp(7, 0, 255), 7);
}

TEST(Bytes, RangeOperations) {
  uint8_t b[16];
  // Only the low byte of the value is stored.
  FillBytes(b, 16, 0x1AB);
  for (uint8_t x : b) EXPECT_EQ(x, 0xAB);
  FillBytes(b, 0, 0);
  FillBytes(b, -4, 0);
  EXPECT_EQ(b[0], 0xAB);
  for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(i);
  // Copies like memmove, so each source byte is read before it is overwritten.
  MoveBytes(b, b + 2, 10);  // overlapping, destination above source
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[11], 9);
  uint8_t x[3] = {1, 2, 3};
  uint8_t y[3] = {7, 8, 9};
  SwapBytes(x, y, 3);
  EXPECT_EQ(x[0], 7);
  EXPECT_EQ(y[2], 3);
  EXPECT_TRUE(HasFlags(12, 4));
  EXPECT_FALSE(HasFlags(12, 3));
}

class StopwatchTest : public test::PlatformTest {};

TEST_F(StopwatchTest, TickCountIsTheNormalSource) {
  Stopwatch w;
  StopwatchStart(w);
  sys.Advance(2500);
  EXPECT_DOUBLE_EQ(StopwatchSeconds(w), 2.5);
  EXPECT_EQ(w.Seconds, 2);
  EXPECT_EQ(w.MSecs, 500);
  EXPECT_DOUBLE_EQ(w.Elapsed, 2.5);
}

TEST_F(StopwatchTest, TicksWrapAroundThirtyTwoBits) {
  // Starts 256 ticks below the 32-bit wrap, so the 1000 ms advance crosses it.
  sys.tickBase = 0xFFFFFF00u;
  Stopwatch w;
  StopwatchStart(w);
  sys.Advance(1000);
  EXPECT_DOUBLE_EQ(StopwatchSeconds(w), 1.0);
}

TEST_F(StopwatchTest, WallClockStandsWhenTicksRunASecondAhead) {
  Stopwatch w;
  StopwatchStart(w);
  sys.Advance(3000);
  // The jump does not show in the reading, which stays at the 3 s advanced.
  sys.tickBase += 5000;  // the tick count jumped ahead of the clock
  EXPECT_DOUBLE_EQ(StopwatchSeconds(w), 3.0);
  EXPECT_EQ(w.Seconds, 3);
}

}  // namespace
}  // namespace velmora
