#include "app/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>

#include "profiles/GlobalObject.h"

namespace marten {

namespace {

enum class TDevice {
  MusicPlayer,
  Phone,
  Television,
  Handheld,
  Console,
  Film,
  Disc,
  Note,
  Flash,
  Pocket,
};

struct TGroupLook {
  TDevice Device;
  QRgb Color;
  const char* Mark;  // a letter or two drawn on the device; may be empty
};

// One look per catalogue group, in group order.
constexpr std::array<TGroupLook, 28> kGroupLooks{{
    {TDevice::MusicPlayer, 0xff9aa4b1, ""},   // Apple iPod
    {TDevice::Phone, 0xff2b2f36, ""},         // Apple iPhone
    {TDevice::Television, 0xff3a3f47, "tv"},  // Apple TV
    {TDevice::Phone, 0xff4f9a3a, "G"},        // GPhone
    {TDevice::Handheld, 0xff23262b, ""},      // Sony PSP
    {TDevice::Console, 0xff2f3238, "3"},      // Sony PS3
    {TDevice::MusicPlayer, 0xffc4662b, "Z"},  // Microsoft Zune
    {TDevice::MusicPlayer, 0xffd08a1e, "W"},  // Sony Walkman
    {TDevice::Pocket, 0xff5c6470, "A"},       // Archos
    {TDevice::Pocket, 0xff2f6db5, "Z"},       // Creative Zen
    {TDevice::MusicPlayer, 0xff8a3fa0, "i"},  // iRiver
    {TDevice::MusicPlayer, 0xffb8322f, "S"},  // Sandisk Sansa
    {TDevice::Console, 0xff4a9a2c, "X"},      // Microsoft xbox 360
    {TDevice::Console, 0xffd6d9de, "W"},      // Nitendeo WII
    {TDevice::Phone, 0xff3d6fb0, ""},         // Mobile Phone
    {TDevice::Phone, 0xff1f2124, "B"},        // BlackBerry
    {TDevice::Phone, 0xff1b57a8, "N"},        // Nokia
    {TDevice::Pocket, 0xff2a7fc4, ""},        // Windows Mobile
    {TDevice::Film, 0xff6e8fbf, "Q"},         // Quick Time Video - MOV
    {TDevice::Flash, 0xffc8302c, "f"},        // Flash Video
    {TDevice::Pocket, 0xff8e9299, "T"},       // Toshiba Gigabeat
    {TDevice::Television, 0xff1d3f73, "HD"},  // HD Video
    {TDevice::Disc, 0xff3b6fc0, "DVD"},       // DVD Video
    {TDevice::Disc, 0xff3f9a7a, "S"},         // SVCD Video
    {TDevice::Disc, 0xffc08a2b, "V"},         // VCD Video
    {TDevice::Film, 0xff4e8a3e, "M"},         // Matroska Video - MKV
    {TDevice::Film, 0xff596273, ""},          // General Video formates
    {TDevice::Note, 0xff2f6db5, ""},          // General Audio formates
}};

void DrawMark(QPainter& p, const QRectF& box, const char* mark, const QColor& color) {
  if (!*mark) return;
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(qstrlen(mark) > 2 ? 5 : (qstrlen(mark) > 1 ? 6 : 8));
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter, QString::fromLatin1(mark));
}

QColor MarkColor(const QColor& body) {
  return body.lightness() > 150 ? QColor(0x30, 0x30, 0x30) : QColor(Qt::white);
}

void DrawDevice(QPainter& p, const TGroupLook& look) {
  const QColor body(look.Color);
  const QColor dark = body.darker(150);
  const QColor screen(0x9c, 0xc8, 0xf0);
  p.setPen(QPen(dark, 1));
  switch (look.Device) {
    case TDevice::MusicPlayer: {
      p.setBrush(body);
      p.drawRoundedRect(QRectF(5.5, 1.5, 9, 17), 2, 2);
      p.setBrush(screen);
      p.drawRect(QRectF(7, 3, 6, 5));
      p.setBrush(body.lighter(130));
      p.drawEllipse(QRectF(7, 10, 6, 6));
      DrawMark(p, QRectF(7, 10, 6, 6), look.Mark, MarkColor(body));
      break;
    }
    case TDevice::Phone: {
      p.setBrush(body);
      p.drawRoundedRect(QRectF(5.5, 0.5, 9, 19), 2, 2);
      p.setBrush(screen);
      p.drawRect(QRectF(6.5, 2.5, 7, 11));
      DrawMark(p, QRectF(6.5, 2.5, 7, 11), look.Mark, QColor(0x10, 0x30, 0x60));
      p.setBrush(body.lighter(160));
      p.drawEllipse(QRectF(8.5, 15, 3, 3));
      break;
    }
    case TDevice::Television: {
      p.setBrush(body);
      p.drawRoundedRect(QRectF(0.5, 2.5, 19, 13), 1.5, 1.5);
      p.setBrush(screen);
      p.drawRect(QRectF(2, 4, 16, 10));
      DrawMark(p, QRectF(2, 4, 16, 10), look.Mark, QColor(0x10, 0x30, 0x60));
      p.setBrush(dark);
      p.drawRect(QRectF(7, 16, 6, 2));
      break;
    }
    case TDevice::Handheld: {
      p.setBrush(body);
      p.drawRoundedRect(QRectF(0.5, 5.5, 19, 10), 4, 4);
      p.setBrush(screen);
      p.drawRect(QRectF(5.5, 7, 9, 7));
      p.setBrush(body.lighter(200));
      p.drawEllipse(QRectF(1.5, 9, 2.5, 2.5));
      p.drawEllipse(QRectF(16, 9, 2.5, 2.5));
      break;
    }
    case TDevice::Console: {
      p.setBrush(body);
      p.drawRoundedRect(QRectF(1.5, 5.5, 17, 10), 2, 2);
      p.setBrush(body.lighter(130));
      p.drawRect(QRectF(3, 12, 14, 2));
      DrawMark(p, QRectF(1.5, 5.5, 17, 7), look.Mark, MarkColor(body));
      break;
    }
    case TDevice::Pocket: {
      p.setBrush(body);
      p.drawRoundedRect(QRectF(2.5, 1.5, 15, 17), 2, 2);
      p.setBrush(screen);
      p.drawRect(QRectF(4, 3, 12, 9));
      DrawMark(p, QRectF(4, 12, 12, 6), look.Mark, MarkColor(body));
      break;
    }
    case TDevice::Film: {
      p.setBrush(body);
      p.drawRect(QRectF(1.5, 3.5, 17, 13));
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      for (int x = 3; x < 18; x += 4) {
        p.drawRect(QRectF(x, 4.5, 2, 2));
        p.drawRect(QRectF(x, 13.5, 2, 2));
      }
      p.setBrush(screen);
      p.drawRect(QRectF(3, 7.5, 14, 5));
      DrawMark(p, QRectF(3, 7.5, 14, 5), look.Mark, QColor(0x10, 0x30, 0x60));
      break;
    }
    case TDevice::Disc: {
      QRadialGradient shine(QPointF(8, 8), 10);
      shine.setColorAt(0, body.lighter(170));
      shine.setColorAt(1, body);
      p.setBrush(shine);
      p.drawEllipse(QRectF(0.5, 0.5, 19, 19));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(7.5, 7.5, 5, 5));
      DrawMark(p, QRectF(0.5, 12.5, 19, 6), look.Mark, Qt::white);
      break;
    }
    case TDevice::Note: {
      p.setPen(Qt::NoPen);
      p.setBrush(body);
      p.drawEllipse(QRectF(2, 12, 6, 5));
      p.drawEllipse(QRectF(11, 10, 6, 5));
      p.drawRect(QRectF(6.5, 3, 1.8, 11));
      p.drawRect(QRectF(15.5, 1, 1.8, 11));
      QPainterPath beam;
      beam.moveTo(6.5, 3);
      beam.lineTo(17.3, 1);
      beam.lineTo(17.3, 4);
      beam.lineTo(6.5, 6);
      beam.closeSubpath();
      p.drawPath(beam);
      break;
    }
    case TDevice::Flash: {
      p.setBrush(body);
      p.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 3, 3);
      QFont font = p.font();
      font.setBold(true);
      font.setItalic(true);
      font.setPixelSize(14);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRectF(1.5, 1.5, 17, 17), Qt::AlignCenter, QString::fromLatin1(look.Mark));
      break;
    }
  }
}

