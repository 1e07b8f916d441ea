// What the tracked memory and files do when the allocator or the file system fails: the code
// each failure reports, what stays tracked, and that warnings never raise.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"

namespace velmora {
namespace {

using test::Raised;
using test::TempDir;

// Checks what the memory and file trackers do when a call fails on purpose: each test arms one of
// the counters in `faults` just before the call that should fail, then checks the returned code,
// the current error or warning class and code, and what stays in the tracked tables. Outside a
// `Monitored` frame a failure only returns its code. Inside one, an error raises, and the frame
// releases what it took, while things taken before the frame stay. A failed release or close only
// warns, so `Raised` gives "(none)". `dir` holds the files the tests write and read back.
class TrackerFailureTest : public test::PlatformTest {
 protected:
  detail::InjectedFaults& faults = detail::FaultsForTests();
  TempDir dir;
};

TEST_F(TrackerFailureTest, NewBlockRefusedByTheAllocatorLeavesTheVariableAndTheTable) {
  uint8_t untracked[4];
  // The refusal is checked both from a null pointer and from a pointer to untracked stack memory;
  // in each case `p` keeps its starting value and nothing is added to the table.
  for (uint8_t* start : {static_cast<uint8_t*>(nullptr), untracked}) {
    uint8_t* p = start;
    faults.allocations = 1;
    EXPECT_EQ(MemAlloc(p, 100), kMemAllocFault);
    EXPECT_EQ(p, start);
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(CurrentErrClass(), 5);
    EXPECT_EQ(CurrentErrCode(), 1);
  }
  // Inside a frame it raises, and the frame gives back what it took before.
  uint8_t* before = nullptr;
  uint8_t* inside = nullptr;
  uint8_t* refused = nullptr;
  // Allocated before the frame, so it outlives it: two blocks are tracked when the refusal raises,
  // the frame frees `inside`, `refused` was never added, and one entry is left.
  MemAlloc(before, 8);
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                MemAlloc(inside, 8);
                faults.allocations = 1;
                MemAlloc(refused, 8);
              });
            }),
            "Memory allocation fault.");
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(MemCount(), 1);
  EXPECT_TRUE(MemAllocated(before));
  MemFree(before);
}

TEST_F(TrackerFailureTest, ResizeRefusedByTheAllocatorLeavesTheBlockAndItsEntry) {
  for (MemKind kind : {MemKind::Plain, MemKind::String}) {
    char* p = nullptr;
    // The entry is made with owner data 3 and name "mine", so the checks below can show that the
    // refused resize, which passes 9 and "other", changes none of its fields.
    ASSERT_EQ(MemAlloc(p, 10, 3, "mine", kind), 0);
    std::memcpy(p, "abcdefghij", 10);
    const MemEntry before = MemEntryAt(0);
    char* const block = p;

    faults.allocations = 1;
    // `p` is not null, so this is a resize, and its refusal reports the reallocation fault rather
    // than the allocation one.
    EXPECT_EQ(MemAlloc(p, 5000, 9, "other", kind), kMemReallocFault);
    EXPECT_EQ(p, block);
    EXPECT_EQ(std::memcmp(p, "abcdefghij", 10), 0);
    ASSERT_EQ(MemCount(), 1);
    EXPECT_EQ(MemEntryAt(0).Data, before.Data);
    EXPECT_EQ(MemEntryAt(0).Owner, before.Owner);
    EXPECT_EQ(MemEntryAt(0).Size, before.Size);
    EXPECT_EQ(MemEntryAt(0).Name, before.Name);
    EXPECT_EQ(CurrentErrCode(), 3);

    // A block from before the frame survives the frame the refusal fails.
    EXPECT_EQ(Raised([&] {
                Monitored([&] {
                  faults.allocations = 1;
                  // Even the size of the entry must stay the old one, and the block stays tracked,
                  // after the frame fails.
                  MemAlloc(p, 5000, 0, {}, kind);
                });
              }),
              "Memory reallocation fault.");
    EXPECT_EQ(p, block);
    EXPECT_TRUE(MemAllocated(p));
    EXPECT_EQ(MemEntryAt(0).Size, before.Size);
    MemFree(p);
  }
}

TEST_F(TrackerFailureTest, FailedReleaseWarnsAndDropsTheEntryWithoutRaising) {
  uint8_t* p = nullptr;
  uint8_t* q = nullptr;
  MemAlloc(p, 8);
  MemAlloc(q, 8);
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                faults.releases = 1;
                MemFree(p);
                EXPECT_EQ(CurrentWarnClass(), 5);
                EXPECT_EQ(CurrentWarnCode(), 4);
              });
            }),
            "(none)");
  // Although the release failed, the variable is nulled and its entry dropped; the entry left is
  // `q`'s, which records the variable's address as its owner.
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(MemCount(), 1);
  EXPECT_EQ(MemEntryAt(0).Owner, static_cast<const void*>(&q));

  // The release of a failing frame goes on past the block it could not release.
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                MemAlloc(a, 8);
                MemAlloc(b, 8);
                faults.releases = 1;
                // The raise makes the frame release `a` and `b`; one release fails, yet both
                // entries go, leaving only `q`.
                MonError(7, 6);
              });
            }),
            "Cannot initialize image function.");
  EXPECT_EQ(MemCount(), 1);
  MemFree(q);
}

