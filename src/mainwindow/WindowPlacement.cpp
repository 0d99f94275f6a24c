#include "mainwindow/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "codec/CodecUtils.h"
#include "mainwindow/FileList.h"
#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"
#include "profiles/TextValues.h"

namespace marten {

namespace {

constexpr const char* kSection = "frmMain";
// Widths outside these are no user's choice but a damaged file.
constexpr int kMinColumnWidth = 8;
constexpr int kMaxColumnWidth = 10000;
constexpr int kMaxWindowSide = 100000;
// How much of the title bar must lie on a screen for the user to reach it.
constexpr int kGrabWidth = 100;
constexpr int kGrabHeight = 24;

std::vector<int> ParseWidths(const std::string& text) {
  std::vector<int> widths;
  for (const std::string& part : SplitChoiceList(text)) {
    const auto width = ParseInteger(part);
    if (!width || *width < kMinColumnWidth || *width > kMaxColumnWidth) return {};
    widths.push_back(*width);
  }
  return widths;
}

std::string JoinWidths(const std::vector<int>& widths) {
  std::string text;
  for (int width : widths) {
    if (!text.empty()) text += ',';
    text += std::to_string(width);
  }
  return text;
}

QList<QRect> AvailableScreens() {
  QList<QRect> screens;
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    screens << primary->availableGeometry();
  }
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
  }
  return screens;
}

}  // namespace

std::string WindowPlacementFile(const TGlobalObject& global) {
  return (std::filesystem::path(global.SettingsFile()).parent_path() / "window.ini").string();
}

std::optional<TWindowPlacement> ReadWindowPlacement(const std::string& file) {
  const TIniFile ini(file);
  const int width = ini.ReadInteger(kSection, "Width", 0);
  const int height = ini.ReadInteger(kSection, "Height", 0);
  const int left = ini.ReadInteger(kSection, "Left", 0);
  const int top = ini.ReadInteger(kSection, "Top", 0);
  if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide ||
      std::abs(left) > kMaxWindowSide || std::abs(top) > kMaxWindowSide) {
    return std::nullopt;
  }
  TWindowPlacement placement;
  placement.Normal = QRect(left, top, width, height);
  placement.Maximized = ini.ReadBool(kSection, "Maximized", false);
  placement.ColumnWidths = ParseWidths(ini.ReadString(kSection, "ColumnWidths", ""));
  return placement;
}

bool WriteWindowPlacement(const std::string& file, const TWindowPlacement& placement) {
  const QRect& r = placement.Normal;
  return TIniFile(file).WriteValues({
      {kSection, "Left", std::to_string(r.x())},
      {kSection, "Top", std::to_string(r.y())},
      {kSection, "Width", std::to_string(r.width())},
      {kSection, "Height", std::to_string(r.height())},
      {kSection, "Maximized", placement.Maximized ? "1" : "0"},
      {kSection, "ColumnWidths", JoinWidths(placement.ColumnWidths)},
  });
}

QRect PlaceOnScreens(const QRect& saved, const QList<QRect>& screens, const QSize& minimum) {
  if (screens.isEmpty()) return saved;
  const QRect titleBar(saved.left(), saved.top(), saved.width(), kGrabHeight);
  for (const QRect& screen : screens) {
    const QRect reachable = screen.intersected(titleBar);
    if (reachable.width() >= std::min(kGrabWidth, saved.width()) &&
        reachable.height() >= std::min(kGrabHeight, saved.height()) &&
        saved.width() <= screen.width() && saved.height() <= screen.height()) {
      return saved;
    }
  }
  QRect target = screens.front();
  qint64 bestArea = 0;
  for (const QRect& screen : screens) {
    const QRect common = screen.intersected(saved);
    const qint64 area = qint64(common.width()) * common.height();
    if (area > bestArea) {
      bestArea = area;
      target = screen;
    }
  }
  QRect placed(QPoint(), saved.size().boundedTo(target.size()).expandedTo(minimum));
  // Where it lay partly on the screen it keeps its place as far as it fits; else it is centred.
  if (bestArea > 0) {
    placed.moveTopLeft(saved.topLeft());
    placed.moveLeft(std::clamp(placed.left(), target.left(),
                               std::max(target.left(), target.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), target.top(),
                              std::max(target.top(), target.bottom() + 1 - placed.height())));
  } else {
    placed.moveCenter(target.center());
  }
  return placed;
}

TWindowMemory::TWindowMemory(std::string file, QWidget& window, TFileList& list)
    : QObject(&window), file_(std::move(file)), window_(window), list_(list) {}

void TWindowMemory::Restore() {
  const std::optional<TWindowPlacement> saved = ReadWindowPlacement(file_);
  const QList<QRect> screens = AvailableScreens();
  if (!saved) {
    if (!screens.isEmpty()) {
      // A screen smaller than the designed size gets a window that fits it.
      const QRect screen = screens.front();
      const QSize border = window_.frameGeometry().size() - window_.size();
      const QSize fitting =
          window_.size().boundedTo(screen.size() - border).expandedTo(window_.minimumSize());
      if (fitting != window_.size()) window_.resize(fitting);
      QRect frame = window_.frameGeometry();
      frame.moveCenter(screen.center());
      window_.move(frame.topLeft());
    }
    return;
  }
  list_.SetColumnWidths(saved->ColumnWidths);
  window_.setGeometry(PlaceOnScreens(saved->Normal, screens, window_.minimumSize()));
  if (saved->Maximized) window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
}

bool TWindowMemory::Save() const {
  TWindowPlacement placement;
  placement.Normal = window_.normalGeometry();
  if (!placement.Normal.isValid()) placement.Normal = window_.geometry();
  placement.Maximized = window_.isMaximized();
  placement.ColumnWidths = list_.ColumnWidths();
  return WriteWindowPlacement(file_, placement);
}

}  // namespace marten
