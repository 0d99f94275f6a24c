#include "editing/TrimDialog.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "app/PlayerAdapter.h"
#include "app/PlayerButton.h"
#include "app/PlayerView.h"
#include "editing/PlayerTimeText.h"
#include "editing/WindowParts.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace {

constexpr int kPreviewThumbSize = 11;
constexpr int kRangeThumbWidth = 12;
constexpr int kSeekSettleMs = 300;

// The window's colours are words 0x00BBGGRR.
QColor ColourWord(unsigned word) {
  return QColor(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}
const QColor kBandColour = ColourWord(9128736);
const QColor kPlayedColour = ColourWord(13277302);
const QColor kUnplayedColour = ColourWord(8080164);
const QColor kRangeColour = ColourWord(39423);

// (left, top)-(right, bottom), right and bottom outside.
void FillEdges(QPainter& canvas, int left, int top, int right, int bottom, const QColor& colour) {
  if (right > left && bottom > top) canvas.fillRect(left, top, right - left, bottom - top, colour);
}

// A thumb pointing down into the range: its tip on the in-side (left) or the out-side (right).
QPixmap RangeThumb(bool in) {
  QPixmap pixmap(kRangeThumbWidth, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const double w = kRangeThumbWidth;
  if (in) {
    path.moveTo(0.5, 0.5);
    path.lineTo(w - 0.5, 0.5);
    path.lineTo(w - 0.5, 10);
    path.lineTo(0.5, 15.5);
  } else {
    path.moveTo(0.5, 0.5);
    path.lineTo(w - 0.5, 0.5);
    path.lineTo(w - 0.5, 15.5);
    path.lineTo(0.5, 10);
  }
  path.closeSubpath();
  p.fillPath(path, QColor(0xF0, 0xF0, 0xF0));
  p.setPen(QColor(0x30, 0x30, 0x30));
  p.drawPath(path);
  return pixmap;
}

QPixmap PreviewThumb() {
  QPixmap pixmap(kPreviewThumbSize, 15);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0xF4, 0xF4, 0xF4));
  p.setPen(QColor(0x20, 0x30, 0x50));
  p.drawRoundedRect(QRectF(0.5, 0.5, kPreviewThumbSize - 1, 14), 3, 3);
  return pixmap;
}

QPixmap PreviewTrack(int width) {
  QPixmap pixmap(width, 13);
  pixmap.fill(kBandColour);
  QPainter p(&pixmap);
  p.setPen(kBandColour.darker(140));
  p.drawRect(4, 3, width - 9, 6);
  return pixmap;
}

QString MarkText(int64_t seconds) {
  return QString::fromStdString(SecondsText(seconds));
}

}  // namespace

