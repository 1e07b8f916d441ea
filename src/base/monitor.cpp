// Monitor frames: one frame stack and one current error for the process.
#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "base/Basic.h"
#include "base/Errors.h"
#include "base/WinUtils.h"
#include "platform/Platform.h"

namespace velmora {
namespace {

// State for the whole process. busy stops nested error reporting from recording or clearing
// errors. disabled makes the monitor calls do nothing while a cleanup routine or a release runs.
struct MonitorState {
  // Indexed by depth, so the frame at depth d is frames[d]; kMonMaxFrames + 1 slots allow depth
  // 256.
  std::array<MonFrame, kMonMaxFrames + 1> frames{};  // [1 .. 256]; [0] is never used
  int32_t depth = 0;
  int32_t errClass = 0;
  int32_t errCode = 0;
  std::string errMessage;
  int32_t warnClass = 0;
  int32_t warnCode = 0;
  bool busy = false;
  bool disabled = false;
  // Counts the MonFail calls since the outermost frame was entered or since the last MonLeave. A
  // value above 1 means inner frames were abandoned without their own MonLeave.
  int32_t failCount = 0;
  std::string moduleName = "velmora";
};

MonitorState& M() {
  static MonitorState state;
  return state;
}

// The top frame; at depth 0 this is the unused slot 0.
MonFrame& Current() { return M().frames[static_cast<size_t>(M().depth)]; }

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                              std::free);
  // Falls back to the raw type name when demangling fails. unique_ptr frees the buffer the
  // demangler returns.
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The run-time description of the exception being handled: its type, the module, and its
// message ended by a full stop unless it is empty or already ends with one.
std::string DescribeCurrentException() {
  std::string type = "unknown exception";
  std::string message;
  if (const std::type_info* info = abi::__cxa_current_exception_type()) {
    type = Demangle(info->name());
  }
  if (std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrows the active exception only to read its message; a non-std exception leaves the
      // message empty.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
  }
  std::string text = "Exception " + type + " in module " + M().moduleName + ".\n" + message;
  if (!message.empty() && message.back() != '.') text += '.';
  // Capped at 1024 characters.
  if (text.size() > 1024) text.resize(1024);
  return text;
}

// The routine is copied, run with the monitor disabled, and then cleared, so it runs at most once
// for each frame.
void MonRunCleanup() {
  MonFrame& frame = Current();
  if (frame.Cleanup == nullptr) return;
  CleanupRoutine routine = frame.Cleanup;
  M().disabled = true;
  try {
    routine();
  } catch (...) {
    // A failing clean-up must not disturb the failure being handled.
  }
  frame.Cleanup = nullptr;
  M().disabled = false;
}

// Releases the blocks and files acquired since the frame was entered. The marks are counts taken
// at MonEnter, so the entries at those indices and above are the frame's own. busy and disabled
// keep any MonError reached during the release from recording or raising.
void MonRelease() {
  if (M().disabled || M().depth == 0) return;
  const bool wasBusy = M().busy;
  M().disabled = true;
  M().busy = true;
  const MonFrame& frame = Current();
  try {
    MemReleaseFrom(frame.MemMark);
    FileReleaseFrom(frame.FileMark);
  } catch (...) {
    // Ends the release silently; the rest stays for the leak report.
  }
  M().busy = wasBusy;
  M().disabled = false;
}

[[noreturn]] void MonOverflow() {
  ErrorBox("Fatal error: internal monitoring overflow.");
  RuntimeShutdown();
  Sys().ExitProcess(1);
  std::abort();  // the port ends the process; this only satisfies the compiler
}

}  // namespace

void MonEnter(bool detached) {
  MonitorState& m = M();
  if (m.disabled) return;
  // At depth kMonMaxFrames one more enter ends the process.
  if (m.depth == kMonMaxFrames) MonOverflow();
  MonFrame& frame = m.frames[static_cast<size_t>(m.depth + 1)];
  frame = MonFrame{};
  // failCount is reset only when the outermost frame is entered.
  if (m.depth == 0) m.failCount = 0;
  frame.MemMark = MemCount();
  frame.FileMark = FileCount();
  frame.Detached = detached;
  m.depth++;
  // A new frame starts with no current error and no warning.
  ClearError();
  ClearWarning();
}

void MonFail() {
  MonitorState& m = M();
  if (m.disabled) return;
  m.failCount++;
  // Only the first failure of a frame is recorded. Later calls, and failures after an error is
  // already set or after MonError has raised in this frame, only add to failCount. A call at depth
  // 0 also only counts.
  if (m.depth == 0 || m.errClass != 0 || m.errCode != 0 || Current().Raised) return;
  MonRunCleanup();
  MonRelease();
  m.errClass = kErrClassException;
  m.errCode = kErrCodeException;
  m.errMessage = DescribeCurrentException();
  MonFrame& frame = Current();
  frame.ErrClass = kErrClassException;
  frame.ErrCode = kErrCodeException;
  frame.Raised = true;
  TraceError("!", kErrClassException, kErrCodeException, 0);
}

