// The weather repair, streamed: each dive is read, repaired and written before the next is
// read, so a repair holds one block and one dive whatever the size of the log.
#include "app/fix_weather.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dive_log/dive_ring.h"  // ReleaseLog: a repair ends a loaded log as a load does
#include "app/repair_memory.h"
#include "dive_log/log_stream.h"
#include "platform/screen_cursor.h"

ponorTxt CurrentDiveText;

namespace {
constexpr std::string_view Cloudy = "obla\xE8no";  // Windows-1250, as the view names code 2
constexpr std::string_view Foggy = "mlhavo";       // as the view names code 3
constexpr std::uint8_t CloudyCode = 2;
constexpr std::uint8_t FoggyCode = 3;
}  // namespace

const char* FixOutcomeMessage(FixOutcome outcome) {
  switch (outcome) {
    case foNoFiles: return "Nejsou uvedeny soubory s ponory k oprave";
    case foCannotOpen: return "Nelze otevrit puvodni soubor";
    case foCannotWrite: return "Nelze zapsat opraveny soubor";
    case foDone: return "Hotovo";
    case foRepairedBefore: return "Ponory uz byly opraveny, log zustava, jak byl";
  }
  return "";
}

namespace {

using platform::ScreenCursor;
using platform::SetScreenCursor;

// The code a dive gets, decided by its weather name as the user reads it, not by its code.
std::uint8_t RepairedWeather(std::uint8_t weather) {
  const std::string_view name = WeatherName(weather);
  if (name == Cloudy) return FoggyCode;
  if (name == Foggy) return CloudyCode;
  return weather;
}

// The dives a first pass found repaired before, by key, with the code each has now: what a
// pass that leaves them (RepeatAnswer::OnlyNew) leaves.
using RepairedDives = std::unordered_map<DiveKey, std::uint8_t, DiveKeyHash>;

// A dive the repair changes, as the memory knows it.
struct ChangedDive {
  DiveKey key;
  std::uint8_t readCode;        // the code it had
  std::uint8_t newCode;         // the code the repair gives it
  bool repairedBefore = false;  // remembered with readCode: this program wrote it
  bool known = false;           // remembered with newCode already: nothing to record
};

// Ends a failed pass as a failed load or save ends (ShowReadFailure or ShowWriteFailure),
// and gives the problem for the report.
platform::FileProblem ShowFailure(std::string (*show)(const std::exception&),
                                  const std::filesystem::path& name,
                                  const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& what) {
    return {name, show(what)};
  }
}

