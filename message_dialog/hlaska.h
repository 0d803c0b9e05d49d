// The system's message dialog as the core sees it: the kinds of message, their captions,
// what each kind shows, the auto-close countdown, and ShowHlaska, which reaches whatever
// presenter the program installed (the window, standard error, a recorder in tests).
// Toolkit-free; the window itself is TFormHlaska in form_hlaska.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum HlaskaKind : std::uint8_t {
  hkQuestion = 0,
  hkWarning = 1,
  hkError = 2,
  hkInfo = 3,
};

// Modal results of the dialog's buttons.
inline constexpr int HlaskaResultOk = 1;
inline constexpr int HlaskaResultYes = 6;
inline constexpr int HlaskaResultNo = 7;

// The captions by kind, Windows-1250: "Otázka", "Výstraha", "Chyba", "Informace".
inline constexpr std::array<std::string_view, 4> HlaskaTitles = {"Ot\xE1zka", "V\xFDstraha",
                                                                 "Chyba", "Informace"};

// What one showing of a kind sets; every button and picture is set at every showing.
struct HlaskaLook {
  std::string_view caption;   // Windows-1250, one of HlaskaTitles
  bool showYes;               // ButtonAno
  bool showOk;                // ButtonOk
  bool showNo;                // ButtonNe
  bool showQuestionMarks;     // ImageOt1, ImageOt2
  bool showExclamationMarks;  // ImageVyk1, ImageVyk2
  int defaultResult;          // the result of the default button
};

// A kind above hkInfo is shown as hkInfo.
HlaskaKind HlaskaEffectiveKind(std::uint8_t kind);
HlaskaLook HlaskaLookFor(std::uint8_t kind);

// The auto-close countdown. Off in this program; nothing turns it on but tests.
extern bool HlaskaAutoClose;
// Ticks left before the dialog ends itself; 31 when a showing starts with auto-close on.
extern std::uint8_t HlaskaCountdown;
inline constexpr std::uint8_t HlaskaCountdownStart = 31;
inline constexpr int HlaskaGaugeFull = 100;

// One tick of the countdown. While ticks are left it counts down and gives the gauge's new
// position (countdown × 3.3, halves to even) in `gauge`, returning false; when none are
// left it returns true: the dialog must press its button now.
bool HlaskaTick(int& gauge);

// Shows a message and gives the modal result (HlaskaResultOk, ...). Without a presenter
// the message goes nowhere and the result is HlaskaResultOk.
using HlaskaPresenter = std::function<int(const std::string& text, HlaskaKind kind)>;
HlaskaPresenter SetHlaskaPresenter(HlaskaPresenter presenter);  // returns the previous one
int ShowHlaska(const std::string& text, std::uint8_t kind);
