/*
 * Checks the main window as a whole: first-run defaults, volume and mute from the settings and
 * from the pointer, the exit confirmation, menu contents and access keys, menus that reopen
 * reliably, dialogs the window owns, Tab order, accessible names, the focus ring, the layout at
 * several sizes and the share buttons. Message boxes, open dialogs and opened web pages go through
 * the fixture's Scripted objects, so a test sets answers before an action and reads what was shown
 * afterwards. A modal dialog is driven by a zero-delay timer queued before the call that opens it,
 * so the timer's code runs inside the dialog's own event loop. The real-pointer menu test runs
 * only on the xcb platform with xdotool and skips otherwise.
 */
#include <QAccessible>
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
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "MainWindowTestSupport.h"
#include "app/AboutBox.h"
#include "app/FocusRing.h"
#include "dialogs/FileInformation.h"
#include "dialogs/Preferences.h"
#include "dialogs/ProfileChooser.h"
#include "editing/TrackBar2.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/OutputFolderBox.h"
#include "mainwindow/PreviewPane.h"
#include "mainwindow/ShareButtons.h"

namespace marten {
namespace {

using test::TMainWindowTest;

// Menu captions in order, with "-" for each separator, so a whole menu can be compared as one
// list.
QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* a : menu->actions())
    captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return captions;
}

// A start with no settings file: the designed size, the title, the defaults of the preview pane,
// the fallback folders, the profile chooser and the plain empty list.
TEST_F(TMainWindowTest, FirstRunWithoutSettingsFile) {
  ASSERT_FALSE(test::FileExists(Global.SettingsFile()));
  TfrmMain& w = Open();
  // The designed size, made smaller on a smaller screen (the offscreen one is 800 wide).
  const QRect screen = w.screen()->availableGeometry();
  const int border = w.frameGeometry().width() - w.width();
  // The width is the designed 914 capped to the available screen width less the frame; the height
  // stays 566.
  EXPECT_EQ(w.size(), QSize(std::min(914, screen.width() - border), 566));
  EXPECT_TRUE(screen.contains(w.frameGeometry()));
  // The title bar names the program and its version; the band under it has no second caption.
  EXPECT_EQ(w.windowTitle().toStdString(),
            "Marten Video Converter " +
                QString::fromStdString(TGlobalObject::FileVersionText()).trimmed().toStdString());
  // The window's own title bar carries the name, so the caption widgets in the band are hidden.
  for (QWidget* caption : std::initializer_list<QWidget*>{w.lbl_appname, w.btnSmall, w.btnClose}) {
    EXPECT_FALSE(caption->isVisible()) << caption->objectName().toStdString();
  }
  EXPECT_EQ(w.lbl_appname->text().toStdString(),
            "Marten Video Converter" + TGlobalObject::FileVersionText());
  EXPECT_EQ(Global.VersionText(), TGlobalObject::FileVersionText());

  TPreviewPane& pane = w.Preview();
  // Heard at once: the delivered level, three quarters of the bar, stored only when moved.
  EXPECT_EQ(pane.trcVolume->PositionL(), 96);
  EXPECT_EQ(w.DEDadiru().AudioVolume(), 96);
  EXPECT_EQ(pane.trcVolume->Min(), 0);
  EXPECT_EQ(pane.trcVolume->Max(), 128);
  EXPECT_FALSE(pane.Muted());
  EXPECT_TRUE(pane.imgbtnPlay->isEnabled());
  // With no file loaded, only Play is enabled among the pane's buttons, and the position bar is
  // disabled too.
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

  // 28 lines in the chooser, led by the iPod MPEG-4 profile; the hidden combo box holds 133
  // formats, starting at index 0.
  EXPECT_EQ(w.Chooser().Model().Lines().size(), 28u);
  EXPECT_EQ(w.Chooser().edt1->text(), QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)"));
  EXPECT_FALSE(w.Chooser().ListVisible());
  EXPECT_EQ(w.cbOutputFormat->count(), 133);
  EXPECT_EQ(w.cbOutputFormat->currentIndex(), 0);

  EXPECT_TRUE(w.lvFIles->isHeaderHidden());  // the plain view while empty
  EXPECT_FALSE(w.btnStart->isEnabled());
  EXPECT_FALSE(w.btnRemove->isEnabled());
  // Controls that appear only while converting or on request start hidden.
  for (QWidget* hidden : std::initializer_list<QWidget*>{w.btnStop, w.btnPause, w.btnResume,
                                                         w.mmoLog, w.cbOutputFormat}) {
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
  test::SaveScreenshot(&w, QStringLiteral("mainwindow-fresh"));
}

// A volume outside 0..128 (200 or -1) is shown as 64, while 0 and 128 are kept; mute is on only
// for "1", so "2" and "x" mean not muted.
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
    // Destroying the window lets the next case open a fresh one from its own settings.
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
    // While the button is held, the value reaches the player at every move but not the settings
    // file.
    EXPECT_EQ(Settings().ReadString("settings", "volume", "none"), "none")
        << "written only once the button is released";
  }
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(49, y));
  EXPECT_EQ(Settings().ReadInteger("settings", "volume", -1), 99);
  // Filled light blue up to the thumb, darker after it up to x = 70.
  const QImage drawn = bar.grab().toImage();
  // The fill colours are sampled halfway between 0 and the thumb, and halfway between the thumb's
  // right side and x = 70; x = 75 lies past the darker part.
  const int thumb = bar.LowerThumbRect().X;
  EXPECT_EQ(drawn.pixelColor(thumb / 2, 9), QColor(0x76, 0x98, 0xCA));
  EXPECT_EQ(drawn.pixelColor((thumb + 10 + 70) / 2, 9), QColor(0x24, 0x4B, 0x7B));
  EXPECT_NE(drawn.pixelColor(75, 9), QColor(0x24, 0x4B, 0x7B));

  // Keys change it too; each finished key press is stored.
  bar.setFocus();
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(w.DEDadiru().AudioVolume(), 100);
  EXPECT_EQ(Settings().ReadInteger("settings", "volume", -1), 100);

  // Each press of Mute toggles both the player and the stored "mute" value, 1 and then 0.
  QTest::mouseClick(w.Preview().imgbtnMute, Qt::LeftButton);
  EXPECT_TRUE(w.Preview().Muted());
  EXPECT_TRUE(w.DEDadiru().Mute());
  EXPECT_EQ(Settings().ReadInteger("settings", "mute", -1), 1);
  QTest::mouseClick(w.Preview().imgbtnMute, Qt::LeftButton);
  EXPECT_FALSE(w.DEDadiru().Mute());
  EXPECT_EQ(Settings().ReadInteger("settings", "mute", -1), 0);
}

