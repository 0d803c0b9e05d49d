// The dive ring and loading and saving a whole log.
#include "dive_log/dive_ring.h"

#include <exception>

#include "message_dialog/hlaska.h"
#include "platform/large_memory.h"
#include "platform/screen_cursor.h"

DiveStore DiveRing;
pam* FirstDive = nullptr;
pam* CurrentDive = nullptr;
pam* LastDive = nullptr;
ponor DiveBuffer;
bool LogLoaded = false;

void DiveStore::Reserve(std::size_t count) {
  nodes_.reserve(count);
  // Room for the nodes and typical texts; the arena grows by itself beyond that, and
  // memory it reserves but never touches costs nothing.
  arena_ = std::make_unique<std::pmr::monotonic_buffer_resource>(
      count * (sizeof(pam) + 5 * 64), platform::HugePageMemory());
}

pam* DiveStore::NewNode() {
  if (!arena_) Reserve(1);
  std::pmr::polymorphic_allocator<pam> allocator(arena_.get());
  pam* node = allocator.allocate(1);
  ::new (node) pam(arena_.get());
  nodes_.push_back(node);
  return node;
}

void DiveStore::Release() {
  for (pam* node : nodes_) node->~pam();
  std::vector<pam*>().swap(nodes_);
  arena_.reset();
}

void ReleaseLog() {
  LogLoaded = false;
  FirstDive = CurrentDive = LastDive = nullptr;
  DiveRing.Release();
}

namespace {

// Appends the dive in DiveBuffer as the ring's last node, keeping the ring closed through
// `next` while it grows; `prev` of the first node is closed once the last one is in.
void AppendBufferedDive() {
  CurrentDive = DiveRing.NewNode();
  if (FirstDive == nullptr) {
    FirstDive = CurrentDive;
    CurrentDive->prev = CurrentDive;
  } else {
    LastDive->next = CurrentDive;
    CurrentDive->prev = LastDive;
  }
  CurrentDive->dive = DiveBuffer;
  CurrentDive->next = FirstDive;
  LastDive = CurrentDive;
}

}  // namespace

bool LoadLog(const std::filesystem::path& fileName) {
  if (!platform::FileExists(fileName)) return false;
  platform::SetScreenCursor(platform::ScreenCursor::Hourglass);
  ReleaseLog();
  try {
    platform::FileReader file(fileName);
    ReadLogHeader(file);
    if (LogHeader.diveCount == 0) throw platform::FileError("the log holds no dives");
    DiveRing.Reserve(LogHeader.diveCount);
    for (unsigned i = 0; i < LogHeader.diveCount; ++i) {
      ReadDive(file, DiveBuffer);
      AppendBufferedDive();
    }
    FirstDive->prev = LastDive;
    LogLoaded = true;
  } catch (const std::exception& failure) {
    // The reader is gone by now, so the file is closed before the user is told.
    ReleaseLog();
    platform::NoteFileFailure(fileName, failure);
    ShowHlaska(ReadErrorText, hkError);
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    return false;
  }
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  return true;
}

bool SaveLog(const std::filesystem::path& fileName) {
  if (!LogLoaded) return false;
  platform::SetScreenCursor(platform::ScreenCursor::Hourglass);
  try {
    platform::FileWriter file(fileName);
    WriteLogHeader(file);
    CurrentDive = FirstDive;
    for (unsigned i = 0; i < LogHeader.diveCount; ++i) {
      WriteDive(file, CurrentDive->dive);
      CurrentDive = CurrentDive->next;
    }
    file.WriteByte(0);
    file.Commit();
  } catch (const std::exception& failure) {
    // The writer is gone by now: its temporary file is removed and the target untouched.
    platform::NoteFileFailure(fileName, failure);
    ShowHlaska(WriteErrorText, hkError);
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    return false;
  }
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  return true;
}
