// The signs as shapes, sampled at each pixel's centre: a pixel is ink when its centre lies
// inside the shape, so that, like the 16-colour images they stand for, the pictures hold
// exactly two colours.
#include "message_dialog/hlaska_signs.h"

#include <cmath>
#include <numbers>

namespace {

struct Point {
  double x;
  double y;
};

bool InDisc(Point p, Point centre, double radius) {
  const double dx = p.x - centre.x;
  const double dy = p.y - centre.y;
  return dx * dx + dy * dy <= radius * radius;
}

// The hook: three quarters of a circle of radius 9.5 round (20.5, 17.5), drawn with a
// 7.5-pixel stroke from 165° (left of the top, counting counter-clockwise from the right)
// clockwise over the top to the bottom, then a stem down the middle to y 36.5; the corner
// between the two is filled square. It spans x 7..34 and y 4..37.
bool InHook(Point p) {
  constexpr Point centre{20.5, 17.5};
  constexpr double radius = 9.5;
  constexpr double halfStroke = 3.75;
  const double dx = p.x - centre.x;
  const double dy = centre.y - p.y;  // upwards
  const double distance = std::hypot(dx, dy);
  const double degrees = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  const bool onArc = std::abs(distance - radius) <= halfStroke && degrees >= -90.0 &&
                     degrees <= 165.0;
  const bool onStem = std::abs(p.x - centre.x) <= halfStroke &&
                      p.y >= centre.y + radius - halfStroke && p.y <= 36.5;
  return onArc || onStem;
}

// The bar: 22 pixels wide at the top (y 3), 10 at its foot (y 39).
bool InBar(Point p) {
  constexpr double top = 3.0;
  constexpr double foot = 39.0;
  if (p.y < top || p.y > foot) return false;
  const double share = (p.y - top) / (foot - top);
  const double left = 9.5 + share * (15.5 - 9.5);
  const double right = 31.5 + share * (25.5 - 31.5);
  return p.x >= left && p.x <= right;
}

template <typename Inside>
HlaskaSign Sample(Inside inside) {
  HlaskaSign sign;
  for (int y = 0; y < HlaskaSign::Height; ++y)
    for (int x = 0; x < HlaskaSign::Width; ++x)
      sign.ink[static_cast<std::size_t>(y * HlaskaSign::Width + x)] = inside(Point{x + 0.5, y + 0.5});
  return sign;
}

}  // namespace

const HlaskaSign& HlaskaQuestionSign() {
  // The dot: 11 pixels across, from y 42.5 to 53.5.
  static const HlaskaSign sign =
      Sample([](Point p) { return InHook(p) || InDisc(p, {20.5, 48.0}, 5.5); });
  return sign;
}

const HlaskaSign& HlaskaExclamationSign() {
  // The dot: 12 pixels across, from y 42 to 54.
  static const HlaskaSign sign =
      Sample([](Point p) { return InBar(p) || InDisc(p, {20.5, 48.0}, 6.0); });
  return sign;
}
