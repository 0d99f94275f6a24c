#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <fstream>

#include "app/AboutBox.h"
#include "app/Artwork.h"
#include "app/QtServices.h"
#include "app/Splash.h"
#include "app/StartUp.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

TEST(FilesFromArguments, FilesAreMadeAbsoluteAndOptionsLeftOut) {
  const QString cwd = QDir::currentPath();
  const QStringList files = FilesFromArguments(
      {QStringLiteral("marten-video-converter"), QStringLiteral("a.avi"),
       QStringLiteral("--verbose"), QStringLiteral("/v/b c.mkv"), QStringLiteral("-"),
       QStringLiteral("file:///v/d%20e.mp4"), QStringLiteral("--"), QStringLiteral("-odd.avi"),
       QStringLiteral("x/../y.wav"), QStringLiteral("file:y.mp4")});
  EXPECT_EQ(files,
            (QStringList{cwd + QStringLiteral("/a.avi"), QStringLiteral("/v/b c.mkv"),
                         QStringLiteral("/v/d e.mp4"), cwd + QStringLiteral("/-odd.avi"),
                         cwd + QStringLiteral("/y.wav"), cwd + QStringLiteral("/file:y.mp4")}));
  EXPECT_TRUE(FilesFromArguments({QStringLiteral("marten-video-converter")}).isEmpty());
}

TEST(QtNameFilters, PatternsMatchEitherLetterCase) {
  EXPECT_EQ(CaseInsensitivePattern(QStringLiteral("*.M4V")), QStringLiteral("*.[mM]4[vV]"));
  const QStringList lines =
      QtNameFilters({{QStringLiteral("Audio"), {QStringLiteral("*.OGG"), QStringLiteral("*.ogg")}},
                     {QStringLiteral("All files (*.*)"), {QStringLiteral("*.*")}}});
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Audio (*.[oO][gG][gG])"),
                                QStringLiteral("All files (*.*) (*)")}));
}

class StartUpTest : public test::TGuiTest {};

TEST_F(StartUpTest, GlobalObjectPointsAtTheConfigFolderAndCopiesTheDeliveredFiles) {
  TGlobalObject global;
  InitGlobalObject(global);
  EXPECT_EQ(global.SettingsFile(), Config.File("martenridadidudavodi.ini"));
  EXPECT_EQ(global.FormatFile(), Config.File("martenvideoformat.ini"));
  EXPECT_TRUE(test::FileExists(global.SettingsFile()));
  EXPECT_TRUE(test::FileExists(global.FormatFile()));
  EXPECT_EQ(global.ProductTitle(), "Marten Video Converter");
  EXPECT_EQ(global.VersionText(), " ver 3.30 ");
  EXPECT_FALSE(global.HomeUrl().empty());
  EXPECT_FALSE(global.HelpUrl().empty());
}

TEST_F(StartUpTest, SplashKeepsItsBuiltInPictureWithoutASkinFile) {
  test::TEnvGuard data("MARTEN_DATA_DIR", Home.Path());
  QWidget main;
  auto* cover = new TfrmCover(&main);
  EXPECT_EQ(cover->Picture().size(), QSize(399, 239));
  cover->ShowCover();
  EXPECT_EQ(cover->size(), QSize(399, 239));
  // The window manager keeps it above the main window that comes up after it.
  EXPECT_TRUE(cover->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(cover->windowFlags().testFlag(Qt::FramelessWindowHint));
  test::SaveScreenshot(cover, QStringLiteral("splash"));
  cover->close();
}

TEST_F(StartUpTest, SplashTakesTheSkinPictureAndSizesItselfToIt) {
  test::TEnvGuard data("MARTEN_DATA_DIR", Home.Path());
  QDir().mkpath(QString::fromStdString(Home.File("skin")));
  QImage skin(120, 80, QImage::Format_RGB32);
  skin.fill(Qt::darkGreen);
  ASSERT_TRUE(skin.save(QString::fromStdString(Home.File("skin/videocover.jpg"))));
  QWidget main;
  auto* cover = new TfrmCover(&main);
  cover->ShowCover();
  EXPECT_EQ(cover->size(), QSize(120, 80));
  cover->close();
}

TEST_F(StartUpTest, SplashClosesAtTheFirstTickAtWhichTheMainWindowShows) {
  QWidget main;
  QPointer<TfrmCover> cover = new TfrmCover(&main);
  cover->ShowCover();
  EXPECT_EQ(cover->Timer().interval(), 2000);
  EXPECT_TRUE(cover->Timer().isActive());
  cover->Tick();  // main window not showing yet
  ASSERT_TRUE(cover);
  EXPECT_TRUE(cover->isVisible());
  main.show();
  EXPECT_TRUE(cover->isVisible());  // only a tick closes it
  cover->Tick();
  EXPECT_TRUE(test::WaitUntil([&] { return cover.isNull(); }));  // freed when closed
}

TEST_F(StartUpTest, AboutBoxShowsTitleVersionAndOpensTheHomePage) {
  Global.SetVersionText(" 0.101 ");
  QWidget owner;
  TfrmAbout about(Global, Scripted.Desktop, &owner);
  about.show();
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(about.size(), QSize(340, 187));
  EXPECT_EQ(about.lblAppNameVer->text(), QStringLiteral("Marten Video Converter 0.101"));
  EXPECT_EQ(about.btnOk->text(), QStringLiteral("&Ok"));
  test::SaveScreenshot(&about, QStringLiteral("about"));
  emit about.lblHome->linkActivated(QString::fromStdString(Global.HomeUrl()));
  ASSERT_EQ(Scripted.Desktop.Urls.size(), 1);
  EXPECT_EQ(Scripted.Desktop.Urls.front(), QUrl(QString::fromStdString(Global.HomeUrl())));
  QTest::mouseClick(about.btnOk, Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
}

TEST_F(StartUpTest, ArtworkHasTheSizesTheWindowsDrawWith) {
  for (int group = 0; group < 28; ++group) {
    const QPixmap icon = GroupIcon(group);
    EXPECT_EQ(icon.size(), QSize(20, 20));
    EXPECT_FALSE(icon.toImage().allGray()) << group;
  }
  EXPECT_EQ(GroupGlyph(0).size(), QSize(20, 20));
  EXPECT_NE(GroupGlyph(0).toImage(), GroupGlyph(1).toImage());
  EXPECT_EQ(SplashPicture().size(), QSize(399, 239));
  // The delivered empty-list picture is there and readable.
  const QImage background(QStringLiteral(MARTEN_SOURCE_DATA_DIR "/skin/lvBack.bmp"));
  EXPECT_FALSE(background.isNull());
}

// The program itself: it starts on the offscreen platform, shows its main window and keeps
// running until it is ended.
TEST_F(StartUpTest, ProgramStartsAndShowsItsMainWindow) {
  const std::string log = Home.File("start.log");
  const std::string command =
      "MARTEN_LOG_STDERR=1 QT_QPA_PLATFORM=offscreen timeout -s TERM 20 " +
      test::ShellQuote(MARTEN_PROGRAM) + " 2>" + test::ShellQuote(log) + " & pid=$!; " +
      "for i in $(seq 200); do grep -q 'Main window shown' " + test::ShellQuote(log) +
      " && break; sleep 0.05; done; kill $pid; wait $pid; grep -q 'Main window shown' " +
      test::ShellQuote(log);
  EXPECT_EQ(test::RunCommand(command), 0) << test::ReadFile(log);
  EXPECT_TRUE(test::FileExists(Config.File("martenridadidudavodi.ini")));
}

}  // namespace
}  // namespace marten