void MonLeave() {
  MonitorState& m = M();
  if (m.disabled || m.depth == 0) return;
  if (m.failCount > 1) {
    // Frames whose routines raised from inside their handlers never reached their own
    // MonLeave; fold them into the frame that stands for them. The failure is carried over
    // whole, so that the frame that stands for them fails visibly after releasing.
    int32_t k = m.depth - m.failCount + 1;
    if (k < 1) k = 1;
    const MonFrame& top = Current();
    MonFrame& folded = m.frames[static_cast<size_t>(k)];
    folded.ErrClass = top.ErrClass;
    folded.ErrCode = top.ErrCode;
    folded.Raised = folded.Raised || top.Raised;
    m.depth = k;
  }
  // Cleanup and release run only for a frame that holds an error.
  if (Current().ErrClass != 0 && Current().ErrCode != 0) {
    MonRunCleanup();
    MonRelease();
  }
  // The frame is copied because the depth drops on the next line.
  const MonFrame p = Current();
  m.depth--;
  m.failCount = 0;
  m.errClass = p.ErrClass;
  m.errCode = p.ErrCode;
  // A detached frame leaves its error as the current one, but neither passes it outward nor raises
  // it.
  if (p.Detached) return;
  if (m.depth >= 1) {
    MonFrame& outer = Current();
    outer.ErrClass = p.ErrClass;
    outer.ErrCode = p.ErrCode;
    outer.Raised = p.Raised;
  }
  // A raised failure is thrown again as EMon at every frame that is not detached, so it climbs
  // until a detached frame or the outermost frame is left.
  if (p.ErrClass != 0 && p.ErrCode != 0 && p.Raised) throw EMon(ErrorText(p.ErrClass, p.ErrCode));
}

// The busy guard makes calls reached from TraceError's own file writes return at once. An error is
// recorded even outside a frame, but it raises only inside a frame that has not already raised.
void MonError(int32_t errClass, int32_t errCode, const std::string& message) {
  MonitorState& m = M();
  if (m.busy) return;
  m.busy = true;
  if (errClass != 0 && errCode != 0) {
    m.errClass = errClass;
    m.errCode = errCode;
    if (!message.empty()) m.errMessage = message;
    TraceError("!", errClass, errCode, 0);
    TraceContextClear();
  }
  m.busy = false;
  // Uses the flags after busy is cleared: disabled, depth 0, a zero part, or a frame that already
  // raised all stop here with the error only recorded.
  if (m.disabled || m.depth == 0 || errClass == 0 || errCode == 0 || Current().Raised) return;
  MonFrame& frame = Current();
  frame.ErrClass = errClass;
  frame.ErrCode = errCode;
  MonRunCleanup();
  MonRelease();
  Current().Raised = true;
  throw EMon(ErrorText(errClass, errCode));
}

void MonAbort() {
  MonitorState& m = M();
  if (m.disabled) return;
  if (m.depth >= 1 && !Current().Raised) Current().Raised = true;
  // Throws even at depth 0, with an empty message.
  throw EMon("");
}

void MonWarning(int32_t warnClass, int32_t warnCode) {
  if (warnClass != 0 && warnCode != 0) {
    M().warnClass = warnClass;
    M().warnCode = warnCode;
    TraceError("?", warnClass, warnCode, 0);
  } else {
    ClearWarning();
  }
}

void ClearError() {
  // Skipped while busy, so releases and trace writes do not wipe the error being recorded.
  if (M().busy) return;
  M().errClass = 0;
  M().errCode = 0;
}

void ClearWarning() {
  M().warnClass = 0;
  M().warnCode = 0;
}

void MonSetCleanup(CleanupRoutine routine) {
  if (M().depth >= 1) Current().Cleanup = routine;
}

int32_t MonDepth() { return M().depth; }
const MonFrame& MonFrameAt(int32_t number) { return M().frames.at(static_cast<size_t>(number)); }
int32_t CurrentErrClass() { return M().errClass; }
int32_t CurrentErrCode() { return M().errCode; }
const std::string& ErrMessage() { return M().errMessage; }
int32_t CurrentWarnClass() { return M().warnClass; }
int32_t CurrentWarnCode() { return M().warnCode; }
int32_t MonFailCount() { return M().failCount; }
bool MonIsBusy() { return M().busy; }
bool MonIsDisabled() { return M().disabled; }
void MonSetModuleName(const std::string& name) { M().moduleName = name; }

namespace detail {

// Returns the earlier value so the caller can restore it.
bool SetMonBusy(bool busy) {
  const bool previous = M().busy;
  M().busy = busy;
  return previous;
}

void ResetMonitorForTests() {
  const std::string moduleName = M().moduleName;
  M() = MonitorState{};
  // The module name is kept across the reset.
  M().moduleName = moduleName;
}

}  // namespace detail
}  // namespace velmora
