#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "MainWindowTestSupport.h"
#include "app/AboutBox.h"
#include "dialogs/FileInformation.h"
#include "dialogs/Preferences.h"
#include "dialogs/ProfileChooser.h"
#include "editing/TrackBar2.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/OutputFolderBox.h"
#include "mainwindow/PreviewPane.h"

namespace marten {
namespace {

using test::TMainWindowTest;

QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* a : menu->actions())
    captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return captions;
}

TEST_F(TMainWindowTest, FirstRunWithoutSettingsFile) {
  ASSERT_FALSE(test::FileExists(Global.SettingsFile()));
  TfrmMain& w = Open();
  EXPECT_EQ(w.size(), QSize(914, 566));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Marten Video Converter"));
  EXPECT_EQ(w.lbl_appname->text().toStdString(),
            "Marten Video Converter" + TGlobalObject::FileVersionText());
  EXPECT_EQ(Global.VersionText(), TGlobalObject::FileVersionText());

  TPreviewPane& pane = w.Preview();
  EXPECT_EQ(pane.trcVolume->PositionL(), 0);
  EXPECT_EQ(pane.trcVolume->Min(), 0);
  EXPECT_EQ(pane.trcVolume->Max(), 128);
  EXPECT_FALSE(pane.Muted());
  EXPECT_TRUE(pane.imgbtnPlay->isEnabled());
  for (QToolButton* b :
       {pane.imgbtnPause, pane.imgbtnStop, pane.imgbtnSnap, pane.imgbtnPre, pane.imgbtnNext}) {
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  }
  EXPECT_FALSE(pane.trcPreview->isEnabled());
  EXPECT_EQ(pane.lblTime->text(), QStringLiteral("00:00:00"));

  // Neither the videos folder nor anything else exists yet: both folders fall back, saved.
  const TIniFile ini = Settings();
  EXPECT_EQ(ini.ReadString("settings", "OutPutDir", ""), FallbackFolder());
  EXPECT_EQ(ini.ReadString("settings", "SnapOutPutDir", ""), FallbackFolder());
  EXPECT_EQ(w.FolderBox().edDirectory->text(), QString::fromStdString(FallbackFolder()));
  EXPECT_TRUE(w.FolderBox().edDirectory->isReadOnly());

  EXPECT_EQ(w.Chooser().Model().Lines().size(), 28u);
  EXPECT_EQ(w.Chooser().edt1->text(), QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)"));
  EXPECT_FALSE(w.Chooser().ListVisible());
  EXPECT_EQ(w.cbOutputFormat->count(), 133);
  EXPECT_EQ(w.cbOutputFormat->currentIndex(), 0);

  EXPECT_TRUE(w.lvFIles->isHeaderHidden());  // the plain view while empty
  EXPECT_FALSE(w.btnStart->isEnabled());
  EXPECT_FALSE(w.btnRemove->isEnabled());
  for (QWidget* hidden : std::initializer_list<QWidget*>{w.btnStop, w.btnPause, w.btnResume,
                                                         w.mmoLog, w.cbOutputFormat}) {
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
  test::SaveScreenshot(&w, QStringLiteral("mainwindow-fresh"));
}

TEST_F(TMainWindowTest, VolumeAndMuteFromTheSettings) {
  const struct {
    const char* volume;
    const char* mute;
    int bar;
    bool muted;
  } cases[] = {
      {"200", "1", 64, true}, {"-1", "0", 64, false}, {"128", "2", 128, false},
      {"0", "1", 0, true},    {"77", "x", 77, false},
  };
  for (const auto& c : cases) {
    WriteSettings(std::string("[settings]\nvolume=") + c.volume + "\nmute=" + c.mute + "\n");
    Open();
    EXPECT_EQ(Window->Preview().trcVolume->PositionL(), c.bar) << c.volume;
    EXPECT_EQ(Window->Preview().Muted(), c.muted) << c.mute;
    EXPECT_EQ(Window->DEDadiru().AudioVolume(), c.bar);
    // Showing a stored value writes nothing back.
    EXPECT_EQ(Settings().ReadString("settings", "volume", ""), c.volume);
    Window.reset();
  }
}

TEST_F(TMainWindowTest, VolumeBarFollowsThePointerAndIsStoredWhenReleased) {
  TfrmMain& w = Open();
  TTrackBar2& bar = *w.Preview().trcVolume;
  const int y = bar.height() / 2;
  auto move = [&](int x) {
    QMouseEvent event(QEvent::MouseMove, QPointF(x, y), bar.mapToGlobal(QPointF(x, y)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &event);
  };
  // The 83-pixel bar less half the 39-pixel mute picture spans 0..128.
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(30, y));
  const struct {
    int x;
    int position;
  } steps[] = {{30, 60}, {10, 20}, {63, 128}, {80, 128}, {-5, 0}, {49, 99}};
  for (const auto& step : steps) {
    move(step.x);
    EXPECT_EQ(bar.PositionL(), step.position) << step.x;
    EXPECT_EQ(w.DEDadiru().AudioVolume(), step.position) << step.x;
    EXPECT_EQ(Settings().ReadString("settings", "volume", "none"), "none")
        << "written only once the button is released";
  }
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(49, y));
  EXPECT_EQ(Settings().ReadInteger("settings", "volume", -1), 99);
  // Filled light blue up to the thumb, darker after it up to x = 70.
  const QImage drawn = bar.grab().toImage();
  const int thumb = bar.LowerThumbRect().X;
  EXPECT_EQ(drawn.pixelColor(thumb / 2, 9), QColor(0x76, 0x98, 0xCA));
  EXPECT_EQ(drawn.pixelColor((thumb + 10 + 70) / 2, 9), QColor(0x24, 0x4B, 0x7B));
  EXPECT_NE(drawn.pixelColor(75, 9), QColor(0x24, 0x4B, 0x7B));

  // Keys change it too; each finished key press is stored.
  bar.setFocus();
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(w.DEDadiru().AudioVolume(), 100);
  EXPECT_EQ(Settings().ReadInteger("settings", "volume", -1), 100);

  QTest::mouseClick(w.Preview().imgbtnMute, Qt::LeftButton);
  EXPECT_TRUE(w.Preview().Muted());
  EXPECT_TRUE(w.DEDadiru().Mute());
  EXPECT_EQ(Settings().ReadInteger("settings", "mute", -1), 1);
  QTest::mouseClick(w.Preview().imgbtnMute, Qt::LeftButton);
  EXPECT_FALSE(w.DEDadiru().Mute());
  EXPECT_EQ(Settings().ReadInteger("settings", "mute", -1), 0);
}

