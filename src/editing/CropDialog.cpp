#include "editing/CropDialog.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <cmath>
#include <system_error>

#include "app/BitmapImage.h"
#include "app/PlayerStrip.h"
#include "app/PlayerView.h"
#include "base/PictureTurn.h"
#include "editing/AutoCrop.h"
#include "editing/FitRect.h"
#include "editing/PictureEffects.h"
#include "editing/PlayerTimeText.h"
#include "editing/WindowParts.h"

namespace marten {

namespace {

const QColor kPictureBackground(0xA6, 0xCA, 0xF0);
// The design positions of the effect bars, kept when the file shows no picture.
constexpr int kDesignBrightness = 256, kDesignSaturation = 256;

QSpinBox* CropSpin(const char* name, QWidget* parent) {
  auto* spin = Named(new QSpinBox(parent), name);
  spin->setRange(-1000000, 1000000);
  spin->setSingleStep(1);
  // Only the arrows change the value.
  if (auto* edit = spin->findChild<QLineEdit*>()) edit->setReadOnly(true);
  return spin;
}

QPixmap Background() {
  QPixmap pixmap(TfrmCrop::kPictureWidth, TfrmCrop::kPictureHeight);
  pixmap.fill(kPictureBackground);
  return pixmap;
}

}  // namespace

TfrmCrop::TfrmCrop(const TGlobalObject& global, TEditedRows& rows, const std::string& codecFolder,
                   QWidget* parent)
    : QDialog(parent), global_(global), rows_(rows), codecFolder_(codecFolder) {
  setObjectName(QStringLiteral("frmCrop"));
  setWindowTitle(QStringLiteral("Crop"));
  setFixedSize(kWidth, kHeight);
  setModal(true);

  lblSource = Named(new QLabel(this), "lblSource");
  lblSource->setGeometry(30, 10, 861, 20);
  imgPreview = Named(new QLabel(this), "imgPreview");
  imgPreview->setGeometry(30, 36, kPictureWidth, kPictureHeight);
  imgPreview->setAccessibleName(QStringLiteral("Source picture"));
  imgOutput = Named(new QLabel(this), "imgOutput");
  imgOutput->setGeometry(471, 36, kPictureWidth, kPictureHeight);
  imgOutput->setAccessibleName(QStringLiteral("Output picture"));
  RectTracker = new TRectTracker(this);
  RectTracker->hide();

  pnlPlayer = Named(new QFrame(this), "pnlPlayer");
  pnlPlayer->setGeometry(0, 0, 65, 65);
  view_ = new TPlayerView(pnlPlayer);
  view_->setGeometry(0, 0, 65, 65);
  pnlPlayer->hide();

  TPlayerStripParts parts;
  parts.SeekLess = 15;
  strip_ = new TPlayerStrip(global_, player_, *view_, parts, this);
  imgbtnPlay = strip_->imgbtnPlay;
  imgbtnPause = strip_->imgbtnPause;
  imgbtnStop = strip_->imgbtnStop;
  trcPreview = strip_->trcPreview;
  lblTime = strip_->lblTime;
  lblPTS = strip_->lblPTS;
  imgbtnMute = strip_->imgbtnMute;
  trcVolume = strip_->trcVolume;
  imgbtnPlay->setGeometry(30, 348, 30, 30);
  imgbtnPause->setGeometry(62, 348, 30, 30);
  imgbtnStop->setGeometry(94, 348, 30, 30);
  trcPreview->setGeometry(132, 353, 440, 20);
  lblTime->setGeometry(582, 353, 64, 20);
  lblPTS->setGeometry(652, 353, 64, 20);
  imgbtnMute->setGeometry(758, 348, 30, 30);
  trcVolume->setGeometry(792, 353, 99, 20);

  pgcEdit = Named(new QTabWidget(this), "pgcEdit");
  pgcEdit->setGeometry(30, 388, 740, 160);
  tsEffect = Named(new QWidget, "tsEffect");
  auto* effects = new QGridLayout(tsEffect);
  trcContrast = Named(new QSlider(Qt::Horizontal, tsEffect), "trcContrast");
  trcBrightness = Named(new QSlider(Qt::Horizontal, tsEffect), "trcBrightness");
  trcSaturation = Named(new QSlider(Qt::Horizontal, tsEffect), "trcSaturation");
  trcExposure = Named(new QSlider(Qt::Horizontal, tsEffect), "trcExposure");
  spedtContrast = Named(new QSpinBox(tsEffect), "spedtContrast");
  spedtBrightness = Named(new QSpinBox(tsEffect), "spedtBrightness");
  spedtSaturation = Named(new QSpinBox(tsEffect), "spedtSaturation");
  spedtExposure = Named(new QSpinBox(tsEffect), "spedtExposure");
  const struct {
    const char* Caption;
    QSlider* Bar;
    QSpinBox* Spin;
    int Min, Max;
  } effectRows[] = {
      {"Contrast:", trcContrast, spedtContrast, kMinContrast, kMaxContrast},
      {"Brightness:", trcBrightness, spedtBrightness, kMinBrightness, kMaxBrightness},
      {"Saturation:", trcSaturation, spedtSaturation, kMinSaturation, kMaxSaturation},
      {"Exposure:", trcExposure, spedtExposure, kMinExposure, kMaxExposure},
  };
  int line = 0;
  for (const auto& r : effectRows) {
    auto* label = new QLabel(QString::fromLatin1(r.Caption), tsEffect);
    label->setBuddy(r.Spin);
    CoupleEffect(r.Bar, r.Spin, r.Min, r.Max);
    effects->addWidget(label, line, 0);
    effects->addWidget(r.Bar, line, 1);
    effects->addWidget(r.Spin, line, 2);
    ++line;
  }
  btnEffectReset = Named(new QPushButton(QStringLiteral("Reset"), tsEffect), "btnEffectReset");
  effects->addWidget(btnEffectReset, 0, 3, 4, 1, Qt::AlignCenter);
  effects->setColumnStretch(1, 1);
  effects->setVerticalSpacing(2);

  tsCrop = Named(new QWidget, "tsCrop");
  auto* crop = new QGridLayout(tsCrop);
  spedUp = CropSpin("spedUp", tsCrop);
  spedLeft = CropSpin("spedLeft", tsCrop);
  spedRight = CropSpin("spedRight", tsCrop);
  spedDown = CropSpin("spedDown", tsCrop);
  const struct {
    const char* Caption;
    QSpinBox* Spin;
    int Row, Column;
  } cropRows[] = {{"Up:", spedUp, 0, 0},
                  {"Left:", spedLeft, 1, 0},
                  {"Right:", spedRight, 1, 2},
                  {"Down:", spedDown, 0, 2}};
  for (const auto& r : cropRows) {
    auto* label = new QLabel(QString::fromLatin1(r.Caption), tsCrop);
    label->setBuddy(r.Spin);
    crop->addWidget(label, r.Row, r.Column);
    crop->addWidget(r.Spin, r.Row, r.Column + 1);
  }
  btnCropReset = Named(new QPushButton(QStringLiteral("Reset"), tsCrop), "btnCropReset");
  crop->addWidget(btnCropReset, 0, 4, 2, 1, Qt::AlignCenter);
  crop->setColumnStretch(5, 1);
  crop->setRowStretch(2, 1);
  pgcEdit->addTab(tsEffect, QStringLiteral("Effect"));
  pgcEdit->addTab(tsCrop, QStringLiteral("Crop"));
  // The page shows the values the tracker sets; it takes no input of its own.
  tsCrop->setEnabled(false);
  pgcEdit->setCurrentWidget(tsEffect);

  btnAutoCrop = Named(new QPushButton(QStringLiteral("Auto crop"), this), "btnAutoCrop");
  btnAutoCrop->setGeometry(782, 412, 109, 28);
  btnAutoCrop->setToolTip(QStringLiteral("Cut the black borders of the picture"));

  cmbZoom = Named(new QComboBox(this), "cmbZoom");
  cmbZoom->addItems({QStringLiteral("Full"), QStringLiteral("Letterbox")});
  cmbZoom->hide();
  chkProcessText =
      Named(new QCheckBox(QStringLiteral("Process  Added Text"), this), "chkProcessText");
  chkProcessText->hide();
  chkProcessImage =
      Named(new QCheckBox(QStringLiteral("Process  Added Image"), this), "chkProcessImage");
  chkProcessImage->hide();

  btnDefault = Named(new QPushButton(QStringLiteral("&Default"), this), "btnDefault");
  btnOk = Named(new QPushButton(QStringLiteral("Ok"), this), "btnOk");
  btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
  btnDefault->setGeometry(30, 558, 90, 28);
  btnOk->setGeometry(701, 558, 90, 28);
  btnCancel->setGeometry(801, 558, 90, 28);
  btnOk->setDefault(true);

  SetEffects(kDesignBrightness, 0, kDesignSaturation, 0);
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);

