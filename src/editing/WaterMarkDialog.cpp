/*
 * Edits the selected row's list of text and image watermarks over a preview of its file, then
 * writes them back into the row's job record on Ok. Each showing runs ShowRow, which rebuilds
 * entries_ from the record and opens the file, and DEDadiruFileOpen then sizes the period and
 * position bars. entries_, the list box items and the ImgView layers are kept index for index:
 * every add, delete or move changes all three together, so index i names the same watermark in
 * each. The player's hook hands each picture to latest_ on the video thread, and Timer1 on the GUI
 * thread takes newer ones, draws the crop outline and shows the watermarks due at that time.
 * loading_ is raised while controls are set from code, so change handlers leave the entries and
 * layers alone.
 */
#include "editing/WaterMarkDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QUrl>
#include <cmath>

#include "app/BitmapImage.h"
#include "app/PlayerStrip.h"
#include "app/PlayerView.h"
#include "editing/CropGeometry.h"
#include "editing/FrameDecoration.h"
#include "editing/PlayerTimeText.h"
#include "editing/QtWaterMarkRenderer.h"
#include "editing/WaterMarkParts.h"
#include "editing/WaterMarkPictures.h"
#include "editing/WindowParts.h"

namespace marten {

namespace {

// Turns durations in microseconds into the whole seconds used by the period bar and by new
// entries' end time.
constexpr int kMicrosecondsPerSecond = 1000000;

// The list shows an image entry by its file path and a text entry by its text; both the item text
// and its tooltip use this.
QString EntryText(const TWmRec& mark) {
  return QString::fromStdString(mark.Kind == kWaterMarkImage ? mark.ImageFile : mark.Text);
}

QString SecondsLabel(int seconds) {
  return QString::fromStdString(SecondsText(seconds));
}

}  // namespace

// Builds the fixed layout and wires the signals. It loads the player's libraries only if they are
// not loaded yet and subscribes the frame hook; the per-row work happens in showEvent.
TfrmWaterMark::TfrmWaterMark(const TGlobalObject& global, TEditedRows& rows,
                             const TServices& services, const std::string& codecFolder,
                             QWidget* parent)
    : QDialog(parent),
      global_(global),
      rows_(rows),
      services_(services),
      codecFolder_(codecFolder) {
  setObjectName(QStringLiteral("frmWaterMark"));
  setWindowTitle(QStringLiteral("Water Mark"));
  setFixedSize(kWidth, kHeight);
  setModal(true);

  lblTitle = Named(new QLabel(QStringLiteral("Watermark"), this), "lblTitle");
  QFont titleFont = lblTitle->font();
  titleFont.setBold(true);
  titleFont.setPointSize(titleFont.pointSize() + 3);
  lblTitle->setFont(titleFont);
  lblTitle->setGeometry(12, 8, 400, 26);

  ImgView = Named(new TWaterMarkView(this), "ImgView");
  ImgView->setGeometry(12, 40, TWaterMarkView::kWidth, TWaterMarkView::kHeight);
  ImgView->setAccessibleName(QStringLiteral("Picture and watermarks"));
  imgPreview = Named(new QFrame(this), "imgPreview");
  imgPreview->setGeometry(0, 0, TWaterMarkView::kWidth, TWaterMarkView::kHeight);
  // The player draws into view_ inside a frame that stays hidden; what the user sees is ImgView,
  // fed from the hook's pictures by Timer1.
  view_ = new TPlayerView(imgPreview);
  view_->setGeometry(imgPreview->rect());
  imgPreview->hide();

  // The player under the picture.
  TPlayerStripParts parts;
  // This strip has a play and a pause button, no stop button and no volume control, and it adds a
  // seconds bar.
  parts.Stop = false;
  parts.Volume = false;
  parts.SecondsBar = true;
  strip_ = new TPlayerStrip(global_, player_, *view_, parts, this);
  // The strip's widgets are kept under the window's own member names so the rest of the file can
  // place and enable them.
  imgbtnPlay = strip_->imgbtnPlay;
  imgbtnpause = strip_->imgbtnPause;
  trcPreview = strip_->trcPreview;
  lblTime = strip_->lblTime;
  lblPTS = strip_->lblPTS;
  imgbtnPlay->setGeometry(12, 474, 30, 30);
  imgbtnpause->setGeometry(44, 474, 30, 30);
  trcPreview->setGeometry(80, 479, 360, 20);
  lblTime->setGeometry(448, 479, 72, 20);
  lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblPTS->setGeometry(530, 479, 72, 20);

  // The period under the player.
  auto* lblPeriod = new QLabel(
      QStringLiteral("Set the period of time when a watermark will be \nshow in the video"), this);
  lblPeriod->setGeometry(12, 510, 590, 34);
  BuildPeriodControls(this, {trcRange, edtStart, edtEnd, btnStartUp1, btnStartUpStartDown,
                             btnStartUpEndUp, btnStartUpEndDown});

  // The list and its buttons at the right.
  constexpr int kRight = 618;
  constexpr int kRightWidth = 300;
  lsbox = Named(new QListWidget(this), "lsbox");
  lsbox->setGeometry(kRight, 40, kRightWidth, 150);
  lsbox->setItemDelegate(new TWaterMarkEntryDelegate(lsbox));
  lsbox->setUniformItemSizes(true);
  lsbox->setAccessibleName(QStringLiteral("Watermarks"));
  // edt1 is a child of the list box and is laid over one item to edit a text entry in place. The
  // event filter hides it on Return, Enter, Escape or loss of focus.
  edt1 = Named(new QLineEdit(lsbox), "edt1");
  QFont editFont = edt1->font();
  editFont.setPointSize(11);
  edt1->setFont(editFont);
  edt1->hide();
  edt1->installEventFilter(this);
  btnAddText = Named(new QPushButton(QStringLiteral("Add Text"), this), "btnAddText");
  btnAddImage = Named(new QPushButton(QStringLiteral("Add Image"), this), "btnAddImage");
  btnDelete = Named(new QPushButton(QStringLiteral("Delete"), this), "btnDelete");
  btnUp = Named(new QPushButton(QStringLiteral("Up"), this), "btnUp");
  btnDown = Named(new QPushButton(QStringLiteral("Down"), this), "btnDown");
  btnAddText->setGeometry(kRight, 196, 96, 26);
  btnAddImage->setGeometry(kRight + 102, 196, 96, 26);
  btnDelete->setGeometry(kRight + 204, 196, 96, 26);
  btnUp->setGeometry(kRight, 226, 96, 26);
  btnDown->setGeometry(kRight + 102, 226, 96, 26);

  // Place and opacity of the selected layer.
  const struct {
    const char* Caption;
    TTrackBar2** Bar;
    const char* BarName;
    QLineEdit** Edit;
    const char* EditName;
  } tracks[] = {
      {"Horizontal Position:", &trcTextHoriz, "trcTextHoriz", &edtTextHoriz, "edtTextHoriz"},
      {"Vertical Position:", &trcTextVert, "trcTextVert", &edtTextVert, "edtTextVert"},
      {"Transparency:", &trcTextTran, "trcTextTran", &edtTextTran, "edtTextTran"},
  };
  // The table builds three rows of label, bar and number box, 46 pixels apart: at y 260, 306 and
  // 352.
  int y = 260;
  for (const auto& t : tracks) {
    auto* label = new QLabel(QString::fromLatin1(t.Caption), this);
    label->setGeometry(kRight, y, kRightWidth, 18);
    *t.Bar = WaterMarkBar(t.BarName, this);
    (*t.Bar)->setGeometry(kRight, y + 20, 236, 20);
    (*t.Bar)->setAccessibleName(QString::fromLatin1(t.Caption).chopped(1));
    *t.Edit = ReadOnlyNumber(t.EditName, this);
    (*t.Edit)->setGeometry(kRight + 244, y + 18, 56, 24);
    label->setBuddy(*t.Edit);
    y += 46;
  }
  // These maxima of 100 hold only until a file opens; DEDadiruFileOpen then sets the position bars
  // to the frame's width and height. Transparency runs from 0 to 255.
  trcTextHoriz->SetMax(100);
  trcTextVert->SetMax(100);
  trcTextTran->SetMax(255);

  // The font of a text entry.
  fontBox_ = std::make_unique<TWaterMarkFontBox>(this, kRight, 402, kRightWidth);
  suiFontCmb = fontBox_->suiFontCmb;
  suiFontSizeCmb = fontBox_->suiFontSizeCmb;
  suiColorBoxcmb = fontBox_->suiColorBoxcmb;
  suiChkBold = fontBox_->suiChkBold;
  suiChkItalic = fontBox_->suiChkItalic;
  suiChkUnderline = fontBox_->suiChkUnderline;
  suiChkStrikeOut = fontBox_->suiChkStrikeOut;
  rb1 = fontBox_->rb1;
  rb2 = fontBox_->rb2;
  suiColorBoxbackground = fontBox_->suiColorBoxbackground;

  btnHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");
  btnOk = Named(new QPushButton(QStringLiteral("Ok"), this), "btnOk");
  btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
  btnHelp->setGeometry(12, 604, 90, 28);
  btnOk->setGeometry(kRight + 104, 604, 96, 28);
  btnCancel->setGeometry(kRight + 204, 604, 96, 28);
  btnOk->setDefault(true);

  // New entries take their alpha from this bar, so it starts at the default transparency.
  trcTextTran->SetPositionL(kDefaultTransparency);
  edtTextTran->setText(QString::number(kDefaultTransparency));

  Timer1 = new QTimer(this);
  // At 40 ms the timer polls for a new picture about 25 times a second.
  Timer1->setInterval(40);

  connect(Timer1, &QTimer::timeout, this, &TfrmWaterMark::Timer1Timer);
  connect(btnAddText, &QPushButton::clicked, this, &TfrmWaterMark::btnAddTextClick);
  connect(btnAddImage, &QPushButton::clicked, this, &TfrmWaterMark::btnAddImageClick);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmWaterMark::btnDeleteClick);
  connect(btnUp, &QPushButton::clicked, this, &TfrmWaterMark::btnUpClick);
  connect(btnDown, &QPushButton::clicked, this, &TfrmWaterMark::btnDownClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmWaterMark::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this,
          [this] { services_.Desktop.OpenUrl(QUrl(QString::fromStdString(global_.HelpUrl()))); });
  connect(strip_, &TPlayerStrip::fileOpened, this, &TfrmWaterMark::DEDadiruFileOpen);
  connect(lsbox, &QListWidget::itemClicked, this, &TfrmWaterMark::lsboxClick);
  connect(lsbox, &QListWidget::itemDoubleClicked, this, &TfrmWaterMark::lsboxDblClick);
  // currentRowChanged also fires for setCurrentRow and clear called from code. loading_ stops
  // those calls from applying a half-built entry; SelectEntry applies the entry itself once
  // afterwards.
  connect(lsbox, &QListWidget::currentRowChanged, this, [this](int) {
    if (!loading_) ApplyEntry();
  });
  // textEdited fires only for typing, not for the setText in lsboxDblClick. Each keystroke updates
  // the entry, its list item and its layer picture.
  connect(edt1, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int i = Current();
    if (i < 0 || entries_[static_cast<size_t>(i)].Kind != kWaterMarkText) return;
    entries_[static_cast<size_t>(i)].Text = text.toStdString();
    lsbox->item(i)->setText(text);
    RenderText(i);
  });
  // Clicking a layer on the picture selects the matching entry, since the indices match.
  connect(ImgView, &TWaterMarkView::layerClicked, this, [this](int index) {
    HideEditor();
    SelectEntry(index);
  });
  connect(ImgView, &TWaterMarkView::layerDragged, this, &TfrmWaterMark::LayerDragged);
  trcTextHoriz->SetOnChange([this](TTrackBar2*) { HorizChanged(); });
  trcTextVert->SetOnChange([this](TTrackBar2*) { VertChanged(); });
  trcTextTran->SetOnChange([this](TTrackBar2*) { TranChanged(); });
  trcRange->SetOnChange([this](TTrackBar2*) { RangeChanged(); });
  connect(btnStartUp1, &QToolButton::clicked, this, [this] { StepThumb(false, 1); });
  connect(btnStartUpStartDown, &QToolButton::clicked, this, [this] { StepThumb(false, -1); });
  connect(btnStartUpEndUp, &QToolButton::clicked, this, [this] { StepThumb(true, 1); });
  connect(btnStartUpEndDown, &QToolButton::clicked, this, [this] { StepThumb(true, -1); });
  // Any font, size, colour or style change, and rb1 switching on or off, re-renders the selected
  // text entry through PropertyChanged.
  for (QComboBox* box : {suiFontCmb, suiFontSizeCmb, suiColorBoxcmb, suiColorBoxbackground}) {
    connect(box, &QComboBox::currentIndexChanged, this, &TfrmWaterMark::PropertyChanged);
  }
  for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
           suiChkBold, suiChkItalic, suiChkUnderline, suiChkStrikeOut, rb1}) {
    connect(box, &QAbstractButton::toggled, this, &TfrmWaterMark::PropertyChanged);
  }

  // With no entries yet, every per-entry control starts disabled.
  SetControlsEnabled();
  player_.SetHook(true);
  if (!player_.LibrariesLoaded()) player_.LoadLibraries(codecFolder_);
  Subscribe();
}

