// Stopwatch, number formatting, clamping and byte ranges.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Basic.h"
#include "platform/Platform.h"

namespace velmora {

void StopwatchStart(Stopwatch& watch) {
  watch.StartTime = Sys().Now();
  watch.StartTick = Sys().TickCount();
}

double StopwatchSeconds(Stopwatch& watch) {
  // The unsigned difference is taken before the cast, so a counter that wrapped past 2^32 between
  // start and now still gives the right small count.
  const auto ticks = static_cast<int32_t>(Sys().TickCount() - watch.StartTick);
  // The wall-clock difference within one day, by its size.
  const double days = std::fabs(Sys().Now() - watch.StartTime);
  // Only the fraction of a day counts. Times 1.25 days apart give 0.25 × 86,400,000 = 21,600,000
  // ms, which is 6 hours. A value that rounds up to a full day is folded to 0.
  auto ms = static_cast<int64_t>(std::llround((days - std::floor(days)) * 86400000.0));
  if (ms >= 86400000) ms = 0;
  watch.Hours = static_cast<uint16_t>(ms / 3600000);
  watch.Minutes = static_cast<uint16_t>(ms / 60000 % 60);
  watch.Seconds = static_cast<uint16_t>(ms / 1000 % 60);
  watch.MSecs = static_cast<uint16_t>(ms % 1000);
  watch.Elapsed = watch.Hours * 3600.0 + watch.Minutes * 60.0 + watch.Seconds + watch.MSecs * 0.001;
  // The tick count is the normal source; the wall clock only when the ticks run a second or
  // more ahead of it.
  if (ticks - watch.Elapsed * 1000.0 >= 1000.0) return watch.Elapsed;
  // Otherwise every field is rebuilt from the ticks. For example, 3,723,004 ticks give 1 h, 2 min,
  // 3 s and 4 ms.
  watch.Elapsed = ticks * 0.001;
  watch.MSecs = static_cast<uint16_t>(ticks % 1000);
  watch.Seconds = static_cast<uint16_t>(ticks / 1000 % 60);
  watch.Minutes = static_cast<uint16_t>(ticks / 60000 % 60);
  watch.Hours = static_cast<uint16_t>(ticks / 3600000);
  return watch.Elapsed;
}

std::string NumToStr(int64_t value, int32_t format) {
  // The value is cut to its low 32 bits and printed unsigned, so -1 prints as 4294967295.
  const std::string digits = std::to_string(static_cast<uint32_t>(value));
  std::string text;
  size_t width = 0;
  char fill = ' ';
  if (format >= 200) {
    width = static_cast<size_t>(format - 200);
    fill = '0';
    text = digits;
  } else if (format >= 100) {
    width = static_cast<size_t>(format - 100);
    for (size_t i = 0; i < digits.size(); ++i) {
      // A comma goes before each digit whose remaining count is a multiple of three, so 1234567
      // becomes 1,234,567.
      if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
      text += digits[i];
    }
  } else {
    // A negative format gives no padding.
    width = format > 0 ? static_cast<size_t>(format) : 0;
    text = digits;
  }
  if (text.size() < width) text.insert(0, width - text.size(), fill);
  return text;
}

int32_t Clamp(int32_t value, int32_t lo, int32_t hi) {
  // When lo is above hi, the result is lo, because the lower bound is applied last.
  if (value > hi) value = hi;
  if (value < lo) value = lo;
  return value;
}

void FillBytes(void* destination, int32_t count, int32_t value) {
  if (count <= 0) return;
  // Only the low byte of value is written.
  std::memset(destination, value & 0xFF, static_cast<size_t>(count));
}

void MoveBytes(const void* source, void* destination, int32_t count) {
  // memmove lets the two ranges overlap. The source comes first in this routine's arguments, the
  // reverse of memmove's own order.
  if (count <= 0 || source == destination) return;
  std::memmove(destination, source, static_cast<size_t>(count));
}

void SwapBytes(void* a, void* b, int32_t count) {
  if (count <= 0) return;
  auto* pa = static_cast<uint8_t*>(a);
  auto* pb = static_cast<uint8_t*>(b);
  std::swap_ranges(pa, pa + count, pb);
}

bool HasFlags(uint32_t value, uint32_t mask) { return (value & mask) != 0; }

}  // namespace velmora
