// What every fuzz target shares: the fake platform installed once, and the rule that one input
// leaves the tracked memory and file tables, and the monitor, exactly as it found them.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/Basic.h"
#include "base/Errors.h"
#include "platform/fake/FakePlatform.h"

namespace velmora::fuzz {

inline fake::FakePlatform& Platform() {
  static fake::FakePlatform platform;
  return platform;
}

// Fails the run (libFuzzer keeps the input as a crash) when the tables or the monitor changed.
class TablesUnchanged {
 public:
  TablesUnchanged() : mem_(MemCount()), files_(FileCount()), depth_(MonDepth()) {}
  ~TablesUnchanged() {
    if (MemCount() != mem_ || FileCount() != files_ || MonDepth() != depth_) {
      std::fprintf(stderr, "velmora fuzz: tracked tables changed over one input: blocks %d -> %d, files %d -> %d, "
                   "frames %d -> %d\n", mem_, MemCount(), files_, FileCount(), depth_, MonDepth());
      std::abort();
    }
  }
  TablesUnchanged(const TablesUnchanged&) = delete;
  TablesUnchanged& operator=(const TablesUnchanged&) = delete;

 private:
  int32_t mem_;
  int32_t files_;
  int32_t depth_;
};

// The fake logs every call; a long run would otherwise grow them without end.
inline void ForgetLogs() {
  fake::FakePlatform& p = Platform();
  p.graphics.calls.clear();
  p.graphics.dibDraws.clear();
  p.graphics.texts.clear();
  p.graphics.dibRowReads.clear();
  p.system.calls.clear();
  p.system.sleeps.clear();
  p.gui.menus.clear();
  p.gui.menuAnswers.clear();
  p.gui.cursorMoves.clear();
}

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "velmora fuzz: %s\n", what);
  std::abort();
}

}  // namespace velmora::fuzz
