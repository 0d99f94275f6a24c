// Where marten-convert writes: results on standard output; warnings, errors and progress on
// standard error. On a terminal the running files' live lines stay below everything else and are
// redrawn in place. Main thread only.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "profiles/MessageService.h"

namespace marten {

class TConsole {
 public:
  // live: stderr is a terminal that understands cursor movement; width: its columns (0 unknown).
  TConsole(FILE* out, FILE* err, bool live, int width);
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // A terminal on stderr (and not TERM=dumb), with its width.
  static TConsole ForStandardStreams();

  bool Live() const { return live_; }
  int Width() const { return width_; }

  void Out(const std::string& line);
  void Err(const std::string& line);
  // The live line of a task; ignored when the console is not live.
  void SetLiveLine(int task, const std::string& text);
  void RemoveLiveLine(int task);

 private:
  void ClearLiveLines();
  void DrawLiveLines();

  FILE* out_;
  FILE* err_;
  bool live_;
  int width_;
  std::map<int, std::string> lines_;  // by task index, drawn in that order
  int drawn_ = 0;                     // lines on the screen now
};

// Warnings go to the console; a question (only a hand-edited, malformed frame size asks one)
// takes its Yes answer, so a script never waits, and says so.
class TConsoleMessages : public TMessageService {
 public:
  explicit TConsoleMessages(TConsole& console) : console_(console) {}
  TMessageAnswer Show(const TMessage& message) override;

 private:
  TConsole& console_;
};

}  // namespace marten
