// Writes the delivered skin pictures from the program's own drawings:
//   marten-make-skin <folder>   (the repository's data/skin)
#include <QApplication>
#include <QDir>
#include <QImage>
#include <cstdio>

#include "app/Artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <skin folder>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  // An indexed picture keeps the delivered file small.
  const QImage background =
      marten::ListBackgroundPicture().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  return background.save(folder + QStringLiteral("/lvBack.bmp"), "BMP") ? 0 : 1;
}
