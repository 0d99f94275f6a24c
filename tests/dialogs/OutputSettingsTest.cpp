/*
 * Drives the output settings dialog (TfrmSettings) the way a user would: picking and typing in its
 * choice boxes, using the profile chooser, and pressing Ok, Cancel or Default. The test then reads
 * the settings file to see what was stored. Every test starts from settings that name profile
 * 2602. Run shows the dialog modally, runs the steps inside exec, and rejects the dialog if the
 * steps left it open. Typed values are checked when focus leaves a box and again on Ok, and each
 * refusal or correction shows up as a recorded message. The last tests cover the list delegate's
 * painting and the message and list-height helpers.
 */
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <regex>

#include "converter/OptionRecords.h"
#include "dialogs/OutputSettings.h"
#include "dialogs/ProfileChooser.h"
#include "profiles/OptionBuilder.h"
#include "profiles/ProfileCatalogue.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

class OutputSettingsTest : public test::TGuiTest {
 protected:
  // Dialog is built before this body runs, so the dialog must read these settings when it is
  // shown, not when it is built. Later tests rely on this when they call WriteSettings again
  // before Run.
  OutputSettingsTest() {
    WriteSettings("[settings]\nFormatName=MPEG-4 Video (*.mp4)\nFormatCode=2602\n");
  }

  // Shows the dialog modally, runs fn in it once it is active, then gives exec's result.
  int Run(const std::function<void()>& fn) {
    // The call is tied to &Dialog. Rejecting a dialog that is still visible lets exec return even
    // when a failed ASSERT cut fn short, so the test fails instead of hanging.
    QTimer::singleShot(0, &Dialog, [&] {
      EXPECT_TRUE(QTest::qWaitForWindowActive(&Dialog));
      fn();
      if (Dialog.isVisible()) Dialog.reject();
    });
    return Dialog.exec();
  }

  // A catalogue of the delivered one with the profile's key changed (or, with an empty value,
  // every line of the section that starts with the key's text removed).
  void EditCatalogue(const std::string& section, const std::string& key, const std::string& value) {
    std::string text = test::ReadFile(Global.FormatFile());
    const auto start = text.find("[" + section + "]");
    ASSERT_NE(start, std::string::npos);
    // The section runs from its header to the next line that starts with "[", or to the end of the
    // file.
    auto end = text.find("\n[", start);
    if (end == std::string::npos) end = text.size();
    std::string body = text.substr(start, end - start);
    if (value.empty()) {
      // The key goes into the pattern as it is, so it must hold no regex special characters. With
      // "i", every key of the section that begins with i is dropped.
      body = std::regex_replace(body, std::regex("\n" + key + "[^\n]*"), "");
    } else {
      // Every line of the section that starts with key= gets the new value. If no line does,
      // nothing is added.
      body = std::regex_replace(body, std::regex("\n" + key + "=[^\n]*"), "\n" + key + "=" + value);
    }
    text.replace(start, end - start, body);
    // The edited copy is written to the config folder and becomes the format file, so the
    // delivered catalogue itself stays unchanged.
    test::WriteFile(Config.File("catalogue.ini"), text);
    Global.SetFormatFile(Config.File("catalogue.ini"));
  }

