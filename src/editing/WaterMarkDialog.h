// The watermark editor TfrmWaterMark: plays the selected row's file in a player of its own on a
// hidden panel and shows each hooked picture, with the row's crop outlined, behind one layer per
// watermark. Text and image watermarks are added, deleted, reordered, placed by dragging or by
// the position bars, and given an opacity, a period of whole seconds and (text) a font and
// colours. Ok writes them into the row's job record; Cancel leaves it as it was. The main window
// creates it anew at each opening. GUI thread, except the player's hook (below).
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <vector>

#include "app/Services.h"
#include "base/Bitmap24.h"
#include "editing/EditedRows.h"
#include "editing/TrackBar2.h"
#include "editing/WaterMarkView.h"
#include "editing/WindowParts.h"
#include "player/DEDadiru.h"
#include "profiles/GlobalObject.h"

class QFrame;

namespace marten {

class TPlayerStrip;
class TWaterMarkFontBox;
class TPlayerView;

class TfrmWaterMark : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 930;
  static constexpr int kHeight = 640;
  static constexpr int kDefaultTransparency = 125;

  // codecFolder: where the player loads its libraries from.
  TfrmWaterMark(const TGlobalObject& global, TEditedRows& rows, const TServices& services,
                const std::string& codecFolder, QWidget* parent = nullptr);
  ~TfrmWaterMark() override;

  // The entries in list order: each the watermark as Ok stores it, except for the place, size
  // and opacity, which its layer in ImgView holds.
  const std::vector<TWmRec>& Entries() const { return entries_; }
  int64_t DurationUs() const { return durationUs_; }
  // The serial of the hooked picture shown last (0 before the first).
  uint64_t DrawnSerial() const { return drawnSerial_; }
  TDEDadiru& DEDadiru() { return player_; }
  TPlayerStrip& Strip() { return *strip_; }

  QLabel* lblTitle;
  TWaterMarkView* ImgView;
  QFrame* imgPreview;  // hidden; the player draws here
  QListWidget* lsbox;
  QLineEdit* edt1;  // the in-place editor of a text entry
  QPushButton* btnAddText;
  QPushButton* btnAddImage;
  QPushButton* btnDelete;
  QPushButton* btnUp;
  QPushButton* btnDown;
  TTrackBar2* trcTextHoriz;
  QLineEdit* edtTextHoriz;
  TTrackBar2* trcTextVert;
  QLineEdit* edtTextVert;
  TTrackBar2* trcTextTran;
  QLineEdit* edtTextTran;
  TTrackBar2* trcRange;
  QLineEdit* edtStart;
  QLineEdit* edtEnd;
  QToolButton* btnStartUp1;
  QToolButton* btnStartUpStartDown;
  QToolButton* btnStartUpEndUp;
  QToolButton* btnStartUpEndDown;
  QRadioButton* rb1;
  QRadioButton* rb2;
  QComboBox* suiColorBoxbackground;
  QComboBox* suiColorBoxcmb;
  QComboBox* suiFontCmb;
  QComboBox* suiFontSizeCmb;
  QCheckBox* suiChkBold;
  QCheckBox* suiChkItalic;
  QCheckBox* suiChkUnderline;
  QCheckBox* suiChkStrikeOut;
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnpause;
  TTrackBar2* trcPreview;
  QLabel* lblTime;
  QLabel* lblPTS;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;
  QTimer* Timer1;

 public slots:
  void btnAddTextClick();
  void btnAddImageClick();
  void btnDeleteClick();
  void btnUpClick();
  void btnDownClick();
  void btnOkClick();
  void lsboxClick();
  void lsboxDblClick();
  // The GUI half of the player's hook: the picture becomes the view's background and each
  // layer is shown while its entry is due at ptsUs.
  void ShowPicture(const TBitmap24& picture, int64_t ptsUs);
  void Timer1Timer();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Subscribe();
  void ShowRow();
  void RebuildEntries(const TlvFilesRecord& record);
  void AppendEntry(const TWmRec& mark, const QImage& picture, const TLayerRect& rect, int alpha);
  void SelectEntry(int index);
  void ApplyEntry();
  void RenderText(int index);
  void PropertyChanged();
  void SetControlsEnabled();
  void LayerDragged();
  void HorizChanged();
  void VertChanged();
  void TranChanged();
  void RangeChanged();
  void StepThumb(bool upper, int delta);
  void DEDadiruFileOpen(qint64 durationUs, int frameWidth, int frameHeight);
  void HideEditor();
  int Current() const;

  const TGlobalObject& global_;
  TEditedRows& rows_;
  TServices services_;
  std::string codecFolder_;
  TDEDadiru player_;
  TPlayerView* view_;  // inside imgPreview; the player is stopped before it goes
  TPlayerStrip* strip_;
  std::unique_ptr<TWaterMarkFontBox> fontBox_;
  // What the player's video thread hands to the GUI thread. The old design shared a plain
  // Boolean busy flag between the hook and the list operations: a data race. Here the hook
  // touches no layer at all; it only hands its picture over, and the GUI thread shows the
  // layers and outlines the crop.
  std::shared_ptr<TLatestPicture> latest_ = std::make_shared<TLatestPicture>();

  // GUI thread only, like everything of a window below.
  int row_ = -1;
  std::vector<TWmRec> entries_;
  int64_t durationUs_ = 0;
  bool loading_ = false;  // controls are being set from an entry, not by the user
  uint64_t drawnSerial_ = 0;
  TCropBands crop_;  // the row's, outlined in its pictures
};

}  // namespace marten
