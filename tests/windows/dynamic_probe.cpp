// A program that uses the C++ runtime, for the imports check to see it import its DLL.
#include <iostream>
#include <string>

int main(int argc, char**) { std::cout << std::to_string(argc) << '\n'; }
