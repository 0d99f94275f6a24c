/*
 * Shows a fixed-size, read-only dialog with the container, duration, video and audio values of one
 * source file. Each show clears every box, loads the codec libraries, adds one task for the file
 * to the dialog's own converter and loads the file into the converter's probe. Stream numbers,
 * rotation, colour data and the audio description come from that probe, while sizes, rates and
 * counts come from the task's probe when there is one. The free functions turn raw numbers into
 * box texts and hold no state, and hiding removes the task and closes the probe.
 */
#include "dialogs/FileInformation.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "codec/CodecUtils.h"
#include "codec/DisplayTurn.h"
#include "codec/FFmpeg.h"

namespace marten {

namespace {

constexpr size_t kWholeNameLength = 45;
constexpr size_t kKeptNameLength = 40;

bool IsContinuationByte(char c) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting only the other bytes counts
  // characters: "é" (two bytes) counts once.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (char c : text) count += IsContinuationByte(c) ? 0 : 1;
  return count;
}

// The bytes of the first n characters.
std::string FirstCharacters(const std::string& text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsContinuationByte(text[i])) continue;
    // The cut falls at the lead byte of character n + 1, so a multi-byte character is never split;
    // text of n characters or fewer comes back whole.
    if (seen == n) return text.substr(0, i);
    ++seen;
  }
  return text;
}

// The extension with its point: after the last point of the last path part; empty when none.
std::string Extension(const std::string& path) {
  const auto point = path.rfind('.');
  const auto slash = path.rfind('/');
  // A point before the last '/' belongs to a folder name: "/a.b/c" has no extension, while
  // "/a/c.tar.gz" gives ".gz". Only '/' counts as a separator.
  if (point == std::string::npos || (slash != std::string::npos && point < slash)) return {};
  return path.substr(point);
}

QLineEdit* ValueBox(const char* name, const char* accessibleName, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QLatin1String(name));
  box->setReadOnly(true);
  box->setAccessibleName(QLatin1String(accessibleName));
  return box;
}

// Caption and box rows of a group.
QGroupBox* Group(const QString& title, const std::vector<std::pair<QString, QLineEdit*>>& rows,
                 QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  auto* grid = new QGridLayout(group);
  grid->setColumnMinimumWidth(0, 90);
  int row = 0;
  for (const auto& [caption, box] : rows) {
    auto* label = new QLabel(caption, group);
    label->setBuddy(box);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    ++row;
  }
  return group;
}

}  // namespace

std::string ShortenedSourceName(const std::string& path) {
  if (CharacterCount(path) <= kWholeNameLength) return path;
  // For example, a 60-character path ending in "holiday.mkv" becomes its first 40 characters,
  // "..", ".mkv" and two blanks; a path without an extension ends in ".." and the blanks.
  return FirstCharacters(path, kKeptNameLength) + ".." + Extension(path) + "  ";
}

std::string DurationSecondsText(int64_t durationUs) {
  if (durationUs < 0) return "N/A";
  // Whole seconds and the millisecond remainder are taken separately, and microseconds below a
  // millisecond are dropped: 90000500 gives 90 and 0, shown as "90.000 Second". Zero gives "0.000
  // Second", not "N/A".
  return Format("%lld.%.3d Second", static_cast<long long>(durationUs / 1000000),
                static_cast<int>((durationUs / 1000) % 1000));
}

std::string AudioFormatOfDescription(const std::string& description) {
  static const std::string kAudio = "Audio:";
  const auto at = description.find(kAudio);
  if (at == std::string::npos) return {};
  // The text starts one character after "Audio:", skipping the blank; in "Audio: aac (LC), 48000
  // Hz" that is "aac (LC)".
  const auto start = at + kAudio.size() + 1;
  const auto comma = description.find(',', at);
  // The comma is searched for from "Audio:" itself, so a comma directly after it (before start)
  // gives empty rather than a negative length.
  if (comma == std::string::npos || comma < start) return {};
  return description.substr(start, comma - start);
}

