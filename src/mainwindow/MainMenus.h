// The main window's three menus (File, Edit, Help) with their items, and the buttons that pop
// them up. A menu button marks its menu as opened by it; the click that closes the menu by
// pressing the button again finds the mark set and only clears it, so the menu does not
// reappear at once.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace marten {

class TMenuButton : public QObject {
  Q_OBJECT

 public:
  // place: where the menu appears, in the button's coordinates.
  TMenuButton(QAbstractButton* button, QMenu* menu, std::function<QPoint(QWidget*)> place);

  // The button's click: pops the menu up, unless it is the click of the press that just closed
  // the menu, which some window systems pass on to the widget under the pointer.
  void Click();
  // The menu closes; pressOverButton: by a press of the left button over the button, the one
  // with the event time pressTime.
  void MenuHidden(bool pressOverButton, quint64 pressTime);
  // A press reaches the button: the closing press passed on when its time is the same.
  void ButtonPressed(quint64 pressTime);

  QAbstractButton* Button() const { return button_; }

 private:
  QAbstractButton* button_;
  QMenu* menu_;
  std::function<QPoint(QWidget*)> place_;
  bool eventFilter(QObject* watched, QEvent* event) override;

  bool shown_ = false;          // the menu is up because of this button
  quint64 menuPressTime_ = 0;   // of the last press the open menu received
  bool closedByPress_ = false;  // the menu's last closing was a press over the button ...
  quint64 closingTime_ = 0;     // ... at this event time
  bool passedOn_ = false;       // that press reached the button: its click only closes
};

class TMainMenus : public QObject {
  Q_OBJECT

 public:
  explicit TMainMenus(QWidget* window);

  // The Edit menu's items that need a selected row.
  void EnableRowItems(bool rowSelected);
  // Pops the Edit menu up at a point of the screen (the file list's context menu).
  void PopupEdit(const QPoint& globalPos);

  QMenu* suiPopupMenuFile;
  QMenu* suiPopupMenuEdit;
  QMenu* suiPopupMenuHelp;

  QAction* mnuFileAdd;
  QAction* mnuFileRemove;
  QAction* mnuFileClear;
  QAction* mnuFileStart;
  QAction* mnuFileSettings;
  QAction* mnuFileLog;  // the log window
  QAction* mnuFileExit;

  QAction* mnuEditCrop;
  QAction* mnuEditTrim;
  QAction* mnuEditWaterMark;
  QAction* mnuEditAdd;
  QAction* mnuEditRemove;
  QAction* mnuEditClear;
  QAction* mnuEditStart;
  QAction* mnuEditInfo;

  QAction* mnuHelpHelp;
  QAction* mnuHelpSupport;
  QAction* mnuHelpAbout;

  QPushButton* btnMenuFile;
  QPushButton* btnMenuEdit;
  QPushButton* btnMenuHelp;

  // The buttons' pop-up rule; the toolbar's btnEdit gets one through AttachEditButton.
  TMenuButton* FileButton;
  TMenuButton* EditButton;
  TMenuButton* HelpButton;
  TMenuButton* AttachEditButton(QAbstractButton* button);

 signals:
  void editMenuOpening();

 private:
  QAction* Item(QMenu* menu, const char* name, const QString& caption);
};

}  // namespace marten
