/*
 * Builds an output profile chooser out of a read-only box, an arrow button and a list that is
 * hidden until opened and is laid over the window. TChooserLines exposes chooser_'s group and
 * profile lines as a flat Qt model, and TLineDelegate draws each line. TChooserList turns presses
 * and keys into line signals, which TProfileChooser answers by toggling a group or choosing a
 * profile. The main window kind writes a chosen profile to the settings at once and opens its list
 * upward. The dialog kind keeps the name in currentName_ and opens its list downward. An
 * application-wide event filter closes the list on any left press outside the chooser.
 */
#include "dialogs/ProfileChooser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "app/Artwork.h"
#include "codec/CodecUtils.h"
#include "profiles/IniFile.h"

namespace marten {

namespace {

// Custom roles, starting above Qt::UserRole so they never collide with Qt's own roles.
enum TLineRole { lrIsGroup = Qt::UserRole + 1, lrCollapsed, lrCode };

const QColor kListBack(0xF6, 0xF7, 0xF8);

// The chooser keeps its own light colours on any desktop palette, with a dark text to match, so
// that a dark theme's light text never lands on them.
QPalette OwnColours(QPalette pal) {
  pal.setColor(QPalette::Base, kListBack);
  pal.setColor(QPalette::Text, Qt::black);
  return pal;
}

// Every line has the same fixed height. The width is nominal, because the list turns off
// horizontal scrolling.
class TLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {100, TChooserList::kLineHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect r = option.rect;
    // save and restore keep the pen and font changed below out of the painter the view goes on
    // using.
    p->save();
    if (option.state & QStyle::State_Selected) {
      p->fillRect(r, QColor(0xB9, 0xCC, 0xEC));
      p->setPen(QColor(0x7A, 0xA0, 0xDA));
      p->drawRect(r.adjusted(0, 0, -1, -1));
    } else {
      p->fillRect(r, kListBack);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font = option.font;
    // A group line shows its collapse glyph (0 collapsed, 1 expanded) at 1 px, then its group icon
    // at 20 px, both centred vertically, and then bold black text from 45 px. A profile line shows
    // navy text from 25 px. Both kinds are cut with an ellipsis at the right edge.
    if (index.data(lrIsGroup).toBool()) {
      const int y = r.top() + (r.height() - kChooserIconSize) / 2;
      p->drawPixmap(r.left() + 1, y, GroupGlyph(index.data(lrCollapsed).toBool() ? 0 : 1));
      p->drawPixmap(r.left() + 20, y, GroupIcon(index.data(lrCode).toInt()));
      font.setBold(true);
      p->setFont(font);
      p->setPen(Qt::black);
      const QRect label = r.adjusted(45, 0, -2, 0);
      p->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(font).elidedText(text, Qt::ElideRight, label.width()));
    } else {
      p->setFont(font);
      p->setPen(QColor(0x00, 0x00, 0x80));
      const QRect label = r.adjusted(25, 0, -2, 0);
      p->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(font).elidedText(text, Qt::ElideRight, label.width()));
    }
    p->restore();
  }
};

}  // namespace

// 20 px per line plus 20, capped at 422 px. For example, 10 lines give 220 and 25 lines give 422.
int ChooserListHeight(int lineCount) {
  const int lines = 20 * lineCount;
  return lines > 422 ? 422 : lines + 20;
}

// The same for the dialog, with a cap of 247 px. For example, 5 lines give 140 and 20 lines give
// 247.
int DialogChooserListHeight(int lineCount) {
  const int lines = 20 * lineCount;
  return lines > 247 ? 247 : lines + 20;
}

TProfileBox::TProfileBox(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setCursor(Qt::ArrowCursor);
  setContextMenuPolicy(Qt::NoContextMenu);
  setTextMargins(4, 2, 0, 0);
}

// The base handler is not called, which is why no caret is placed and no text is selected.
void TProfileBox::mousePressEvent(QMouseEvent* event) {
  // The box only opens the list: no caret, no text selection.
  if (event->button() == Qt::LeftButton) emit clicked();
  event->accept();
}

void TProfileBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  event->accept();
}

