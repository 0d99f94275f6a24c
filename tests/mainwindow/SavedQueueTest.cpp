#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <algorithm>
#include <filesystem>

#include "MainWindowTestSupport.h"
#include "mainwindow/BatchController.h"
#include "mainwindow/SavedQueue.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

class SavedQueueTest : public test::TMainWindowTest {
 protected:
  SavedQueueTest() { WriteSettings("[settings]\nOutPutDir=" + Output.Path() + "\n"); }

  std::string OwnList() const { return SavedListFile(Global, QCoreApplication::applicationPid()); }
  std::vector<std::string> Outputs() const { return FilesIn(Output.Path()); }
  void Yes() { Scripted.Messages.Answers.push_back(maYes); }

  test::TempDir Output;
};

TEST(SavedRecordTest, EveryFieldOfARecordSurvivesTheFile) {
  TlvFilesRecord r;
  r.AddIndex = 3;
  r.SourceFile = "/media/clips/évora 1.mkv";
  r.DestFile = "/out/évora 1_(new).mp4";
  r.DurationSec = 61;
  r.TrimStart = 10'000'000;
  r.TrimLength = 5'000'000'000;
  r.ZoomMode = "cent";
  r.CropTop = 2, r.CropLeft = 4, r.CropBottom = 6, r.CropRight = 8;
  r.CropUpView = 1, r.CropLeftView = 3, r.CropDownView = 5, r.CropRightView = 7;
  r.Brightness = 300, r.Contrast = -20, r.Saturation = 100, r.Exposure = 64;
  r.ProcessText = true;
  r.ProcessImage = true;
  for (int k = 0; k < 2; ++k) {
    auto w = std::make_unique<TWmRec>();
    w->Text = k ? "" : "© Marten";
    w->TextFont = {"DejaVu Sans", 14 + k, true, k == 1, true, k == 0, 0xFF8800u + k};
    w->TextLeft = -10 + k, w->TextTop = 20, w->TextWidth = 120, w->TextHeight = 30;
    w->TextAlpha = 125, w->BackColor = 0x102030, w->OpaqueBack = k == 1;
    w->ImageFile = k ? "/pics/logo.png" : "";
    w->ImageLeft = 5, w->ImageTop = 6, w->ImageWidth = 64, w->ImageHeight = 32;
    w->ImageAlpha = 200, w->Kind = k, w->StartSec = 5 * k, w->EndSec = 60;
    r.WaterMarks.push_back(std::move(w));
  }
  // Through the text of the file, as a restart reads it.
  const QByteArray text = QJsonDocument(RecordToJson(r)).toJson();
  const auto back = RecordFromJson(QJsonDocument::fromJson(text).object());
  EXPECT_EQ(text, QJsonDocument(RecordToJson(*back)).toJson());
  EXPECT_EQ(back->SourceFile, r.SourceFile);
  EXPECT_EQ(back->TrimLength, r.TrimLength);
  ASSERT_EQ(back->WaterMarks.size(), 2u);
  EXPECT_EQ(back->WaterMarks[0]->Text, "© Marten");
  EXPECT_EQ(back->WaterMarks[1]->TextFont.Color, 0xFF8801u);
  EXPECT_EQ(back->WaterMarks[0]->TextLeft, -10);

  // Keys a file lacks keep a new record's values.
  const auto sparse = RecordFromJson(QJsonObject{{"SourceFile", "/a.avi"}});
  EXPECT_EQ(sparse->Brightness, 255);
  EXPECT_EQ(sparse->Saturation, 255);
  EXPECT_EQ(sparse->ZoomMode, "lbox");
}

TEST_F(SavedQueueTest, TheListIsKeptWhileTheWindowRunsAndGoesWithANormalClose) {
  Open();
  EXPECT_FALSE(fs::exists(OwnList()));
  AddThroughDialog({Clip("one.avi"), Clip("two.avi")});
  Files().SetChecked(1, false);
  ASSERT_TRUE(test::WaitUntil([&] {
    const auto list = ReadSavedList(OwnList());
    return list && list->Rows.size() == 2 && !list->Rows[1].Checked;
  }));
  // Edits the list does not signal are written when asked.
  Files().Record(0)->Contrast = 40;
  Window->SavedQueue().Changed();
  ASSERT_TRUE(test::WaitUntil([&] {
    const auto list = ReadSavedList(OwnList());
    return list && list->Rows[0].Record->Contrast == 40;
  }));

  Yes();  // "Do you really want to exit?"
  Window->close();
  EXPECT_FALSE(Window->isVisible());
  EXPECT_FALSE(fs::exists(OwnList()));
}