  connect(Timer1, &QTimer::timeout, this, &TfrmCrop::Timer1Timer);
  connect(btnEffectReset, &QPushButton::clicked, this, &TfrmCrop::btnEffectResetClick);
  connect(btnCropReset, &QPushButton::clicked, this, &TfrmCrop::btnCropResetClick);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmCrop::btnCropResetClick);
  connect(btnAutoCrop, &QPushButton::clicked, this, &TfrmCrop::btnAutoCropClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmCrop::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(strip_, &TPlayerStrip::openWanted, this, [this] {
    if (const TlvFilesRecord* record = rows_.Record(row_)) strip_->Open(record->SourceFile);
  });
  connect(strip_, &TPlayerStrip::stateShown, this,
          [this](bool stopped, bool) { latest_->SetTaking(!stopped); });
  for (auto [spin, edge] : {std::pair{spedUp, ceUp}, std::pair{spedLeft, ceLeft},
                            std::pair{spedRight, ceRight}, std::pair{spedDown, ceDown}}) {
    connect(spin, &QSpinBox::valueChanged, this,
            [this, edge = edge](int value) { SpinChanged(edge, value); });
  }
  RectTracker->OnMouseDown = [this](TRectTracker* tracker, QMouseEvent*) {
    atMouseDown_ = tracker->Bounds();
    moving_ = tracker->CursorZone() == tzMove;
  };
  RectTracker->OnMouseMove = [this](TRectTracker*, QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) TrackerMoved();
  };
  RectTracker->OnMouseUp = [this](TRectTracker* tracker, QMouseEvent*) {
    atMouseDown_.Top = tracker->Bounds().Top;
    atMouseDown_.Left = tracker->Bounds().Left;
    moving_ = false;
  };

  player_.SetHook(true);
  if (!player_.LibrariesLoaded()) player_.LoadLibraries(codecFolder_);
  Subscribe();
}

