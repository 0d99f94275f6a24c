// The main window on a fresh config and home folder, with media made for the window tests.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/FileAdder.h"
#include "mainwindow/FileList.h"
#include "mainwindow/FilesModel.h"
#include "mainwindow/MainWindow.h"
#include "support/gui/GuiTest.h"

namespace marten::test {

class TMainWindowTest : public TGuiTest {
 protected:
  TMainWindowTest() { std::filesystem::create_directories(Media()); }
  ~TMainWindowTest() override {
    if (Window) Window->hide();
  }

  // Creates and shows the window (the first-show steps run).
  TfrmMain& Open() {
    Window = std::make_unique<TfrmMain>(Global, Services);
    Window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    return *Window;
  }

  // A folder of this test's home for its source files.
  std::string Media() const { return Home.File("media"); }
  // A one-second clip copied under the name given, in the media folder.
  QString Clip(const std::string& name) { return CopyAs(ShortClip(), name); }
  // A file that is no media at all.
  QString Broken(const std::string& name) {
    WriteFile(Media() + "/" + name, "this is not a video\n");
    return QString::fromStdString(Media() + "/" + name);
  }
  QString CopyAs(const std::string& source, const std::string& name) {
    const std::string target = Media() + "/" + name;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    return QString::fromStdString(target);
  }
  static std::string ShortClip() {
    return MakeMedia("mw-clip.avi",
                     "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                     "-f lavfi -i sine=duration=1:sample_rate=22050 -c:v mpeg4 -c:a mp2");
  }

  // Adds a selection as the open dialog would give it and waits until it is handled.
  void AddThroughDialog(const QStringList& selection) {
    Scripted.Dialogs.Selections.push_back(selection);
    QSignalSpy done(&Window->Adder(), &TFileAdder::selectionDone);
    QTest::mouseClick(Window->btnAdd, Qt::LeftButton);
    EXPECT_TRUE(done.count() > 0 || done.wait(20000));
  }

  // The files in a folder, sorted by path.
  static std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TFilesModel& Files() { return Window->Files(); }
  TFileList& List() { return *Window->lvFIles; }

  std::unique_ptr<TfrmMain> Window;
};

}  // namespace marten::test
