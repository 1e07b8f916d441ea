// Tracked memory: one table of the blocks the process holds, so that a failing monitor frame
// can release what it acquired and the end of the program can list what leaked.
#include <initializer_list>
#include <limits>
#include <vector>

#include "base/Basic.h"
#include "base/Errors.h"
#include "base/blockpool.h"

namespace velmora {
namespace {

// Room for the whole limit is reserved at construction, so push_back never reallocates while the
// table is below kMemMaxEntries.
struct MemTable {
  MemTable() { entries.reserve(kMemMaxEntries); }
  std::vector<MemEntry> entries;  // slots 0 .. MemCount - 1
  // The highest number of entries held at once, printed by the leak report. Only
  // ResetTablesForTests lowers it.
  int32_t maxCount = 0;
};

MemTable& T() {
  static MemTable table;
  return table;
}

// A block matches only with both its address and its owner. A null address never matches, so
// allocating through a null value always takes a new slot.
int32_t FindOwned(const void* owner, const void* value) {
  if (value == nullptr) return -1;
  const auto& e = T().entries;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].Data == value && e[i].Owner == owner) return static_cast<int32_t>(i);
  }
  return -1;
}

// Gives S:name:tag for strings and C:name:tag for everything else, or Handle #index in place of an
// empty name. The index is the slot at the time of naming, and a later removal may move the entry.
std::string EntryName(MemKind kind, const std::string& name, int32_t index, int32_t tag) {
  const std::string letter = kind == MemKind::String ? "S" : "C";
  if (!name.empty()) return letter + ":" + name + ":" + NumToStr(tag, 100);
  return letter + ":Handle #" + NumToStr(index, 0) + ":" + NumToStr(tag, 100);
}

// Releases the block of a slot and fills the hole with the last entry.
void FreeSlot(size_t index) {
  std::vector<MemEntry>& e = T().entries;
  // A block the pool does not know, or an injected fault, only warns and traces; the entry is
  // removed regardless.
  const bool released = blockpool::Release(e[index].Data);
  if (!released || detail::TakeFault(detail::FaultsForTests().releases)) {
    MonWarning(kErrClassMemory, kMemFreeFault);
    TraceComment("MemFree failed with: " + e[index].Name);
  }
  if (index + 1 != e.size()) e[index] = std::move(e.back());
  e.pop_back();
}

}  // namespace

// For example, size 10: scaled is 210, 210 / 20 = 10 with remainder 10, which is not above 10, so
// s = 10 and rounds up to 12. Size 100 gives 105, then 108. Zero or a negative size stays at or
// below 0 and is returned unrounded.
int64_t MemAllocatedSize(int32_t size) {
  // 1.05 x size, rounded to the nearest integer with halves going down, in exact arithmetic.
  const int64_t scaled = int64_t{21} * size;
  int64_t s = scaled / 20;
  const int64_t remainder = scaled % 20;
  if (remainder > 10) s += 1;
  if (s <= 0) return s;
  return (s + 3) / 4 * 4;
}

// For example, 100000 x 100000 x 1: the first factor passes and bytes becomes 100000. The second
// factor is above max / 100000 = 21474, so the result is -1. Any zero factor gives 0 before the
// overflow checks.
int32_t MemBlockBytes(int64_t a, int64_t b, int64_t c) {
  if (a < 0 || b < 0 || c < 0) return -1;
  if (a == 0 || b == 0 || c == 0) return 0;
  int64_t bytes = 1;
  for (const int64_t factor : {a, b, c}) {
    // Checked before multiplying: the factors themselves may be beyond 32 bits.
    if (factor > std::numeric_limits<int32_t>::max() / bytes) return -1;
    bytes *= factor;
  }
  return static_cast<int32_t>(bytes);
}

