#include "editing/QtWaterMarkRenderer.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "codec/CodecLogger.h"

namespace marten {

QFont WaterMarkFont(const TWmFont& font) {
  QFont f;
  if (!font.Name.empty()) f.setFamily(QString::fromStdString(font.Name));
  // Points at 96 dpi, rounded as the editor's toolkit rounds them.
  f.setPixelSize(std::max(1, (std::clamp(font.Size, 1, 4096) * 96 + 36) / 72));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  f.setStrikeOut(font.StrikeOut);
  return f;
}

QSize WaterMarkTextExtent(const TWmFont& font, const QString& text) {
  const QFontMetrics metrics(WaterMarkFont(font));
  return {metrics.horizontalAdvance(text), metrics.height()};
}

void TQtWaterMarkRenderer::DrawText(const TWmRec& mark, TBitmap24& box, int originX,
                                    int originY) const {
  if (box.Empty()) return;
  QImage image(box.Bits(), box.Width(), box.Height(), box.Stride(), QImage::Format_BGR888);
  QPainter painter(&image);
  const QFont font = WaterMarkFont(mark.TextFont);
  painter.setFont(font);
  const uint32_t c = mark.TextFont.Color;
  painter.setPen(QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
  painter.drawText(QPoint(originX, originY + QFontMetrics(font).ascent()),
                   QString::fromStdString(mark.Text));
}

TBitmap24 TQtWaterMarkRenderer::LoadImage(const std::string& file) const {
  QImageReader reader(QString::fromStdString(file));
  QImage image = reader.read();
  if (image.isNull()) {
    throw std::runtime_error("cannot read the image " + file + ": " +
                             reader.errorString().toStdString());
  }
  image = image.convertToFormat(QImage::Format_BGR888);
  TBitmap24 bitmap(image.width(), image.height());
  const size_t rowBytes = static_cast<size_t>(image.width()) * 3;
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(bitmap.Scanline(y), image.constScanLine(y), rowBytes);
  }
  return bitmap;
}

namespace {

// Qt's own warnings (such as a missing runtime folder of the offscreen platform) go to the one
// log sink like every library's. Runs in whichever thread warns.
void QtMessageToLog(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const TLogLevel level = type == QtFatalMsg      ? llFatal
                          : type == QtCriticalMsg ? llError
                          : type == QtWarningMsg  ? llWarning
                                                  : llDebug;
  CodecLog(nullptr, level, "Qt: " + message.toStdString());
}

}  // namespace

TOffscreenGui::TOffscreenGui() {
  if (QCoreApplication::instance()) return;
  qInstallMessageHandler(QtMessageToLog);
  app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

TOffscreenGui::~TOffscreenGui() {
  if (!app_) return;
  app_.reset();
  qInstallMessageHandler(nullptr);
}

namespace {

class TOffscreenRenderer final : public TWaterMarkRenderer {
 public:
  void DrawText(const TWmRec& mark, TBitmap24& box, int originX, int originY) const override {
    qt_.DrawText(mark, box, originX, originY);
  }
  TBitmap24 LoadImage(const std::string& file) const override { return qt_.LoadImage(file); }

 private:
  TOffscreenGui gui_;
  TQtWaterMarkRenderer qt_;
};

}  // namespace

std::shared_ptr<const TWaterMarkRenderer> MakeOffscreenWaterMarkRenderer() {
  return std::make_shared<TOffscreenRenderer>();
}

void FitTextBoxes(std::vector<TWmRec>& marks) {
  for (TWmRec& mark : marks) {
    if (mark.Kind != kWaterMarkText || (mark.TextWidth > 0 && mark.TextHeight > 0)) continue;
    const QSize extent = WaterMarkTextExtent(mark.TextFont, QString::fromStdString(mark.Text));
    mark.TextWidth = extent.width();
    mark.TextHeight = extent.height();
  }
}

}  // namespace marten