  // Selects an entry of a pick-only box with the arrow keys.
  static void Pick(TChoiceBox* box, const QString& entry) {
    // Uses arrow keys rather than setting the index, so the box reacts as it would to a user's
    // choice. The entry must exist, or the test stops.
    box->setFocus();
    const int wanted = box->findText(entry);
    ASSERT_GE(wanted, 0) << entry.toStdString();
    while (box->currentIndex() < wanted) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > wanted) QTest::keyClick(box, Qt::Key_Up);
  }

  // Types into an editable box that was emptied first.
  static void Type(TChoiceBox* box, const char* text) {
    box->setFocus();
    // The box is emptied first. The typed characters then pass through the box's key filter, so
    // refused keys never reach its text.
    box->setEditText({});
    QTest::keyClicks(box, QString::fromLatin1(text));
  }

  // Opens the chooser, expands the group when it is collapsed and presses the profile's line.
  void PickProfile(int group, const std::string& name) {
    TProfileChooser& chooser = Dialog.Chooser();
    QTest::mouseClick(chooser.imgbtn1, Qt::LeftButton);
    ASSERT_TRUE(chooser.ListVisible());
    const int header = chooser.Model().IndexOfText(ProfileGroups()[group].Name);
    ASSERT_GE(header, 0);
    // A collapsed header is expanded by pressing 5 pixels in. A profile is then picked by pressing
    // 40 pixels in, which also closes the list.
    if (chooser.Model().Lines()[header].Info.Collapsed) PressLine(header, 5);
    const int line = chooser.Model().IndexOfText(name);
    ASSERT_GT(line, header);
    PressLine(line, 40);
    EXPECT_FALSE(chooser.ListVisible());
  }
  void PressLine(int line, int x) {
    TChooserList* list = Dialog.Chooser().lst1;
    const QModelIndex index = list->model()->index(line, 0);
    // Scrolling first puts the line's rectangle inside the viewport. The click lands x pixels from
    // its left edge, at mid-height.
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + x, rect.center().y()));
  }

  std::string Setting(const std::string& key) const {
    return Settings().ReadString("formatInfo2602", key, "<none>");
  }
  std::vector<std::string> Texts() const { return Scripted.Messages.Texts(); }

  // Built from the base class's Global and Services, before the fixture's constructor body writes
  // the settings.
  TfrmSettings Dialog{Global, Services};
};

TEST_F(OutputSettingsTest, ShowsTheProfilesListsAndTheStoredChoices) {
  Run([&] {
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(Dialog.size(), QSize(475, 370));
    EXPECT_EQ(Dialog.Chooser().edt1->text(), QStringLiteral("MPEG-4 Video (*.mp4)"));
    EXPECT_EQ(Dialog.CurrentFormatName(), "MPEG-4 Video (*.mp4)");
    EXPECT_EQ(Dialog.CurrentFormatCode(), 2602);
    // No section of its own in the user's file: the delivered defaults are shown.
    EXPECT_EQ(Dialog.cmbVideoSize->count(), 7);
    EXPECT_EQ(Dialog.cmbVideoSize->currentText(), QStringLiteral("640x480"));
    EXPECT_EQ(Dialog.cmbVideoBitRate->currentText(), QStringLiteral("1500"));
    EXPECT_EQ(Dialog.cmbFrameRate->currentText(), QStringLiteral("as source"));
    EXPECT_EQ(Dialog.cmbVideoEncoder->currentText(), QStringLiteral("MPEG-4"));
    EXPECT_EQ(Dialog.cmbSamplerate->currentText(), QStringLiteral("44100"));
    EXPECT_EQ(Dialog.cmbAudioBitRate->currentText(), QStringLiteral("128"));
    EXPECT_EQ(Dialog.cmbChannel->currentText(), QStringLiteral("stereo 2 channels"));
    EXPECT_EQ(Dialog.cmbVolume->currentText(), QStringLiteral("100%"));
    EXPECT_EQ(Dialog.cmbAudioEncoder->currentText(), QStringLiteral("AAC"));
    EXPECT_EQ(Dialog.cmbZoom->currentText(), QStringLiteral("Letterbox"));
    EXPECT_EQ(Dialog.cmbZoom->count(), 3);
    EXPECT_EQ(Dialog.cmbZoom->itemText(2), QStringLiteral("Pan and Scan"));
    EXPECT_EQ(Dialog.cmbVolume->maxVisibleItems(), 12) << "every entry in view";
    // The size and number boxes accept typed text; the other boxes only let the user pick an
    // entry.
    for (TChoiceBox* box : {Dialog.cmbVideoSize, Dialog.cmbVideoBitRate, Dialog.cmbSamplerate,
                            Dialog.cmbAudioBitRate}) {
      EXPECT_TRUE(box->isEditable()) << box->objectName().toStdString();
    }
    for (TChoiceBox* box : {Dialog.cmbVideoEncoder, Dialog.cmbFrameRate, Dialog.cmbZoom,
                            Dialog.cmbAudioEncoder, Dialog.cmbChannel, Dialog.cmbVolume}) {
      EXPECT_FALSE(box->isEditable()) << box->objectName().toStdString();
      EXPECT_TRUE(box->isEnabled());
    }
    test::SaveScreenshot(&Dialog, QStringLiteral("settings-video"));
  });
}

