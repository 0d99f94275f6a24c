/*
 * Draws and drives the file list. The constructor sets up a single-selection, drop-only tree view
 * over TFilesModel and keeps its column widths in step with the model through UpdateView. drawRow
 * paints every row itself: fill and frame from RowLook, a check box in the source cell, a device
 * mark in the progress cell, and text shortened by ShortenedPath or eliding. Mouse, key and drop
 * events toggle checks directly and pass everything else on as signals. chosenWidths_ records the
 * user's column widths so they survive the list emptying and filling again.
 */
#include "mainwindow/FileList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>

#include "app/Artwork.h"

namespace marten {

namespace {

// Only local-file URLs are kept, made absolute; a drag with no URLs or only remote ones yields an
// empty list and is refused.
QStringList LocalFiles(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
  }
  return paths;
}

// Rows are painted and their boxes checked by the view; the delegate only gives their height.
class TRowHeight : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Every row is kRowHeight tall; only the width comes from the base delegate.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), TFileList::kRowHeight};
  }
  // Returning false keeps the delegate from changing check state; mousePressEvent and Space toggle
  // it instead.
  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                   const QModelIndex&) override {
    return false;
  }
};

}  // namespace

TRowLook RowLook(int row, bool selected, bool focused) {
  if (selected) {
    return focused ? TRowLook{QColor(0xB9, 0xCC, 0xEC), QColor(0x7A, 0xA0, 0xDA)}
                   : TRowLook{QColor(0xE5, 0xEC, 0xF8), QColor(0x98, 0xB5, 0xE2)};
  }
  // Rows 1, 3, 5 and so on get the shaded fill, and unselected rows have no frame.
  return {row % 2 == 1 ? QColor(0xE2, 0xE6, 0xF6) : QColor(Qt::white), QColor()};
}

QRect CheckBoxRect(const QRect& row) {
  // 12 pixels wide from 2 pixels inside the left edge, square, in the middle of the row.
  const int side = 12;
  // A 20-pixel row whose top is at 40 gives a box top of 44, since (20 - 12) / 2 = 4.
  return QRect(row.left() + 2, row.top() + (row.height() - side) / 2, side, side);
}

std::array<QPoint, 3> CheckTick(const QRect& box) {
  // The three points are offsets into the box's top-left corner and are drawn as one polyline.
  return {box.topLeft() + QPoint(2, 4), box.topLeft() + QPoint(4, 9), box.topLeft() + QPoint(9, 3)};
}

TFileList::TFileList(TFilesModel& model, QWidget* parent) : QTreeView(parent), model_(model) {
  setObjectName(QStringLiteral("lvFIles"));
  setAccessibleName(QStringLiteral("Files to convert"));
  setModel(&model_);
  // The delegate is parented to the view, so it is deleted with it.
  setItemDelegate(new TRowHeight(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Both the view and its viewport must accept drops for the drop events to arrive.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  // Long paths lose their middle, so both the folder's start and the file's name stay in view.
  setTextElideMode(Qt::ElideMiddle);
  // Without stretching, the last column keeps exactly the width that is set for it.
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  // The rows are drawn in their own light colours with black text on any desktop palette; the
  // space below them matches the rows rather than a dark theme's base.
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);
  // Column changes and resets switch between the plain and the report view, so each one reapplies
  // the header state and widths.
  connect(&model_, &QAbstractItemModel::columnsInserted, this, &TFileList::UpdateView);
  connect(&model_, &QAbstractItemModel::columnsRemoved, this, &TFileList::UpdateView);
  connect(&model_, &QAbstractItemModel::modelReset, this, &TFileList::UpdateView);
  // A column the user drags keeps its width when the list empties and fills again.
  connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    // applyingWidths_ keeps the widths UpdateView sets itself from being recorded as user choices.
    if (applyingWidths_ || isHeaderHidden() || column < 0 || column >= fcCount) return;
    // Resizing keeps the vector fcCount long even after a short list from SetColumnWidths.
    chosenWidths_.resize(fcCount, 0);
    chosenWidths_[column] = width;
  });
  UpdateView();
}

void TFileList::UpdateView() {
  // Report view with its five columns while there are rows, else the plain view.
  const bool report = model_.columnCount() > 0;
  // The header hides whenever the model reports no columns.
  setHeaderHidden(!report);
  if (report) {
    // A caption wider than its column (in a large font) widens the column rather than being cut.
    applyingWidths_ = true;
    for (int c = 0; c < fcCount; ++c) {
      // ShownWidth uses the chosen width when positive, else the column's own width.
      setColumnWidth(c, ShownWidth(c));
    }
    applyingWidths_ = false;
  }
  viewport()->update();
}