TEST_F(SavedQueueTest, AListLeftByAKilledBatchIsRestoredWhereItStopped) {
  // The second file converts long enough to be caught half way.
  const QString longClip =
      CopyAs(test::MakeMedia("saved-queue-20s.avi",
                             "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 "
                             "-f lavfi -i sine=duration=20:sample_rate=22050 -c:v mpeg4 -c:a mp2"),
             "second.avi");
  const QStringList sources{Clip("first.avi"), longClip, Clip("third.avi"), Clip("fourth.avi")};
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QStringLiteral(SAVED_QUEUE_CHILD),
              QStringList{QString::fromStdString(Global.SettingsFile())} + sources);
  ASSERT_TRUE(child.waitForStarted());
  const std::string left = SavedListFile(Global, child.processId());
  ASSERT_TRUE(child.waitForFinished(120000));
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "exit code " << child.exitCode();
  ASSERT_TRUE(fs::exists(left));
  // Outputs: the first file's, the second's partial one, and the names taken for the others.
  ASSERT_EQ(Outputs().size(), 4u);
  fs::remove(sources[3].toStdString());

  Yes();
  Open();
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Messages.Shown[0].Text,
            "The last session ended unexpectedly. Restore its file list (4 files)?");
  EXPECT_FALSE(fs::exists(left));

  // The source that is gone is left out and said so.
  ASSERT_EQ(Files().Count(), 3);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Files().Caption(row), sources[row]);
  EXPECT_EQ(Files().Text(0, fcProgress), QStringLiteral("100%"));
  EXPECT_FALSE(Files().Checked(0)) << "a converted row is not converted again by Start";
  EXPECT_TRUE(Files().Text(1, fcProgress).isEmpty());
  EXPECT_TRUE(Files().Checked(1));
  EXPECT_TRUE(Files().Checked(2));
  EXPECT_EQ(Files().Record(2)->Brightness, 300);
  EXPECT_EQ(Files().Record(2)->CropTop, 8);

  // The interrupted output is kept, as after a stop; the names of tasks that never started go.
  const std::vector<std::string> outputs = Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0], Files().Record(0)->DestFile);
  EXPECT_EQ(outputs[1], Files().Record(1)->DestFile);
  EXPECT_GT(fs::file_size(outputs[1]), 0u);
  ASSERT_TRUE(test::WaitUntil([&] {
    const QString log = Window->mmoLog->toPlainText();
    return log.contains(QString::fromStdString(": stopped; the partial output is " + outputs[1])) &&
           log.contains(sources[3] + QStringLiteral(": not found; left out of the list"));
  })) << Window->mmoLog->toPlainText().toStdString();

  // Start goes on with the rest.
  QSignalSpy ended(&Window->Batch(), &TBatchController::batchEnded);
  QTest::mouseClick(Window->btnStart, Qt::LeftButton);
  ASSERT_TRUE(ended.wait(120000));
  EXPECT_EQ(Window->Batch().RowOfTask(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Outputs().size(), 4u);
}

TEST_F(SavedQueueTest, DecliningTheRestoreStillGivesTheTakenNamesBack) {
  const std::string taken = Output.Path() + "/never_(new).mp4";
  test::WriteFile(taken, "");
  const std::string partial = Output.Path() + "/half_(new).mp4";
  test::WriteFile(partial, "some data");
  const std::string source = Clip("never.avi").toStdString();
  const auto row = [&](const std::string& dest) {
    return QJsonObject{{"Record", QJsonObject{{"SourceFile", QString::fromStdString(source)},
                                              {"DestFile", QString::fromStdString(dest)}}},
                       {"Run", "queued"}};
  };
  // No process has this number.
  const std::string left = SavedListFile(Global, 999999999);
  test::WriteFile(left, QJsonDocument(QJsonObject{{"Version", 1},
                                                  {"FormatCode", 1},
                                                  {"Rows", QJsonArray{row(taken), row(partial)}}})
                            .toJson()
                            .toStdString());
  Open();  // the question is answered No
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  EXPECT_EQ(Files().Count(), 0);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(taken));
  EXPECT_TRUE(fs::exists(partial));
}

}  // namespace
}  // namespace marten
