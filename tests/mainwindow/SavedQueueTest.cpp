#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "MainWindowTestSupport.h"
#include "app/EndSignals.h"
#include "app/PlayerView.h"
#include "app/QtServices.h"
#include "app/Splash.h"
#include "mainwindow/BatchController.h"
#include "mainwindow/PreviewPane.h"
#include "mainwindow/SavedQueue.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

class SavedQueueTest : public test::TMainWindowTest {
 protected:
  SavedQueueTest() { WriteSettings("[settings]\nOutPutDir=" + Output.Path() + "\n"); }

  std::string OwnList() const { return SavedListFile(Global, QCoreApplication::applicationPid()); }
  std::vector<std::string> Outputs() const { return FilesIn(Output.Path()); }
  // The outputs under the names the user sees, without the files being written beside them.
  std::vector<std::string> Named() const {
    std::vector<std::string> named = Outputs();
    std::erase_if(named, [](const std::string& f) { return fs::path(f).filename().c_str()[0] == '.'; });
    return named;
  }
  void Yes() { Scripted.Messages.Answers.push_back(maYes); }
  std::string ListOf(int64_t pid) const { return SavedListFile(Global, pid); }
  // A list of one row naming source, written as a session would.
  static std::string OneRowList(const QString& source, const QJsonObject& process = {}) {
    QJsonObject root{
        {"Version", 1},
        {"Rows", QJsonArray{QJsonObject{{"Record", QJsonObject{{"SourceFile", source}}}}}}};
    if (!process.isEmpty()) root.insert("Process", process);
    return QJsonDocument(root).toJson().toStdString();
  }
  static QJsonObject ProcessOf(uint64_t startTicks, const std::string& host) {
    return QJsonObject{{"Start", QString::number(startTicks)},
                       {"Boot", QString::fromStdString(OwnProcessMark().BootId)},
                       {"Host", QString::fromStdString(host)}};
  }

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

// What a desktop sends at logout (SIGTERM) or when its terminal goes (SIGHUP) ends the program
// as closing the window does, without the question, once a file was played too (the sound
// library must not take the signals over), and the list stays to be offered at the next start.
TEST_F(SavedQueueTest, TheDesktopEndsTheProgramWithoutAQuestionAndTheListStays) {
  for (const int number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    TEndSignals ends;
    Open();
    QObject::connect(&ends, &TEndSignals::endAsked, Window.get(), &TfrmMain::EndSession);
    AddThroughDialog({Clip("one.avi")});
    QTest::mouseClick(Window->Preview().imgbtnPlay, Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return Window->Preview().playerView->PaintedSerial() > 0; }));
    ASSERT_TRUE(test::WaitUntil([&] {
      const auto list = ReadSavedList(OwnList());
      return list && list->Rows.size() == 1;
    }));
    ASSERT_EQ(raise(number), 0);
    ASSERT_TRUE(test::WaitUntil([&] { return !Window->isVisible(); }));
    EXPECT_TRUE(Scripted.Messages.Shown.empty()) << "no question";
    EXPECT_EQ(Window->DEDadiru().State(), psStop);
    const auto kept = ReadSavedList(OwnList());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Rows.size(), 1u);
    Window.reset();
    fs::remove(OwnList());
  }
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
  // Outputs: the first file's, the second's, and the names taken for the others, whose writing
  // (or claimed) files wait beside them under names of their own.
  ASSERT_EQ(Named().size(), 4u);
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

  // A killed run's output was never complete, so nothing under its name looks finished: the names
  // of the interrupted and the never-started tasks go, and their writing files wait for the next
  // run in that folder to clear them.
  const std::vector<std::string> outputs = Named();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0], Files().Record(0)->DestFile);
  ASSERT_TRUE(test::WaitUntil([&] {
    return Window->mmoLog->toPlainText().contains(sources[3] +
                                                  QStringLiteral(": not found; left out of the list"));
  })) << Window->mmoLog->toPlainText().toStdString();

  // Start goes on with the rest.
  QSignalSpy ended(&Window->Batch(), &TBatchController::batchEnded);
  QTest::mouseClick(Window->btnStart, Qt::LeftButton);
  ASSERT_TRUE(ended.wait(120000));
  EXPECT_EQ(Window->Batch().RowOfTask(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Named().size(), 3u);
  EXPECT_EQ(Outputs().size(), 3u) << "the killed run's writing files are cleared by the next";
}

