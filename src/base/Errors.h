// Monitor frames and the error catalogue: the one way routines of the image library and the
// runtime support fail. A monitored routine opens a frame, runs its body in one catch block
// whose handler calls MonFail, and closes the frame with MonLeave; a failed frame releases what
// it acquired and its caller receives one EMon.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/ErrorCatalogue.h"

namespace velmora {

// The one exception class of the in-house library; its message is the catalogued text of the
// first error.
class EMon : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using CleanupRoutine = void (*)();

struct MonFrame {
  int32_t MemMark = 0;
  int32_t FileMark = 0;
  bool Raised = false;
  bool Detached = false;
  int32_t ErrClass = 0;
  int32_t ErrCode = 0;
  CleanupRoutine Cleanup = nullptr;
};

constexpr int32_t kMonMaxFrames = 256;

void MonEnter(bool detached = false);
void MonFail();  // call only from an exception handler
void MonLeave();
void MonError(int32_t errClass, int32_t errCode, const std::string& message = {});
void MonAbort();
void MonWarning(int32_t warnClass, int32_t warnCode);
void ClearError();
void ClearWarning();
// Registers a routine run once if the current frame fails, before its resources are released.
void MonSetCleanup(CleanupRoutine routine);

// The catalogued text of an error (the rows are in ErrorCatalogue.def).
std::string ErrorText(int32_t errClass, int32_t errCode);

// Runs `body` as a monitored routine: frame opened, body in one catch block, frame closed.
// A failure inside reaches the caller as one EMon.
template <typename Body>
void Monitored(Body&& body) {
  MonEnter();
  try {
    body();
  } catch (...) {
    MonFail();
  }
  MonLeave();
}

// Read access to the monitor's process-wide state.
int32_t MonDepth();
const MonFrame& MonFrameAt(int32_t number);  // 1 .. MonDepth()
int32_t CurrentErrClass();
int32_t CurrentErrCode();
const std::string& ErrMessage();
int32_t CurrentWarnClass();
int32_t CurrentWarnCode();
int32_t MonFailCount();
bool MonIsBusy();
bool MonIsDisabled();

// The name used for "the module" in the description of a caught exception.
void MonSetModuleName(const std::string& name);

namespace detail {
// MonBusy is also set by the trace writer while it writes a line.
bool SetMonBusy(bool busy);  // returns the previous value
// Puts every piece of monitor state back to its start values; for tests.
void ResetMonitorForTests();
}  // namespace detail

}  // namespace velmora
