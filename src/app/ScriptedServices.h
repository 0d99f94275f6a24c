// Services that answer from a script instead of asking a person: every request is recorded, the
// answers are taken from queues (or from a callback that may look at the windows first). Used by
// the window tests and by anything that drives the windows without a screen.
#pragma once

#include <QList>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

#include "app/Services.h"

namespace marten {

class TScriptedMessages : public TMessageService {
 public:
  TMessageAnswer Show(const TMessage& message) override;

  std::vector<TMessage> Shown;
  // Yes/No answers in order; No when empty. OK boxes are answered with OK.
  std::deque<TMessageAnswer> Answers;
  // When set, answers every box instead of the queue (it may inspect the windows first).
  std::function<TMessageAnswer(const TMessage&)> Answerer;

  // The texts shown, in order.
  std::vector<std::string> Texts() const;
};

class TScriptedDialogs : public TDialogService {
 public:
  QStringList OpenFiles(QWidget* parent, const QString& caption,
                        const std::vector<TFileFilter>& filters) override;
  // Takes the first path of the next selection.
  QString OpenFile(QWidget* parent, const QString& caption,
                   const std::vector<TFileFilter>& filters) override;

  // One selection per dialog in order; an empty selection (or an empty queue) is a Cancel.
  std::deque<QStringList> Selections;
  int OpenCount = 0;
  QString LastCaption;
  std::vector<TFileFilter> LastFilters;
};

class TScriptedFolders : public TFolderChooser {
 public:
  QString Choose(QWidget* owner, const QString& current) override;

  std::deque<QString> Answers;  // empty queue: cancelled
  int ChooseCount = 0;
  QString LastCurrent;  // the folder the last chooser was opened on
};

class TScriptedDesktop : public TDesktopService {
 public:
  void OpenFolder(const QString& path) override { Folders << path; }
  void OpenUrl(const QUrl& url) override { Urls << url; }
  void Notify(const QString& summary, const QString& body) override {
    Notifications << summary + QLatin1Char('\n') + body;
  }
  void PowerOff() override { ++PowerOffs; }

  QStringList Folders;
  QList<QUrl> Urls;
  QStringList Notifications;  // summary and body, a line each
  int PowerOffs = 0;
};

// The four scripted services together, as TServices for a window.
struct TScriptedServices {
  TScriptedMessages Messages;
  TScriptedDialogs Dialogs;
  TScriptedFolders Folders;
  TScriptedDesktop Desktop;

  TServices Services() { return {Messages, Dialogs, Folders, Desktop}; }
};

}  // namespace marten
