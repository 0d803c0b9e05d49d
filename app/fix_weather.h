// The repair: read a log, exchange the weather codes of "oblačno" (cloudy) and "mlhavo"
// (foggy) in every dive, and write the whole log. Toolkit-free, so the window and the
// command line share it.
//
// A repair streams: each dive is read, repaired and written to the temporary target file
// before the next is read, and the target replaced once the source was read to its end. A
// dive's code is decided by the weather name its view shows (WeatherName), and the whole
// view is built only where it is shown: for the sink below and for the last dive. What a
// caller sees is what loading the whole log, walking it and saving it gave: the same bytes,
// messages in the same order, outcomes and cursor steps, and on any failure the target as it
// was; only the sink is told earlier than the walk told it. The ring is not used: a repair or
// a preview of an existing source releases any log loaded before (as a load does) and leaves
// none loaded, with FirstDive and CurrentDive null; an empty name or a missing source leaves
// the ring as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "dive_log/dive_text.h"
#include "platform/file_services.h"

class RepairMemory;
struct DiveKey;

// Dives of a log that this program repaired before: remembered (see RepairMemory) with the
// very code they have now, so that repairing them again would swap them back.
struct RepeatQuestion {
  std::size_t repairedBefore = 0;  // such dives
  std::int64_t when = 0;           // the last of their repairs, seconds since 1970 UTC
  std::size_t newDives = 0;        // dives the repair would change that are not among them
};

// What becomes of such a log.
enum class RepeatAnswer {
  Leave,    // nothing is replaced: the outcome is foRepairedBefore
  Again,    // every dive repaired as always, the remembered ones swapped back: for this run
            // only, their records stay as they were
  OnlyNew,  // the remembered dives left as they are, the new ones repaired
};

// Asked once the whole log was read (a target written, not yet in place), only when the log
// holds dives repaired before.
using RepeatAsker = std::function<RepeatAnswer(const RepeatQuestion& question)>;

enum FixOutcome {
  foNoFiles,
  foCannotOpen,
  foCannotWrite,
  foDone,
  // Dives of the log that this program had repaired already, and the answer to the
  // question before the repair (or the command line's default) left the log as it was.
  foRepairedBefore,
};

// The message of each outcome, as the user reads it (ASCII, no diacritics).
const char* FixOutcomeMessage(FixOutcome outcome);

// The view of the last dive of the log, as it was read, once a repair or a preview has read
// its source to the end; empty until then, and unchanged by one whose source is unreadable.
extern ponorTxt CurrentDiveText;

// What one repair found.
struct FixCounts {
  std::size_t dives = 0;          // dives read and visited
  std::size_t cloudyToFoggy = 0;  // "oblačno" (code 2) given code 3
  std::size_t foggyToCloudy = 0;  // "mlhavo" (code 3) given code 2
};

// The outcome of a repair, what its walk found, and what went wrong, for front ends that
// say why. The counts stay zero when the walk did not run (no names, or a source that
// cannot be read). Every field has its own default, so that a report names only what it
// holds.
struct FixReport {
  FixOutcome outcome = foNoFiles;
  FixCounts counts{};
  // Why a source could not be read (foCannotOpen) or a target written (foCannotWrite): the
  // file as the caller named it and the reason. Empty for foNoFiles and for a source that
  // does not exist, which the repair passes over without a word.
  std::optional<platform::FileProblem> failure{};
  // The folder of the target could not be synced once the repaired log had taken the old
  // one's place (a stick pulled, say): the outcome is foDone, but the repair may not have
  // reached the disk. The target as named and the system's reason.
  std::optional<platform::FileProblem> notSynced{};
  // What did not stop the repair but the user should hear of (made without a lock, a
  // second name of the log kept as it was, an ACL not copied), in the order met: the file
  // each belongs to, as the caller named it, and the reason.
  std::vector<platform::FileProblem> notes{};
  // The log's dives that this program had repaired before, when it held any, whatever the
  // answer made of them.
  std::optional<RepeatQuestion> repairedBefore{};
  // What went wrong with the memory of repairs during this repair, one line each; it never
  // stops a repair.
  std::vector<std::string> memoryWarnings{};
};