TEST_F(TMainWindowTest, CloseAsksAndNoKeepsEverything) {
  TfrmMain& w = Open();
  AddThroughDialog({Clip("clip.avi")});
  Scripted.Messages.Answers = {maNo};
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  const TMessage& asked = Scripted.Messages.Shown[0];
  EXPECT_EQ(asked.Text, "Do you really want to exit?");
  EXPECT_EQ(asked.Title, "Warning");
  EXPECT_EQ(asked.Icon, miQuestion);
  EXPECT_EQ(asked.Buttons, mbYesNo);
  EXPECT_EQ(Files().Count(), 1);
  EXPECT_FALSE(Settings().SectionExists("lstformat"));

  Scripted.Messages.Answers = {maYes};
  QTest::mouseClick(w.btnClose, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  // The chooser's group states are saved on the way out.
  EXPECT_EQ(Settings().ReadSection("lstformat").size(), 28u);
}

TEST_F(TMainWindowTest, MenusHaveTheirItemsInOrder) {
  TfrmMain& w = Open();
  TMainMenus& m = w.Menus();
  EXPECT_EQ(Captions(m.suiPopupMenuFile),
            (QStringList{"&Add", "&Remove", "&Clear", "&Start", "-", "Se&ttings", "&Exit"}));
  EXPECT_EQ(Captions(m.suiPopupMenuEdit),
            (QStringList{"&Crop", "&Trim", "&Video Effect && Water Mark", "-", "&Add", "&Remove",
                         "&Clear", "&Start", "-", "Video &Information"}));
  EXPECT_EQ(Captions(m.suiPopupMenuHelp),
            (QStringList{"&Help", "-", "&Support and Contact", "&About"}));
}

TEST_F(TMainWindowTest, EditMenuItemsNeedASelectedRow) {
  TfrmMain& w = Open();
  TMainMenus& m = w.Menus();
  QTest::mouseClick(m.btnMenuEdit, Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return m.suiPopupMenuEdit->isVisible(); }));
  const QPoint under = m.btnMenuEdit->mapToGlobal(QPoint(0, m.btnMenuEdit->height()));
  EXPECT_LE((m.suiPopupMenuEdit->pos() - under).manhattanLength(), 2);
  for (QAction* a : {m.mnuEditCrop, m.mnuEditTrim, m.mnuEditWaterMark, m.mnuEditRemove,
                     m.mnuEditClear, m.mnuEditStart, m.mnuEditInfo}) {
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  }
  EXPECT_TRUE(m.mnuEditAdd->isEnabled());
  m.suiPopupMenuEdit->hide();

  AddThroughDialog({Clip("clip.avi")});
  emit w.lvFIles->customContextMenuRequested(QPoint(5, 5));
  ASSERT_TRUE(test::WaitUntil([&] { return m.suiPopupMenuEdit->isVisible(); }));
  for (QAction* a : {m.mnuEditCrop, m.mnuEditRemove, m.mnuEditStart, m.mnuEditInfo}) {
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  }
  m.suiPopupMenuEdit->hide();
}