QPixmap Blank(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QImage SplashPicture() {
  QImage image(kSplashWidth, kSplashHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kSplashHeight);
  sky.setColorAt(0, QColor(0x2b, 0x4a, 0x80));
  sky.setColorAt(1, QColor(0x12, 0x22, 0x40));
  p.fillRect(image.rect(), sky);

  // A film strip running across the picture.
  p.save();
  p.translate(0, 150);
  p.rotate(-8);
  p.fillRect(QRectF(-20, 0, 460, 46), QColor(0, 0, 0, 150));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 170));
  for (int x = -14; x < 440; x += 16) {
    p.drawRoundedRect(QRectF(x, 4, 8, 6), 1.5, 1.5);
    p.drawRoundedRect(QRectF(x, 36, 8, 6), 1.5, 1.5);
  }
  static const std::array<QRgb, 6> frames{0xff6e9ad8, 0xffe0a050, 0xff60b080,
                                          0xffd06a6a, 0xff9a7ad0, 0xff58b8c8};
  for (int i = 0; i < 6; ++i) {
    p.setBrush(QColor(frames[i]));
    p.drawRect(QRectF(-6 + i * 76, 13, 66, 20));
  }
  p.restore();

  QFont title = p.font();
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(24, 34, 360, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Marten"));
  QFont subtitle = p.font();
  subtitle.setPixelSize(20);
  subtitle.setBold(false);
  p.setFont(subtitle);
  p.drawText(QRect(24, 72, 360, 28), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Video Converter"));
  QFont note = p.font();
  note.setPixelSize(12);
  p.setFont(note);
  p.setPen(QColor(0xc8, 0xd6, 0xf0));
  p.drawText(QRect(24, 104, 360, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Video and audio for every device"));
  p.drawText(QRect(24, 206, 351, 20), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Loading..."));
  return image;
}

QPixmap GroupIcon(int group) {
  QPixmap pixmap = Blank(kChooserIconSize);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const bool known = group >= 0 && group < static_cast<int>(kGroupLooks.size());
  DrawDevice(p, known ? kGroupLooks[group] : TGroupLook{TDevice::Pocket, 0xff808890, ""});
  return pixmap;
}

QPixmap GroupGlyph(int index) {
  QPixmap pixmap = Blank(kChooserIconSize);
  QPainter p(&pixmap);
  const QRect box(5, 5, 9, 9);
  p.setPen(QColor(0x7a, 0x8a, 0xa6));
  p.setBrush(Qt::white);
  p.drawRect(box);
  p.setPen(QColor(0x20, 0x30, 0x50));
  p.drawLine(7, 9, 12, 9);
  if (index == 0) p.drawLine(9, 7, 9, 12);
  return pixmap;
}

QImage ListBackgroundPicture() {
  QImage image(300, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xb9, 0xcc, 0xec), 2, Qt::DashLine));
  p.setBrush(QColor(0xf4, 0xf7, 0xfc));
  p.drawRoundedRect(QRectF(10, 10, 280, 100), 10, 10);
  const TGroupLook film{TDevice::Film, 0xff6e8fbf, ""};
  p.save();
  p.translate(24, 38);
  p.scale(2.2, 2.2);
  DrawDevice(p, film);
  p.restore();
  QFont font = p.font();
  font.setPixelSize(14);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x3a, 0x50, 0x78));
  p.drawText(QRect(84, 30, 200, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Add your files"));
  font.setBold(false);
  font.setPixelSize(12);
  p.setFont(font);
  p.setPen(QColor(0x5a, 0x6a, 0x88));
  p.drawText(QRect(84, 54, 200, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("Click Add, or drop video and audio files here."));
  return image;
}

namespace {

// A tool icon drawn for `scale` device pixels per pixel, sharp on a HiDPI screen too.
QPixmap ToolPixmap(TToolIcon kind, int scale) {
  QPixmap pixmap = Blank(32 * scale);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  const QColor blue(0x2f, 0x6d, 0xb5);
  auto badge = [&p](const QColor& color) {
    p.setPen(QPen(color.darker(130), 1));
    p.setBrush(color);
    p.drawEllipse(QRectF(14.5, 14.5, 16, 16));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
  };
  auto film = [&p, &blue] {
    p.save();
    p.scale(1.2, 1.2);
    DrawDevice(p, {TDevice::Film, blue.rgba(), ""});
    p.restore();
  };
  switch (kind) {
    case TToolIcon::Add:
      film();
      badge(QColor(0x3c, 0xa0, 0x46));
      p.drawLine(QPointF(18, 22.5), QPointF(27, 22.5));
      p.drawLine(QPointF(22.5, 18), QPointF(22.5, 27));
      break;
    case TToolIcon::Remove:
      film();
      badge(QColor(0xd0, 0x5a, 0x2a));
      p.drawLine(QPointF(18, 22.5), QPointF(27, 22.5));
      break;
    case TToolIcon::Clear:
      film();
      badge(QColor(0xc0, 0x30, 0x30));
      p.drawLine(QPointF(19, 19), QPointF(26, 26));
      p.drawLine(QPointF(26, 19), QPointF(19, 26));
      break;
    case TToolIcon::Settings: {
      p.setPen(QPen(QColor(0x50, 0x5a, 0x68), 2.5, Qt::SolidLine, Qt::RoundCap));
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(5, 8 + i * 8), QPointF(27, 8 + i * 8));
      p.setPen(QPen(blue.darker(130), 1));
      p.setBrush(blue);
      const double knobs[3] = {20, 10, 17};
      for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(knobs[i], 8 + i * 8), 3.5, 3.5);
      break;
    }
    case TToolIcon::Edit: {
      film();
      p.setPen(QPen(QColor(0x80, 0x5a, 0x20), 1));
      p.setBrush(QColor(0xf0, 0xb8, 0x40));
      QPainterPath pencil;
      pencil.moveTo(28, 10);
      pencil.lineTo(31, 13);
      pencil.lineTo(17, 27);
      pencil.lineTo(13, 28);
      pencil.lineTo(14, 24);
      pencil.closeSubpath();
      p.drawPath(pencil);
      break;
    }
    case TToolIcon::Start: {
      p.setPen(QPen(QColor(0x2a, 0x80, 0x34), 1));
      p.setBrush(QColor(0x3c, 0xa0, 0x46));
      p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      QPainterPath triangle;
      triangle.moveTo(12, 9);
      triangle.lineTo(24, 16);
      triangle.lineTo(12, 23);
      triangle.closeSubpath();
      p.drawPath(triangle);
      break;
    }
  }
  return pixmap;
}

}  // namespace

QIcon ToolIcon(TToolIcon kind) {
  QIcon icon;
  icon.addPixmap(ToolPixmap(kind, 1));
  icon.addPixmap(ToolPixmap(kind, 2));
  return icon;
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) {
    QPixmap pixmap = Blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 20.0, size / 20.0);
    DrawDevice(p, {TDevice::Film, 0xff2b4a80, "M"});
    icon.addPixmap(pixmap);
  }
  return icon;
}

QString SkinFile(const QString& name) {
  return QString::fromStdString(DeliveredDataFolder()) + QStringLiteral("/skin/") + name;
}

}  // namespace marten
