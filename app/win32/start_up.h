// Start-up of the windowed program on Win32: the modules, the two windows, the presenters
// that route the core's messages and cursor to them, and the message loop.
#pragma once

#include <windows.h>

// The whole windowed program, `weather-fix [LOG]`: opens the window with LOG, when given,
// in the source box, runs the message loop until the main window is closed, releases the
// loaded log and gives the exit code. More than one argument is a usage error: a line on
// standard error and exit status 2, and no window.
int RunWindowedProgram(int showCommand);
