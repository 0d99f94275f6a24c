// The Qt desktop service against a session bus of its own (the test runs under
// dbus-run-session): stand-ins for the file manager and the notification server answer, refuse
// or are absent, and the service takes the fallback where it must.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <tuple>

#include "app/QtServices.h"
#include "support/EnvGuard.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

class TFakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList Shown;
  bool Refuse = false;

 public slots:
  void ShowFolders(const QStringList& uris, const QString&) {
    if (Refuse) {
      sendErrorReply(QDBusError::Failed, QStringLiteral("no window today"));
      return;
    }
    Shown << uris;
  }
};

class TFakeNotifications : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList Texts;  // "application|summary|body|desktop entry"
  bool Refuse = false;

 public slots:
  uint Notify(const QString& application, uint, const QString&, const QString& summary,
              const QString& body, const QStringList&, const QVariantMap& hints, int) {
    if (Refuse) {
      sendErrorReply(QDBusError::Failed, QStringLiteral("do not disturb"));
      return 0;
    }
    Texts << application + "|" + summary + "|" + body + "|" +
                 hints.value(QStringLiteral("desktop-entry")).toString();
    return 1;
  }
};

class DesktopServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Bus.isConnected()) GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
  }
  void TearDown() override {
    for (const char* name : {"org.freedesktop.FileManager1", "org.freedesktop.Notifications"}) {
      Bus.unregisterService(QLatin1String(name));
    }
    Bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    Bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }
  void Offer(QObject& fake, const QString& name, const QString& path) {
    ASSERT_TRUE(Bus.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(Bus.registerService(name));
  }
  TQtDesktopService Service() {
    return TQtDesktopService(TDesktopFallbacks{
        [this](const QUrl& url, const std::function<void()>& failed) {
          Opened << url;
          if (OpenerFails) failed();
        },
        [this](const QString& summary, const QString& body) { Notices << summary + "|" + body; },
        [this](const QString& place, bool folder) {
          Unopened << place + (folder ? "|folder" : "|other");
        }});
  }

  QDBusConnection Bus = QDBusConnection::sessionBus();
  QList<QUrl> Opened;
  bool OpenerFails = false;
  QStringList Unopened;
  QStringList Notices;
};

TEST_F(DesktopServicesTest, TheFileManagerShowsTheFolderAndTheDefaultApplicationStandsIn) {
  const QString folder = QStringLiteral("/tmp/out put/ridadidudavodi");
  // No file manager on the bus: the folder's default application.
  TQtDesktopService service = Service();
  EXPECT_FALSE(DBusServiceAvailable(Bus, QStringLiteral("org.freedesktop.FileManager1")));
  service.OpenFolder(folder);
  EXPECT_EQ(Opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

  TFakeFileManager manager;
  Offer(manager, QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"));
  Opened.clear();
  service.OpenFolder(folder);
  ASSERT_TRUE(test::WaitUntil([&] { return !manager.Shown.isEmpty(); }));
  EXPECT_EQ(manager.Shown, QStringList{QStringLiteral("file:///tmp/out%20put/ridadidudavodi")});
  EXPECT_TRUE(Opened.isEmpty());

  // A file manager that refuses: the default application after all.
  manager.Refuse = true;
  service.OpenFolder(folder);
  ASSERT_TRUE(test::WaitUntil([&] { return !Opened.isEmpty(); }));
  EXPECT_EQ(Opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
  EXPECT_TRUE(Unopened.isEmpty());
}

TEST_F(DesktopServicesTest, APlaceNothingCouldOpenIsNamedToTheUser) {
  TQtDesktopService service = Service();
  OpenerFails = true;
  service.OpenFolder(QStringLiteral("/tmp/out put"));
  service.OpenUrl(QUrl(QStringLiteral("https://example.org/help")));
  service.OpenUrl(QUrl::fromLocalFile(QStringLiteral("/tmp")));
  EXPECT_EQ(Unopened, (QStringList{QStringLiteral("/tmp/out put|folder"),
                                   QStringLiteral("https://example.org/help|other"),
                                   QStringLiteral("/tmp|folder")}));
  // The words name the place and say what to do instead.
  for (const auto& [place, folder, says] :
       {std::tuple{"/tmp/out put", true, "file manager"},
        std::tuple{"https://example.org/help", false, "browser"},
        std::tuple{"/tmp/a.mp4", false, "could open the file"}}) {
    const QString text = UnopenedText(QString::fromUtf8(place), folder);
    EXPECT_TRUE(text.contains(QString::fromUtf8(place))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(says))) << text.toStdString();
  }
}

// The default opener follows xdg-open to its end: a desktop without an application for the
// place makes it fail (exit 3 or 4), which is the user's to know.
class DesktopOpenerTest : public ::testing::Test {
 protected:
  // An xdg-open that records its argument and ends with the code given.
  void FakeOpener(int exitCode) {
    const std::string script = Bin.File("xdg-open");
    test::WriteFile(script, "#!/bin/sh\necho \"$1\" >> " + Bin.File("opened") + "\nexit " +
                                std::to_string(exitCode) + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  test::TempDir Bin;
  test::TEnvGuard Path{"PATH", Bin.Path() + ":/usr/bin:/bin"};
};

TEST_F(DesktopOpenerTest, AFailingOpenerIsReportedAndASucceedingOneIsNot) {
  for (const auto& [code, fails] : {std::pair{0, false}, std::pair{3, true}, std::pair{4, true}}) {
    FakeOpener(code);
    bool failed = false;
    bool ended = false;
    OpenWithDesktop(QUrl::fromLocalFile(QStringLiteral("/tmp/some folder")),
                    [&] { failed = true; });
    // The opener's end comes later; a successful one says nothing, so wait for its mark.
    ASSERT_TRUE(test::WaitUntil([&] {
      ended = failed ||
              test::ReadFile(Bin.File("opened")).find("/tmp/some folder") != std::string::npos;
      return ended;
    }));
    test::WaitUntil([&] { return failed; }, fails ? 10000 : 500);
    EXPECT_EQ(failed, fails) << code;
    std::filesystem::remove(Bin.File("opened"));
  }
}

TEST_F(DesktopServicesTest, NotificationsGoToTheServerOrToTheFallback) {
  TQtDesktopService service = Service();
  service.Notify(QStringLiteral("Marten Video Converter"), QStringLiteral("3 files converted"));
  EXPECT_EQ(Notices, QStringList{QStringLiteral("Marten Video Converter|3 files converted")});

  TFakeNotifications server;
  Offer(server, QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"));
  Notices.clear();
  service.Notify(QStringLiteral("Marten Video Converter"), QStringLiteral("1 file failed"));
  ASSERT_TRUE(test::WaitUntil([&] { return !server.Texts.isEmpty(); }));
  EXPECT_TRUE(server.Texts.front().endsWith(
      QStringLiteral("|Marten Video Converter|1 file failed|marten-video-converter")))
      << server.Texts.front().toStdString();
  EXPECT_TRUE(Notices.isEmpty());

  server.Refuse = true;
  service.Notify(QStringLiteral("Marten Video Converter"), QStringLiteral("done"));
  ASSERT_TRUE(test::WaitUntil([&] { return !Notices.isEmpty(); }));
  EXPECT_EQ(Notices, QStringList{QStringLiteral("Marten Video Converter|done")});
}

}  // namespace
}  // namespace marten

#include "DesktopServicesTest.moc"
