// Converts the files named on the command line through the main window's Start (offscreen, the
// settings of $MARTEN_CONFIG_DIR, the progress window with its preview picture) into OUTDIR, and
// prints how long the batch took from Start to its end and the longest time the GUI thread could
// not turn its event loop meanwhile.
//   marten-bench-batch OUTDIR FILE...
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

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
  TIniFile(global->SettingsFile()).WriteString(kSettingsSection, "OutPutDir", output.toStdString());
  TScriptedServices scripted;
  TfrmMain window(*global, scripted.Services());
  window.show();
  QCoreApplication::processEvents();

  // A 10 ms timer: the gap between two of its ticks is how long the loop could not turn.
  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longestGapMs = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longestGapMs = std::max(longestGapMs, now - lastTick);
    lastTick = now;
  });
  TBatchController& batch = window.Batch();
  qint64 batchMs = 0;
  int finished = 0;
  QObject::connect(&window.Adder(), &TFileAdder::idle, &app, [&] {
    // The list is filled: the stall measure starts with Start.
    clock.start();
    ticker.start();
    batch.Start();
  });
  QObject::connect(&batch, &TBatchController::batchEnded, &app, [&] {
    batchMs = clock.elapsed();
    for (int row = 0; row < window.Files().Count(); ++row) {
      finished += window.Files().Text(row, fcProgress) == QStringLiteral("100%") ? 1 : 0;
    }
    // exit, not quit: quit would ask the window to close, which asks the user first.
    QCoreApplication::exit(0);
  });
  window.AddFiles(files);
  app.exec();
  longestGapMs = std::max(longestGapMs, batchMs - lastTick);
  std::printf("converted %d of %d files in %lld ms; longest GUI-thread stall %lld ms\n", finished,
              static_cast<int>(files.size()), static_cast<long long>(batchMs),
              static_cast<long long>(longestGapMs));
  return finished == files.size() ? 0 : 1;
}