std::string FrameRateText(int32_t num, int32_t den) {
  if (num <= 0 || den <= 0) return {};
  std::string text = Format("%.3f", static_cast<double>(num) / den);
  // "%.3f" always contains a point, so the search stops there at worst: 30000/1001 prints "29.970"
  // and becomes "29.97"; 25/1 prints "25.000", then "25.", then "25".
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

int64_t TotalFrameCount(int64_t containerFrames, int64_t durationUs, int32_t rateNum,
                        int32_t rateDen) {
  if (containerFrames > 0) return containerFrames;
  if (durationUs <= 0 || rateNum <= 0 || rateDen <= 0) return -1;
  // Duration in seconds times the rate: 10 s (10000000 µs) at 30000/1001 is 299.7, rounded to 300.
  return std::llround(static_cast<double>(durationUs) * rateNum / rateDen / 1e6);
}

TFrameTexts FrameTexts(const TVideoStreamInfo& info, int64_t fileDurationUs) {
  if (info.AttachedPicture) return {{}, "1"};
  int32_t num = info.FrameRateNum;
  int32_t den = info.FrameRateDen;
  const bool clock =
      num > 0 && den > 0 && int64_t{num} * info.TimeBaseNum == int64_t{den} * info.TimeBaseDen;
  const bool average = info.AverageFrameRateNum > 0 && info.AverageFrameRateDen > 0;
  // A constant rate often is the clock itself (AVI); its average is then the same.
  if (average && (num <= 0 || den <= 0 || clock)) {
    num = info.AverageFrameRateNum;
    den = info.AverageFrameRateDen;
  }
  // A stream duration of zero or less falls back to the file's duration.
  const int64_t duration = info.DurationUS > 0 ? info.DurationUS : fileDurationUs;
  return {FrameRateText(num, den),
          KnownNumberText(TotalFrameCount(info.FrameCount, duration, num, den))};
}

std::string KnownNumberText(int64_t value) {
  return value > 0 ? std::to_string(value) : std::string();
}

std::string RotationText(int clockwise) {
  switch (clockwise) {
    case 90:
      return "90\u00B0 clockwise";
    case 180:
      return "180\u00B0";
    case 270:
      return "90\u00B0 anticlockwise";
    default:
      // Every other value, 0 included, shows "None".
      return "None";
  }
}

std::string ColourPrimariesText(int primaries) {
  switch (primaries) {
    case AVCOL_PRI_BT709:
      return "BT.709";
    case AVCOL_PRI_BT2020:
      return "BT.2020";
    case AVCOL_PRI_SMPTE170M:
      return "BT.601 (525 lines)";
    case AVCOL_PRI_BT470BG:
      return "BT.601 (625 lines)";
    case AVCOL_PRI_SMPTE432:
      return "Display P3";
    case AVCOL_PRI_UNSPECIFIED:
    case AVCOL_PRI_RESERVED0:
    case AVCOL_PRI_RESERVED:
      // Unspecified and reserved values show empty instead of a library name.
      return {};
    default: {
      const char* name = av_color_primaries_name(static_cast<AVColorPrimaries>(primaries));
      // Values without their own wording take the library's name; a value the library does not
      // know gives null, and so an empty text.
      return name ? name : "";
    }
  }
}

std::string ColourTransferText(int transfer) {
  switch (transfer) {
    case AVCOL_TRC_BT709:
      return "BT.709";
    case AVCOL_TRC_SMPTE2084:
      return "PQ (HDR)";
    case AVCOL_TRC_ARIB_STD_B67:
      return "HLG (HDR)";
    case AVCOL_TRC_IEC61966_2_1:
      return "sRGB";
    case AVCOL_TRC_SMPTE170M:
      return "BT.601";
    case AVCOL_TRC_BT2020_10:
    case AVCOL_TRC_BT2020_12:
      return "BT.2020";
    case AVCOL_TRC_LINEAR:
      return "Linear";
    case AVCOL_TRC_UNSPECIFIED:
    case AVCOL_TRC_RESERVED0:
    case AVCOL_TRC_RESERVED:
      return {};
    default: {
      const char* name =
          av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(transfer));
      return name ? name : "";
    }
  }
}

