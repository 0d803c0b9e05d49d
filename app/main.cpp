// The windowed program weather-fix. It reads no command line.
#include "app/start_up.h"

int main(int, char** argv) { return RunWindowedProgram(argv[0]); }
