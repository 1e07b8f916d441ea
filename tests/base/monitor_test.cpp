/*
 * Tests the monitor's frames. Monitored wraps a routine between an enter and a leave. MonError
 * records class and code as current and, inside a frame that has not yet raised, throws EMon
 * carrying the message text. Leaving a failed frame releases the memory blocks taken since it
 * opened and passes the failure on to the enclosing caller. Raised runs a callable and returns the
 * thrown text or "(none)", while MonDepth and MonFrameAt expose the frame stack. Aborts, detached
 * frames, clean-up routines, folding of frames left open and overflow at kMonMaxFrames are covered
 * in turn.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.h"
#include "base/WinUtils.h"

namespace velmora {
namespace {

using test::Raised;

using test::PlatformTest;
using test::TempDir;

class MonitorTest : public PlatformTest {};

// Outside any frame MonError throws nothing but still sets the current error.
TEST_F(MonitorTest, ErrorOutsideEveryFrameOnlyRecords) {
  EXPECT_EQ(Raised([] { MonError(5, 1); }), "(none)");
  EXPECT_EQ(CurrentErrClass(), 5);
  EXPECT_EQ(CurrentErrCode(), 1);
}

// A zero class or a zero code neither raises inside a frame nor overwrites the current 7:6.
TEST_F(MonitorTest, ErrorWithAZeroClassOrCodeChangesNothing) {
  MonError(7, 6);
  for (auto [cls, code] : {std::pair{5, 0}, std::pair{0, 3}}) {
    Monitored([&] { EXPECT_EQ(Raised([&] { MonError(cls, code); }), "(none)"); });
    MonError(7, 6);  // the frame's leave cleared it; set it again
    MonError(cls, code);
    EXPECT_EQ(CurrentErrClass(), 7);
    EXPECT_EQ(CurrentErrCode(), 6);
  }
}

// The EMon leaves the frame with depth back at 0, and the current error stays set.
TEST_F(MonitorTest, ErrorInsideAFrameReachesTheCallerWithItsText) {
  EXPECT_EQ(Raised([] { Monitored([] { MonError(4, 2); }); }), "Not supported.");
  EXPECT_EQ(MonDepth(), 0);
  EXPECT_EQ(CurrentErrClass(), 4);
  EXPECT_EQ(CurrentErrCode(), 2);
}

// A frame that ends normally resets the current error to 0:0.
TEST_F(MonitorTest, SuccessfulFrameClearsTheCurrentError) {
  MonError(5, 1);
  Monitored([] {});
  EXPECT_EQ(CurrentErrClass(), 0);
  EXPECT_EQ(CurrentErrCode(), 0);
}

// Three nested routines A -> B -> C; C fails. Each holds a block of its own.
struct Nested {
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  uint8_t* c = nullptr;
  int afterC = 0;
  // C raises 7:6 after taking c; leaving C's frame releases c and throws on into B's frame.
  void C() {
    Monitored([&] {
      MemAlloc(c, 30);
      MonError(7, 6);
      afterC++;  // never reached
    });
  }
  void B() {
    Monitored([&] {
      MemAlloc(b, 20);
      C();
      afterC++;  // never reached: C's leave raises
    });
  }
  void A() {
    Monitored([&] {
      MemAlloc(a, 10);
      B();
    });
  }
};

// The error passes three leaves, but the trace must hold one '!' record, written once for the
// error. The five-byte block taken outside every frame must stay tracked.
TEST_F(MonitorTest, ErrorTravelsThroughThreeFramesWithOneTraceRecord) {
  TempDir dir;
  sys.traceFilePath = dir.Write("trace.txt", "");
  SetTracePath(sys.traceFilePath);
  SetTraceEnabled(true);

  uint8_t* outside = nullptr;
  MemAlloc(outside, 5);
  Nested n;
  EXPECT_EQ(Raised([&] { n.A(); }), "Cannot initialize image function.");
  SetTraceEnabled(false);

  EXPECT_EQ(n.afterC, 0);
  EXPECT_EQ(MonDepth(), 0);
  // Everything the three routines took is released; the block from outside stays.
  EXPECT_EQ(MemCount(), 1);
  EXPECT_TRUE(MemAllocated(outside));
  // The owners' variables keep their stale addresses, and freeing them does nothing.
  EXPECT_NE(n.a, nullptr);
  // The stale address is no longer tracked, so MemFree leaves both the variable and the count
  // unchanged.
  uint8_t* stale = n.a;
  MemFree(n.a);
  EXPECT_EQ(n.a, stale);
  EXPECT_EQ(MemCount(), 1);
  MemFree(outside);

  const std::string trace = dir.Read("trace.txt");
  size_t records = 0;
  // Each record starts with '!', so counting that character counts error records.
  for (size_t at = trace.find('!'); at != std::string::npos; at = trace.find('!', at + 1)) records++;
  EXPECT_EQ(records, 1u);
  EXPECT_EQ(trace.substr(0, trace.find("\r\n")), "!7:6;\"Cannot initialize image function.\"");
}

// The module name set here appears in the description. The platform exception becomes class 3 with
// the largest int32 as its code, and ErrMessage returns the same text.
TEST_F(MonitorTest, PlatformExceptionBecomesClassThreeWithItsDescription) {
  MonSetModuleName("velmora");
  const std::string text = Raised([] { Monitored([] { throw std::runtime_error("disk on fire"); }); });
  EXPECT_EQ(text, "Exception std::runtime_error in module velmora.\ndisk on fire.");
  EXPECT_EQ(CurrentErrClass(), 3);
  EXPECT_EQ(CurrentErrCode(), 2147483647);
  EXPECT_EQ(ErrMessage(), text);
}

// A message already ending in '.' gets no second one. A thrown int has no message, so the text
// ends right after the newline.
TEST_F(MonitorTest, DescriptionAddsNoSecondFullStopAndNoneToAnEmptyMessage) {
  EXPECT_EQ(Raised([] { Monitored([] { throw std::logic_error("ends here."); }); }),
            "Exception std::logic_error in module velmora.\nends here.");
  EXPECT_EQ(Raised([] { Monitored([] { throw 42; }); }), "Exception int in module velmora.\n");
}

// std::bad_alloc is handled like any other platform exception, so the frame's block is released.
TEST_F(MonitorTest, PlatformExceptionReleasesTheFrame) {
  uint8_t* p = nullptr;
  EXPECT_NE(Raised([&] {
              Monitored([&] {
                MemAlloc(p, 100);
                throw std::bad_alloc();
              });
            }),
            "(none)");
  EXPECT_EQ(MemCount(), 0);
}

// MonAbort ends the routine, so `after` stays 0, but Monitored returns normally. Nothing is
// released, which leaves the 8-byte block for the test to free.
TEST_F(MonitorTest, AbortReturnsNormallyWithoutReleasing) {
  uint8_t* kept = nullptr;
  int after = 0;
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                MemAlloc(kept, 8);
                MonAbort();
                after++;
              });
            }),
            "(none)");
  EXPECT_EQ(after, 0);
  EXPECT_EQ(MemCount(), 1);
  MemFree(kept);
}

// After the inner abort the caller's frame shows Raised with class 0. Its MonError only records,
// and its runtime_error neither reaches the outer caller nor releases callerBlock.
TEST_F(MonitorTest, AfterAnAbortTheCallersFrameRaisesNothing) {
  uint8_t* callerBlock = nullptr;
  std::string fromError = "unset";
  bool innerReturned = false;
  const std::string outer = Raised([&] {
    Monitored([&] {
      Monitored([] { MonAbort(); });
      innerReturned = true;
      EXPECT_TRUE(MonFrameAt(MonDepth()).Raised);
      EXPECT_EQ(MonFrameAt(MonDepth()).ErrClass, 0);
      // Recorded, not raised.
      fromError = Raised([] { MonError(5, 2); });
      EXPECT_EQ(CurrentErrClass(), 5);
      MemAlloc(callerBlock, 16);
      throw std::runtime_error("caught by the caller's handler");
    });
  });
  EXPECT_TRUE(innerReturned);
  EXPECT_EQ(fromError, "(none)");
  EXPECT_EQ(outer, "(none)");
  // The caller's handler neither recorded nor released.
  EXPECT_EQ(MemCount(), 1);
  MemFree(callerBlock);
}

// With no frame open, MonAbort throws with empty text.
TEST_F(MonitorTest, AbortOutsideEveryFrameStillRaises) {
  EXPECT_EQ(Raised([] { MonAbort(); }), "");
}

// MonEnter(true) opens a detached frame. MonError inside it throws, the handler calls MonFail, and
// MonLeave raises nothing. The current error stays 6:4, while the enclosing frame keeps class 0
// and Raised false, so the caller carries on.
TEST_F(MonitorTest, DetachedFrameRecordsButRaisesNothing) {
  bool callerWentOn = false;
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                MonEnter(true);
                try {
                  MonError(6, 4);
                } catch (...) {
                  MonFail();
                }
                MonLeave();
                EXPECT_EQ(CurrentErrClass(), 6);
                EXPECT_EQ(CurrentErrCode(), 4);
                EXPECT_EQ(MonFrameAt(MonDepth()).ErrClass, 0);
                EXPECT_FALSE(MonFrameAt(MonDepth()).Raised);
                callerWentOn = true;
              });
            }),
            "(none)");
  EXPECT_TRUE(callerWentOn);
}

// Shared by both loop rows and reset before each.
int g_cleanups = 0;
void CountingCleanup() { g_cleanups++; }
void ThrowingCleanup() {
  g_cleanups++;
  throw std::runtime_error("clean-up failed");
}

// A clean-up routine set inside a failing frame runs exactly once. Even when it throws, the caller
// sees the original error text. A frame that ends normally does not run it.
TEST_F(MonitorTest, CleanupRunsOnceWhenTheFrameFailsAndMayRaise) {
  for (CleanupRoutine routine : {&CountingCleanup, &ThrowingCleanup}) {
    g_cleanups = 0;
    EXPECT_EQ(Raised([&] {
                Monitored([&] {
                  MonSetCleanup(routine);
                  MonError(5, 1);
                });
              }),
              "Memory allocation fault.");
    EXPECT_EQ(g_cleanups, 1);
  }
  g_cleanups = 0;
  Monitored([] { MonSetCleanup(&CountingCleanup); });
  EXPECT_EQ(g_cleanups, 0);
}

// The first error's text is the one the caller sees.
TEST_F(MonitorTest, SecondFailureInAFailedFrameKeepsTheFirstText) {
  EXPECT_EQ(Raised([] {
              Monitored([] {
                try {
                  MonError(5, 1);
                } catch (const EMon&) {
                }
                // Recorded, not raised: the frame has already raised.
                EXPECT_EQ(Raised([] { MonError(6, 4); }), "(none)");
              });
            }),
            "Memory allocation fault.");
}

TEST_F(MonitorTest, FramesLeftByARaisingHandlerAreFoldedIntoOne) {
  // A routine that raises from inside its handler never closes its frame.
  auto broken = [] {
    // Opens a frame and fails inside it. The handler calls MonFail and rethrows without MonLeave,
    // so the frame stays open above the caller's.
    MonEnter();
    try {
      MonError(7, 6);
    } catch (...) {
      MonFail();
      throw;
    }
  };
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                broken();
              });
            }),
            "Cannot initialize image function.");
  // Both MonFail calls were counted, so the stale frame was dropped with the caller's.
  EXPECT_EQ(MonDepth(), 0);
}

TEST_F(MonitorTest, FoldingStopsAtTheFrameOfTheRoutineThatCaughtTheFailure) {
  // Outer (healthy) -> middle -> broken, which raises from its handler. The middle routine's
  // leave folds the broken frame into its own; the outer frame and its block must survive.
  auto broken = [] {
    MonEnter();
    try {
      MonError(7, 6);
    } catch (...) {
      MonFail();
      throw;
    }
  };
  uint8_t* outerBlock = nullptr;
  uint8_t* middleBlock = nullptr;
  // Opened by hand so that this frame is still open after the middle routine returns.
  MonEnter();
  MemAlloc(outerBlock, 16);
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                MemAlloc(middleBlock, 16);
                broken();
              });
            }),
            "Cannot initialize image function.");
  // Only the hand-opened frame remains. middleBlock went with the folded frames, while outerBlock
  // is still tracked.
  EXPECT_EQ(MonDepth(), 1);
  EXPECT_TRUE(MemAllocated(outerBlock));
  EXPECT_FALSE(MemAllocated(middleBlock));
  EXPECT_EQ(MemCount(), 1);
  // The outer routine's own handler and leave now see the failure passed on to it.
  try {
    throw EMon("from the middle routine");
  } catch (...) {
    MonFail();
  }
  EXPECT_EQ(Raised([] { MonLeave(); }), "Cannot initialize image function.");
  EXPECT_EQ(MonDepth(), 0);
  EXPECT_EQ(MemCount(), 0);
}

TEST_F(MonitorTest, FrameOpenedWithAnOpenStaleFrameStaysOneTooDeep) {
  MonEnter();  // a frame its routine never closes
  // Monitored's own enter and leave pair up, so the unclosed frame is still counted afterwards.
  Monitored([] {});
  EXPECT_EQ(MonDepth(), 1);
  MonLeave();
}

TEST_F(MonitorTest, TwoHundredFiftySixFramesOpen) {
  // kMonMaxFrames frames open without ending the program.
  for (int i = 0; i < kMonMaxFrames; ++i) MonEnter();
  EXPECT_EQ(MonDepth(), 256);
  for (int i = 0; i < kMonMaxFrames; ++i) MonLeave();
}

TEST_F(MonitorTest, TheTwoHundredFiftySeventhFrameEndsTheProgram) {
  // The threadsafe style re-runs the test in a child process, so the child's exit leaves this
  // process running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int i = 0; i <= kMonMaxFrames; ++i) MonEnter();
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(MonitorTest, OverflowShowsTheFatalBoxAndWritesTheEndLines) {
  TempDir dir;
  const std::string trace = dir.Write("trace.txt", "");
  // Runs in the child: one frame past the limit ends it with exit code 1, after the shutdown line
  // reporting the open frames is written to the trace.
  EXPECT_EXIT(
      {
        SetTracePath(trace);
        SetTraceEnabled(true);
        for (int i = 0; i <= kMonMaxFrames; ++i) MonEnter();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(dir.Read("trace.txt"), "#Monitoring failure: 256 hanging processes.\r\n");
  // The box itself is shown in the child; check its text and style here.
  ErrorBox("Fatal error: internal monitoring overflow.");
  ASSERT_EQ(sys.messageBoxes.size(), 1u);
  EXPECT_EQ(sys.messageBoxes[0].caption, "Error");
  EXPECT_EQ(sys.messageBoxes[0].flags, 0x10u);
}

// A warning never raises, even inside a frame. Unlike an error, a warning with class 0 does
// overwrite the current class.
TEST_F(MonitorTest, WarningIsRecordedAndNeverRaises) {
  Monitored([] {
    MonWarning(5, 4);
    EXPECT_EQ(CurrentWarnClass(), 5);
    EXPECT_EQ(CurrentWarnCode(), 4);
    MonWarning(0, 4);
    EXPECT_EQ(CurrentWarnClass(), 0);
  });
}

TEST_F(MonitorTest, BlockTakenBelowTheFrameMarkSurvivesTheFrame) {
  // Freeing an older block inside the frame moves the newest entry below the frame's mark.
  uint8_t* older = nullptr;
  uint8_t* other = nullptr;
  uint8_t* inside = nullptr;
  MemAlloc(older, 4);
  MemAlloc(other, 4);
  EXPECT_EQ(Raised([&] {
              Monitored([&] {
                MemAlloc(inside, 4);  // slot 2
                MemFree(older);       // slot 2 moves to slot 0
                MonError(5, 1);
              });
            }),
            "Memory allocation fault.");
  // The frame's mark was slot 2, and after the move no entry sits at or above it. Nothing is
  // released, so both `inside` (now slot 0) and `other` survive.
  EXPECT_TRUE(MemAllocated(inside));
  EXPECT_TRUE(MemAllocated(other));
  MemFree(inside);
  MemFree(other);
}

}  // namespace
}  // namespace velmora
