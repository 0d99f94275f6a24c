/*
 * Holds the file list's rows for a Qt table view. Each row owns a job record and keeps the display
 * texts of the five columns, a check state, a note and a device-check mark. Append, Remove and
 * Clear change rows_ only between the matching begin and end calls, so attached views stay in
 * step. The setters emit dataChanged for just the cells and roles they touch. The columns_ flag
 * makes columnCount report zero until the first row arrives, and the insertion and removal of
 * columns is announced around that flag.
 */
#include "mainwindow/FilesModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace marten {

namespace {

// One entry per TFilesColumn value, in enum order: caption, width and alignment. The array size
// fcCount keeps this table and the enum the same length.
const TFilesColumnInfo kColumns[fcCount] = {
    {"Source", 140, Qt::AlignLeft | Qt::AlignVCenter},
    {"Length", 65, Qt::AlignRight | Qt::AlignVCenter},
    {"Trimmed Length", 90, Qt::AlignRight | Qt::AlignVCenter},
    {"Destination File", 120, Qt::AlignLeft | Qt::AlignVCenter},
    {"Progress", 60, Qt::AlignCenter},
};

}  // namespace

// There is no range check: column must be from 0 to fcCount - 1.
const TFilesColumnInfo& FilesColumn(int column) {
  return kColumns[column];
}

TFilesModel::TFilesModel(QObject* parent) : QAbstractTableModel(parent) {}
TFilesModel::~TFilesModel() = default;

int TFilesModel::rowCount(const QModelIndex& parent) const {
  // As a flat table, only the invisible root has rows; any valid parent has none.
  return parent.isValid() ? 0 : Count();
}

int TFilesModel::columnCount(const QModelIndex& parent) const {
  // Reports zero columns while columns_ is false, that is before the first Append, after the last
  // Remove, or after a Clear.
  return parent.isValid() || !columns_ ? 0 : fcCount;
}

QVariant TFilesModel::data(const QModelIndex& index, int role) const {
  // An out-of-range row gives an empty QVariant instead of reading past rows_.
  if (!index.isValid() || !Valid(index.row())) return {};
  const TRow& row = rows_[index.row()];
  // The icon and the mark's tooltip replace the progress cell's usual content only when a device
  // check has set Mark to 1 or -1.
  const bool marked = index.column() == fcProgress && row.Mark != 0;
  switch (role) {
    case Qt::DecorationRole:
      if (!marked) return {};
      // A Mark of 1 gives the apply icon; -1 gives the warning icon.
      return QApplication::style()->standardIcon(row.Mark > 0 ? QStyle::SP_DialogApplyButton
                                                              : QStyle::SP_MessageBoxWarning);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return row.Texts[index.column()];
    case Qt::ToolTipRole: {
      // The cells show names only; the tooltip gives the whole path.
      QString tip = marked                            ? row.MarkText
                    : index.column() == fcDestination ? QString::fromStdString(row.Record->DestFile)
                                                      : row.Texts[index.column()];
      // The note goes under the cell's tip, with a newline only when the tip has text. For
      // example, tip "a.mp4" and note "failed" give "a.mp4\nfailed", while an empty tip gives just
      // "failed".
      if (!row.Note.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + row.Note;
      return tip;
    }
    case Qt::CheckStateRole:
      // Only the source column carries a check box, matching flags().
      if (index.column() == fcSource) return row.Checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      return static_cast<int>(kColumns[index.column()].Alignment);
    default:
      return {};
  }
}

bool TFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // The only edit accepted is a check-state change on the source column; every other edit is
  // refused.
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != fcSource) return false;
  // SetChecked checks the row and emits dataChanged only when the state actually flips.
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

QVariant TFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and sections outside the five columns give nothing.
  if (orientation != Qt::Horizontal || section < 0 || section >= fcCount) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kColumns[section].Caption);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(kColumns[section].Alignment);
  return {};
}

Qt::ItemFlags TFilesModel::flags(const QModelIndex& index) const {
  // The root index accepts drops, so a drop on the view's empty area, where there is no item, is
  // still taken.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == fcSource) f |= Qt::ItemIsUserCheckable;
  return f;
}

int TFilesModel::Append(std::unique_ptr<TlvFilesRecord> record) {
  // The columns are announced before the first row, so the view already has columns when that row
  // is inserted.
  if (!columns_) {
    beginInsertColumns({}, 0, fcCount - 1);
    columns_ = true;
    endInsertColumns();
  }
  const int row = Count();
  TRow r;
  // Length and trimmed length start with the same text. For example, a DurationSec of 125 shows
  // "125" in both until SetTrimmedText rewrites the trimmed one.
  const QString seconds = QString::number(record->DurationSec);
  r.Texts[fcSource] = QString::fromStdString(record->SourceFile);
  r.Texts[fcLength] = seconds;
  r.Texts[fcTrimmedLength] = seconds;
  // The cell shows only the file name; the full DestFile stays in the record for the tooltip.
  r.Texts[fcDestination] = QFileInfo(QString::fromStdString(record->DestFile)).fileName();
  // The row takes ownership of the record. After the move record is null, which is why its fields
  // are read above first.
  r.Record = std::move(record);
  // The new row goes at the end, at an index equal to the old count.
  beginInsertRows({}, row, row);
  rows_.push_back(std::move(r));
  endInsertRows();
  return row;
}

