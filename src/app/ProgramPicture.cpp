/*
 * Draws a picture laid out on a 64-unit grid, scaled to the requested size.
 */
#include "ProgramPicture.h"

#include <QPainter>

QImage ProgramPicture(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(QColor(0, 128, 128));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // At size 128, s is 2 and each dot's radius is 5 pixels.
  const double s = size / 64.0;
  p.setPen(QPen(Qt::white, 2 * s));
  p.drawLine(QPointF(8 * s, 52 * s), QPointF(56 * s, 14 * s));
  p.setBrush(QColor(255, 255, 0));
  // Otherwise the line's white pen would outline the dots.
  p.setPen(Qt::NoPen);
  const double points[][2] = {{10, 44}, {18, 50}, {24, 36}, {32, 38}, {38, 26}, {46, 30}, {52, 16}};
  for (const auto& pt : points) p.drawEllipse(QPointF(pt[0] * s, pt[1] * s), 2.5 * s, 2.5 * s);
  return image;
}