// The hook runs on the player's video thread. It captures latest_ and not this, so it never
// touches a widget; Put keeps the picture and its pts for the timer. The hook is installed again
// at each showing because done clears it.
void TfrmWaterMark::Subscribe() {
  // The player's video thread, for each picture it queues for display.
  player_.SetOnHook(
      [latest = latest_](TDEDadiru*, TBitmap24& bitmap, int64_t pts) { latest->Put(bitmap, pts); });
}

// The hook is cleared before the stop, so no picture reaches latest_ while the player is stopping.
TfrmWaterMark::~TfrmWaterMark() {
  player_.SetOnHook(nullptr);
  player_.Stop(true);
}

// The hook is subscribed before ShowRow opens the file, so the first pictures are caught; the
// timer starts only after the entries are rebuilt.
void TfrmWaterMark::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Subscribe();
  ShowRow();
  Timer1->start();
}

// Returns -1 when nothing is selected or when the list row has no entry behind it.
int TfrmWaterMark::Current() const {
  const int i = lsbox->currentRow();
  return i >= 0 && i < static_cast<int>(entries_.size()) ? i : -1;
}

void TfrmWaterMark::ShowRow() {
  // Every showing starts from the record.
  HideEditor();
  // Clearing the list fires currentRowChanged, so loading_ stays raised while the three
  // collections are emptied.
  loading_ = true;
  ImgView->ClearLayers();
  lsbox->clear();
  entries_.clear();
  loading_ = false;
  // Reset so that if the file fails to open, new entries end at second 0 rather than at the
  // previous file's end.
  durationUs_ = 0;
  row_ = rows_.SelectedRow();
  // When rows exist but none is selected, the first row is used and is selected in rows_ as well.
  if (row_ < 0 && rows_.RowCount() > 0) {
    row_ = 0;
    rows_.SelectRow(0);
  }
  const TlvFilesRecord* record = rows_.Record(row_);
  // Play is set disabled again after the open below.
  imgbtnPlay->setEnabled(false);
  imgbtnpause->setEnabled(false);
  trcPreview->setEnabled(false);
  if (!record) return;
  // The crop is held as top, bottom, left and right bands; the timer draws its outline on every
  // picture.
  crop_ = {record->CropTop, record->CropBottom, record->CropLeft, record->CropRight};
  // Taking is switched on before Open so that pictures produced while the file opens are kept; it
  // is switched off again if the open fails.
  latest_->SetTaking(true);
  // The file-open report comes before Open returns, so the ranges are set when the entries
  // are rebuilt. A file that does not open keeps its watermarks all the same: they are shown
  // without a picture, and Ok stores them as they were.
  const bool opened = (player_.LibrariesLoaded() || player_.LoadLibraries(codecFolder_)) &&
                      strip_->Open(record->SourceFile);
  if (!opened) latest_->SetTaking(false);
  // The pictures come upright: so does the outline of the stored crop.
  crop_ = UprightCropBands(crop_, opened ? player_.VideoTurn() : 0);
  imgbtnPlay->setEnabled(false);
  RebuildEntries(*record);
}

