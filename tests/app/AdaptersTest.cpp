#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "app/ConverterAdapter.h"
#include "app/LogAdapter.h"
#include "app/PlayerAdapter.h"
#include "base/MainThreadQueue.h"
#include "codec/CodecLogger.h"
#include "player/MemoryDisplay.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

std::string TinyVideo() {
  return test::MakeMedia("app-tiny.mkv",
                         "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                         "-f lavfi -i sine=duration=1:sample_rate=22050 -c:v mpeg4 -c:a mp2");
}

TEST(MainThreadPump, WorkerCallsRunInTheGuiThreadWhileTheEventLoopRuns) {
  Qt::HANDLE ranOn = nullptr;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    InvokeInMainThread([&] { ranOn = QThread::currentThreadId(); });
    done = true;
  });
  EXPECT_TRUE(test::WaitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ranOn, QThread::currentThreadId());
}

TEST(LogAdapter, LinesFromAnyThreadArriveInTheGuiThreadWithoutWaiting) {
  TLogAdapter adapter;
  QSignalSpy lines(&adapter, &TLogAdapter::line);
  Qt::HANDLE emittedOn = nullptr;
  QObject::connect(&adapter, &TLogAdapter::line,
                   [&](int, const QString&, const QString&) {
                     emittedOn = QThread::currentThreadId();
                   });
  std::thread worker([] {
    TLogOrigin origin("task 2 clip.avi");
    CodecLog(nullptr, llError, "from a worker");
  });
  worker.join();  // the worker did not wait for the GUI thread
  ASSERT_TRUE(lines.wait(5000));
  EXPECT_EQ(lines.front().at(2).toString(), QStringLiteral("from a worker"));
  EXPECT_EQ(lines.front().at(1).toString(), QStringLiteral("task 2 clip.avi"));
  EXPECT_EQ(lines.front().at(0).toInt(), llError);
  EXPECT_EQ(emittedOn, QThread::currentThreadId());
}

TEST(ConverterAdapter, EventsOfAThreadedRunArriveInTheGuiThread) {
  test::TempDir out;
  TMediaConverter converter;
  ASSERT_TRUE(converter.LoadLibraries(""));
  TConverterAdapter adapter(converter);
  QSignalSpy progress(&adapter, &TConverterAdapter::progress);
  QSignalSpy pictures(&adapter, &TConverterAdapter::previewPicture);
  std::vector<int> ended;
  std::vector<Qt::HANDLE> threads;
  QObject::connect(&adapter, &TConverterAdapter::terminated, [&](const TTerminateInfo& info) {
    ended.push_back(info.TaskIndex);
    threads.push_back(QThread::currentThreadId());
  });
  QObject::connect(
      &adapter, &TConverterAdapter::previewPicture,
      [&](int, const QImage&, int, qint64) { threads.push_back(QThread::currentThreadId()); });
  converter.SetPreview(true);
  converter.SetPreviewBitmap(true);
  converter.SetProgressInterval(100);
  const int task = converter.AddTask(TinyVideo());
  ASSERT_GE(task, 0) << converter.LastError();
  TOutputOptions options;
  options.VideoCodec = "mpeg4";
  options.AudioCodec = "mp2";
  ASSERT_TRUE(converter.SetOutputFile(task, out.File("out.mkv"), &options))
      << converter.LastError();
  converter.StartTask(1);
  ASSERT_TRUE(test::WaitUntil([&] { return ended.size() == 2; }));
  EXPECT_EQ(ended, (std::vector<int>{0, -1}));
  EXPECT_GE(progress.count(), 1);
  ASSERT_GE(pictures.count(), 1);
  const QImage picture = pictures.front().at(1).value<QImage>();
  EXPECT_EQ(picture.size(), QSize(64, 48));
  for (Qt::HANDLE t : threads) EXPECT_EQ(t, QThread::currentThreadId());
}

TEST(ConverterAdapter, APictureIsCopiedBeforeItCrosses) {
  TBitmap24 bitmap(3, 2);
  bitmap.Fill(0x10, 0x20, 0x30);  // blue, green, red
  const QImage picture = TConverterAdapter::PictureOf(bitmap);
  bitmap.Fill(0, 0, 0);
  ASSERT_EQ(picture.size(), QSize(3, 2));
  EXPECT_EQ(picture.pixel(2, 1), qRgb(0x30, 0x20, 0x10));
  EXPECT_TRUE(TConverterAdapter::PictureOf(TBitmap24()).isNull());
}

TEST(PlayerAdapter, FileOpenIsAnsweredAndReportsArriveInTheGuiThread) {
  TDEDadiru player;
  ASSERT_TRUE(player.LoadLibraries(""));
  player.SetDisableAudio(true);
  TMemoryDisplay display(TSize{160, 120});
  auto adapter = std::make_unique<TPlayerAdapter>(player);
  adapter->SetScreenSize([] { return QSize(200, 150); });
  QSignalSpy opened(adapter.get(), &TPlayerAdapter::fileOpened);
  QSignalSpy states(adapter.get(), &TPlayerAdapter::stateChanged);
  QSignalSpy positions(adapter.get(), &TPlayerAdapter::position);
  ASSERT_TRUE(player.Open(TinyVideo(), &display, false)) << player.LastError();
  ASSERT_TRUE(test::WaitUntil([&] { return opened.count() == 1; }));
  EXPECT_NEAR(opened.front().at(0).toLongLong(), 1000000, 100000);
  EXPECT_EQ(opened.front().at(1).toInt(), 64);
  EXPECT_EQ(player.ScreenWidth(), 200);
  EXPECT_TRUE(test::WaitUntil([&] { return positions.count() > 0; }));
  player.Stop(true);
  // Once the adapter is gone, nothing reaches it any more.
  adapter.reset();
  ASSERT_TRUE(player.Open(TinyVideo(), &display, false));
  QTest::qWait(200);
  player.Stop(true);
}

}  // namespace
}  // namespace marten
