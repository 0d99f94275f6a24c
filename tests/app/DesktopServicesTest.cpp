// The Qt desktop service against a session bus of its own (the test runs under
// dbus-run-session): stand-ins for the file manager and the notification server answer, refuse
// or are absent, and the service takes the fallback where it must.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>
#include <QUrl>

#include "app/QtServices.h"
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
        [this](const QUrl& url) {
          Opened << url;
          return true;
        },
        [this](const QString& summary, const QString& body) { Notices << summary + "|" + body; }});
  }

  QDBusConnection Bus = QDBusConnection::sessionBus();
  QList<QUrl> Opened;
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