bool IsSourceChange(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const platform::SourceChanged&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The target side of a pass. Its first failure is kept, and the temporary file removed at
// once, while the source is read on to its end: a damaged source wins over an unwritable
// target, as it did when the whole log was read before anything was written.
class TargetSide {
 public:
  TargetSide(const std::filesystem::path& name, platform::Backup backup,
             const platform::FileReader* source) {
    Guarded([&] { file_.emplace(name, backup, source); });
  }
  template <typename Step>
  void Write(Step&& write) {
    if (file_) Guarded([&] { write(*file_); });
  }
  void Abandon() { file_.reset(); }  // nothing reaches the target
  const std::exception_ptr& failure() const { return failure_; }
  // What the file services noted of the target; complete once it was committed.
  const std::vector<std::string>* Notes() const { return file_ ? &file_->File().Notes() : nullptr; }

 private:
  template <typename Work>
  void Guarded(Work&& work) {
    try {
      work();
    } catch (const std::exception&) {
      failure_ = std::current_exception();
      file_.reset();
    }
  }
  std::optional<LogWriter> file_;
  std::exception_ptr failure_;
};

// Adds what the file services noted of `name` to `notes`, each reason once: a log repaired
// in place is both the source and the target, and both may note the same.
void AddNotes(std::vector<platform::FileProblem>& notes, const std::filesystem::path& name,
              const std::vector<std::string>* reasons) {
  if (reasons == nullptr) return;
  for (const std::string& reason : *reasons) {
    const bool known =
        std::any_of(notes.begin(), notes.end(), [&](const platform::FileProblem& note) {
          return note.name == name && note.reason == reason;
        });
    if (!known) notes.push_back({name, reason});
  }
}

// One pass over the source: every dive read, viewed and repaired in file order, and written
// to the target when there is one. The messages, outcomes and cursor steps are those of a
// load of the whole log, its walk and its save, one after the other.
class RepairPass {
 public:
  // `leave`, when given, are dives left as they are; the memory is then not asked again.
  RepairPass(const std::filesystem::path& sourceName, const std::filesystem::path* targetName,
             const RepairOptions& options, const RepairedDives* leave = nullptr)
      : sourceName_(sourceName), targetName_(targetName), options_(options), leave_(leave) {}

  // True once Run() has ended this pass to make another that leaves the dives repaired
  // before (RepeatAnswer::OnlyNew); they are then in RepairedBefore().
  bool StartsOver() const { return startsOver_; }
  RepairedDives RepairedBefore() const {
    RepairedDives dives;
    for (const ChangedDive& dive : changed_)
      if (dive.repairedBefore) dives.emplace(dive.key, dive.readCode);
    return dives;
  }

  FixReport Run() {
    if (std::optional<FixReport> ended = Prepare()) return std::move(*ended);
    return Finish();
  }

  // Everything before the target takes the old one's place: the report when the pass ended
  // there (a failure, a log left as it was, a preview), nothing when its target waits for
  // Finish().
  std::optional<FixReport> Prepare() {
    if (!platform::FileExists(sourceName_)) return FixReport{.outcome = foCannotOpen};
    SetScreenCursor(ScreenCursor::Hourglass);
    // As a load would: an earlier log goes, and no other takes its place, so a repair never
    // holds a whole log in memory beside the one it streams.
    ReleaseLog();
    if (OpenSource()) {
      if (targetName_ != nullptr) OpenTarget();
      RepairEveryDive();
    }
    // The source stays open, and locked, until the target is in place: the save checks it
    // once more just before, and a second repair of it fails at once meanwhile.
    if (readFailure_) return ReadFailed();
    SetScreenCursor(ScreenCursor::Default);  // where the load of the whole log ended
    // Before anything is replaced: the dives this program repaired already.
    repeated_ = FindRepairedBefore();
    const RepeatAnswer answer = !repeated_     ? RepeatAnswer::Again
                                : options_.ask ? options_.ask(*repeated_)
                                               : RepeatAnswer::Leave;
    // The question's dialog leaves its arrow; the log's reading had ended with the default.
    if (repeated_) SetScreenCursor(ScreenCursor::Default);
    if (answer != RepeatAnswer::Again) {
      if (target_) target_->Abandon();
      CurrentDiveText = *view_;
      startsOver_ = answer == RepeatAnswer::OnlyNew;
      FixReport left = Report(foRepairedBefore);
      left.repairedBefore = repeated_;
      return left;
    }
    if (!target_) {
      CurrentDiveText = *view_;
      FixReport previewed = Report(foDone);
      previewed.repairedBefore = repeated_;
      return previewed;
    }
    if (options_.memory != nullptr) RememberBeforeRename();
    return std::nullopt;
  }

  // The target of a pass that Prepare() left waiting, whole, for a group to commit with
  // others; null when it failed already (Finish() says why).
  platform::FileWriter* Waiting() {
    platform::FileWriter* waiting = nullptr;
    if (target_) target_->Write([&](LogWriter& file) { waiting = &file.Ended(); });
    return waiting;
  }

  // What went wrong with this pass's records: said of a repair that was done alone, since
  // one that failed says its failure, and a log not replaced needs no record.
  const std::vector<std::string>& RecordWarnings() const { return recordWarnings_; }

  // The target put in place (or what its group's commit came to).
  FixReport Finish() {
    FixReport report = Commit();
    report.repairedBefore = repeated_;
    return report;
  }

 private:
  // Runs a step that reads the source; false, with the failure kept, when it threw.
  template <typename Step>
  bool Read(Step&& step) {
    try {
      step();
      return true;
    } catch (const std::exception&) {
      readFailure_ = std::current_exception();
      return false;
    }
  }

  bool OpenSource() {
    return Read([&] {
      source_.emplace(sourceName_);
      source_->ReadHeader(header_);
    });
  }

  // The temporary target, told the size to expect, and the header written.
  void OpenTarget() {
    target_.emplace(*targetName_, options_.backup, source_->File());
    target_->Write([&](LogWriter& file) {
      file.Reserve(source_->FileSize());
      file.WriteHeader(header_);
    });
  }

  // Every dive read, its weather repaired, the sink told, and the dive written, until the
  // last dive or the first failure to read.
  void RepairEveryDive() {
    // Room for every dive at once (a count of at most 65535): the list never moves as it
    // grows, and only what it holds is ever touched.
    if (options_.memory != nullptr) changed_.reserve(header_.diveCount);
    try {
      for (unsigned i = 0; i < header_.diveCount; ++i) {
        if (!Read([&] { source_->ReadDive(*dive_); })) return;
        RepairDive(i + 1 == header_.diveCount);
        if (target_) target_->Write([&](LogWriter& file) { file.WriteDive(*dive_); });
      }
    } catch (...) {
      // The view or the caller's sink failed, not a file: it passes on, as it did from the
      // walk over a loaded log, with the walk's cursor; the temporary file goes with the
      // pass.
      CurrentDiveText = *view_;
      SetScreenCursor(ScreenCursor::Default);
      throw;
    }
  }

  void RepairDive(bool last) {
    std::uint8_t newWeather = RepairedWeather(dive_->weather);
    if (newWeather != dive_->weather && options_.memory != nullptr) {
      const DiveKey key = KeyOfDive(*dive_);
      if (LeftAsItIs(key)) newWeather = dive_->weather;
      else changed_.push_back({.key = key, .readCode = dive_->weather, .newCode = newWeather});
    }
    const bool changed = newWeather != dive_->weather;
    if (changed) ++(newWeather == FoggyCode ? counts_.cloudyToFoggy : counts_.foggyToCloudy);
    // The whole view only where it is shown: for the sink, and for the last dive, which
    // stays in CurrentDiveText. Built for every dive, it made reading the largest log take
    // 0.13 s instead of 0.04.
    if ((changed && options_.onChange) || last) DiveToText(*dive_, *view_);
    if (changed) {
      dive_->weather = newWeather;
      if (options_.onChange) options_.onChange(*view_, newWeather);
    }
    ++counts_.dives;
  }

  // A dive this pass leaves: repaired before, and still with the code it had then.
  bool LeftAsItIs(const DiveKey& key) const {
    if (leave_ == nullptr) return false;
    const auto left = leave_->find(key);
    return left != leave_->end() && left->second == dive_->weather;
  }

  // A source that could not be read to its end: nothing reaches the target, and the view
  // stays as it was.
  FixReport ReadFailed() {
    if (target_) target_->Abandon();
    return {.outcome = foCannotOpen,
            .failure = ShowFailure(ShowReadFailure, sourceName_, readFailure_),
            .notes = SourceNotes()};
  }

  // The target put in place of the old one, as the save of a loaded log does it.
  FixReport Commit() {
    SetScreenCursor(ScreenCursor::Hourglass);  // where its save began
    std::optional<std::string> notSynced;
    target_->Write([&](LogWriter& file) { notSynced = file.Commit(); });
    if (const std::exception_ptr& failure = target_->failure()) {
      // A source changed by another program after it was read to its end, found just
      // before the rename: a failure to read, as when it is found after the last dive.
      if (IsSourceChange(failure))
        return {.outcome = foCannotOpen,
                .failure = ShowFailure(ShowReadFailure, sourceName_, failure),
                .notes = SourceNotes()};
      CurrentDiveText = *view_;
      return {.outcome = foCannotWrite,
              .counts = counts_,
              .failure = ShowFailure(ShowWriteFailure, *targetName_, failure),
              .notes = SourceNotes()};
    }
    CurrentDiveText = *view_;
    SetScreenCursor(ScreenCursor::Default);
    FixReport done = Report(foDone);
    if (notSynced) done.notSynced = platform::FileProblem{*targetName_, std::move(*notSynced)};
    AddNotes(done.notes, *targetName_, target_->Notes());
    return done;
  }

  // The question about the dives changed that this program repaired before (remembered with
  // the code they have now), marked in changed_ with those it knows already; nothing when
  // there are none, when this pass leaves them anyway, or when the target failed already.
  std::optional<RepeatQuestion> FindRepairedBefore() {
    if (options_.memory == nullptr || leave_ != nullptr || changed_.empty()) return std::nullopt;
    // A target that could not be written replaces nothing: its failure is the outcome.
    if (target_ && target_->failure()) return std::nullopt;
    std::vector<DiveKey> keys;
    keys.reserve(changed_.size());
    for (const ChangedDive& dive : changed_) keys.push_back(dive.key);
    if (options_.beforeLookup) options_.beforeLookup(keys);
    const std::vector<std::optional<RememberedDive>> found = options_.memory->Find(keys);
    RepeatQuestion question;
    for (std::size_t i = 0; i < changed_.size() && i < found.size(); ++i) {
      // The same dive repaired into another file before: the memory knows it already.
      changed_[i].known = found[i] && found[i]->code == changed_[i].newCode;
      if (!found[i] || found[i]->code != changed_[i].readCode) continue;
      changed_[i].repairedBefore = true;
      ++question.repairedBefore;
      question.when = std::max(question.when, found[i]->when);
    }
    if (question.repairedBefore == 0) return std::nullopt;
    question.newDives = changed_.size() - question.repairedBefore;
    return question;
  }

  // Once the whole target is written and before it takes the old one's place: the dives it
  // changes are remembered with their new codes, and the records are on the disk before the
  // rename (the save's hook syncs them; a batch's group once for all its logs), so that no
  // kill or power cut leaves the repaired log unremembered. Dives swapped back on purpose
  // (RepeatAnswer::Again, repaired before) get no record and keep theirs: the override is
  // this run's, and other copies of the log stay repaired.
  void RememberBeforeRename() {
    platform::FileWriter* waiting = Waiting();
    if (waiting == nullptr) return;  // a target that failed replaces nothing
    std::vector<std::pair<DiveKey, std::uint8_t>> written;
    for (const ChangedDive& dive : changed_)
      if (!dive.repairedBefore && !dive.known) written.emplace_back(dive.key, dive.newCode);
    const std::size_t warned = options_.memory->Warnings().size();
    options_.memory->Record(written, {});
    const std::vector<std::string>& warnings = options_.memory->Warnings();
    recordWarnings_.assign(warnings.begin() + static_cast<std::ptrdiff_t>(warned), warnings.end());
    RepairMemory* memory = options_.memory;
    waiting->BeforeRename([memory] { memory->Sync(); });
  }

  FixReport Report(FixOutcome outcome) const {
    return {.outcome = outcome, .counts = counts_, .notes = SourceNotes()};
  }

  std::vector<platform::FileProblem> SourceNotes() const {
    std::vector<platform::FileProblem> notes;
    if (source_ && source_->File() != nullptr)
      AddNotes(notes, sourceName_, &source_->File()->Notes());
    return notes;
  }

  const std::filesystem::path& sourceName_;
  const std::filesystem::path* targetName_;  // null for a preview
  const RepairOptions& options_;
  const RepairedDives* leave_;
  bool startsOver_ = false;
  std::optional<RepeatQuestion> repeated_;

  std::optional<LogReader> source_;
  hlavicka header_;
  std::optional<TargetSide> target_;
  std::exception_ptr readFailure_;
  FixCounts counts_;
  std::vector<ChangedDive> changed_;  // with a memory: every dive changed, in file order
  std::vector<std::string> recordWarnings_;
  // The pass's own dive and view, reused for every dive; on the heap because each holds a
  // whole profile (and the view its decoded samples).
  const std::unique_ptr<ponor> dive_ = std::make_unique<ponor>();
  const std::unique_ptr<ponorTxt> view_ = std::make_unique<ponorTxt>();
};

}  // namespace

