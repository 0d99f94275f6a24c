// The main window's place between runs: its position, size and maximized state and the widths
// of the file list's columns, kept in "window.ini" beside the settings file. The place is the
// machine's, not the user's conversion settings, so it lives in a file of its own.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace marten {

class TFileList;
class TGlobalObject;

struct TWindowPlacement {
  QRect Normal;  // the window's client area when it is neither maximized nor minimized
  bool Maximized = false;
  std::vector<int> ColumnWidths;  // one per column of the file list
};

// "window.ini" in the folder of the settings file.
std::string WindowPlacementFile(const TGlobalObject& global);
// None when the file, its section or a usable size is missing.
std::optional<TWindowPlacement> ReadWindowPlacement(const std::string& file);
// One replace of the file, so a crash never leaves it half written.
bool WriteWindowPlacement(const std::string& file, const TWindowPlacement& placement);

// Where a window last at `saved` goes on the screens there are now (their available areas, the
// primary first): as it was when its title bar can still be reached on one of them, else moved
// onto the screen it overlaps most (the primary when none), shrunk to fit that screen but not
// below `minimum`. A screen taken away or made smaller since never leaves the window out of reach.
QRect PlaceOnScreens(const QRect& saved, const QList<QRect>& screens, const QSize& minimum);

// Restores and saves the placement of a window and its file list. Main thread.
class TWindowMemory : public QObject {
  Q_OBJECT

 public:
  TWindowMemory(std::string file, QWidget& window, TFileList& list);

  // Puts the window where it was, or in the middle of the primary screen the first time; the
  // list takes its column widths. Called once, when the window is first shown.
  void Restore();
  // Writes the window's current placement.
  bool Save() const;

 private:
  std::string file_;
  QWidget& window_;
  TFileList& list_;
};

}  // namespace marten