TEST_F(OutputSettingsTest, AnOddFrameSizeIsCorrectedAsTheBoxIsLeft) {
  Run([&] {
    // 720x481 has an odd height. Leaving the box rounds it down to 720x480, which the list holds
    // at position 3.
    Type(Dialog.cmbVideoSize, "720x481");
    EXPECT_EQ(Dialog.cmbVideoSize->currentText(), QStringLiteral("720x481"));
    Dialog.cmbVideoBitRate->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return !Scripted.Messages.Shown.empty(); }));
    EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Input Error!");
    EXPECT_EQ(Scripted.Messages.Shown[0].Text,
              "Frame Size must be a multiple of 2.\nThe correct value:720x480");
    EXPECT_EQ(Scripted.Messages.Shown[0].Buttons, mbOk);
    EXPECT_EQ(Dialog.cmbVideoSize->currentText(), QStringLiteral("720x480"));
    EXPECT_EQ(Dialog.cmbVideoSize->Position(), 3) << "the corrected size is an entry";

    // 0x0 cannot be rounded down, so it becomes 2x2, which is not an entry of the list (position
    // -1).
    Type(Dialog.cmbVideoSize, "0x0");
    QTest::keyClick(Dialog.cmbVideoSize, Qt::Key_Tab);
    ASSERT_TRUE(test::WaitUntil([&] { return Scripted.Messages.Shown.size() == 2; }));
    EXPECT_EQ(Dialog.cmbVideoSize->currentText(), QStringLiteral("2x2"));
    EXPECT_EQ(Dialog.cmbVideoSize->Position(), -1);

    // Text without a size goes back to what the box held before the edit.
    Type(Dialog.cmbVideoSize, "720");
    Dialog.cmbAudioBitRate->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return Scripted.Messages.Shown.size() == 3; }));
    EXPECT_EQ(Scripted.Messages.Shown[2].Text, "Frame Size is not a valid value!");
    EXPECT_EQ(Scripted.Messages.Shown[2].Title, "Marten Video Converter");
    EXPECT_EQ(Dialog.cmbVideoSize->currentIndex(), -1);
    EXPECT_EQ(Dialog.cmbVideoSize->currentText(), QStringLiteral("2x2"));

    // A valid value leaves without a word.
    Type(Dialog.cmbVideoSize, "1000x500");
    Dialog.cmbVideoBitRate->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Scripted.Messages.Shown.size(), 3u);
  });
  EXPECT_EQ(Setting("paraVideoSize"), "<none>") << "nothing written without Ok";
}

TEST_F(OutputSettingsTest, NumberBoxesRefuseOtherKeysWithAMessage) {
  Run([&] {
    QSignalSpy refused(Dialog.cmbVideoBitRate, &TChoiceBox::keyRefused);
    // 'a' and 'b' are each refused with their own message, which leaves 12.
    Type(Dialog.cmbVideoBitRate, "1a2b");
    EXPECT_EQ(Dialog.cmbVideoBitRate->currentText(), QStringLiteral("12"));
    EXPECT_EQ(refused.count(), 2);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Please enter numerical.", "Please enter numerical."}));
    EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Marten Video Converter");
    // Backspace, arrows and shortcuts are no typed characters.
    QTest::keyClick(Dialog.cmbVideoBitRate, Qt::Key_Backspace);
    QTest::keyClick(Dialog.cmbVideoBitRate, Qt::Key_Left);
    QTest::keyClick(Dialog.cmbVideoBitRate, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Dialog.cmbVideoBitRate->currentText(), QStringLiteral("1"));
    EXPECT_EQ(refused.count(), 2);

    // The dot is refused in both boxes, with one message each, which brings the count to four.
    for (TChoiceBox* box : {Dialog.cmbSamplerate, Dialog.cmbAudioBitRate}) {
      Type(box, "4.4");
      EXPECT_EQ(box->currentText(), QStringLiteral("44")) << box->objectName().toStdString();
    }
    EXPECT_EQ(Scripted.Messages.Shown.size(), 4u);

    // The frame size box takes one "x" and beeps at the rest, without a message.
    QSignalSpy sizeRefused(Dialog.cmbVideoSize, &TChoiceBox::keyRefused);
    // The second x and the q are refused without a message, so 64x4x8q becomes 64x48.
    Type(Dialog.cmbVideoSize, "64x4x8q");
    EXPECT_EQ(Dialog.cmbVideoSize->currentText(), QStringLiteral("64x48"));
    EXPECT_EQ(sizeRefused.count(), 2);
    EXPECT_EQ(Scripted.Messages.Shown.size(), 4u);
  });
}