int TFileList::ShownWidth(int column) const {
  const size_t c = static_cast<size_t>(column);
  // With chosenWidths_ {300, 0}, column 0 gets 300 and column 1 gets ColumnWidth(1).
  return c < chosenWidths_.size() && chosenWidths_[c] > 0 ? chosenWidths_[c] : ColumnWidth(column);
}

void TFileList::SetColumnWidths(const std::vector<int>& widths) {
  chosenWidths_ = widths;
  // Padded or cut to fcCount; zeros mean the column's own width.
  chosenWidths_.resize(fcCount, 0);
  UpdateView();
}

std::vector<int> TFileList::ColumnWidths() const {
  std::vector<int> widths;
  for (int c = 0; c < fcCount; ++c) {
    // While the header is hidden, columnWidth does not hold the report's widths, so the widths
    // UpdateView will apply are returned instead.
    widths.push_back(isHeaderHidden() ? ShownWidth(c) : columnWidth(c));
  }
  return widths;
}

int TFileList::ColumnWidth(int column) const {
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
  // The caption's pixel width plus the header margin on both sides and 4 more; the column gets the
  // larger of this and its table width.
  const int caption =
      header()->fontMetrics().horizontalAdvance(QLatin1String(FilesColumn(column).Caption)) +
      2 * margin + 4;
  return std::max(FilesColumn(column).Width, caption);
}

int TFileList::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  // SingleSelection allows at most one selected row, so the first entry is the only one.
  return rows.isEmpty() ? -1 : rows.front().row();
}

void TFileList::SelectRow(int row) {
  // Any row outside 0..Count()-1, including -1, clears the selection.
  if (row < 0 || row >= model_.Count()) {
    clearSelection();
    return;
  }
  const QModelIndex index = model_.index(row, 0);
  // Making the row current as well as selected lets Space and Enter act on it.
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void TFileList::paintEvent(QPaintEvent* event) {
  // With rows present, the base class paints them through drawRow.
  if (model_.Count() > 0) {
    QTreeView::paintEvent(event);
    return;
  }
  QPainter p(viewport());
  // The empty list is filled white and shows the skin picture unscaled at the top-left corner.
  p.fillRect(viewport()->rect(), Qt::white);
  // Read at each paint, so a changed skin shows at once.
  const QImage background(SkinFile(QStringLiteral("lvBack.bmp")));
  if (!background.isNull()) p.drawImage(QPoint(0, 0), background);
}

QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width) {
  // A path that fits is returned unchanged.
  if (metrics.horizontalAdvance(path) <= width) return path;
  // With no slash, slash is -1, so the name is the whole path and the folder is empty.
  const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
  const QString name = path.mid(slash + 1);
  const QString folder = path.left(slash + 1);
  const QString ellipsis(QChar(0x2026));
  const int room = width - metrics.horizontalAdvance(name);
  // Width 200 and a 150-pixel name leave room 50; the folder is elided from the left to 50 pixels
  // and the name appended. When room cannot hold "…/", the name alone is elided.
  if (slash >= 0 && room >= metrics.horizontalAdvance(ellipsis + QLatin1Char('/'))) {
    return metrics.elidedText(folder, Qt::ElideLeft, room) + name;
  }
  // Not even the name fits: its start and its end (the numbering, the type) stay.
  return metrics.elidedText(name, Qt::ElideMiddle, width);
}

