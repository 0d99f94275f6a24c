// Per-run profile parameters: the refusals of the shared profile rules worded for the command
// line, and the settings file one run works with.
#pragma once

#include <string>
#include <vector>

#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileParameters.h"
#include "profiles/TaskPlanning.h"

namespace marten {

// "--frame-rate 26: the profile offers as source, 10, ...", and the like.
std::string OverrideRefusalText(const TParameterRefusal& refusal);
// "--crop 240,240,0,0 leaves nothing of the 640x480 picture", and the like.
std::string PlanRefusalText(const TPlanRefusal& refusal);

// A private folder made under the first of `bases` that takes one; "" with error (naming the
// folders tried and why the last one failed) when none does.
std::string MakePrivateFolder(const std::vector<std::string>& bases, const std::string& prefix,
                              std::string& error);
// Where temporary folders go: $TMPDIR when set, then /tmp, so that a stale TMPDIR does not stop a
// run.
std::vector<std::string> TemporaryFolderBases();

// The settings one run works with: a copy of the user's settings file in a private temporary
// folder, removed again at the end, so per-run choices never reach the user's file.
class TRunSettings {
 public:
  TRunSettings() = default;
  ~TRunSettings();
  TRunSettings(const TRunSettings&) = delete;
  TRunSettings& operator=(const TRunSettings&) = delete;

  // False with error when the copy cannot be made.
  bool Open(const TGlobalObject& user, std::string& error);
  // Points at the copy; the catalogue and the delivered defaults are the user's.
  const TGlobalObject& Global() const { return global_; }
  TIniFile Settings() const { return global_.Settings(); }

 private:
  std::string folder_;
  TGlobalObject global_;
};

}  // namespace marten
