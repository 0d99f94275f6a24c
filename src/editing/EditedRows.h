// What the crop and trim windows see of the main window's file list: the rows' job records, the
// selection, and the "Trimmed Length" column the trim window rewrites. GUI thread only.
#pragma once

#include <QString>

#include "jobrecord/FilesRecord.h"

namespace marten {

class TEditedRows {
 public:
  virtual ~TEditedRows() = default;
  virtual int RowCount() const = 0;
  // -1 when no row is selected.
  virtual int SelectedRow() const = 0;
  // Selects the row alone and gives it the focus.
  virtual void SelectRow(int row) = 0;
  // Null for a row that does not exist.
  virtual TlvFilesRecord* Record(int row) const = 0;
  virtual void SetTrimmedText(int row, const QString& text) = 0;
};

}  // namespace marten