// A list may name any file: only the very file the batch made for a row (the same inode under
// its name) is given back, and only once the user has answered.
TEST_F(SavedQueueTest, OnlyTheFilesTheBatchMadeAreSettledAndOnlyAfterTheAnswer) {
  const std::string source = Clip("never.avi").toStdString();
  const std::string taken = Output.Path() + "/never_(new).mp4";    // made by the batch, empty
  const std::string partial = Output.Path() + "/half_(new).mp4";   // made, with data
  const std::string foreign = Home.File("important.lock");         // someone else's, empty
  const std::string replaced = Output.Path() + "/swap_(new).mp4";  // made, then replaced
  const std::string sneaky = Output.Path() + "/sneaky.lock";       // another file's identity
  // The record of the file made for a row: its name and the identity of a file.
  const auto made = [](const std::string& name, const std::string& identityOf) {
    const TFileIdentity id = *IdentityOf(identityOf);
    return QJsonObject{{"File", QString::fromStdString(name)},
                       {"Device", QString::number(id.Device)},
                       {"Inode", QString::number(id.Inode)}};
  };
  const auto row = [&](const std::string& dest, const QJsonObject& output) {
    QJsonObject r{{"Record", QJsonObject{{"SourceFile", QString::fromStdString(source)},
                                         {"DestFile", QString::fromStdString(dest)}}},
                  {"Run", "queued"}};
    if (!output.isEmpty()) r.insert("Output", output);
    return r;
  };

  for (const TMessageAnswer answer : {maYes, maNo}) {
    SCOPED_TRACE(answer == maYes ? "restored" : "declined");
    for (const std::string& file : {taken, foreign, replaced, sneaky}) test::WriteFile(file, "");
    test::WriteFile(partial, "some data");
    const QJsonObject replacedRecord = made(replaced, replaced);
    test::WriteFile(replaced + ".new", "");
    fs::rename(replaced + ".new", replaced);
    const QJsonArray rows{row(taken, made(taken, taken)),
                          row(partial, made(partial, partial)),
                          row(foreign, {}),
                          row(replaced, replacedRecord),
                          row(sneaky, made(sneaky, taken)),
                          row(taken + ".x", made(foreign, foreign))};  // another name's file
    const std::string left = SavedListFile(Global, 999999999);  // no process has this number
    test::WriteFile(
        left, QJsonDocument(QJsonObject{{"Version", 1}, {"Rows", rows}}).toJson().toStdString());
    bool untouchedWhileAsked = false;
    Scripted.Messages.Answerer = [&](const TMessage&) {
      untouchedWhileAsked = fs::exists(taken) && fs::exists(foreign) && fs::exists(partial);
      return answer;
    };
    Open();
    EXPECT_TRUE(untouchedWhileAsked);
    EXPECT_EQ(Files().Count(), answer == maYes ? 1 : 0);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(taken));
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(replaced));
    EXPECT_TRUE(fs::exists(sneaky));
    Window.reset();
  }
}

// The list is moved aside before it is offered and removed once it is dealt with: a start that
// stops while restoring it leaves it aside, where no later start looks.
TEST_F(SavedQueueTest, AListIsSetAsideWhileItIsOfferedAndNotOfferedAgainAfterAFailedStart) {
  const std::string left = SavedListFile(Global, 999999999);
  const std::string list =
      QJsonDocument(
          QJsonObject{{"Version", 1},
                      {"Rows", QJsonArray{QJsonObject{
                                   {"Record", QJsonObject{{"SourceFile", Clip("a.avi")}}}}}}})
          .toJson()
          .toStdString();
  test::WriteFile(left, list);
  bool asideWhileAsked = false;
  Scripted.Messages.Answerer = [&](const TMessage&) {
    asideWhileAsked = !fs::exists(left) && fs::exists(left + ".set-aside");
    return maYes;
  };
  Open();
  EXPECT_TRUE(asideWhileAsked);
  EXPECT_EQ(Files().Count(), 1);
  EXPECT_FALSE(fs::exists(left + ".set-aside"));
  Window.reset();

  // What a start that died while restoring leaves; a list of the same name comes again.
  test::WriteFile(left + ".set-aside", list);
  test::WriteFile(left, list);
  Scripted.Messages.Shown.clear();
  Scripted.Messages.Answerer = nullptr;
  Open();  // answered No
  EXPECT_EQ(Scripted.Messages.Shown.size(), 1u);
  EXPECT_EQ(test::ReadFile(left + ".set-aside"), list);
  EXPECT_FALSE(fs::exists(left + ".set-aside.1"));
  Window.reset();
  Scripted.Messages.Shown.clear();
  Open();
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
  EXPECT_EQ(test::ReadFile(left + ".set-aside"), list);
}