TfrmFileInfo::TfrmFileInfo(std::string libraryFolder, TMessageService& messages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      libraryFolder_(std::move(libraryFolder)),
      messages_(messages) {
  setObjectName(QStringLiteral("frmFileInfo"));
  setWindowTitle(QStringLiteral("File information"));
  setFixedSize(kWidth, kHeight);

  lblSourceName = new QLabel(this);
  lblSourceName->setObjectName(QStringLiteral("lblSourceName"));
  // The name is selectable so it can be copied; when the name is shortened, the full path is in
  // the tooltip.
  lblSourceName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblFileLength = new QLabel(this);
  lblFileLength->setObjectName(QStringLiteral("lblFileLength"));
  auto* nameCaption = new QLabel(QStringLiteral("File Name:"), this);
  auto* lengthCaption = new QLabel(QStringLiteral("Duration:"), this);

  edtFormat = ValueBox("edtFormat", "Container format", this);
  edtResloution = ValueBox("edtResloution", "Video resolution", this);
  edtBitRate = ValueBox("edtBitRate", "Video bit rate", this);
  edtFrameRate = ValueBox("edtFrameRate", "Frame rate", this);
  edtTotalFrame = ValueBox("edtTotalFrame", "Total frames", this);
  edtRotation = ValueBox("edtRotation", "Rotation", this);
  edtPrimaries = ValueBox("edtPrimaries", "Colour primaries", this);
  edtTransfer = ValueBox("edtTransfer", "Colour transfer", this);
  edtAudioForamt = ValueBox("edtAudioForamt", "Audio format", this);
  edtAudioBitRate = ValueBox("edtAudioBitRate", "Audio bit rate", this);
  edtSampleRate = ValueBox("edtSampleRate", "Sample rate", this);
  edtChannel = ValueBox("edtChannel", "Channels", this);

  auto* video = Group(QStringLiteral("Video "),
                      {{QStringLiteral("Format:"), edtFormat},
                       {QStringLiteral("Resloution:"), edtResloution},
                       {QStringLiteral("Bit Rate:"), edtBitRate},
                       {QStringLiteral("Frame Rate:"), edtFrameRate},
                       {QStringLiteral("Total Frame:"), edtTotalFrame},
                       {QStringLiteral("Rotation:"), edtRotation},
                       {QStringLiteral("Primaries:"), edtPrimaries},
                       {QStringLiteral("Transfer:"), edtTransfer}},
                      this);
  auto* audio = Group(QStringLiteral("Audio"),
                      {{QStringLiteral("Format:"), edtAudioForamt},
                       {QStringLiteral("Bit Rate:"), edtAudioBitRate},
                       {QStringLiteral("Sample Rate:"), edtSampleRate},
                       {QStringLiteral("Channel:"), edtChannel}},
                      this);

  btn1 = new QPushButton(QStringLiteral("&Ok"), this);
  btn1->setObjectName(QStringLiteral("btn1"));
  // As the default button, it accepts the dialog when Enter is pressed in the window.
  btn1->setDefault(true);

  auto* names = new QGridLayout;
  names->addWidget(nameCaption, 0, 0);
  names->addWidget(lblSourceName, 0, 1);
  names->addWidget(lengthCaption, 1, 0);
  names->addWidget(lblFileLength, 1, 1);
  // Column 1 takes the spare width, so the name and duration values get all the space to the right
  // of their captions.
  names->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btn1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 12, 10, 10);
  layout->addLayout(names);
  layout->addWidget(video);
  layout->addWidget(audio);
  // The stretch keeps the groups at the top and the Ok button at the bottom of the fixed-size
  // window.
  layout->addStretch();
  layout->addLayout(buttons);

  connect(btn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmFileInfo::showEvent(QShowEvent* event) {
  // Filled before the base event runs, so the values belong to the file set before this show.
  Fill();
  btn1->setFocus();
  QDialog::showEvent(event);
}

void TfrmFileInfo::hideEvent(QHideEvent* event) {
  // The task added by Fill is removed so the converter holds none while the window is hidden; Fill
  // also clears tasks again before adding one.
  converter_.ClearTasks();
  // The file is not kept open while the window is closed.
  converter_.Probe().Close();
  QDialog::hideEvent(event);
}

void TfrmFileInfo::Fill() {
  lblSourceName->clear();
  lblSourceName->setMinimumWidth(0);
  lblSourceName->setToolTip({});
  lblFileLength->clear();
  // Nothing of another file stays: what this one lacks shows empty.
  for (QLineEdit* box : findChildren<QLineEdit*>()) box->clear();
  // With no file, or on any early return below, the window shows empty values.
  if (sourceFile_.empty()) return;
  if (!converter_.LoadLibraries(libraryFolder_)) {
    // A library loading failure is reported through the message service, and the boxes stay empty.
    messages_.Warning(converter_.LastError());
    return;
  }

  converter_.ClearTasks();
  const TInputOptions defaults;
  // The task is added with default input options and supplies the task probe used below; a
  // negative index means it could not be added.
  const int task = converter_.AddTask(sourceFile_, &defaults);
  TMediaProbe& probe = converter_.Probe();
  // If the probe cannot load the file, even the name and duration stay empty.
  if (!probe.LoadFile(sourceFile_)) return;

  const std::string name = ShortenedSourceName(sourceFile_);
  lblSourceName->setText(QString::fromStdString(name));
  // The text differs from the path only when it was shortened.
  if (name != sourceFile_) {
    // At least the width the shortened name was made for; the rest of the line where the
    // font needs more.
    lblSourceName->setMinimumWidth(kShortenedNameWidth);
    lblSourceName->setToolTip(QString::fromStdString(sourceFile_));
  }
  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  lblFileLength->setText(QString::fromStdString(DurationSecondsText(file.Duration)));
  edtFormat->setText(QString::fromStdString(probe.FormatName()));

  // The task's probe reads the file as a conversion would; the own probe stands in when the
  // engine could not open it.
  TMediaProbe* taskProbe = task >= 0 ? converter_.TaskProbe(task, 0) : nullptr;
  TMediaProbe& values = taskProbe ? *taskProbe : probe;
  FillVideo(probe, values);
  FillAudio(probe, values);
}

void TfrmFileInfo::FillVideo(TMediaProbe& probe, TMediaProbe& values) {
  const int stream = probe.FirstVideoStreamIndex();
  // Stream numbers come from the dialog's own probe and are used unchanged on the task probe too.
  if (stream < 0 || !probe.IsVideoStream(stream)) return;
  TVideoStreamInfo info;
  values.GetVideoStreamInfo(stream, info);
  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  // For example "1920x1080"; the size is written even when it is zero.
  edtResloution->setText(QStringLiteral("%1x%2").arg(info.Width).arg(info.Height));
  edtBitRate->setText(QString::fromStdString(KnownNumberText(info.BitRate)));
  const TFrameTexts frames = FrameTexts(info, file.Duration);
  edtFrameRate->setText(QString::fromStdString(frames.Rate));
  edtTotalFrame->setText(QString::fromStdString(frames.Total));
  // Rotation and colour data are read from the own probe's stream parameters, not from the task
  // probe.
  const AVStream* st = probe.FormatContext()->streams[stream];
  edtRotation->setText(QString::fromStdString(RotationText(UprightRotation(st))));
  edtPrimaries->setText(QString::fromStdString(ColourPrimariesText(st->codecpar->color_primaries)));
  edtTransfer->setText(QString::fromStdString(ColourTransferText(st->codecpar->color_trc)));
}

void TfrmFileInfo::FillAudio(TMediaProbe& probe, TMediaProbe& values) {
  const int stream = probe.FirstAudioStreamIndex();
  // Same stream choice as in FillVideo; without an audio stream the four boxes stay as Fill
  // cleared them.
  if (stream < 0 || !probe.IsAudioStream(stream)) return;
  TAudioStreamInfo info;
  values.GetAudioStreamInfo(stream, info);
  edtAudioBitRate->setText(QString::fromStdString(KnownNumberText(info.BitRate)));
  edtSampleRate->setText(QString::fromStdString(KnownNumberText(info.SampleRate)));
  edtChannel->setText(QString::fromStdString(KnownNumberText(info.Channels)));
  // The format name is cut out of the own probe's description text, not read from the stream
  // values.
  edtAudioForamt->setText(QString::fromStdString(AudioFormatOfDescription(probe.FileInfoText())));
}

}  // namespace marten
