// The windowed program weather-fix.exe: `weather-fix [LOG]` opens the window, with LOG in
// the source box when given.
#include <windows.h>

#include "app/win32/start_up.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  return RunWindowedProgram(showCommand);
}