// A repair or a preview: one pass, and a second when the answer leaves the dives repaired
// before; the first pass's files are closed (and its lock let go) before the second opens
// them. What went wrong with the memory meanwhile goes with the report.
struct PendingRepair::Pass {
  Pass(std::filesystem::path source, std::optional<std::filesystem::path> target,
       RepairOptions options)
      : sourceName(std::move(source)), targetName(std::move(target)), options(std::move(options)) {}

  // Warnings of the memory from `since` on, added to the report's.
  void TakeWarnings(std::size_t since) {
    if (options.memory == nullptr) return;
    const std::vector<std::string>& warnings = options.memory->Warnings();
    memoryWarnings.insert(memoryWarnings.end(),
                          warnings.begin() + static_cast<std::ptrdiff_t>(since), warnings.end());
  }
  std::size_t WarnedSoFar() const {
    return options.memory != nullptr ? options.memory->Warnings().size() : 0;
  }

  const std::filesystem::path sourceName;
  const std::optional<std::filesystem::path> targetName;
  const RepairOptions options;
  std::optional<RepairedDives> left;            // what a second pass leaves
  std::optional<RepairPass> pass;               // the pass whose target waits
  std::optional<FixReport> ended;               // the report of a repair that ended
  std::optional<RepeatQuestion> firstQuestion;  // what the first pass of two found
  std::vector<std::string> memoryWarnings;
};

