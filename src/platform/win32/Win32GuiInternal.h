// What the Windows main window and the GUI port share; private to the adapter's GUI.
#pragma once

#include <exception>

#include "platform/win32/Win32Gui.h"

namespace velmora::win32::detail {

constexpr UINT kUmStartup = 0x08D2;  // WM_USER + 1234

// The GUI port of the running program: the window procedures find it here.
extern Win32Gui* g_gui;

// Runs an event of the core from a window procedure; nothing the core raises may cross the
// system's frames, so what gets here is reported as the framework reports it.
template <typename Body>
void Shielded(Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (g_gui != nullptr) g_gui->ReportError(e.what());
  } catch (...) {
    if (g_gui != nullptr) g_gui->ReportError("Unknown error.");
  }
}

}  // namespace velmora::win32::detail
