/*
 * Builds and runs the modal progress dialog for a batch conversion. The constructor lays out the
 * preview canvas, value labels, bar, check boxes and buttons, and wires them to the converter.
 * Open, or ShowPreparing followed by Run, resets the widgets, starts the 100 ms refresh timer and
 * starts the converter's tasks. ShowProgress takes the texts built by ProgressTextsOf, while the
 * timer polls the shared preview image held by reference and repaints the canvas only when its
 * cache key changes. Every way of closing ends in done, which stops the converter with waiting
 * before the dialog closes.
 */
#include "dialogs/ProgressWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/BitmapImage.h"
#include "app/SnapshotWriter.h"
#include "editing/FitRect.h"

namespace marten {

namespace {

QLabel* ValueLabel(const char* name, const QString& accessible, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setAccessibleName(accessible);
  // The values can be selected with the mouse, so a time or path can be copied.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QLabel* CaptionLabel(const QString& text, QLabel* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setBuddy(buddy);
  return label;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  // The button does not become the dialog's default when focused, so Enter does not press Pause or
  // Cancel.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TPreviewCanvas::TPreviewCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("imgPreview"));
  setAccessibleName(QStringLiteral("Preview"));
  setFixedSize(kSize);
  // paintEvent covers the whole fixed-size widget with picture_, so Qt need not erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // All drawing goes into this buffer, which has the widget's size; paintEvent only copies it.
  picture_ = QImage(kSize, QImage::Format_RGB32);
  Clear();
}

void TPreviewCanvas::Clear() {
  picture_.fill(Background());
  update();
}

void TPreviewCanvas::Draw(const QImage& frame) {
  // Refilled first, so the margins left by fitting show the background and not the previous
  // picture.
  picture_.fill(Background());
  const TEdgeRect at =
      FitRect(frame.width(), frame.height(), {0, 0, kSize.width(), kSize.height()});
  QPainter p(&picture_);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(at.Left, at.Top, at.Width(), at.Height()), frame);
  // The painter is ended before the repaint is requested, so painting into picture_ is finished by
  // then.
  p.end();
  update();
}

void TPreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), picture_);
}