void TProfileBox::keyPressEvent(QKeyEvent* event) {
  // Computed before the switch, because Alt+Down falls through to the default branch.
  const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F4:
      emit openRequested();
      return;
    default:
      if (altDown) {
        emit openRequested();
        return;
      }
      // Other keys, such as Tab, keep the line edit's handling. Typing changes nothing because the
      // box is read-only.
      QLineEdit::keyPressEvent(event);
  }
}

void TProfileBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Reached by Tab the line edit would select its text; the box shows a name, not an edit.
  deselect();
}

void TChooserLines::Fill(const TIniFile& settings) {
  // A model reset makes the view drop its indexes, because the lines are rebuilt.
  beginResetModel();
  chooser_.Fill(settings);
  endResetModel();
}

bool TChooserLines::Toggle(int line) {
  beginResetModel();
  const bool toggled = chooser_.ToggleGroup(line);
  endResetModel();
  return toggled;
}

// The model is a flat list: only the invisible root has rows.
int TChooserLines::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(chooser_.Lines().size());
}

QVariant TChooserLines::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TChooserLine& line = chooser_.Lines()[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(line.Text);
    case Qt::AccessibleTextRole:
      // Screen readers hear whether a group is collapsed or expanded.
      if (!line.Info.IsGroup) return QString::fromStdString(line.Text);
      return QString::fromStdString(line.Text) +
             (line.Info.Collapsed ? QStringLiteral(", collapsed") : QStringLiteral(", expanded"));
    case lrIsGroup:
      return line.Info.IsGroup;
    case lrCollapsed:
      return line.Info.Collapsed;
    case lrCode:
      return line.Info.Code;
    default:
      return {};
  }
}

TChooserList::TChooserList(QWidget* parent) : QListView(parent) {
  // Mouse tracking lets hovering move the current line; see mouseMoveEvent.
  setMouseTracking(true);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::Box);
  setItemDelegate(new TLineDelegate(this));
  setPalette(OwnColours(palette()));
}

void TChooserList::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && index != currentIndex()) setCurrentIndex(index);
  event->accept();
}

// The base handler is skipped, so the view does no selecting or dragging of its own. The x
// position lets a press on a group tell the glyph zone from the rest of the line.
void TChooserList::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !index.isValid()) {
    event->accept();
    return;
  }
  setCurrentIndex(index);
  emit linePressed(index.row(), event->position().toPoint().x());
  event->accept();
}

// Swallowed, as the press already did all the work.
void TChooserList::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

void TChooserList::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) emit lineDoubleClicked(index.row());
  event->accept();
}

void TChooserList::keyPressEvent(QKeyEvent* event) {
  const int line = currentIndex().isValid() ? currentIndex().row() : -1;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (line >= 0) emit lineActivated(line);
      return;
    case Qt::Key_Escape:
      emit closeRequested();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // The flag is true for Right, meaning expand.
      if (line >= 0) emit groupKey(line, event->key() == Qt::Key_Right);
      return;
    default:
      // Up, Down, Page keys and similar keys keep the view's navigation.
      QListView::keyPressEvent(event);
  }
}

