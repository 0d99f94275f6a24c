// A main window that converts the files named on its command line and is killed half way: the
// second file's output has data, the first is done, the rest wait. The saved-list test starts it
// and restores what it left.
// Usage: saved_queue_child SETTINGS_FILE FILE...
#include <QTest>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app/Application.h"
#include "app/ScriptedServices.h"
#include "app/StartUp.h"
#include "mainwindow/BatchController.h"
#include "mainwindow/FileAdder.h"
#include "mainwindow/FilesModel.h"
#include "mainwindow/MainWindow.h"

int main(int argc, char** argv) {
  using namespace marten;
  if (argc < 4) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TGlobalObject global;
  global.SetSettingsFile(argv[1]);
  global.SetFormatFile(std::string(MARTEN_SOURCE_DATA_DIR) + "/martenvideoformat.ini");
  global.SetDeliveredSettingsFile(std::string(MARTEN_SOURCE_DATA_DIR) +
                                  "/martenridadidudavodi.ini");
  global.SetProductTitle(kProductTitle);
  TScriptedServices scripted;
  TfrmMain window(global, scripted.Services());
  window.show();

  QStringList files;
  for (int i = 2; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
  bool added = false;
  QObject::connect(&window.Adder(), &TFileAdder::selectionDone, [&] { added = true; });
  window.AddFiles(files);
  if (!QTest::qWaitFor([&] { return added; }, 30000)) return 3;
  TFilesModel& rows = window.Files();
  if (rows.Count() != files.size()) return 4;
  // Edits of a row that never gets converted, to be found again.
  rows.Record(2)->Brightness = 300;
  rows.Record(2)->CropTop = 8;
  window.SavedQueue().Changed();

  window.Batch().Start();
  // The second output is written under a name of its own until it is complete: its row's
  // progress tells that it is under way.
  const auto halfWay = [&] {
    if (rows.Text(0, fcProgress) != QStringLiteral("100%")) return false;
    const QString second = rows.Text(1, fcProgress);
    return !second.isEmpty() && second != QStringLiteral("0%") && second != QStringLiteral("100%");
  };
  if (!QTest::qWaitFor(halfWay, 60000)) return 5;
  QTest::qWait(100);  // the list is written in a later turn of the event loop
  std::fflush(nullptr);
  std::raise(SIGKILL);
  return 6;
}
