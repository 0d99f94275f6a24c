/*
 * Tests of the profile chooser on the main window. It is a drop-down list of 28 collapsed groups
 * that expand into profiles, each coded as group times 100 plus slot. A press near a group's left
 * edge toggles it, a press on a profile stores its name and code in the settings and closes the
 * list, and presses elsewhere, focus loss and Escape close it too. The tests also cover which
 * group states are saved before which settings button opens the dialog, and how the dialog's Ok
 * refills the chooser.
 */
#include <QScrollBar>
#include <QTimer>

#include "MainWindowTestSupport.h"
#include "dialogs/OutputSettings.h"
#include "dialogs/ProfileChooser.h"
#include "mainwindow/MainMenus.h"

namespace marten {
namespace {

class ProfileChooserTest : public test::TMainWindowTest {
 protected:
  TProfileChooser& Chooser() { return Window->Chooser(); }
  // Presses the left button on a line of the open list, x pixels from its left edge.
  void PressLine(int line, int x) {
    // The row is scrolled into view before its rect is taken, because the click is sent to the
    // viewport at the visual rect's coordinates. A small x hits the group's glyph, and a larger
    // one hits its text.
    TChooserList* list = Chooser().lst1;
    const QModelIndex index = list->model()->index(line, 0);
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + x, rect.center().y()));
  }
  // Lines shift as groups expand, so tests find a profile's line by its text after expanding
  // rather than by a fixed number.
  int LineOf(const std::string& text) { return Chooser().Model().IndexOfText(text); }
};

TEST_F(ProfileChooserTest, AFreshStartListsTheTwentyEightGroupsOnly) {
  Open();
  const auto& lines = Chooser().Model().Lines();
  ASSERT_EQ(lines.size(), 28u);
  for (int g = 0; g < 28; ++g) {
    EXPECT_TRUE(lines[g].Info.IsGroup);
    EXPECT_TRUE(lines[g].Info.Collapsed);
    // Each group's code equals its position, and the profile codes below build on it.
    EXPECT_EQ(lines[g].Info.Code, g);
  }
  EXPECT_EQ(lines[0].Text, "Apple iPod");
  EXPECT_EQ(lines[27].Text, "General Audio formates");
}

TEST_F(ProfileChooserTest, PressingAGroupsGlyphExpandsAndCollapsesIt) {
  Open();
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  ASSERT_TRUE(Chooser().ListVisible());
  PressLine(27, 8);
  const auto& lines = Chooser().Model().Lines();
  ASSERT_EQ(lines.size(), 28u + 18u);
  for (int slot = 0; slot < 18; ++slot) {
    EXPECT_TRUE(lines[28 + slot].Info.IsProfile);
    EXPECT_EQ(lines[28 + slot].Info.Code, 2700 + slot);
  }
  EXPECT_EQ(lines[28].Text, "MP3 MPEG Layer-3 Audio (*.mp3)");
  EXPECT_FALSE(lines[27].Info.Collapsed);
  EXPECT_TRUE(Chooser().ListVisible());
  // At x = 19 the press still lands on the glyph, so it collapses the group, and the list stays
  // open.
  PressLine(27, 19);
  EXPECT_EQ(Chooser().Model().Lines().size(), 28u);
  EXPECT_TRUE(Chooser().ListVisible());
}

TEST_F(ProfileChooserTest, PressingAGroupsTextNeitherTogglesNorCloses) {
  Open();
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  PressLine(4, 60);
  EXPECT_EQ(Chooser().Model().Lines().size(), 28u);
  EXPECT_TRUE(Chooser().ListVisible());
  // A double click anywhere on the group toggles it.
  TChooserList* list = Chooser().lst1;
  const QRect rect = list->visualRect(list->model()->index(4, 0));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(Chooser().Model().Lines().size(), 28u + 5u);
  EXPECT_EQ(Chooser().Model().Lines()[5].Text, "PSP MPEG-4 Excellent Quality (*.mp4)");
}

