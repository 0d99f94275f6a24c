// Adds the files named on the command line to the main window's list (offscreen, a fresh config
// folder) and prints how long it took, probing included, and the longest time the GUI thread
// was busy between two turns of its event loop meanwhile.
//   marten-bench-add FILE...
#include <QApplication>
#include <cstdio>

#include "LoopStall.h"
#include "app/Application.h"
#include "app/ScriptedServices.h"
#include "app/StartUp.h"
#include "mainwindow/FileAdder.h"
#include "mainwindow/FilesModel.h"
#include "mainwindow/MainWindow.h"

int main(int argc, char** argv) {
  using namespace marten;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  QStringList files = QCoreApplication::arguments();
  files.removeFirst();
  std::unique_ptr<TGlobalObject> global = CreateGlobalObject();
  TScriptedServices scripted;
  TfrmMain window(*global, scripted.Services());
  window.show();
  QCoreApplication::processEvents();

  TLoopStallMeter stalls;
  // exit, not quit: quit would ask the window to close, which asks the user first.
  QObject::connect(&window.Adder(), &TFileAdder::idle, &app, [] { QCoreApplication::exit(0); });
  stalls.Start();
  window.AddFiles(files);
  app.exec();
  const qint64 totalMs = stalls.Stop();
  std::printf("added %d of %d files in %lld ms; longest GUI-thread stall %lld ms\n",
              window.Files().Count(), static_cast<int>(files.size()),
              static_cast<long long>(totalMs), static_cast<long long>(stalls.LongestGapMs()));
  return window.Files().Count() == files.size() ? 0 : 1;
}
