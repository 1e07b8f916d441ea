// The trace file: an append-only diagnostic log, off unless switched on.
#include <vector>

#include "base/Basic.h"
#include "base/Errors.h"
#include "base/internal.h"
#include "platform/Platform.h"

namespace velmora {
namespace {

// Context names pushed beyond this many are dropped.
constexpr size_t kMaxContext = 256;

struct TraceState {
  bool enabled = false;
  bool pathSet = false;
  std::string path;
  std::vector<std::string> context;
};

TraceState& S() {
  static TraceState state;
  return state;
}

}  // namespace

bool TraceEnabled() { return S().enabled; }
void SetTraceEnabled(bool on) { S().enabled = on; }

// The platform is asked for the path only once, unless SetTracePath has set it first.
const std::string& TracePath() {
  if (!S().pathSet) {
    S().path = Sys().TraceFilePath();
    S().pathSet = true;
  }
  return S().path;
}

void SetTracePath(const std::string& path) {
  S().path = path;
  S().pathSet = true;
}

void TraceWrite(const std::string& line) {
  if (!S().enabled) return;
  // While the line is written, failures of the trace file itself record nothing and a warning
  // from closing it writes no nested record.
  const bool wasBusy = detail::SetMonBusy(true);
  // Tracing is switched off during the write, so trace calls reached from the file routines return
  // at once instead of recursing.
  S().enabled = false;
  const std::string savedName = CurrentFileName();
  int32_t handle = 0;
  if (TextOpen(handle, TracePath(), OpenAppend) == kFileOk) {
    if (TextWriteLine(handle, line) == kFileOk) TextClose(handle);
  }
  // The saved name is put back, so error texts keep naming the caller's file and not the trace
  // file.
  detail::SetCurrentFileName(savedName);
  S().enabled = true;
  detail::SetMonBusy(wasBusy);
}

// Each error record is the kind with class, code and text, then a line with the context path and
// number, then the memory and disk reports.
void TraceError(const std::string& kind, int32_t errClass, int32_t errCode, int32_t number) {
  if (!S().enabled) return;
  TraceWrite(kind + NumToStr(errClass, 0) + ":" + NumToStr(errCode, 0) + ";\"" +
             ErrorText(errClass, errCode) + "\"");
  // ContextPath joins the pushed names with colons; MonError clears them after each error it
  // records.
  TraceWrite("@" + ContextPath() + ";" + NumToStr(number, 0));
  TraceMemory();
  TraceDisk("c:\\");
}

// Splits the text at CR LF and writes one "#" record per line. A trailing CR LF adds no empty
// record, but an empty line inside the text gives a bare "#".
void TraceComment(const std::string& text) {
  if (!S().enabled) return;
  std::string rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    TraceWrite("#" + rest.substr(0, end));
    rest = end == std::string::npos ? std::string() : rest.substr(end + 2);
  }
}

void TraceMemory() {
  if (!S().enabled) return;
  try {
    MemoryStatus m;
    // A failed query writes nothing.
    if (!Sys().QueryMemory(m)) return;
    TraceWrite("#Physical memory:");
    TraceWrite("#  total: " + NumToStr(m.totalPhys / 1024, 100) + "k, free: " +
               NumToStr(m.availPhys / 1024, 100) + "k");
    TraceWrite("#Swap memory:");
    TraceWrite("#  total: " + NumToStr(m.totalPageFile / 1024, 100) + "k, free: " +
               NumToStr(m.availPageFile / 1024, 100) + "k");
  } catch (...) {
    // The report ends silently.
  }
}

void TraceDisk(const std::string& drive) {
  if (!S().enabled) return;
  try {
    DiskSpace d;
    // A failed query writes nothing.
    if (!Sys().QueryDisk(drive, d)) return;
    TraceWrite("#Drive " + drive);
    TraceWrite("#  total: " + NumToStr(d.totalKiB, 100) + "k, free: " + NumToStr(d.freeKiB, 100) +
               "k");
  } catch (...) {
    // The report ends silently.
  }
}

std::string ContextPath() {
  std::string path;
  for (size_t i = 0; i < S().context.size(); ++i) {
    if (i > 0) path += ":";
    path += S().context[i];
  }
  return path;
}

// Pushes beyond kMaxContext are dropped silently, so only the first 256 names appear.
void TraceContextPush(const std::string& name) {
  if (S().context.size() < kMaxContext) S().context.push_back(name);
}

void TraceContextClear() { S().context.clear(); }

}  // namespace velmora
