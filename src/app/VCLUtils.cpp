/*
 * Thin wrappers over the GUI port: message boxes titled with the application's title, and the
 * canvas's bits per pixel passed straight through.
 */
#include "app/VCLUtils.h"

#include "platform/Platform.h"

namespace velmora {

void WarnBox(const std::string& text) {
  Gui().ApplicationMessageBox(text, Gui().ApplicationTitle(), kMbOk | kMbIconWarning);
}

void InfoBox(const std::string& text) {
  Gui().ApplicationMessageBox(text, Gui().ApplicationTitle(), kMbOk | kMbIconInformation);
}

int32_t BitsPerPixel(Canvas& canvas) { return canvas.BitsPerPixel(); }

}  // namespace velmora
