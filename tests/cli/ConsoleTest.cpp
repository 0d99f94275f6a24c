/*
 * Checks TConsole, which writes normal output to one stream and messages plus per-task live
 * progress lines to the other, and TConsoleMessages, which prints questions and warnings through
 * it. With a terminal, live lines are kept in task order below everything else and redrawn in
 * place with cursor escape codes; without one they are never written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cli/Console.h"

namespace marten {
namespace {

// Both streams of a console, written to memory.
struct TCapture {
  // open_memstream updates outText and outSize only on flush or close, so the tests read them
  // after Close or fflush.
  char* outText = nullptr;
  size_t outSize = 0;
  char* errText = nullptr;
  size_t errSize = 0;
  FILE* out = open_memstream(&outText, &outSize);
  FILE* err = open_memstream(&errText, &errSize);
  // The streams are closed before their buffers are freed, since they write into them until
  // closed.
  ~TCapture() {
    Close();
    std::free(outText);
    std::free(errText);
  }
  void Close() {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    // Nulling the handles lets the destructor call Close again after a test already has.
    out = err = nullptr;
  }
};

TEST(ConsoleTest, LiveLinesStayBelowEverythingElseAndAreRedrawnInPlace) {
  TCapture c;
  {
    // True marks a terminal and 20 is its width; lines are cut to 19 characters, as "[1/2] a.avi
    // 50% an" shows.
    TConsole console(c.out, c.err, true, 20);
    console.SetLiveLine(1, "[2/2] b.avi  10%");
    console.SetLiveLine(0, "[1/2] a.avi  50% and a tail too long");
    console.Err("warning");
    console.Out("a.avi -> a.mp4");
    console.RemoveLiveLine(0);
    console.RemoveLiveLine(7);  // not shown: nothing happens
  }
  // The inner scope ends the console first, so its final clearing of the live lines is in the
  // captured text.
  c.Close();
  EXPECT_EQ(std::string(c.outText, c.outSize), "a.avi -> a.mp4\n");
  // "\x1b[NA" moves the cursor up N lines and "\x1b[J" clears to the end of the screen; each
  // change clears the whole live block and writes it again, and output to the other stream clears
  // it first so the two do not overlap on one terminal.
  EXPECT_EQ(std::string(c.errText, c.errSize),
            "[2/2] b.avi  10%\n"                                    // first line
            "\x1b[1A\x1b[J[1/2] a.avi  50% an\n[2/2] b.avi  10%\n"  // both, by task, cut to 19
            "\x1b[2A\x1b[Jwarning\n[1/2] a.avi  50% an\n[2/2] b.avi  10%\n"  // a line above them
            "\x1b[2A\x1b[J"                                                  // cleared for stdout
            "[1/2] a.avi  50% an\n[2/2] b.avi  10%\n"                        // redrawn after it
            "\x1b[2A\x1b[J[2/2] b.avi  10%\n"                                // task 0 ended
            "\x1b[1A\x1b[J");                                                // gone at the end
}

TEST(ConsoleTest, WithoutATerminalThereAreNoLiveLines) {
  TCapture c;
  {
    TConsole console(c.out, c.err, false, 0);
    console.SetLiveLine(0, "[1/1] a.avi  50%");
    console.Err("marten-convert: stopping ...");
    console.RemoveLiveLine(0);
  }
  c.Close();
  EXPECT_EQ(std::string(c.errText, c.errSize), "marten-convert: stopping ...\n");
}

TEST(ConsoleTest, QuestionsTakeYesAndSaySo) {
  TCapture c;
  // Without a terminal the question is answered Yes, and that answer is printed after it.
  TConsole console(c.out, c.err, false, 0);
  TConsoleMessages messages(console);
  EXPECT_TRUE(
      messages.Question("Warning", "Error output Video Size.Use the default size 320x240?"));
  messages.Warning("Cannot create output directory:/x.It will create default directory /y!");
  // The console is still alive here, so the stream is flushed before the buffer is read.
  std::fflush(c.err);
  EXPECT_EQ(std::string(c.errText, c.errSize),
            "marten-convert: Error output Video Size.Use the default size 320x240? Yes\n"
            "marten-convert: Warning: Cannot create output directory:/x.It will create default "
            "directory /y!\n");
}

}  // namespace
}  // namespace marten