TfrmCrop::~TfrmCrop() {
  if (autoCrop_.joinable()) autoCrop_.join();  // its answer, posted to the window, goes with it
  player_.SetOnHook(nullptr);
  player_.Stop(true);
}

void TfrmCrop::Subscribe() {
  // The player's video thread, for each picture it queues for display.
  player_.SetOnHook(
      [latest = latest_](TDEDadiru*, TBitmap24& bitmap, int64_t pts) { latest->Put(bitmap, pts); });
}

void TfrmCrop::CoupleEffect(QSlider* bar, QSpinBox* spin, int minimum, int maximum) {
  bar->setRange(minimum, maximum);
  spin->setRange(minimum, maximum);
  connect(bar, &QSlider::valueChanged, spin, &QSpinBox::setValue);
  connect(spin, &QSpinBox::valueChanged, bar, &QSlider::setValue);
}

void TfrmCrop::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Subscribe();
  ShowRow();
  Timer1->start();
}

void TfrmCrop::ShowRow() {
  lblSource->clear();
  strip_->ShowStopped();
  lblTime->clear();
  lblPTS->clear();
  moving_ = false;
  row_ = rows_.SelectedRow();
  if (row_ < 0 && rows_.RowCount() > 0) {
    row_ = 0;
    rows_.SelectRow(0);
  }
  const TlvFilesRecord* record = rows_.Record(row_);
  if (record) {
    const std::string& zoom = record->ZoomMode;
    // Only two items: "orig" and "cent" select none and so survive Ok.
    cmbZoom->setCurrentIndex(zoom == "lbox" ? 1 : zoom == "orig" || zoom == "cent" ? -1 : 0);
  }
  imgPreview->setPixmap(Background());
  imgOutput->setPixmap(Background());
  const bool opened = record &&
                      (player_.LibrariesLoaded() || player_.LoadLibraries(codecFolder_)) &&
                      strip_->Open(record->SourceFile);
  if (!opened) {
    imgbtnPlay->setEnabled(false);
    btnAutoCrop->setEnabled(false);
    return;
  }
  lblSource->setText(QString::fromStdString(record->SourceFile));

  TMediaProbe& probe = player_.Probe();
  const bool hasVideo = probe.VideoStreamCount() >= 1;
  picture_ = {};
  videoWidth_ = videoHeight_ = 0;
  turn_ = 0;
  if (hasVideo) {
    TVideoStreamInfo info;
    probe.GetVideoStreamInfo(probe.FirstVideoStreamIndex(), info);
    // The window shows and cuts the picture upright; the record keeps the stored one's bands.
    turn_ = player_.VideoTurn();
    videoWidth_ = SwapsSides(turn_) ? info.Height : info.Width;
    videoHeight_ = SwapsSides(turn_) ? info.Width : info.Height;
    // Before the first picture the fit is the video's own size.
    const TBitmap24& frame = player_.CurrentFrame();
    TEdgeRect fitted;
    if (!frame.Empty()) {
      imgPreview->setPixmap(QPixmap::fromImage(FittedPicture(frame, &fitted)));
    } else {
      fitted = FitRect(videoWidth_, videoHeight_, {0, 0, kPictureWidth, kPictureHeight});
    }
    picture_ = {imgPreview->x() + fitted.Left, imgPreview->y() + fitted.Top,
                imgPreview->x() + fitted.Right, imgPreview->y() + fitted.Bottom};
    const TCropView view{record->CropUpView, record->CropLeftView, record->CropRightView,
                         record->CropDownView};
    ShowView(view);
    lastAccepted_ = view;
    RectTracker->SetBounds(TrackerFromView(view, picture_));
    atMouseDown_ = RectTracker->Bounds();
    RectTracker->show();
    RectTracker->raise();
    SetEffects(record->Brightness, record->Contrast, record->Saturation, record->Exposure);
    chkProcessText->setChecked(record->ProcessText);
    chkProcessImage->setChecked(record->ProcessImage);
  } else {
    ShowView({});
    lastAccepted_ = {};
  }
  RectTracker->setVisible(hasVideo);
  RectTracker->setEnabled(hasVideo);
  for (QWidget* w : std::initializer_list<QWidget*>{
           spedUp, spedLeft, spedRight, spedDown, trcBrightness, trcContrast, trcSaturation,
           trcExposure, spedtBrightness, spedtContrast, spedtSaturation, spedtExposure,
           chkProcessText, chkProcessImage, btnAutoCrop}) {
    w->setEnabled(hasVideo);
  }
  probe.Close();
  RectTracker->update();
  strip_->LoadVolume();
  RecomputeSourceCrop();
}

