#include "app/PlayerStrip.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <cmath>

#include "app/PlayerAdapter.h"
#include "app/PlayerButton.h"
#include "app/PlayerView.h"
#include "editing/PlayerTimeText.h"
#include "editing/TrackBar2.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace {

constexpr int kMaxVolume = 128;

TTrackBar2* StripBar(const char* name, const QString& accessibleName, QWidget* host) {
  auto* bar = new TTrackBar2(host);
  bar->setObjectName(QLatin1String(name));
  bar->setAccessibleName(accessibleName);
  bar->SetThumbSize(14);
  bar->SetTickStyle(tiUserDrawn);
  bar->SetTrackSize(6);
  return bar;
}

QLabel* TimeLabel(const char* name, const QString& accessibleName, QWidget* host) {
  auto* label = new QLabel(QString::fromLatin1(kResetTimeText), host);
  label->setObjectName(QLatin1String(name));
  label->setAccessibleName(accessibleName);
  return label;
}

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

bool IsMouse(const QEvent* event) {
  const auto t = event->type();
  return t == QEvent::MouseButtonPress || t == QEvent::MouseMove ||
         t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
}

// Never set: the delivered level, so that the first preview is heard.
int DeliveredVolume(const TGlobalObject& global) {
  return global.DeliveredSettings().ReadInteger(kSettingsSection, "volume", 0);
}

}  // namespace

int VolumeBarPosition(int stored) {
  return stored >= 0 && stored <= kMaxVolume ? stored : 64;
}

int BarPointerPosition(double x, int barWidth, double less, int maximum) {
  const double span = barWidth - less;
  if (span <= 0) return 0;
  return static_cast<int>(std::trunc(std::floor(x) / span * maximum));
}

int64_t SeekBarTarget(int position, int maximum, int64_t durationUs) {
  if (maximum <= 0) return 0;
  return static_cast<int64_t>(
      std::trunc(static_cast<double>(position) / maximum * static_cast<double>(durationUs)));
}

TPlayerStrip::TPlayerStrip(const TGlobalObject& global, TDEDadiru& player, TPlayerView& view,
                           const TPlayerStripParts& parts, QWidget* host)
    : QObject(host), global_(global), player_(player), view_(view), parts_(parts) {
  imgbtnPlay = PlayerButton("imgbtnPlay", QStringLiteral("Play"), QStyle::SP_MediaPlay, host);
  imgbtnPause = PlayerButton("imgbtnPause", QStringLiteral("Pause"), QStyle::SP_MediaPause, host);
  if (parts.Stop) {
    imgbtnStop = PlayerButton("imgbtnStop", QStringLiteral("Stop"), QStyle::SP_MediaStop, host);
    connect(imgbtnStop, &QToolButton::clicked, this, &TPlayerStrip::Stop);
  }
  trcPreview = StripBar("trcPreview", QStringLiteral("Position"), host);
  trcPreview->SetMax(0);
  trcPreview->installEventFilter(this);
  lblTime = TimeLabel("lblTime", QStringLiteral("Position"), host);
  lblPTS = TimeLabel("lblPTS", QStringLiteral("Duration"), host);
  if (parts.Volume) {
    imgbtnMute = PlayerButton("imgbtnMute", QStringLiteral("Mute"), QStyle::SP_MediaVolume, host);
    trcVolume = StripBar("trcVolume", QStringLiteral("Volume"), host);
    trcVolume->SetMax(kMaxVolume);
    trcVolume->installEventFilter(this);
    // The bar's change events come from its setters, in the GUI thread.
    trcVolume->SetOnChange([this](TTrackBar2* bar) {
      player_.SetAudioVolume(bar->PositionL());
      if (!loading_) volumeUnsaved_ = true;
    });
    connect(imgbtnMute, &QToolButton::clicked, this, &TPlayerStrip::MuteClick);
  }
  seekSettle_.setSingleShot(true);
  seekSettle_.setInterval(kSeekSettleMs);
  connect(&seekSettle_, &QTimer::timeout, this, [this] { seekDragging_ = false; });
  connect(imgbtnPlay, &QToolButton::clicked, this, &TPlayerStrip::PlayClick);
  connect(imgbtnPause, &QToolButton::clicked, this, &TPlayerStrip::Pause);

  adapter_ = std::make_unique<TPlayerAdapter>(player_);
  // The picture is scaled to what the view fills.
  adapter_->SetScreenSize(
      [this] { return view_.parentWidget() ? view_.parentWidget()->size() : view_.size(); });
  connect(adapter_.get(), &TPlayerAdapter::fileOpened, this, &TPlayerStrip::FileOpened);
  connect(adapter_.get(), &TPlayerAdapter::position, this, &TPlayerStrip::PositionChanged);
  connect(adapter_.get(), &TPlayerAdapter::stateChanged, this, &TPlayerStrip::StateChanged);
}