PendingRepair::PendingRepair(const std::filesystem::path& sourceName,
                             const std::filesystem::path* targetName, RepairOptions options)
    : pass_(std::make_unique<Pass>(
          sourceName, targetName ? std::optional(*targetName) : std::nullopt, std::move(options))) {
  Pass& p = *pass_;
  if (p.sourceName.empty() || (p.targetName && p.targetName->empty())) {
    p.ended = FixReport{.outcome = foNoFiles};
    return;
  }
  const std::size_t warned = p.WarnedSoFar();
  const std::filesystem::path* target = p.targetName ? &*p.targetName : nullptr;
  p.pass.emplace(p.sourceName, target, p.options);
  p.ended = p.pass->Prepare();
  if (p.ended && p.pass->StartsOver()) {
    p.left = p.pass->RepairedBefore();
    p.firstQuestion = p.ended->repairedBefore;
    p.pass.reset();
    if (!p.left->empty()) {
      p.pass.emplace(p.sourceName, target, p.options, &*p.left);
      p.ended = p.pass->Prepare();
    }
  }
  if (p.ended) p.pass.reset();
  p.TakeWarnings(warned);
}

PendingRepair::~PendingRepair() = default;

platform::FileWriter* PendingRepair::Waiting() {
  return pass_->pass ? pass_->pass->Waiting() : nullptr;
}