TEST_F(TrackerFailureTest, FailedReleaseIsNamedInTheTrace) {
  const std::string trace = dir.Write("trace.txt", "");
  SetTracePath(trace);
  SetTraceEnabled(true);
  sys.memoryQueryFails = true;
  sys.diskQueryFails = true;
  uint8_t* p = nullptr;
  MemAlloc(p, 8, 0, "Buffer");
  faults.releases = 1;
  // The warning is written to the trace, followed by a line naming the entry by its name "Buffer";
  // the trace's lines end in CR LF.
  MemFree(p);
  SetTraceEnabled(false);
  EXPECT_EQ(dir.Read("trace.txt"),
            "?5:4;\"Memory could not be deallocated.\"\r\n"
            "@;0\r\n"
            "#MemFree failed with: C:Buffer:0\r\n");
  EXPECT_EQ(MemCount(), 0);
  EXPECT_EQ(p, nullptr);
}

TEST_F(TrackerFailureTest, FailedWriteKeepsTheFileOpenAndTracked) {
  int32_t h = 0;
  ASSERT_EQ(TextOpen(h, dir.File("out.txt"), OpenCreate), 0);
  faults.writes = 1;
  // The write fails with class 6, code 4, but the handle stays open and tracked.
  EXPECT_EQ(TextWriteLine(h, "lost"), kFileWriteFault);
  EXPECT_EQ(CurrentErrClass(), 6);
  EXPECT_EQ(CurrentErrCode(), 4);
  ASSERT_EQ(FileCount(), 1);
  EXPECT_EQ(FileIdAt(0), h);

  // Inside a frame it raises; the file, opened before the frame, stays.
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                faults.writes = 1;
                TextWriteLine(h, "lost too");
              });
            }),
            "Cannot write to file.");
  ASSERT_EQ(FileCount(), 1);
  EXPECT_EQ(FileIdAt(0), h);
  // Neither failed line reached the file; only this one is there, ended by CR LF.
  EXPECT_EQ(TextWriteLine(h, "kept"), 0);
  TextClose(h);
  EXPECT_EQ(dir.Read("out.txt"), "kept\r\n");
}

TEST_F(TrackerFailureTest, WriteToAFullDeviceFails) {
  // Writes to /dev/full fail because the device reports no space, though opening it succeeds.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  int32_t h = 0;
  ASSERT_EQ(TextOpen(h, "/dev/full", OpenAppend), 0);
  // A real write failure, not an injected one, gives the same code and keeps the file tracked
  // until it is closed.
  EXPECT_EQ(TextWriteLine(h, "no room"), kFileWriteFault);
  EXPECT_EQ(FileCount(), 1);
  TextClose(h);
  EXPECT_EQ(FileCount(), 0);
}

TEST_F(TrackerFailureTest, FailedCloseWarnsAndDropsTheEntryWithoutRaising) {
  int32_t h = 0;
  int32_t other = 0;
  ASSERT_EQ(TextOpen(h, dir.File("a.txt"), OpenCreate), 0);
  ASSERT_EQ(TextOpen(other, dir.File("b.txt"), OpenCreate), 0);
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                faults.closes = 1;
                TextClose(h);
                EXPECT_EQ(CurrentWarnClass(), 6);
                EXPECT_EQ(CurrentWarnCode(), 8);
              });
            }),
            "(none)");
  ASSERT_EQ(FileCount(), 1);
  EXPECT_EQ(FileIdAt(0), other);
  // The handle is gone: nothing is written through it any more.
  EXPECT_EQ(TextWriteLine(h, "x"), 0);

  // The release of a failing frame goes on past the file it could not close.
  int32_t c = 0;
  int32_t d = 0;
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                TextOpen(c, dir.File("c.txt"), OpenCreate);
                TextOpen(d, dir.File("d.txt"), OpenCreate);
                faults.closes = 1;
                // As with memory, the frame closes `c` and `d`; one close fails, both entries
                // still go, and `other` is left.
                MonError(7, 6);
              });
            }),
            "Cannot initialize image function.");
  ASSERT_EQ(FileCount(), 1);
  EXPECT_EQ(FileIdAt(0), other);
  TextClose(other);
}

}  // namespace
}  // namespace velmora
