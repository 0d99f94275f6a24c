#include "mainwindow/PreviewPane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "app/PlayerAdapter.h"
#include "app/PlayerButton.h"
#include "app/PlayerView.h"
#include "editing/PlayerTimeText.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace {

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

QLabel* TimeLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("00:00:00"), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

}  // namespace

int VolumeBarPosition(int stored) {
  return stored >= 0 && stored <= 128 ? stored : 64;
}

int SeekBarPointerPosition(int x, int barWidth, int maximum) {
  const int span = barWidth - 6;
  if (span <= 0) return 0;
  return static_cast<int>(std::trunc(static_cast<double>(x) / span * maximum));
}

int VolumeBarPointerPosition(int x) {
  return static_cast<int>(std::trunc(static_cast<double>(x) / (kVolumeBarWidth - 20) * 128));
}

int64_t SeekBarTarget(int position, int maximum, int64_t durationUs) {
  if (maximum <= 0) return 0;
  return static_cast<int64_t>(
      std::trunc(static_cast<double>(position) / maximum * static_cast<double>(durationUs)));
}

TPreviewPane::TPreviewPane(const TGlobalObject& global, TDEDadiru& player, QWidget* parent)
    : QWidget(parent), global_(global), player_(player) {
  setObjectName(QStringLiteral("previewPane"));
  pan1 = new QFrame(this);
  pan1->setObjectName(QStringLiteral("pan1"));
  pan1->setFixedSize(370, 240);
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
  imgPreview->setFixedSize(pan1->size());
  imgPreview->hide();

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
  trcPreview = new TTrackBar2(this);
  trcPreview->setObjectName(QStringLiteral("trcPreview"));
  trcPreview->setAccessibleName(QStringLiteral("Position"));
  trcPreview->setFixedSize(kSeekBarWidth, kSeekBarHeight);
  trcPreview->SetThumbSize(kSeekThumb.width() * 2);
  ownerDrawn(trcPreview);
  trcPreview->SetOnDrawTrack([this](TTrackBar2*, QPainter& canvas) { DrawSeekTrack(canvas); });
  trcPreview->SetOnDrawThumb(
      [this](TTrackBar2*, QPainter& canvas, int x, int) { canvas.drawPixmap(x, 2, seekThumb_); });
  trcPreview->installEventFilter(this);
  lblTime = TimeLabel("lblTime", this);
  lblTime->setAccessibleName(QStringLiteral("Position"));
  lblPTS = TimeLabel("lblPTS", this);
  lblPTS->setAccessibleName(QStringLiteral("Duration"));

  imgbtnPre =
      PlayerButton("imgbtnPre", QStringLiteral("Previous"), QStyle::SP_MediaSkipBackward, this);
  imgbtnPlay = PlayerButton("imgbtnPlay", QStringLiteral("Play"), QStyle::SP_MediaPlay, this);
  imgbtnPause = PlayerButton("imgbtnPause", QStringLiteral("Pause"), QStyle::SP_MediaPause, this);
  imgbtnStop = PlayerButton("imgbtnStop", QStringLiteral("Stop"), QStyle::SP_MediaStop, this);
  imgbtnNext =
      PlayerButton("imgbtnNext", QStringLiteral("Next"), QStyle::SP_MediaSkipForward, this);
  imgbtnSnap =
      PlayerButton("imgbtnSnap", QStringLiteral("Snapshot"), QStyle::SP_DialogSaveButton, this);
  imgbtnMute = PlayerButton("imgbtnMute", QStringLiteral("Mute"), QStyle::SP_MediaVolume, this);

  trcVolume = new TTrackBar2(this);
  trcVolume->setObjectName(QStringLiteral("trcVolume"));
  trcVolume->setAccessibleName(QStringLiteral("Volume"));
  trcVolume->setFixedSize(kVolumeBarWidth, kVolumeBarHeight);
  trcVolume->SetThumbSize(kVolumeThumb.width() * 2);
  trcVolume->SetMax(128);
  ownerDrawn(trcVolume);
  trcVolume->SetOnDrawTrack([this](TTrackBar2*, QPainter& canvas) { DrawVolumeTrack(canvas); });
  trcVolume->SetOnDrawThumb(
      [this](TTrackBar2*, QPainter& canvas, int x, int) { canvas.drawPixmap(x, 2, volumeThumb_); });
  trcVolume->installEventFilter(this);
  seekSettle_.setSingleShot(true);
  seekSettle_.setInterval(300);
  connect(&seekSettle_, &QTimer::timeout, this, [this] { seekDragging_ = false; });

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
  layout->addWidget(pan1, 0, Qt::AlignHCenter);
  layout->addWidget(trcPreview, 0, Qt::AlignHCenter);
  layout->addLayout(times);
  layout->addLayout(buttons);
  layout->addStretch();

  // GUI thread: the bar's change events come from its setters.
  trcVolume->SetOnChange([this](TTrackBar2* bar) { VolumeChanged(bar->PositionL()); });
  connect(imgbtnMute, &QToolButton::pressed, this, &TPreviewPane::MuteClick);
  connect(imgbtnPause, &QToolButton::clicked, this, &TPreviewPane::Pause);
  connect(imgbtnStop, &QToolButton::clicked, this, &TPreviewPane::StopPlayback);

  adapter_ = new TPlayerAdapter(player_, this);
  // The picture is scaled to the panel.
  adapter_->SetScreenSize([this] { return pan1->size(); });
  connect(adapter_, &TPlayerAdapter::fileOpened, this, &TPreviewPane::FileOpened);
  connect(adapter_, &TPlayerAdapter::position, this, &TPreviewPane::PositionChanged);
  connect(adapter_, &TPlayerAdapter::stateChanged, this, &TPreviewPane::StateChanged);
}

