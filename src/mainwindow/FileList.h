// The file list lvFIles: a checkable report of the rows of TFilesModel, drawn by the program
// (alternating rows, selection colours, its own check box), a plain view with the hint picture
// skin/lvBack.bmp while empty. It takes dropped files and folders, and reports keys and mouse
// gestures to the main window, which decides what they do.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QTreeView>
#include <array>
#include <vector>

#include "mainwindow/FilesModel.h"

namespace marten {

// How one row is painted.
struct TRowLook {
  QColor Fill;
  QColor Frame;  // invalid: no frame
};
// Odd rows (from 0) RGB E2 E6 F6, others white; a selected row B9 CC EC framed 7A A0 DA while it
// has the focus, else E5 EC F8 framed 98 B5 E2.
TRowLook RowLook(int row, bool selected, bool focused);
// The check box square of a row whose rectangle is `row`, and its tick.
QRect CheckBoxRect(const QRect& row);
std::array<QPoint, 3> CheckTick(const QRect& box);
// A path shortened to `width` keeping its file name: the folders give way first (elided from the
// left, "…der/name.avi"); a name too long on its own is elided in the middle.
QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width);

class TFileList : public QTreeView {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 20;

  explicit TFileList(TFilesModel& model, QWidget* parent = nullptr);

  TFilesModel& Files() const { return model_; }
  // The column's width, widened when its caption needs more (a large font).
  int ColumnWidth(int column) const;
  // Widths the user chose (last run's); the report view takes them whenever it appears. An
  // empty or short list leaves the other columns at their own widths.
  void SetColumnWidths(const std::vector<int>& widths);
  // The widths now: as shown in the report view, else as it will show them.
  std::vector<int> ColumnWidths() const;
  // The selected row, -1 when none.
  int SelectedRow() const;
  // Selects the row and makes it the current (focused) one; -1 clears the selection.
  void SelectRow(int row);

 signals:
  void filesDropped(const QStringList& paths);
  void deletePressed();
  void rowActivated(int row);  // Enter on a row, or a double click with a row selected
  void rowClicked(int row);    // any click on the list; -1 outside the rows

 protected:
  void paintEvent(QPaintEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void UpdateView();
  int ShownWidth(int column) const;

  TFilesModel& model_;
  std::vector<int> chosenWidths_;  // 0: the column's own width
  bool applyingWidths_ = false;
};

}  // namespace marten
