/*
 * Qt implementations of the program's message boxes, file dialogs and desktop actions. Message
 * boxes stand centred over the active or first visible top-level window. File dialogs remember the
 * folder of the last chosen file and match patterns whatever the case. Desktop actions go to
 * freedesktop D-Bus services when the bus has them registered or activatable, without waiting for
 * the answer; a refused call or a missing service falls back to xdg-open or Qt's desktop services,
 * a tray message or a window alert, with failures logged and passed to the given fallbacks.
 */
#include "app/QtServices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>

#include "app/Artwork.h"
#include "codec/CodecLogger.h"

namespace marten {

namespace {

// miNone, and any value outside the listed ones, gives a box without an icon.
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
  // The watcher hangs under the application object until the answer arrives and then deletes
  // itself; what is captured as a pointer, and every caller here passes a string literal.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), qApp);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [what, onError](QDBusPendingCallWatcher* call) {
                     // Only an error answer calls onError; a successful reply is dropped.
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
  // The active window comes first; otherwise the first visible parentless top-level window in the
  // order topLevelWidgets gives, or null when none qualifies.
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
    // Creates the native window now, so that windowHandle exists and can take the transient
    // parent.
    box.winId();
    if (box.windowHandle() && owner->windowHandle()) {
      box.windowHandle()->setTransientParent(owner->windowHandle());
    }
    // Sized first so that rect is final; the move then puts the box's centre on the centre of the
    // owner's frame.
    box.adjustSize();
    box.move(owner->frameGeometry().center() - box.rect().center());
  }
  // A Yes/No box defaults to No, so Enter alone never confirms; every other button set shows a
  // single Ok.
  if (message.Buttons == mbYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  // Any result of exec other than the three listed buttons gives maNone.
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

// Each letter that has two cases becomes a bracket pair, so "*.mp4" becomes "*.[mM][pP]4"; digits,
// symbols and caseless letters stay as they are.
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
    // After the rewrite, patterns that came out equal, such as "*.*" given twice, appear only
    // once.
    patterns.removeDuplicates();
    // Each line reads "Description (patterns)", for example "Video (*.[mM][pP]4 *)".
    lines << filter.Description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                 QLatin1Char(')');
  }
  return lines;
}

QStringList QuotedFileNames(const QString& text, const QString& folder) {
  QStringList names;
  // Text without any quote gives no names, which leaves the choice to the dialog's own handling.
  if (!text.contains(QLatin1Char('"'))) return names;
  // The quotes only separate the names: a quote lost at either end (the dialog's completion
  // takes the first one as the name is typed) still leaves every name whole.
  for (const QString& part : text.split(QLatin1Char('"'))) {
    const QString name = part.trimmed();
    if (name.isEmpty()) continue;
    // Splitting "\"a.mp4\" \"b.mp4\"" gives "", "a.mp4", " ", "b.mp4" and ""; blank parts are
    // skipped, and relative names are resolved in the dialog's current folder.
    names << (QFileInfo(name).isAbsolute() ? name : QDir(folder).absoluteFilePath(name));
  }
  return names;
}

namespace {

// Qt's own dialog takes typed names only as far as the type list shows them (it goes by the
// list's selection): here every quoted name of an existing file is taken, whatever the list shows.
class TAddFilesDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // The quoted names the dialog was accepted with; empty when it was accepted otherwise.
  const QStringList& Typed() const { return typed_; }

  void accept() override {
    typed_.clear();
    // The line edit is looked up by its object name; when none is found, Qt's own accept decides
    // alone.
    if (const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      QStringList typed = QuotedFileNames(edit->text(), directory().absolutePath());
      const bool allFiles = std::all_of(
          typed.begin(), typed.end(), [](const QString& name) { return QFileInfo(name).isFile(); });
      // Only when every quoted name is an existing file does the dialog close with them, through
      // QDialog::accept, which skips QFileDialog's own checks.
      if (!typed.isEmpty() && allFiles) {
        typed_ = typed;
        QDialog::accept();
        return;
      }
    }
    // Anything else, a name that is not there among them, as Qt's dialog has it.
    QFileDialog::accept();
  }

 private:
  QStringList typed_;
};

}  // namespace

QStringList TQtDialogService::OpenFiles(QWidget* parent, const QString& caption,
                                        const std::vector<TFileFilter>& filters) {
  // The descriptions name their types already; the case patterns would only clutter the list.
  TAddFilesDialog dialog(parent, caption, lastFolder_,
                         QtNameFilters(filters).join(QStringLiteral(";;")));
  // Several files may be picked, and each of them must exist.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // On cancel the result is empty and lastFolder_ is kept.
  if (dialog.exec() != QDialog::Accepted) return {};
  // Typed names take precedence over the dialog's selection.
  const QStringList files = dialog.Typed().isEmpty() ? dialog.selectedFiles() : dialog.Typed();
  // The next dialog opens in the folder of the first chosen file.
  if (!files.isEmpty()) lastFolder_ = QFileInfo(files.front()).absolutePath();
  return files;
}

QString TQtDialogService::OpenFile(QWidget* parent, const QString& caption,
                                   const std::vector<TFileFilter>& filters) {
  // A single file through Qt's static dialog, with the same filter list and the same folder
  // memory.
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

  // A fallback given by the owner takes the notice alone; otherwise it is logged and shown as a
  // tray message or, without a tray, as an alert on the program's window.
  void Show(const QString& summary, const QString& body) {
    if (Fallback) {
      Fallback(summary, body);
      return;
    }
    CodecLogFmt(nullptr, llInfo, "%s: %s", summary.toUtf8().constData(), body.toUtf8().constData());
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
      // The tray icon is made once and kept, then shown again for each message.
      if (!Tray) Tray = std::make_unique<QSystemTrayIcon>(ApplicationIcon());
      Tray->show();
      Tray->showMessage(summary, body, ApplicationIcon());
    } else if (QWidget* window = ProgramWindow()) {
      QApplication::alert(window);
    }
  }
};

