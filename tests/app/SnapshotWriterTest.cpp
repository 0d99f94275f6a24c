/*
 * Tests the snapshot writer: encoding a 24-bit bitmap as BMP and as JPEG, reading from the
 * settings which files to write, and saving them into the configured folder. The bitmap holds
 * blue, green and red bytes per pixel, as the tests read them back. SaveSnapshot makes its folder
 * when it is missing, and falls back with a warning to a default folder when it cannot. It returns
 * the folder used with a trailing slash, and throws runtime_error for a file it cannot write,
 * after writing the others.
 */
#include "app/SnapshotWriter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <stdexcept>

#include "profiles/GlobalObject.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

using test::FileExists;
using test::FileSize;

// A picture with a gradient, a coloured corner and noise, so that JPEG quality shows in the size.
TBitmap24 TestPicture(int width, int height) {
  TBitmap24 bitmap(width, height);
  unsigned seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.Scanline(y);
    for (int x = 0; x < width; ++x) {
      // A fixed linear congruential seed gives the same noise on each run; bits 16..20 give a
      // value from 0 to 31.
      seed = seed * 1103515245u + 12345u;
      const uint8_t noise = static_cast<uint8_t>((seed >> 16) & 31);
      row[3 * x] = static_cast<uint8_t>(x * 255 / width) ^ noise;      // blue
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height) ^ noise;  // green
      // Red is 255 only in the top-left 8 x 8 corner and 40 elsewhere; the JPEG test reads it back
      // at (2, 2) and (100, 100).
      row[3 * x + 2] = x < 8 && y < 8 ? 255 : 40;                       // red
    }
  }
  return bitmap;
}

// Decodes in memory with Qt's reader for the named format, giving a null image if the bytes do not
// decode.
QImage Decode(const std::vector<uint8_t>& bytes, const char* format) {
  return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), format);
}

class SnapshotWriterTest : public test::TGuiTest {
 protected:
  std::string Folder() const { return Home.File("snaps"); }
  void UseFolder(const std::string& folder) {
    Settings().WriteString("settings", "SnapOutPutDir", folder);
  }
};

TEST_F(SnapshotWriterTest, BmpIsA24BitBottomUpFile) {
  const TBitmap24 picture = TestPicture(37, 11);  // rows padded from 111 to 112 bytes
  const std::vector<uint8_t> bmp = EncodeBmp24(picture);
  // 54 header bytes, then 11 rows of 37 * 3 = 111 bytes each, padded to a multiple of 4 as 112: 54
  // + 1232 = 1286.
  ASSERT_EQ(bmp.size(), 54u + 112u * 11u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp[10], 54);  // pixels right after the two headers
  EXPECT_EQ(bmp[28], 24);  // bits per pixel
  // The first row in the file is the picture's bottom row.
  EXPECT_EQ(bmp[54], picture.Scanline(10)[0]);
  const QImage image = Decode(bmp, "BMP");
  ASSERT_EQ(image.size(), QSize(37, 11));
  for (const QPoint p : {QPoint(0, 0), QPoint(36, 0), QPoint(5, 10), QPoint(20, 6)}) {
    const uint8_t* px = picture.Scanline(p.y()) + 3 * p.x();
    // BMP stores blue, green, red, so the decoded colour takes px[2] as its red.
    EXPECT_EQ(image.pixelColor(p), QColor(px[2], px[1], px[0])) << p.x() << "," << p.y();
  }
}

TEST_F(SnapshotWriterTest, JpegFollowsTheQuality) {
  const TBitmap24 picture = TestPicture(160, 120);
  std::string error;
  const std::vector<uint8_t> low = EncodeJpeg(picture, 10, error);
  const std::vector<uint8_t> mid = EncodeJpeg(picture, 30, error);
  const std::vector<uint8_t> high = EncodeJpeg(picture, 95, error);
  EXPECT_TRUE(error.empty()) << error;
  // The noise makes higher quality cost more bytes, so sizes rise with quality.
  EXPECT_LT(low.size(), mid.size());
  EXPECT_LT(mid.size(), high.size());
  const QImage image = Decode(high, "JPG");
  ASSERT_EQ(image.size(), QSize(160, 120));
  EXPECT_GT(image.pixelColor(2, 2).red(), 200) << "colours keep their order (BGR in, RGB out)";
  EXPECT_LT(image.pixelColor(100, 100).red(), 90);

  // Quality is clamped to 1..100: 0 acts as 1, and 400 as 100.
  EXPECT_EQ(EncodeJpeg(picture, 0, error).size(), EncodeJpeg(picture, 1, error).size());
  EXPECT_EQ(EncodeJpeg(picture, 400, error).size(), EncodeJpeg(picture, 100, error).size());
  // An empty bitmap gives no bytes and sets the error text.
  EXPECT_TRUE(EncodeJpeg(TBitmap24(), 30, error).empty());
  EXPECT_FALSE(error.empty());
}