TEST_F(OutputSettingsTest, ARateOutOfRangeIsRefusedWithTheValuesTheBoxTakes) {
  // Each case types a value just outside a range and then leaves the box. The message names the
  // allowed range, and the box goes back to the text it held before the typing.
  const struct {
    TChoiceBox* Box;
    const char* Typed;
    const char* Shown;
  } cases[] = {
      {Dialog.cmbSamplerate, "7999",
       "Audio SampleRate is not a valid value!\nAllowed: 8000 to 192000 Hz, or as source."},
      {Dialog.cmbSamplerate, "192001",
       "Audio SampleRate is not a valid value!\nAllowed: 8000 to 192000 Hz, or as source."},
      {Dialog.cmbVideoBitRate, "2147484",
       "Video BitRate is not a valid value!\nAllowed: 1 to 2147483 kbit/s, or as source."},
      {Dialog.cmbAudioBitRate, "0",
       "Audio BitRate is not a valid value!\nAllowed: 1 to 2147483 kbit/s, or as source."},
  };
  Run([&] {
    for (const auto& c : cases) {
      const std::string name = c.Box->objectName().toStdString() + " " + c.Typed;
      const size_t before = Scripted.Messages.Shown.size();
      const QString held = c.Box->currentText();
      Type(c.Box, c.Typed);
      Dialog.cmbVideoSize->setFocus();
      ASSERT_TRUE(test::WaitUntil([&] { return Scripted.Messages.Shown.size() == before + 1; }))
          << name;
      EXPECT_EQ(Scripted.Messages.Shown.back().Text, c.Shown) << name;
      EXPECT_EQ(c.Box->currentText(), held) << name << ": back to the value before the edit";
    }
    // The ends of the range are taken.
    const size_t before = Scripted.Messages.Shown.size();
    // 8000 and 192000 are the two ends of the sample-rate range, and both pass without a message.
    for (const char* typed : {"8000", "192000"}) {
      Type(Dialog.cmbSamplerate, typed);
      Dialog.cmbVideoSize->setFocus();
      QCoreApplication::processEvents();
      EXPECT_EQ(Dialog.cmbSamplerate->currentText(), QString::fromLatin1(typed));
    }
    EXPECT_EQ(Scripted.Messages.Shown.size(), before);
  });
}

// A refused value gives the box back what it held, so that Ok stores the user's earlier choice
// and not some entry of the list (8000 Hz).
TEST_F(OutputSettingsTest, ARefusedValueGoesBackToTheChoiceBeforeTheEdit) {
  const int result = Run([&] {
    // 32000 is picked and then left, so it becomes the held value. 123 is below 8000, so it is
    // refused and 32000 returns.
    Pick(Dialog.cmbSamplerate, QStringLiteral("32000"));
    Dialog.cmbVideoSize->setFocus();
    Type(Dialog.cmbSamplerate, "123");
    Dialog.cmbVideoSize->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return Scripted.Messages.Shown.size() == 1; }));
    EXPECT_EQ(Dialog.cmbSamplerate->currentText(), QStringLiteral("32000"));
    // Typed, left, taken; a later refusal goes back to the typed value.
    Type(Dialog.cmbSamplerate, "22050");
    Dialog.cmbVideoSize->setFocus();
    QCoreApplication::processEvents();
    // 5 is never left. The first Ok checks it, refuses it with the second message, puts back 22050
    // and keeps the dialog open. The second Ok then accepts.
    Type(Dialog.cmbSamplerate, "5");
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
    ASSERT_EQ(Scripted.Messages.Shown.size(), 2u);
    EXPECT_EQ(Dialog.cmbSamplerate->currentText(), QStringLiteral("22050"));
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Setting("paraSampleRate"), "22050");
}

