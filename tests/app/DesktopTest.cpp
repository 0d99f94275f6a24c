/*
 * Exercises the desktop side of the program against real Qt widgets. It covers the preview window
 * that shows a picture with its time, and that window's use from a job's worker thread and from a
 * running conversion. It also covers the D-Bus messages built for a desktop notification and for
 * powering off, and the reading of quoted names typed into the add-files dialog. The preview tests
 * create real top-level windows and find them again by object name, so they close or clear what
 * they opened before they end. The conversion test makes a short sample file and runs a whole job,
 * so the media libraries must load.
 */
#include <QApplication>
#include <QDBusMessage>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/BitmapImage.h"
#include "app/QtPreviewWindow.h"
#include "app/QtServices.h"
#include "app/ScriptedServices.h"
#include "converter/MediaConverter.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

// Fills an RGB32 image with one colour and turns it into the program's 24-bit bitmap, giving a
// picture whose every pixel is known.
TBitmap24 Plain(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return BitmapOfImage(image);
}

TEST(QtPreviewWindow, AToolWindowOnTopCentredWithThePictureAndItsTime) {
  TQtPreviewWindow preview;
  // Show returns true while the window is open, and the caption becomes the window title.
  ASSERT_TRUE(preview.Show(Plain(160, 90, Qt::green), "00:00:01.500"));
  QWidget* window = preview.Window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("00:00:01.500"));
  EXPECT_EQ(window->size(), QSize(160, 90));
  const Qt::WindowFlags flags = window->windowFlags();
  // Masking with WindowType_Mask separates the window type from the hint bits, so the Tool type is
  // checked apart from the stays-on-top and button hints.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // The window is expected centred on the primary screen's available area, with 2 pixels of
  // rounding allowed in x and y together.
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((window->geometry().center() - centre).manhattanLength(), 2);
  // Pixel (80, 45) is the middle of the 160 x 90 picture, so the grab shows the picture filling
  // the client area.
  EXPECT_EQ(window->grab().toImage().pixelColor(80, 45), QColor(Qt::green));

  // A new picture of another size: the client area follows, the window stays where it is.
  const QPoint at = window->pos();
  ASSERT_TRUE(preview.Show(Plain(100, 50, Qt::red), "00:00:01.600"));
  EXPECT_EQ(window->size(), QSize(100, 50));
  EXPECT_EQ(window->pos(), at);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("00:00:01.600"));

  // Closed by the user: no picture is shown any more.
  window->close();
  EXPECT_FALSE(preview.Show(Plain(100, 50, Qt::red), "00:00:01.700"));
  EXPECT_FALSE(window->isVisible());
}

TEST(QtPreviewWindow, AJobsPreviewerShowsItsPicturesThroughIt) {
  // The worker thread hands each picture to the GUI thread and waits, as a job does.
  TPreviewer previewer(MakeQtPreviewWindow);
  // The two threads move step through 1 to 3 in turn: the worker sets 1 and 3, the test sets 2, so
  // each side knows what the other has done.
  std::atomic<int> step{0};
  // Starts true so that only the worker's second ShowPicture can make it false.
  std::atomic<bool> secondShown{true};
  std::thread worker([&] {
    // The last argument is a time in microseconds: 2,000,000 is 2 s, which becomes the title
    // 00:00:02.000.
    previewer.ShowPicture(Plain(64, 48, Qt::blue), 1, 2'000'000);
    step = 1;
    while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    secondShown = previewer.ShowPicture(Plain(64, 48, Qt::blue), 2, 2'100'000);
    step = 3;
  });
  ASSERT_TRUE(test::WaitUntil([&] { return step == 1; }));
  QWidget* window = nullptr;
  // The previewer, not the test, makes the window, so the test finds it among the top-level
  // widgets by object name and visibility.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("frmPreviewer") && w->isVisible()) window = w;
  }
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("00:00:02.000"));
  // Closing it before step 2 means the worker's next picture meets a closed window.
  window->close();
  step = 2;
  ASSERT_TRUE(test::WaitUntil([&] { return step == 3; }));
  worker.join();
  // A picture sent after the user closed the window is refused, and ShowPicture reports that to
  // the job as false.
  EXPECT_FALSE(secondShown);
}