// Sets the ranges once the length and frame size are known. For example, 95,400,000 µs gives
// lastSecond 95, so the period runs 0–95 with both thumbs at its ends. loading_ keeps these resets
// from being written into the selected entry.
void TfrmWaterMark::DEDadiruFileOpen(qint64 durationUs, int frameWidth, int frameHeight) {
  durationUs_ = durationUs;
  const int lastSecond =
      static_cast<int>(std::max<int64_t>(0, durationUs / kMicrosecondsPerSecond));
  loading_ = true;
  trcRange->SetMin(0);
  trcRange->SetMax(lastSecond);
  trcRange->SetPositionU(lastSecond);
  trcRange->SetPositionL(0);
  trcTextHoriz->SetMax(frameWidth);
  trcTextVert->SetMax(frameHeight);
  loading_ = false;
  // From here on, positions are in frame pixels, matching the horizontal and vertical bars.
  ImgView->SetPictureSize(frameWidth, frameHeight);
}

// Records that are null, images without a file and empty texts are skipped, so entries_ can be
// shorter than record.WaterMarks. Ok later writes entry i into slot i and cuts the list to
// entries_' size, so skipped records do not survive an Ok.
void TfrmWaterMark::RebuildEntries(const TlvFilesRecord& record) {
  for (const auto& stored : record.WaterMarks) {
    if (!stored) continue;
    TWmRec mark = *stored;
    // A box without a size (from an older list or the command line) takes its content's.
    if (mark.Kind == kWaterMarkImage) {
      if (mark.ImageFile.empty()) continue;
      QString error;
      QImage picture = ImageLayerPicture(QString::fromStdString(mark.ImageFile), &error);
      // If the picture is missing and no size was stored, the box falls back to 32×32.
      if (mark.ImageWidth <= 0 || mark.ImageHeight <= 0) {
        mark.ImageWidth = picture.isNull() ? 32 : picture.width();
        mark.ImageHeight = picture.isNull() ? 32 : picture.height();
      }
      if (picture.isNull()) {
        // The file may come back before the conversion; the entry stays, shown as a grey box.
        picture = QImage(mark.ImageWidth, mark.ImageHeight, QImage::Format_RGB888);
        picture.fill(QColor(128, 128, 128));
      }
      AppendEntry(mark, picture,
                  {static_cast<double>(mark.ImageLeft), static_cast<double>(mark.ImageTop),
                   static_cast<double>(mark.ImageWidth), static_cast<double>(mark.ImageHeight)},
                  mark.ImageAlpha);
    } else {
      if (mark.Text.empty()) continue;
      const QString text = QString::fromStdString(mark.Text);
      if (mark.TextWidth <= 0 || mark.TextHeight <= 0) {
        const QSize extent = WaterMarkTextExtent(mark.TextFont, text);
        mark.TextWidth = extent.width();
        mark.TextHeight = extent.height();
      }
      AppendEntry(mark, TextLayerPicture(mark, text, QSize(mark.TextWidth, mark.TextHeight)),
                  {static_cast<double>(mark.TextLeft), static_cast<double>(mark.TextTop),
                   static_cast<double>(mark.TextWidth), static_cast<double>(mark.TextHeight)},
                  mark.TextAlpha);
    }
  }
  // Selects the last entry. With no entries this passes -1, which clears the selection and
  // disables the per-entry controls.
  SelectEntry(static_cast<int>(entries_.size()) - 1);
}

