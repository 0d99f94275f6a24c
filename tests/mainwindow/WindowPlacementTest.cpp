#include <gtest/gtest.h>

#include "mainwindow/WindowPlacement.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

using test::TempDir;
using test::WriteFile;

const QSize kMinimum(914, 566);
const QRect kLeft(0, 0, 1920, 1050);      // a full HD screen less its panel
const QRect kRight(1920, 0, 1280, 1024);  // a second, smaller screen to the right

TEST(WindowPlacementTest, PlaceOnScreensKeepsWhatCanBeReachedAndBringsBackTheRest) {
  const struct {
    const char* name;
    QRect saved;
    QList<QRect> screens;
    QRect placed;
  } cases[] = {
      {"on the primary", {100, 80, 1000, 700}, {kLeft, kRight}, {100, 80, 1000, 700}},
      {"on the second screen", {2000, 50, 1000, 700}, {kLeft, kRight}, {2000, 50, 1000, 700}},
      {"across both, reachable", {1500, 50, 1000, 700}, {kLeft, kRight}, {1500, 50, 1000, 700}},
      // The second screen is gone: the window comes to the middle of the primary.
      {"screen unplugged", {2000, 50, 1000, 700}, {kLeft}, {460, 175, 1000, 700}},
      // The title bar went above the screen: moved down, as far left as it was.
      {"title bar above", {300, -300, 1000, 700}, {kLeft}, {300, 0, 1000, 700}},
      {"hanging off the right", {1900, 100, 1000, 700}, {kLeft}, {920, 100, 1000, 700}},
      // The screen became smaller than the window: shrunk to it.
      {"larger than the screen", {0, 0, 1900, 1040}, {{0, 0, 1280, 720}}, {0, 0, 1280, 720}},
      // Never below the designed size, even when the screen is smaller still.
      {"screen below the minimum", {0, 0, 1000, 700}, {{0, 0, 800, 600}}, {0, 0, 914, 600}},
      {"no screens known", {5000, 5000, 1000, 700}, {}, {5000, 5000, 1000, 700}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceOnScreens(c.saved, c.screens, kMinimum), c.placed) << c.name;
  }
}

TEST(WindowPlacementTest, WrittenPlacementReadsBackAndDamagedFilesReadAsNone) {
  TempDir dir;
  const std::string file = dir.File("window.ini");
  EXPECT_FALSE(ReadWindowPlacement(file));  // no file: the first run

  TWindowPlacement placement{{-1200, 40, 1000, 700}, true, {250, 60, 90, 240, 70}};
  ASSERT_TRUE(WriteWindowPlacement(file, placement));
  const auto read = ReadWindowPlacement(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Normal, placement.Normal);
  EXPECT_TRUE(read->Maximized);
  EXPECT_EQ(read->ColumnWidths, placement.ColumnWidths);

  const struct {
    const char* text;
    bool placed;
    std::vector<int> widths;
  } cases[] = {
      {"[frmMain]\nLeft=1\nTop=2\nWidth=0\nHeight=700\n", false, {}},
      {"[frmMain]\nLeft=1\nTop=2\nWidth=wide\nHeight=700\n", false, {}},
      {"[frmMain]\nLeft=1\nTop=2\nWidth=99999999\nHeight=700\n", false, {}},
      {"[frmMain]\nLeft=-99999999\nTop=2\nWidth=900\nHeight=700\n", false, {}},
      {"[other]\nLeft=1\nTop=2\nWidth=900\nHeight=700\n", false, {}},
      // A damaged width list leaves every column at its own width; the window keeps its place.
      {"[frmMain]\nLeft=1\nTop=2\nWidth=900\nHeight=700\nColumnWidths=100,-5,90\n", true, {}},
      {"[frmMain]\nLeft=1\nTop=2\nWidth=900\nHeight=700\nColumnWidths=100,x\n", true, {}},
      {"[frmMain]\nLeft=1\nTop=2\nWidth=900\nHeight=700\nColumnWidths=100,80\n", true, {100, 80}},
  };
  for (const auto& c : cases) {
    WriteFile(file, c.text);
    const auto got = ReadWindowPlacement(file);
    ASSERT_EQ(got.has_value(), c.placed) << c.text;
    if (got) {
      EXPECT_EQ(got->ColumnWidths, c.widths) << c.text;
    }
  }
}

}  // namespace
}  // namespace marten
