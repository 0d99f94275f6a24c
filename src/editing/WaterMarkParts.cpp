#include "editing/WaterMarkParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <cmath>

#include "editing/TrackBar2.h"
#include "editing/WaterMarkPictures.h"
#include "editing/WaterMarkView.h"
#include "editing/WindowParts.h"

namespace marten {

namespace {

constexpr int kLineHeight = 24;
constexpr int kFirstFontSize = 7;
constexpr int kLastFontSize = 70;
constexpr int kDefaultSizeEntry = 19;  // 26 points
constexpr int kDefaultFontColorEntry = 12;
constexpr int kDefaultBackColorEntry = 2;

void FillColors(QComboBox* box) {
  for (const TNamedColor& c : kStandardColors) {
    QPixmap swatch(16, 12);
    swatch.fill(ColorOf(c.Rgb));
    QPainter(&swatch).drawRect(0, 0, 15, 11);
    box->addItem(QIcon(swatch), QString::fromLatin1(c.Name), QVariant::fromValue(c.Rgb));
  }
}

// Selects the entry of the colour; a colour not in the list gets an entry of its own.
void ShowColor(QComboBox* box, uint32_t rgb) {
  int at = box->findData(QVariant::fromValue(rgb));
  if (at < 0) {
    QPixmap swatch(16, 12);
    swatch.fill(ColorOf(rgb));
    box->addItem(QIcon(swatch), ColorOf(rgb).name(), QVariant::fromValue(rgb));
    at = box->count() - 1;
  }
  box->setCurrentIndex(at);
}

uint32_t PickedColor(const QComboBox* box) {
  return box->currentData().value<uint32_t>();
}

QToolButton* Arrow(const char* name, Qt::ArrowType arrow, const QString& hint, QWidget* parent) {
  auto* button = Named(new QToolButton(parent), name);
  button->setArrowType(arrow);
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

QLineEdit* ReadOnlyNumber(const char* name, QWidget* parent) {
  auto* edit = Named(new QLineEdit(parent), name);
  edit->setReadOnly(true);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

TTrackBar2* WaterMarkBar(const char* name, QWidget* parent) {
  auto* bar = Named(new TTrackBar2(parent), name);
  bar->SetThumbSize(12);
  bar->SetTrackSize(4);
  bar->SetTickStyle(tiUserDrawn);
  return bar;
}

void BuildPeriodControls(QWidget* parent, const TPeriodControls& c) {
  c.Range = WaterMarkBar("trcRange", parent);
  c.Range->SetSecondThumb(true);
  c.Range->setGeometry(12, 546, 592, 20);
  c.Range->setAccessibleName(QStringLiteral("Period"));
  auto* lblStart = new QLabel(QStringLiteral("Start time:"), parent);
  lblStart->setGeometry(12, 574, 70, 24);
  c.Start = ReadOnlyNumber("edtStart", parent);
  c.Start->setGeometry(84, 574, 80, 24);
  lblStart->setBuddy(c.Start);
  c.StartLater =
      Arrow("btnStartUp1", Qt::UpArrow, QStringLiteral("Start one second later"), parent);
  c.StartEarlier = Arrow("btnStartUpStartDown", Qt::DownArrow,
                         QStringLiteral("Start one second earlier"), parent);
  c.StartLater->setGeometry(166, 572, 18, 14);
  c.StartEarlier->setGeometry(166, 586, 18, 14);
  auto* lblEnd = new QLabel(QStringLiteral("End Time:"), parent);
  lblEnd->setGeometry(230, 574, 70, 24);
  c.End = ReadOnlyNumber("edtEnd", parent);
  c.End->setGeometry(302, 574, 80, 24);
  lblEnd->setBuddy(c.End);
  c.EndLater =
      Arrow("btnStartUpEndUp", Qt::UpArrow, QStringLiteral("End one second later"), parent);
  c.EndEarlier =
      Arrow("btnStartUpEndDown", Qt::DownArrow, QStringLiteral("End one second earlier"), parent);
  c.EndLater->setGeometry(384, 572, 18, 14);
  c.EndEarlier->setGeometry(384, 586, 18, 14);
}

void StoreWaterMark(TWmRec& w, const TWmRec& entry, const TLayerRect& r, int alpha) {
  const auto left = static_cast<int32_t>(std::lround(r.Left));
  const auto top = static_cast<int32_t>(std::lround(r.Top));
  const auto width = static_cast<int32_t>(std::lround(r.Right())) - left;
  const auto height = static_cast<int32_t>(std::lround(r.Bottom())) - top;
  if (entry.Kind == kWaterMarkText) {
    w.Text = entry.Text;
    w.TextLeft = left;
    w.TextTop = top;
    w.TextWidth = width;
    w.TextHeight = height;
    w.TextAlpha = alpha;
    w.TextFont = entry.TextFont;
    w.BackColor = entry.BackColor;
    w.OpaqueBack = entry.OpaqueBack;
    w.Kind = kWaterMarkText;
  } else {
    w.ImageFile = entry.ImageFile;
    w.ImageLeft = left;
    w.ImageTop = top;
    w.ImageWidth = width;
    w.ImageHeight = height;
    w.ImageAlpha = alpha;
    w.Kind = kWaterMarkImage;
  }
  w.StartSec = entry.StartSec;
  w.EndSec = entry.EndSec;
}

TWaterMarkFontBox::TWaterMarkFontBox(QWidget* parent, int left, int top, int width) {
  auto* lblFont = new QLabel(QStringLiteral("Font:"), parent);
  lblFont->setGeometry(left, top, 80, 24);
  suiFontCmb = Named(new QComboBox(parent), "suiFontCmb");
  suiFontCmb->setGeometry(left + 80, top, 220, 24);
  suiFontCmb->addItems(QFontDatabase::families());
  lblFont->setBuddy(suiFontCmb);
  auto* lblSize = new QLabel(QStringLiteral("Font Size:"), parent);
  lblSize->setGeometry(left, top + 28, 80, 24);
  suiFontSizeCmb = Named(new QComboBox(parent), "suiFontSizeCmb");
  suiFontSizeCmb->setGeometry(left + 80, top + 28, 64, 24);
  lblSize->setBuddy(suiFontSizeCmb);
  auto* lblColor = new QLabel(QStringLiteral("Font Color:"), parent);
  lblColor->setGeometry(left + 152, top + 28, 70, 24);
  suiColorBoxcmb = Named(new QComboBox(parent), "suiColorBoxcmb");
  suiColorBoxcmb->setGeometry(left + 222, top + 28, 78, 24);
  FillColors(suiColorBoxcmb);
  lblColor->setBuddy(suiColorBoxcmb);
  auto* lblStyle = new QLabel(QStringLiteral("Font Style:"), parent);
  lblStyle->setGeometry(left, top + 56, 80, 22);
  suiChkBold = Named(new QCheckBox(QStringLiteral("Bold"), parent), "suiChkBold");
  suiChkItalic = Named(new QCheckBox(QStringLiteral("Italic"), parent), "suiChkItalic");
  suiChkUnderline = Named(new QCheckBox(QStringLiteral("Underline"), parent), "suiChkUnderline");
  suiChkStrikeOut = Named(new QCheckBox(QStringLiteral("Strikeout"), parent), "suiChkStrikeOut");
  suiChkBold->setGeometry(left + 80, top + 56, 100, 22);
  suiChkItalic->setGeometry(left + 190, top + 56, 110, 22);
  suiChkUnderline->setGeometry(left + 80, top + 78, 100, 22);
  suiChkStrikeOut->setGeometry(left + 190, top + 78, 110, 22);

  auto* grpBack = Named(new QGroupBox(QStringLiteral("Font background color"), parent), "grpBack");
  grpBack->setGeometry(left, top + 106, width, 84);
  rb1 = Named(new QRadioButton(QStringLiteral("Background color"), grpBack), "rb1");
  rb2 = Named(new QRadioButton(QStringLiteral("Transparent"), grpBack), "rb2");
  rb1->setGeometry(10, 24, 150, 22);
  rb2->setGeometry(10, 52, 150, 22);
  suiColorBoxbackground = Named(new QComboBox(grpBack), "suiColorBoxbackground");
  suiColorBoxbackground->setGeometry(170, 24, 118, 24);
  suiColorBoxbackground->setAccessibleName(QStringLiteral("Background color"));
  FillColors(suiColorBoxbackground);

  // The choices a new text entry starts from.
  for (int size = kFirstFontSize; size <= kLastFontSize; ++size) {
    suiFontSizeCmb->addItem(QString::number(size));
  }
  suiFontCmb->setCurrentIndex(0);
  suiFontSizeCmb->setCurrentIndex(kDefaultSizeEntry);
  suiColorBoxcmb->setCurrentIndex(kDefaultFontColorEntry);
  suiColorBoxbackground->setCurrentIndex(kDefaultBackColorEntry);
  rb1->setChecked(true);
}

TWmFont TWaterMarkFontBox::Picked() const {
  TWmFont font;
  font.Name = suiFontCmb->currentText().toStdString();
  font.Size = suiFontSizeCmb->currentText().toInt();
  font.Bold = suiChkBold->isChecked();
  font.Italic = suiChkItalic->isChecked();
  font.Underline = suiChkUnderline->isChecked();
  font.StrikeOut = suiChkStrikeOut->isChecked();
  font.Color = PickedColor(suiColorBoxcmb);
  return font;
}

uint32_t TWaterMarkFontBox::BackColor() const {
  return PickedColor(suiColorBoxbackground);
}

void TWaterMarkFontBox::Show(const TWmRec& mark) {
  ShowColor(suiColorBoxcmb, mark.TextFont.Color);
  ShowColor(suiColorBoxbackground, mark.BackColor);
  const int family = suiFontCmb->findText(QString::fromStdString(mark.TextFont.Name));
  if (family >= 0) suiFontCmb->setCurrentIndex(family);
  const int size = suiFontSizeCmb->findText(QString::number(mark.TextFont.Size));
  if (size >= 0) suiFontSizeCmb->setCurrentIndex(size);
  suiChkBold->setChecked(mark.TextFont.Bold);
  suiChkItalic->setChecked(mark.TextFont.Italic);
  suiChkUnderline->setChecked(mark.TextFont.Underline);
  suiChkStrikeOut->setChecked(mark.TextFont.StrikeOut);
  (mark.OpaqueBack ? rb1 : rb2)->setChecked(true);
}

void TWaterMarkFontBox::SetEnabled(bool text) {
  for (QWidget* w : std::initializer_list<QWidget*>{rb1, rb2, suiColorBoxcmb, suiFontCmb,
                                                    suiFontSizeCmb, suiChkBold, suiChkItalic,
                                                    suiChkUnderline, suiChkStrikeOut}) {
    w->setEnabled(text);
  }
  suiColorBoxbackground->setEnabled(text && rb1->isChecked());
}

QSize TWaterMarkEntryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex&) const {
  return {option.rect.width(), kLineHeight};
}

void TWaterMarkEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  const QRect r = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  p->save();
  p->fillRect(r, selected ? QColor(185, 204, 236) : QColor(246, 247, 248));
  if (selected) {
    p->setPen(QPen(QColor(122, 160, 218), 1));
    p->drawRect(r.adjusted(2, 2, -3, -3));
  }
  const int kind = index.data(Qt::UserRole).toInt();
  p->drawPixmap(r.left() + 2, r.top() + (r.height() - 16) / 2, KindIcon(kind));
  const QRect textRect = r.adjusted(19 + 3, 0, -3, 0);
  p->setPen(option.palette.color(QPalette::Text));
  p->setFont(option.font);
  const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, textRect.width());
  p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  p->restore();
}

}  // namespace marten