// Adds the watermark at the end of entries_, the list and the view together. The item's UserRole
// holds its kind.
void TfrmWaterMark::AppendEntry(const TWmRec& mark, const QImage& picture, const TLayerRect& rect,
                                int alpha) {
  entries_.push_back(mark);
  lsbox->addItem(EntryText(mark));
  QListWidgetItem* item = lsbox->item(lsbox->count() - 1);
  item->setData(Qt::UserRole, mark.Kind);
  item->setToolTip(EntryText(mark));
  ImgView->InsertLayer(ImgView->LayerCount(), picture, rect, alpha);
}

// setCurrentRow runs under loading_ so the currentRowChanged handler does nothing; the entry is
// then applied exactly once. Passing -1 clears the selection.
void TfrmWaterMark::SelectEntry(int index) {
  loading_ = true;
  lsbox->setCurrentRow(index);
  loading_ = false;
  ApplyEntry();
}

// Position and alpha come from the view's layer, not from the entry, because dragging changes only
// the layer. Values are rounded, so a left edge of 12.6 shows as 13.
void TfrmWaterMark::ApplyEntry() {
  const int i = Current();
  ImgView->Select(i);
  SetControlsEnabled();
  if (i < 0) return;
  const TWmRec& mark = entries_[static_cast<size_t>(i)];
  const TLayerRect rect = ImgView->LayerRect(i);
  loading_ = true;
  trcTextHoriz->SetPositionL(static_cast<int>(std::lround(rect.Left)));
  trcTextVert->SetPositionL(static_cast<int>(std::lround(rect.Top)));
  edtTextHoriz->setText(QString::number(std::lround(rect.Left)));
  edtTextVert->setText(QString::number(std::lround(rect.Top)));
  trcTextTran->SetPositionL(ImgView->LayerAlpha(i));
  edtTextTran->setText(QString::number(ImgView->LayerAlpha(i)));
  // The upper thumb goes to the end first, then the lower thumb to the entry's start and the upper
  // thumb to its end. This way neither thumb is set while the other still holds the previous
  // entry's value.
  trcRange->SetPositionU(trcRange->Max());
  trcRange->SetPositionL(mark.StartSec);
  trcRange->SetPositionU(mark.EndSec);
  edtStart->setText(SecondsLabel(mark.StartSec));
  edtEnd->setText(SecondsLabel(mark.EndSec));
  // The font box is refreshed only for text entries; for an image it keeps its old contents and
  // stays disabled.
  if (mark.Kind == kWaterMarkText) {
    fontBox_->Show(mark);
  }
  loading_ = false;
  SetControlsEnabled();
}