TPreviewPane::~TPreviewPane() {
  SaveVolume();
  if (player_.Paused()) player_.Resume();
  player_.Stop(true);
}

void TPreviewPane::FirstShow() {
  imgbtnPlay->setEnabled(true);
  for (QToolButton* b : {imgbtnPause, imgbtnStop, imgbtnSnap, imgbtnPre, imgbtnNext}) {
    b->setEnabled(false);
  }
  trcPreview->setEnabled(false);
  playerStopped_ = true;
  playerPaused_ = false;
  LoadVolume();
}

void TPreviewPane::LoadVolume() {
  TIniFile settings(global_.SettingsFile());
  loading_ = true;
  trcVolume->SetMin(0);
  trcVolume->SetMax(128);
  trcVolume->SetPositionL(VolumeBarPosition(settings.ReadInteger(kSettingsSection, "volume", 0)));
  loading_ = false;
  volumeUnsaved_ = false;
  player_.SetAudioVolume(trcVolume->PositionL());
  // Any other value leaves the button as it is.
  const int mute = settings.ReadInteger(kSettingsSection, "mute", 0);
  if (mute == 1 || mute == 0) SetMuted(mute == 1);
}

void TPreviewPane::SetMuted(bool muted) {
  muted_ = muted;
  imgbtnMute->setIcon(
      style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
  imgbtnMute->setToolTip(muted ? QStringLiteral("Sound on") : QStringLiteral("Mute"));
  imgbtnMute->setAccessibleName(muted ? QStringLiteral("Sound on") : QStringLiteral("Mute"));
}

void TPreviewPane::VolumeChanged(int position) {
  player_.SetAudioVolume(position);
  if (!loading_) volumeUnsaved_ = true;
}

void TPreviewPane::SaveVolume() {
  if (!volumeUnsaved_) return;
  volumeUnsaved_ = false;
  TIniFile(global_.SettingsFile()).WriteInteger(kSettingsSection, "volume", trcVolume->PositionL());
}

bool TPreviewPane::eventFilter(QObject* watched, QEvent* event) {
  // A filter sees a disabled widget's events too.
  if (watched == trcPreview) return trcPreview->isEnabled() && SeekBarEvent(event);
  if (watched == trcVolume) return trcVolume->isEnabled() && VolumeBarEvent(event);
  return QWidget::eventFilter(watched, event);
}

namespace {

// The left button's press, double click, move while held, or release; null for anything else.
const QMouseEvent* LeftButtonEvent(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      return mouse->button() == Qt::LeftButton ? mouse : nullptr;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      return mouse->buttons() & Qt::LeftButton ? mouse : nullptr;
    }
    default:
      return nullptr;
  }
}

int PointerX(const QMouseEvent* mouse) {
  return static_cast<int>(std::floor(mouse->position().x()));
}

}  // namespace

// The press and the moves set the bar by the pane's rule, the release seeks; they are not
// passed on, so the bar's own rule never competes.
bool TPreviewPane::SeekBarEvent(QEvent* event) {
  const QMouseEvent* mouse = LeftButtonEvent(event);
  if (!mouse) return false;
  if (event->type() == QEvent::MouseButtonRelease) {
    if (!seekDragging_) return false;
    if (mediaDuration_ > 0) {
      player_.Seek(0, false,
                   SeekBarTarget(trcPreview->PositionL(), trcPreview->Max(), mediaDuration_));
    }
    // Position reports from before the seek would pull the bar back meanwhile.
    seekSettle_.start();
    return true;
  }
  if (event->type() == QEvent::MouseMove && !seekDragging_) return false;
  if (event->type() != QEvent::MouseMove) {
    seekDragging_ = true;
    seekSettle_.stop();
  }
  trcPreview->SetPositionL(
      SeekBarPointerPosition(PointerX(mouse), trcPreview->width(), trcPreview->Max()));
  return true;
}

