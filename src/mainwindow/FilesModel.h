// The rows of the file list: one job record per row with the texts of the five columns and the
// check box. Without rows the list has no columns at all (the plain view); the first row brings
// the five columns, removing the last takes them away again.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <vector>

#include "jobrecord/FilesRecord.h"

namespace marten {

enum TFilesColumn { fcSource, fcLength, fcTrimmedLength, fcDestination, fcProgress, fcCount };

struct TFilesColumnInfo {
  const char* Caption;
  int Width;
  Qt::Alignment Alignment;
};
const TFilesColumnInfo& FilesColumn(int column);

class TFilesModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TFilesModel(QObject* parent = nullptr);
  ~TFilesModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int Count() const { return static_cast<int>(rows_.size()); }
  // Appends a checked row for the record: caption = source path, length and trimmed length =
  // its seconds, destination = the file name of its proposed path. Gives the row.
  int Append(std::unique_ptr<TlvFilesRecord> record);
  void Remove(int row);
  void Clear();

  TlvFilesRecord* Record(int row) const;
  QString Caption(int row) const;
  QString Text(int row, int column) const;
  // A row whose caption is exactly path (same letter case).
  bool Contains(const QString& path) const;
  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  int CheckedCount() const;
  // Column texts the batch and the trim dialog rewrite.
  void SetProgressText(int row, const QString& text);
  void SetTrimmedText(int row, const QString& text);
  // The result of the device check of the row's last output: a mark in the progress cell,
  // with the check's text as its tooltip.
  void SetDeviceMark(int row, bool fits, const QString& text);
  void ClearDeviceMark(int row);
  // 1 fits, -1 does not fit, 0 not checked.
  int DeviceMark(int row) const { return Valid(row) ? rows_[static_cast<size_t>(row)].Mark : 0; }
  // The output a batch gives the row: its record's DestFile and the column's file name.
  void SetDestination(int row, const std::string& path);
  // What the last batch says of the row (why it failed, what a cancel left): shown in the tooltip
  // of every cell, under the cell's own text; empty takes it away.
  void SetNote(int row, const QString& note);
  QString Note(int row) const;

 private:
  struct TRow {
    std::unique_ptr<TlvFilesRecord> Record;
    QString Texts[fcCount];
    QString Note;
    bool Checked = true;
    int Mark = 0;  // see DeviceMark
    QString MarkText;
  };
  bool Valid(int row) const { return row >= 0 && row < Count(); }
  void SetText(int row, int column, const QString& text);

  std::vector<TRow> rows_;
  bool columns_ = false;
};

}  // namespace marten
