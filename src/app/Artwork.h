// The program's pictures, drawn by the program itself: the splash picture, the device icons of
// the profile groups, the expand/collapse glyphs, the empty list's hint, the window icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace marten {

constexpr int kSplashWidth = 399;
constexpr int kSplashHeight = 239;
constexpr int kChooserIconSize = 20;

// The built-in splash picture, 399 x 239.
QImage SplashPicture();
// The 20 x 20 icon of a profile group (0..27); a plain device for other indexes.
QPixmap GroupIcon(int group);
// The 20 x 20 expand/collapse glyph: 0 collapsed ("+"), 1 expanded ("-").
QPixmap GroupGlyph(int index);
// The hint drawn in the empty file list (the delivered skin/lvBack.bmp is made from it).
QImage ListBackgroundPicture();
enum class TToolIcon { Add, Remove, Clear, Settings, Edit, Start };
// The 32 x 32 icons of the main window's tool buttons.
QIcon ToolIcon(TToolIcon kind);

// The window icon.
QIcon ApplicationIcon();

// A file of the delivered skin folder: <data folder>/skin/<name>.
QString SkinFile(const QString& name);

}  // namespace marten
