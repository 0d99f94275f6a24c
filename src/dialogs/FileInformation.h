// The information window TfrmFileInfo: container, duration, picture and sound values of the
// selected row's source file; the boxes of what the file lacks stay empty. It reads the file with a
// converter of its own (its probe, and the probe of a task added for the file); nothing is
// converted.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "converter/MediaConverter.h"
#include "profiles/MessageService.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace marten {

// The path itself up to 45 characters; a longer one as its first 40 characters, "..", its
// extension (with the point) and two blanks. Characters are counted, not bytes.
std::string ShortenedSourceName(const std::string& path);
inline constexpr int kShortenedNameWidth = 270;  // the name label's width for a shortened path

// "%d.%.3d Second" of a duration in microseconds (61234567 gives "61.234 Second"); "N/A" when
// the file gives none.
std::string DurationSecondsText(int64_t durationUs);

// The codec of the first "Audio:" of a probe's description: the text after "Audio: " up to the
// next comma; empty when no comma follows.
std::string AudioFormatOfDescription(const std::string& description);

// The frame rate as a decimal number: "25", "29.97", "23.976"; empty when unknown.
std::string FrameRateText(int32_t num, int32_t den);

// The frames of a stream: the container's count when it gives one, else its duration times its
// frame rate, rounded; -1 when neither is known.
int64_t TotalFrameCount(int64_t containerFrames, int64_t durationUs, int32_t rateNum,
                        int32_t rateDen);

// "Frame Rate:" and "Total Frame:" of a video stream. The rate is the real base rate, or the
// average one where the real one is unknown or only the stream's clock (variable rates in MP4
// and FLV); a declared average can be wrong where the real one is not (Matroska's default
// durations). A cover picture has one frame and no rate. fileDurationUs stands in for a stream
// without a duration of its own.
struct TFrameTexts {
  std::string Rate;
  std::string Total;
};
TFrameTexts FrameTexts(const TVideoStreamInfo& info, int64_t fileDurationUs);

// A count or rate as a plain decimal integer; empty when it is unknown (0 or less).
std::string KnownNumberText(int64_t value);

// The clockwise turn a player shows the picture with: "None", "90° clockwise", "180°",
// "90° anticlockwise".
std::string RotationText(int clockwise);
// The colour description of a picture by its AVColorPrimaries and AVColorTransferCharacteristic,
// in the words of the standards ("BT.709", "BT.2020", "PQ (HDR)", "HLG (HDR)"); empty when the
// file does not say.
std::string ColourPrimariesText(int primaries);
std::string ColourTransferText(int transfer);

class TfrmFileInfo : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 540;

  // libraryFolder: where the converter looks for its codec libraries.
  TfrmFileInfo(std::string libraryFolder, TMessageService& messages, QWidget* parent = nullptr);

  // The file the next show reads; empty when the main list has no rows.
  void SetSourceFile(const std::string& path) { sourceFile_ = path; }

  TMediaConverter& CCAVC() { return converter_; }

  QLabel* lblSourceName;
  QLabel* lblFileLength;
  QLineEdit* edtFormat;
  QLineEdit* edtResloution;
  QLineEdit* edtBitRate;
  QLineEdit* edtFrameRate;
  QLineEdit* edtTotalFrame;
  QLineEdit* edtRotation;
  QLineEdit* edtPrimaries;
  QLineEdit* edtTransfer;
  QLineEdit* edtAudioForamt;
  QLineEdit* edtAudioBitRate;
  QLineEdit* edtSampleRate;
  QLineEdit* edtChannel;
  QPushButton* btn1;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Fill();
  void FillVideo(TMediaProbe& probe, TMediaProbe& values);
  void FillAudio(TMediaProbe& probe, TMediaProbe& values);

  std::string libraryFolder_;
  TMessageService& messages_;
  std::string sourceFile_;
  TMediaConverter converter_;
};

}  // namespace marten
