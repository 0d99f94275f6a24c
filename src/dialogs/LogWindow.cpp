/*
 * Shows the run's log lines in a read-only, non-wrapping, fixed-width text view that keeps at most
 * kMaxLines lines and drops the oldest. AddLine appends a coloured line at the document's end and
 * scrolls only when the user is already at the bottom. ShowLog brings the window forward at the
 * newest line. Copy All puts the whole text on the clipboard and Clear empties it.
 */
#include "dialogs/LogWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "codec/CodecLogger.h"

namespace marten {

TfrmLog::TfrmLog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLog"));
  setWindowTitle(QStringLiteral("Log"));
  setModal(false);
  mmoLog = new QPlainTextEdit(this);
  mmoLog->setObjectName(QStringLiteral("mmoLog"));
  mmoLog->setReadOnly(true);
  // Each line is one block, because AddLine starts a block per line. With 5000 lines, the next one
  // removes the first.
  mmoLog->setMaximumBlockCount(kMaxLines);
  mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  mmoLog->setAccessibleName(QStringLiteral("Log lines"));
  mmoLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  btnCopy = new QPushButton(QStringLiteral("C&opy All"), this);
  btnCopy->setObjectName(QStringLiteral("btnCopy"));
  btnClear = new QPushButton(QStringLiteral("C&lear"), this);
  btnClear->setObjectName(QStringLiteral("btnClear"));
  btnClose = new QPushButton(QStringLiteral("&Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setDefault(true);
  connect(btnCopy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(mmoLog->toPlainText()); });
  connect(btnClear, &QPushButton::clicked, mmoLog, &QPlainTextEdit::clear);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnCopy);
  buttons->addWidget(btnClear);
  buttons->addStretch();
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mmoLog, 1);
  layout->addLayout(buttons);
  resize(720, 360);
}

void TfrmLog::AddLine(const QString& origin, const QString& text, int level) {
  const QString line = origin.isEmpty() ? text : origin + QStringLiteral(": ") + text;
  QTextCharFormat format;
  // Levels up to llError are bold dark red and llWarning is brown. Other levels keep the default
  // format.
  if (level <= llError) {
    format.setForeground(QColor(0xB0, 0x00, 0x20));
    format.setFontWeight(QFont::Bold);
  } else if (level == llWarning) {
    format.setForeground(QColor(0x8A, 0x4B, 0x00));
  }
  // Appended at the end whatever the user has selected meanwhile.
  QTextCursor end(mmoLog->document());
  end.movePosition(QTextCursor::End);
  // No block is started for the first line, so the view has no empty line at the top.
  if (!mmoLog->document()->isEmpty()) end.insertBlock();
  end.insertText(line, format);
  // Follows new lines only while the slider is not held and is within 2 steps of the end. A user
  // reading older lines is not moved.
  if (!mmoLog->verticalScrollBar()->isSliderDown() &&
      mmoLog->verticalScrollBar()->value() >= mmoLog->verticalScrollBar()->maximum() - 2) {
    mmoLog->verticalScrollBar()->setValue(mmoLog->verticalScrollBar()->maximum());
  }
}

void TfrmLog::ShowLog() {
  show();
  raise();
  activateWindow();
  mmoLog->verticalScrollBar()->setValue(mmoLog->verticalScrollBar()->maximum());
}

}  // namespace marten
