// marten-video-converter: the desktop application.
#include "app/Application.h"
#include "app/EndSignals.h"
#include "app/ErrorHandler.h"
#include "app/QtServices.h"
#include "app/Splash.h"
#include "app/StartUp.h"
#include "dialogs/FolderChooser.h"
#include "mainwindow/MainWindow.h"

int main(int argc, char** argv) {
  using namespace marten;
  TApplication app(argc, argv);
  std::unique_ptr<TGlobalObject> global = CreateGlobalObject();
  TQtMessageService messages;
  TQtDialogService dialogs;
  TDirectoryChooser folders(*global, messages);
  TQtDesktopService desktop(messages);
  TErrorHandler errors(*global, messages);
  app.SetErrorHandler(&errors);
  // Before the player starts its sound library, which takes the signals it finds unhandled.
  TEndSignals ends;
  int result;
  {
    TfrmMain main(*global, {messages, dialogs, folders, desktop});
    QObject::connect(&ends, &TEndSignals::endAsked, &main, &TfrmMain::EndSession);
    auto* cover = new TfrmCover(&main);
    cover->ShowCover();
    main.show();
    cover->raise();
    main.AddFiles(FilesFromArguments(QCoreApplication::arguments()));
    result = app.exec();
  }
  app.SetErrorHandler(nullptr);
  return result;
}
