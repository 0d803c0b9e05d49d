// Test side of the seams: records every message shown and every cursor asked for, and
// puts the previous presenters back when it goes.
#pragma once

#include <string>
#include <vector>

#include "message_dialog/hlaska.h"
#include "platform/screen_cursor.h"

namespace testlog {

struct ShownMessage {
  std::string text;
  HlaskaKind kind;
  bool operator==(const ShownMessage&) const = default;
};

class SeamRecorder {
 public:
  SeamRecorder() {
    previousHlaska_ = SetHlaskaPresenter([this](const std::string& text, HlaskaKind kind) {
      messages.push_back({text, kind});
      return HlaskaResultOk;
    });
    previousCursor_ = platform::SetCursorPresenter(
        [this](platform::ScreenCursor cursor) { cursors.push_back(cursor); });
  }
  ~SeamRecorder() {
    SetHlaskaPresenter(previousHlaska_);
    platform::SetCursorPresenter(previousCursor_);
  }
  SeamRecorder(const SeamRecorder&) = delete;
  SeamRecorder& operator=(const SeamRecorder&) = delete;

  void Clear() {
    messages.clear();
    cursors.clear();
  }

  std::vector<ShownMessage> messages;
  std::vector<platform::ScreenCursor> cursors;

 private:
  HlaskaPresenter previousHlaska_;
  platform::CursorPresenter previousCursor_;
};

}  // namespace testlog
