// Runtime support: tracked memory blocks and text files, the trace file, the stopwatch,
// number formatting, clamping and byte-range operations.
#pragma once

#include <cstdint>
#include <string>

#include "base/ErrorCatalogue.h"

namespace velmora {

// The library-wide "no value" sentinel (0xAF100D7C).
constexpr int32_t QUndefined = static_cast<int32_t>(0xAF100D7Cu);

// ---- Tracked memory -------------------------------------------------------------------------

enum class MemKind { Plain, String };

struct MemEntry {
  void* Data = nullptr;
  const void* Owner = nullptr;  // address of the variable that received the block
  int32_t Size = 0;             // bytes as allocated
  std::string Name;             // first character: kind letter, "C" plain or "S" string
};

constexpr int32_t kMemMaxEntries = 10240;

// Results: kMemOk, or a code of the memory class (kMemAllocFault ... in ErrorCatalogue.def).
constexpr int32_t kMemOk = 0;

// The allocated size for a request: 1.05 x size rounded (halves down), then up to a multiple
// of 4. Sizes whose result does not fit a signed 32-bit count give a value <= 0 or above the
// range and are refused.
int64_t MemAllocatedSize(int32_t size);

// The byte count of a block of a x b x c bytes, computed wide so that nothing wraps: -1 when a
// factor is negative or the count does not fit a tracked block's signed 32-bit size; 0 when a
// factor is 0. The tracker's margin is not checked here: MemAlloc refuses a count whose
// allocated size (MemAllocatedSize) does not fit.
int32_t MemBlockBytes(int64_t a, int64_t b = 1, int64_t c = 1);

namespace detail {
int32_t MemAllocRaw(const void* owner, void*& value, int32_t size, int32_t tag,
                    const std::string& name, MemKind kind);
void MemFreeRaw(const void* owner, void*& value);
bool MemAllocatedRaw(const void* owner, const void* value);
void MemSwapRaw(const void* ownerA, const void* valueA, const void* ownerB, const void* valueB);
}  // namespace detail

// Allocates a block for the variable p, or resizes the block p already owns (a plain block
// keeps its first bytes). Returns 0 or a class-5 code; inside a monitor frame a failure raises.
template <typename T>
int32_t MemAlloc(T*& p, int32_t size, int32_t tag = 0, const std::string& name = {},
                 MemKind kind = MemKind::Plain) {
  void* value = const_cast<void*>(static_cast<const void*>(p));
  const int32_t result = detail::MemAllocRaw(&p, value, size, tag, name, kind);
  p = static_cast<T*>(value);
  return result;
}

template <typename T>
int32_t MemAllocStr(T*& p, int32_t size) {
  return MemAlloc(p, size, 0, {}, MemKind::String);
}

// Releases the block that the variable p owns and sets p to nil. A block is known by its
// address together with the variable it was allocated through: a variable that still holds the
// address of a block released elsewhere (and perhaps handed to another owner since) releases
// nothing and stays as it is.
template <typename T>
void MemFree(T*& p) {
  void* value = const_cast<void*>(static_cast<const void*>(p));
  detail::MemFreeRaw(&p, value);
  p = static_cast<T*>(value);
}

// True when the variable p owns a tracked block at its current address.
template <typename T>
bool MemAllocated(T* const& p) {
  return detail::MemAllocatedRaw(&p, p);
}

// Exchanges the addresses and sizes of the two variables' tracker entries; the variables
// themselves are not touched. A monitored routine: an untracked variable fails with 5/2.
template <typename T>
void MemSwap(T*& a, T*& b) {
  detail::MemSwapRaw(&a, a, &b, b);
}

int32_t MemCount();
int32_t MemMaxCount();
const MemEntry& MemEntryAt(int32_t index);
// Releases every block from the last slot down to `index`; the owners' variables keep their
// values.
void MemReleaseFrom(int32_t index);

// ---- Tracked text files ---------------------------------------------------------------------

constexpr int32_t OpenCreate = 4;
constexpr int32_t OpenAppend = 8;
constexpr int32_t kFileMaxEntries = 64;

// Results: kFileOk, or a code of the file class (kFileOpenFault ... in ErrorCatalogue.def).
constexpr int32_t kFileOk = 0;

int32_t TextOpen(int32_t& handle, const std::string& name, int32_t mode);
int32_t TextWriteLine(int32_t handle, const std::string& text);
void TextClose(int32_t handle);
int32_t FileCount();
int32_t FileIdAt(int32_t index);
const std::string& FileNameAt(int32_t index);
void FileReleaseFrom(int32_t index);
const std::string& CurrentFileName();

// ---- End of program -------------------------------------------------------------------------

// Lists what is still held in the trace and releases it.
void LeakReport();
// The end-of-program steps: the leak report, then the line about frames left open.
void RuntimeShutdown();

// ---- Trace ----------------------------------------------------------------------------------

bool TraceEnabled();
void SetTraceEnabled(bool on);
const std::string& TracePath();
void SetTracePath(const std::string& path);
void TraceWrite(const std::string& line);
void TraceError(const std::string& kind, int32_t errClass, int32_t errCode, int32_t number);
void TraceComment(const std::string& text);
void TraceMemory();
void TraceDisk(const std::string& drive);
std::string ContextPath();
void TraceContextPush(const std::string& name);
void TraceContextClear();

// ---- Stopwatch ------------------------------------------------------------------------------

struct Stopwatch {
  double Elapsed = 0.0;
  uint16_t Hours = 0;
  uint16_t Minutes = 0;
  uint16_t Seconds = 0;
  uint16_t MSecs = 0;
  double StartTime = 0.0;
  uint32_t StartTick = 0;
};

void StopwatchStart(Stopwatch& watch);
double StopwatchSeconds(Stopwatch& watch);

// ---- Numbers and bytes ----------------------------------------------------------------------

// Unsigned decimal of the 32-bit value. Format 0-99: padded with spaces to that width;
// 100-199: groups of three separated by commas, padded with spaces to format - 100;
// 200-299: padded with zeros to format - 200.
std::string NumToStr(int64_t value, int32_t format);
int32_t Clamp(int32_t value, int32_t lo, int32_t hi);
void FillBytes(void* destination, int32_t count, int32_t value);
void MoveBytes(const void* source, void* destination, int32_t count);
void SwapBytes(void* a, void* b, int32_t count);
bool HasFlags(uint32_t value, uint32_t mask);

namespace detail {
// Empties both tables without releasing anything and resets the counters; for tests.
void ResetTablesForTests();

// Failures a test makes the tracker report: each count is the number of the next calls of that
// kind that fail. A failing release or close still gives the block or the file back, so that
// the test itself leaks nothing. Reset by ResetTablesForTests.
struct InjectedFaults {
  int32_t allocations = 0;  // a new block, a resize, a string block's replacement
  int32_t releases = 0;
  int32_t writes = 0;
  int32_t closes = 0;
};
InjectedFaults& FaultsForTests();
// True (and one fewer left) when the next call of a kind is to fail.
bool TakeFault(int32_t& count);
}  // namespace detail

}  // namespace velmora
