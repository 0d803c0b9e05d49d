// The dive ring and loading and saving a whole log.
#include "dive_log/dive_ring.h"

#include <exception>

#include "message_dialog/hlaska.h"
#include "platform/screen_cursor.h"

std::vector<std::unique_ptr<pam>> DiveRing;
pam* FirstDive = nullptr;
pam* CurrentDive = nullptr;
pam* LastDive = nullptr;
ponor DiveBuffer;
bool LogLoaded = false;

void ReleaseLog() {
  LogLoaded = false;
  FirstDive = CurrentDive = LastDive = nullptr;
  DiveRing.clear();
  DiveRing.shrink_to_fit();
}

namespace {

// Appends the dive in DiveBuffer as the ring's last node, keeping the ring closed through
// `next` while it grows; `prev` of the first node is closed once the last one is in.
void AppendBufferedDive() {
  auto node = std::make_unique<pam>();
  CurrentDive = node.get();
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
  DiveRing.push_back(std::move(node));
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
    DiveRing.reserve(LogHeader.diveCount);
    for (unsigned i = 0; i < LogHeader.diveCount; ++i) {
      ReadDive(file, DiveBuffer);
      AppendBufferedDive();
    }
    FirstDive->prev = LastDive;
    LogLoaded = true;
  } catch (const std::exception&) {
    // The reader is gone by now, so the file is closed before the user is told.
    ReleaseLog();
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
  } catch (const std::exception&) {
    // The writer is gone by now: its temporary file is removed and the target untouched.
    ShowHlaska(WriteErrorText, hkError);
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    return false;
  }
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  return true;
}
