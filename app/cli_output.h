// What the command line says: its messages on standard error, the repair's summary and the
// dry run's lines, and the core's Windows-1250 texts made fit for one cell of a line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/fix_weather.h"
#include "dive_log/dive_text.h"
#include "message_dialog/hlaska.h"
#include "platform/file_services.h"

namespace cli {

inline constexpr const char* ProgramName = "weather-fix-cli";

// Routes ShowHlaska to a stream while it lives, then puts the previous presenter back.
class MessagesToStream {
 public:
  explicit MessagesToStream(std::ostream& err);
  ~MessagesToStream();
  MessagesToStream(const MessagesToStream&) = delete;
  MessagesToStream& operator=(const MessagesToStream&) = delete;

 private:
  HlaskaPresenter previous_;
};

// Routes ShowHlaska to `lines` while it lives, one "caption: text" each, so that a batch
// can say a log's messages beside its summary line; then puts the previous presenter back.
class MessagesToLines {
 public:
  explicit MessagesToLines(std::vector<std::string>& lines);
  ~MessagesToLines();
  MessagesToLines(const MessagesToLines&) = delete;
  MessagesToLines& operator=(const MessagesToLines&) = delete;

 private:
  HlaskaPresenter previous_;
};

int ExitStatusOf(FixOutcome outcome);

// A file name as output shows it: as it is where it needs nothing, else quoted as GNU
// tools quote it for a shell (`ls --quoting-style=shell-escape` in a UTF-8 locale), so that
// a name stays on its line, its bytes can be typed back, and the output stays UTF-8:
// 'a b', "it's", 'new'$'\n''line.LOG', ''$'\351\377'. What is escaped: the control
// characters (U+0000 to U+001F, U+007F to U+009F), the separators U+2028 and U+2029, and
// every byte that is not part of UTF-8 (surrogates and overlong forms included); any other
// character, assigned or not, is shown as itself. On Windows, where '\\' parts a path and
// a POSIX shell's specials mean nothing, only a name with one of these is quoted.
std::string QuotedName(std::string_view name);
std::string QuotedPath(const std::filesystem::path& name);

// "Ponoru: N, pocasi 2 -> 3: N, pocasi 3 -> 2: N"
std::string Summary(const FixCounts& counts);

// Whether the output failed because its reader went away (a closed pipe); empty: never.
using ReaderGoneCheck = std::function<bool()>;

// Output that is the command's whole product must have reached its stream: CliExitDone if
// it did, else CliExitFailure, said in a message unless its reader went away (`| head -1`
// took what it wanted: nobody is there to be told, and the shell sees the status).
int Finish(std::ostream& out, std::ostream& err, const ReaderGoneCheck& readerGone);

// "weather-fix-cli: NAME: " `what` REASON on a line of its own.
void SayProblem(std::ostream& err, const platform::FileProblem& problem, std::string_view what);

// A log whose dives this program repaired before, on standard error in one line: how many,
// when last, how many are new, and the options that repair it anyway.
void SayRepairedBefore(std::ostream& err, const std::string& log, const RepeatQuestion& question);

// A repair whose folder could not be synced, on standard error: that it may not have
// reached the disk, the system's reason, and how to look.
void SayNotSynced(std::ostream& err, const platform::FileProblem& problem);

// A failed outcome on standard error: its message, then the failure noted (`failure`) or,
// for a source the loader passed over, why it could not be opened. With a `lead` (a batch's
// "weather-fix-cli: NAME: "), both lines begin with it, and it names the file of the reason.
void SayFailure(std::ostream& err, FixOutcome outcome, const std::string& source,
                std::optional<platform::FileProblem> failure, std::string_view lead = {});

// Windows-1250 text of a dive as UTF-8 for one cell of a line of output: every control
// character (U+0000 to U+001F, U+007F to U+009F) becomes one space, so that a text stays in
// its cell and a dive on its line.
std::string CellText(std::string_view cp1250);
template <std::size_t N>
std::string CellText(const FixedText<N>& fixed) {
  return CellText(fixed.view());
}

// One line of a dry run for a dive the repair would change, in UTF-8: its number, its date,
// its two place texts and the weather before and after, two blanks apart. The date's
// trailing blank is dropped; an empty text leaves its place empty.
std::string PreviewLine(const ponorTxt& view, std::uint8_t newWeather);

}  // namespace cli
