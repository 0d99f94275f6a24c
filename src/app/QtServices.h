// The services of the running program: Qt message boxes, Qt's open dialog and the desktop's
// default applications (xdg-open through QDesktopServices).
#pragma once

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
};

// "Description (*.avi *.AVI ...)" lines for a Qt file dialog; patterns match either letter case,
// as the extensions of files from other systems come in both.
QStringList QtNameFilters(const std::vector<TFileFilter>& filters);
// "*.avi" -> "*.[aA][vV][iI]".
QString CaseInsensitivePattern(const QString& pattern);

}  // namespace marten
