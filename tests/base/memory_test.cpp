#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "TestSupport.h"

namespace velmora {
namespace {

class MemoryTest : public test::PlatformTest {};

TEST_F(MemoryTest, AllocatedSizeRule) {
  const struct {
    int32_t asked;
    int64_t allocated;
  } rows[] = {{1, 4}, {10, 12}, {50, 52}, {100, 108}, {1024, 1076}, {1440000, 1512000}, {0, 0}};
  for (const auto& r : rows) EXPECT_EQ(MemAllocatedSize(r.asked), r.allocated) << r.asked;
  for (const auto& r : rows) {
    if (r.asked == 0) continue;
    uint8_t* p = nullptr;
    ASSERT_EQ(MemAlloc(p, r.asked), 0);
    EXPECT_EQ(MemEntryAt(0).Size, r.allocated);
    MemFree(p);
  }
}

TEST_F(MemoryTest, RefusedRequestsGiveTheirCodesOutsideFramesAndRaiseInside) {
  uint8_t* p = nullptr;
  const int32_t max = std::numeric_limits<int32_t>::max();
  // 1.05 x these sizes does not fit a signed 32-bit count: refused, never wrapped.
  for (int32_t size : {0, -5, max, max / 21 * 20 + 20}) {
    EXPECT_EQ(MemAlloc(p, size), kMemInvalidRequest) << size;
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(CurrentErrClass(), 5);
    EXPECT_EQ(CurrentErrCode(), 5);
  }
  EXPECT_THROW(Monitored([&] { MemAlloc(p, 0); }), EMon);
  try {
    Monitored([&] { MemAlloc(p, 0); });
  } catch (const EMon& e) {
    EXPECT_STREQ(e.what(), "Invalid memory request.");
  }
}

TEST_F(MemoryTest, LargestRepresentableRequestIsAcceptedBySizeRule) {
  // 2,045,222,520 x 1.05 = 2,147,483,646: still a signed 32-bit count.
  EXPECT_EQ(MemAllocatedSize(2045222520), 2147483648LL);  // raised to a multiple of 4: too big
  EXPECT_EQ(MemAllocatedSize(2045222516), 2147483644LL);
}

TEST_F(MemoryTest, BlockBytesAreAProductComputedWideOrMinusOne) {
  const int64_t max = std::numeric_limits<int32_t>::max();
  const struct {
    int64_t a, b, c;
    int32_t bytes;
  } rows[] = {
      {3, 2, 3, 18},
      {640, 480, 3, 921600},
      {0, 480, 3, 0},
      {640, 0, 3, 0},
      {5, 5, 0, 0},
      {-1, 5, 3, -1},
      {-1, -5, 3, -1},   // two negative sizes make no positive count
      {5, 5, -1, -1},
      {0, -1, 1, -1},    // a negative size counts before a zero one
      {max, 1, 1, static_cast<int32_t>(max)},
      {max + 1, 1, 1, -1},
      {65536, 32768, 1, -1},       // 2^31: one past the range, not wrapped to a negative count
      {65535, 32768, 1, 2147450880},
      {46341, 46341, 1, -1},
      {46340, 46340, 1, 2147395600},
      {1 << 20, 1 << 20, 1 << 20, -1},  // 2^60 would still fit 64 bits; 2^20 x 2^20 already fails
      {int64_t{1} << 40, int64_t{1} << 40, 2, -1},  // so no product is ever formed beyond 32 bits
      {2045222520, 1, 1, 2045222520},  // the tracker's margin is not this count's concern
  };
  for (const auto& r : rows) {
    EXPECT_EQ(MemBlockBytes(r.a, r.b, r.c), r.bytes) << r.a << " x " << r.b << " x " << r.c;
  }
  EXPECT_EQ(MemBlockBytes(1064), 1064);
  EXPECT_EQ(MemBlockBytes(12, 5), 60);
}

TEST_F(MemoryTest, SecondAllocationOfTheSameVariableResizesInPlaceOfTheEntry) {
  uint8_t* p = nullptr;
  MemAlloc(p, 10);
  std::memcpy(p, "abcdefghij", 10);
  MemAlloc(p, 5000000);
  EXPECT_EQ(MemCount(), 1);
  EXPECT_EQ(MemMaxCount(), 1);
  EXPECT_EQ(std::memcmp(p, "abcdefghij", 10), 0);
  EXPECT_EQ(MemEntryAt(0).Size, 5250000);
  MemAlloc(p, 3);
  EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
  MemFree(p);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(MemoryTest, StringBlockIsReplacedOnResize) {
  char* s = nullptr;
  MemAllocStr(s, 16);
  EXPECT_EQ(MemEntryAt(0).Name.substr(0, 2), "S:");
  MemAllocStr(s, 64);
  EXPECT_EQ(MemCount(), 1);
  EXPECT_EQ(MemEntryAt(0).Size, 68);
  MemFree(s);
}

TEST_F(MemoryTest, EntryNames) {
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  uint8_t* c = nullptr;
  MemAlloc(a, 4);
  MemAlloc(b, 4, 1234567);
  MemAlloc(c, 4, 7, "(ImgAlloc):");
  EXPECT_EQ(MemEntryAt(0).Name, "C:Handle #0:0");
  EXPECT_EQ(MemEntryAt(1).Name, "C:Handle #1:1,234,567");
  EXPECT_EQ(MemEntryAt(2).Name, "C:(ImgAlloc)::7");
  MemFree(a);
  MemFree(b);
  MemFree(c);
}

TEST_F(MemoryTest, FreeMovesTheLastEntryIntoTheHole) {
  uint8_t* p[3] = {};
  for (auto& q : p) MemAlloc(q, 4);
  MemFree(p[0]);
  EXPECT_EQ(p[0], nullptr);
  EXPECT_EQ(MemCount(), 2);
  EXPECT_EQ(MemEntryAt(0).Data, p[2]);
  EXPECT_EQ(MemEntryAt(0).Owner, static_cast<const void*>(&p[2]));
  MemFree(p[1]);
  MemFree(p[2]);
}

TEST_F(MemoryTest, FreeOfNilOrUntrackedDoesNothing) {
  uint8_t* none = nullptr;
  MemFree(none);
  uint8_t local[4];
  uint8_t* untracked = local;
  MemFree(untracked);
  EXPECT_EQ(untracked, local);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(MemoryTest, StaleVariableNeverReleasesAnotherOwnersBlock) {
  // After a failed frame, `stale` still holds the address of its released block. Whatever
  // address the allocator gives the next owner, freeing the stale variable leaves it alone.
  uint8_t* stale = nullptr;
  try {
    Monitored([&] {
      MemAlloc(stale, 64);
      MonError(7, 6);
    });
  } catch (const EMon&) {
  }
  ASSERT_NE(stale, nullptr);
  EXPECT_FALSE(MemAllocated(stale));
  uint8_t* other = nullptr;
  MemAlloc(other, 64);
  // Make the worst case certain: the other owner holds exactly the stale address.
  const MemEntry& entry = MemEntryAt(0);
  const_cast<MemEntry&>(entry).Data = stale;
  void* realBlock = other;
  other = stale;
  EXPECT_TRUE(MemAllocated(other));
  EXPECT_FALSE(MemAllocated(stale));
  MemFree(stale);
  EXPECT_EQ(MemCount(), 1);
  EXPECT_NE(stale, nullptr);
  const_cast<MemEntry&>(entry).Data = realBlock;
  other = static_cast<uint8_t*>(realBlock);
  MemFree(other);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(MemoryTest, SwapExchangesAddressesAndSizesNotOwners) {
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  MemAlloc(a, 10);
  MemAlloc(b, 100);
  uint8_t* oldA = a;
  uint8_t* oldB = b;
  MemSwap(a, b);
  EXPECT_EQ(a, oldA);  // the variables are not touched
  EXPECT_EQ(MemEntryAt(0).Data, oldB);
  EXPECT_EQ(MemEntryAt(0).Size, 108);
  EXPECT_EQ(MemEntryAt(0).Owner, static_cast<const void*>(&a));
  std::swap(a, b);  // what the caller does next
  MemFree(a);
  MemFree(b);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(MemoryTest, SwapWithAnUntrackedVariableFails) {
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  MemAlloc(a, 10);
  try {
    MemSwap(a, b);
    ADD_FAILURE() << "no exception";
  } catch (const EMon& e) {
    EXPECT_STREQ(e.what(), "Memory manager fault.");
  }
  EXPECT_EQ(MemEntryAt(0).Data, a);
  MemFree(a);
}

TEST_F(MemoryTest, ReleaseFromAnIndexAtOrAboveTheCountReleasesNothing) {
  uint8_t* a = nullptr;
  MemAlloc(a, 4);
  MemReleaseFrom(1);
  MemReleaseFrom(5);
  EXPECT_EQ(MemCount(), 1);
  MemReleaseFrom(0);
  EXPECT_EQ(MemCount(), 0);
  EXPECT_NE(a, nullptr);  // the owner's variable keeps its value
}

TEST_F(MemoryTest, FullTableRefusesTheNextBlock) {
  std::vector<uint8_t*> blocks(kMemMaxEntries, nullptr);
  for (auto& b : blocks) ASSERT_EQ(MemAlloc(b, 1), 0);
  uint8_t* extra = nullptr;
  EXPECT_EQ(MemAlloc(extra, 1), kMemTableFull);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(ErrorText(5, kMemTableFull), "Fatal memory manager error.");
  // A resize of an existing block still works with a full table.
  EXPECT_EQ(MemAlloc(blocks[0], 100), 0);
  for (auto& b : blocks) MemFree(b);
  EXPECT_EQ(MemMaxCount(), kMemMaxEntries);
}

TEST_F(MemoryTest, LargeBlocksAreReusedAfterRelease) {
  uint8_t* p = nullptr;
  MemAlloc(p, 8 << 20);
  uint8_t* first = p;
  MemFree(p);
  MemAlloc(p, 7 << 20);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(p, first);
#endif
  MemFree(p);
  (void)first;
}

TEST_F(MemoryTest, AKeptBlockIsNotHandedOutWhereItWouldStandMostlyEmpty) {
  // A 6 MB request must not take a kept 20 MB block: the next resize to the same size would
  // move the contents out of it again, on every call.
  uint8_t* big = nullptr;
  MemAlloc(big, 20 << 20);
  MemFree(big);
  uint8_t* p = nullptr;
  MemAlloc(p, 6 << 20);
  p[0] = 42;
  uint8_t* const placed = p;
  MemAlloc(p, 6 << 20);
  EXPECT_EQ(p, placed);
  EXPECT_EQ(p[0], 42);
  MemFree(p);
}

}  // namespace
}  // namespace velmora
