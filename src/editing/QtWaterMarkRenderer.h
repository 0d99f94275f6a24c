// Watermark text and images through Qt's painter, fonts and image readers: the renderer of the
// conversion hook in the application and in marten-convert, and the font rule the watermark
// editor shares with it, so that a box measured in the editor fits the text drawn in the output.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

#include "editing/FrameDecoration.h"

class QGuiApplication;

namespace marten {

// The font of a watermark. Sizes are points on a 96 dpi screen, as the editor measures them,
// given to Qt in pixels so that the drawing does not depend on the display's resolution.
QFont WaterMarkFont(const TWmFont& font);

// The extent of text in font: the text box a new text watermark gets.
QSize WaterMarkTextExtent(const TWmFont& font, const QString& text);

// Text with antialiased edges; BMP, PNG, JPEG and the other formats Qt reads, at their own size,
// without their alpha channel. Stateless; any thread once a QGuiApplication exists.
class TQtWaterMarkRenderer final : public TWaterMarkRenderer {
 public:
  void DrawText(const TWmRec& mark, TBitmap24& box, int originX, int originY) const override;
  TBitmap24 LoadImage(const std::string& file) const override;
};

// Fonts need a QGuiApplication. A program without windows (marten-convert) makes one on Qt's
// offscreen platform for as long as this object lives; where one exists already, nothing is done.
// Main thread only.
class TOffscreenGui {
 public:
  TOffscreenGui();
  ~TOffscreenGui();
  TOffscreenGui(const TOffscreenGui&) = delete;
  TOffscreenGui& operator=(const TOffscreenGui&) = delete;

 private:
  // QGuiApplication keeps references to its argument count and vector.
  int argc_ = 3;
  char program_[16] = "marten-convert";
  char platformOption_[16] = "-platform";
  char platform_[16] = "offscreen";
  char* argv_[4] = {program_, platformOption_, platform_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// The renderer of a program without windows: owns a TOffscreenGui for as long as it lives. Made
// and released in the main thread.
std::shared_ptr<const TWaterMarkRenderer> MakeOffscreenWaterMarkRenderer();

// Gives each text watermark without a box size the extent of its text. Main thread, with a
// QGuiApplication.
void FitTextBoxes(std::vector<TWmRec>& marks);

}  // namespace marten