bool TPreviewPane::VolumeBarEvent(QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) SaveVolume();
    return false;
  }
  const QMouseEvent* mouse = LeftButtonEvent(event);
  if (!mouse) return false;
  if (event->type() == QEvent::MouseButtonRelease) {
    if (!volumeDragging_) return false;
    volumeDragging_ = false;
    SaveVolume();
    return true;
  }
  if (event->type() == QEvent::MouseMove && !volumeDragging_) return false;
  volumeDragging_ = true;
  trcVolume->SetPositionL(VolumeBarPointerPosition(PointerX(mouse)));
  return true;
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

void TPreviewPane::MuteClick() {
  SetMuted(!muted_);
  player_.SetMute(muted_);
  TIniFile(global_.SettingsFile()).WriteInteger(kSettingsSection, "mute", muted_ ? 1 : 0);
}

bool TPreviewPane::ResumeIfPaused() {
  if (!playerPaused_) return false;
  playerPaused_ = false;
  playerStopped_ = false;
  imgbtnPause->setEnabled(true);
  imgbtnSnap->setEnabled(true);
  imgbtnPlay->setEnabled(false);
  if (player_.Paused()) player_.Resume();
  return true;
}

void TPreviewPane::PlayFile(const QString& fileName) {
  for (QToolButton* b : {imgbtnStop, imgbtnPlay, imgbtnPause, imgbtnSnap}) b->setEnabled(false);
  // Set again by the file-open report, which comes before Open returns.
  mediaDuration_ = 0;
  seekDragging_ = false;
  seekSettle_.stop();
  player_.Open(fileName.toStdString(), &playerView->Display(), false);
  playerStopped_ = false;
  playerPaused_ = false;
  // Without a duration the bar cannot map positions: it stays at 0, off.
  trcPreview->setEnabled(mediaDuration_ > 0);
  for (QToolButton* b : {imgbtnStop, imgbtnPause, imgbtnSnap}) b->setEnabled(true);
  imgbtnPlay->setEnabled(false);
}

void TPreviewPane::Pause() {
  if (playerPaused_) return;
  if (!player_.Paused()) player_.Pause();
  playerPaused_ = true;
  playerStopped_ = false;
  for (QToolButton* b : {imgbtnPlay, imgbtnStop, imgbtnSnap}) b->setEnabled(true);
  imgbtnPause->setEnabled(false);
}

void TPreviewPane::FileOpened(qint64 durationUs, int frameWidth, int frameHeight) {
  emit logLine(QString::fromStdString(player_.Probe().FileInfoText()));
  emit logLine(QString::asprintf("duration: %f, frame size: %dx%d",
                                 static_cast<double>(durationUs) / 1000000.0, frameWidth,
                                 frameHeight));
  mediaDuration_ = durationUs;
  lblPTS->setText(QString::fromStdString(PlayerTimeText(durationUs)));
  trcPreview->SetTickInterval(1);
  trcPreview->SetMax(trcPreview->width());
  trcPreview->setEnabled(durationUs > 0);
  // Seeks come from the pointer only, never from the bar's change event.
  trcPreview->SetPositionL(0);
  player_.SetAudioVolume(trcVolume->PositionL());
  const int mute = TIniFile(global_.SettingsFile()).ReadInteger(kSettingsSection, "mute", 0);
  if (mute == 1 || mute == 0) player_.SetMute(mute == 1);
}

void TPreviewPane::PositionChanged(qint64 ptsUs) {
  lblTime->setText(QString::fromStdString(PlayerTimeText(ptsUs)));
  if (seekDragging_ || mediaDuration_ <= 0) return;
  trcPreview->SetPositionL(static_cast<int>(trcPreview->Max() * ptsUs / mediaDuration_));
}

void TPreviewPane::StateChanged(int state) {
  if (state != psEnd) return;
  trcPreview->SetPositionL(0);
  // The file stays open at its start, paused; the window treats it as stopped.
  player_.Seek(4, false, 0);
  player_.Pause();
  ShowStopped();
}

void TPreviewPane::StopPlayback() {
  if (player_.Paused()) player_.Resume();
  player_.Stop(true);
  ShowStopped();
  pan1->update();
}

void TPreviewPane::ShowStopped() {
  trcPreview->SetPositionL(0);
  trcPreview->setEnabled(false);
  seekDragging_ = false;
  seekSettle_.stop();
  playerStopped_ = true;
  playerPaused_ = false;
  imgbtnPlay->setEnabled(true);
  for (QToolButton* b : {imgbtnStop, imgbtnPause, imgbtnSnap}) b->setEnabled(false);
  lblTime->setText(QStringLiteral("00:00:00"));
  lblPTS->setText(QStringLiteral("00:00:00"));
}

void TPreviewPane::SetPrevNextEnabled(bool previous, bool next) {
  imgbtnPre->setEnabled(previous);
  imgbtnNext->setEnabled(next);
}

}  // namespace marten