// Closing asks first; No keeps the window and its rows and saves nothing, while Yes, here through
// btnClose, closes and saves the chooser's 28 group states.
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
  // No "lstformat" section yet, because it is written only on the way out.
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
  EXPECT_EQ(Captions(m.suiPopupMenuFile), (QStringList{"&Add", "&Remove", "&Clear", "&Start", "-",
                                                       "Se&ttings", "Show &Log", "&Exit"}));
  EXPECT_EQ(Captions(m.suiPopupMenuEdit),
            (QStringList{"&Crop", "&Trim", "&Video Effect && Water Mark", "-", "&Add", "&Remove",
                         "C&lear", "&Start", "-", "Video &Information"}));
  EXPECT_EQ(Captions(m.suiPopupMenuHelp),
            (QStringList{"&Help", "-", "&Support and Contact", "&About"}));
  // A key pressed in an open menu names one item only: a shared one would make the second
  // press of "C" plus Return empty the list instead of cropping.
  for (QMenu* menu : {m.suiPopupMenuFile, m.suiPopupMenuEdit, m.suiPopupMenuHelp}) {
    QSet<QChar> keys;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      // "&&" is removed first, so the escaped ampersand in "Video Effect && Water Mark" is not
      // taken for the access-key marker.
      const QString text = QString(a->text()).replace(QStringLiteral("&&"), QString());
      const int amp = text.indexOf(QLatin1Char('&'));
      // Every item must have an access key.
      ASSERT_GE(amp, 0) << a->text().toStdString();
      // Lowercased, so "C" and "c" count as the same key.
      const QChar key = text.at(amp + 1).toLower();
      EXPECT_FALSE(keys.contains(key))
          << menu->objectName().toStdString() << " " << a->text().toStdString();
      keys.insert(key);
    }
  }
}