TPlayerStrip::~TPlayerStrip() {
  SaveVolume();
}

void TPlayerStrip::Show(bool stopped, bool paused) {
  stopped_ = stopped;
  paused_ = paused;
  const bool playing = !stopped && !paused;
  imgbtnPlay->setEnabled(!playing);
  imgbtnPause->setEnabled(playing);
  if (imgbtnStop) imgbtnStop->setEnabled(!stopped);
  if (stopped) {
    trcPreview->SetPositionL(0);
    trcPreview->setEnabled(false);
    seekDragging_ = false;
    seekSettle_.stop();
    lblTime->setText(QString::fromLatin1(kResetTimeText));
    lblPTS->setText(QString::fromLatin1(kResetTimeText));
  }
  emit stateShown(stopped, paused);
}

bool TPlayerStrip::Open(const std::string& fileName) {
  // Set again by the file-open report, which comes before Open returns.
  durationUs_ = 0;
  seekDragging_ = false;
  seekSettle_.stop();
  const bool opened = player_.Open(fileName, &view_.Display(), false);
  Show(!opened, false);
  // Without a duration the bar cannot map positions: it stays at 0, off.
  trcPreview->setEnabled(opened && durationUs_ > 0);
  return opened;
}

void TPlayerStrip::PlayClick() {
  if (!ResumeIfPaused() && stopped_) emit openWanted();
}

bool TPlayerStrip::ResumeIfPaused() {
  if (!paused_) return false;
  if (player_.Paused()) player_.Resume();
  Show(false, false);
  trcPreview->setEnabled(durationUs_ > 0);
  return true;
}

void TPlayerStrip::Pause() {
  if (paused_ || stopped_) return;
  if (!player_.Paused()) player_.Pause();
  Show(false, true);
}

void TPlayerStrip::Stop() {
  if (player_.Paused()) player_.Resume();
  player_.Stop(true);
  Show(true, false);
  view_.update();
}

void TPlayerStrip::LoadVolume() {
  const TIniFile settings = global_.Settings();
  if (trcVolume) {
    loading_ = true;
    trcVolume->SetMin(0);
    trcVolume->SetMax(kMaxVolume);
    trcVolume->SetPositionL(VolumeBarPosition(
        settings.ReadInteger(kSettingsSection, "volume", DeliveredVolume(global_))));
    loading_ = false;
    volumeUnsaved_ = false;
    player_.SetAudioVolume(trcVolume->PositionL());
  } else {
    player_.SetAudioVolume(VolumeBarPosition(
        settings.ReadInteger(kSettingsSection, "volume", DeliveredVolume(global_))));
  }
  // Any other value leaves the mark as it is.
  const int mute = settings.ReadInteger(kSettingsSection, "mute", 0);
  if (mute == 1 || mute == 0) SetMuted(mute == 1);
  player_.SetMute(muted_);
}

void TPlayerStrip::SetMuted(bool muted) {
  muted_ = muted;
  if (!imgbtnMute) return;
  imgbtnMute->setIcon(imgbtnMute->style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted
                                                              : QStyle::SP_MediaVolume));
  imgbtnMute->setToolTip(muted ? QStringLiteral("Sound on") : QStringLiteral("Mute"));
  imgbtnMute->setAccessibleName(muted ? QStringLiteral("Sound on") : QStringLiteral("Mute"));
}

