// What weather-fix-cli writes to standard error, UTF-8, one line each: the message dialog's
// two texts as "caption: text", and the repair's outcomes; in a batch (--in-place) each line
// said of a log begins with its name (OfLog). Tests of the program build the standard error
// they expect from these.
#pragma once

#include <cstddef>
#include <string>

namespace testlog::cli {

inline const std::string ReadError = "Chyba: Chyba p\u0159i \u010dten\u00ed dat\n";
inline const std::string WriteError = "Chyba: Chyba p\u0159i z\u00e1pisu dat\n";
inline const std::string NoFiles = "Nejsou uvedeny soubory s ponory k oprave\n";
inline const std::string CannotOpen = "Nelze otevrit puvodni soubor\n";
inline const std::string CannotWrite = "Nelze zapsat opraveny soubor\n";

// `lines` as a batch says them of the log `name`: each after "weather-fix-cli: NAME: ".
inline std::string OfLog(const std::string& name, const std::string& lines) {
  std::string said;
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    const std::size_t next = end == std::string::npos ? lines.size() : end + 1;
    said += "weather-fix-cli: " + name + ": " + lines.substr(start, next - start);
    start = next;
  }
  return said;
}

}  // namespace testlog::cli
