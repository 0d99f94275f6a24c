#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "base/ProcessIdentity.h"

namespace marten {
namespace {

// A child process that waits until Release(), then ends; left unreaped it stays a zombie.
class TChild {
 public:
  TChild() {
    if (::pipe(pipe_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_[1]);
      char c;
      while (::read(pipe_[0], &c, 1) < 0) {
      }
      ::_exit(0);
    }
    ::close(pipe_[0]);
  }
  ~TChild() {
    Release();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }
  void Release() {
    if (pipe_[1] >= 0) ::close(pipe_[1]);
    pipe_[1] = -1;
  }
  // Waits until the child has ended, unreaped.
  bool BecameZombie() const {
    for (int i = 0; i < 500; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
      std::string text;
      std::getline(stat, text);
      const size_t close = text.rfind(')');
      if (close != std::string::npos && text.compare(close + 1, 3, " Z ") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(ProcessIdentityTest, ThisProcessIsKnownByNumberStartBootAndMachine) {
  const TProcessMark& own = OwnProcessMark();
  EXPECT_EQ(own.Pid, ::getpid());
  EXPECT_GT(own.StartTicks, 0u);
  EXPECT_EQ(ProcessStartTicks(own.Pid), own.StartTicks);
  EXPECT_EQ(own.BootId.size(), 36u) << own.BootId;
  EXPECT_TRUE(std::regex_match(own.Host, std::regex("[0-9a-f]{6}"))) << own.Host;
  EXPECT_TRUE(std::regex_match(OwnWriterTag(), std::regex("[0-9a-f]{6}-[1-9][0-9]*-[0-9a-f]{8}")))
      << OwnWriterTag();
  EXPECT_EQ(OwnWriterTag(), WriterTagOf(own));
}

TEST(ProcessIdentityTest, MarksOfProcessesThatAreGoneOrAnothersAreToldApart) {
  const TProcessMark& own = OwnProcessMark();
  const auto changed = [&](auto change) {
    TProcessMark mark = own;
    change(mark);
    return mark;
  };
  const struct {
    const char* what;
    TProcessMark mark;
    TProcessFate fate;
  } cases[] = {
      {"this process", own, pfRunning},
      {"the number alone", TProcessMark{own.Pid, 0, "", ""}, pfRunning},
      {"its number, started at another moment (taken again)",
       changed([](TProcessMark& m) { m.StartTicks += 1; }), pfGone},
      {"its number in an earlier boot",
       changed([](TProcessMark& m) { m.BootId = "00000000-0000-0000-0000-000000000000"; }), pfGone},
      {"another machine's", changed([](TProcessMark& m) { m.Host = "000000"; }), pfUnknown},
      {"a number nobody has", TProcessMark{999999999, 5, own.BootId, own.Host}, pfGone},
      {"no number", TProcessMark{}, pfGone},
  };
  for (const auto& c : cases) EXPECT_EQ(FateOf(c.mark), c.fate) << c.what;
}

// A killed program is a zombie until its parent reaps it: it writes no more and counts as gone.
TEST(ProcessIdentityTest, AZombieIsGoneByItsMarkAndByItsTag) {
  TChild child;
  ASSERT_GT(child.Pid(), 0);
  const auto start = ProcessStartTicks(child.Pid());
  ASSERT_TRUE(start);
  TProcessMark mark = OwnProcessMark();
  mark.Pid = child.Pid();
  mark.StartTicks = *start;
  const std::string tag = WriterTagOf(mark);
  EXPECT_EQ(FateOf(mark), pfRunning);
  EXPECT_EQ(WriterFate(tag), pfRunning);
  child.Release();
  ASSERT_TRUE(child.BecameZombie());
  EXPECT_FALSE(ProcessStartTicks(child.Pid()));
  EXPECT_EQ(FateOf(mark), pfGone);
  EXPECT_EQ(FateOf(TProcessMark{child.Pid(), 0, "", ""}), pfGone);
  EXPECT_EQ(WriterFate(tag), pfGone);
}

TEST(ProcessIdentityTest, WriterTagsOfOthersAndMalformedOnes) {
  const TProcessMark& own = OwnProcessMark();
  TProcessMark later = own;
  later.StartTicks += 1;
  TProcessMark elsewhere = own;
  elsewhere.Host = own.Host == "000000" ? "000001" : "000000";
  const struct {
    std::string tag;
    TProcessFate fate;
  } cases[] = {
      {OwnWriterTag(), pfRunning},
      {WriterTagOf(later), pfGone},
      {WriterTagOf(TProcessMark{999999999, 1, own.BootId, own.Host}), pfGone},
      {WriterTagOf(elsewhere), pfUnknown},
      {"", pfUnknown},
      {"abc", pfUnknown},
      {own.Host + "-" + std::to_string(own.Pid), pfUnknown},
      {own.Host + "-0" + std::to_string(own.Pid) + "-00000000", pfUnknown},
      {own.Host + "-" + std::to_string(own.Pid) + "x-00000000", pfUnknown},
      {own.Host + "--00000000", pfUnknown},
      {"ABCDEF-1-00000000", pfUnknown},
      {own.Host + "-99999999999999999999999-00000000", pfUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(WriterFate(c.tag), c.fate) << c.tag;
}

// The wall-clock start tells a program that has a number now from one that wrote a file before
// it started: this process started before now and after the epoch's first hour.
TEST(ProcessIdentityTest, StartSecondsPlaceAProcessBeforeOrAfterAFilesLastWrite) {
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto own = ProcessStartSeconds(::getpid());
  ASSERT_TRUE(own.has_value());
  EXPECT_LE(*own, now + 1.0);
  EXPECT_GT(*own, now - 24 * 3600.0 * 365);
  EXPECT_TRUE(StartedAfter(::getpid(), *own - 60));  // a file written a minute before it started
  EXPECT_FALSE(StartedAfter(::getpid(), *own + 1));  // one it may have written itself
  EXPECT_FALSE(StartedAfter(::getpid(), now));
  TChild child;
  child.Release();
  ASSERT_TRUE(child.BecameZombie());
  EXPECT_FALSE(ProcessStartSeconds(child.Pid()).has_value());  // a zombie has no start to compare
  EXPECT_FALSE(StartedAfter(child.Pid(), 0));
  EXPECT_FALSE(ProcessStartSeconds(0).has_value());
}

}  // namespace
}  // namespace marten
