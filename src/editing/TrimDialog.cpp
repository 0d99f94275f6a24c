/*
 * Lets the user pick the trim start and end of the selected row's source file while previewing it,
 * and writes the chosen trim back to that row on Ok. A TPlayerStrip owns playback and the seek bar
 * trcPreview, whose track and thumb the dialog draws itself. The range bar trcPosition shows two
 * dialog-drawn thumbs whose pixel positions and marks live in thumbs_. The dialog's event filter
 * takes all of that bar's mouse input and turns each press, drag and release into a step from
 * RangeBarPointer. Showing runs ShowRow, which opens the file; the strip's fileOpened report sets
 * the duration and rangeWidth_ before the marks are placed.
 */
#include "editing/TrimDialog.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/PlayerStrip.h"
#include "app/PlayerView.h"
#include "editing/PlayerTimeText.h"
#include "editing/WindowParts.h"

namespace marten {

namespace {

constexpr int kPreviewThumbSize = 11;
constexpr int kRangeThumbWidth = 12;

// The window's colours are words 0x00BBGGRR.
QColor ColourWord(unsigned word) {
  // The low byte is red, the next green, the third blue: 0x00102030 gives red 0x30, green 0x20,
  // blue 0x10.
  return QColor(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}
const QColor kBandColour = ColourWord(9128736);
const QColor kPlayedColour = ColourWord(13277302);
const QColor kUnplayedColour = ColourWord(8080164);
const QColor kRangeColour = ColourWord(39423);

// (left, top)-(right, bottom), right and bottom outside.
void FillEdges(QPainter& canvas, int left, int top, int right, int bottom, const QColor& colour) {
  // Empty or inverted rectangles draw nothing, so the fills below may be given edges that cross
  // when a thumb reaches a bar end.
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
    // Coordinates on half pixels put the antialiased one-pixel outline on pixel centres. The in
    // thumb's left edge runs to 15.5 and its right edge stops at 10, so its tip is at the bottom
    // left.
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
  // A darker outline inset from the band, leaving 4 pixels at the left and 5 at the right.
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

  TPlayerStripParts parts;
  parts.Volume = false;
  // The strip is given half the preview thumb's width, 5.5 pixels.
  parts.SeekLess = kPreviewThumbSize / 2.0;
  parts.SecondsBar = true;
  parts.EndShowsStopped = true;
  strip_ = new TPlayerStrip(global_, player_, *view_, parts, this);
  trcPreview = strip_->trcPreview;
  imgbtnPlay = strip_->imgbtnPlay;
  imgbtnpause = strip_->imgbtnPause;
  imgbtnStop = strip_->imgbtnStop;
  lblTime = strip_->lblTime;
  lblPTS = strip_->lblPTS;
  trcPreview->setGeometry(41, 452, 822, 19);
  trcPreview->SetThumbSize(kPreviewThumbSize);
  trcPreview->SetTrackStyle(trUserDrawn);
  trcPreview->SetThumbStyle(tsUserDrawn);
  // The pixmap is 2 pixels narrower than the bar.
  trcPreview->SetOnDrawTrack(
      [this](TTrackBar2*, QPainter& canvas) { canvas.drawPixmap(0, 2, imgPreviewTrack_); });
  trcPreview->SetOnDrawThumb(
      [this](TTrackBar2*, QPainter& canvas, int x, int y) { DrawPreviewThumb(canvas, x, y); });

  trcPosition = Named(new TTrackBar2(this), "trcPosition");
  trcPosition->setGeometry(32, 473, 838, 20);
  trcPosition->setAccessibleName(QStringLiteral("Trim range"));
  trcPosition->SetSecondThumb(true);
  trcPosition->SetThumbSize(kRangeThumbWidth);
  trcPosition->SetTrackStyle(trUserDrawn);
  trcPosition->SetThumbStyle(tsUserDrawn);
  trcPosition->SetTickStyle(tiUserDrawn);
  // No track handler is set for this bar; DrawPositionThumb paints the band and range itself.
  trcPosition->SetOnDrawThumb(
      [this](TTrackBar2*, QPainter& canvas, int x, int y) { DrawPositionThumb(canvas, x, y); });
  // Mouse events for this bar go to eventFilter first, and PositionMouse consumes them.
  trcPosition->installEventFilter(this);

  imgbtnPlay->setGeometry(36, 505, 30, 30);
  imgbtnpause->setGeometry(70, 505, 30, 30);
  imgbtnStop->setGeometry(104, 505, 30, 30);
  // The position, "/" and the length: the strip rewrites both time labels, so the separator is a
  // label of its own between them.
  lblTime->setGeometry(690, 510, 90, 20);
  lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* slash = Named(new QLabel(QStringLiteral("/"), this), "lblSlash");
  slash->setAlignment(Qt::AlignCenter);
  slash->setGeometry(780, 510, 14, 20);
  lblPTS->setGeometry(794, 510, 90, 20);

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

  connect(strip_, &TPlayerStrip::openWanted, this, [this] {
    // Reopens the current row's file when the strip asks; opened_ records whether that worked, and
    // btnOkClick depends on it.
    const TlvFilesRecord* record = rows_.Record(row_);
    opened_ = record && strip_->Open(record->SourceFile);
  });
  connect(btnDefault, &QPushButton::clicked, this, &TfrmTrim::btnDefaultClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmTrim::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnClose, &QToolButton::clicked, this, &QWidget::close);

  player_.SetHook(true);
  // Library loading is tried again in ShowRow when it fails here.
  if (!player_.LibrariesLoaded()) player_.LoadLibraries(codecFolder_);
  connect(strip_, &TPlayerStrip::fileOpened, this,
          [this](qint64 durationUs, int, int) { DEDadiruFileOpen(durationUs); });
  connect(strip_, &TPlayerStrip::stateShown, this, [this](bool stopped, bool) {
    // Repaints the preview frame once playback has stopped.
    if (stopped) imgPreview->update();
  });
}

TfrmTrim::~TfrmTrim() {
  player_.Stop(true);
}

bool TfrmTrim::Stopped() const {
  return strip_->Stopped();
}

bool TfrmTrim::Paused() const {
  return strip_->Paused();
}

void TfrmTrim::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowRow();
}

void TfrmTrim::ShowRow() {
  // Resets the range bar and all per-file state, so a row that fails to open leaves empty fields
  // and a closed file.
  trcPosition->setGeometry(32, 473, 838, 20);
  lblPTS->clear();
  lblTime->clear();
  opened_ = false;
  durationUs_ = 0;
  durationSec_ = 0;
  thumbs_ = {};
  row_ = rows_.SelectedRow();
  bool firstTaken = false;
  // With no selection, the first row is taken and selected, and its thumbs are later shifted left
  // by half their widths.
  if (row_ < 0 && rows_.RowCount() > 0) {
    row_ = 0;
    rows_.SelectRow(0);
    firstTaken = true;
  }
  const TlvFilesRecord* record = rows_.Record(row_);
  if (!record) return;
  if (!player_.LibrariesLoaded() && !player_.LoadLibraries(codecFolder_)) return;
  // The file-open report comes before Open returns.
  opened_ = strip_->Open(record->SourceFile);
  if (!opened_) return;
  thumbs_.Marks = TrimMarksFromRecord(record->TrimStart, record->TrimLength, durationSec_);
  thumbs_.InX = ThumbPosition(thumbs_.Marks.MarkIn, durationSec_, rangeWidth_);
  thumbs_.OutX = ThumbPosition(thumbs_.Marks.MarkOut, durationSec_, rangeWidth_);
  if (firstTaken) {
    thumbs_.InX -= std::lrint(posLeft_.width() / 2.0);
    thumbs_.OutX -= std::lrint(posRight_.width() / 2.0);
  }
  edtStart->setText(MarkText(thumbs_.Marks.MarkIn));
  edtTrimLength->setText(MarkText(thumbs_.Marks.MarkOut));
  trcPosition->update();
}

void TfrmTrim::DEDadiruFileOpen(qint64 durationUs) {
  durationUs_ = durationUs;
  durationSec_ = RoundedSeconds(durationUs);
  lblPTS->setText(MarkText(durationSec_));
  const int maximum = static_cast<int>(durationSec_);
  // Max is set before the upper position, so SetPositionU is not clamped to the previous maximum.
  trcPosition->SetMax(maximum);
  trcPosition->SetPositionL(0);
  trcPosition->SetPositionU(maximum);
  // The out thumb's pixel range: a 838-pixel bar with a 12-pixel thumb gives 826.
  rangeWidth_ = trcPosition->width() - posRight_.width();
  trcPreview->setEnabled(true);
}

void TfrmTrim::btnDefaultClick() {
  // The default trim covers the whole file: the in thumb goes to pixel 0 and the out thumb to the
  // position of the full duration.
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
  // Accept and reject both end here, so playback stops whichever way the dialog closes.
  player_.Stop(false);
  QDialog::done(result);
}

TRangeBar TfrmTrim::Bar() const {
  TRangeBar bar;
  bar.BarWidth = trcPosition->width();
  bar.RangeWidth = rangeWidth_;
  // Half widths rounded to nearest: a 12-pixel thumb gives 6.
  bar.HalfIn = static_cast<int>(std::lrint(posLeft_.width() / 2.0));
  bar.HalfOut = static_cast<int>(std::lrint(posRight_.width() / 2.0));
  bar.DurationUs = durationUs_;
  return bar;
}

bool TfrmTrim::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the range bar is routed through PositionMouse, which returns false for
  // non-mouse events so the bar still handles them.
  if (watched == trcPosition) return PositionMouse(event);
  return QDialog::eventFilter(watched, event);
}

bool TfrmTrim::PositionMouse(QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  const int x = static_cast<int>(mouse->position().x());
  // Before a file is opened, mouse events on the range bar are swallowed.
  if (durationUs_ <= 0) return true;
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    // Holds the preview bar while the range thumbs are pressed; the release seeks to it.
    strip_->HoldBar();
    ApplyRangeStep(RangeBarPointer(thumbs_, Bar(), x, rpPress), true);
  } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
    // Drags do nothing while the marks are less than 2 apart.
    if (MarkOut() - MarkIn() < 2) return true;
    trcPosition->SetPositionL(
        static_cast<int>(static_cast<double>(x) / trcPosition->width() * trcPosition->Max()));
    ApplyRangeStep(RangeBarPointer(thumbs_, Bar(), x, rpDrag), false);
  } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    ApplyRangeStep(RangeBarPointer(thumbs_, Bar(), x, rpRelease), true);
    strip_->SeekToBar();
  }
  return true;
}

