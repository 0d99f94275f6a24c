// The services of the running program: Qt message boxes, Qt's open dialog, the desktop's
// default applications (xdg-open through QDesktopServices), freedesktop notifications and
// systemd-logind's power-off over D-Bus.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <functional>
#include <memory>

#include "app/Services.h"

namespace marten {

class TQtMessageService : public TMessageService {
 public:
  TMessageAnswer Show(const TMessage& message) override;
};

class TQtDialogService : public TDialogService {
 public:
  QStringList OpenFiles(QWidget* parent, const QString& caption,
                        const std::vector<TFileFilter>& filters) override;
  QString OpenFile(QWidget* parent, const QString& caption,
                   const std::vector<TFileFilter>& filters) override;

 private:
  QString lastFolder_;  // the next dialog starts where the last one ended
};

// What the desktop service does when the session's own services are not there.
struct TDesktopFallbacks {
  // Opens a folder or a page in its default application (xdg-open); calls failed, now or once
  // the opener has ended, when nothing could open it. GUI thread.
  std::function<void(const QUrl&, std::function<void()> failed)> OpenUrl;
  // Shows a notification some other way; empty: a tray message where there is a tray, else
  // the window manager is asked to draw attention to the program's window.
  std::function<void(const QString& summary, const QString& body)> Notice;
  // Tells the user that nothing opened the folder (a path) or the page (an address), so that
  // they can go there themselves; empty: only logged. GUI thread.
  std::function<void(const QString& place, bool folder)> Unopened;
};

// The default opener: xdg-open, watched until it ends (it fails when the desktop has no
// application for the address); without xdg-open, Qt's own way.
void OpenWithDesktop(const QUrl& url, std::function<void()> failed);
// "Nothing on this desktop could open the folder ..." with what to do instead.
QString UnopenedText(const QString& place, bool folder);

class TQtDesktopService : public TDesktopService {
 public:
  TQtDesktopService();
  // A place nothing could open is named in a warning box of messages.
  explicit TQtDesktopService(TMessageService& messages);
  explicit TQtDesktopService(TDesktopFallbacks fallbacks);
  ~TQtDesktopService() override;

  // Through the file manager's freedesktop service (org.freedesktop.FileManager1), which shows
  // the folder in a window of the running file manager; without one, or when it refuses, the
  // folder's default application.
  void OpenFolder(const QString& path) override;
  void OpenUrl(const QUrl& url) override;
  // Through the session's notification server, sent without waiting for the answer; without
  // one, or when it refuses, the fallback notice.
  void Notify(const QString& summary, const QString& body) override;
  void PowerOff() override;

 private:
  struct TNotice;

  TDesktopFallbacks fallbacks_;
  // Shared with answers still on their way, which may come after this service has gone.
  std::shared_ptr<TNotice> notice_;
};

// Whether a service of that name runs on the bus or would be started by it.
bool DBusServiceAvailable(const QDBusConnection& bus, const QString& name);
// org.freedesktop.FileManager1.ShowFolders for one folder.
QDBusMessage ShowFolderMessage(const QString& path);

// org.freedesktop.Notifications.Notify on the session bus, shown as the program's.
QDBusMessage NotificationMessage(const QString& summary, const QString& body);
// org.freedesktop.login1.Manager.PowerOff on the system bus, without asking for a password (the
// user is not expected to be there when a batch ends).
QDBusMessage PowerOffMessage();

// The names typed into a file dialog's name box as "first" "second" ..., each made absolute
// against folder; empty when the text has no quote.
QStringList QuotedFileNames(const QString& text, const QString& folder);

// "Description (*.avi *.AVI ...)" lines for a Qt file dialog; patterns match either letter case,
// as the extensions of files from other systems come in both.
QStringList QtNameFilters(const std::vector<TFileFilter>& filters);
// "*.avi" -> "*.[aA][vV][iI]".
QString CaseInsensitivePattern(const QString& pattern);

}  // namespace marten