TEST(QtPreviewWindow, AConversionWithoutAPictureHandlerShowsIt) {
  test::TempDir out;
  // One second of a 96 x 64 test pattern at 10 frames a second, coded as MPEG-4.
  const std::string source = test::MakeMedia("app-preview.mkv",
                                             "-f lavfi -i testsrc=size=96x64:rate=10:duration=1 "
                                             "-c:v mpeg4");
  TMediaConverter converter;
  ASSERT_TRUE(converter.LoadLibraries(""));
  std::atomic<int> shown{0};
  QSize size;
  // Records what the window is asked to show; runs in the GUI thread.
  class TRecording : public TQtPreviewWindow {
   public:
    TRecording(std::atomic<int>& shown, QSize& size) : shown_(shown), size_(size) {}
    // Counts each call and keeps the last bitmap's size, then hands the picture on so the real
    // window still appears.
    bool Show(const TBitmap24& bitmap, const std::string& caption) override {
      ++shown_;
      size_ = QSize(bitmap.Width(), bitmap.Height());
      return TQtPreviewWindow::Show(bitmap, caption);
    }

   private:
    // References into the test's locals, so the test reads afterwards what the GUI thread wrote
    // during the job.
    std::atomic<int>& shown_;
    QSize& size_;
  };
  // The converter asks this factory for its preview window, so the recorder takes the place of the
  // plain Qt window.
  converter.SetPreviewWindowFactory([&]() -> std::unique_ptr<TPreviewWindow> {
    return std::make_unique<TRecording>(shown, size);
  });
  converter.SetPreview(true);
  std::atomic<bool> ended{false};
  // Only a notice with a negative TaskIndex sets ended; the test takes that one as the end of the
  // whole run rather than of one task.
  converter.SetOnTerminate([&](TCustomMediaConverter*, const TTerminateInfo& info) {
    if (info.TaskIndex < 0) ended = true;
  });
  const int task = converter.AddTask(source);
  ASSERT_GE(task, 0) << converter.LastError();
  TOutputOptions options;
  options.VideoCodec = "mpeg4";
  ASSERT_TRUE(converter.SetOutputFile(task, out.File("out.mkv"), &options));
  converter.StartTask(1);
  ASSERT_TRUE(test::WaitUntil([&] { return ended.load(); }));
  EXPECT_GE(shown, 1);
  // The preview receives pictures at the source's own 96 x 64 size.
  EXPECT_EQ(size, QSize(96, 64));
  converter.ClearTasks();
  // The job's end took its window away.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->objectName() == QLatin1String("frmPreviewer") && w->isVisible());
  }
}

// The messages are only built and checked here, never sent, so the test needs no session bus.
TEST(DesktopService, TheNotificationAndThePowerOffRequest) {
  const QDBusMessage note = NotificationMessage(
      QStringLiteral("Conversion finished"), QStringLiteral("2 of 3 files converted; 1 failed."));
  EXPECT_EQ(note.service(), QStringLiteral("org.freedesktop.Notifications"));
  EXPECT_EQ(note.path(), QStringLiteral("/org/freedesktop/Notifications"));
  EXPECT_EQ(note.interface(), QStringLiteral("org.freedesktop.Notifications"));
  EXPECT_EQ(note.member(), QStringLiteral("Notify"));
  const QList<QVariant> args = note.arguments();
  // Notify in the desktop notification specification takes eight arguments: application name,
  // replaces_id, icon, summary, body, actions, hints and expire timeout.
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[1].typeId(), QMetaType::UInt);  // replaces_id
  EXPECT_EQ(args[3].toString(), QStringLiteral("Conversion finished"));
  EXPECT_EQ(args[4].toString(), QStringLiteral("2 of 3 files converted; 1 failed."));
  // An empty action list, so the notification carries no buttons.
  EXPECT_EQ(args[5].toStringList(), QStringList());
  EXPECT_EQ(args[6].toMap().value(QStringLiteral("desktop-entry")).toString(),
            QStringLiteral("marten-video-converter"));
  // The expire timeout must be a signed int; -1 leaves the display time to the notification
  // server.
  EXPECT_EQ(args[7].typeId(), QMetaType::Int);
  EXPECT_EQ(args[7].toInt(), -1);

  const QDBusMessage off = PowerOffMessage();
  EXPECT_EQ(off.service(), QStringLiteral("org.freedesktop.login1"));
  EXPECT_EQ(off.path(), QStringLiteral("/org/freedesktop/login1"));
  EXPECT_EQ(off.interface(), QStringLiteral("org.freedesktop.login1.Manager"));
  EXPECT_EQ(off.member(), QStringLiteral("PowerOff"));
  // PowerOff takes one boolean, whether the call may ask the user interactively for authorisation.
  ASSERT_EQ(off.arguments().size(), 1);
  EXPECT_EQ(off.arguments()[0].typeId(), QMetaType::Bool);
  EXPECT_FALSE(off.arguments()[0].toBool());  // no password prompt: nobody may be there
}

