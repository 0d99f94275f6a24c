// The file list as the crop and trim windows see it: its rows' job records and its selection.
#pragma once

#include "editing/EditedRows.h"
#include "mainwindow/FileList.h"
#include "mainwindow/FilesModel.h"

namespace marten {

class TEditedListRows final : public TEditedRows {
 public:
  TEditedListRows(TFilesModel& files, TFileList& list) : files_(files), list_(list) {}

  int RowCount() const override { return files_.Count(); }
  int SelectedRow() const override { return list_.SelectedRow(); }
  void SelectRow(int row) override { list_.SelectRow(row); }
  TlvFilesRecord* Record(int row) const override { return files_.Record(row); }
  void SetTrimmedText(int row, const QString& text) override { files_.SetTrimmedText(row, text); }

 private:
  TFilesModel& files_;
  TFileList& list_;
};

}  // namespace marten
