// Kinds, captions, the countdown and the presenter seam of the message dialog.
#include "message_dialog/hlaska.h"

#include <utility>

bool HlaskaAutoClose = false;
std::uint8_t HlaskaCountdown = 0;

namespace {
HlaskaPresenter& Presenter() {
  static HlaskaPresenter presenter;
  return presenter;
}
}  // namespace

HlaskaKind HlaskaEffectiveKind(std::uint8_t kind) {
  return kind > hkInfo ? hkInfo : static_cast<HlaskaKind>(kind);
}

HlaskaLook HlaskaLookFor(std::uint8_t kind) {
  const HlaskaKind k = HlaskaEffectiveKind(kind);
  const bool question = k == hkQuestion;
  const bool alarm = k == hkWarning || k == hkError;
  return HlaskaLook{
      .caption = HlaskaTitles[k],
      .showYes = question,
      .showOk = !question,
      .showNo = question,
      .showQuestionMarks = question,
      .showExclamationMarks = alarm,
      .defaultResult = question ? HlaskaResultYes : HlaskaResultOk,
  };
}

bool HlaskaTick(int& gauge) {
  if (HlaskaCountdown == 0) return true;
  --HlaskaCountdown;
  // countdown × 3.3 in tenths, so that 82.5, 49.5 and 16.5 are exact halves and go to
  // the even neighbour instead of wherever binary 3.3 would push them.
  const int tenths = HlaskaCountdown * 33;
  int whole = tenths / 10;
  const int rest = tenths % 10;
  if (rest > 5 || (rest == 5 && whole % 2 != 0)) ++whole;
  gauge = whole;
  return false;
}

HlaskaPresenter SetHlaskaPresenter(HlaskaPresenter presenter) {
  return std::exchange(Presenter(), std::move(presenter));
}

int ShowHlaska(const std::string& text, std::uint8_t kind) {
  if (!Presenter()) return HlaskaResultOk;
  return Presenter()(text, HlaskaEffectiveKind(kind));
}