TEST_F(SnapshotWriterTest, SwitchesChooseTheFilesInTheirOrder) {
  struct TCase {
    const char* Settings;
    std::vector<std::string> Files;
    int Quality;
  };
  // Files come in the order full BMP, small BMP, full JPEG, small JPEG; an empty section turns all
  // of them on at quality 30, and jpgCmp is clamped, 0 to 1 and 101 to 100.
  const TCase cases[] = {
      {"", {"Snapshot_full.bmp", "Snapshot_small.bmp", "Snapshot_full.jpg", "Snapshot_small.jpg"},
       30},
      {"snapBmp=0\njpgCmp=75\n", {"Snapshot_full.jpg", "Snapshot_small.jpg"}, 75},
      {"snapFullSize=0\nsnapJpg=2\n", {"Snapshot_small.bmp"}, 30},  // only 1 counts as on
      {"snapSmallSize=5\njpgCmp=0\n", {"Snapshot_full.bmp", "Snapshot_full.jpg"}, 1},
      {"snapBmp=0\nsnapJpg=0\njpgCmp=101\n", {}, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Settings);
    WriteSettings(std::string("[settings]\n") + c.Settings);
    const TSnapshotSwitches switches = ReadSnapshotSwitches(Settings());
    std::vector<std::string> names;
    for (const TSnapshotFile& file : SnapshotFiles(switches)) names.push_back(file.Name);
    EXPECT_EQ(names, c.Files);
    EXPECT_EQ(switches.JpegQuality, c.Quality);
  }
}

TEST_F(SnapshotWriterTest, WritesTheFourFilesAndReplacesThemNextTime) {
  UseFolder(Folder());
  TIniFile settings = Settings();
  const TBitmap24 full = TestPicture(320, 180);
  const TBitmap24 small = TestPicture(kSmallSnapshotWidth, kSmallSnapshotHeight);
  // The folder used is returned with a trailing slash.
  EXPECT_EQ(SaveSnapshot(full, small, settings, Scripted.Messages), Folder() + "/");
  EXPECT_TRUE(std::filesystem::is_directory(Folder())) << "a missing folder is made";
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
  // The full and small pictures keep their own sizes, 320 x 180 and 370 x 240.
  EXPECT_EQ(QImage(QString::fromStdString(Folder() + "/Snapshot_full.bmp")).size(),
            QSize(320, 180));
  EXPECT_EQ(QImage(QString::fromStdString(Folder() + "/Snapshot_small.bmp")).size(),
            QSize(370, 240));
  EXPECT_EQ(QImage(QString::fromStdString(Folder() + "/Snapshot_full.jpg")).size(),
            QSize(320, 180));
  EXPECT_EQ(QImage(QString::fromStdString(Folder() + "/Snapshot_small.jpg")).size(),
            QSize(370, 240));

  const long long before = FileSize(Folder() + "/Snapshot_full.jpg");
  // Raising the quality from 30 to 90 makes the same picture bigger, which shows the file was
  // written again.
  settings.WriteInteger("settings", "jpgCmp", 90);
  SaveSnapshot(full, small, settings, Scripted.Messages);
  EXPECT_GT(FileSize(Folder() + "/Snapshot_full.jpg"), before) << "replaced, at the new quality";
}

TEST_F(SnapshotWriterTest, BothFormatsOffWritesNothing) {
  UseFolder(Folder());
  TIniFile settings = Settings();
  settings.WriteInteger("settings", "snapBmp", 0);
  settings.WriteInteger("settings", "snapJpg", 0);
  EXPECT_EQ(SaveSnapshot(TestPicture(64, 48), TestPicture(370, 240), settings, Scripted.Messages),
            Folder() + "/");
  // Nothing is written, yet the folder exists: is_empty would throw on a missing path.
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

// The folder that could not be made used to get the pictures anyway (and fail); they now go to
// the default folder that was made in its place.
TEST_F(SnapshotWriterTest, AFolderThatCannotBeMadeSendsThePicturesToTheDefaultFolder) {
  test::WriteFile(Home.File("plain-file"), "x");
  // A folder under a plain file can never be made.
  const std::string blocked = Home.File("plain-file") + "/snaps";
  UseFolder(blocked);
  TIniFile settings = Settings();
  const std::string fallback = DefaultOutputFolder();
  // The fallback must not exist yet, so the test also sees it being made.
  ASSERT_FALSE(std::filesystem::exists(fallback));

  const std::string used =
      SaveSnapshot(TestPicture(64, 48), TestPicture(370, 240), settings, Scripted.Messages);
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Warning");
  EXPECT_EQ(Scripted.Messages.Shown[0].Text, "Cannot create output directory:" + blocked +
                                                 ".It will create default directory " + fallback +
                                                 "!");
  EXPECT_EQ(used, fallback + "/");
  // The setting is rewritten to the fallback, so later snapshots read that folder straight away.
  EXPECT_EQ(settings.ReadString("settings", "SnapOutPutDir", ""), fallback);
  for (const char* name :
       {"Snapshot_full.bmp", "Snapshot_small.bmp", "Snapshot_full.jpg", "Snapshot_small.jpg"}) {
    EXPECT_TRUE(FileExists(fallback + "/" + name)) << name;
  }
}

TEST_F(SnapshotWriterTest, AFileThatCannotBeWrittenIsReportedAfterTheOthers) {
  UseFolder(Folder());
  // A directory bearing the file's name stops that one file from being written.
  std::filesystem::create_directories(Folder() + "/Snapshot_full.bmp");  // in the way
  TIniFile settings = Settings();
  try {
    SaveSnapshot(TestPicture(64, 48), TestPicture(370, 240), settings, Scripted.Messages);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(Folder() + "/Snapshot_full.bmp"), std::string::npos)
        << e.what();
  }
  // The small files are still written even though the full BMP failed.
  EXPECT_TRUE(FileExists(Folder() + "/Snapshot_small.bmp"));
  EXPECT_TRUE(FileExists(Folder() + "/Snapshot_small.jpg"));
}

}  // namespace
}  // namespace marten