// The per-entry controls are enabled whenever an entry is selected; the font box only when that
// entry is text.
void TfrmWaterMark::SetControlsEnabled() {
  const int i = Current();
  const bool any = i >= 0;
  const bool text = any && entries_[static_cast<size_t>(i)].Kind == kWaterMarkText;
  for (QWidget* w : std::initializer_list<QWidget*>{
           trcTextHoriz, edtTextHoriz, trcTextVert, edtTextVert, trcTextTran, edtTextTran, trcRange,
           edtStart, edtEnd, btnStartUp1, btnStartUpStartDown, btnStartUpEndUp, btnStartUpEndDown,
           btnDelete, btnUp, btnDown}) {
    w->setEnabled(any);
  }
  fontBox_->SetEnabled(text);
}

void TfrmWaterMark::PropertyChanged() {
  fontBox_->SetEnabled(Current() >= 0 && rb1->isEnabled());
  const int i = Current();
  // Copies the font box's font, background colour and rb1's opaque choice into the selected text
  // entry, then redraws it.
  if (loading_ || i < 0 || entries_[static_cast<size_t>(i)].Kind != kWaterMarkText) return;
  TWmRec& mark = entries_[static_cast<size_t>(i)];
  const int oldSize = mark.TextFont.Size;
  mark.TextFont = fontBox_->Picked();
  mark.BackColor = fontBox_->BackColor();
  mark.OpaqueBack = rb1->isChecked();
  RenderText(i);
  // A new font size resizes the layer; the horizontal bar's position is then applied to it again.
  if (mark.TextFont.Size != oldSize) HorizChanged();
}

