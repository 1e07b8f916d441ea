/*
 * Gives the module handle of the program's own executable file.
 */
#include "platform/win32/Win32Api.h"

namespace velmora::win32 {

HINSTANCE ProgramInstance() { return GetModuleHandleA(nullptr); }

}  // namespace velmora::win32
