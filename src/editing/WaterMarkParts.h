// Parts of the watermark editor that hold no entry of their own: the font controls of a text
// entry (family, size, colour, style, background) and the painter of the entry list's lines.
// GUI thread only.
#pragma once

#include <QStyledItemDelegate>

#include "jobrecord/WaterMarkRecord.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QWidget;

namespace marten {

class TTrackBar2;
struct TLayerRect;

// The editor's small bars (thumb 12, track 4) and right-aligned number boxes that show a bar.
TTrackBar2* WaterMarkBar(const char* name, QWidget* parent);
QLineEdit* ReadOnlyNumber(const char* name, QWidget* parent);

// The period of an entry under the player: a two-thumb bar of whole seconds, the start and end
// texts and a pair of one-second arrows for each.
struct TPeriodControls {
  TTrackBar2*& Range;
  QLineEdit*& Start;
  QLineEdit*& End;
  QToolButton*& StartLater;
  QToolButton*& StartEarlier;
  QToolButton*& EndLater;
  QToolButton*& EndEarlier;
};
void BuildPeriodControls(QWidget* parent, const TPeriodControls& c);

// An entry as Ok stores it: its own fields, with the place and size of its layer rounded to
// whole pixels and the layer's opacity.
void StoreWaterMark(TWmRec& stored, const TWmRec& entry, const TLayerRect& layer, int alpha);

class TWaterMarkFontBox {
 public:
  // Creates the controls on parent, from (left, top), width pixels wide, showing the choices a
  // new text entry starts from.
  TWaterMarkFontBox(QWidget* parent, int left, int top, int width);

  TWmFont Picked() const;
  uint32_t BackColor() const;
  // Shows a text entry's font and background; a colour not in the lists gets an entry.
  void Show(const TWmRec& mark);
  // All controls for a text entry; the background colour only with an opaque background.
  void SetEnabled(bool text);

  QComboBox* suiFontCmb;
  QComboBox* suiFontSizeCmb;
  QComboBox* suiColorBoxcmb;
  QCheckBox* suiChkBold;
  QCheckBox* suiChkItalic;
  QCheckBox* suiChkUnderline;
  QCheckBox* suiChkStrikeOut;
  QRadioButton* rb1;  // opaque background
  QRadioButton* rb2;  // transparent
  QComboBox* suiColorBoxbackground;
};

// The list's lines: 24 pixels, the kind icon at the left, the text after it with an ellipsis.
class TWaterMarkEntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override;
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace marten
