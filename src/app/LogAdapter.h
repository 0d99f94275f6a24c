// Brings the log sink's lines to the GUI thread without making the logging thread wait: each
// line is posted as a copy and emitted there.
#pragma once

#include <QObject>
#include <QString>

#include "app/GuiPoster.h"

namespace marten {

class TLogAdapter : public QObject {
  Q_OBJECT

 public:
  // Becomes the sink's handler (delivery in the logging thread). GUI thread.
  explicit TLogAdapter(QObject* parent = nullptr);
  // Gives the sink back its default handling.
  ~TLogAdapter() override;

 signals:
  // level: a TLogLevel; origin: who spoke (a task and its file, a component), or empty.
  void line(int level, const QString& origin, const QString& text);

 private:
  TGuiPoster poster_{this};
};

}  // namespace marten
