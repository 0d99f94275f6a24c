// Small makers shared by the editing windows, which build their controls by hand at the
// positions of their design.
#pragma once

#include <QLatin1String>

class QObject;
class QString;
class QWidget;

namespace marten {

class TTrackBar2;

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// A flat seek or volume bar under a player's picture, running from 0 to max; the window
// filters its events to tell a drag from a click.
TTrackBar2* PlayerBar(const char* name, const QString& accessibleName, int max, QWidget* parent,
                      QObject* eventFilter);

}  // namespace marten
