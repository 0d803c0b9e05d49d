// The signs as shapes, sampled at each pixel's centre: a pixel is ink when its centre lies
// inside the shape, so that, like the 16-colour images they stand for, the pictures hold
// exactly two colours.
#include "message_dialog/hlaska_signs.h"

#include <cmath>
#include <numbers>

namespace {

using namespace hlaska_sign_shape;

bool InDisc(Point p, Point centre, double radius) {
  const double dx = p.x - centre.x;
  const double dy = p.y - centre.y;
  return dx * dx + dy * dy <= radius * radius;
}

bool InHook(Point p) {
  constexpr double halfStroke = HookStroke / 2;
  const double dx = p.x - HookCentre.x;
  const double dy = HookCentre.y - p.y;  // upwards
  const double distance = std::hypot(dx, dy);
  const double degrees = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  const bool onArc = std::abs(distance - HookRadius) <= halfStroke && degrees >= HookToDegrees &&
                     degrees <= HookFromDegrees;
  const bool onStem = std::abs(p.x - HookCentre.x) <= halfStroke &&
                      p.y >= HookCentre.y + HookRadius - halfStroke && p.y <= StemFoot;
  return onArc || onStem;
}

bool InBar(Point p) {
  if (p.y < BarTop || p.y > BarFoot) return false;
  const double share = (p.y - BarTop) / (BarFoot - BarTop);
  const double halfWidth = (BarTopWidth + share * (BarFootWidth - BarTopWidth)) / 2;
  return std::abs(p.x - BarMiddle) <= halfWidth;
}

template <typename Inside>
HlaskaSign Sample(Inside inside) {
  HlaskaSign sign;
  for (int y = 0; y < HlaskaSign::Height; ++y)
    for (int x = 0; x < HlaskaSign::Width; ++x)
      sign.ink[static_cast<std::size_t>(y * HlaskaSign::Width + x)] =
          inside(Point{x + 0.5, y + 0.5});
  return sign;
}

}  // namespace

const HlaskaSign& HlaskaQuestionSign() {
  static const HlaskaSign sign =
      Sample([](Point p) { return InHook(p) || InDisc(p, QuestionDotCentre, QuestionDotRadius); });
  return sign;
}

const HlaskaSign& HlaskaExclamationSign() {
  static const HlaskaSign sign = Sample(
      [](Point p) { return InBar(p) || InDisc(p, ExclamationDotCentre, ExclamationDotRadius); });
  return sign;
}
