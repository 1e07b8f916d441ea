// The Windows headers as the adapter includes them. The port has operations whose names the
// headers turn into macros (MessageBox -> MessageBoxA, ...); those macros are dropped here so that
// the adapter overrides the port's names, and the adapter calls the A functions by their names.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0500
#endif

#include <windows.h>
#include <shellapi.h>

#undef CreateSemaphore
#undef MessageBox
#undef OpenSemaphore
#undef TextOut

#include <cstdint>

#include "platform/System.h"

namespace velmora::win32 {

// Window handles travel through the port as 32-bit numbers; Windows keeps handles within 32
// significant bits on both architectures so that 32-bit and 64-bit programs can share them.
inline HWND ToHwnd(WindowId id) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(id)); }
inline WindowId FromHwnd(HWND h) { return static_cast<WindowId>(reinterpret_cast<uintptr_t>(h)); }

// The program's module, as every class registration and DirectInput need it.
HINSTANCE ProgramInstance();

}  // namespace velmora::win32
