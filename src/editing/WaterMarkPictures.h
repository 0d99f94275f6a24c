// The pictures of the watermark editor: a text watermark's layer as the editor shows it, an
// image file as a 24-bit layer, the two kind icons of its list, and the standard colours of its
// colour pickers. GUI thread (fonts).
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "jobrecord/WaterMarkRecord.h"

namespace marten {

// The text of mark drawn antialiased at (0, 0) in its font and colour on a picture of size:
// filled with BackColor when OpaqueBack, transparent otherwise.
QImage TextLayerPicture(const TWmRec& mark, const QString& text, QSize size);

// An image file as a 24-bit picture at its own size; a null image and the reader's reason when
// it cannot be read.
QImage ImageLayerPicture(const QString& file, QString* error);

// The 16 x 16 icons of the list: 0 a text entry, 1 an image entry.
QPixmap KindIcon(int kind);

// The colour pickers' entries, in their order: black, maroon, green, olive, navy, purple, teal,
// gray, silver, red, lime, yellow, blue, fuchsia, aqua, white.
struct TNamedColor {
  const char* Name;
  uint32_t Rgb;  // 0xRRGGBB
};
inline constexpr TNamedColor kStandardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

inline QColor ColorOf(uint32_t rgb) {
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
inline uint32_t RgbOf(const QColor& c) {
  return static_cast<uint32_t>(c.red() << 16 | c.green() << 8 | c.blue());
}

}  // namespace marten
