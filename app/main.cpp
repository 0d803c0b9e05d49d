// The windowed program weather-fix: `weather-fix [LOG]` opens the window, with LOG in the
// source box when given.
#include "app/start_up.h"

int main(int argc, char** argv) { return RunWindowedProgram(argc, argv); }