// Keeps the layer's top-left corner and resizes it to the text's extent. An empty text gets a 0×0
// rect, but its picture is never smaller than 1×1.
void TfrmWaterMark::RenderText(int index) {
  TWmRec& mark = entries_[static_cast<size_t>(index)];
  const QString text = QString::fromStdString(mark.Text);
  const QSize extent = WaterMarkTextExtent(mark.TextFont, text);
  const TLayerRect old = ImgView->LayerRect(index);
  // An empty text has no layer to show; its place is kept for the next text.
  const QSize size = text.isEmpty() ? QSize(0, 0) : extent;
  ImgView->SetLayerPicture(
      index, TextLayerPicture(mark, text, size.expandedTo(QSize(1, 1))),
      {old.Left, old.Top, static_cast<double>(size.width()), static_cast<double>(size.height())});
  ImgView->Select(index);
}

// The number box always follows the bar. The layer moves only when the window is not loading and
// its left edge already lies within the bar's range: with a range of 0–1920, a layer at -20 stays
// where it is.
void TfrmWaterMark::HorizChanged() {
  const int i = Current();
  edtTextHoriz->setText(QString::number(trcTextHoriz->PositionL()));
  if (loading_ || i < 0) return;
  TLayerRect r = ImgView->LayerRect(i);
  if (r.Left < trcTextHoriz->Min() || r.Left > trcTextHoriz->Max()) return;
  r.Left = trcTextHoriz->PositionL();
  ImgView->SetLayerRect(i, r);
}

// Works like HorizChanged for the top edge and the vertical bar.
void TfrmWaterMark::VertChanged() {
  const int i = Current();
  edtTextVert->setText(QString::number(trcTextVert->PositionL()));
  if (loading_ || i < 0) return;
  TLayerRect r = ImgView->LayerRect(i);
  if (r.Top < trcTextVert->Min() || r.Top > trcTextVert->Max()) return;
  r.Top = trcTextVert->PositionL();
  ImgView->SetLayerRect(i, r);
}

void TfrmWaterMark::TranChanged() {
  edtTextTran->setText(QString::number(trcTextTran->PositionL()));
  const int i = Current();
  if (loading_ || i < 0) return;
  ImgView->SetLayerAlpha(i, trcTextTran->PositionL());
}

// The seconds boxes always follow the thumbs; the selected entry takes its start and end seconds
// straight from them.
void TfrmWaterMark::RangeChanged() {
  edtStart->setText(SecondsLabel(trcRange->PositionL()));
  edtEnd->setText(SecondsLabel(trcRange->PositionU()));
  const int i = Current();
  if (loading_ || i < 0) return;
  entries_[static_cast<size_t>(i)].StartSec = trcRange->PositionL();
  entries_[static_cast<size_t>(i)].EndSec = trcRange->PositionU();
}

