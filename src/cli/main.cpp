#include "cli/ConvertProgram.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return marten::ExitOnException([&args] { return marten::RunConvertProgram(args); });
}
