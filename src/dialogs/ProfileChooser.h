// The profile chooser: the read-only box edt1 with the chosen profile's name, the arrow button
// imgbtn1, and the list lst1 of device groups and profiles. A press on a group's glyph (or a
// double click on the group) opens or closes the group. The main window's list drops upward
// above the box and a press on a profile stores it as "FormatName" and "FormatCode"; the
// settings dialog's drops downward and only reports the profile, which the dialog's Ok stores.
#pragma once

#include <QAbstractListModel>
#include <QLineEdit>
#include <QListView>
#include <QObject>
#include <QToolButton>

#include "profiles/GlobalObject.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

enum TChooserKind { ckMainWindow, ckSettingsDialog };

// Height of the dropped list for a number of lines: 20 per line and 20 more, at most 422.
int ChooserListHeight(int lineCount);
// The settings dialog's list: 20 per line and 20 more, 247 once the lines need more than 247.
int DialogChooserListHeight(int lineCount);

// The box: clicks and keys open the list; no text caret.
class TProfileBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit TProfileBox(QWidget* parent = nullptr);

 signals:
  void clicked();
  void doubleClicked();
  void openRequested();  // Enter, Space, Alt+Down or F4

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
};

// The lines of a TProfileChooserModel as a Qt list model.
class TChooserLines : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TChooserLines(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  TProfileChooserModel& Chooser() { return chooser_; }
  const TProfileChooserModel& Chooser() const { return chooser_; }
  void Fill(const TIniFile& settings);
  bool Toggle(int line);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  TProfileChooserModel chooser_;
};

// The list: the line under the pointer is the current one; presses and double clicks are
// reported with the press's distance from the left edge.
class TChooserList : public QListView {
  Q_OBJECT

 public:
  static constexpr int kLineHeight = 20;
  static constexpr int kGlyphZone = 20;  // a press this close to the left edge toggles a group

  explicit TChooserList(QWidget* parent = nullptr);

 signals:
  void linePressed(int line, int x);
  void lineDoubleClicked(int line);
  void lineActivated(int line);  // Enter
  void closeRequested();         // Escape
  void groupKey(int line, bool expand);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TProfileChooser : public QObject {
  Q_OBJECT

 public:
  // The box and the button are given to the caller's layout; the list floats in `window`.
  TProfileChooser(const TGlobalObject& global, QWidget* window, TChooserKind kind = ckMainWindow);
  ~TProfileChooser() override;

  // Rebuilds the lines from the catalogue and "lstformat", shows "FormatName" in the box and
  // selects its line; the list is hidden.
  void FillProfileList();
  // Writes every group's collapsed state to "lstformat".
  void SaveGroupStates();
  // Settings dialog: the profile being edited, shown in the box; an opening list selects its
  // line.
  void SetCurrentName(const std::string& name);

  bool ListVisible() const;
  void ShowList();
  void HideList();
  // Places and sizes the list beside the box for its current number of lines.
  void PlaceList();

  const TProfileChooserModel& Model() const { return lines_->Chooser(); }

  TProfileBox* edt1;
  QToolButton* imgbtn1;
  TChooserList* lst1;

 signals:
  void profileChosen(int code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string StoredName() const;
  // The name whose line an opening list selects.
  std::string OpeningName() const;
  void ShowName(const std::string& name);
  void SelectLine(int line);
  void BoxClick();
  void BoxDoubleClick();
  void ArrowClick();
  void LinePressed(int line, int x);
  void LineDoubleClicked(int line);
  void ChooseProfile(int line);
  void ToggleGroup(int line);
  bool IsChooserWidget(QObject* object) const;

  const TGlobalObject& global_;
  QWidget* window_;
  const TChooserKind kind_;
  TChooserLines* lines_;
  std::string currentName_;  // settings dialog
};

}  // namespace marten
