// The show inside a window that another program gives and watches: XScreenSaver's display
// modes. It draws what the full-screen show draws (the same pictures and order, wipes,
// mirroring, caption, delay) at the size of that window, which the GUI port reports as the
// screen. The other program watches the input and ends the show with ScrRequestEnd, so this
// show takes no single-instance marker (one per monitor is the normal case), opens no menu or
// box, moves no cursor and writes no setting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Gui.h"
#include "saver/SSaver.h"

namespace velmora {

// Runs the show in `image` until an end request reaches `scr`. `delay`: seconds per picture
// (brought into 2..30), or 0 for config.ini's. A data folder that is missing or holds no
// picture, or an error that ends the show, leaves one line of text on the black window until
// the end request (the other program shows no boxes, and a display mode that ended early would
// only be started again); `report` hears the line once it is on the window, for a log.
void RunWindowShow(ImageControl& image, QscrData& scr, int32_t delay,
                   const std::function<void(const std::string&)>& report);

// The lines for a data folder that is not there (empty: none set) and for one without pictures.
std::string NoFolderLine(const std::string& folder);
std::string NoPicturesLine(const std::string& folder);

}  // namespace velmora
