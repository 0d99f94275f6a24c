// A file list for the editing windows: rows of job records, a selection and the texts the trim
// window writes into the "Trimmed Length" column.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editing/EditedRows.h"

namespace marten::test {

class TRowsFake : public TEditedRows {
 public:
  TlvFilesRecord& Add(const std::string& sourceFile) {
    Records.push_back(std::make_unique<TlvFilesRecord>());
    Records.back()->SourceFile = sourceFile;
    return *Records.back();
  }
  int RowCount() const override { return static_cast<int>(Records.size()); }
  int SelectedRow() const override { return Selected; }
  void SelectRow(int row) override { Selected = row; }
  TlvFilesRecord* Record(int row) const override {
    return row >= 0 && row < RowCount() ? Records[static_cast<size_t>(row)].get() : nullptr;
  }
  void SetTrimmedText(int row, const QString& text) override { Trimmed[row] = text.toStdString(); }

  std::vector<std::unique_ptr<TlvFilesRecord>> Records;
  int Selected = -1;
  std::map<int, std::string> Trimmed;
};

}  // namespace marten::test