TEST_F(ProfileChooserTest, PressingAProfileStoresBothKeysAndClosesTheList) {
  Open();
  QSignalSpy chosen(&Chooser(), &TProfileChooser::profileChosen);
  QTest::mouseClick(Chooser().edt1, Qt::LeftButton);
  ASSERT_TRUE(Chooser().ListVisible());
  // Group 26 is expanded first so that its AVI profile, code 2604 (group 26, slot 4), gets a line
  // below it.
  PressLine(26, 5);
  const int line = LineOf("AVI Video (*.avi)");
  ASSERT_GT(line, 26);
  PressLine(line, 30);
  EXPECT_FALSE(Chooser().ListVisible());
  EXPECT_EQ(Chooser().edt1->text(), QStringLiteral("AVI Video (*.avi)"));
  EXPECT_EQ(Settings().ReadString("settings", "FormatName", ""), "AVI Video (*.avi)");
  EXPECT_EQ(Settings().ReadInteger("settings", "FormatCode", -1), 2604);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.front().at(0).toInt(), 2604);
  // Dropped again, the stored profile's line is the current one.
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  EXPECT_EQ(Chooser().lst1->currentIndex().row(), line);
}

TEST_F(ProfileChooserTest, TheListDropsUpwardAndGrowsWithItsLines) {
  // The expectations give 20 pixels per line plus 20, capped at 422 once the lines alone exceed
  // 422. For example, 5 lines give 120, 21 lines (420) give 440, and 22 lines (440) give 422.
  EXPECT_EQ(ChooserListHeight(28), 580 > 422 ? 422 : 580);
  EXPECT_EQ(ChooserListHeight(5), 120);
  EXPECT_EQ(ChooserListHeight(21), 440);  // 420 is not above 422
  EXPECT_EQ(ChooserListHeight(22), 422);
  Open();
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  const QRect list = Chooser().lst1->geometry();
  const QPoint box = Chooser().edt1->mapTo(Window.get(), QPoint(0, 0));
  EXPECT_EQ(list.height(), 422);
  // The list's bottom edge touches the box's top, so it opens above the box.
  EXPECT_EQ(list.bottom() + 1, box.y());
  EXPECT_EQ(list.left(), box.x());
  EXPECT_GE(list.top(), 0);
  test::SaveScreenshot(Window.get(), QStringLiteral("mainwindow-chooser"));
}

TEST_F(ProfileChooserTest, TheListClosesOnClicksElsewhereAndOnItsButtons) {
  Open();
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  ASSERT_TRUE(Chooser().ListVisible());
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  EXPECT_FALSE(Chooser().ListVisible());
  QTest::mouseClick(Chooser().edt1, Qt::LeftButton);
  ASSERT_TRUE(Chooser().ListVisible());
  QTest::mouseClick(Chooser().edt1, Qt::LeftButton);
  EXPECT_FALSE(Chooser().ListVisible());
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  QTest::mouseClick(Window->lvFIles->viewport(), Qt::LeftButton);
  EXPECT_FALSE(Chooser().ListVisible());
  // The application losing the focus closes it too.
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  ASSERT_TRUE(Chooser().ListVisible());
  // Emitting the state change directly stands in for the application losing focus.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(Chooser().ListVisible());
  // Keys: open from the box, Escape closes.
  Chooser().edt1->setFocus();
  QTest::keyClick(Chooser().edt1, Qt::Key_Space);
  ASSERT_TRUE(Chooser().ListVisible());
  QTest::keyClick(Chooser().lst1, Qt::Key_Escape);
  EXPECT_FALSE(Chooser().ListVisible());
}

TEST_F(ProfileChooserTest, KeysExpandGroupsAndChooseProfiles) {
  Open();
  QTest::keyClick(Chooser().edt1, Qt::Key_Return);
  TChooserList* list = Chooser().lst1;
  list->setCurrentIndex(list->model()->index(22, 0));
  QTest::keyClick(list, Qt::Key_Right);
  // Right on group 22 grows the list from 28 to 30 lines, so Down reaches that group's first
  // profile, code 2200.
  ASSERT_EQ(Chooser().Model().Lines().size(), 30u);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(Settings().ReadInteger("settings", "FormatCode", -1), 2200);
  EXPECT_FALSE(Chooser().ListVisible());
}

