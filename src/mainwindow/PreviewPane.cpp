#include "mainwindow/PreviewPane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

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

void TPreviewPane::StopPlayback() {
  if (player_.Paused()) player_.Resume();
  player_.Stop(true);
  trcPreview->setValue(0);
  trcPreview->setEnabled(false);
  playerStopped_ = true;
  playerPaused_ = false;
  imgbtnPlay->setEnabled(true);
  for (QToolButton* b : {imgbtnStop, imgbtnPause, imgbtnSnap}) b->setEnabled(false);
  lblTime->setText(QStringLiteral("00:00:00"));
  lblPTS->setText(QStringLiteral("00:00:00"));
  pan1->update();
}

void TPreviewPane::SetPrevNextEnabled(bool previous, bool next) {
  imgbtnPre->setEnabled(previous);
  imgbtnNext->setEnabled(next);
}

}  // namespace marten
