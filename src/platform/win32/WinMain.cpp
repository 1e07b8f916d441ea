// Program entry of velmora.scr: the Win32 ports, then the application until its main form has
// closed. The DirectInput object goes with the ports, after the application's own end steps.
#include "platform/win32/Win32Api.h"

#include "app/wMain.h"
#include "platform/win32/Win32Platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int code = 0;
  {
    velmora::win32::Win32Platform platform;
    code = velmora::RunApplication();
  }
  return code;
}
