#include "app/QtServices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "codec/CodecLogger.h"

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

// Sends without waiting; the answer, when it is an error, goes to the log.
void SendLogged(const QDBusConnection& bus, const QDBusMessage& message, const char* what) {
  if (!bus.isConnected()) {
    CodecLogFmt(nullptr, llInfo, "No D-Bus connection for the %s", what);
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), qApp);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [what](QDBusPendingCallWatcher* call) {
                     if (call->isError()) {
                       CodecLogFmt(nullptr, llWarning, "The %s was refused: %s", what,
                                   call->error().message().toUtf8().constData());
                     }
                     call->deleteLater();
                   });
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

void TQtDesktopService::Notify(const QString& summary, const QString& body) {
  SendLogged(QDBusConnection::sessionBus(), NotificationMessage(summary, body), "notification");
}

void TQtDesktopService::PowerOff() {
  SendLogged(QDBusConnection::systemBus(), PowerOffMessage(), "power-off request");
}

QDBusMessage NotificationMessage(const QString& summary, const QString& body) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  const QString program = QStringLiteral("marten-video-converter");
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), program);
  message << QGuiApplication::applicationDisplayName() << 0u << program << summary << body
          << QStringList() << hints << -1;
  return message;
}

QDBusMessage PowerOffMessage() {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
  message << false;
  return message;
}

}  // namespace marten
