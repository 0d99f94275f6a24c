/*
 * Builds the File, Edit and Help menus with named actions, plus the flat push buttons that open
 * them. Each button gets a TMenuButton that decides whether a click should pop its menu up. A
 * TMenuButton watches mouse presses on its menu and its button through an event filter. The press
 * that closes an open menu is recorded with its event time; if that same press then reaches the
 * button, the following click is swallowed instead of reopening the menu. The fields shown_,
 * closedByPress_, closingTime_ and passedOn_ carry this state from aboutToHide through
 * ButtonPressed to Click.
 */
#include "mainwindow/MainMenus.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

namespace marten {

namespace {

// Puts the menu's top-left corner at the button's bottom-left corner, in screen coordinates.
QPoint BelowLeft(QWidget* button) {
  return button->mapToGlobal(QPoint(0, button->height()));
}

}  // namespace

TMenuButton::TMenuButton(QAbstractButton* button, QMenu* menu,
                         std::function<QPoint(QWidget*)> place)
    : QObject(button), button_(button), menu_(menu), place_(std::move(place)) {
  connect(button_, &QAbstractButton::clicked, this, &TMenuButton::Click);
  // Only a hide of a menu opened by this object's Click counts. The Edit menu is shared by two
  // TMenuButtons, and each keeps its own shown_.
  connect(menu_, &QMenu::aboutToHide, this, [this] {
    if (!shown_) return;
    // The pointer state is sampled as the menu hides. If the left button is still held and the
    // cursor is inside the button's rect, the closing press was over the button.
    MenuHidden((QGuiApplication::mouseButtons() & Qt::LeftButton) &&
                   button_->rect().contains(button_->mapFromGlobal(QCursor::pos())),
               menuPressTime_);
  });
  // GUI thread: the presses on the open menu (it takes every press while it is up, also those
  // that close it) and on the button.
  menu_->installEventFilter(this);
  // Qt emits clicked only on release, so the filter's ButtonPressed for a press always runs before
  // the Click of that same press.
  button_->installEventFilter(this);
}

bool TMenuButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const quint64 time = static_cast<QMouseEvent*>(event)->timestamp();
    // Only presses made while this button's menu is up are timed; menuPressTime_ is what
    // MenuHidden receives.
    if (watched == menu_ && shown_) menuPressTime_ = time;
    if (watched == button_) ButtonPressed(time);
  }
  // Events are only observed here, never consumed.
  return QObject::eventFilter(watched, event);
}

void TMenuButton::Click() {
  // passedOn_ is read and cleared together, so each closing press swallows at most one click.
  const bool closing = passedOn_;
  passedOn_ = false;
  if (closing) return;
  shown_ = true;
  // place_ gives screen coordinates, which popup expects.
  menu_->popup(place_(button_));
}

void TMenuButton::MenuHidden(bool pressOverButton, quint64 pressTime) {
  shown_ = false;
  // Escape, an item chosen, a click elsewhere: the next click opens the menu again.
  closedByPress_ = pressOverButton;
  // This is the time of the last press the open menu got, or 0 if none; it is only compared when
  // closedByPress_ is set.
  closingTime_ = pressTime;
}

void TMenuButton::ButtonPressed(quint64 pressTime) {
  // Where the closing press is not passed on (X11), the next press is the user's next click.
  passedOn_ = closedByPress_ && pressTime == closingTime_;
  // A closing press can match at most one following button press.
  closedByPress_ = false;
}