TfrmTrim::TfrmTrim(const TGlobalObject& global, TEditedRows& rows, const std::string& codecFolder,
                   QWidget* parent)
    : QDialog(parent), global_(global), rows_(rows), codecFolder_(codecFolder) {
  setObjectName(QStringLiteral("frmTrim"));
  setWindowTitle(QStringLiteral("Trim"));
  setFixedSize(kWidth, kHeight);
  setModal(true);

  imgPreview = Named(new QFrame(this), "imgPreview");
  imgPreview->setGeometry(36, 54, 845, 387);
  imgPreview->setAutoFillBackground(true);
  QPalette black = imgPreview->palette();
  black.setColor(QPalette::Window, Qt::black);
  imgPreview->setPalette(black);
  view_ = new TPlayerView(imgPreview);
  view_->setGeometry(0, 0, 845, 387);

  imgPreviewTrack_ = PreviewTrack(822 - 2);
  previewThumb_ = PreviewThumb();
  posLeft_ = RangeThumb(true);
  posRight_ = RangeThumb(false);

  trcPreview = Named(new TTrackBar2(this), "trcPreview");
  trcPreview->setGeometry(41, 452, 822, 19);
  trcPreview->setAccessibleName(QStringLiteral("Position"));
  trcPreview->SetThumbSize(kPreviewThumbSize);
  trcPreview->SetTrackStyle(trUserDrawn);
  trcPreview->SetThumbStyle(tsUserDrawn);
  trcPreview->SetTickStyle(tiUserDrawn);
  trcPreview->SetMax(0);
  trcPreview->SetOnDrawTrack(
      [this](TTrackBar2*, QPainter& canvas) { canvas.drawPixmap(0, 2, imgPreviewTrack_); });
  trcPreview->SetOnDrawThumb(
      [this](TTrackBar2*, QPainter& canvas, int x, int y) { DrawPreviewThumb(canvas, x, y); });
  trcPreview->installEventFilter(this);

  trcPosition = Named(new TTrackBar2(this), "trcPosition");
  trcPosition->setGeometry(32, 473, 838, 20);
  trcPosition->setAccessibleName(QStringLiteral("Trim range"));
  trcPosition->SetSecondThumb(true);
  trcPosition->SetThumbSize(kRangeThumbWidth);
  trcPosition->SetTrackStyle(trUserDrawn);
  trcPosition->SetThumbStyle(tsUserDrawn);
  trcPosition->SetTickStyle(tiUserDrawn);
  trcPosition->SetOnDrawThumb(
      [this](TTrackBar2*, QPainter& canvas, int x, int y) { DrawPositionThumb(canvas, x, y); });
  trcPosition->installEventFilter(this);

  imgbtnPlay = PlayerButton("imgbtnPlay", QStringLiteral("Play"), QStyle::SP_MediaPlay, this);
  imgbtnpause = PlayerButton("imgbtnpause", QStringLiteral("Pause"), QStyle::SP_MediaPause, this);
  imgbtnStop = PlayerButton("imgbtnStop", QStringLiteral("Stop"), QStyle::SP_MediaStop, this);
  imgbtnPlay->setGeometry(36, 505, 30, 30);
  imgbtnpause->setGeometry(70, 505, 30, 30);
  imgbtnStop->setGeometry(104, 505, 30, 30);

  lblTime = Named(new QLabel(QStringLiteral("00:00:00 / "), this), "lblTime");
  lblTime->setGeometry(700, 510, 90, 20);
  lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblTime->setAccessibleName(QStringLiteral("Position"));
  lblPTS = Named(new QLabel(QStringLiteral("00:00:00"), this), "lblPTS");
  lblPTS->setGeometry(794, 510, 90, 20);
  lblPTS->setAccessibleName(QStringLiteral("Duration"));

  Label1 = Named(new QLabel(QStringLiteral("Trim Start: "), this), "Label1");
  Label1->setGeometry(160, 512, 80, 20);
  edtStart = Named(new QLineEdit(this), "edtStart");
  edtStart->setGeometry(240, 510, 100, 24);
  edtStart->setReadOnly(true);
  Label1->setBuddy(edtStart);
  Label2 = Named(new QLabel(QStringLiteral("Trim End: "), this), "Label2");
  Label2->setGeometry(370, 512, 80, 20);
  edtTrimLength = Named(new QLineEdit(this), "edtTrimLength");
  edtTrimLength->setGeometry(450, 510, 100, 24);
  edtTrimLength->setReadOnly(true);
  Label2->setBuddy(edtTrimLength);

  btnDefault = Named(new QPushButton(QStringLiteral("&Default"), this), "btnDefault");
  btnOk = Named(new QPushButton(QStringLiteral("Ok"), this), "btnOk");
  btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
  btnDefault->setGeometry(36, 555, 90, 28);
  btnOk->setGeometry(691, 555, 90, 28);
  btnCancel->setGeometry(791, 555, 90, 28);
  btnOk->setDefault(true);

  btnClose = Named(new QToolButton(this), "btnClose");
  btnClose->setText(QStringLiteral("\u2715"));
  btnClose->setToolTip(QStringLiteral("Close"));
  btnClose->setAccessibleName(QStringLiteral("Close"));
  btnClose->setAutoRaise(true);
  btnClose->setGeometry(kWidth - 32, 4, 26, 22);

  connect(imgbtnPlay, &QToolButton::clicked, this, &TfrmTrim::imgbtnPlayClick);
  connect(imgbtnpause, &QToolButton::clicked, this, &TfrmTrim::imgbtnpauseClick);
  connect(imgbtnStop, &QToolButton::clicked, this, &TfrmTrim::imgbtnStopClick);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmTrim::btnDefaultClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmTrim::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnClose, &QToolButton::clicked, this, &QWidget::close);

  player_.SetHook(true);
  if (!player_.LibrariesLoaded()) player_.LoadLibraries(codecFolder_);
  adapter_ = std::make_unique<TPlayerAdapter>(player_);
  adapter_->SetScreenSize([this] { return imgPreview->size(); });
  connect(adapter_.get(), &TPlayerAdapter::fileOpened, this,
          [this](qint64 durationUs, int, int) { DEDadiruFileOpen(durationUs); });
  connect(adapter_.get(), &TPlayerAdapter::position, this, &TfrmTrim::DEDadiruPosition);
  connect(adapter_.get(), &TPlayerAdapter::stateChanged, this, &TfrmTrim::DEDadiruState);
}

