// What the command line says, and how a dive's texts reach a terminal line.
#include "app/cli_output.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/cli.h"
#include "platform/cp1250.h"
#include "platform/file_identity.h"

namespace cli {

// Renders outcomes, counts and dive texts as UTF-8 lines and exit numbers. The Say functions write
// straight to the error stream, while Summary and PreviewLine return strings so that the caller
// chooses where and when they appear. SayFailure looks up a missing reason through WhyNotOpened
// and prints it with SayProblem; preview and listing cells both pass through CellText. The message
// presenter is shared state, replaced for the lifetime of a MessagesToStream, whose lambda holds
// `err` by reference, so the stream must outlive the object.
MessagesToStream::MessagesToStream(std::ostream& err)
    : previous_(SetHlaskaPresenter([&err](const std::string& text, HlaskaKind kind) {
        err << platform::Cp1250ToUtf8(HlaskaLookFor(kind).caption) << ": "
            << platform::Cp1250ToUtf8(text) << '\n'
            << std::flush;
        // Nobody can press a button here; the answer is the one the dialog offers first.
        return HlaskaLookFor(kind).defaultResult;
      })) {}

// Nested instances must end in reverse order of creation, or an older presenter would be put back
// over a live one.
MessagesToStream::~MessagesToStream() { SetHlaskaPresenter(std::move(previous_)); }

MessagesToLines::MessagesToLines(std::vector<std::string>& lines)
    : previous_(SetHlaskaPresenter([&lines](const std::string& text, HlaskaKind kind) {
        lines.push_back(platform::Cp1250ToUtf8(HlaskaLookFor(kind).caption) + ": " +
                        platform::Cp1250ToUtf8(text));
        return HlaskaLookFor(kind).defaultResult;  // as on a stream: nobody can answer
      })) {}

MessagesToLines::~MessagesToLines() { SetHlaskaPresenter(std::move(previous_)); }

int ExitStatusOf(FixOutcome outcome) {
  switch (outcome) {
    case foDone: return CliExitDone;
    case foNoFiles: return CliExitUsage;
    case foCannotOpen: return CliExitCannotOpen;
    case foCannotWrite: return CliExitCannotWrite;
    case foRepairedBefore: return CliExitRepairedBefore;
  }
  // Reached only by a value outside the cases above; it counts as a failure, not as done.
  return CliExitFailure;
}

std::string Summary(const FixCounts& counts) {
  return "Ponoru: " + std::to_string(counts.dives) +
         ", pocasi 2 -> 3: " + std::to_string(counts.cloudyToFoggy) +
         ", pocasi 3 -> 2: " + std::to_string(counts.foggyToCloudy);
}

namespace {

// The character at text[at]: how many bytes it takes, and whether it is shown as itself.
// A byte that begins no UTF-8 sequence, or a sequence that is cut, overlong, a surrogate or
// past U+10FFFF, is one byte not shown.
struct NameCharacter {
  std::size_t size;
  bool shown;
};

NameCharacter CharacterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {1, lead >= 0x20 && lead != 0x7F};
  std::size_t size = 0;
  char32_t least = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) size = 2, least = 0x80, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) size = 3, least = 0x800, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) size = 4, least = 0x10000, code = lead & 0x07;
  else return {1, false};
  if (text.size() - at < size) return {1, false};
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {1, false};
    code = code << 6 | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {1, false};
  // U+0080 to U+009F are controls; the two separators end a line in some terminals.
  return {size, code > 0x9F && code != 0x2028 && code != 0x2029};
}

// A shell's own characters, which a name holding one must be quoted for. '#' and '~' are
// special only at the start, '{' and '}' only alone.
bool ShellSpecial(char c, bool first, bool alone) {
  static constexpr std::string_view always = " !\"$&'()*;<=>?[\\^`|";
  if (c == '#' || c == '~') return first;
  if (c == '{' || c == '}') return alone;
  return always.find(c) != std::string_view::npos;
}

// Whether a name with a single quote may be put in double quotes instead, which changes
// none of its characters: no character that a shell reads inside them, nor one that GNU
// tools leave out of that form.
bool KeptInDoubleQuotes(char c, bool first) {
  if (c == ' ' || c == '\'') return true;
  if (c == '#' || c == '~') return first;
  return c != '{' && c != '}' && !ShellSpecial(c, false, false);
}

// On Windows '\\' parts a path and cmd reads none of a POSIX shell's specials as one, so
// there only what would break a line or the text is quoted, in the same form as here.
#ifdef _WIN32
constexpr bool QuoteShellSpecials = false;
#else
constexpr bool QuoteShellSpecials = true;
#endif

