#include "mainwindow/PreviewPane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "app/PlayerAdapter.h"
#include "app/PlayerView.h"
#include "editing/PlayerTimeText.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace {

QToolButton* PlayerButton(const char* name, const QString& hint, QStyle::StandardPixmap icon,
                          QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setIcon(parent->style()->standardIcon(icon));
  button->setIconSize(QSize(20, 20));
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setAutoRaise(true);
  return button;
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

  trcPreview = new QSlider(Qt::Horizontal, this);
  trcPreview->setObjectName(QStringLiteral("trcPreview"));
  trcPreview->setAccessibleName(QStringLiteral("Position"));
  trcPreview->setFixedWidth(380);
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

  trcVolume = new QSlider(Qt::Horizontal, this);
  trcVolume->setObjectName(QStringLiteral("trcVolume"));
  trcVolume->setAccessibleName(QStringLiteral("Volume"));
  trcVolume->setFixedWidth(83);
  trcVolume->setRange(0, 128);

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

  connect(trcVolume, &QSlider::valueChanged, this, &TPreviewPane::VolumeChanged);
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
  trcVolume->setRange(0, 128);
  trcVolume->setValue(VolumeBarPosition(settings.ReadInteger(kSettingsSection, "volume", 0)));
  loading_ = false;
  player_.SetAudioVolume(trcVolume->value());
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
  if (!loading_)
    TIniFile(global_.SettingsFile()).WriteInteger(kSettingsSection, "volume", position);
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
  trcPreview->setTickInterval(1);
  trcPreview->setMaximum(trcPreview->width());
  trcPreview->setEnabled(durationUs > 0);
  const QSignalBlocker quiet(trcPreview);
  trcPreview->setValue(0);
  player_.SetAudioVolume(trcVolume->value());
  const int mute = TIniFile(global_.SettingsFile()).ReadInteger(kSettingsSection, "mute", 0);
  if (mute == 1 || mute == 0) player_.SetMute(mute == 1);
}

void TPreviewPane::PositionChanged(qint64 ptsUs) {
  lblTime->setText(QString::fromStdString(PlayerTimeText(ptsUs)));
  if (seekDragging_ || mediaDuration_ <= 0) return;
  const QSignalBlocker quiet(trcPreview);
  trcPreview->setValue(static_cast<int>(trcPreview->maximum() * ptsUs / mediaDuration_));
}

void TPreviewPane::StateChanged(int state) {
  if (state != psEnd) return;
  trcPreview->setValue(0);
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
  trcPreview->setValue(0);
  trcPreview->setEnabled(false);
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
