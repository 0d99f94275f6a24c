#include "app/QtServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace marten {

namespace {

QMessageBox::Icon BoxIcon(TMessageIcon icon) {
  switch (icon) {
    case miInformation:
      return QMessageBox::Information;
    case miWarning:
      return QMessageBox::Warning;
    case miError:
      return QMessageBox::Critical;
    case miQuestion:
      return QMessageBox::Question;
    case miNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

TMessageAnswer TQtMessageService::Show(const TMessage& message) {
  QMessageBox box(BoxIcon(message.Icon), QString::fromStdString(message.Title),
                  QString::fromStdString(message.Text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  if (message.Buttons == mbYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  switch (box.exec()) {
    case QMessageBox::Yes:
      return maYes;
    case QMessageBox::No:
      return maNo;
    case QMessageBox::Ok:
      return maOk;
    default:
      return maNone;
  }
}

QString CaseInsensitivePattern(const QString& pattern) {
  QString result;
  for (const QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper()) {
      result += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    } else {
      result += c;
    }
  }
  return result;
}

QStringList QtNameFilters(const std::vector<TFileFilter>& filters) {
  QStringList lines;
  for (const TFileFilter& filter : filters) {
    QStringList patterns;
    for (const QString& pattern : filter.Patterns) {
      // "*.*" means every file, also those without a point.
      patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*")
                                                   : CaseInsensitivePattern(pattern));
    }
    patterns.removeDuplicates();
    lines << filter.Description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                 QLatin1Char(')');
  }
  return lines;
}

QStringList TQtDialogService::OpenFiles(QWidget* parent, const QString& caption,
                                        const std::vector<TFileFilter>& filters) {
  // The descriptions name their types already; the case patterns would only clutter the list.
  const QStringList files = QFileDialog::getOpenFileNames(
      parent, caption, lastFolder_, QtNameFilters(filters).join(QStringLiteral(";;")), nullptr,
      QFileDialog::HideNameFilterDetails);
  if (!files.isEmpty()) lastFolder_ = QFileInfo(files.front()).absolutePath();
  return files;
}

void TQtDesktopService::OpenFolder(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TQtDesktopService::OpenUrl(const QUrl& url) {
  QDesktopServices::openUrl(url);
}

}  // namespace marten