// Without fallbacks, failures to open are only logged and notices go to the tray or an alert.
TQtDesktopService::TQtDesktopService() : TQtDesktopService(TDesktopFallbacks{}) {}

// A place that nothing could open becomes a warning box with UnopenedText; messages is captured by
// reference and must outlive this service.
TQtDesktopService::TQtDesktopService(TMessageService& messages)
    : TQtDesktopService(TDesktopFallbacks{{}, {}, [&messages](const QString& place, bool folder) {
                                            messages.Warning(
                                                UnopenedText(place, folder).toStdString());
                                          }}) {}

// Runs xdg-open when it is found on the PATH; otherwise Qt's desktop services open the URL, and
// failed runs at once when they refuse.
void OpenWithDesktop(const QUrl& url, std::function<void()> failed) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(url)) failed();
    return;
  }
  // Owned by the application until it ends; a browser it started in the foreground outlives it.
  auto* process = new QProcess(qApp);
  process->setProgram(opener);
  // Local files are passed as paths and other URLs as text.
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [process, failed](int code, QProcess::ExitStatus status) {
                     // A nonzero exit code or a crash counts as a failure.
                     if (status != QProcess::NormalExit || code != 0) failed();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, failed](QProcess::ProcessError error) {
                     // Only a failed start is handled here, since finished does not come then; a
                     // crash is left to finished, so failed runs once for it.
                     if (error != QProcess::FailedToStart) return;
                     failed();
                     process->deleteLater();
                   });
  process->start();
}

// Words the text for a folder, for a local path that starts with "/", or else for a web address.
QString UnopenedText(const QString& place, bool folder) {
  if (folder) {
    return QStringLiteral(
               "Nothing on this desktop could open the folder\n%1\n\n"
               "Open it with a file manager of your choice.")
        .arg(place);
  }
  if (place.startsWith(QLatin1Char('/'))) {
    return QStringLiteral("Nothing on this desktop could open the file\n%1").arg(place);
  }
  return QStringLiteral(
             "No web browser could open the page\n%1\n\n"
             "Copy the address into a browser of your choice.")
      .arg(place);
}

TQtDesktopService::TQtDesktopService(TDesktopFallbacks fallbacks)
    : fallbacks_(std::move(fallbacks)), notice_(std::make_shared<TNotice>()) {
  // Without a given opener, OpenWithDesktop is used.
  if (!fallbacks_.OpenUrl) fallbacks_.OpenUrl = OpenWithDesktop;
  notice_->Fallback = fallbacks_.Notice;
}

TQtDesktopService::~TQtDesktopService() = default;

void TQtDesktopService::OpenFolder(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  // Captures copies rather than this, so it can still run from a late D-Bus answer.
  auto openByDefault = [open = fallbacks_.OpenUrl, unopened = fallbacks_.Unopened, url, path] {
    open(url, [unopened, path] {
      CodecLogFmt(nullptr, llWarning, "No file manager could show %s", path.toUtf8().constData());
      if (unopened) unopened(path, true);
    });
  };
  const QDBusConnection bus = QDBusConnection::sessionBus();
  // The file manager service is asked first; a refused call or a missing service falls back to the
  // default opener.
  if (DBusServiceAvailable(bus, kFileManager)) {
    SendLogged(bus, ShowFolderMessage(path), "file manager request", openByDefault);
  } else {
    openByDefault();
  }
}

void TQtDesktopService::OpenUrl(const QUrl& url) {
  fallbacks_.OpenUrl(url, [unopened = fallbacks_.Unopened, url] {
    const QString place = url.isLocalFile() ? url.toLocalFile() : url.toString();
    CodecLogFmt(nullptr, llWarning, "Nothing could open %s", place.toUtf8().constData());
    // Only a local path that is an existing directory is reported as a folder.
    if (unopened) unopened(place, url.isLocalFile() && QFileInfo(place).isDir());
  });
}

void TQtDesktopService::Notify(const QString& summary, const QString& body) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!DBusServiceAvailable(bus, kNotifications)) {
    notice_->Show(summary, body);
    return;
  }
  // The notice is shared with the callback, so a late refusal can still show it by the fallback
  // way.
  SendLogged(bus, NotificationMessage(summary, body), "notification",
             [notice = notice_, summary, body] { notice->Show(summary, body); });
}

void TQtDesktopService::PowerOff() {
  // No fallback is given: a refused power-off is only logged.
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
  // Notify's arguments: the application name, 0 for a new notification instead of a replacement,
  // the icon, summary, body, no actions, the hints and -1 for the server's default timeout.
  message << QGuiApplication::applicationDisplayName() << 0u << program << summary << body
          << QStringList() << hints << -1;
  return message;
}

bool DBusServiceAvailable(const QDBusConnection& bus, const QString& name) {
  if (!bus.isConnected()) return false;
  if (const QDBusConnectionInterface* daemon = bus.interface()) {
    // Registered now, or listed below as activatable, so that the bus would start it for the call;
    // both checks wait for the bus's answer.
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
  // False asks for no interactive authorization.
  message << false;
  return message;
}

}  // namespace marten