// Moves one thumb of the period bar by delta seconds; the step buttons pass +1 or -1.
void TfrmWaterMark::StepThumb(bool upper, int delta) {
  if (upper) {
    trcRange->SetPositionU(trcRange->PositionU() + delta);
  } else {
    trcRange->SetPositionL(trcRange->PositionL() + delta);
  }
}

// Moves the bars to a dragged layer. loading_ stops HorizChanged and VertChanged from writing the
// rounded values back into the layer.
void TfrmWaterMark::LayerDragged() {
  const int i = Current();
  if (i < 0) return;
  const TLayerRect r = ImgView->LayerRect(i);
  loading_ = true;
  trcTextHoriz->SetPositionL(static_cast<int>(std::lround(r.Left)));
  trcTextVert->SetPositionL(static_cast<int>(std::lround(r.Top)));
  loading_ = false;
}

// Adds a text entry reading "Add Text" that uses the current font box settings and transparency.
// It is centred on the view and shown for the whole file, then opened in the in-place editor.
void TfrmWaterMark::btnAddTextClick() {
  HideEditor();
  TWmRec mark;
  mark.Text = "Add Text";
  mark.TextFont = fontBox_->Picked();
  mark.BackColor = fontBox_->BackColor();
  mark.OpaqueBack = rb1->isChecked();
  mark.TextAlpha = trcTextTran->PositionL();
  mark.Kind = kWaterMarkText;
  mark.StartSec = 0;
  // Whole seconds, cut down: 95.4 s gives an EndSec of 95.
  mark.EndSec = static_cast<int32_t>(durationUs_ / kMicrosecondsPerSecond);
  const QString text = QString::fromStdString(mark.Text);
  const QSize extent = WaterMarkTextExtent(mark.TextFont, text);
  const QPointF centre = ImgView->CentrePoint();
  const TLayerRect rect = CentredLayer(centre.x(), centre.y(), extent.width(), extent.height());
  AppendEntry(mark, TextLayerPicture(mark, text, extent), rect, mark.TextAlpha);
  SelectEntry(static_cast<int>(entries_.size()) - 1);
  lsboxDblClick();
}

void TfrmWaterMark::btnAddImageClick() {
  HideEditor();
  const QString file = services_.Dialogs.OpenFile(
      this, QStringLiteral("Open"),
      // A logo is most often a PNG: every picture type is listed at first.
      {{QStringLiteral("Pictures (PNG, JPEG, BMP)"),
        {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
         QStringLiteral("*.bmp")}},
       {QStringLiteral("PNG files"), {QStringLiteral("*.png")}},
       {QStringLiteral("JPEG files"), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}},
       {QStringLiteral("Bitmap files"), {QStringLiteral("*.bmp")}}});
  // An empty name means the dialog was cancelled.
  if (file.isEmpty()) return;
  QString error;
  const QImage picture = ImageLayerPicture(file, &error);
  if (picture.isNull()) {
    services_.Messages.Warning(QStringLiteral("Cannot load %1: %2")
                                   .arg(QDir::toNativeSeparators(file), error)
                                   .toStdString());
    return;
  }
  TWmRec mark;
  // The absolute path is stored so the record does not depend on the working folder.
  mark.ImageFile = QFileInfo(file).absoluteFilePath().toStdString();
  mark.ImageAlpha = trcTextTran->PositionL();
  mark.Kind = kWaterMarkImage;
  mark.StartSec = 0;
  mark.EndSec = static_cast<int32_t>(durationUs_ / kMicrosecondsPerSecond);
  const QPointF centre = ImgView->CentrePoint();
  const TLayerRect rect = CentredLayer(centre.x(), centre.y(), picture.width(), picture.height());
  mark.ImageWidth = picture.width();
  mark.ImageHeight = picture.height();
  AppendEntry(mark, picture, rect, mark.ImageAlpha);
  SelectEntry(static_cast<int>(entries_.size()) - 1);
}

// Removes the entry from all three collections under loading_. takeItem hands the item over, and
// the unique_ptr deletes it.
void TfrmWaterMark::btnDeleteClick() {
  HideEditor();
  const int i = Current();
  if (i < 0) return;
  loading_ = true;
  ImgView->RemoveLayer(i);
  entries_.erase(entries_.begin() + i);
  const std::unique_ptr<QListWidgetItem> gone(lsbox->takeItem(i));
  loading_ = false;
  // The previous entry, or the new first one when the first went.
  SelectEntry(entries_.empty() ? -1 : std::max(0, i - 1));
}

