/*
 * SaveScreenshot and WaitUntil wrap the widget grab and QTest's wait. The fixture's constructor
 * points HOME, the config folder variable and XDG_CONFIG_HOME at fresh folders, then sets the
 * global object's files, title and links.
 */
#include "support/gui/GuiTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include "app/StartUp.h"

namespace marten::test {

QString SaveScreenshot(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(MARTEN_TEST_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  // A failed save marks the test failed but still returns the path.
  EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
  return path;
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
  return QTest::qWaitFor(cond, timeoutMs);
}

// The guards can use Home and Config here because members are initialized in declaration order,
// and those two are declared before the guards.
TGuiTest::TGuiTest()
    : HomeGuard("HOME", Home.Path()),
      ConfigGuard("MARTEN_CONFIG_DIR", Config.Path()),
      XdgConfigGuard("XDG_CONFIG_HOME", Home.Path() + "/.config") {
  Global.SetSettingsFile(Config.File("martenridadidudavodi.ini"));
  Global.SetFormatFile(std::string(MARTEN_SOURCE_DATA_DIR) + "/martenvideoformat.ini");
  Global.SetDeliveredSettingsFile(std::string(MARTEN_SOURCE_DATA_DIR) +
                                  "/martenridadidudavodi.ini");
  Global.SetProductTitle(kProductTitle);
  Global.SetHelpUrl(MARTEN_HELP_URL);
  Global.SetHomeUrl(MARTEN_HOME_URL);
}

TGuiTest::~TGuiTest() = default;

}  // namespace marten::test