TEST_F(OutputSettingsTest, OkWritesTheChoicesTheProfileAndTheGroupStatesTogether) {
  // Stored typed values have index -1 and keep their text in the para key. paraZoom=pan selects
  // the third zoom entry, index 2.
  WriteSettings(
      "[settings]\nFormatName=MPEG-4 Video (*.mp4)\nFormatCode=2602\n"
      "[formatInfo2602]\niVideoSize=-1\nparaVideoSize=1000x500\niVideoBitRate=-1\n"
      "paraVideoBitRate=2345\nparaZoom=pan\n");
  const int result = Run([&] {
    // Typed values come back with their text.
    EXPECT_EQ(Dialog.cmbVideoSize->currentText(), QStringLiteral("1000x500"));
    EXPECT_EQ(Dialog.cmbVideoBitRate->currentText(), QStringLiteral("2345"));
    EXPECT_EQ(Dialog.cmbZoom->currentIndex(), 2);
    Pick(Dialog.cmbVideoEncoder, QStringLiteral("H264"));
    Pick(Dialog.cmbVolume, QStringLiteral("150%"));
    Pick(Dialog.cmbChannel, QStringLiteral("mono 1 channel"));
    Pick(Dialog.cmbZoom, QStringLiteral("Full screen"));
    Type(Dialog.cmbAudioBitRate, "100");
    // Opening the chooser and expanding the group on row 1 changes only the stored group states,
    // which are checked under lstformat below.
    QTest::mouseClick(Dialog.Chooser().imgbtn1, Qt::LeftButton);
    PressLine(1, 5);  // expands a group
    QTest::mouseClick(Dialog.Chooser().imgbtn1, Qt::LeftButton);
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
  EXPECT_EQ(Setting("Description"), "MPEG-4 Video (*.mp4)");
  EXPECT_EQ(Setting("iVideoSize"), "-1");
  EXPECT_EQ(Setting("paraVideoSize"), "1000x500");
  EXPECT_EQ(Setting("iVideoBitRate"), "-1");
  EXPECT_EQ(Setting("paraVideoBitRate"), "2345");
  // H264 is the second encoder entry, so its index is 1. Its codec name and the catalogue's extra
  // keys are written with it.
  EXPECT_EQ(Setting("iVideoEncoder"), "1");
  EXPECT_EQ(Setting("paraVideoEncoder"), "libx264");
  EXPECT_EQ(Setting("paraMaxBitrate"), "6000") << "the H.264 extras come from the catalogue";
  EXPECT_EQ(Setting("paraQscale"), "<none>");
  EXPECT_EQ(Setting("iVolume"), "5");
  EXPECT_EQ(Setting("paraVolume"), "384");
  EXPECT_EQ(Setting("paraChannel"), "1");
  EXPECT_EQ(Setting("paraZoom"), "full");
  EXPECT_EQ(Setting("iAudioBitRate"), "-1");
  EXPECT_EQ(Setting("paraAudioBitRate"), "100");
  EXPECT_EQ(Setting("paraAudioEncoder"), "libfaac");
  EXPECT_EQ(Settings().ReadString("settings", "FormatName", ""), "MPEG-4 Video (*.mp4)");
  EXPECT_EQ(Settings().ReadString("settings", "FormatCode", ""), "2602");
  // The lstformat keys are group numbers, and each value is a collapsed flag. Group 1, expanded
  // above, is stored as false, and group 0 as true.
  EXPECT_FALSE(Settings().ReadBool("lstformat", "1", true));
  EXPECT_TRUE(Settings().ReadBool("lstformat", "0", false));

  // Shown again, the typed value is back; picked from the chooser, a typed value is not.
  Run([&] {
    EXPECT_EQ(Dialog.cmbAudioBitRate->currentText(), QStringLiteral("100"));
    EXPECT_EQ(Dialog.cmbVideoEncoder->currentText(), QStringLiteral("H264"));
    PickProfile(26, "AVI Video (*.avi)");
    PickProfile(26, "MPEG-4 Video (*.mp4)");
    EXPECT_EQ(Dialog.cmbAudioBitRate->currentIndex(), -1);
    EXPECT_EQ(Dialog.cmbAudioBitRate->currentText(), QString());
    EXPECT_EQ(Dialog.cmbVideoEncoder->currentText(), QStringLiteral("H264"));
  });
}

TEST_F(OutputSettingsTest, OkChecksATypedValueThatWasNeverLeft) {
  const int result = Run([&] {
    Type(Dialog.cmbVideoSize, "721x480");
    // Enter goes to Ok without leaving the box.
    QTest::keyClick(Dialog.cmbVideoSize, Qt::Key_Return);
    ASSERT_EQ(Texts(), (std::vector<std::string>{
                           "Frame Size must be a multiple of 2.\nThe correct value:720x480"}));
    EXPECT_TRUE(Dialog.isVisible()) << "the dialog stays open after a correction";
    EXPECT_EQ(Setting("paraVideoSize"), "<none>");
    EXPECT_EQ(Dialog.cmbVideoSize->count(), 7) << "Enter adds no entry";
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  // Ok stores the corrected size together with its list position, 3.
  EXPECT_EQ(Setting("paraVideoSize"), "720x480");
  EXPECT_EQ(Setting("iVideoSize"), "3");
}

TEST_F(OutputSettingsTest, GsmForcesEightKilohertzMonoAndFlacIsWrittenAsItIs) {
  // GSM and FLAC are added to the profile's encoder list, which puts GSM at index 1.
  EditCatalogue("formatInfo2602", "AudioEncoder", "AAC,GSM,FLAC");
  Run([&] {
    Pick(Dialog.cmbAudioEncoder, QStringLiteral("GSM"));
    Pick(Dialog.cmbChannel, QStringLiteral("stereo 2 channels"));
    EXPECT_EQ(Dialog.cmbSamplerate->currentText(), QStringLiteral("44100"));
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
  });
  // For GSM, Ok writes 8000 Hz and one channel, even though the boxes still show 44100 and stereo.
  EXPECT_EQ(Setting("paraAudioEncoder"), "libgsm");
  EXPECT_EQ(Setting("paraSampleRate"), "8000");
  EXPECT_EQ(Setting("paraChannel"), "1");
  EXPECT_EQ(Setting("iAudioEncoder"), "1");

  Run([&] {
    Pick(Dialog.cmbAudioEncoder, QStringLiteral("FLAC"));
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(Setting("paraAudioEncoder"), "flac");
}

TEST_F(OutputSettingsTest, APickedProfileIsForgottenOnCancel) {
  // The value 26=0 stores group 26 as open.
  WriteSettings(
      "[settings]\nFormatName=MPEG-4 Video (*.mp4)\nFormatCode=2602\n[lstformat]\n26=0\n");
  const std::string before = test::ReadFile(Global.SettingsFile());
  const int result = Run([&] {
    TProfileChooser& chooser = Dialog.Chooser();
    QTest::mouseClick(chooser.edt1, Qt::LeftButton);
    ASSERT_TRUE(chooser.ListVisible());
    // The list drops downward from the box.
    const QRect list = chooser.lst1->geometry();
    const QPoint box = chooser.edt1->mapTo(&Dialog, QPoint(0, chooser.edt1->height()));
    // The top of the list overlaps the bottom edge of the box by one pixel.
    EXPECT_EQ(list.top(), box.y() - 1);
    EXPECT_EQ(list.height(), 247);
    EXPECT_LE(list.bottom(), Dialog.height());
    // Group 26 is open from the file: the edited profile's line (slot 2) is the current one.
    EXPECT_EQ(chooser.lst1->currentIndex().row(), 26 + 1 + 2);
    test::SaveScreenshot(&Dialog, QStringLiteral("settings-chooser"));
    PressLine(27 + 11, 5);  // opens group 27, after group 26's eleven profiles
    // Row 38 is group 27's header. Once that group opens, row 39 is its first profile.
    PressLine(27 + 11 + 1, 40);
    EXPECT_EQ(chooser.edt1->text(), QStringLiteral("MP3 MPEG Layer-3 Audio (*.mp3)"));
    EXPECT_EQ(Dialog.CurrentFormatCode(), 2700);
    EXPECT_FALSE(Dialog.cmbVideoSize->isEnabled());
    QTest::mouseClick(Dialog.btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Rejected);
  // Cancel leaves the settings file exactly as it was, byte for byte.
  EXPECT_EQ(test::ReadFile(Global.SettingsFile()), before);
  EXPECT_EQ(Settings().ReadString("settings", "FormatName", ""), "MPEG-4 Video (*.mp4)");
  EXPECT_EQ(Settings().ReadString("settings", "FormatCode", ""), "2602");
  // Nothing of the visit survives.
  Run([&] { EXPECT_EQ(Dialog.CurrentFormatCode(), 2602); });
}

TEST_F(OutputSettingsTest, DefaultSelectsTheCataloguesPositionsAndWritesNothing) {
  // Dropping every line that starts with i removes the stored positions, so Default falls back to
  // index 0 in every box.
  EditCatalogue("formatInfo2602", "i", "");
  const std::string before = test::ReadFile(Global.SettingsFile());
  Run([&] {
    Pick(Dialog.cmbVideoEncoder, QStringLiteral("H264"));
    Type(Dialog.cmbVideoBitRate, "777");
    QTest::mouseClick(Dialog.btnDefault, Qt::LeftButton);
    for (int i = 0; i < kProfileParameterCount; ++i) {
      const TChoiceBox* box = Dialog.Box(static_cast<TProfileParameter>(i));
      EXPECT_EQ(box->currentIndex(), 0) << box->objectName().toStdString();
    }
    EXPECT_EQ(Dialog.cmbVideoBitRate->currentText(), QStringLiteral("as source"));
    EXPECT_EQ(Dialog.cmbZoom->currentText(), QStringLiteral("Full screen"));
    EXPECT_TRUE(Scripted.Messages.Shown.empty());
  });
  EXPECT_EQ(test::ReadFile(Global.SettingsFile()), before);

  // With the delivered positions.
  Global.SetFormatFile(std::string(MARTEN_SOURCE_DATA_DIR) + "/martenvideoformat.ini");
  Run([&] {
    QTest::mouseClick(Dialog.btnDefault, Qt::LeftButton);
    EXPECT_EQ(Dialog.cmbVideoSize->currentText(), QStringLiteral("640x480"));
    EXPECT_EQ(Dialog.cmbSamplerate->currentText(), QStringLiteral("44100"));
  });
}

TEST_F(OutputSettingsTest, AnAudioProfileGreysThePictureBoxesAndConvertsWithoutVideo) {
  const int result = Run([&] {
    PickProfile(27, "MP3 MPEG Layer-3 Audio (*.mp3)");
    for (TChoiceBox* box : {Dialog.cmbVideoSize, Dialog.cmbVideoBitRate, Dialog.cmbFrameRate,
                            Dialog.cmbVideoEncoder, Dialog.cmbZoom}) {
      EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    }
    EXPECT_EQ(Dialog.cmbVideoSize->count(), 0);
    for (TChoiceBox* box : {Dialog.cmbSamplerate, Dialog.cmbAudioEncoder, Dialog.cmbChannel,
                            Dialog.cmbAudioBitRate, Dialog.cmbVolume}) {
      EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
    }
    EXPECT_EQ(Dialog.cmbAudioEncoder->currentText(), QStringLiteral("MP3"));
    test::SaveScreenshot(&Dialog, QStringLiteral("settings-audio"));
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
  });
  ASSERT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Settings().ReadString("settings", "FormatCode", ""), "2700");
  EXPECT_EQ(Settings().ReadString("settings", "FormatName", ""), "MP3 MPEG Layer-3 Audio (*.mp3)");
  EXPECT_EQ(Settings().ReadString("formatInfo2700", "paraVideoEncoder", "<none>"), "<none>");
  EXPECT_EQ(Settings().ReadString("formatInfo2700", "paraAudioEncoder", ""), "libmp3lame");

  TOutputOptions output;
  TInputOptions input;
  TSourceValues source;
  // The source has one 320x240 video stream, yet audio profile 2700 still switches video off: it
  // sets vn=1 in the input's extra options and DisableVideo in the output.
  source.VideoStreamCount = 1;
  source.Width = 320;
  source.Height = 240;
  BuildJobOptions(Global, Scripted.Messages, TFitValues("lbox"), 2700, output, source, input);
  EXPECT_EQ(input.ExtOptions, "vn=1");
  EXPECT_TRUE(output.DisableVideo);
  EXPECT_EQ(output.AudioCodec, "libmp3lame");
}

TEST_F(OutputSettingsTest, WithoutAStoredNameTheCodesOwnProfileIsEdited) {
  // Only a code is stored, so the name comes from the catalogue entry for 2604 and is written back
  // on Ok.
  WriteSettings("[settings]\nFormatCode=2604\n");
  Run([&] {
    EXPECT_EQ(Dialog.CurrentFormatName(), "AVI Video (*.avi)");
    EXPECT_EQ(Dialog.Chooser().edt1->text(), QStringLiteral("AVI Video (*.avi)"));
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(Settings().ReadString("settings", "FormatName", ""), "AVI Video (*.avi)");
  EXPECT_EQ(Settings().ReadString("formatInfo2604", "Description", ""), "AVI Video (*.avi)");

  // An empty settings file falls back to code 1 and its name. An unknown code such as 9999 gives
  // the name checked below.
  test::WriteFile(Global.SettingsFile(), "");
  EXPECT_EQ(StoredCurrentProfile(Settings()).Name, "iPod Video H.264 (*.mp4)");
  EXPECT_EQ(StoredCurrentProfile(Settings()).Code, 1);
  test::WriteFile(Global.SettingsFile(), "[settings]\nFormatCode=9999\n");
  EXPECT_EQ(StoredCurrentProfile(Settings()).Name, "iPod Video MPEG-4");
}

TEST_F(OutputSettingsTest, AnUnwritableSettingsFileKeepsTheDialogOpen) {
  // The settings file points into a folder that is then removed, so saving on Ok fails. The dialog
  // warns and stays open, and Run's reject makes exec return Rejected.
  const std::string folder = Config.File("gone");
  std::filesystem::create_directories(folder);
  Global.SetSettingsFile(folder + "/martenridadidudavodi.ini");
  std::filesystem::remove(folder);
  const int result = Run([&] {
    QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
    EXPECT_TRUE(Dialog.isVisible());
    ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
    EXPECT_NE(Scripted.Messages.Shown[0].Text.find("could not be saved"), std::string::npos);
  });
  EXPECT_EQ(result, QDialog::Rejected);
}

TEST(ChoiceDelegateTest, TheSelectedEntryIsFramedTwoPixelsIn) {
  QStandardItemModel model;
  model.appendRow(new QStandardItem(QStringLiteral("1")));
  QListView view;
  view.setModel(&model);
  TChoiceDelegate delegate;
  QImage image(120, 24, QImage::Format_RGB32);
  // The red fill shows any pixel that the delegate leaves unpainted.
  image.fill(Qt::red);
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.rect = image.rect();
  option.state |= QStyle::State_Selected;
  {
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
  }
  // When selected, a two-pixel white margin (x 0 to 1, and 118) surrounds a frame in the selection
  // colour from (2,2) to (117,21). A lighter fill lies inside the frame.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(1, 12), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(2, 12), QColor(122, 160, 218));
  EXPECT_EQ(image.pixelColor(60, 2), QColor(122, 160, 218));
  EXPECT_EQ(image.pixelColor(117, 21), QColor(122, 160, 218));
  EXPECT_EQ(image.pixelColor(118, 22), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(115, 4), QColor(185, 204, 236));

  // When unselected, both the frame and the fill are white.
  option.state &= ~QStyle::State_Selected;
  image.fill(Qt::red);
  {
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
  }
  EXPECT_EQ(image.pixelColor(2, 12), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(115, 4), QColor(Qt::white));
}

TEST(OutputSettingsMessagesTest, EveryCheckHasItsText) {
  // Odd sides round down to even, with 2 as the smallest value, so 1x3 becomes 2x2.
  EXPECT_EQ(FrameSizeMessage(CheckFrameSize("1x3")),
            "Frame Size must be a multiple of 2.\nThe correct value:2x2");
  EXPECT_EQ(FrameSizeMessage(CheckFrameSize("x")), "Frame Size is not a valid value!");
  EXPECT_EQ(FrameSizeMessage(CheckFrameSize("as source")), "");
  EXPECT_EQ(InvalidValueMessage(ppVideoBitRate), "Video BitRate is not a valid value!");
  EXPECT_EQ(InvalidValueMessage(ppAudioBitRate), "Audio BitRate is not a valid value!");
  EXPECT_EQ(InvalidValueMessage(ppSampleRate), "Audio SampleRate is not a valid value!");
  EXPECT_EQ(TypedValueRefusal(ppVideoSize), "Frame Size is not a valid value!")
      << "the frame size is corrected or refused on its own";
  // The expectations give a height of 20 per line plus 20, capped at 247 only once the lines alone
  // pass 247. So 12 lines give 240 + 20 = 260, while 13 lines give 260 alone, which is cut to 247.
  EXPECT_EQ(DialogChooserListHeight(5), 120);
  EXPECT_EQ(DialogChooserListHeight(12), 260) << "240 is not above 247";
  EXPECT_EQ(DialogChooserListHeight(13), 247);
  EXPECT_EQ(DialogChooserListHeight(28), 247);
}

}  // namespace
}  // namespace marten
