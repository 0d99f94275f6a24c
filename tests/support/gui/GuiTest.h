// The fixture of the window tests: a fresh config and home folder per test, the global object on
// the delivered catalogue, scripted services, and helpers to wait and to keep screenshots.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/ScriptedServices.h"
#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"
#include "support/EnvGuard.h"
#include "support/TestMedia.h"

namespace marten::test {

// Writes widget->grab() to <build>/screenshots/<name>.png and gives the path.
QString SaveScreenshot(QWidget* widget, const QString& name);

// Runs the event loop until cond holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 10000);

class TGuiTest : public ::testing::Test {
 protected:
  TGuiTest();
  ~TGuiTest() override;

  // The settings file of this test (absent until something writes it).
  TIniFile Settings() const { return TIniFile(Global.SettingsFile()); }
  void WriteSettings(const std::string& text) { WriteFile(Global.SettingsFile(), text); }
  // ~/ridadidudavodi of this test's home folder.
  std::string FallbackFolder() const { return Home.Path() + "/ridadidudavodi"; }

  TempDir Home;
  TempDir Config;
  TEnvGuard HomeGuard;
  TEnvGuard ConfigGuard;
  TEnvGuard XdgConfigGuard;
  TGlobalObject Global;
  TScriptedServices Scripted;
  TServices Services = Scripted.Services();
};

}  // namespace marten::test
