// The dive ring and loading and saving a whole log.
#include "dive_log/dive_ring.h"

#include <exception>

#include "platform/file_services.h"
#include "platform/screen_cursor.h"

DiveStore DiveRing;
pam* FirstDive = nullptr;
pam* CurrentDive = nullptr;
pam* LastDive = nullptr;
ponor DiveBuffer;
bool LogLoaded = false;
hlavicka LogHeader;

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

bool LoadLog(const std::filesystem::path& fileName, std::string* reason) {
  if (!platform::FileExists(fileName)) return false;
  platform::SetScreenCursor(platform::ScreenCursor::Hourglass);
  ReleaseLog();
  try {
    LogReader file(fileName);
    file.ReadHeader(LogHeader);
    for (unsigned i = 0; i < LogHeader.diveCount; ++i) {
      file.ReadDive(DiveBuffer);
      AppendBufferedDive();
    }
    FirstDive->prev = LastDive;
    LogLoaded = true;
  } catch (const std::exception& failure) {
    // The reader is gone by now, so the file is closed before the user is told.
    ReleaseLog();
    const std::string why = ShowReadFailure(failure);
    if (reason != nullptr) *reason = why;
    return false;
  }
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  return true;
}

bool SaveLog(const std::filesystem::path& fileName, std::string* reason) {
  if (!LogLoaded) return false;
  platform::SetScreenCursor(platform::ScreenCursor::Hourglass);
  try {
    LogWriter file(fileName);
    file.WriteHeader(LogHeader);
    CurrentDive = FirstDive;
    for (unsigned i = 0; i < LogHeader.diveCount; ++i) {
      file.WriteDive(CurrentDive->dive);
      CurrentDive = CurrentDive->next;
    }
    (void)file.Commit();  // a folder that cannot be synced afterwards does not undo the save
  } catch (const std::exception& failure) {
    // The writer is gone by now: its temporary file is removed and the target untouched.
    const std::string why = ShowWriteFailure(failure);
    if (reason != nullptr) *reason = why;
    return false;
  }
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  return true;
}