void TFilesModel::Remove(int row) {
  if (!Valid(row)) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  // Removing the last row also takes the columns away, announced as a separate removal after the
  // row's.
  if (rows_.empty() && columns_) {
    beginRemoveColumns({}, 0, fcCount - 1);
    columns_ = false;
    endRemoveColumns();
  }
}

void TFilesModel::Clear() {
  // A reset drops rows and columns at once, so no separate column removal is announced.
  beginResetModel();
  rows_.clear();
  columns_ = false;
  endResetModel();
}

TlvFilesRecord* TFilesModel::Record(int row) const {
  // The pointer stays owned by the row and dangles once that row is removed or the model is
  // cleared.
  return Valid(row) ? rows_[row].Record.get() : nullptr;
}

QString TFilesModel::Caption(int row) const {
  return Text(row, fcSource);
}

QString TFilesModel::Text(int row, int column) const {
  if (!Valid(row) || column < 0 || column >= fcCount) return {};
  return rows_[row].Texts[column];
}

bool TFilesModel::Contains(const QString& path) const {
  for (const TRow& row : rows_) {
    // A linear scan over every row's source text, which Append fills with the full source path.
    if (row.Texts[fcSource] == path) return true;
  }
  return false;
}

bool TFilesModel::Checked(int row) const {
  return Valid(row) && rows_[row].Checked;
}

void TFilesModel::SetChecked(int row, bool checked) {
  // If the state is unchanged, no signal is sent.
  if (!Valid(row) || rows_[row].Checked == checked) return;
  rows_[row].Checked = checked;
  const QModelIndex cell = index(row, fcSource);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

int TFilesModel::CheckedCount() const {
  int count = 0;
  for (const TRow& row : rows_) count += row.Checked ? 1 : 0;
  return count;
}

void TFilesModel::SetText(int row, int column, const QString& text) {
  if (!Valid(row)) return;
  // There is no column range check here; callers pass one of the fcCount columns.
  rows_[row].Texts[column] = text;
  // Without columns there is no index to report, so the text is stored without a signal.
  if (!columns_) return;
  const QModelIndex cell = index(row, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void TFilesModel::SetProgressText(int row, const QString& text) {
  SetText(row, fcProgress, text);
}

void TFilesModel::SetDeviceMark(int row, bool fits, const QString& text) {
  if (!Valid(row)) return;
  // The mark is overwritten on every call, even with the same value, so the signal is always
  // emitted.
  rows_[static_cast<size_t>(row)].Mark = fits ? 1 : -1;
  rows_[static_cast<size_t>(row)].MarkText = text;
  if (!columns_) return;
  const QModelIndex cell = index(row, fcProgress);
  emit dataChanged(cell, cell, {Qt::DecorationRole, Qt::ToolTipRole});
}

void TFilesModel::ClearDeviceMark(int row) {
  // An unmarked row has nothing to clear and sends no signal.
  if (!Valid(row) || rows_[static_cast<size_t>(row)].Mark == 0) return;
  rows_[static_cast<size_t>(row)].Mark = 0;
  rows_[static_cast<size_t>(row)].MarkText.clear();
  if (!columns_) return;
  const QModelIndex cell = index(row, fcProgress);
  emit dataChanged(cell, cell, {Qt::DecorationRole, Qt::ToolTipRole});
}

void TFilesModel::SetTrimmedText(int row, const QString& text) {
  SetText(row, fcTrimmedLength, text);
}

void TFilesModel::SetDestination(int row, const std::string& path) {
  if (!Valid(row)) return;
  // The record is updated before the column text, so the destination cell's tooltip (which reads
  // DestFile) and the shown name agree.
  rows_[static_cast<size_t>(row)].Record->DestFile = path;
  SetText(row, fcDestination, QFileInfo(QString::fromStdString(path)).fileName());
}

void TFilesModel::SetNote(int row, const QString& note) {
  if (!Valid(row) || rows_[row].Note == note) return;
  rows_[row].Note = note;
  if (!columns_) return;
  // Because the note appears in every cell's tooltip, the whole row from column 0 to fcCount - 1
  // is reported.
  emit dataChanged(index(row, 0), index(row, fcCount - 1), {Qt::ToolTipRole});
}

QString TFilesModel::Note(int row) const {
  return Valid(row) ? rows_[row].Note : QString();
}

}  // namespace marten