namespace detail {

// value is both input and output. When it names a block this owner holds, that entry is regrown in
// its own slot. Otherwise a new slot is taken. value changes only on success.
int32_t MemAllocRaw(const void* owner, void*& value, int32_t size, int32_t tag,
                    const std::string& name, MemKind kind) {
  int32_t result = kMemOk;
  const int64_t s = MemAllocatedSize(size);
  MemTable& t = T();
  // s is the padded size, so a request whose padding passes the int32 range is refused as invalid.
  if (s <= 0 || s > std::numeric_limits<int32_t>::max()) {
    result = kMemInvalidRequest;
  } else if (const int32_t index = FindOwned(owner, value); index >= 0) {
    MemEntry& entry = t.entries[static_cast<size_t>(index)];
    void* resized = nullptr;
    if (detail::TakeFault(detail::FaultsForTests().allocations)) {
      // as if the allocator had failed
    } else if (kind == MemKind::String) {
      // A string block is replaced, not kept.
      resized = blockpool::Allocate(static_cast<size_t>(s));
      // The old block is released only after the new one is obtained, so a failure leaves the old
      // block in place. Its bytes are not carried into the new block.
      if (resized != nullptr) blockpool::Release(entry.Data);
    } else {
      // The pool keeps the first min(old, new) bytes, and on failure the old block stays valid and
      // recorded.
      resized = blockpool::Resize(entry.Data, static_cast<size_t>(entry.Size), static_cast<size_t>(s));
    }
    if (resized == nullptr) {
      result = kMemReallocFault;
    } else {
      value = resized;
      entry.Data = resized;
      entry.Owner = owner;
      entry.Size = static_cast<int32_t>(s);
      // The name is rebuilt with the slot index the entry has now.
      entry.Name = EntryName(kind, name, index, tag);
    }
  } else if (static_cast<int32_t>(t.entries.size()) >= kMemMaxEntries) {
    result = kMemTableFull;
  } else if (void* block = detail::TakeFault(detail::FaultsForTests().allocations)
                               ? nullptr
                               : blockpool::Allocate(static_cast<size_t>(s));
             block == nullptr) {
    result = kMemAllocFault;
  } else {
    value = block;
    const auto index = static_cast<int32_t>(t.entries.size());
    t.entries.push_back(MemEntry{block, owner, static_cast<int32_t>(s), EntryName(kind, name, index, tag)});
    // maxCount is raised to the new entry count, so it records the most entries ever held at once.
    if (t.maxCount < index + 1) t.maxCount = index + 1;
  }
  // Reported even on success. Inside a frame an error code raises EMon after the frame's blocks
  // are released.
  MonError(kErrClassMemory, result);
  return result;
}

void MemFreeRaw(const void* owner, void*& value) {
  ClearWarning();
  const int32_t index = FindOwned(owner, value);
  // An unknown or null value is ignored silently and left unchanged.
  if (index < 0) return;
  FreeSlot(static_cast<size_t>(index));
  value = nullptr;
}

bool MemAllocatedRaw(const void* owner, const void* value) { return FindOwned(owner, value) >= 0; }

void MemSwapRaw(const void* ownerA, const void* valueA, const void* ownerB, const void* valueB) {
  Monitored([&] {
    const int32_t a = FindOwned(ownerA, valueA);
    const int32_t b = FindOwned(ownerB, valueB);
    if (a < 0 || b < 0) MonError(kErrClassMemory, kMemManagerFault);
    MemEntry& ea = T().entries[static_cast<size_t>(a)];
    MemEntry& eb = T().entries[static_cast<size_t>(b)];
    // Only the addresses and sizes are swapped. Owners and names stay with their slots, so each
    // owner now holds the other's block.
    std::swap(ea.Data, eb.Data);
    std::swap(ea.Size, eb.Size);
  });
}

InjectedFaults& FaultsForTests() {
  static InjectedFaults faults;
  return faults;
}

// Uses up one injected fault per call while the count is positive.
bool TakeFault(int32_t& count) {
  if (count <= 0) return false;
  count--;
  return true;
}

// Injected faults are cleared first, so the releases below are real and do not warn.
void ResetTablesForTests() {
  FaultsForTests() = InjectedFaults{};
  MemReleaseFrom(0);
  FileReleaseFrom(0);
  T().maxCount = 0;
  blockpool::Trim();
}

}  // namespace detail

int32_t MemCount() { return static_cast<int32_t>(T().entries.size()); }
int32_t MemMaxCount() { return T().maxCount; }
const MemEntry& MemEntryAt(int32_t index) { return T().entries.at(static_cast<size_t>(index)); }

void MemReleaseFrom(int32_t index) {
  if (index < 0) index = 0;
  // Frees from the last slot down, so each FreeSlot removes the tail and no entry moves into the
  // range still to be freed.
  for (int32_t i = MemCount() - 1; i >= index; --i) FreeSlot(static_cast<size_t>(i));
}

void LeakReport() {
  std::string text;
  if (MemCount() > 0) {
    text += "Max. allocated memory handles: " + NumToStr(MemMaxCount(), 100) + "\r\n";
    text += "Memory handles not freed:\r\n";
    // Lists and frees the leaked blocks newest first. The text reaches the trace only when tracing
    // is on, but the blocks and files are released either way.
    for (int32_t i = MemCount() - 1; i >= 0; --i) {
      const MemEntry& e = MemEntryAt(i);
      text += "  " + e.Name + ":" + NumToStr(e.Size, 100) + " bytes\r\n";
      FreeSlot(static_cast<size_t>(i));
    }
  }
  if (FileCount() > 0) {
    text += "Files not closed: " + NumToStr(FileCount(), 100) + "\r\n";
    for (int32_t i = FileCount() - 1; i >= 0; --i) {
      text += "  " + FileNameAt(i) + "\r\n";
      TextClose(FileIdAt(i));
    }
  }
  if (!text.empty()) TraceComment(text);
}

void RuntimeShutdown() {
  LeakReport();
  if (MonDepth() != 0) {
    TraceComment("Monitoring failure: " + NumToStr(MonDepth(), 0) + " hanging processes.");
  }
  // Trim comes after the leak report, so the blocks that the report freed into the pool go back to
  // the system too.
  blockpool::Trim();
}

}  // namespace velmora
