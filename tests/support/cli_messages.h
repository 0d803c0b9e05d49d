// What weather-fix-cli writes to standard error, UTF-8, one line each: the message dialog's
// two texts as "caption: text", and the repair's outcomes. Tests of the program build the
// standard error they expect from these.
#pragma once

#include <string>

namespace testlog::cli {

inline const std::string ReadError = "Chyba: Chyba p\u0159i \u010dten\u00ed dat\n";
inline const std::string WriteError = "Chyba: Chyba p\u0159i z\u00e1pisu dat\n";
inline const std::string NoFiles = "Nejsou uvedeny soubory s ponory k oprave\n";
inline const std::string CannotOpen = "Nelze otevrit puvodni soubor\n";
inline const std::string CannotWrite = "Nelze zapsat opraveny soubor\n";

}  // namespace testlog::cli