// QuotedFileNames reads the file-name field's text against a folder: each quoted name becomes a
// path, a relative one placed under the folder and an absolute one kept as it is.
TEST(AddDialog, QuotedNamesAreReadAsTheDialogWritesThem) {
  // Cases cover names parted by a space or by nothing, text with no quotes giving no names, and
  // quotes that hold nothing or only blanks being dropped.
  const struct {
    const char* Text;
    QStringList Names;
  } cases[] = {
      {"\"a.avi\" \"b c.mkv\"", {"/m/a.avi", "/m/b c.mkv"}},
      {"\"/elsewhere/x.mp4\"\"y.txt\"", {"/elsewhere/x.mp4", "/m/y.txt"}},
      {"plain.avi", {}},
      {"a.avi\" \"b.avi\"", {"/m/a.avi", "/m/b.avi"}},  // the first quote taken by completion
      {"\"\" \"  \"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedFileNames(QString::fromUtf8(c.Text), QStringLiteral("/m")), c.Names) << c.Text;
  }
}

// Names typed in quotes are all taken, also those the chosen file type hides from the list.
TEST(AddDialog, EveryQuotedNameIsTakenWhateverTheTypeList) {
  // Three real files, only one of which matches the AVI filter.
  test::TempDir folder;
  for (const char* name : {"one.avi", "two.mkv", "three.flv"}) {
    test::WriteFile(folder.File(name), "x");
  }
  TQtDialogService dialogs;
  bool typed = false;
  // The dialog is modal, so OpenFiles below returns only when it closes; this timer runs inside
  // the dialog's event loop and drives it.
  QTimer::singleShot(0, [&] {
    // An ASSERT inside the lambda leaves only the lambda, not the test; typed records that the
    // lambda got through.
    ASSERT_TRUE(test::WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QString::fromStdString(folder.Path()));
    dialog->selectNameFilter(dialog->nameFilters().front());  // AVI files only
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Typed with key clicks rather than set directly, so the dialog takes the text as a user's
    // input.
    QTest::keyClicks(edit, QStringLiteral("\"one.avi\" \"two.mkv\" \"three.flv\""));
    typed = true;
    QTimer::singleShot(5000, dialog, &QDialog::reject);  // a dialog that stays ends the test
    // Return accepts the dialog with the typed names.
    QTest::keyClick(edit, Qt::Key_Return);
  });
  const QStringList files = dialogs.OpenFiles(nullptr, QStringLiteral("Add Files"),
                                              {{QStringLiteral("AVI"), {QStringLiteral("*.avi")}},
                                               {QStringLiteral("All"), {QStringLiteral("*.*")}}});
  EXPECT_TRUE(typed);
  // Names come back in the order typed, and the files that the AVI filter hides are there too.
  EXPECT_EQ(files, (QStringList{QString::fromStdString(folder.File("one.avi")),
                                QString::fromStdString(folder.File("two.mkv")),
                                QString::fromStdString(folder.File("three.flv"))}));
}

}  // namespace
}  // namespace marten