TfrmTrim::~TfrmTrim() {
  // The adapter unsubscribes before the player and its view go.
  adapter_.reset();
  player_.Stop(true);
}

void TfrmTrim::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowRow();
}

void TfrmTrim::ShowRow() {
  trcPosition->setGeometry(32, 473, 838, 20);
  lblPTS->clear();
  lblTime->clear();
  opened_ = false;
  durationUs_ = 0;
  durationSec_ = 0;
  thumbs_ = {};
  row_ = rows_.SelectedRow();
  bool firstTaken = false;
  if (row_ < 0 && rows_.RowCount() > 0) {
    row_ = 0;
    rows_.SelectRow(0);
    firstTaken = true;
  }
  const TlvFilesRecord* record = rows_.Record(row_);
  if (!record) return;
  if (!player_.LibrariesLoaded() && !player_.LoadLibraries(codecFolder_)) return;
  // The file-open report comes before Open returns.
  opened_ = player_.Open(record->SourceFile, &view_->Display(), false);
  if (!opened_) {
    stopped_ = true;
    paused_ = false;
    SetButtons(false);
    return;
  }
  stopped_ = false;
  paused_ = false;
  thumbs_.Marks = TrimMarksFromRecord(record->TrimStart, record->TrimLength, durationSec_);
  thumbs_.InX = ThumbPosition(thumbs_.Marks.MarkIn, durationSec_, rangeWidth_);
  thumbs_.OutX = ThumbPosition(thumbs_.Marks.MarkOut, durationSec_, rangeWidth_);
  if (firstTaken) {
    thumbs_.InX -= std::lrint(posLeft_.width() / 2.0);
    thumbs_.OutX -= std::lrint(posRight_.width() / 2.0);
  }
  SetButtons(true);
  edtStart->setText(MarkText(thumbs_.Marks.MarkIn));
  edtTrimLength->setText(MarkText(thumbs_.Marks.MarkOut));
  trcPosition->update();
}

void TfrmTrim::SetButtons(bool playing) {
  imgbtnPlay->setEnabled(!playing);
  imgbtnpause->setEnabled(playing);
  imgbtnStop->setEnabled(playing);
  trcPreview->setEnabled(playing);
}

void TfrmTrim::DEDadiruFileOpen(qint64 durationUs) {
  durationUs_ = durationUs;
  durationSec_ = RoundedSeconds(durationUs);
  lblPTS->setText(MarkText(durationSec_));
  const int maximum = static_cast<int>(durationSec_);
  trcPreview->SetMax(maximum);
  trcPosition->SetMax(maximum);
  trcPosition->SetPositionL(0);
  trcPosition->SetPositionU(maximum);
  rangeWidth_ = trcPosition->width() - posRight_.width();
  const int mute = TIniFile(global_.SettingsFile()).ReadInteger(kSettingsSection, "mute", 0);
  if (mute == 1 || mute == 0) player_.SetMute(mute == 1);
  draggingPosition_ = false;
  draggingRange_ = false;
  trcPreview->setEnabled(true);
  trcPreview->SetPositionL(0);
}