TProfileChooser::TProfileChooser(const TGlobalObject& global, QWidget* window, TChooserKind kind)
    : QObject(window), global_(global), window_(window), kind_(kind) {
  edt1 = new TProfileBox(window);
  edt1->setObjectName(QStringLiteral("edt1"));
  edt1->setAccessibleName(QStringLiteral("Output profile"));
  edt1->setToolTip(QStringLiteral("Click to choose the output profile"));
  imgbtn1 = new QToolButton(window);
  imgbtn1->setObjectName(QStringLiteral("imgbtn1"));
  imgbtn1->setArrowType(kind_ == ckMainWindow ? Qt::UpArrow : Qt::DownArrow);
  imgbtn1->setAccessibleName(QStringLiteral("Show the output profiles"));
  imgbtn1->setToolTip(QStringLiteral("Show the output profiles"));
  lines_ = new TChooserLines(this);
  lst1 = new TChooserList(window);
  lst1->setObjectName(QStringLiteral("lst1"));
  lst1->setAccessibleName(QStringLiteral("Output profiles"));
  lst1->setModel(lines_);
  lst1->hide();

  edt1->setPalette(OwnColours(edt1->palette()));

  connect(edt1, &TProfileBox::clicked, this, &TProfileChooser::BoxClick);
  connect(edt1, &TProfileBox::doubleClicked, this, &TProfileChooser::BoxDoubleClick);
  // Keys only open the list; closing it is left to Escape and outside presses.
  connect(edt1, &TProfileBox::openRequested, this, [this] {
    if (!ListVisible()) ArrowClick();
  });
  connect(imgbtn1, &QToolButton::clicked, this, &TProfileChooser::ArrowClick);
  connect(lst1, &TChooserList::linePressed, this, &TProfileChooser::LinePressed);
  connect(lst1, &TChooserList::lineDoubleClicked, this, &TProfileChooser::LineDoubleClicked);
  connect(lst1, &TChooserList::lineActivated, this, [this](int line) {
    const auto& lines = Model().Lines();
    if (line < 0 || line >= static_cast<int>(lines.size())) return;
    if (lines[line].Info.IsGroup) {
      ToggleGroup(line);
    } else {
      ChooseProfile(line);
    }
  });
  connect(lst1, &TChooserList::groupKey, this, [this](int line, bool expand) {
    const auto& lines = Model().Lines();
    if (line < 0 || line >= static_cast<int>(lines.size())) return;
    // Right toggles only a collapsed group and Left only an expanded one, so a repeated key does
    // nothing.
    if (lines[line].Info.IsGroup && lines[line].Info.Collapsed == expand) ToggleGroup(line);
  });
  connect(lst1, &TChooserList::closeRequested, this, [this] {
    HideList();
    edt1->setFocus();
  });
  // Switching to another application closes the list.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s != Qt::ApplicationActive) HideList();
  });
  // Installed on the application, so presses on any widget pass through eventFilter. The
  // destructor removes it.
  qApp->installEventFilter(this);
}

TProfileChooser::~TProfileChooser() {
  qApp->removeEventFilter(this);
}

std::string TProfileChooser::StoredName() const {
  return global_.Settings().ReadString(kSettingsSection, "FormatName", kDefaultFormatName);
}

std::string TProfileChooser::OpeningName() const {
  // The main window opens on the stored profile; the dialog opens on the name it was given or last
  // chose.
  return kind_ == ckMainWindow ? StoredName() : currentName_;
}

void TProfileChooser::ShowName(const std::string& name) {
  edt1->setText(QString::fromStdString(name));
  // Shows the start of a long name instead of its end.
  edt1->setCursorPosition(0);
}

void TProfileChooser::SetCurrentName(const std::string& name) {
  currentName_ = name;
  ShowName(name);
}

void TProfileChooser::FillProfileList() {
  // Hidden before the model reset, so an open list never shows lines that are being rebuilt.
  HideList();
  lines_->Fill(global_.Settings());
  ShowName(Model().EditText());
  SelectLine(Model().SelectedIndex());
}

void TProfileChooser::SaveGroupStates() {
  TIniFile settings = global_.Settings();
  marten::SaveGroupStates(settings, Model().Lines());
}

bool TProfileChooser::ListVisible() const {
  return lst1->isVisible();
}

void TProfileChooser::SelectLine(int line) {
  lines_->Chooser().SetSelectedIndex(line);
  // -1 clears both the current index and the selection, so no line looks chosen.
  if (line < 0) {
    lst1->setCurrentIndex({});
    lst1->clearSelection();
    return;
  }
  lst1->setCurrentIndex(lines_->index(line));
}

void TProfileChooser::PlaceList() {
  const QPoint boxTopLeft = edt1->mapTo(window_, QPoint(0, 0));
  const QPoint arrowRight = imgbtn1->mapTo(window_, QPoint(imgbtn1->width(), 0));
  // The width runs from the box's left edge to the arrow's right edge, but is never narrower than
  // the box.
  const int width = std::max(arrowRight.x() - boxTopLeft.x(), edt1->width());
  if (kind_ == ckMainWindow) {
    const int height = ChooserListHeight(lines_->rowCount());
    // The bottom edge sits on the box's top. For example, a box at y 300 with 10 lines gives a
    // height of 220 and a top at 80.
    lst1->setGeometry(boxTopLeft.x(), boxTopLeft.y() - height, width, height);
  } else {
    const int height = DialogChooserListHeight(lines_->rowCount());
    // Placed below the box, overlapping its bottom pixel by one.
    lst1->setGeometry(boxTopLeft.x(), boxTopLeft.y() + edt1->height() - 1, width, height);
  }
}

