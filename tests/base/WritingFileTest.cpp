#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/ProcessIdentity.h"
#include "base/WritingFile.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "writing-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.insert(e.path().filename());
    return names;
  }

 private:
  std::string path_;
};

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tag of a process that is gone, of this machine and boot.
std::string GoneTag() {
  const TProcessMark& own = OwnProcessMark();
  return WriterTagOf(TProcessMark{999999999, 1, own.BootId, own.Host});
}

TEST(WritingFileTest, WritingNamesAreReadBackAndOthersAreNot) {
  const std::string tag = OwnWriterTag();
  const std::string name = WritingNameOf("clip_(new).mp4", tag, 7, 0x1a2b, 255);
  EXPECT_EQ(name, ".clip_(new).mp4.marten-" + tag + "-7-1a2b.part");
  const auto parsed = ParseWritingName(name);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->WriterTag, tag);
  EXPECT_EQ(parsed->FinalInode, 0x1a2bu);

  // A long final name is cut at a whole character; the tail stays whole.
  const std::string longName = std::string(250, 'n') + "\xc3\xa9.mp4";
  const std::string cut = WritingNameOf(longName, tag, 1, 2, 255);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(ParseWritingName(cut));

  for (const char* other :
       {"clip.mp4", ".clip.mp4.part", "clip.mp4.marten-a-1-b-2-3.part", ".marten-a-1-b-2-3.part",
        ".x.marten-a-1-b-2.part", ".x.marten-a-1-b-2-3-4.part", ".x.marten-a-1-b-z-3.part",
        ".x.marten-a-1-b-2-3.partial", ".x.marten-a--b-2-3.part"}) {
    EXPECT_FALSE(ParseWritingName(other)) << other;
  }
}

TEST(WritingFileTest, AFinishedFileTakesTheClaimedName) {
  Folder folder;
  const std::string final = folder.File("clip_(new).mp4");
  Write(final, "");  // the claim
  int error = 0;
  auto file = TWritingFile::Create(final, &error);
  ASSERT_TRUE(file) << error;
  const int fd = file->TakeDescriptor();
  ASSERT_EQ(::write(fd, "data", 4), 4);
  ::close(fd);
  EXPECT_EQ(Read(final), "") << "nothing under the final name before it is complete";
  EXPECT_TRUE(ParseWritingName(fs::path(file->Path()).filename().string()));
  EXPECT_EQ(file->Finish(), "");
  EXPECT_EQ(Read(final), "data");
  EXPECT_EQ(folder.Names(), std::set<std::string>{"clip_(new).mp4"});
}

// What may happen to a file or its name while it is written, and what the end says.
TEST(WritingFileTest, AVanishedFileOrATakenNameFailsTheEnd) {
  struct {
    const char* What;
    void (*Meanwhile)(const Folder&, const std::string& writing, const std::string& final);
    const char* Says;
  } cases[] = {
      {"folder removed",
       [](const Folder& f, const std::string&, const std::string&) { fs::remove_all(f.Path()); },
       "the output folder "},
      {"file removed",
       [](const Folder&, const std::string& writing, const std::string&) { fs::remove(writing); },
       "was removed while it was written"},
      {"name replaced by a link",
       [](const Folder& f, const std::string&, const std::string& final) {
         fs::remove(final);
         fs::create_symlink(f.File("victim"), final);
       },
       "was replaced by another file"},
      {"name replaced by a file",
       [](const Folder&, const std::string&, const std::string& final) {
         fs::remove(final);
         Write(final, "theirs");
       },
       "was replaced by another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Folder folder;
    Write(folder.File("victim"), "keep");
    const std::string final = folder.File("out.mkv");
    Write(final, "");
    auto file = TWritingFile::Create(final, nullptr);
    ASSERT_TRUE(file);
    ::close(file->TakeDescriptor());
    c.Meanwhile(folder, file->Path(), final);
    const std::string why = file->Finish();
    EXPECT_NE(why.find(c.Says), std::string::npos) << why;
    EXPECT_FALSE(file->Finished());
    file->GiveUp(true);
    if (fs::exists(folder.Path())) {
      EXPECT_EQ(Read(folder.File("victim")), "keep");
      EXPECT_FALSE(fs::exists(file->Path()));
    }
  }
}

TEST(WritingFileTest, GivingUpRemovesOnlyWhatWasOurs) {
  Folder folder;
  // The empty claim goes back; a file that was there with content stays as it was.
  const std::string claimed = folder.File("a.mp4");
  const std::string replaced = folder.File("b.mp4");
  Write(claimed, "");
  Write(replaced, "old");
  // A name nobody claimed is taken when writing begins, and given back as well.
  const std::string unclaimed = folder.File("c.mp4");
  for (const std::string& final : {claimed, replaced, unclaimed}) {
    auto file = TWritingFile::Create(final, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(fs::exists(final));
    ::close(file->TakeDescriptor());
    file->GiveUp(true);
  }
  EXPECT_EQ(folder.Names(), std::set<std::string>{"b.mp4"});
  EXPECT_EQ(Read(replaced), "old");
}

TEST(WritingFileTest, LeftoversOfGoneWritersAreRemovedOthersStay) {
  Folder folder;
  // A gone writer's file and the empty claim it held.
  Write(folder.File("song_(new).mp3"), "");
  const auto claim = IdentityOf(folder.File("song_(new).mp3"));
  ASSERT_TRUE(claim);
  Write(folder.File(WritingNameOf("song_(new).mp3", GoneTag(), 3, claim->Inode, 255)), "half");
  // A gone writer's file whose claim has been filled meanwhile: the claim's file stays.
  Write(folder.File("full.mp3"), "");
  const auto full = IdentityOf(folder.File("full.mp3"));
  Write(folder.File(WritingNameOf("full.mp3", GoneTag(), 4, full->Inode, 255)), "half");
  Write(folder.File("full.mp3"), "user's");
  // A running writer's file, files of other forms, a folder of the form.
  const std::string running = WritingNameOf("live.mp3", OwnWriterTag(), 1, 0, 255);
  Write(folder.File(running), "live");
  Write(folder.File("empty.mp3"), "");
  Write(folder.File(".notes.part"), "");
  const std::string malformedTag = ".x.mp3.marten-zz-1-2-3-4.part";
  Write(folder.File(malformedTag), "");
  fs::create_directory(folder.File(WritingNameOf("dir", GoneTag(), 5, 0, 255)));

  EXPECT_EQ(RemoveLeftovers(folder.Path()), 3);
  EXPECT_EQ(folder.Names(),
            (std::set<std::string>{"full.mp3", running, "empty.mp3", ".notes.part", malformedTag,
                                   WritingNameOf("dir", GoneTag(), 5, 0, 255)}));
  EXPECT_EQ(Read(folder.File("full.mp3")), "user's");
  EXPECT_EQ(RemoveLeftovers(folder.File("absent")), 0);
}

}  // namespace
}  // namespace marten