void TfrmTrim::ApplyRangeStep(const TRangeStep& step, bool setsDragging) {
  if (step.InMoved) edtStart->setText(MarkText(MarkIn()));
  if (step.OutMoved) edtTrimLength->setText(MarkText(MarkOut()));
  // A negative PreviewPosition means the step leaves the preview bar where it is.
  if (step.PreviewPosition >= 0) {
    trcPreview->SetPositionL(static_cast<int>(step.PreviewPosition));
    if (setsDragging) strip_->HoldBar();
  }
  trcPosition->update();
}

void TfrmTrim::DrawPreviewThumb(QPainter& canvas, int x, int y) {
  const int width = trcPreview->width();
  // Repaints the whole band and track under the thumb, then fills the played part left of the
  // thumb and the unplayed part right of it.
  canvas.fillRect(0, 0, width, trcPreview->height(), kBandColour);
  canvas.drawPixmap(1, 2, imgPreviewTrack_);
  FillEdges(canvas, 5, 6, x + 10, y + 7, kPlayedColour);
  FillEdges(canvas, x + 13, 5, width - 6, y + 8, kUnplayedColour);
  canvas.drawPixmap(x + 2, y - 4, previewThumb_);
  // The thumb's last drawn position is kept in these fields.
  previewThumbX_ = x;
  previewThumbY_ = y;
}

void TfrmTrim::DrawPositionThumb(QPainter& canvas, int, int y) {
  const int width = trcPosition->width();
  // Draws both thumbs from thumbs_, ignoring the x it is given, so each call repaints the whole
  // band. The range fill runs from just inside the in thumb to the out thumb.
  FillEdges(canvas, 0, y - 6, width, y + 10, kBandColour);
  FillEdges(canvas, thumbs_.InX + 10, y + 2, thumbs_.OutX + 2, y + 6, kRangeColour);
  // The out thumb is drawn only within rangeWidth_, and the in thumb only at or right of 0. The in
  // thumb is drawn last, so it lies on top where the two overlap.
  if (thumbs_.OutX <= rangeWidth_) canvas.drawPixmap(thumbs_.OutX, y - 4, posRight_);
  if (thumbs_.InX >= 0) canvas.drawPixmap(thumbs_.InX, y - 4, posLeft_);
}

}  // namespace marten
