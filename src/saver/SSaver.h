// The screen-saver host: the command line and the mode dispatch, the input watch, the preview
// window, and the password and system-settings operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "platform/Input.h"
#include "platform/System.h"

namespace velmora {

struct QscrData;
using QscrProc = void (*)(QscrData& data);

// The host record of one run.
struct QscrData {
  std::string CommandLine;
  int32_t Reserved = 0;
  WindowId ParentWindow = 0;
  WindowId PreviewWindow = 0;
  int32_t PreviewWidth = 0;
  int32_t PreviewHeight = 0;
  Canvas* PaintDC = nullptr;  // the canvas of the paint being served, during that paint only
  std::unique_ptr<KeyboardDevice> Keyboard;
  std::unique_ptr<MouseDevice> Mouse;
  int32_t MouseX = 0;
  int32_t MouseY = 0;
  QscrProc OnSaver = nullptr;
  QscrProc OnPreviewInit = nullptr;
  QscrProc OnPreviewPaint = nullptr;
  QscrProc OnPreviewDone = nullptr;
  QscrProc OnConfigure = nullptr;
  QscrProc OnChangePassword = nullptr;
  QscrProc OnInstall = nullptr;
  // A close request reached the program while a mode ran on this record: the running show or
  // preview ends at its next check, and the record is freed once the dispatch has returned.
  bool EndRequested = false;
};

// The movement along one axis between two polls that counts as activity is above this.
constexpr int32_t kMouseThreshold = 16;

// Set by every ScrCreate: the system is of the Windows 95/98 family.
extern bool ScrIsWin9x;

// ---- Record and dispatch ------------------------------------------------------------------

// Creates the record for a command line and opens the keyboard and the mouse bound to `window`.
QscrData* ScrCreate(WindowId window, const std::string& text);
// Releases the devices and the record, and sets `data` to nil; nil does nothing.
void ScrFree(QscrData*& data);
void ScrSetOnSaver(QscrData& data, QscrProc proc);
void ScrSetOnPreviewInit(QscrData& data, QscrProc proc);
void ScrSetOnPreviewPaint(QscrData& data, QscrProc proc);
void ScrSetOnPreviewDone(QscrData& data, QscrProc proc);
void ScrSetOnConfigure(QscrData& data, QscrProc proc);
void ScrSetOnChangePassword(QscrData& data, QscrProc proc);
void ScrSetOnInstall(QscrData& data, QscrProc proc);

// The mode letter after the first "/" (or, without one, the first "-"), in upper case, and the
// first run of digits after it (32-bit, wrapping). No switch gives 'C' and 0.
void ScrParseCommandLine(const std::string& text, char& mode, int32_t& number);
// Runs the mode the command line asks for; a second call while one runs returns at once.
void ScrDispatch(QscrData& data);
bool ScrDispatchActive();
// Asks the mode running on the record to end: the show stops at its next input check, the
// preview's loop ends. The record itself stays valid until the caller frees it.
void ScrRequestEnd(QscrData& data);
bool ScrEndRequested(const QscrData& data);

// ---- Input watch --------------------------------------------------------------------------

void ScrInitKeyboard(QscrData& data, WindowId window);
void ScrInitMouse(QscrData& data, WindowId window);
void ScrReadKeyboard(QscrData& data, KeyTable& state);
void ScrReadMouse(QscrData& data, MouseState& state);
// The lowest key code that is down, or QUndefined.
int32_t ScrFirstKey(QscrData& data);
// More than 16 units along either axis since the previous read, or any button down.
bool ScrMouseActivity(QscrData& data);
// Forgets the movement made so far.
void ScrResetMouse(QscrData& data);

// ---- Preview ------------------------------------------------------------------------------

// Runs the preview child window inside ParentWindow until the parent goes away.
void ScrPreview(QscrData& data);
// The record the preview window serves.
QscrData* ScrPreviewRecord();

// ---- Password and system settings ---------------------------------------------------------

bool ScrPasswordOK(WindowId window);
bool ScrPasswordInUse();
bool ScrVerifyPassword(WindowId window);
void ScrChangePassword(WindowId window);
void ScrInstall(const std::string& path);
void SetWallpaper(const std::string& path);

namespace detail {
// Forgets the process-wide input system and guards; for tests.
void ResetHostForTests();
}  // namespace detail

}  // namespace velmora
