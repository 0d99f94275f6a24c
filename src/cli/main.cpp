#include "cli/ConvertProgram.h"

int main(int argc, char** argv) {
  return marten::RunConvertProgram(std::vector<std::string>(argv + 1, argv + argc));
}
