// Ready signals for whoever drives the program from outside (the end-to-end tests, scripts):
// when the environment variable VELMORA_READY_FILE names a file, the X11 adapter appends one
// line to it at each moment worth waiting for, so that a driver never has to guess with a
// sleep. Without the variable nothing is written. The lines (docs/linux.md):
//   form-shown                    the main window is shown and its loop runs
//   panel <text>                  the settings dialog's panel shows <text>
//   show-window                   the full-screen show window is on the screen
//   messages                      the show handled its pending window messages (once before
//                                 the first picture, then after each picture's wipe)
//   polls <n>                     the input watch read the keyboard for the nth time (noted
//                                 at the first read and at every tenth)
//   mouse-read <dx> <dy> <b>      a read of the mouse found movement or buttons down (b)
//   decode <width> <height>       a picture of that size begins to decode (its header is read)
//   menu <x> <y>                  a popup menu is open at the screen point
//   menu-done <id>                it closed (0 = nothing chosen)
//   box <title>                   a message box is open
//   box-done                      it closed
//   root-background <path>        the root window's background now shows the picture
//   preview-window <id>           the preview's child window exists
//   preview-paint                 the preview window was painted
//   form-closed                   the main window closed; the program ends
#pragma once

#include <string>

namespace velmora::x11 {

// Appends one line (a newline is added); nothing when the variable is not set.
void Ready(const std::string& line);
// Whether lines are written at all (to skip building them).
bool ReadyWanted();

}  // namespace velmora::x11
