// What the windows ask of the desktop, behind small interfaces: message boxes (the core's
// TMessageService), file dialogs, the folder chooser, opening folders or web pages, desktop
// notifications and powering off. The program uses the Qt implementations (QtServices.h), the
// tests scripted ones (ScriptedServices.h) that record what was asked and give prepared answers.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "profiles/MessageService.h"

class QWidget;

namespace marten {

// One entry of an open dialog's file type list.
struct TFileFilter {
  QString Description;
  QStringList Patterns;  // "*.avi"
};

class TDialogService {
 public:
  virtual ~TDialogService() = default;
  // An open dialog with multiple selection of existing files in a resizable frame; the chosen
  // paths in the dialog's order, empty when cancelled. Main thread, modal.
  virtual QStringList OpenFiles(QWidget* parent, const QString& caption,
                                const std::vector<TFileFilter>& filters) = 0;
  // The same for one existing file; empty when cancelled.
  virtual QString OpenFile(QWidget* parent, const QString& caption,
                           const std::vector<TFileFilter>& filters) = 0;
};

class TFolderChooser {
 public:
  virtual ~TFolderChooser() = default;
  // Shows the folder chooser modally over owner, opened on current (the folder in use); the
  // chosen folder, empty when cancelled or refused. Main thread.
  virtual QString Choose(QWidget* owner, const QString& current) = 0;
};

class TDesktopService {
 public:
  virtual ~TDesktopService() = default;
  // Opens a folder in the file manager, or a web page or file in its default application. The
  // outcome is not reported back. Main thread.
  virtual void OpenFolder(const QString& path) = 0;
  virtual void OpenUrl(const QUrl& url) = 0;
  // A desktop notification; nothing happens when the session has no notification server. Main
  // thread, never waits for the desktop.
  virtual void Notify(const QString& summary, const QString& body) = 0;
  // Asks the system to power off now, without asking the user; a refusal is only logged. Main
  // thread, never waits for the system.
  virtual void PowerOff() = 0;
};

// The services a window is given; none is owned.
struct TServices {
  TMessageService& Messages;
  TDialogService& Dialogs;
  TFolderChooser& Folders;
  TDesktopService& Desktop;
};

}  // namespace marten