// With no rows, every Edit item but Add is disabled, and the menu opens under its button within 2
// pixels; with a row selected, the row items are enabled.
TEST_F(TMainWindowTest, EditMenuItemsNeedASelectedRow) {
  TfrmMain& w = Open();
  TMainMenus& m = w.Menus();
  QTest::mouseClick(m.btnMenuEdit, Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return m.suiPopupMenuEdit->isVisible(); }));
  const QPoint under = m.btnMenuEdit->mapToGlobal(QPoint(0, m.btnMenuEdit->height()));
  EXPECT_LE((m.suiPopupMenuEdit->pos() - under).manhattanLength(), 2)
      << m.suiPopupMenuEdit->pos().x() << "," << m.suiPopupMenuEdit->pos().y() << " vs "
      << under.x() << "," << under.y();
  for (QAction* a : {m.mnuEditCrop, m.mnuEditTrim, m.mnuEditWaterMark, m.mnuEditRemove,
                     m.mnuEditClear, m.mnuEditStart, m.mnuEditInfo}) {
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  }
  EXPECT_TRUE(m.mnuEditAdd->isEnabled());
  m.suiPopupMenuEdit->hide();

  AddThroughDialog({Clip("clip.avi")});
  // The list's context-menu signal is emitted directly to open the Edit menu over it.
  emit w.lvFIles->customContextMenuRequested(QPoint(5, 5));
  ASSERT_TRUE(test::WaitUntil([&] { return m.suiPopupMenuEdit->isVisible(); }));
  for (QAction* a : {m.mnuEditCrop, m.mnuEditRemove, m.mnuEditStart, m.mnuEditInfo}) {
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  }
  m.suiPopupMenuEdit->hide();
}

// TMenuButton drops a click only when its press has the same event time as the press that hid the
// menu; a later time, or a menu closed other than by a press, lets the click open it.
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
  // Time 42 matches the hiding press, so this click opens nothing.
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
  // 51 differs from 50: a new press, so the menu opens.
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
      // The pointer is put on the button's centre and stays there between rounds, as a user's
      // would.
      QCursor::setPos(c.Button->mapToGlobal(c.Button->rect().center()));
      // Three rounds, so a menu that opens once but not on a second or third click fails.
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
    // Exit code 0 means xdotool carried out the command.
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
    // A click on the button, then up to 5 seconds for the menu to appear.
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

// The big Edit button pops its menu at 4 pixels in from the left and 5 above its bottom edge,
// within 2 pixels.
TEST_F(TMainWindowTest, BigEditButtonPopsTheEditMenuInsideItsCorner) {
  TfrmMain& w = Open();
  QTest::mouseClick(w.btnEdit, Qt::LeftButton);
  QMenu* menu = w.Menus().suiPopupMenuEdit;
  ASSERT_TRUE(test::WaitUntil([&] { return menu->isVisible(); }));
  const QPoint corner = w.btnEdit->mapToGlobal(QPoint(4, w.btnEdit->height() - 5));
  EXPECT_LE((menu->pos() - corner).manhattanLength(), 2);
  menu->hide();
}

