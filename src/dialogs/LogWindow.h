// The log window: the lines the program and its libraries logged in this run, each with who
// spoke (a task and its file, the player, the adding of files), so that a failed row or a
// refused file can be looked into. Not modal; kept for the whole run by the main window.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace marten {

class TfrmLog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 5000;

  explicit TfrmLog(QWidget* parent = nullptr);

  // One line, "origin: text" when the origin is named, warnings and errors in their colours;
  // the oldest go past kMaxLines. level: a TLogLevel. GUI thread.
  void AddLine(const QString& origin, const QString& text, int level);
  // Shows the window in front, scrolled to the newest line.
  void ShowLog();

  QPlainTextEdit* mmoLog;
  QPushButton* btnCopy;
  QPushButton* btnClear;
  QPushButton* btnClose;
};

}  // namespace marten
