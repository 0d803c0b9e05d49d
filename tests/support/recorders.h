// Test side of the seams: records every message shown and every cursor asked for, each on
// its own and both in one sequence, and puts the previous presenters back when it goes.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "message_dialog/hlaska.h"
#include "platform/screen_cursor.h"

namespace testlog {

struct ShownMessage {
  std::string text;
  HlaskaKind kind;
  bool operator==(const ShownMessage&) const = default;
};

// One message text or one cursor, as one entry of a sequence of both.
struct Step {
  std::string message;  // empty for a cursor
  platform::ScreenCursor cursor = platform::ScreenCursor::Default;
  static Step Message(std::string text) { return {std::move(text)}; }
  static Step Cursor(platform::ScreenCursor c) { return {{}, c}; }
  bool operator==(const Step&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Step& step) {
    if (!step.message.empty()) return out << "message \"" << step.message << '"';
    switch (step.cursor) {
      case platform::ScreenCursor::Hourglass: return out << "hourglass";
      case platform::ScreenCursor::Default: return out << "default cursor";
      case platform::ScreenCursor::Arrow: return out << "arrow";
    }
    return out;
  }
};

class SeamRecorder {
 public:
  SeamRecorder() {
    previousHlaska_ = SetHlaskaPresenter([this](const std::string& text, HlaskaKind kind) {
      messages.push_back({text, kind});
      steps.push_back(Step::Message(text));
      return HlaskaResultOk;
    });
    previousCursor_ = platform::SetCursorPresenter([this](platform::ScreenCursor cursor) {
      cursors.push_back(cursor);
      steps.push_back(Step::Cursor(cursor));
    });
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
    steps.clear();
  }

  std::vector<ShownMessage> messages;
  std::vector<platform::ScreenCursor> cursors;
  std::vector<Step> steps;  // messages and cursors in the order they came

 private:
  HlaskaPresenter previousHlaska_;
  platform::CursorPresenter previousCursor_;
};

}  // namespace testlog