// Told of every dive whose weather the repair changes, in file order: the dive's view as it
// was read (before the change) and the code the dive gets. It is told as each dive is read,
// before the end of the source has been seen: when the outcome is foCannotOpen, the dives
// it was told of lie before the damage, and a caller that shows nothing for an unreadable
// source keeps what it was told until the outcome is known. An exception it throws ends
// the repair with nothing written and passes on to the caller.
using WeatherChangeSink = std::function<void(const ponorTxt& view, std::uint8_t newWeather)>;

// How a repair is run beyond its two names.
struct RepairOptions {
  WeatherChangeSink onChange{};  // told of every dive the repair changes; may be empty
  // With platform::Backup::Keep a replaced target's previous content is kept as NAME~
  // (see platform::Backup and BackupNameOf).
  platform::Backup backup = platform::Backup::None;
  // Where the dives changed are looked up before anything is replaced, and remembered
  // before the target takes the old one's place; null: neither.
  RepairMemory* memory = nullptr;
  // The answer when the log holds dives repaired before; empty: RepeatAnswer::Leave. With
  // RepeatAnswer::OnlyNew the log is read once more, and the sink told anew from its first
  // dive: what it was told before belongs to a pass that was dropped.
  RepeatAsker ask{};
  // Told the keys of the dives the repair would change just before the memory is asked of
  // them; may be empty. A batch whose earlier repairs are not yet remembered (waiting to be
  // put in place together, PendingRepair) finishes those first when they share a dive, so
  // that each log is judged against every log before it.
  std::function<void(const std::vector<DiveKey>& keys)> beforeLookup{};
};

// The repair of `sourceName` into `targetName` (the same name repairs in place). Names are
// used exactly as given; an empty name gives foNoFiles (blanks are not empty). A source that
// cannot be read gives "Chyba při čtení dat" and foCannotOpen, and the target is neither
// created nor changed, even when writing it had failed too; otherwise a target that cannot
// be written gives "Chyba při zápisu dat" and foCannotWrite. With a memory, once the target
// is written and before it takes the old one's place, the dives it changes are looked up:
// when some were repaired by this program before, nothing is replaced but on the answer's
// say (foRepairedBefore otherwise). The dives a repair changes are remembered once its
// target is whole, and on the disk before it takes the old one's place (the target's
// platform::FileWriter::BeforeRename hook syncs them), whether the rename then succeeds or
// not: a record refuses only a dive that holds its code.
FixReport RepairWeather(const std::filesystem::path& sourceName,
                        const std::filesystem::path& targetName, const RepairOptions& options = {});

// A repair, or a preview, taken to where its target waits to take the old one's place, so
// that a batch can put many in place together (platform::SaveGroup): the constructor does
// all of RepairWeather (PreviewWeather when `targetName` is null) before that, Waiting()
// gives the target for the group, and Finish() the report RepairWeather would have given,
// once the group was committed. A repair that ended before (a failure, a log left as it
// was) has no target waiting. `options` are kept; what they point to must outlive Finish().
// Names as for RepairWeather.
class PendingRepair {
 public:
  PendingRepair(const std::filesystem::path& sourceName, const std::filesystem::path* targetName,
                RepairOptions options);
  ~PendingRepair();  // without Finish(): the target as it was
  PendingRepair(const PendingRepair&) = delete;
  PendingRepair& operator=(const PendingRepair&) = delete;

  platform::FileWriter* Waiting();  // null when nothing waits
  FixReport Finish();               // once

 private:
  struct Pass;
  std::unique_ptr<Pass> pass_;
};

// RepairWeather's outcome, with nothing remembered or asked (the windows run
// RepairInWindow, window_repair.h).
FixOutcome FixWeather(const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName);

// What a repair of `sourceName` would change, with the same messages, outcomes and sink
// calls for the source, but nothing written: foDone once the whole log was read.
// The options' backup is not used, and nothing is remembered.
FixReport PreviewWeather(const std::filesystem::path& sourceName,
                         const RepairOptions& options = {});

// The name a save with platform::Backup::Keep gives the previous content of `target`: NAME~
// beside the file finally replaced, symbolic links followed. Nothing when `target` leads to
// no file, so that no backup would be made.
std::optional<std::filesystem::path> BackupNameOf(const std::filesystem::path& target);

// The day of a repair (`when`, seconds since 1970 UTC) as the user's clock read it:
// DD.MM.YYYY.
std::string RepairDateText(std::int64_t when);