FixReport PendingRepair::Finish() {
  Pass& p = *pass_;
  const std::size_t warned = p.WarnedSoFar();
  const bool waited = !p.ended;
  const std::vector<std::string> recordWarnings =
      waited ? p.pass->RecordWarnings() : std::vector<std::string>();
  FixReport report = p.ended ? std::move(*p.ended) : p.pass->Finish();
  p.ended.reset();
  p.pass.reset();
  if (p.firstQuestion) report.repairedBefore = p.firstQuestion;
  p.TakeWarnings(warned);
  const RepairMemory* memory = p.options.memory;
  auto said = [&](const std::string& line) {
    return std::find(p.memoryWarnings.begin(), p.memoryWarnings.end(), line) !=
           p.memoryWarnings.end();
  };
  if (report.outcome != foDone) {
    std::erase_if(p.memoryWarnings, [&](const std::string& line) {
      return std::find(recordWarnings.begin(), recordWarnings.end(), line) !=
                 recordWarnings.end() ||
             (memory != nullptr && memory->SyncFailure() == line);
    });
  } else if (waited && memory != nullptr && memory->SyncFailure() &&
             !said(*memory->SyncFailure())) {
    // The records' sync ran in the save's hook, in a batch the group's before any of its
    // logs was finished: its failure is every waiting log's.
    p.memoryWarnings.push_back(*memory->SyncFailure());
  }
  report.memoryWarnings = std::move(p.memoryWarnings);
  return report;
}

FixReport RepairWeather(const std::filesystem::path& sourceName,
                        const std::filesystem::path& targetName, const RepairOptions& options) {
  return PendingRepair(sourceName, &targetName, options).Finish();
}

FixOutcome FixWeather(const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName) {
  return RepairWeather(sourceName, targetName).outcome;
}

FixReport PreviewWeather(const std::filesystem::path& sourceName, const RepairOptions& options) {
  return PendingRepair(sourceName, nullptr, options).Finish();
}

std::optional<std::filesystem::path> BackupNameOf(const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::path replaced = std::filesystem::canonical(target, error);
  if (error || !std::filesystem::is_regular_file(replaced, error) || error) return std::nullopt;
  replaced += "~";
  return replaced;
}

std::string RepairDateText(std::int64_t when) {
  const std::time_t time = static_cast<std::time_t>(when);
  std::tm local{};
#ifdef _WIN32
  const bool known = localtime_s(&local, &time) == 0;
#else
  const bool known = localtime_r(&time, &local) != nullptr;
#endif
  if (!known) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  return text;
}
