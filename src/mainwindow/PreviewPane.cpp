#include "mainwindow/PreviewPane.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "app/PlayerButton.h"
#include "app/PlayerView.h"

namespace marten {

namespace {

// The panel's designed size; it grows from there keeping the shape.
constexpr int kPanelWidth = 370;
constexpr int kPanelHeight = 240;

// The bars' colours.
const QColor kBarBackground(0x18, 0x34, 0x5B);
const QColor kBarPlayed(0x76, 0x98, 0xCA);
const QColor kBarRest(0x24, 0x4B, 0x7B);
const QColor kBarEdge(0x0C, 0x1E, 0x38);

constexpr int kSeekBarWidth = 380;
constexpr int kSeekBarHeight = 27;
constexpr QSize kSeekThumb(13, 23);
constexpr int kSeekTrackEnd = 370;  // the rest of the seek bar is filled up to here
constexpr int kSeekBand = 10;       // top of the filled band, 7 pixels high
constexpr int kVolumeBarWidth = 83;
constexpr int kVolumeBarHeight = 20;
constexpr QSize kVolumeThumb(10, 16);
constexpr int kVolumeTrackEnd = 70;
constexpr int kVolumeBand = 7;  // top of the filled band, 6 pixels high

// A rounded knob, light at the top, with a grip line down its middle.
QPixmap ThumbPicture(QSize size) {
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient face(0, 0, 0, size.height());
  face.setColorAt(0, Qt::white);
  face.setColorAt(1, QColor(0xB4, 0xC4, 0xDC));
  painter.setPen(kBarEdge);
  painter.setBrush(face);
  painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 3, 3);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(kBarRest);
  const int middle = size.width() / 2;
  painter.drawLine(middle, size.height() / 3, middle, size.height() * 2 / 3);
  return picture;
}

// The groove the seek bar's filled band lies in.
QPixmap SeekTrackPicture() {
  QPixmap picture(kSeekTrackEnd - 1, kSeekThumb.height());
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(kBarEdge);
  painter.setBrush(kBarBackground.darker(130));
  painter.drawRect(0, kSeekBand - 3, picture.width() - 1, 8);
  return picture;
}

}  // namespace

TPreviewPane::TPreviewPane(const TGlobalObject& global, TDEDadiru& player, QWidget* parent)
    : QWidget(parent), player_(player) {
  setObjectName(QStringLiteral("previewPane"));
  pan1 = new QFrame(this);
  pan1->setObjectName(QStringLiteral("pan1"));
  pan1->setMinimumSize(kPanelWidth, kPanelHeight);
  pan1->setMaximumSize(kPanelWidth, kPanelHeight);
  pan1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  pan1->setAutoFillBackground(true);
  QPalette black = pan1->palette();
  black.setColor(QPalette::Window, Qt::black);
  pan1->setPalette(black);
  pan1->setAccessibleName(QStringLiteral("Preview"));
  playerView = new TPlayerView(pan1);
  auto* screen = new QVBoxLayout(pan1);
  screen->setContentsMargins(0, 0, 0, 0);
  screen->addWidget(playerView);
  imgPreview = new QLabel(this);
  imgPreview->setObjectName(QStringLiteral("imgPreview"));
  imgPreview->setFixedSize(kPanelWidth, kPanelHeight);
  imgPreview->hide();

  imgbtnPre =
      PlayerButton("imgbtnPre", QStringLiteral("Previous"), QStyle::SP_MediaSkipBackward, this);
  // The bars' pointer rule: less half the 13-pixel seek thumb, half the 39-pixel mute picture.
  TPlayerStripParts parts;
  parts.SeekLess = 6;
  parts.VolumeLess = 20;
  parts.EndShowsStopped = true;
  strip_ = new TPlayerStrip(global, player_, *playerView, parts, this);
  imgbtnPlay = strip_->imgbtnPlay;
  imgbtnPause = strip_->imgbtnPause;
  imgbtnStop = strip_->imgbtnStop;
  trcPreview = strip_->trcPreview;
  lblTime = strip_->lblTime;
  lblPTS = strip_->lblPTS;
  imgbtnMute = strip_->imgbtnMute;
  trcVolume = strip_->trcVolume;
  imgbtnNext =
      PlayerButton("imgbtnNext", QStringLiteral("Next"), QStyle::SP_MediaSkipForward, this);
  imgbtnSnap =
      PlayerButton("imgbtnSnap", QStringLiteral("Snapshot"), QStyle::SP_DialogSaveButton, this);
  lblTime->setText(QStringLiteral("00:00:00"));
  lblPTS->setText(QStringLiteral("00:00:00"));

  seekTrack_ = SeekTrackPicture();
  seekThumb_ = ThumbPicture(kSeekThumb);
  volumeThumb_ = ThumbPicture(kVolumeThumb);
  // Both bars are drawn by the pane; their thumb size gives the thumb picture's width along
  // the bar (half of it), so the bar's own geometry places the picture.
  auto ownerDrawn = [](TTrackBar2* bar) {
    bar->SetTrackStyle(trUserDrawn);
    bar->SetTickStyle(tiUserDrawn);
    bar->SetThumbStyle(tsUserDrawn);
  };
  trcPreview->setFixedSize(kSeekBarWidth, kSeekBarHeight);
  trcPreview->SetThumbSize(kSeekThumb.width() * 2);
  ownerDrawn(trcPreview);
  trcPreview->SetOnDrawTrack([this](TTrackBar2*, QPainter& canvas) { DrawSeekTrack(canvas); });
  trcPreview->SetOnDrawThumb(
      [this](TTrackBar2*, QPainter& canvas, int x, int) { canvas.drawPixmap(x, 2, seekThumb_); });
  trcVolume->setFixedSize(kVolumeBarWidth, kVolumeBarHeight);
  trcVolume->SetThumbSize(kVolumeThumb.width() * 2);
  ownerDrawn(trcVolume);
  trcVolume->SetOnDrawTrack([this](TTrackBar2*, QPainter& canvas) { DrawVolumeTrack(canvas); });
  trcVolume->SetOnDrawThumb(
      [this](TTrackBar2*, QPainter& canvas, int x, int) { canvas.drawPixmap(x, 2, volumeThumb_); });

  auto* times = new QHBoxLayout;
  times->addWidget(lblTime);
  times->addStretch();
  times->addWidget(lblPTS);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  for (QToolButton* b : {imgbtnPre, imgbtnPlay, imgbtnPause, imgbtnStop, imgbtnNext, imgbtnSnap}) {
    buttons->addWidget(b);
  }
  buttons->addStretch();
  buttons->addWidget(imgbtnMute);
  buttons->addWidget(trcVolume);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // Centred by the stretches beside it: an alignment would hold it at its designed width.
  auto* screenRow = new QHBoxLayout;
  screenRow->addStretch();
  screenRow->addWidget(pan1, 1);
  screenRow->addStretch();
  layout->addLayout(screenRow, 1);
  layout->addWidget(trcPreview, 0, Qt::AlignHCenter);
  layout->addLayout(times);
  layout->addLayout(buttons);
  layout->addStretch();

  connect(strip_, &TPlayerStrip::fileOpened, this, &TPreviewPane::FileOpened);
  // A picture to snap while a file is open.
  connect(strip_, &TPlayerStrip::stateShown, this,
          [this](bool stopped, bool) { imgbtnSnap->setEnabled(!stopped); });
}

