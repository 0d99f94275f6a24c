#include "editing/WaterMarkPictures.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "editing/QtWaterMarkRenderer.h"

namespace marten {

QImage TextLayerPicture(const TWmRec& mark, const QString& text, QSize size) {
  QImage picture(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  picture.fill(mark.OpaqueBack ? ColorOf(mark.BackColor) : QColor(Qt::transparent));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont font = WaterMarkFont(mark.TextFont);
  painter.setFont(font);
  painter.setPen(ColorOf(mark.TextFont.Color));
  // The same baseline as the conversion's drawing, so the layer shows what the output gets.
  painter.drawText(QPoint(0, QFontMetrics(font).ascent()), text);
  return picture;
}

QImage ImageLayerPicture(const QString& file, QString* error) {
  QImageReader reader(file);
  const QImage image = reader.read();
  if (image.isNull()) {
    if (error) *error = reader.errorString();
    return {};
  }
  return image.convertToFormat(QImage::Format_RGB888);
}

QPixmap KindIcon(int kind) {
  QPixmap icon(16, 16);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  if (kind == kWaterMarkText) {
    p.setPen(QPen(QColor(0x30, 0x50, 0x90), 1));
    p.setBrush(QColor(0xF4, 0xF7, 0xFC));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x20, 0x40, 0x80));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("T"));
  } else {
    p.setPen(QPen(QColor(0x30, 0x60, 0x30), 1));
    p.setBrush(QColor(0xCF, 0xE8, 0xFF));
    p.drawRect(QRectF(0.5, 1.5, 15, 13));
    QPainterPath hills;
    hills.moveTo(1, 14);
    hills.lineTo(6, 7);
    hills.lineTo(9, 11);
    hills.lineTo(11, 9);
    hills.lineTo(15, 14);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x90, 0x40));
    p.drawPath(hills);
    p.setBrush(QColor(0xF0, 0xC0, 0x30));
    p.drawEllipse(QPointF(11.5, 5), 1.8, 1.8);
  }
  return icon;
}

}  // namespace marten
