// The small flat buttons under a player's picture (play, pause, stop, ...), alike in the
// preview pane, the crop window and the trim window.
#pragma once

#include <QStyle>

class QString;
class QToolButton;
class QWidget;

namespace marten {

// A 20 x 20 auto-raised button with the style's icon; hint is its tool tip and accessible name.
QToolButton* PlayerButton(const char* name, const QString& hint, QStyle::StandardPixmap icon,
                          QWidget* parent);

}  // namespace marten
