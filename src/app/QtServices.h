// The services of the running program: Qt message boxes, Qt's open dialog, the desktop's
// default applications (xdg-open through QDesktopServices), freedesktop notifications and
// systemd-logind's power-off over D-Bus.
#pragma once

#include <QDBusMessage>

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

 private:
  QString lastFolder_;  // the next dialog starts where the last one ended
};

class TQtDesktopService : public TDesktopService {
 public:
  void OpenFolder(const QString& path) override;
  void OpenUrl(const QUrl& url) override;
  // Sent without waiting for the answer; a refusal is logged.
  void Notify(const QString& summary, const QString& body) override;
  void PowerOff() override;
};

// org.freedesktop.Notifications.Notify on the session bus, shown as the program's.
QDBusMessage NotificationMessage(const QString& summary, const QString& body);
// org.freedesktop.login1.Manager.PowerOff on the system bus, without asking for a password (the
// user is not expected to be there when a batch ends).
QDBusMessage PowerOffMessage();

// "Description (*.avi *.AVI ...)" lines for a Qt file dialog; patterns match either letter case,
// as the extensions of files from other systems come in both.
QStringList QtNameFilters(const std::vector<TFileFilter>& filters);
// "*.avi" -> "*.[aA][vV][iI]".
QString CaseInsensitivePattern(const QString& pattern);

}  // namespace marten
