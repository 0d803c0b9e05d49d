// The question and exclamation marks, painted from the shapes in hlaska_signs.h without
// antialiasing so that, like the 16-colour images they stand for, they hold exactly two
// colours.
#include "message_dialog/hlaska_pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include "message_dialog/form_hlaska_layout.h"
#include "message_dialog/hlaska_signs.h"
#include "platform/qt/window_parts.h"

namespace {

namespace layout = form_hlaska_layout;
namespace shape = hlaska_sign_shape;

// The fill has to come first: a new QImage holds uninitialised pixels, and the marks cover only
// part of it.
QImage SilverGround() {
  QImage image(layout::PictureWidth, layout::PictureHeight, QImage::Format_RGB32);
  image.fill(platform::ColourOf(layout::Silver));
  return image;
}

// Qt takes circles by their bounding square: the hook's centre (20.5, 17.5) and radius 9.5 give
// left 11, top 8 and side 19.
QRectF Around(shape::Point centre, double radius) {
  return QRectF(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
}

}  // namespace

QPixmap HlaskaQuestionMark() {
  QImage image = SilverGround();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor colour = platform::ColourOf(layout::QuestionColour);

  // Qt counts angles counter-clockwise, so the clockwise sweep is negative.
  const QRectF circle = Around(shape::HookCentre, shape::HookRadius);
  QPainterPath hook;
  // Starts the path on the arc itself; without this move arcTo would first draw a line from the
  // origin.
  hook.arcMoveTo(circle, shape::HookFromDegrees);
  // The sweep is -90 - 165 = -255 degrees, ending at the circle's lowest point, (20.5, 27).
  hook.arcTo(circle, shape::HookFromDegrees, shape::HookToDegrees - shape::HookFromDegrees);
  // Continuing the same subpath makes the arc's end and the stem a join, which the pen's mitre
  // squares off; the flat cap stops the stem exactly at y 36.5.
  hook.lineTo(shape::HookCentre.x, shape::StemFoot);
  QPen pen(colour, shape::HookStroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(hook);

  // No outline here: the hook's 7.5-wide pen would add 3.75 to the dot's radius of 5.5.
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(Around(shape::QuestionDotCentre, shape::QuestionDotRadius));
  painter.end();
  return QPixmap::fromImage(image);
}

QPixmap HlaskaExclamationMark() {
  QImage image = SilverGround();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(platform::ColourOf(layout::ExclamationColour));

  // Half widths 11 and 5 put the corners at x 9.5 and 31.5 on top, 15.5 and 25.5 at the foot.
  const double top = shape::BarTopWidth / 2;
  const double foot = shape::BarFootWidth / 2;
  const QPolygonF bar{QPointF(shape::BarMiddle - top, shape::BarTop),
                      QPointF(shape::BarMiddle + top, shape::BarTop),
                      QPointF(shape::BarMiddle + foot, shape::BarFoot),
                      QPointF(shape::BarMiddle - foot, shape::BarFoot)};
  painter.drawPolygon(bar);
  painter.drawEllipse(Around(shape::ExclamationDotCentre, shape::ExclamationDotRadius));
  painter.end();
  return QPixmap::fromImage(image);
}
