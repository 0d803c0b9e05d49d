// The two signs of the message dialog as pixels: which pixels of a 41 × 57 picture the
// sign covers. Toolkit-free, so that every window side paints the same signs, each in its
// one colour on the silver ground (form_hlaska_layout.h gives the colours).
#pragma once

#include <array>

#include "message_dialog/form_hlaska_layout.h"

struct HlaskaSign {
  static constexpr int Width = form_hlaska_layout::PictureWidth;
  static constexpr int Height = form_hlaska_layout::PictureHeight;
  std::array<bool, Width * Height> ink{};  // row by row from the top

  bool At(int x, int y) const { return ink[static_cast<std::size_t>(y * Width + x)]; }
};

// A thick hook over a round dot, about 27 × 49 pixels, centred.
const HlaskaSign& HlaskaQuestionSign();
// A thick bar narrowing downwards over a round dot, about 22 × 51 pixels, centred.
const HlaskaSign& HlaskaExclamationSign();