QSize PreviewPanelSize(QSize pane, int below) {
  int width = pane.width();
  int height = width * kPanelHeight / kPanelWidth;
  const int room = pane.height() - below;
  if (height > room) {
    height = room;
    width = height * kPanelWidth / kPanelHeight;
  }
  if (width < kPanelWidth || height < kPanelHeight) return {kPanelWidth, kPanelHeight};
  return {width, height};
}

void TPreviewPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int spacing = layout() ? layout()->spacing() : 0;
  const int below = trcPreview->height() + lblTime->sizeHint().height() +
                    imgbtnPlay->sizeHint().height() + 3 * spacing;
  // A larger maximum lets the layout give the panel the room; the minimum stays, so that the
  // window can be made small again.
  pan1->setMaximumSize(PreviewPanelSize(size(), below));
}

TPreviewPane::~TPreviewPane() {
  if (player_.Paused()) player_.Resume();
  player_.Stop(true);
}

void TPreviewPane::FirstShow() {
  strip_->ShowStopped();
  for (QToolButton* b : {imgbtnPre, imgbtnNext}) b->setEnabled(false);
  LoadVolume();
}

void TPreviewPane::DrawSeekTrack(QPainter& canvas) {
  canvas.fillRect(trcPreview->rect(), kBarBackground);
  canvas.drawPixmap(1, 2, seekTrack_);
  const int thumb = trcPreview->LowerThumbRect().X;
  const int right = thumb + kSeekThumb.width();
  canvas.fillRect(QRect(2, kSeekBand, std::max(thumb - 2, 0), 7), kBarPlayed);
  canvas.fillRect(QRect(right, kSeekBand, std::max(kSeekTrackEnd - right, 0), 7), kBarRest);
}

void TPreviewPane::DrawVolumeTrack(QPainter& canvas) {
  const int thumb = trcVolume->LowerThumbRect().X;
  const int right = thumb + kVolumeThumb.width();
  canvas.fillRect(QRect(0, kVolumeBand, std::max(thumb, 0), 6), kBarPlayed);
  canvas.fillRect(QRect(right, kVolumeBand, std::max(kVolumeTrackEnd - right, 0), 6), kBarRest);
}

void TPreviewPane::FileOpened(qint64 durationUs, int frameWidth, int frameHeight) {
  emit logLine(QString::fromStdString(player_.Probe().FileInfoText()));
  emit logLine(QString::asprintf("duration: %f, frame size: %dx%d",
                                 static_cast<double>(durationUs) / 1000000.0, frameWidth,
                                 frameHeight));
  trcPreview->SetTickInterval(1);
}

void TPreviewPane::SetPrevNextEnabled(bool previous, bool next) {
  imgbtnPre->setEnabled(previous);
  imgbtnNext->setEnabled(next);
}

}  // namespace marten