QImage TfrmCrop::FittedPicture(const TBitmap24& frame, TEdgeRect* fitted) const {
  QImage canvas(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  canvas.fill(kPictureBackground);
  if (frame.Empty()) return canvas;
  const TEdgeRect r = FitRect(frame.Width(), frame.Height(), {0, 0, kPictureWidth, kPictureHeight});
  if (fitted) *fitted = r;
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), ImageOfBitmap(frame));
  return canvas;
}

void TfrmCrop::ShowView(const TCropView& view) {
  const bool was = updatingFromTracker_;
  updatingFromTracker_ = true;
  spedUp->setValue(view.Up);
  spedLeft->setValue(view.Left);
  spedRight->setValue(view.Right);
  spedDown->setValue(view.Down);
  updatingFromTracker_ = was;
}

void TfrmCrop::RecomputeSourceCrop() {
  const TCropView view{spedUp->value(), spedLeft->value(), spedRight->value(), spedDown->value()};
  if (foundCrop_ && foundCrop_->first == view) {
    sourceCrop_ = foundCrop_->second;
    return;
  }
  foundCrop_.reset();
  sourceCrop_ =
      picture_.Width() > 0 && picture_.Height() > 0
          ? SourceCropFromView(view, videoWidth_, videoHeight_, picture_.Width(), picture_.Height())
          : TCropBands{};
}

void TfrmCrop::TrackerMoved() {
  if (picture_.Width() <= 0) return;
  const TTrackerBounds held =
      HoldTrackerInPicture(RectTracker->Bounds(), atMouseDown_, moving_, picture_);
  RectTracker->SetBounds(held);
  lastAccepted_ = ViewFromTracker(RectTracker->Bounds(), picture_);
  ShowView(lastAccepted_);
  RecomputeSourceCrop();
}

void TfrmCrop::SpinChanged(TCropEdge edge, int value) {
  if (updatingFromTracker_ || picture_.Width() <= 0) return;
  const TCropSpinResult r =
      ApplyCropSpin(edge, value, lastAccepted_, RectTracker->Bounds(), picture_);
  // A refusal puts the last accepted value back, a negative value shows as 0.
  ShowView(r.View);
  if (r.Refused) return;
  RectTracker->SetBounds(r.Tracker);
  lastAccepted_ = r.View;
  atMouseDown_.Top = RectTracker->Bounds().Top;
  atMouseDown_.Left = RectTracker->Bounds().Left;
  RecomputeSourceCrop();
}

