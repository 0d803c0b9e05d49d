// The two signs of the message dialog: their shapes, and as pixels which pixels of a
// 41 × 57 picture each covers. Toolkit-free, so that every window side paints the same
// signs, each in its one colour on the silver ground (form_hlaska_layout.h gives the
// colours): a side with a painter of its own draws the shapes, any other blits the pixels.
#pragma once

#include <array>

#include "message_dialog/form_hlaska_layout.h"

// The shapes, in the picture's pixel coordinates (y downwards, a pixel's centre at +0.5).
namespace hlaska_sign_shape {

struct Point {
  double x;
  double y;
};

// The question mark's hook: an arc of radius HookRadius round HookCentre with a
// HookStroke-wide stroke, from HookFromDegrees (counter-clockwise from the right, so left
// of the top) clockwise over the top to the bottom (-90°), then a stem down the middle to
// y StemFoot; the corner between the two is filled square. It spans x 7..34 and y 4..37.
inline constexpr Point HookCentre{20.5, 17.5};
inline constexpr double HookRadius = 9.5;
inline constexpr double HookStroke = 7.5;
inline constexpr double HookFromDegrees = 165.0;
inline constexpr double HookToDegrees = -90.0;
inline constexpr double StemFoot = 36.5;
// The question mark's dot: 11 pixels across, from y 42.5 to 53.5.
inline constexpr Point QuestionDotCentre{20.5, 48.0};
inline constexpr double QuestionDotRadius = 5.5;

// The exclamation mark's bar: BarTopWidth wide at the top (y BarTop), BarFootWidth at its
// foot (y BarFoot), centred on x BarMiddle.
inline constexpr double BarMiddle = 20.5;
inline constexpr double BarTop = 3.0;
inline constexpr double BarFoot = 39.0;
inline constexpr double BarTopWidth = 22.0;
inline constexpr double BarFootWidth = 10.0;
// The exclamation mark's dot: 12 pixels across, from y 42 to 54.
inline constexpr Point ExclamationDotCentre{20.5, 48.0};
inline constexpr double ExclamationDotRadius = 6.0;

}  // namespace hlaska_sign_shape

struct HlaskaSign {
  static constexpr int Width = form_hlaska_layout::PictureWidth;
  static constexpr int Height = form_hlaska_layout::PictureHeight;
  std::array<bool, Width * Height> ink{};  // row by row from the top

  bool At(int x, int y) const { return ink[static_cast<std::size_t>(y * Width + x)]; }
};

// The shapes above, sampled at each pixel's centre. A painter that draws the shapes may
// differ from these at a few edge pixels, where its curves are flattened otherwise.
// A thick hook over a round dot, about 27 × 49 pixels, centred.
const HlaskaSign& HlaskaQuestionSign();
// A thick bar narrowing downwards over a round dot, about 22 × 51 pixels, centred.
const HlaskaSign& HlaskaExclamationSign();