void TfrmTrim::DEDadiruPosition(qint64 ptsUs) {
  lblTime->setText(QString::fromStdString(PlayerTimeText(ptsUs)));
  if (draggingPosition_ || durationUs_ <= 0) return;
  trcPreview->SetPositionL(static_cast<int>(std::lrint(static_cast<double>(trcPreview->Max()) *
                                                       ptsUs / static_cast<double>(durationUs_))));
}

void TfrmTrim::DEDadiruState(int state) {
  switch (state) {
    case psPause:
      paused_ = true;
      stopped_ = false;
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      break;
    case psStop:
      stopped_ = true;
      paused_ = false;
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      imgbtnStop->setEnabled(false);
      trcPreview->setEnabled(false);
      break;
    case psEnd:
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      stopped_ = true;
      player_.Seek(0, false, 0);
      player_.Pause();
      break;
    default:
      break;
  }
}

void TfrmTrim::imgbtnPlayClick() {
  if (paused_) {
    player_.Resume();
    paused_ = false;
    stopped_ = false;
    SetButtons(true);
    return;
  }
  if (!stopped_) return;
  const TlvFilesRecord* record = rows_.Record(row_);
  opened_ = record && player_.Open(record->SourceFile, &view_->Display(), false);
  if (opened_) {
    paused_ = false;
    stopped_ = false;
  }
  SetButtons(opened_);
}

void TfrmTrim::imgbtnpauseClick() {
  paused_ = true;
  stopped_ = false;
  player_.Pause();
  imgbtnPlay->setEnabled(true);
  imgbtnpause->setEnabled(false);
}

void TfrmTrim::imgbtnStopClick() {
  if (player_.Paused()) player_.Resume();
  player_.Stop(true);
  trcPreview->SetPositionL(0);
  trcPreview->setEnabled(false);
  stopped_ = true;
  paused_ = false;
  imgbtnPlay->setEnabled(true);
  imgbtnStop->setEnabled(false);
  imgbtnpause->setEnabled(false);
  lblTime->setText(QString::fromLatin1(kResetTimeText));
  lblPTS->setText(QString::fromLatin1(kResetTimeText));
  imgPreview->update();
}

void TfrmTrim::btnDefaultClick() {
  thumbs_.Marks = {0, durationSec_};
  thumbs_.InX = 0;
  thumbs_.OutX = ThumbPosition(durationSec_, durationSec_, rangeWidth_);
  edtStart->setText(QString::fromLatin1(kResetTimeText));
  edtTrimLength->setText(MarkText(durationSec_));
  trcPosition->update();
}

void TfrmTrim::btnOkClick() {
  TlvFilesRecord* record = rows_.Record(row_);
  // Nothing was opened, so nothing was measured: the record keeps its trim.
  if (record && opened_) {
    const TTrimResult r = TrimFromMarks(thumbs_.Marks, durationSec_);
    record->TrimStart = r.TrimStartUs;
    record->TrimLength = r.TrimLengthUs;
    if (r.LengthSec > 0) rows_.SetTrimmedText(row_, QString::number(r.LengthSec));
  }
  accept();
}

void TfrmTrim::done(int result) {
  player_.Stop(false);
  QDialog::done(result);
}

TRangeBar TfrmTrim::Bar() const {
  TRangeBar bar;
  bar.BarWidth = trcPosition->width();
  bar.RangeWidth = rangeWidth_;
  bar.HalfIn = static_cast<int>(std::lrint(posLeft_.width() / 2.0));
  bar.HalfOut = static_cast<int>(std::lrint(posRight_.width() / 2.0));
  bar.DurationUs = durationUs_;
  return bar;
}

