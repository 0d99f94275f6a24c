/*
 * Keeps a block of live lines, one per task in task order, at the bottom of stderr, with ordinary
 * lines printed above it. Each Out, Err, SetLiveLine and RemoveLiveLine erases the block, writes,
 * and then redraws it. drawn_ holds how many lines the block takes, so the erase moves up exactly
 * that far.
 */
#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace marten {

TConsole::TConsole(FILE* out, FILE* err, bool live, int width)
    : out_(out), err_(err), live_(live), width_(width) {}

TConsole::~TConsole() {
  if (live_) ClearLiveLines();
}

TConsole TConsole::ForStandardStreams() {
  const char* term = std::getenv("TERM");
  // Live only when stderr is a terminal and TERM is not dumb; an unset TERM still counts as live.
  const bool live = isatty(STDERR_FILENO) && !(term && std::strcmp(term, "dumb") == 0);
  winsize size{};
  // Without a live terminal or a working size query the width stays 0, and DrawLiveLines then cuts
  // no line.
  const int width = live && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  return TConsole(stdout, stderr, live, width);
}

void TConsole::Out(const std::string& line) {
  ClearLiveLines();
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
  DrawLiveLines();
}

void TConsole::Err(const std::string& line) {
  ClearLiveLines();
  std::fprintf(err_, "%s\n", line.c_str());
  std::fflush(err_);
  DrawLiveLines();
}

void TConsole::SetLiveLine(int task, const std::string& text) {
  if (!live_) return;
  ClearLiveLines();
  lines_[task] = text;
  DrawLiveLines();
}

void TConsole::RemoveLiveLine(int task) {
  // An unknown task is ignored without touching the screen.
  if (!live_ || !lines_.count(task)) return;
  ClearLiveLines();
  lines_.erase(task);
  DrawLiveLines();
}

// The cursor sits at the start of the line below the live lines: up over them, erase to the end.
void TConsole::ClearLiveLines() {
  if (drawn_ == 0) return;
  // With 3 lines drawn this moves up 3 lines and erases to the end of the screen, leaving the
  // cursor where the block began.
  std::fprintf(err_, "\x1b[%dA\x1b[J", drawn_);
  std::fflush(err_);
  drawn_ = 0;
}

void TConsole::DrawLiveLines() {
  if (!live_ || lines_.empty()) return;
  for (const auto& [task, text] : lines_) {
    // A line longer than the terminal would wrap and break the count of lines to clear.
    const std::string shown = width_ > 1 ? text.substr(0, width_ - 1) : text;
    std::fprintf(err_, "%s\n", shown.c_str());
  }
  std::fflush(err_);
  drawn_ = static_cast<int>(lines_.size());
}

TMessageAnswer TConsoleMessages::Show(const TMessage& message) {
  if (message.Buttons == mbYesNo) {
    console_.Err("marten-convert: " + message.Text + " Yes");
    return maYes;
  }
  console_.Err("marten-convert: " + message.Title + ": " + message.Text);
  return maOk;
}

}  // namespace marten
