// The writer of the file services, the same on every side: each side's ReplacingFile
// (posix/save_path.h, win32/save_path.h) does the work, told by the side's own reader
// which source it holds locked already.
#include "platform/file_services.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#ifdef _WIN32
#include "platform/win32/file_reader.h"
#else
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/file_reader.h"
#endif

namespace platform {

struct FileWriter::Impl {
  Impl(const std::filesystem::path& name, Backup backup, const FileReader* source)
      : file(name, LockedSourceOf(source != nullptr ? source->impl_.get() : nullptr),
             backup == Backup::Keep),
        backup(backup),
        source(source) {}
  ReplacingFile file;
  Backup backup;
  const FileReader* source;
  std::function<void()> beforeRename;  // see FileWriter::BeforeRename
  // What a group's commit of this writer came to, for Commit() to give.
  bool grouped = false;
  std::exception_ptr failure;
  std::optional<std::string> notSynced;
};

FileWriter::FileWriter(const std::filesystem::path& name, Backup backup, const FileReader* source)
    : impl_(std::make_unique<Impl>(name, backup, source)), notes_(impl_->file.Notes()) {}

// Not committed: the new file goes with the Impl, the target stays as it was.
FileWriter::~FileWriter() = default;

void FileWriter::Reserve(std::uint64_t size) { impl_->file.Reserve(size); }

void FileWriter::WriteBytes(const void* source, std::size_t count) {
  impl_->file.Write(static_cast<const std::uint8_t*>(source), count);
}

void FileWriter::CheckSource(bool inPlace) const {
  if (impl_->source == nullptr) return;
  if (inPlace) {
    impl_->source->impl_->CheckContent(true);
  } else {
    impl_->source->CheckUnchanged();
  }
}

std::optional<std::string> FileWriter::Commit() {
  // The notes of a commit that fails are the file's too: what it found still holds.
  struct Noted {
    FileWriter& writer;
    ~Noted() { writer.notes_ = writer.impl_->file.Notes(); }
  } noted{*this};
  if (impl_->grouped) {
    if (impl_->failure) std::rethrow_exception(impl_->failure);
    return impl_->notSynced;
  }
  if (impl_->beforeRename) std::exchange(impl_->beforeRename, {})();
  return impl_->file.Commit(impl_->backup == Backup::Keep,
                            [this](bool inPlace) { CheckSource(inPlace); });
}

void FileWriter::BeforeRename(std::function<void()> hook) { impl_->beforeRename = std::move(hook); }

#ifdef _WIN32

std::size_t SaveGroup::MostAtOnce(bool) { return 1; }

void SaveGroup::CommitAll() {
  for (FileWriter* writer : writers_) {
    FileWriter::Impl& impl = *writer->impl_;
    if (impl.beforeRename) std::exchange(impl.beforeRename, {})();
    try {
      impl.notSynced = impl.file.Commit(impl.backup == Backup::Keep,
                                        [writer](bool inPlace) { writer->CheckSource(inPlace); });
    } catch (...) {
      impl.failure = std::current_exception();  // this writer's, as its own commit's
    }
    impl.grouped = true;
  }
  writers_.clear();
}

#else

namespace {
// The largest group: its files' names fit the signal handler's list (signal_cleanup.cpp).
constexpr std::size_t MostInAGroup = 256;
// What one save holds open while it waits in a group: the source's reader, the folder, the
// lock of a target that is not the source, the new file and the handle that names it.
constexpr std::size_t HeldPerSave = 5;
constexpr std::size_t HeldPerBackup = 2;  // set aside for a backup copy
// What a commit and the rest of the program open for a moment.
constexpr std::size_t Margin = 32;
// The threads that sync a group's files, this one among them.
constexpr std::size_t SyncThreads = 8;

std::size_t OpenNow() {
  std::error_code error;
  std::size_t open = 0;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
       !error && entry != end; entry.increment(error))
    ++open;
  // Without /proc, as many as the lowest descriptor free says at least.
  return error ? 3 : open;
}
}  // namespace

std::size_t SaveGroup::MostAtOnce(bool backup) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return MostInAGroup;
  const std::size_t room = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t taken = OpenNow() + Margin;
  if (room <= taken) return 1;
  const std::size_t each = HeldPerSave + (backup ? HeldPerBackup : 0);
  return std::clamp<std::size_t>((room - taken) / each, 1, MostInAGroup);
}

void SaveGroup::CommitAll() {
  // Each step for every writer still in the group before the next step; a writer whose step
  // fails leaves the group with its failure, as its own commit would have ended.
  std::vector<FileWriter*> going = std::move(writers_);
  writers_.clear();
  auto step = [&](auto&& work) {
    std::erase_if(going, [&](FileWriter* writer) {
      try {
        work(*writer);
        return false;
      } catch (...) {
        // Any failure is this writer's alone, as its own commit's would be.
        writer->impl_->failure = std::current_exception();
        return true;
      }
    });
  };
  for (FileWriter* writer : going) writer->impl_->grouped = true;
  step([](FileWriter& writer) { writer.impl_->file.Prepare(); });
  // The syncs from a few threads at once: each sync mostly waits for the disk, and syncs
  // that wait together share its cache flushes, where one after another each waits for a
  // flush of its own (1,000 real-sized logs: 0.06 s of syncs against 0.10 s).
  // Each thread keeps a failure in its writer, which no other thread touches; every writer
  // still in the group has none from an earlier step.
  {
    std::atomic<std::size_t> next{0};
    auto syncSome = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < going.size();) {
        try {
          going[i]->impl_->file.Sync();
        } catch (...) {
          going[i]->impl_->failure = std::current_exception();
        }
      }
    };
    // What must be on the disk before any rename, beside the syncs: one thread runs every
    // writer's hook in turn (each group's memory is synced by the first and has nothing
    // left for the others).
    auto hooks = [&going] {
      for (FileWriter* writer : going)
        if (writer->impl_->beforeRename) std::exchange(writer->impl_->beforeRename, {})();
    };
    const bool anyHook = std::any_of(going.begin(), going.end(), [](FileWriter* writer) {
      return static_cast<bool>(writer->impl_->beforeRename);
    });
    {
      std::optional<std::jthread> hooking;
      if (anyHook) {
        try {
          hooking.emplace(hooks);
        } catch (const std::exception&) {
          hooks();  // no thread to be had: this one runs them first
        }
      }
      std::vector<std::jthread> helpers;
      try {
        while (helpers.size() + 1 < std::min(SyncThreads, going.size()))
          helpers.emplace_back(syncSome);
      } catch (const std::exception&) {
        // No more threads to be had: those there are, and this one, sync the rest.
      }
      syncSome();
    }
    std::erase_if(going, [](FileWriter* writer) { return writer->impl_->failure != nullptr; });
  }
  step([](FileWriter& writer) {
    writer.impl_->file.Place(writer.impl_->backup == Backup::Keep,
                             [&writer](bool inPlace) { writer.CheckSource(inPlace); });
  });
  // Every file renamed is in place: each folder synced once, its reason every file's in it.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::optional<std::string> > folders;
  for (FileWriter* writer : going) {
    ReplacingFile& file = writer->impl_->file;
    const auto identity = file.FolderIdentity();
    auto synced = folders.find(identity);
    if (synced == folders.end() || identity == std::pair<std::uint64_t, std::uint64_t>{0, 0})
      synced = folders.insert_or_assign(identity, file.SyncFolder()).first;
    writer->impl_->notSynced = synced->second;
  }
}

#endif

}  // namespace platform