void TFileList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  const int row = index.row();
  const bool selected = selectionModel()->isRowSelected(row, index.parent());
  // The focused colours apply only while the view has focus and this row is the current one.
  const bool focused = hasFocus() && currentIndex().row() == row;
  const TRowLook look = RowLook(row, selected, focused);
  // The row is inset one pixel on each side; the frame is shrunk one more so its right and bottom
  // lines fall inside.
  const QRect rowRect = option.rect.adjusted(1, 0, -1, 0);
  painter->save();
  painter->fillRect(rowRect, look.Fill);
  if (look.Frame.isValid()) {
    painter->setPen(look.Frame);
    painter->drawRect(rowRect.adjusted(0, 0, -1, -1));
  }
  painter->setPen(Qt::black);
  for (int column = 0; column < model_.columnCount(); ++column) {
    // Each cell is built from the column's position in the viewport, so it follows scrolling and
    // resized columns.
    QRect cell(columnViewportPosition(column), option.rect.top(), columnWidth(column),
               option.rect.height());
    if (column == fcSource) {
      const QRect box = CheckBoxRect(cell);
      // Antialiasing off and the box shrunk by one pixel keep the 2-pixel square sharp and inside
      // the box.
      painter->setRenderHint(QPainter::Antialiasing, false);
      painter->setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      painter->drawRect(box.adjusted(1, 1, -1, -1));
      if (model_.Checked(row)) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        const auto tick = CheckTick(box);
        painter->drawPolyline(tick.data(), static_cast<int>(tick.size()));
      }
      painter->setPen(Qt::black);
      // The text starts right of the box, so the path never runs under it.
      cell.setLeft(box.right() + 1);
    }
    // DeviceMark's sign picks the mark: positive a tick, negative a cross, zero nothing.
    if (column == fcProgress && model_.DeviceMark(row) != 0) {
      // The device check of the row's output: a green tick when it fits, a red cross when not
      // (the cell's tooltip says why).
      const int side = std::max(6, cell.height() - 8);
      const QRect mark(cell.left() + 4, cell.top() + (cell.height() - side) / 2, side, side);
      painter->setRenderHint(QPainter::Antialiasing, true);
      if (model_.DeviceMark(row) > 0) {
        painter->setPen(QPen(QColor(0, 140, 0), 2));
        const auto tick = CheckTick(mark);
        painter->drawPolyline(tick.data(), static_cast<int>(tick.size()));
      } else {
        painter->setPen(QPen(QColor(200, 0, 0), 2));
        painter->drawLine(mark.topLeft(), mark.bottomRight());
        painter->drawLine(mark.topRight(), mark.bottomLeft());
      }
      painter->setPen(Qt::black);
      cell.setLeft(mark.right() + 1);
    }
    // 3 pixels of padding on each side of the text.
    const QRect label = cell.adjusted(3, 0, -3, 0);
    // Files of one folder differ in their names: a path gives up its folders first.
    const QString text =
        column == fcSource || column == fcDestination
            ? ShortenedPath(model_.Text(row, column), painter->fontMetrics(), label.width())
            : painter->fontMetrics().elidedText(model_.Text(row, column), textElideMode(),
                                                label.width());
    painter->drawText(label, static_cast<int>(FilesColumn(column).Alignment), text);
  }
  // Restoring undoes the pen and antialiasing changes before the next row.
  painter->restore();
}

void TFileList::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    const QRect cell = visualRect(model_.index(index.row(), fcSource));
    // The hit area is the box grown 2 pixels on each side; the toggle happens before the base
    // handling, so the click still selects the row.
    if (CheckBoxRect(cell).adjusted(-2, -2, 2, 2).contains(event->position().toPoint())) {
      model_.SetChecked(index.row(), !model_.Checked(index.row()));
    }
  }
  QTreeView::mousePressEvent(event);
  // Every press reports a row, -1 outside the rows.
  emit rowClicked(index.isValid() ? index.row() : -1);
}

void TFileList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  // Handled after the base class so the double-clicked row is already selected.
  if (event->button() == Qt::LeftButton && SelectedRow() >= 0) emit rowActivated(SelectedRow());
}

void TFileList::keyPressEvent(QKeyEvent* event) {
  const int row = currentIndex().isValid() ? currentIndex().row() : -1;
  switch (event->key()) {
    // Delete, Enter and Space return without reaching the base class, so Space toggles the check
    // instead of changing the selection.
    case Qt::Key_Delete:
      emit deletePressed();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (row >= 0) emit rowActivated(row);
      return;
    case Qt::Key_Space:
      if (row >= 0) model_.SetChecked(row, !model_.Checked(row));
      return;
    default:
      break;
  }
  QTreeView::keyPressEvent(event);
  // After a navigation key the new current row is reported as a click.
  if (currentIndex().isValid()) emit rowClicked(currentIndex().row());
}

void TFileList::dragEnterEvent(QDragEnterEvent* event) {
  // Drags are accepted only when they carry at least one local file.
  if (!LocalFiles(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TFileList::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TFileList::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalFiles(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Paths may include folders; the main window decides what to add.
  emit filesDropped(paths);
}

}  // namespace marten
