// The question and exclamation marks, painted without antialiasing so that, like the
// 16-colour images they stand for, they hold exactly two colours.
#include "message_dialog/hlaska_pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

namespace {

QImage SilverGround() {
  QImage image(HlaskaPictureSize, QImage::Format_RGB32);
  image.fill(HlaskaSilver);
  return image;
}

}  // namespace

QPixmap HlaskaQuestionMark() {
  QImage image = SilverGround();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The hook: three quarters of a circle of radius 9.5 round (20.5, 17.5), from the left
  // over the top to the bottom, then a short stem down the middle. With the 7.5-pixel
  // stroke it spans x 7..34 and y 4..37.
  const QRectF circle(11, 8, 19, 19);
  QPainterPath hook;
  hook.arcMoveTo(circle, 165);
  hook.arcTo(circle, 165, -255);
  hook.lineTo(20.5, 36.5);
  QPen pen(HlaskaQuestionColour, 7.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(hook);

  // The dot: 11 pixels across, from y 42.5 to 53.5.
  painter.setPen(Qt::NoPen);
  painter.setBrush(HlaskaQuestionColour);
  painter.drawEllipse(QRectF(15, 42.5, 11, 11));
  painter.end();
  return QPixmap::fromImage(image);
}

QPixmap HlaskaExclamationMark() {
  QImage image = SilverGround();
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(HlaskaExclamationColour);

  // The bar: 22 pixels wide at the top (y 3), 10 at its foot (y 39).
  const QPolygonF bar{QPointF(9.5, 3), QPointF(31.5, 3), QPointF(25.5, 39), QPointF(15.5, 39)};
  painter.drawPolygon(bar);
  // The dot: 12 pixels across, from y 42 to 54.
  painter.drawEllipse(QRectF(14.5, 42, 12, 12));
  painter.end();
  return QPixmap::fromImage(image);
}
