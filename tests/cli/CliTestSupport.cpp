#include "CliTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

extern char** environ;

namespace marten::test {

TMessageAnswer TNoQuestions::Show(const TMessage& message) {
  ADD_FAILURE() << "unexpected message: " << message.Text;
  return maNo;
}

TConvertRun::TConvertRun(const std::string& configDir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {MARTEN_CONVERT, "--config-dir", configDir};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, dir_.File("out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, dir_.File("err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_GT(pid_, 0) << "cannot start " << MARTEN_CONVERT;
}

TConvertRun::~TConvertRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void TConvertRun::Signal(int signalNumber) {
  if (pid_ > 0) kill(pid_, signalNumber);
}

bool TConvertRun::WaitForOutput(const std::regex& pattern, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::regex_search(ReadFile(dir_.File("out")), pattern)) return true;
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::regex_search(ReadFile(dir_.File("out")), pattern);
}

TProgramResult TConvertRun::Wait() {
  TProgramResult result;
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
    result.Status = WEXITSTATUS(status);
  }
  pid_ = -1;
  result.Out = ReadFile(dir_.File("out"));
  result.Err = ReadFile(dir_.File("err"));
  return result;
}

TProgramResult RunConvert(const std::string& configDir, const std::vector<std::string>& args) {
  TConvertRun run(configDir, args);
  return run.Wait();
}

std::string AacClip(int seconds) {
  const std::string s = std::to_string(seconds);
  return MakeMedia("cli-aac-" + s + "s.mkv",
                   "-f lavfi -i testsrc2=size=320x240:rate=10 -f lavfi -i "
                   "sine=frequency=440:sample_rate=44100 -t " +
                       s + " -ac 2 -c:v mpeg4 -c:a aac");
}

std::vector<std::string> AsSourceMpeg4Profile() {
  return {"-p", "2602", "--size", "as-source", "--frame-rate", "as-source", "--fit", "full"};
}

std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace marten::test
