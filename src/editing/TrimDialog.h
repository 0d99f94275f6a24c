// The trim window TfrmTrim: plays the selected row's file in a player of its own and lets the
// user set an in-mark and an out-mark on a two-thumb range bar; Ok writes them into the row's job
// record as TrimStart and TrimLength and shows the trimmed length in the row. Created once and
// shown modally again at each use. GUI thread only; the player's events arrive through its
// adapter.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "editing/EditedRows.h"
#include "editing/TrackBar2.h"
#include "editing/TrimMarks.h"
#include "player/DEDadiru.h"
#include "profiles/GlobalObject.h"

class QFrame;

namespace marten {

class TPlayerStrip;
class TPlayerView;

class TfrmTrim : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 923;
  static constexpr int kHeight = 602;

  // codecFolder: where the player loads its libraries from.
  TfrmTrim(const TGlobalObject& global, TEditedRows& rows, const std::string& codecFolder,
           QWidget* parent = nullptr);
  ~TfrmTrim() override;

  int64_t MarkIn() const { return thumbs_.Marks.MarkIn; }
  int64_t MarkOut() const { return thumbs_.Marks.MarkOut; }
  int64_t DurationSec() const { return durationSec_; }
  int InX() const { return thumbs_.InX; }
  int OutX() const { return thumbs_.OutX; }
  int RangeWidth() const { return rangeWidth_; }
  bool Stopped() const;
  bool Paused() const;
  TPlayerStrip& Strip() { return *strip_; }
  TDEDadiru& DEDadiru() { return player_; }
  TPlayerView& View() const { return *view_; }

  QFrame* imgPreview;
  TTrackBar2* trcPreview;
  TTrackBar2* trcPosition;
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnpause;
  QToolButton* imgbtnStop;
  QLabel* lblTime;
  QLabel* lblPTS;
  QLabel* Label1;
  QLineEdit* edtStart;
  QLabel* Label2;
  QLineEdit* edtTrimLength;
  QPushButton* btnDefault;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QToolButton* btnClose;

 public slots:
  void btnDefaultClick();
  void btnOkClick();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowRow();
  void DEDadiruFileOpen(qint64 durationUs);
  bool PositionMouse(QEvent* event);
  void ApplyRangeStep(const TRangeStep& step, bool setsDragging);
  TRangeBar Bar() const;
  void DrawPreviewThumb(QPainter& canvas, int x, int y);
  void DrawPositionThumb(QPainter& canvas, int x, int y);

  const TGlobalObject& global_;
  TEditedRows& rows_;
  std::string codecFolder_;
  TDEDadiru player_;
  TPlayerView* view_;  // inside imgPreview; the player is stopped before it goes
  TPlayerStrip* strip_;

  // GUI thread only, like everything of a window.
  int row_ = -1;         // the row shown, -1 when none
  bool opened_ = false;  // the row's file is open in the player
  int64_t durationUs_ = 0;
  int64_t durationSec_ = 0;
  TRangeThumbs thumbs_;
  int rangeWidth_ = 0;
  int previewThumbX_ = 0;
  int previewThumbY_ = 0;

  QPixmap imgPreviewTrack_;
  QPixmap previewThumb_;
  QPixmap posLeft_;
  QPixmap posRight_;
};

}  // namespace marten
