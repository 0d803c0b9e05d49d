// What the command line says, and how a dive's texts reach a terminal line.
#include "app/cli_output.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/cli.h"
#include "platform/cp1250.h"
#include "platform/file_identity.h"

namespace cli {

MessagesToStream::MessagesToStream(std::ostream& err)
    : previous_(SetHlaskaPresenter([&err](const std::string& text, HlaskaKind kind) {
        err << platform::Cp1250ToUtf8(HlaskaLookFor(kind).caption) << ": "
            << platform::Cp1250ToUtf8(text) << '\n'
            << std::flush;
        // Nobody can press a button here; the answer is the one the dialog offers first.
        return HlaskaLookFor(kind).defaultResult;
      })) {}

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
  return CliExitFailure;
}

std::string Summary(const FixCounts& counts) {
  return "Ponoru: " + std::to_string(counts.dives) +
         ", pocasi 2 -> 3: " + std::to_string(counts.cloudyToFoggy) +
         ", pocasi 3 -> 2: " + std::to_string(counts.foggyToCloudy);
}

int Finish(std::ostream& out, std::ostream& err) {
  out.flush();
  if (out) return CliExitDone;
  err << ProgramName << ": nelze zapsat vystup\n";
  return CliExitFailure;
}

void SayProblem(std::ostream& err, const platform::FileProblem& problem, std::string_view what) {
  err << ProgramName << ": " << problem.name.string() << ": " << what << problem.reason << '\n';
}

void SayRepairedBefore(std::ostream& err, const std::string& log, const RepeatQuestion& question) {
  err << ProgramName << ": " << log
      << ": ponoru uz opravenych timto programem: " << question.repairedBefore << " (naposledy "
      << RepairDateText(question.when) << "), novych: " << question.newDives
      << "; log zustava, jak byl (--again opravi vse znovu, --only-new jen nove)\n";
}

void SayNotSynced(std::ostream& err, const platform::FileProblem& problem) {
  const std::string name = problem.name.string();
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
  date.erase(date.find_last_not_of(' ') + 1);
  const std::string_view after = WeatherName(newWeather);
  return CellText(view.diveNumberText) + "  " + date + "  " + CellText(view.textA) + "  " +
         CellText(view.textB) + "  " + CellText(view.weatherText) + " \u2192 " + CellText(after) +
         '\n';
}

}  // namespace cli
