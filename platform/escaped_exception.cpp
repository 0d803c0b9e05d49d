// The text of an escaped exception.
#include "platform/escaped_exception.h"

namespace platform {

std::string EscapedExceptionText(const std::exception_ptr& exception) {
  if (!exception) return std::string();
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

}  // namespace platform
