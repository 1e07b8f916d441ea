// The host record, the command line and the mode dispatch.
#include "base/Basic.h"
#include "platform/Platform.h"
#include "saver/SSaver.h"
#include "saver/internal.h"

namespace velmora {

// Rewritten by every ScrCreate from the platform family; ScrPasswordOK and ScrChangePassword do
// nothing beyond returning unless it is true.
bool ScrIsWin9x = false;

namespace {

// The input system is created at most once per process: the first ScrCreate tries, and later
// records reuse that result, even a failed one, until ResetHostForTests clears both flags.
bool g_inputSystemTried = false;
bool g_inputSystem = false;
// Set while ScrDispatch runs, so that a dispatch reached from inside a running mode returns at
// once.
bool g_dispatching = false;

}  // namespace

namespace detail {

bool InputSystemExists() { return g_inputSystem; }

void ResetHostForTests() {
  g_inputSystemTried = false;
  g_inputSystem = false;
  g_dispatching = false;
  ScrIsWin9x = false;
  ResetPreviewForTests();
}

}  // namespace detail

// Opening the devices needs the input system, so it is tried before ScrInitKeyboard and
// ScrInitMouse; without it both device pointers stay empty.
QscrData* ScrCreate(WindowId window, const std::string& text) {
  ScrIsWin9x = Sys().Family() == PlatformFamily::Windows9x;
  auto* data = new QscrData;
  data->CommandLine = text;
  if (!g_inputSystemTried) {
    g_inputSystemTried = true;
    g_inputSystem = Input().CreateInputSystem();
  }
  ScrInitKeyboard(*data, window);
  ScrInitMouse(*data, window);
  return data;
}

void ScrFree(QscrData*& data) {
  if (data == nullptr) return;
  delete data;  // releases the text and both devices
  data = nullptr;
}

void ScrSetOnSaver(QscrData& data, QscrProc proc) { data.OnSaver = proc; }
void ScrSetOnPreviewInit(QscrData& data, QscrProc proc) { data.OnPreviewInit = proc; }
void ScrSetOnPreviewPaint(QscrData& data, QscrProc proc) { data.OnPreviewPaint = proc; }
void ScrSetOnPreviewDone(QscrData& data, QscrProc proc) { data.OnPreviewDone = proc; }
void ScrSetOnConfigure(QscrData& data, QscrProc proc) { data.OnConfigure = proc; }
void ScrSetOnChangePassword(QscrData& data, QscrProc proc) { data.OnChangePassword = proc; }
void ScrSetOnInstall(QscrData& data, QscrProc proc) { data.OnInstall = proc; }

// Example: "/p 1234" gives 'P' and 1234, "-s" gives 'S' and 0, and a lone "/" at the end leaves
// 'C'. The first "/" is taken before any "-", wherever each stands.
void ScrParseCommandLine(const std::string& text, char& mode, int32_t& number) {
  mode = 'C';
  number = 0;
  size_t p = text.find('/');
  if (p == std::string::npos) p = text.find('-');
  if (p == std::string::npos) return;
  ++p;
  if (p < text.size()) {
    const char c = text[p];
    mode = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  ++p;
  auto digit = [&text](size_t at) { return text[at] >= '0' && text[at] <= '9'; };
  while (p < text.size() && !digit(p)) ++p;
  // 32-bit arithmetic that wraps, no sign: the number is a window handle.
  uint32_t value = 0;
  while (p < text.size() && digit(p)) {
    // Example: "/p 4294967297" wraps to 1; a value above 2147483647 becomes negative in the cast
    // below.
    value = value * 10u + static_cast<uint32_t>(text[p] - '0');
    ++p;
  }
  number = static_cast<int32_t>(value);
}

void ScrDispatch(QscrData& data) {
  if (g_dispatching) return;
  g_dispatching = true;
  // Clears the flag on every way out, an exception from a handler included, so that a later
  // dispatch is not refused.
  struct Guard {
    ~Guard() { g_dispatching = false; }
  } guard;

  char mode = 'C';
  int32_t number = 0;
  ScrParseCommandLine(data.CommandLine, mode, number);
  switch (mode) {
    case 'A':
      if (data.OnChangePassword != nullptr) {
        data.ParentWindow = static_cast<WindowId>(number);
        data.OnChangePassword(data);
      }
      break;
    case 'D':
      if (data.OnInstall != nullptr) data.OnInstall(data);
      break;
    case 'P':
      if (data.OnPreviewPaint != nullptr) {
        data.ParentWindow = static_cast<WindowId>(number);
        // A zero handle, from a missing or non-numeric number, starts no preview.
        if (data.ParentWindow != 0) ScrPreview(data);
      }
      break;
    case 'S':
      if (data.OnSaver != nullptr) data.OnSaver(data);
      break;
    default:  // C, L and anything else
      if (data.OnConfigure != nullptr) {
        data.ParentWindow = Gui().FindWindowByTitle("Display Properties");
        data.OnConfigure(data);
      }
      break;
  }
}

bool ScrDispatchActive() { return g_dispatching; }

// Only a preview's loop is woken by a quit message. The show sees the flag at its next check.
void ScrRequestEnd(QscrData& data) {
  data.EndRequested = true;
  if (ScrPreviewRecord() == &data) Gui().PostQuit();
}

bool ScrEndRequested(const QscrData& data) { return data.EndRequested; }

}  // namespace velmora
