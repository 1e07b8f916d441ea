// The shell's display utilities: message boxes titled with the application's title, and the
// colour depth of a device.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Graphics.h"

namespace velmora {

void WarnBox(const std::string& text);  // OK button, warning icon
void InfoBox(const std::string& text);  // OK button, information icon
int32_t BitsPerPixel(Canvas& canvas);   // colour bits per pixel, planes not multiplied in

}  // namespace velmora
