// The crop window TfrmCrop: plays the selected row's file in a player of its own on a hidden
// panel, shows each hooked picture on the left with the crop rectangle tracker over it and, on
// the right, the same picture cut and with the picture effects applied. Ok writes the crop (in
// preview and even source pixels), the fit mode and the effects into the row's job record. The
// main window creates it anew at each opening. GUI thread, except the player's hook (below).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/Bitmap24.h"
#include "editing/CropGeometry.h"
#include "editing/EditedRows.h"
#include "editing/RectTracker.h"
#include "editing/TrackBar2.h"
#include "editing/WindowParts.h"
#include "player/DEDadiru.h"
#include "profiles/GlobalObject.h"

class QFrame;

namespace marten {

class TPlayerStrip;
class TPlayerView;

class TfrmCrop : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 921;
  static constexpr int kHeight = 600;
  static constexpr int kPictureWidth = 420;
  static constexpr int kPictureHeight = 303;

  // codecFolder: where the player loads its libraries from.
  TfrmCrop(const TGlobalObject& global, TEditedRows& rows, const std::string& codecFolder,
           QWidget* parent = nullptr);
  ~TfrmCrop() override;

  // Where the source picture lies, in window coordinates; empty without a picture.
  const TEdgeRect& PictureRect() const { return picture_; }
  // The bands cut off the upright picture (what the window shows), in source pixels; Ok stores
  // them turned back to the picture as stored.
  const TCropBands& SourceCrop() const { return sourceCrop_; }
  // The upright picture's size, and the clockwise turn that stands the stored picture up.
  int VideoWidth() const { return videoWidth_; }
  int VideoHeight() const { return videoHeight_; }
  int Turn() const { return turn_; }
  // The serial of the hooked picture drawn last by the refresh (0 before the first).
  uint64_t DrawnSerial() const { return drawnSerial_; }
  // The output picture drawn last: the cut, effect-processed frame.
  const TBitmap24& OutputFrame() const { return output_; }
  TDEDadiru& DEDadiru() { return player_; }
  TPlayerStrip& Strip() { return *strip_; }

  QLabel* imgPreview;
  QLabel* imgOutput;
  TRectTracker* RectTracker;
  QFrame* pnlPlayer;  // hidden; the player draws here
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnPause;
  QToolButton* imgbtnStop;
  TTrackBar2* trcPreview;
  QLabel* lblTime;
  QLabel* lblPTS;
  QLabel* lblSource;
  QToolButton* imgbtnMute;
  TTrackBar2* trcVolume;
  QTabWidget* pgcEdit;
  QWidget* tsEffect;
  QWidget* tsCrop;
  QSlider* trcBrightness;
  QSlider* trcContrast;
  QSlider* trcSaturation;
  QSlider* trcExposure;
  QSpinBox* spedtBrightness;
  QSpinBox* spedtContrast;
  QSpinBox* spedtSaturation;
  QSpinBox* spedtExposure;
  QPushButton* btnEffectReset;
  QSpinBox* spedUp;
  QSpinBox* spedLeft;
  QSpinBox* spedRight;
  QSpinBox* spedDown;
  QPushButton* btnCropReset;
  QPushButton* btnAutoCrop;
  QComboBox* cmbZoom;          // hidden
  QCheckBox* chkProcessText;   // hidden
  QCheckBox* chkProcessImage;  // hidden
  QPushButton* btnDefault;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QTimer* Timer1;

 public slots:
  void btnCropResetClick();
  void btnEffectResetClick();
  void btnAutoCropClick();
  void btnOkClick();
  // The refresh: the latest hooked picture on the left, cut and processed on the right.
  void Timer1Timer();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowRow();
  void Subscribe();
  // The answer of Auto crop, back in the GUI thread.
  void AutoCropFound(const TCropBands& bands);
  void SpinChanged(TCropEdge edge, int value);
  void TrackerMoved();
  void ShowView(const TCropView& view);
  void RecomputeSourceCrop();
  void SetEffects(int brightness, int contrast, int saturation, int exposure);
  TPictureEffects Effects() const;
  void CoupleEffect(QSlider* bar, QSpinBox* spin, int minimum, int maximum);
  QImage FittedPicture(const TBitmap24& frame, TEdgeRect* fitted) const;

  const TGlobalObject& global_;
  TEditedRows& rows_;
  std::string codecFolder_;
  TDEDadiru player_;
  TPlayerView* view_;  // inside pnlPlayer; the player is stopped before it goes
  TPlayerStrip* strip_;
  std::shared_ptr<TLatestPicture> latest_ = std::make_shared<TLatestPicture>();
  // Auto crop's search through the file; posts its answer to the window, which joins it then or
  // when it goes.
  std::thread autoCrop_;

  // GUI thread only, like everything of a window below.
  int row_ = -1;
  TEdgeRect picture_;
  int videoWidth_ = 0;
  int videoHeight_ = 0;
  int turn_ = 0;
  TCropBands sourceCrop_;
  TCropView lastAccepted_;
  // The bands the automatic crop found in source pixels and the view that shows them: while the
  // view stays so, the crop is the bands themselves, not their round trip through the preview.
  std::optional<std::pair<TCropView, TCropBands>> foundCrop_;
  TTrackerBounds atMouseDown_;
  bool moving_ = false;
  bool updatingFromTracker_ = false;
  uint64_t drawnSerial_ = 0;
  TBitmap24 taken_;  // the newest picture taken from the player
  TBitmap24 output_;
};

}  // namespace marten