// Help, Support and Website each record a URL; the first and the third are checked against the
// help and home addresses, and the About box is then answered from a queued timer.
TEST_F(TMainWindowTest, HelpItemsOpenWebPagesAndTheAboutBox) {
  TfrmMain& w = Open();
  w.Menus().mnuHelpHelp->trigger();
  w.Menus().mnuHelpSupport->trigger();
  QTest::mouseClick(w.btnWebsite, Qt::LeftButton);
  ASSERT_EQ(Scripted.Desktop.Urls.size(), 3);
  EXPECT_EQ(Scripted.Desktop.Urls[0], QUrl(QString::fromStdString(Global.HelpUrl())));
  EXPECT_EQ(Scripted.Desktop.Urls[2], QUrl(QString::fromStdString(Global.HomeUrl())));

  // Queued before the trigger, this runs once the About box's modal loop is turning; it checks the
  // box and then closes it with OK.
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

// Preferences is opened twice, with each opening answered by Cancel from a queued timer, and the
// same dialog object serves both times.
TEST_F(TMainWindowTest, PreferenceButtonOpensThePreferencesOwnedByTheWindow) {
  TfrmMain& w = Open();
  int shown = 0;
  auto answer = [&] {
    auto* dialog = w.findChild<TfrmPreference*>();
    ASSERT_TRUE(dialog);
    ++shown;
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  };
  // Each click blocks in the dialog's modal loop, so its answer must be queued before it.
  QTimer::singleShot(0, answer);
  QTest::mouseClick(w.btnPreference, Qt::LeftButton);
  QTimer::singleShot(0, answer);
  QTest::mouseClick(w.btnPreference, Qt::LeftButton);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(w.findChildren<TfrmPreference*>().size(), 1);  // created once, reused
}

// Video Information shows the selected second row's file, its shortened name and its 64x48
// resolution, reuses one dialog, and leaves that dialog with no tasks once closed.
TEST_F(TMainWindowTest, VideoInformationShowsTheSelectedRowsFile) {
  TfrmMain& w = Open();
  AddThroughDialog({Clip("first.avi"), Clip("second.avi")});
  ASSERT_EQ(Files().Count(), 2);
  List().SelectRow(1);
  int shown = 0;
  // Queues the answer for the next opening; called again before each trigger because each answer
  // runs once.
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

// Exit from the File menu asks the same question as closing, so No keeps the window; btnSmall
// minimizes it.
TEST_F(TMainWindowTest, TitleBandButtonsMinimizeAndExit) {
  TfrmMain& w = Open();
  Scripted.Messages.Answers = {maNo};
  w.Menus().mnuFileExit->trigger();
  EXPECT_EQ(Scripted.Messages.Shown.size(), 1u);  // Exit goes through the confirmation
  EXPECT_TRUE(w.isVisible());
  w.btnSmall->click();
  EXPECT_TRUE(w.isMinimized());
}

// The expected stops in reading order: the top row, the seven share buttons, the toolbar buttons,
// the list, and the controls below it.
TEST_F(TMainWindowTest, TabWalksThroughTheControlsInReadingOrder) {
  TfrmMain& w = Open();
  std::vector<QWidget*> expected{w.Menus().btnMenuFile, w.Menus().btnMenuEdit, w.btnPreference,
                                 w.Menus().btnMenuHelp, w.btnWebsite};
  for (QToolButton* share : w.pnlShare->Buttons) expected.push_back(share);
  for (QWidget* next : std::initializer_list<QWidget*>{
           w.btnAdd, w.btnRemove, w.btnClear, w.btnSettings, w.btnEdit, w.btnStart, w.lvFIles,
           w.Chooser().edt1, w.btnOptions, w.FolderBox().btnBrows, w.FolderBox().btnOpen,
           w.btnStartBelow}) {
    expected.push_back(next);
  }
  std::vector<QWidget*> order;
  // The walk keeps only expected widgets and stops at btnStartBelow; the 200 cap ends it if the
  // chain never reaches that button.
  for (QWidget* at = w.Menus().btnMenuFile; order.size() < 200; at = at->nextInFocusChain()) {
    if (std::find(expected.begin(), expected.end(), at) != expected.end()) order.push_back(at);
    if (at == w.btnStartBelow) break;
  }
  EXPECT_EQ(order, expected);
}

// The drawn track bars answer as sliders with a name, a value and a maximum; any visible named
// button, slider, track bar or line edit must have an accessible name or, for a button, its text.
TEST_F(TMainWindowTest, EveryControlHasAnAccessibleName) {
  TfrmMain& w = Open();
  // The bars the program draws itself answer as sliders with their values.
  for (TTrackBar2* bar : {w.Preview().trcVolume, w.Preview().trcPreview}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    EXPECT_EQ(a->text(QAccessible::Name), bar->accessibleName());
    ASSERT_NE(a->valueInterface(), nullptr);
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), bar->PositionL());
    EXPECT_EQ(a->valueInterface()->maximumValue().toInt(), bar->Max());
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.Preview().trcVolume)->text(QAccessible::Value),
            QStringLiteral("96"));
  for (QWidget* child : w.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QSlider*>(child) ||
                         qobject_cast<TTrackBar2*>(child) || qobject_cast<QLineEdit*>(child);
    // Widgets with no object name are passed over, as are hidden ones and those that are not
    // controls.
    if (!control || !child->isVisibleTo(&w) || child->objectName().isEmpty()) continue;
    const bool named = !child->accessibleName().isEmpty() ||
                       (qobject_cast<QAbstractButton*>(child) &&
                        !static_cast<QAbstractButton*>(child)->text().isEmpty());
    EXPECT_TRUE(named) << child->objectName().toStdString();
  }
}

