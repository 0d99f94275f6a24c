#include "editing/WindowParts.h"

#include "editing/TrackBar2.h"

namespace marten {

TTrackBar2* PlayerBar(const char* name, const QString& accessibleName, int max, QWidget* parent,
                      QObject* eventFilter) {
  auto* bar = Named(new TTrackBar2(parent), name);
  bar->setAccessibleName(accessibleName);
  bar->SetThumbSize(14);
  bar->SetTickStyle(tiUserDrawn);
  bar->SetTrackSize(6);
  bar->SetMax(max);
  bar->installEventFilter(eventFilter);
  return bar;
}

}  // namespace marten
