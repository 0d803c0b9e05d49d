// The message dialog as laid out: size, colours, font and every component's place, text,
// modal result and tab order, in pixels. Toolkit-free facts that each window side builds
// its TFormHlaska from. The dialog is laid out in pixels at 96 dots per inch and scaled as
// a whole by the screen's text size.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "message_dialog/hlaska.h"

namespace form_hlaska_layout {

struct Place {
  int left;
  int top;
  int width;
  int height;
};

struct Colour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// Centred on the screen.
inline constexpr int ClientWidth = 403;
inline constexpr int ClientHeight = 102;
// The caption and the label's text as created; every showing replaces both.
inline constexpr std::string_view PlaceholderCaption = "FormHlaska";
inline constexpr std::string_view PlaceholderText = "LabelCo";

inline constexpr Colour Silver = {192, 192, 192};      // the background, and the pictures' ground
inline constexpr Colour QuestionColour = {0, 128, 0};  // the question marks: dark green
inline constexpr Colour ExclamationColour = {255, 0, 0};  // the exclamation marks: red
inline constexpr Colour GaugeFilled = {255, 0, 0};
inline constexpr Colour GaugeEmpty = {0, 128, 0};
inline constexpr Colour GaugeFrame = {0, 0, 0};

// "MS Sans Serif", 11 laid-out pixels high (scaled with the dialog), the Central European
// character set (code page 1250); the label and the buttons use it.
inline constexpr std::string_view FontFace = "MS Sans Serif";
inline constexpr int FontPixels = 11;
inline constexpr int FontCodePage = 1250;

// LabelCo: text centred, wrapped at word boundaries, cut off at its edges.
inline constexpr Place LabelCo = {52, 4, 297, 49};

// The pictures of a pair stand left and right of the text; question and exclamation
// marks share the two places.
inline constexpr int PictureWidth = 41;
inline constexpr int PictureHeight = 57;
inline constexpr Place PictureLeft = {4, 4, PictureWidth, PictureHeight};     // ImageOt1, ImageVyk1
inline constexpr Place PictureRight = {356, 4, PictureWidth, PictureHeight};  // ImageOt2, ImageVyk2

// GaugeHlaska: a one-pixel frame round a bar filled from the left, range 0 to
// HlaskaGaugeFull, no text.
inline constexpr Place Gauge = {48, 60, 305, 5};
inline constexpr int GaugeFrameWidth = 1;
// TimerHlaska: off when created.
inline constexpr int TimerIntervalMs = 1000;

struct Button {
  std::string_view name;
  Place place;
  std::string_view text;  // "&" marks the keyboard accelerator
  int result;             // the modal result a press gives
  bool isDefault;         // a default button takes Return when no other button has the focus
  int tabOrder;
};

enum ButtonIndex { ButtonAno, ButtonOk, ButtonNe, ButtonCount };

// In tab order.
inline constexpr std::array<Button, ButtonCount> Buttons = {{
    {"ButtonAno", {76, 72, 75, 25}, "&Ano", HlaskaResultYes, true, 0},
    {"ButtonOk", {161, 72, 75, 25}, "&OK", HlaskaResultOk, true, 1},
    {"ButtonNe", {248, 72, 75, 25}, "&Ne", HlaskaResultNo, false, 2},
}};

// The width of the gauge's filled part for `value` (0 to HlaskaGaugeFull) inside a bar of
// `innerWidth` pixels: that share of the width, rounded down.
constexpr int GaugeFilledWidth(int innerWidth, int value) {
  const int clamped = value < 0 ? 0 : value > HlaskaGaugeFull ? HlaskaGaugeFull : value;
  return innerWidth * clamped / HlaskaGaugeFull;
}

}  // namespace form_hlaska_layout