// Every Tab stop shows that it has the focus, whatever it draws itself; a click hides the ring.
TEST_F(TMainWindowTest, TheFocusIsShownOnEveryTabStop) {
  TfrmMain& w = Open();
  AddThroughDialog({Clip("a.avi")});
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // Tab focus on Add starts the walk, so the ring shows from the first stop.
  w.btnAdd->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> seen;
  for (int i = 0; i < 60; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Back to a widget already seen: the chain has come full circle.
    if (std::find(seen.begin(), seen.end(), focus) != seen.end()) break;
    seen.push_back(focus);
    QWidget* ring = w.FocusRing().Target();
    ASSERT_NE(ring, nullptr) << focus->objectName().toStdString();
    // The ring may sit around an ancestor of the focused widget, but it must enclose that whole
    // widget.
    EXPECT_TRUE(ring == focus || ring->isAncestorOf(focus)) << focus->objectName().toStdString();
    const QRect around = w.FocusRing().geometry();
    const QRect control(ring->mapTo(&w, QPoint(0, 0)), ring->size());
    EXPECT_TRUE(around.contains(control)) << focus->objectName().toStdString();
    if (focus == w.lvFIles) {
      // The ring's colour is on the screen around the list.
      const QImage shot = w.grab().toImage();
      // One pixel inside the ring's left edge at its middle height, where only the ring is drawn.
      EXPECT_EQ(shot.pixelColor(around.left() + 1, around.center().y()), TFocusRing::kColour);
      test::SaveScreenshot(&w, QStringLiteral("mainwindow-focus-on-list"));
    }
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // At least 20 distinct stops must be reached before the walk comes round.
  EXPECT_GE(seen.size(), 20u);
  QTest::mouseClick(w.lvFIles->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  // A mouse click removes the ring.
  EXPECT_EQ(w.FocusRing().Target(), nullptr);
}

// Down to 800 x 600 every control is on the window, none cut at an edge, and the preview takes
// a share of a larger window, keeping its shape.
TEST_F(TMainWindowTest, TheWindowWorksAt800x600AndThePreviewGrowsWithIt) {
  TfrmMain& w = Open();
  EXPECT_LE(w.minimumSizeHint().width(), 800);
  EXPECT_LE(w.minimumSize().width(), 800);
  EXPECT_LE(w.minimumSize().height(), 600);
  QSize panel;
  // Sizes in growing order, so each preview must be at least as wide as the one before.
  for (const QSize size : {QSize(800, 600), QSize(914, 566), QSize(1600, 1000)}) {
    w.resize(size);
    // Waiting and processing events lets the layout settle at the new size.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), size);
    for (QWidget* child : w.findChildren<QWidget*>()) {
      // Skipped: hidden widgets, those that take no focus, separate windows, and the focus ring
      // itself.
      if (!child->isVisibleTo(&w) || child->focusPolicy() == Qt::NoFocus || child->window() != &w ||
          child == &w.FocusRing()) {
        continue;
      }
      const QRect at(child->mapTo(&w, QPoint(0, 0)), child->size());
      EXPECT_TRUE(w.rect().contains(at))
          << child->objectName().toStdString() << " at " << size.width() << "x" << size.height();
    }
    // Nothing ends within the last pixels of the window without its margin.
    const QRect folder(w.FolderBox().edDirectory->mapTo(&w, QPoint(0, 0)),
                       w.FolderBox().edDirectory->size());
    EXPECT_GE(w.height() - folder.bottom(), 4);
    const QSize shown = w.Preview().pan1->size();
    // The preview keeps its 370:240 shape within 2 pixels.
    EXPECT_NEAR(shown.width() * 240.0 / 370.0, shown.height(), 2.0);
    if (panel.isValid()) {
      EXPECT_GE(shown.width(), panel.width());
    }
    panel = shown;
    test::SaveScreenshot(&w,
                         QStringLiteral("mainwindow-%1x%2").arg(size.width()).arg(size.height()));
  }
  EXPECT_GT(panel.width(), 500) << "the preview grows in a large window";
  // These cases fit a 370:240 panel bounded by the width and by the height less the second
  // argument: 460 - 100 leaves 360, too little for 740x480, so the result is 360 high and 360 *
  // 370 / 240 = 555 wide.
  EXPECT_EQ(PreviewPanelSize(QSize(370, 400), 100), QSize(370, 240));
  EXPECT_EQ(PreviewPanelSize(QSize(740, 1000), 100), QSize(740, 480));
  EXPECT_EQ(PreviewPanelSize(QSize(740, 460), 100), QSize(555, 360));
}

// The seven share buttons each open their own page, as Website opens the product's.
TEST_F(TMainWindowTest, TheShareButtonsOpenTheirPages) {
  TfrmMain& w = Open();
  ASSERT_EQ(w.pnlShare->Buttons.size(), 7u);
  for (QToolButton* b : w.pnlShare->Buttons) {
    EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  ASSERT_EQ(Scripted.Desktop.Urls.size(), 7);
  // The home URL in percent-encoded form, which every share page must carry.
  const QString home = QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral(MARTEN_HOME_URL)));
  QSet<QString> pages;
  for (int i = 0; i < 7; ++i) {
    const QUrl& url = Scripted.Desktop.Urls[i];
    // The pages open in the order SharePages lists them.
    EXPECT_EQ(url, SharePages()[static_cast<size_t>(i)].Page);
    EXPECT_TRUE(url.isValid());
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(home, Qt::CaseInsensitive))
        << url.toString().toStdString();
    // Host plus path must differ for all seven, so no two buttons open the same page.
    pages.insert(url.host() + url.path());
  }
  EXPECT_EQ(pages.size(), 7);
}

}  // namespace
}  // namespace marten