// Swaps the entry with the one before it in all three collections, so it is drawn one layer lower,
// then keeps it selected.
void TfrmWaterMark::btnUpClick() {
  HideEditor();
  const int i = Current();
  if (i <= 0) return;
  loading_ = true;
  std::swap(entries_[static_cast<size_t>(i)], entries_[static_cast<size_t>(i - 1)]);
  lsbox->insertItem(i - 1, lsbox->takeItem(i));
  ImgView->MoveLayer(i, i - 1);
  loading_ = false;
  SelectEntry(i - 1);
}

// Works like btnUpClick, one place toward the end of the list.
void TfrmWaterMark::btnDownClick() {
  HideEditor();
  const int i = Current();
  if (i < 0 || i + 1 >= static_cast<int>(entries_.size())) return;
  loading_ = true;
  std::swap(entries_[static_cast<size_t>(i)], entries_[static_cast<size_t>(i + 1)]);
  lsbox->insertItem(i + 1, lsbox->takeItem(i));
  ImgView->MoveLayer(i, i + 1);
  loading_ = false;
  SelectEntry(i + 1);
}

void TfrmWaterMark::lsboxClick() {
  HideEditor();
  ApplyEntry();
}

// Only text entries can be edited in place. The editor is laid over the item's line and starts
// with all of its text selected.
void TfrmWaterMark::lsboxDblClick() {
  const int i = Current();
  if (i < 0 || entries_[static_cast<size_t>(i)].Kind != kWaterMarkText) return;
  const QRect line = lsbox->visualItemRect(lsbox->item(i));
  edt1->setGeometry(21, line.top() + 2, lsbox->width() - 25, 20);
  edt1->setText(QString::fromStdString(entries_[static_cast<size_t>(i)].Text));
  edt1->show();
  edt1->raise();
  edt1->setFocus();
  edt1->selectAll();
}

void TfrmWaterMark::HideEditor() {
  if (edt1->isVisible()) edt1->hide();
}

// Each stored slot is reused or created, then filled by StoreWaterMark from the entry together
// with its layer's rect and alpha. With no record the window still closes with accept.
void TfrmWaterMark::btnOkClick() {
  HideEditor();
  if (TlvFilesRecord* record = rows_.Record(row_)) {
    record->WaterMarks.resize(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      const TWmRec& entry = entries_[i];
      auto& stored = record->WaterMarks[i];
      if (!stored) stored = std::make_unique<TWmRec>();
      StoreWaterMark(*stored, entry, ImgView->LayerRect(static_cast<int>(i)),
                     ImgView->LayerAlpha(static_cast<int>(i)));
    }
  }
  accept();
}

// Ok, Cancel and every other way of closing pass through here. Taking and the timer stop first,
// then the player stops and the hook is cleared; the next showEvent subscribes it again.
void TfrmWaterMark::done(int result) {
  HideEditor();
  latest_->SetTaking(false);
  Timer1->stop();
  if (player_.Paused()) player_.Resume();
  player_.Stop(true);
  player_.SetOnHook(nullptr);
  ImgView->Select(-1);
  QDialog::done(result);
}

// TakeNewer fails unless a picture newer than drawnSerial_ is waiting. The outline is drawn on the
// local copy only.
void TfrmWaterMark::Timer1Timer() {
  TBitmap24 frame;
  int64_t pts = 0;
  if (!latest_->TakeNewer(drawnSerial_, frame, pts)) return;
  DrawCropOutline(frame, crop_);
  ShowPicture(frame, pts);
}

// Each watermark is shown or hidden according to whether WaterMarkDue finds it due at the
// picture's time.
void TfrmWaterMark::ShowPicture(const TBitmap24& picture, int64_t ptsUs) {
  ImgView->SetPicture(ImageOfBitmap(picture));
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
    ImgView->SetLayerVisible(i, WaterMarkDue(entries_[static_cast<size_t>(i)], ptsUs));
  }
}

bool TfrmWaterMark::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edt1) {
    // Return and Escape end the editing without reaching the window's buttons.
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        HideEditor();
        return true;
      }
    }
    // Losing focus also ends the editing; since false is returned, the event still reaches the
    // editor.
    if (event->type() == QEvent::FocusOut) HideEditor();
    return false;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace marten