TEST_F(TMainWindowTest, TheClickOfThePressThatClosedAMenuDoesNotOpenItAgain) {
  TfrmMain& w = Open();
  TMenuButton& file = *w.Menus().FileButton;
  QMenu* menu = w.Menus().suiPopupMenuFile;
  file.Click();
  EXPECT_TRUE(menu->isVisible());
  // The press that closes the menu is passed on to the button (same event time): its click
  // opens nothing.
  file.MenuHidden(true, 42);
  menu->hide();
  file.ButtonPressed(42);
  file.Click();
  EXPECT_FALSE(menu->isVisible());
  // The next click opens it again.
  file.ButtonPressed(43);
  file.Click();
  EXPECT_TRUE(menu->isVisible());
  // Not passed on (X11): the user's next press is a new one and opens the menu.
  file.MenuHidden(true, 50);
  menu->hide();
  file.ButtonPressed(51);
  file.Click();
  EXPECT_TRUE(menu->isVisible());
  // Closed by an item or a key: the next click opens it.
  file.MenuHidden(false, 0);
  menu->hide();
  file.ButtonPressed(0);
  file.Click();
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
}

// Open, close and open again with the pointer resting on the button, as a user's pointer does
// while pressing Escape or after the click that opened the menu.
TEST_F(TMainWindowTest, MenusOpenOnEveryClickAfterEscapeOrAChosenItem) {
  TfrmMain& w = Open();
  TMainMenus& m = w.Menus();
  AddThroughDialog({Clip("clip.avi")});
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  struct TCase {
    const char* Name;
    QAbstractButton* Button;
    QMenu* Menu;
  };
  const TCase cases[] = {{"File", m.btnMenuFile, m.suiPopupMenuFile},
                         {"Edit", m.btnMenuEdit, m.suiPopupMenuEdit},
                         {"Help", m.btnMenuHelp, m.suiPopupMenuHelp},
                         {"big Edit", w.btnEdit, m.suiPopupMenuEdit}};
  // Each way of closing a menu without a click on its button.
  const std::function<void(QMenu*)> closings[] = {
      [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); },
      // Choosing an item hides the menu so, before the item runs.
      [](QMenu* menu) { menu->hide(); },
  };
  for (const TCase& c : cases) {
    for (const auto& close : closings) {
      SCOPED_TRACE(c.Name);
      QCursor::setPos(c.Button->mapToGlobal(c.Button->rect().center()));
      for (int round = 0; round < 3; ++round) {
        QTest::mouseClick(c.Button, Qt::LeftButton);
        ASSERT_TRUE(test::WaitUntil([&] { return c.Menu->isVisible(); })) << "round " << round;
        close(c.Menu);
        ASSERT_TRUE(test::WaitUntil([&] { return !c.Menu->isVisible(); }));
      }
    }
  }
}