// One byte inside $'...': a letter where C has one, else three octal digits.
void AppendEscaped(std::string& quoted, unsigned char byte) {
  static constexpr std::string_view letters = "abtnvfr";  // \a (7) to \r (13)
  quoted += '\\';
  if (byte >= 7 && byte <= 13) {
    quoted += letters[byte - 7];
  } else {
    quoted += static_cast<char>('0' + (byte >> 6));
    quoted += static_cast<char>('0' + ((byte >> 3) & 7));
    quoted += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

std::string QuotedName(std::string_view name) {
  bool needed = name.empty();
  bool escapes = false;
  bool singleQuote = false;
  bool doubleQuotable = true;
  for (std::size_t at = 0; at < name.size();) {
    const NameCharacter character = CharacterAt(name, at);
    if (!character.shown) {
      needed = escapes = true;
    } else if (character.size == 1) {
      const char c = name[at];
      needed = needed || (QuoteShellSpecials && ShellSpecial(c, at == 0, name.size() == 1));
      singleQuote = singleQuote || c == '\'';
      doubleQuotable = doubleQuotable && KeptInDoubleQuotes(c, at == 0);
    }
    at += character.size;
  }
  if (!needed) return std::string(name);
  if (singleQuote && !escapes && doubleQuotable) return '"' + std::string(name) + '"';
  // In single quotes; a run of characters not shown as themselves leaves them for $'...'
  // ("'$'" before the run, "''" after it), and a single quote is '\''.
  std::string quoted = "'";
  bool escaping = false;
  for (std::size_t at = 0; at < name.size();) {
    const NameCharacter character = CharacterAt(name, at);
    if (!character.shown) {
      if (!escaping) quoted += "'$'";
      escaping = true;
      for (std::size_t i = 0; i < character.size; ++i)
        AppendEscaped(quoted, static_cast<unsigned char>(name[at + i]));
    } else if (name[at] == '\'') {
      quoted += "'\\''";  // ends $'...' as well as '...'
      escaping = false;
    } else {
      if (escaping) quoted += "''";
      escaping = false;
      quoted.append(name.substr(at, character.size));
    }
    at += character.size;
  }
  return quoted + "'";
}

std::string QuotedPath(const std::filesystem::path& name) {
  // The bytes on POSIX systems, the UTF-8 of the system's UTF-16 on Windows.
  const std::u8string bytes = name.u8string();
  return QuotedName(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int Finish(std::ostream& out, std::ostream& err, const ReaderGoneCheck& readerGone) {
  out.flush();
  if (out) return CliExitDone;
  if (!readerGone || !readerGone()) err << ProgramName << ": nelze zapsat vystup\n";
  return CliExitFailure;
}

void SayProblem(std::ostream& err, const platform::FileProblem& problem, std::string_view what) {
  err << ProgramName << ": " << QuotedPath(problem.name) << ": " << what << problem.reason << '\n';
}

void SayRepairedBefore(std::ostream& err, const std::string& log, const RepeatQuestion& question) {
  err << ProgramName << ": " << QuotedName(log)
      << ": ponoru uz opravenych timto programem: " << question.repairedBefore << " (naposledy "
      << RepairDateText(question.when) << "), novych: " << question.newDives
      << "; log zustava, jak byl (--again opravi vse znovu, --only-new jen nove)\n";
}

void SayNotSynced(std::ostream& err, const platform::FileProblem& problem) {
  const std::string name = QuotedPath(problem.name);
  err << ProgramName << ": " << name
      << ": oprava nemusi byt na disku, slozku nelze synchronizovat (" << problem.reason
      << "); overte: " << ProgramName << " --dry-run " << name << '\n';
}

namespace {

// Why a source that the loader passed over without a word (it does not exist, or it is a
// folder) cannot be opened, in the system's words.
std::optional<platform::FileProblem> WhyNotOpened(const std::filesystem::path& source) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(source, error);
  if (error) return platform::FileProblem{source, error.message()};
  if (std::filesystem::is_directory(status))
    return platform::FileProblem{source, std::make_error_code(std::errc::is_a_directory).message()};
  return std::nullopt;
}

}  // namespace

void SayFailure(std::ostream& err, FixOutcome outcome, const std::string& source,
                std::optional<platform::FileProblem> failure, std::string_view lead) {
  err << lead << FixOutcomeMessage(outcome) << '\n';
  if (!failure && outcome == foCannotOpen)
    failure = WhyNotOpened(platform::PathFromArgument(source));
  if (!failure) return;
  if (lead.empty()) SayProblem(err, *failure, "");
  else err << lead << failure->reason << '\n';
}

std::string CellText(std::string_view cp1250) {
  const std::string text = platform::Cp1250ToUtf8(cp1250);
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      shown += ' ';
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      shown += ' ';  // U+0080 to U+009F: 0xC2 and a continuation byte of 0x80 to 0x9F
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string PreviewLine(const ponorTxt& view, std::uint8_t newWeather) {
  std::string date = CellText(view.dateText);
  // For a text of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole date
  // is erased.
  date.erase(date.find_last_not_of(' ') + 1);
  const std::string_view after = WeatherName(newWeather);
  return CellText(view.diveNumberText) + "  " + date + "  " + CellText(view.textA) + "  " +
         CellText(view.textB) + "  " + CellText(view.weatherText) + " \u2192 " + CellText(after) +
         '\n';
}

}  // namespace cli