void TfrmCrop::btnCropResetClick() {
  ShowView({});
  lastAccepted_ = {};
  if (picture_.Width() > 0) RectTracker->SetBounds(TrackerFromView({}, picture_));
  RecomputeSourceCrop();
}

void TfrmCrop::SetEffects(int brightness, int contrast, int saturation, int exposure) {
  trcBrightness->setValue(brightness);
  trcContrast->setValue(contrast);
  trcSaturation->setValue(saturation);
  trcExposure->setValue(exposure);
}

TPictureEffects TfrmCrop::Effects() const {
  return {trcBrightness->value(), trcContrast->value(), trcSaturation->value(),
          trcExposure->value()};
}

void TfrmCrop::btnEffectResetClick() {
  SetEffects(255, 0, 255, 0);
  chkProcessText->setChecked(false);
  chkProcessImage->setChecked(false);
}

void TfrmCrop::btnAutoCropClick() {
  const TlvFilesRecord* record = rows_.Record(row_);
  if (!record || picture_.Width() <= 0 || autoCrop_.joinable()) return;
  // Pictures across the file are decoded on a thread of their own, so that the window goes on
  // playing and painting; the button waits for the answer.
  btnAutoCrop->setEnabled(false);
  setCursor(Qt::BusyCursor);
  const std::string file = record->SourceFile;
  try {
    autoCrop_ = std::thread([this, file] {
      const TCropBands bands = DetectBlackBorders(file);
      QMetaObject::invokeMethod(
          this, [this, bands] { AutoCropFound(bands); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    AutoCropFound(DetectBlackBorders(file));  // no thread to be had: the search waits here
  }
}

void TfrmCrop::AutoCropFound(const TCropBands& bands) {
  if (autoCrop_.joinable()) autoCrop_.join();
  btnAutoCrop->setEnabled(true);
  unsetCursor();
  const TCropBands upright = UprightCropBands(bands, turn_);
  const TCropView view =
      ViewFromSourceCrop(upright, videoWidth_, videoHeight_, picture_.Width(), picture_.Height());
  const TTrackerBounds tracker = TrackerFromView(view, picture_);
  // Borders that leave less than the tracker's minimum are no picture to keep.
  if (tracker.Width < kTrackerMinSize || tracker.Height < kTrackerMinSize) return;
  RectTracker->SetBounds(tracker);
  lastAccepted_ = view;
  ShowView(view);
  foundCrop_.emplace(view, upright);
  RecomputeSourceCrop();
}

void TfrmCrop::btnOkClick() {
  if (TlvFilesRecord* r = rows_.Record(row_)) {
    const TCropView view{spedUp->value(), spedLeft->value(), spedRight->value(), spedDown->value()};
    r->CropUpView = view.Up;
    r->CropLeftView = view.Left;
    r->CropRightView = view.Right;
    r->CropDownView = view.Down;
    RecomputeSourceCrop();
    const TCropBands stored = StoredCropBands(sourceCrop_, turn_);
    r->CropTop = stored.Top;
    r->CropBottom = stored.Bottom;
    r->CropLeft = stored.Left;
    r->CropRight = stored.Right;
    if (cmbZoom->currentIndex() == 0) r->ZoomMode = "full";
    if (cmbZoom->currentIndex() == 1) r->ZoomMode = "lbox";
    const TPictureEffects e = Effects();
    r->Brightness = e.Brightness;
    r->Contrast = e.Contrast;
    r->Saturation = e.Saturation;
    r->Exposure = e.Exposure;
    r->ProcessText = chkProcessText->isChecked();
    r->ProcessImage = chkProcessImage->isChecked();
  }
  accept();
}

void TfrmCrop::done(int result) {
  latest_->SetTaking(false);
  Timer1->stop();
  if (player_.Paused()) player_.Resume();
  player_.Stop(true);
  player_.SetOnHook(nullptr);
  QDialog::done(result);
}

void TfrmCrop::Timer1Timer() {
  // The effects and the cut may have changed since: the newest picture is drawn every time.
  int64_t pts = 0;
  latest_->TakeNewer(drawnSerial_, taken_, pts);
  if (drawnSerial_ == 0) return;
  imgPreview->setPixmap(QPixmap::fromImage(FittedPicture(taken_, nullptr)));
  output_ = CropPreviewPicture(taken_, Effects(), sourceCrop_);
  imgOutput->setPixmap(QPixmap::fromImage(FittedPicture(output_, nullptr)));
}

}  // namespace marten
