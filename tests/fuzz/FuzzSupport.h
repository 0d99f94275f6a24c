// What the harnesses share: a private scratch folder for the files an input becomes, and the
// delivered data files. Each harness runs in one thread, libFuzzer's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marten::fuzz {

// A folder of this process under the temporary folder, made on first use and removed at exit.
const std::string& ScratchDir();
// Writes bytes to <ScratchDir>/name (replacing it) and gives the path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
// The input cut at every NUL byte (a trailing empty piece included).
std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size);
// Copies a file into the scratch folder under its own name and gives the copy's path.
std::string CopyToScratch(const std::string& path);
// A delivered data file of the source tree.
std::string DataFile(const std::string& name);
// Quiets the codec libraries' log, which would otherwise drown libFuzzer's own output; the log
// lines are still formatted, so their code runs. MARTEN_LOG_STDERR set: the log is printed, to
// see what an input does.
void QuietCodecLog();

}  // namespace marten::fuzz