TfrmProgress::TfrmProgress(TCustomMediaConverter& converter, const QImage& previewFrame,
                           const TGlobalObject& global, TMessageService& messages, QWidget* parent)
    : QDialog(parent),
      converter_(converter),
      previewFrame_(previewFrame),
      global_(global),
      messages_(messages) {
  setObjectName(QStringLiteral("frmProgress"));
  setWindowTitle(QStringLiteral("Progress"));
  setModal(true);
  setFixedSize(kWidth, kHeight);

  imgPreview = new TPreviewCanvas(this);
  lblTime = ValueLabel("lblTime", QStringLiteral("Current time"), this);
  lblLength = ValueLabel("lblLength", QStringLiteral("Length"), this);
  lblSize = ValueLabel("lblSize", QStringLiteral("File size"), this);
  lblProgress = ValueLabel("lblProgress", QStringLiteral("Progress"), this);
  lblOutput = ValueLabel("lblOutput", QStringLiteral("File"), this);
  lblSpeed = ValueLabel("lblSpeed", QStringLiteral("Speed"), this);
  lblTimeLeft = ValueLabel("lblTimeLeft", QStringLiteral("Time left"), this);
  progbarFile = new QProgressBar(this);
  progbarFile->setObjectName(QStringLiteral("progbarFile"));
  progbarFile->setAccessibleName(QStringLiteral("Progress of the file"));
  progbarFile->setRange(0, 100);
  progbarFile->setTextVisible(true);
  // Reset leaves this box as it is; only ckOpen is checked again on each open.
  ckShutDown = new QCheckBox(QStringLiteral("Shut down computer after conversion"), this);
  ckShutDown->setObjectName(QStringLiteral("ckShutDown"));
  ckOpen = new QCheckBox(QStringLiteral("Open the output folder after conversion"), this);
  ckOpen->setObjectName(QStringLiteral("ckOpen"));
  imgbtnSnap = new QToolButton(this);
  imgbtnSnap->setObjectName(QStringLiteral("imgbtnSnap"));
  imgbtnSnap->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  imgbtnSnap->setIconSize(QSize(20, 20));
  imgbtnSnap->setToolTip(QStringLiteral("Save snapshot picture"));
  imgbtnSnap->setAccessibleName(QStringLiteral("Save snapshot picture"));
  btnPause = Button("btnPause", QStringLiteral("Pause"), this);
  btnResume = Button("btnResume", QStringLiteral("Resume"), this);
  btnCancel = Button("btnCancel", QStringLiteral("Cancel"), this);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Not started here; ShowPreparing starts the timer, and done or a failing Run stops it.
  Timer1->setInterval(kRefreshMs);

  // Two columns of caption and value, then the file on a line of its own, as paths are long.
  auto* texts = new QGridLayout;
  texts->setHorizontalSpacing(6);
  texts->setVerticalSpacing(4);
  texts->addWidget(CaptionLabel(QStringLiteral("Current Time:"), lblTime, this), 0, 0);
  texts->addWidget(lblTime, 0, 1);
  texts->addWidget(CaptionLabel(QStringLiteral("Length:"), lblLength, this), 0, 2);
  texts->addWidget(lblLength, 0, 3);
  texts->addWidget(CaptionLabel(QStringLiteral("File Size:"), lblSize, this), 1, 0);
  texts->addWidget(lblSize, 1, 1);
  texts->addWidget(CaptionLabel(QStringLiteral("Progress:"), lblProgress, this), 1, 2);
  texts->addWidget(lblProgress, 1, 3);
  texts->addWidget(CaptionLabel(QStringLiteral("Speed:"), lblSpeed, this), 2, 0);
  texts->addWidget(lblSpeed, 2, 1);
  texts->addWidget(CaptionLabel(QStringLiteral("Time Left:"), lblTimeLeft, this), 2, 2);
  texts->addWidget(lblTimeLeft, 2, 3);
  texts->setColumnStretch(1, 1);
  texts->setColumnStretch(3, 1);
  auto* file = new QHBoxLayout;
  file->setSpacing(6);
  file->addWidget(CaptionLabel(QStringLiteral("File:"), lblOutput, this));
  file->addWidget(lblOutput, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(imgbtnSnap);
  buttons->addStretch();
  buttons->addWidget(btnPause);
  buttons->addWidget(btnResume);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(6);
  layout->addWidget(imgPreview, 0, Qt::AlignHCenter);
  layout->addLayout(texts);
  layout->addLayout(file);
  layout->addWidget(progbarFile);
  layout->addWidget(ckShutDown);
  layout->addWidget(ckOpen);
  layout->addStretch();
  layout->addLayout(buttons);

  // Tab order runs Pause, Resume, Cancel, snapshot, then the two check boxes.
  setTabOrder(btnPause, btnResume);
  setTabOrder(btnResume, btnCancel);
  setTabOrder(btnCancel, imgbtnSnap);
  setTabOrder(imgbtnSnap, ckShutDown);
  setTabOrder(ckShutDown, ckOpen);

  connect(Timer1, &QTimer::timeout, this, &TfrmProgress::Timer1Timer);
  connect(btnPause, &QPushButton::clicked, this, &TfrmProgress::btnPauseClick);
  connect(btnResume, &QPushButton::clicked, this, &TfrmProgress::btnResumeClick);
  // reject ends in the overridden done, so Cancel also stops the converter.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(imgbtnSnap, &QToolButton::clicked, this, &TfrmProgress::imgbtnSnapClick);
}

void TfrmProgress::Reset() {
  for (QLabel* l : {lblTime, lblSize, lblLength, lblProgress, lblOutput, lblSpeed, lblTimeLeft}) {
    l->clear();
  }
  ckOpen->setChecked(true);
  paused_ = false;
  btnPause->setEnabled(true);
  btnResume->setEnabled(false);
  imgPreview->Clear();
  // Zeroing the remembered key lets the next tick draw the current picture onto the canvas just
  // cleared.
  shownFrame_ = 0;
  progbarFile->setRange(0, 100);
  progbarFile->setValue(0);
}

void TfrmProgress::Open() {
  ShowPreparing();
  Run();
}

void TfrmProgress::ShowPreparing() {
  Reset();
  // Pause stays off until Run enables it, as no task is running yet to pause.
  btnPause->setEnabled(false);
  Timer1->start();
  // With setModal(true), show blocks other windows but returns at once, unlike exec.
  show();
  btnCancel->setFocus();
}

void TfrmProgress::Run() {
  btnPause->setEnabled(true);
  try {
    // If starting throws, the timer stops and the dialog closes through QDialog::done, skipping
    // the override and its converter Stop; the exception then goes on to the caller.
    converter_.StartTask(1);
  } catch (...) {
    Timer1->stop();
    QDialog::done(Rejected);
    throw;
  }
}

void TfrmProgress::ShowProgress(const TProgressTexts& texts) {
  SetBar(texts.Percent);
  lblTime->setText(texts.Time);
  lblLength->setText(texts.Length);
  lblSize->setText(texts.Size);
  lblProgress->setText(texts.Count);
  lblOutput->setText(texts.Output);
  lblOutput->setToolTip(texts.Source);
  lblSpeed->setText(texts.Speed);
  lblTimeLeft->setText(texts.TimeLeft);
}

void TfrmProgress::SetBar(int percent) {
  if (percent >= 0) progbarFile->setValue(percent);
}

void TfrmProgress::Timer1Timer() {
  // Drawn again only when a new picture came: the same picture would give the same area.
  if (previewFrame_.width() <= 0 || previewFrame_.height() <= 0) return;
  // The cache key changes when the image data is replaced or changed; an equal key means the same
  // picture, already drawn.
  if (previewFrame_.cacheKey() == shownFrame_) return;
  shownFrame_ = previewFrame_.cacheKey();
  imgPreview->Draw(previewFrame_);
}

void TfrmProgress::SetPaused(bool paused) {
  paused_ = paused;
  btnPause->setEnabled(!paused);
  btnResume->setEnabled(paused);
  // Emitted on every call, even when the state does not change.
  emit pausedChanged(paused);
}

void TfrmProgress::btnPauseClick() {
  converter_.Pause();
  SetPaused(true);
  // Focus moves to Resume, as the pressed Pause button has just been disabled.
  btnResume->setFocus();
}

void TfrmProgress::btnResumeClick() {
  converter_.Resume();
  SetPaused(false);
  btnPause->setFocus();
}

void TfrmProgress::imgbtnSnapClick() {
  if (previewFrame_.isNull()) return;
  TIniFile settings = global_.Settings();
  // Writes both the full-size frame and the canvas as it is shown, background included.
  SaveSnapshot(BitmapOfImage(previewFrame_), BitmapOfImage(imgPreview->Picture()), settings,
               messages_);
}

void TfrmProgress::done(int result) {
  // Stop with wait: a paused task is resumed to end, and every task reports its end.
  converter_.Stop(true);
  Timer1->stop();
  // Reset clears paused_ without a signal; SetPaused here also resets both buttons and emits
  // pausedChanged(false) to listeners.
  if (paused_) SetPaused(false);
  QDialog::done(result);
}

}  // namespace marten