TEST_F(ProfileChooserTest, AStoredNameOfACollapsedGroupIsShownWithoutASelection) {
  // The stored profile belongs to group 26, which stays collapsed. The [lstformat] value 0 for
  // group 2 marks it as not collapsed.
  WriteSettings(
      "[settings]\nFormatName=MPEG-4 Video (*.mp4)\nFormatCode=2602\n"
      "[lstformat]\n2=0\n");
  Open();
  EXPECT_EQ(Chooser().edt1->text(), QStringLiteral("MPEG-4 Video (*.mp4)"));
  // The stored profile has no line because its group is collapsed, so nothing is selected while
  // its name still shows.
  EXPECT_EQ(Chooser().Model().SelectedIndex(), -1);
  EXPECT_EQ(Chooser().Model().Lines().size(), 28u + 6u);  // group 2 expanded from the file
}

TEST_F(ProfileChooserTest, GroupStatesAreSavedBeforeTheSettingsButtonOpensTheDialog) {
  Open();
  QTest::mouseClick(Chooser().imgbtn1, Qt::LeftButton);
  PressLine(1, 5);
  QSignalSpy settings(Window.get(), &TfrmMain::settingsRequested);
  // The dialog starts with the groups the file holds at its opening.
  std::vector<bool> dialogGroupOpen;
  // The dialog runs modally, so the click that opens it does not return until the dialog closes. A
  // zero timer queued before that click runs inside the dialog's loop, records group 1's state and
  // cancels.
  const auto cancelDialog = [&] {
    QTimer::singleShot(0, [&] {
      auto* dialog = Window->findChild<TfrmSettings*>();
      ASSERT_TRUE(dialog && dialog->isVisible());
      dialogGroupOpen.push_back(!dialog->Chooser().Model().Lines()[1].Info.Collapsed);
      QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
  };
  cancelDialog();
  QTest::mouseClick(Window->btnOptions, Qt::LeftButton);
  EXPECT_EQ(settings.count(), 1);
  // The [lstformat] value is the group's collapsed flag: group 1 was expanded, so it reads false,
  // and group 0 reads true.
  EXPECT_FALSE(Settings().ReadBool("lstformat", "1", true));
  EXPECT_TRUE(Settings().ReadBool("lstformat", "0", false));
  // The tool button and the menu item open it without saving.
  Settings().WriteBool("lstformat", "1", true);
  cancelDialog();
  QTest::mouseClick(Window->btnSettings, Qt::LeftButton);
  cancelDialog();
  Window->Menus().mnuFileSettings->trigger();
  EXPECT_EQ(settings.count(), 3);
  EXPECT_TRUE(Settings().ReadBool("lstformat", "1", false));
  EXPECT_EQ(dialogGroupOpen, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(Window->findChildren<TfrmSettings*>().size(), 1);  // created once, reused
}

TEST_F(ProfileChooserTest, TheSettingsDialogsOkRefillsTheChooserWithItsProfile) {
  Open();
  QTimer::singleShot(0, [&] {
    auto* dialog = Window->findChild<TfrmSettings*>();
    ASSERT_TRUE(dialog);
    TProfileChooser& inDialog = dialog->Chooser();
    QTest::mouseClick(inDialog.imgbtn1, Qt::LeftButton);
    TChooserList* list = inDialog.lst1;
    QRect rect = list->visualRect(list->model()->index(25, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, rect.center().y()));
    rect = list->visualRect(list->model()->index(26, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, rect.center().y()));
    EXPECT_EQ(dialog->CurrentFormatCode(), 2500);
    // Nothing is stored before Ok.
    EXPECT_EQ(Chooser().edt1->text(), QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)"));
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  });
  QTest::mouseClick(Window->btnSettings, Qt::LeftButton);
  EXPECT_EQ(Chooser().edt1->text(), QStringLiteral("MKV - Matroska Video (*.mkv)"));
  EXPECT_EQ(Settings().ReadInteger("settings", "FormatCode", -1), 2500);
  // The dialog's expanded group 25, holding one profile, is carried back into the main chooser
  // along with the profile.
  EXPECT_EQ(Chooser().Model().Lines().size(), 28u + 1u) << "the dialog's open group";
}

}  // namespace
}  // namespace marten