void TProfileChooser::ShowList() {
  // -1 when no line carries the trimmed opening name; the list then opens with no selection and no
  // scrolling.
  const int line = lines_->Chooser().IndexOfText(Trim(OpeningName()));
  SelectLine(line);
  PlaceList();
  lst1->show();
  // raise keeps the list above sibling widgets created after it. The focus moves to the list so
  // that its keys work.
  lst1->raise();
  if (line >= 0) lst1->scrollTo(lines_->index(line), QAbstractItemView::PositionAtCenter);
  lst1->setFocus();
}

void TProfileChooser::HideList() {
  lst1->hide();
}

void TProfileChooser::BoxClick() {
  if (ListVisible()) {
    HideList();
    return;
  }
  ShowList();
}

void TProfileChooser::BoxDoubleClick() {
  // The first click of a double click has opened the list already; the second keeps it open.
  if (kind_ == ckMainWindow) ShowName(StoredName());
  if (!ListVisible()) ShowList();
}

void TProfileChooser::ArrowClick() {
  if (ListVisible()) {
    HideList();
    return;
  }
  if (kind_ == ckMainWindow) ShowName(StoredName());
  ShowList();
}

void TProfileChooser::LinePressed(int line, int x) {
  const auto& lines = Model().Lines();
  if (line < 0 || line >= static_cast<int>(lines.size())) return;
  if (lines[line].Info.IsGroup) {
    // A press on a group toggles it only within the glyph zone; elsewhere on the line it does
    // nothing. A press on a profile line chooses it at once.
    if (x < TChooserList::kGlyphZone) ToggleGroup(line);
    return;
  }
  ChooseProfile(line);
}

void TProfileChooser::LineDoubleClicked(int line) {
  const auto& lines = Model().Lines();
  if (line >= 0 && line < static_cast<int>(lines.size()) && lines[line].Info.IsGroup) {
    ToggleGroup(line);
  }
}

void TProfileChooser::ToggleGroup(int line) {
  // The model reset in Toggle loses the scroll position and the current line, so both are saved
  // and then restored. scrollTo then keeps the toggled line in view.
  const int scroll = lst1->verticalScrollBar()->value();
  lines_->Toggle(line);
  lst1->setCurrentIndex(lines_->index(line));
  // The list grows or shrinks with its lines, its bottom staying on the box.
  PlaceList();
  lst1->verticalScrollBar()->setValue(scroll);
  lst1->scrollTo(lines_->index(line));
}

void TProfileChooser::ChooseProfile(int line) {
  const TChooserLine& chosen = Model().Lines()[line];
  if (kind_ == ckMainWindow) {
    // Name and code go out in one write, before profileChosen, so a slot that reads the settings
    // already sees the new profile.
    global_.Settings().WriteValues(
        {{kSettingsSection, "FormatName", chosen.Text},
         {kSettingsSection, "FormatCode", std::to_string(chosen.Info.Code)}});
  } else {
    // The dialog kind writes nothing here; the name is only held.
    currentName_ = chosen.Text;
  }
  lines_->Chooser().SetSelectedIndex(line);
  ShowName(chosen.Text);
  HideList();
  edt1->setFocus();
  emit profileChosen(chosen.Info.Code);
}

bool TProfileChooser::IsChooserWidget(QObject* object) const {
  // Walks up the parents, so a press on a child, such as the list's viewport, counts as inside.
  for (QObject* o = object; o; o = o->parent()) {
    if (o == lst1 || o == imgbtn1 || o == edt1) return true;
  }
  return false;
}

bool TProfileChooser::eventFilter(QObject* watched, QEvent* event) {
  // A left press anywhere but on the chooser's own controls closes the list.
  if (event->type() == QEvent::MouseButtonPress && lst1->isVisible() && watched->isWidgetType() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !IsChooserWidget(watched)) {
    HideList();
  }
  // The filter only watches: the press still reaches its target, so a click on another control
  // both closes the list and works.
  return QObject::eventFilter(watched, event);
}

}  // namespace marten