bool TfrmTrim::eventFilter(QObject* watched, QEvent* event) {
  if (watched == trcPreview) return PreviewMouse(event);
  if (watched == trcPosition) return PositionMouse(event);
  return QDialog::eventFilter(watched, event);
}

bool TfrmTrim::PreviewMouse(QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  const bool held = mouse->buttons() & Qt::LeftButton;
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    draggingPosition_ = true;
  }
  if (held && trcPreview->isEnabled()) {
    const double span = trcPreview->width() - previewThumb_.width() / 2.0;
    trcPreview->SetPositionL(static_cast<int>(mouse->position().x() / span * trcPreview->Max()));
  }
  if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    SeekToPreviewPosition();
  }
  return true;
}

bool TfrmTrim::PositionMouse(QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  const int x = static_cast<int>(mouse->position().x());
  if (durationUs_ <= 0) return true;
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    draggingRange_ = true;
    ApplyRangeStep(RangeBarPointer(thumbs_, Bar(), x, rpPress), true);
  } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
    if (MarkOut() - MarkIn() < 2) return true;
    trcPosition->SetPositionL(
        static_cast<int>(static_cast<double>(x) / trcPosition->width() * trcPosition->Max()));
    ApplyRangeStep(RangeBarPointer(thumbs_, Bar(), x, rpDrag), false);
  } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    ApplyRangeStep(RangeBarPointer(thumbs_, Bar(), x, rpRelease), true);
    SeekToPreviewPosition();
  }
  return true;
}

void TfrmTrim::ApplyRangeStep(const TRangeStep& step, bool setsDragging) {
  if (step.InMoved) edtStart->setText(MarkText(MarkIn()));
  if (step.OutMoved) edtTrimLength->setText(MarkText(MarkOut()));
  if (step.PreviewPosition >= 0) {
    trcPreview->SetPositionL(static_cast<int>(step.PreviewPosition));
    if (setsDragging) draggingPosition_ = true;
  }
  trcPosition->update();
}

void TfrmTrim::SeekToPreviewPosition() {
  if (!draggingPosition_ && !draggingRange_) return;
  if (trcPreview->Max() > 0 && durationUs_ > 0) {
    const double part = static_cast<double>(trcPreview->PositionL()) / trcPreview->Max();
    player_.Seek(0, false, static_cast<int64_t>(part * static_cast<double>(durationUs_)));
  }
  // The player's position reports of the old place must not pull the bar back meanwhile; the
  // window stays responsive instead of sleeping.
  QTimer::singleShot(kSeekSettleMs, this, [this] {
    draggingPosition_ = false;
    draggingRange_ = false;
  });
}

void TfrmTrim::DrawPreviewThumb(QPainter& canvas, int x, int y) {
  const int width = trcPreview->width();
  canvas.fillRect(0, 0, width, trcPreview->height(), kBandColour);
  canvas.drawPixmap(1, 2, imgPreviewTrack_);
  FillEdges(canvas, 5, 6, x + 10, y + 7, kPlayedColour);
  FillEdges(canvas, x + 13, 5, width - 6, y + 8, kUnplayedColour);
  canvas.drawPixmap(x + 2, y - 4, previewThumb_);
  previewThumbX_ = x;
  previewThumbY_ = y;
}

void TfrmTrim::DrawPositionThumb(QPainter& canvas, int, int y) {
  const int width = trcPosition->width();
  FillEdges(canvas, 0, y - 6, width, y + 10, kBandColour);
  FillEdges(canvas, thumbs_.InX + 10, y + 2, thumbs_.OutX + 2, y + 6, kRangeColour);
  if (thumbs_.OutX <= rangeWidth_) canvas.drawPixmap(thumbs_.OutX, y - 4, posRight_);
  if (thumbs_.InX >= 0) canvas.drawPixmap(thumbs_.InX, y - 4, posLeft_);
}

}  // namespace marten