void TPlayerStrip::MuteClick() {
  SetMuted(!muted_);
  player_.SetMute(muted_);
  global_.Settings().WriteInteger(kSettingsSection, "mute", muted_ ? 1 : 0);
}

void TPlayerStrip::SaveVolume() {
  if (!volumeUnsaved_ || !trcVolume) return;
  volumeUnsaved_ = false;
  global_.Settings().WriteInteger(kSettingsSection, "volume", trcVolume->PositionL());
}

bool TPlayerStrip::eventFilter(QObject* watched, QEvent* event) {
  // A filter sees a disabled widget's events too; the mouse never reaches the bars' own rule.
  if (watched == trcPreview)
    return IsMouse(event) && (!trcPreview->isEnabled() || SeekBarEvent(event));
  if (watched == trcVolume && trcVolume->isEnabled()) return VolumeBarEvent(event);
  return QObject::eventFilter(watched, event);
}

void TPlayerStrip::HoldBar() {
  seekDragging_ = true;
  seekSettle_.stop();
}

void TPlayerStrip::SeekToBar() {
  if (!seekDragging_) return;
  if (durationUs_ > 0) {
    player_.Seek(kSeekKeyFrame, false,
                 SeekBarTarget(trcPreview->PositionL(), trcPreview->Max(), durationUs_));
  }
  seekSettle_.start();
}

// The press and the moves set the bar by the strip's rule, the release seeks.
bool TPlayerStrip::SeekBarEvent(QEvent* event) {
  const QMouseEvent* mouse = LeftButtonEvent(event);
  if (!mouse) return true;
  if (event->type() == QEvent::MouseButtonRelease) {
    SeekToBar();
    return true;
  }
  if (event->type() == QEvent::MouseMove && !seekDragging_) return true;
  if (event->type() != QEvent::MouseMove) HoldBar();
  trcPreview->SetPositionL(BarPointerPosition(mouse->position().x(), trcPreview->width(),
                                              parts_.SeekLess, trcPreview->Max()));
  return true;
}

// Written once the user has finished changing it: the button or a key released.
bool TPlayerStrip::VolumeBarEvent(QEvent* event) {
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
  trcVolume->SetPositionL(BarPointerPosition(mouse->position().x(), trcVolume->width(),
                                             parts_.VolumeLess, trcVolume->Max()));
  return true;
}

void TPlayerStrip::FileOpened(qint64 durationUs, int frameWidth, int frameHeight) {
  durationUs_ = durationUs;
  lblPTS->setText(QString::fromStdString(PlayerTimeText(durationUs)));
  trcPreview->SetMax(parts_.SecondsBar ? static_cast<int>(RoundedSeconds(durationUs))
                                       : trcPreview->width());
  trcPreview->SetPositionL(0);
  trcPreview->setEnabled(durationUs > 0);
  seekDragging_ = false;
  seekSettle_.stop();
  // The volume as the bar shows it, the mute as last stored.
  const TIniFile settings = global_.Settings();
  player_.SetAudioVolume(trcVolume ? trcVolume->PositionL()
                                   : VolumeBarPosition(settings.ReadInteger(
                                         kSettingsSection, "volume", DeliveredVolume(global_))));
  const int mute = settings.ReadInteger(kSettingsSection, "mute", 0);
  if (mute == 1 || mute == 0) SetMuted(mute == 1);
  player_.SetMute(muted_);
  emit fileOpened(durationUs, frameWidth, frameHeight);
}

void TPlayerStrip::PositionChanged(qint64 ptsUs) {
  lblTime->setText(QString::fromStdString(PlayerTimeText(ptsUs)));
  if (seekDragging_ || durationUs_ <= 0) return;
  trcPreview->SetPositionL(static_cast<int>(trcPreview->Max() * ptsUs / durationUs_));
}

void TPlayerStrip::StateChanged(int state) {
  if (state != psEnd) return;
  // The file stays open at its start, paused.
  player_.Seek(kSeekKeyFrame, false, 0);
  player_.Pause();
  if (parts_.EndShowsStopped) {
    Show(true, false);
    return;
  }
  trcPreview->SetPositionL(0);
  Show(false, true);
}

}  // namespace marten
