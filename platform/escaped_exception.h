// What the top-level handler of each window side says of an exception that escaped a
// command: the exception's own text, or a fixed one where it carries none.
#pragma once

#include <exception>
#include <string>

namespace platform {

// what() of a std::exception, as its bytes (the program's own UTF-8 or ASCII, or the
// system's local encoding: the side decodes it); "Unknown exception" for anything else.
// Nothing for no exception.
std::string EscapedExceptionText(const std::exception_ptr& exception);

}  // namespace platform
