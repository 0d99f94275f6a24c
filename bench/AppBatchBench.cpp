// Converts the files named on the command line through the main window's Start (offscreen, the
// settings of $MARTEN_CONFIG_DIR, the progress window with its preview picture) into OUTDIR, and
// prints how long the batch took from Start to its end, the longest time the GUI thread could not
// turn its event loop meanwhile, and how long Start itself held it (probing and queueing).
//   marten-bench-batch OUTDIR FILE...
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "LoopStall.h"
#include "app/Application.h"
#include "app/ScriptedServices.h"
#include "app/StartUp.h"
#include "mainwindow/BatchController.h"
#include "mainwindow/FileAdder.h"
#include "mainwindow/FilesModel.h"
#include "mainwindow/MainWindow.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

int main(int argc, char** argv) {
  using namespace marten;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  QStringList files = QCoreApplication::arguments();
  files.removeFirst();
  if (files.size() < 2) {
    std::fprintf(stderr, "usage: marten-bench-batch OUTDIR FILE...\n");
    return 2;
  }
  const QString output = files.takeFirst();
  std::unique_ptr<TGlobalObject> global = CreateGlobalObject();
  TIniFile settings(global->SettingsFile());
  settings.WriteString(kSettingsSection, "OutPutDir", output.toStdString());
  // The profile the script gives marten-convert (-p 1), not the delivered first choice.
  settings.WriteInteger(kSettingsSection, "FormatCode", 1);
  TScriptedServices scripted;
  TfrmMain window(*global, scripted.Services());
  window.show();
  QCoreApplication::processEvents();

  TLoopStallMeter stalls;
  TBatchController& batch = window.Batch();
  qint64 batchMs = 0;
  qint64 startMs = 0;
  int finished = 0;
  QObject::connect(&window.Adder(), &TFileAdder::idle, &app, [&] {
    // The list is filled: the stall measure starts with Start, whose queueing counts too.
    QElapsedTimer start;
    start.start();
    stalls.Start();
    batch.Start();
    startMs = start.elapsed();
  });
  QObject::connect(&batch, &TBatchController::batchEnded, &app, [&] {
    // Measured once the batch's end has been handled in full.
    QTimer::singleShot(0, &app, [&] {
      batchMs = stalls.Stop();
      for (int row = 0; row < window.Files().Count(); ++row) {
        finished += window.Files().Text(row, fcProgress) == QStringLiteral("100%") ? 1 : 0;
      }
      // exit, not quit: quit would ask the window to close, which asks the user first.
      QCoreApplication::exit(0);
    });
  });
  window.AddFiles(files);
  app.exec();
  std::printf(
      "converted %d of %d files in %lld ms; longest GUI-thread stall %lld ms (Start held it %lld "
      "ms)\n",
      finished, static_cast<int>(files.size()), static_cast<long long>(batchMs),
      static_cast<long long>(stalls.LongestGapMs()), static_cast<long long>(startMs));
  return finished == files.size() ? 0 : 1;
}
