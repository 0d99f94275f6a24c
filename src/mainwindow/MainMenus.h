// The main window's three menus (File, Edit, Help) with their items, and the buttons that pop
// them up. A menu button marks its menu as opened by it; the click that closes the menu by
// pressing the button again finds the mark set and only clears it, so the menu does not
// reappear at once.
#pragma once

#include <QAction>
#include <QElapsedTimer>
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

  bool Marked() const { return marked_; }
  // The button's click: pops the menu up and marks it, or only clears a set mark.
  void Click();
  // The menu closes; over the button means the press that closed it is on its way to the button.
  void MenuHidden(bool pointerOverButton);

  QAbstractButton* Button() const { return button_; }

 private:
  QAbstractButton* button_;
  QMenu* menu_;
  std::function<QPoint(QWidget*)> place_;
  bool marked_ = false;
  bool shown_ = false;  // the menu is up because of this button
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