// The same sequences with real pointer clicks and key presses sent through a real X server with
// a window manager (tests/mainwindow/x11-menus.sh starts one and runs this test on it).
TEST_F(TMainWindowTest, MenusOpenOnEveryRealClickOnAnXServer) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    GTEST_SKIP() << "needs the xcb platform on a real X server (tests/mainwindow/x11-menus.sh)";
  }
  if (test::RunCommand("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  TfrmMain& w = Open();
  TMainMenus& m = w.Menus();
  AddThroughDialog({Clip("clip.avi")});
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // Runs xdotool without blocking the window, which must answer the X server meanwhile.
  const auto xdotool = [](const QStringList& args) {
    QProcess run;
    run.start(QStringLiteral("xdotool"), args);
    EXPECT_TRUE(test::WaitUntil([&] { return run.state() == QProcess::NotRunning; }));
    EXPECT_EQ(run.exitCode(), 0) << args.join(QLatin1Char(' ')).toStdString();
  };
  const auto clickAt = [&](const QPoint& at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
  };
  struct TCase {
    const char* Name;
    QAbstractButton* Button;
    QMenu* Menu;
  };
  const TCase cases[] = {{"File", m.btnMenuFile, m.suiPopupMenuFile},
                         {"Edit", m.btnMenuEdit, m.suiPopupMenuEdit},
                         {"Help", m.btnMenuHelp, m.suiPopupMenuHelp},
                         {"big Edit", w.btnEdit, m.suiPopupMenuEdit}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QPoint button = c.Button->mapToGlobal(c.Button->rect().center());
    const auto opens = [&] {
      clickAt(button);
      return test::WaitUntil([&] { return c.Menu->isVisible(); }, 5000);
    };
    const auto closes = [&] { return test::WaitUntil([&] { return !c.Menu->isVisible(); }, 5000); };
    // Escape, twice in a row.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(opens()) << "after Escape, round " << round;
      xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
      ASSERT_TRUE(closes());
    }
    // A click on the open menu's own button closes it, and the next click opens it again.
    ASSERT_TRUE(opens());
    clickAt(button);
    ASSERT_TRUE(closes());
    ASSERT_TRUE(opens()) << "after a click on the button";
    // A click elsewhere in the window.
    clickAt(w.lbl_appname->mapToGlobal(QPoint(2, 2)));
    ASSERT_TRUE(closes());
    ASSERT_TRUE(opens()) << "after a click elsewhere";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(closes());
  }
}

TEST_F(TMainWindowTest, BigEditButtonPopsTheEditMenuInsideItsCorner) {
  TfrmMain& w = Open();
  QTest::mouseClick(w.btnEdit, Qt::LeftButton);
  QMenu* menu = w.Menus().suiPopupMenuEdit;
  ASSERT_TRUE(test::WaitUntil([&] { return menu->isVisible(); }));
  const QPoint corner = w.btnEdit->mapToGlobal(QPoint(4, w.btnEdit->height() - 5));
  EXPECT_LE((menu->pos() - corner).manhattanLength(), 2);
  menu->hide();
}

TEST_F(TMainWindowTest, HelpItemsOpenWebPagesAndTheAboutBox) {
  TfrmMain& w = Open();
  w.Menus().mnuHelpHelp->trigger();
  w.Menus().mnuHelpSupport->trigger();
  QTest::mouseClick(w.btnWebsite, Qt::LeftButton);
  ASSERT_EQ(Scripted.Desktop.Urls.size(), 3);
  EXPECT_EQ(Scripted.Desktop.Urls[0], QUrl(QString::fromStdString(Global.HelpUrl())));
  EXPECT_EQ(Scripted.Desktop.Urls[2], QUrl(QString::fromStdString(Global.HomeUrl())));

  QTimer::singleShot(0, [&] {
    auto* about = w.findChild<TfrmAbout*>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isModal());
    EXPECT_EQ(about->lblAppNameVer->text().toStdString() + " ",
              "Marten Video Converter" + TGlobalObject::FileVersionText());
    QTest::mouseClick(about->btnOk, Qt::LeftButton);
  });
  w.Menus().mnuHelpAbout->trigger();
}

