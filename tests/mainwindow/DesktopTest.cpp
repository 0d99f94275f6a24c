// The main window on the desktops users have: two screens, a HiDPI screen, a dark palette. Each
// fixture needs the screen set-up its ctest entry gives (tests/mainwindow/CMakeLists.txt) and
// skips without it.
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <cmath>

#include "MainWindowTestSupport.h"
#include "dialogs/ProfileChooser.h"
#include "mainwindow/OutputFolderBox.h"
#include "mainwindow/WindowPlacement.h"

namespace marten {
namespace {

using test::TMainWindowTest;

class TwoScreensTest : public TMainWindowTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::screens().size() != 2) GTEST_SKIP() << "needs the two-screen set-up";
  }
  std::string PlacementFile() const { return Config.File("window.ini"); }
  void CloseWindow() {
    Scripted.Messages.Answers = {maYes};
    ASSERT_TRUE(Window->close());
    Window.reset();
  }
};

TEST_F(TwoScreensTest, PositionSizeAndColumnWidthsComeBackInTheNextRun) {
  // The first run: the designed size in the middle of the primary screen.
  TfrmMain& first = Open();
  const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(first.size(), QSize(TfrmMain::kClientWidth, TfrmMain::kClientHeight));
  EXPECT_LE((first.frameGeometry().center() - primary.center()).manhattanLength(), 2);

  AddThroughDialog({Clip("clip.avi")});
  first.setGeometry(2000, 120, 1100, 720);  // moved to the second screen and made larger
  List().header()->resizeSection(fcSource, 333);
  List().header()->resizeSection(fcDestination, 180);
  CloseWindow();
  const auto saved = ReadWindowPlacement(PlacementFile());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Normal, QRect(2000, 120, 1100, 720));
  EXPECT_FALSE(saved->Maximized);

  TfrmMain& second = Open();
  EXPECT_EQ(second.geometry(), QRect(2000, 120, 1100, 720));
  EXPECT_EQ(second.screen(), QGuiApplication::screens().at(1));
  // The list is empty, so without columns; the first file brings them at the user's widths.
  AddThroughDialog({Clip("clip.avi")});
  EXPECT_EQ(List().columnWidth(fcSource), 333);
  EXPECT_EQ(List().columnWidth(fcDestination), 180);
  EXPECT_EQ(List().columnWidth(fcLength), List().ColumnWidth(fcLength));
  test::SaveScreenshot(&second, QStringLiteral("mainwindow-remembered"));

  // Maximized, it comes back maximized and still knows its normal place.
  second.showMaximized();
  ASSERT_TRUE(test::WaitUntil([&] { return second.isMaximized(); }));
  CloseWindow();
  TfrmMain& third = Open();
  EXPECT_TRUE(test::WaitUntil([&] { return third.isMaximized(); }));
  EXPECT_EQ(ReadWindowPlacement(PlacementFile())->Normal, QRect(2000, 120, 1100, 720));
}

TEST_F(TwoScreensTest, AWindowLeftOnAScreenThatIsGoneComesBack) {
  // Last run's window sat on a third screen, right of these two.
  test::WriteFile(PlacementFile(), "[frmMain]\nLeft=3400\nTop=200\nWidth=1000\nHeight=650\n");
  TfrmMain& w = Open();
  EXPECT_EQ(w.size(), QSize(1000, 650));
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(w.geometry()));
}

class HiDpiTest : public TMainWindowTest {
 protected:
  void SetUp() override {
    if (qApp->devicePixelRatio() != 2) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
  }
};

TEST_F(HiDpiTest, TheWindowScalesAsAWhole) {
  TfrmMain& w = Open();
  AddThroughDialog({Clip("clip.avi"), Clip("second clip.avi")});
  // Logical sizes stay those of a normal screen: the 800x600 test screen is 400x300 at twice the
  // pixels, so the window takes its smallest size, never less; the picture has twice the pixels.
  EXPECT_EQ(w.size(), w.minimumSize());
  EXPECT_LT(w.width(), TfrmMain::kClientWidth);
  const QPixmap picture = w.grab();
  EXPECT_EQ(picture.devicePixelRatio(), 2.0);
  EXPECT_EQ(picture.size(), w.size() * 2);
  // Everything laid out fits: no control is squeezed below what it asks for.
  for (QWidget* child : w.findChildren<QWidget*>()) {
    const bool fixed = child->minimumWidth() == child->maximumWidth();
    if (!child->isVisible() || fixed ||
        child->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) {
      continue;
    }
    EXPECT_GE(child->width(), child->minimumSizeHint().width())
        << child->objectName().toStdString();
  }
  // The icons have drawings for the doubled pixels, so they are not blown up blurred.
  const QPixmap start = w.btnStart->icon().pixmap(QSize(32, 32), 2.0);
  EXPECT_EQ(start.size(), QSize(64, 64));
  test::SaveScreenshot(&w, QStringLiteral("mainwindow-hidpi"));
}

}  // namespace
}  // namespace marten

namespace marten {
namespace {

// What a dark desktop theme hands the application.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  return dark;
}

class DarkPaletteTest : public TMainWindowTest {
 protected:
  void SetUp() override {
    light_ = QApplication::palette();
    QApplication::setPalette(DarkPalette());
  }
  void TearDown() override { QApplication::setPalette(light_); }
  QPalette light_;
};

// The contrast of two colours as the web's accessibility rules count it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a) + 0.05;
  const double lb = luminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

TEST_F(DarkPaletteTest, TheWindowFollowsADarkDesktopAndItsOwnFieldsStayReadable) {
  TfrmMain& w = Open();
  AddThroughDialog({Clip("clip.avi"), Clip("second clip.avi")});
  EXPECT_EQ(w.palette().color(QPalette::Window), DarkPalette().color(QPalette::Window));
  EXPECT_EQ(w.btnOptions->palette().color(QPalette::ButtonText),
            DarkPalette().color(QPalette::ButtonText));
  // Fields with their own light fill carry a dark text.
  for (QWidget* field : std::initializer_list<QWidget*>{w.Chooser().edt1, w.Chooser().lst1,
                                                        w.FolderBox().edDirectory, w.lvFIles}) {
    const QPalette& pal = field->palette();
    EXPECT_GE(Contrast(pal.color(QPalette::Base), pal.color(QPalette::Text)), 7.0)
        << field->objectName().toStdString();
  }
  test::SaveScreenshot(&w, QStringLiteral("mainwindow-dark"));
  w.Chooser().ShowList();
  test::SaveScreenshot(&w, QStringLiteral("mainwindow-dark-chooser"));
}

}  // namespace
}  // namespace marten