// A list is left behind when its session is gone: also when the session is a zombie its parent
// has not reaped yet (a restart a second after a kill) and when its number went to another
// program since. A live session's list and another machine's are not offered.
TEST_F(SavedQueueTest, ListsOfZombiesAndOfNumbersTakenAgainAreOffered) {
  const QString source = Clip("z.avi");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) < 0) {
    }
    ::_exit(0);
  }
  ::close(fds[0]);
  const uint64_t childStart = ProcessStartTicks(child).value_or(0);
  ASSERT_GT(childStart, 0u);
  const std::string& host = OwnProcessMark().Host;
  const int64_t parent = ::getppid();
  const uint64_t parentStart = ProcessStartTicks(parent).value_or(0);
  const struct {
    const char* what;
    int64_t pid;
    QJsonObject process;
    bool offered;
  } cases[] = {
      {"a zombie", child, ProcessOf(childStart, host), true},
      {"a zombie, in a list without its start", child, {}, true},
      {"a number another program has now", parent, ProcessOf(parentStart + 7, host), true},
      {"a session that runs", parent, ProcessOf(parentStart, host), false},
      {"another machine's session", 999999999, ProcessOf(3, host == "f0f0f0" ? "f0f0f1" : "f0f0f0"),
       false},
  };
  ::close(fds[1]);  // the child ends and stays unreaped
  for (int i = 0; i < 500 && ProcessStartTicks(child); ++i) QTest::qWait(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string list = ListOf(c.pid);
    test::WriteFile(list, OneRowList(source, c.process));
    const std::vector<std::string> orphaned = OrphanedSavedLists(Global);
    EXPECT_EQ(std::count(orphaned.begin(), orphaned.end(), list), c.offered ? 1 : 0);
    fs::remove(list);
  }
  ::waitpid(child, nullptr, 0);

  // A list without its writer's start (an older one, or one that cannot be read) whose number a
  // running program has: offered when that program started after the list's last write.
  for (const auto& [what, text] : {std::pair{"without start", OneRowList(source)},
                                   std::pair{"unreadable", std::string("{ not a list")}}) {
    SCOPED_TRACE(what);
    const std::string list = ListOf(parent);
    test::WriteFile(list, text);
    std::vector<std::string> orphaned = OrphanedSavedLists(Global);
    EXPECT_EQ(std::count(orphaned.begin(), orphaned.end(), list), 0) << "written while it runs";
    fs::last_write_time(list, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    orphaned = OrphanedSavedLists(Global);
    EXPECT_EQ(std::count(orphaned.begin(), orphaned.end(), list), 1) << "written before it started";
    fs::remove(list);
  }
}

// Whatever bears a list's name is read as it is found, refused when it is no list: no pipe is
// waited on, no link followed, nothing huge read, and nothing but lists set aside.
TEST_F(SavedQueueTest, WhatBearsAListsNameIsReadWithoutTrust) {
  const std::string fifo = ListOf(999999991);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string target = Home.File("elsewhere.json");
  test::WriteFile(target, OneRowList(Clip("l.avi")));
  const std::string link = ListOf(999999992);
  fs::create_symlink(target, link);
  const std::string huge = ListOf(999999993);
  { std::ofstream(huge).flush(); }
  fs::resize_file(huge, kMaxSavedListBytes + 1);  // sparse: nothing is written
  const std::string junk = ListOf(999999994);
  test::WriteFile(junk, "{\"Version\": 1, \"Rows\": [");

  const struct {
    std::string file;
    const char* why;
  } refused[] = {{fifo, "not a regular file"},
                 {link, "Too many levels of symbolic links"},
                 {huge, "larger than 128 MB"},
                 {junk, "not a saved list"}};
  for (const auto& r : refused) {
    std::string why;
    EXPECT_FALSE(ReadSavedList(r.file, &why)) << r.file;
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
  }
  std::vector<std::string> orphaned = OrphanedSavedLists(Global);
  std::sort(orphaned.begin(), orphaned.end());
  EXPECT_EQ(orphaned, (std::vector<std::string>{huge, junk}));

  Open();  // nothing to offer; the unreadable lists are kept aside, said so
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(huge + ".set-aside"));
  EXPECT_TRUE(fs::exists(junk + ".set-aside"));
  ASSERT_TRUE(test::WaitUntil([&] {
    return Window->mmoLog->toPlainText().contains(
        QString::fromStdString("it is kept as " + junk + ".set-aside"));
  })) << Window->mmoLog->toPlainText().toStdString();
}

