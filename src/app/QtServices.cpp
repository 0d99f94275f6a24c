#include "app/QtServices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QWindow>

#include "app/Artwork.h"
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

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

// Sends without waiting; the answer, when it is an error, goes to the log and to onError.
void SendLogged(const QDBusConnection& bus, const QDBusMessage& message, const char* what,
                std::function<void()> onError = {}) {
  if (!bus.isConnected()) {
    CodecLogFmt(nullptr, llInfo, "No D-Bus connection for the %s", what);
    if (onError) onError();
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), qApp);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [what, onError](QDBusPendingCallWatcher* call) {
                     if (call->isError()) {
                       CodecLogFmt(nullptr, llWarning, "The %s was refused: %s", what,
                                   call->error().message().toUtf8().constData());
                       if (onError) onError();
                     }
                     call->deleteLater();
                   });
}

// A window a box may stand over: shown, and not one that goes by itself (the splash).
bool CanOwnBox(const QWidget* w) {
  return w && w->isVisible() && w->windowType() != Qt::SplashScreen &&
         !w->testAttribute(Qt::WA_DeleteOnClose);
}

QWidget* ProgramWindow() {
  if (QWidget* active = QApplication::activeWindow(); CanOwnBox(active)) return active;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (CanOwnBox(top) && !top->parentWidget()) return top;
  }
  return nullptr;
}

}  // namespace

TMessageAnswer TQtMessageService::Show(const TMessage& message) {
  // The box has no parent: a parent freed while the box waits (a window closing meanwhile, as
  // the splash does at its tick) would free the box under its own exec. It stands over the
  // program's window as that window's transient and is application modal.
  QMessageBox box(BoxIcon(message.Icon), QString::fromStdString(message.Title),
                  QString::fromStdString(message.Text), QMessageBox::NoButton);
  if (QWidget* owner = ProgramWindow()) {
    box.winId();
    if (box.windowHandle() && owner->windowHandle()) {
      box.windowHandle()->setTransientParent(owner->windowHandle());
    }
    box.adjustSize();
    box.move(owner->frameGeometry().center() - box.rect().center());
  }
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

QString TQtDialogService::OpenFile(QWidget* parent, const QString& caption,
                                   const std::vector<TFileFilter>& filters) {
  const QString file = QFileDialog::getOpenFileName(
      parent, caption, lastFolder_, QtNameFilters(filters).join(QStringLiteral(";;")), nullptr,
      QFileDialog::HideNameFilterDetails);
  if (!file.isEmpty()) lastFolder_ = QFileInfo(file).absolutePath();
  return file;
}

// The way a notification goes when no notification server takes it. GUI thread.
struct TQtDesktopService::TNotice {
  std::function<void(const QString&, const QString&)> Fallback;
  std::unique_ptr<QSystemTrayIcon> Tray;  // made for the first tray message

  void Show(const QString& summary, const QString& body) {
    if (Fallback) {
      Fallback(summary, body);
      return;
    }
    CodecLogFmt(nullptr, llInfo, "%s: %s", summary.toUtf8().constData(), body.toUtf8().constData());
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
      if (!Tray) Tray = std::make_unique<QSystemTrayIcon>(ApplicationIcon());
      Tray->show();
      Tray->showMessage(summary, body, ApplicationIcon());
    } else if (QWidget* window = ProgramWindow()) {
      QApplication::alert(window);
    }
  }
};

TQtDesktopService::TQtDesktopService() : TQtDesktopService(TDesktopFallbacks{}) {}

TQtDesktopService::TQtDesktopService(TDesktopFallbacks fallbacks)
    : fallbacks_(std::move(fallbacks)), notice_(std::make_shared<TNotice>()) {
  if (!fallbacks_.OpenUrl) {
    fallbacks_.OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  }
  notice_->Fallback = fallbacks_.Notice;
}

TQtDesktopService::~TQtDesktopService() = default;

void TQtDesktopService::OpenFolder(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  auto openByDefault = [open = fallbacks_.OpenUrl, url] {
    if (!open(url)) {
      CodecLogFmt(nullptr, llWarning, "No file manager could show %s",
                  url.toLocalFile().toUtf8().constData());
    }
  };
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (DBusServiceAvailable(bus, kFileManager)) {
    SendLogged(bus, ShowFolderMessage(path), "file manager request", openByDefault);
  } else {
    openByDefault();
  }
}

void TQtDesktopService::OpenUrl(const QUrl& url) {
  if (!fallbacks_.OpenUrl(url)) {
    CodecLogFmt(nullptr, llWarning, "Nothing could open %s", url.toString().toUtf8().constData());
  }
}

void TQtDesktopService::Notify(const QString& summary, const QString& body) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!DBusServiceAvailable(bus, kNotifications)) {
    notice_->Show(summary, body);
    return;
  }
  SendLogged(bus, NotificationMessage(summary, body), "notification",
             [notice = notice_, summary, body] { notice->Show(summary, body); });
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

bool DBusServiceAvailable(const QDBusConnection& bus, const QString& name) {
  if (!bus.isConnected()) return false;
  if (const QDBusConnectionInterface* daemon = bus.interface()) {
    if (daemon->isServiceRegistered(name).value()) return true;
  }
  const QDBusReply<QStringList> activatable = bus.call(QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
  return activatable.isValid() && activatable.value().contains(name);
}

QDBusMessage ShowFolderMessage(const QString& path) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(kFileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                     kFileManager, QStringLiteral("ShowFolders"));
  // URIs, so a space is "%20".
  message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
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