TMainMenus::TMainMenus(QWidget* window) : QObject(window) {
  // The menus are parented to the window, so they are deleted with it.
  suiPopupMenuFile = new QMenu(window);
  suiPopupMenuFile->setObjectName(QStringLiteral("suiPopupMenuFile"));
  mnuFileAdd = Item(suiPopupMenuFile, "mnuFileAdd", QStringLiteral("&Add"));
  // The Open shortcut lives on an action inside a hidden menu, so the action is also added to the
  // window. Qt::WindowShortcut makes it fire anywhere in the window.
  mnuFileAdd->setShortcut(QKeySequence::Open);
  mnuFileAdd->setShortcutContext(Qt::WindowShortcut);
  window->addAction(mnuFileAdd);
  mnuFileRemove = Item(suiPopupMenuFile, "mnuFileRemove", QStringLiteral("&Remove"));
  mnuFileClear = Item(suiPopupMenuFile, "mnuFileClear", QStringLiteral("&Clear"));
  mnuFileStart = Item(suiPopupMenuFile, "mnuFileStart", QStringLiteral("&Start"));
  suiPopupMenuFile->addSeparator();
  mnuFileSettings = Item(suiPopupMenuFile, "mnuFileSettings", QStringLiteral("Se&ttings"));
  mnuFileLog = Item(suiPopupMenuFile, "mnuFileLog", QStringLiteral("Show &Log"));
  mnuFileExit = Item(suiPopupMenuFile, "mnuFileExit", QStringLiteral("&Exit"));

  suiPopupMenuEdit = new QMenu(window);
  suiPopupMenuEdit->setObjectName(QStringLiteral("suiPopupMenuEdit"));
  mnuEditCrop = Item(suiPopupMenuEdit, "mnuEditCrop", QStringLiteral("&Crop"));
  mnuEditTrim = Item(suiPopupMenuEdit, "mnuEditTrim", QStringLiteral("&Trim"));
  // "&&" shows a literal ampersand; the V is the mnemonic.
  mnuEditWaterMark =
      Item(suiPopupMenuEdit, "mnuEditWaterMark", QStringLiteral("&Video Effect && Water Mark"));
  suiPopupMenuEdit->addSeparator();
  mnuEditAdd = Item(suiPopupMenuEdit, "mnuEditAdd", QStringLiteral("&Add"));
  mnuEditRemove = Item(suiPopupMenuEdit, "mnuEditRemove", QStringLiteral("&Remove"));
  // "&Crop" has the C already.
  mnuEditClear = Item(suiPopupMenuEdit, "mnuEditClear", QStringLiteral("C&lear"));
  mnuEditStart = Item(suiPopupMenuEdit, "mnuEditStart", QStringLiteral("&Start"));
  suiPopupMenuEdit->addSeparator();
  mnuEditInfo = Item(suiPopupMenuEdit, "mnuEditInfo", QStringLiteral("Video &Information"));
  // Lets the window refresh the row-dependent items just before the Edit menu appears.
  connect(suiPopupMenuEdit, &QMenu::aboutToShow, this, &TMainMenus::editMenuOpening);

  suiPopupMenuHelp = new QMenu(window);
  suiPopupMenuHelp->setObjectName(QStringLiteral("suiPopupMenuHelp"));
  mnuHelpHelp = Item(suiPopupMenuHelp, "mnuHelpHelp", QStringLiteral("&Help"));
  suiPopupMenuHelp->addSeparator();
  mnuHelpSupport = Item(suiPopupMenuHelp, "mnuHelpSupport", QStringLiteral("&Support and Contact"));
  mnuHelpAbout = Item(suiPopupMenuHelp, "mnuHelpAbout", QStringLiteral("&About"));

  auto menuButton = [window](const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, window);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    // The accessible name drops the mnemonic marker, for example "&File" becomes "File menu".
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')) + QStringLiteral(" menu"));
    return button;
  };
  btnMenuFile = menuButton("btnMenuFile", QStringLiteral("&File"));
  btnMenuEdit = menuButton("btnMenuEdit", QStringLiteral("&Edit"));
  btnMenuHelp = menuButton("btnMenuHelp", QStringLiteral("&Help"));
  // These TMenuButtons are children of their buttons, not of TMainMenus.
  FileButton = new TMenuButton(btnMenuFile, suiPopupMenuFile, BelowLeft);
  EditButton = new TMenuButton(btnMenuEdit, suiPopupMenuEdit, BelowLeft);
  HelpButton = new TMenuButton(btnMenuHelp, suiPopupMenuHelp, BelowLeft);
}

// Makes a further TMenuButton on the same Edit menu, with its own state. It is parented to the
// given button, which deletes it.
TMenuButton* TMainMenus::AttachEditButton(QAbstractButton* button) {
  // The big Edit button opens its menu 4 pixels right of its left edge, 5 above its bottom.
  return new TMenuButton(button, suiPopupMenuEdit,
                         [](QWidget* b) { return b->mapToGlobal(QPoint(4, b->height() - 5)); });
}

QAction* TMainMenus::Item(QMenu* menu, const char* name, const QString& caption) {
  // A '&' in the caption marks the mnemonic letter.
  QAction* action = menu->addAction(caption);
  action->setObjectName(QLatin1String(name));
  return action;
}

void TMainMenus::EnableRowItems(bool rowSelected) {
  // Add is left out because it needs no selected row.
  for (QAction* a : {mnuEditCrop, mnuEditTrim, mnuEditWaterMark, mnuEditInfo, mnuEditRemove,
                     mnuEditClear, mnuEditStart}) {
    a->setEnabled(rowSelected);
  }
}

void TMainMenus::PopupEdit(const QPoint& globalPos) {
  suiPopupMenuEdit->popup(globalPos);
}

}  // namespace marten