// Rows of a list someone else wrote: paths that name no file are left out, values beyond what
// the windows set are brought into their ranges, and a list of 100,000 rows is restored at once,
// each file once, with a few missing ones named and the rest counted.
TEST_F(SavedQueueTest, RowsOfAForeignListAreCheckedAndManyAreTakenInOneGo) {
  const std::string clip = Clip("many.avi").toStdString();
  std::string text = "{\"Version\": 1, \"Rows\": [";
  text += R"({"Record": {"SourceFile": "relative.avi"}},)";
  text += R"({"Record": {"SourceFile": "/with\u0000nul.avi"}},)";
  text +=
      R"({"Record": {"SourceFile": ")" + clip + R"(", "DestFile": "rel.mp4", "CropTop": 99999999,
              "CropLeft": 7, "Brightness": -5, "Exposure": 100000, "TrimStart": -1,
              "WaterMarks": [{"FontSize": 1000000000, "TextAlpha": 9999, "ImageFile": "x.png",
                              "StartSec": -3, "TextLeft": 2147483647}]}},)";
  constexpr int kRows = 100000;
  for (int i = 0; i < kRows; ++i) {
    const std::string source = i % 2 ? clip : "/nowhere/missing-" + std::to_string(i) + ".avi";
    text += R"({"Record": {"SourceFile": ")" + source + R"("}, "Run": "done"},)";
  }
  text.back() = ']';
  text += "}";
  const std::string file = Home.File("many.json");
  test::WriteFile(file, text);

  std::optional<TSavedList> list = ReadSavedList(file);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->RowsLeftOut, 2);
  ASSERT_EQ(list->Rows.size(), static_cast<size_t>(kRows + 1));
  const TlvFilesRecord& r = *list->Rows[0].Record;
  EXPECT_EQ(r.DestFile, "");
  EXPECT_EQ(r.CropTop, 65536);
  EXPECT_EQ(r.CropLeft, 6);
  EXPECT_EQ(r.Brightness, 0);
  EXPECT_EQ(r.Exposure, 512);
  EXPECT_EQ(r.TrimStart, 0);
  ASSERT_EQ(r.WaterMarks.size(), 1u);
  EXPECT_EQ(r.WaterMarks[0]->TextFont.Size, 500);
  EXPECT_EQ(r.WaterMarks[0]->TextAlpha, 255);
  EXPECT_EQ(r.WaterMarks[0]->ImageFile, "");
  EXPECT_EQ(r.WaterMarks[0]->StartSec, 0);
  EXPECT_EQ(r.WaterMarks[0]->TextLeft, 1 << 20);

  TFilesModel files;
  const std::vector<std::string> lines = TSavedQueue::Restore(*list, files);
  EXPECT_EQ(files.Count(), 1);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "/nowhere/missing-0.avi: not found; left out of the list");
  EXPECT_EQ(lines[20], "49980 more files of the saved list were not found; left out of the list");
  EXPECT_EQ(lines[21], "2 rows of the saved list name no file; left out of the list");
}

// The question of the restore is asked while the splash shows; the splash closes and frees
// itself at its tick while the question waits, which must not take the box with it.
TEST_F(SavedQueueTest, TheRestoreQuestionOutlivesTheSplashClosingUnderIt) {
  test::WriteFile(ListOf(999999999), OneRowList(Clip("s.avi")));
  TQtMessageService messages;
  const TServices services{messages, Scripted.Dialogs, Scripted.Folders, Scripted.Desktop};
  TfrmMain main(Global, services);
  QPointer<TfrmCover> cover = new TfrmCover(&main);
  cover->Timer().setInterval(50);
  cover->ShowCover();
  cover->activateWindow();
  ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == cover; }));
  bool splashGoneWhileAsked = false;
  QString question;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !cover.isNull()) return;  // the splash goes first
    splashGoneWhileAsked = true;
    question = box->text();
    test::SaveScreenshot(box, QStringLiteral("restore-question"));
    box->button(QMessageBox::Yes)->click();
    answer.stop();
  });
  answer.start();
  main.show();  // its first showing asks
  EXPECT_TRUE(splashGoneWhileAsked);
  EXPECT_EQ(question, QStringLiteral(
                          "The last session ended unexpectedly. Restore its file list (1 files)?"));
  EXPECT_EQ(main.Files().Count(), 1);
  main.hide();
}
}  // namespace
}  // namespace marten