TEST_F(TMainWindowTest, PreferenceButtonOpensThePreferencesOwnedByTheWindow) {
  TfrmMain& w = Open();
  int shown = 0;
  auto answer = [&] {
    auto* dialog = w.findChild<TfrmPreference*>();
    ASSERT_TRUE(dialog);
    ++shown;
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  };
  QTimer::singleShot(0, answer);
  QTest::mouseClick(w.btnPreference, Qt::LeftButton);
  QTimer::singleShot(0, answer);
  QTest::mouseClick(w.btnPreference, Qt::LeftButton);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(w.findChildren<TfrmPreference*>().size(), 1);  // created once, reused
}

TEST_F(TMainWindowTest, VideoInformationShowsTheSelectedRowsFile) {
  TfrmMain& w = Open();
  AddThroughDialog({Clip("first.avi"), Clip("second.avi")});
  ASSERT_EQ(Files().Count(), 2);
  List().SelectRow(1);
  int shown = 0;
  const auto answer = [&] {
    QTimer::singleShot(0, [&] {
      auto* info = w.findChild<TfrmFileInfo*>();
      ASSERT_TRUE(info && info->isVisible());
      EXPECT_TRUE(info->isModal());
      EXPECT_EQ(info->lblSourceName->text().toStdString(),
                ShortenedSourceName(Files().Record(1)->SourceFile));
      EXPECT_EQ(info->edtResloution->text(), QStringLiteral("64x48"));
      ++shown;
      QTest::mouseClick(info->btn1, Qt::LeftButton);
    });
  };
  answer();
  w.Menus().mnuEditInfo->trigger();
  answer();
  w.Menus().mnuEditInfo->trigger();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(w.findChildren<TfrmFileInfo*>().size(), 1);  // created once, reused
  EXPECT_EQ(w.findChild<TfrmFileInfo*>()->CCAVC().TasksCount(), 0);
}

TEST_F(TMainWindowTest, TitleBandButtonsMinimizeAndExit) {
  TfrmMain& w = Open();
  Scripted.Messages.Answers = {maNo};
  w.Menus().mnuFileExit->trigger();
  EXPECT_EQ(Scripted.Messages.Shown.size(), 1u);  // Exit goes through the confirmation
  EXPECT_TRUE(w.isVisible());
  QTest::mouseClick(w.btnSmall, Qt::LeftButton);
  EXPECT_TRUE(w.isMinimized());
}

TEST_F(TMainWindowTest, TabWalksThroughTheControlsInReadingOrder) {
  TfrmMain& w = Open();
  const std::vector<QWidget*> expected{w.btnAdd,
                                       w.btnRemove,
                                       w.btnClear,
                                       w.btnSettings,
                                       w.btnEdit,
                                       w.btnStart,
                                       w.lvFIles,
                                       w.Chooser().edt1,
                                       w.btnOptions,
                                       w.FolderBox().btnBrows,
                                       w.FolderBox().btnOpen,
                                       w.btnStartBelow};
  std::vector<QWidget*> order;
  for (QWidget* at = w.btnAdd; order.size() < 200; at = at->nextInFocusChain()) {
    if (std::find(expected.begin(), expected.end(), at) != expected.end()) order.push_back(at);
    if (at == w.btnStartBelow) break;
  }
  EXPECT_EQ(order, expected);
}

TEST_F(TMainWindowTest, EveryControlHasAnAccessibleName) {
  TfrmMain& w = Open();
  for (QWidget* child : w.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QSlider*>(child) ||
                         qobject_cast<TTrackBar2*>(child) || qobject_cast<QLineEdit*>(child);
    if (!control || !child->isVisibleTo(&w) || child->objectName().isEmpty()) continue;
    const bool named = !child->accessibleName().isEmpty() ||
                       (qobject_cast<QAbstractButton*>(child) &&
                        !static_cast<QAbstractButton*>(child)->text().isEmpty());
    EXPECT_TRUE(named) << child->objectName().toStdString();
  }
}

}  // namespace
}  // namespace marten
