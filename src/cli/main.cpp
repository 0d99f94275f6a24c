#include "cli/ConvertProgram.h"
#ifdef MARTEN_QT_WATERMARKS
#include "editing/QtWaterMarkRenderer.h"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  marten::TWaterMarkSupport waterMarks;
#ifdef MARTEN_QT_WATERMARKS
  waterMarks.Start = [](std::vector<marten::TWmRec>& marks) {
    auto renderer = marten::MakeOffscreenWaterMarkRenderer();
    marten::FitTextBoxes(marks);
    return renderer;
  };
#endif
  return marten::ExitOnException(
      [&args, &waterMarks] { return marten::RunConvertProgram(args, waterMarks); });
}
