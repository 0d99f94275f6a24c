// Output file names: the source's base name with "_(new)" in the output folder of the
// settings, numbered so that no existing file is ever proposed, and shortened to fit the folder's
// file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/WritingFile.h"
#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"

namespace marten {

// A file the program made, as it may be recognised later.
struct TMadeFile {
  std::string Path;
  TFileIdentity Identity;
};

// An output name taken by creating its file, empty, with O_EXCL: no other process (another
// marten-convert, the application) can take the same name. Until Keep() the destructor removes
// the file again while it is still empty, so that a name taken for a task that is never queued
// is given back. Move-only; main thread of whoever claims.
class TOutputClaim {
 public:
  TOutputClaim() = default;
  TOutputClaim(std::string path, bool created, std::optional<TFileIdentity> identity = {})
      : path_(std::move(path)), created_(created), identity_(identity) {}
  ~TOutputClaim();
  TOutputClaim(TOutputClaim&& other) noexcept;
  TOutputClaim& operator=(TOutputClaim&& other) noexcept;
  TOutputClaim(const TOutputClaim&) = delete;
  TOutputClaim& operator=(const TOutputClaim&) = delete;

  const std::string& Path() const { return path_; }
  // False when the file could not be created for a reason other than its existence (a folder
  // without write permission): the writer's own open reports why.
  bool Created() const { return created_; }
  // The file created to take the name; nothing when none was.
  std::optional<TMadeFile> Made() const {
    return identity_ ? std::optional(TMadeFile{path_, *identity_}) : std::nullopt;
  }
  // The writer has taken the file over; it removes it itself when nothing usable is written.
  void Keep() { created_ = false; }

 private:
  void GiveBack();

  std::string path_;
  bool created_ = false;
  std::optional<TFileIdentity> identity_;
};

// Creates path exclusively. Nothing when the name is taken (a file, a folder or a link, also a
// dangling one); a claim that did not create the file for any other failure. What gone writers
// left in the folder is removed first (see RemoveLeftovers).
std::optional<TOutputClaim> ClaimOutputFile(const std::string& path);

// Suffix follows the base name, e.g. ".mp4" or "_ipod.mp4". Creates the output folder (with
// its parents) when it is missing; when that fails, warns, falls back to the default output
// folder and stores it as "OutPutDir". Only proposes the name: the output file is not created.
std::string MakeOutputPath(const TGlobalObject& global, TMessageService& messages,
                           const std::string& source, const std::string& suffix);
// The same name, taken: the first free name of the numbering is created empty.
TOutputClaim ClaimOutputPath(const TGlobalObject& global, TMessageService& messages,
                             const std::string& source, const std::string& suffix);

// The file name part of a path without everything from its last ".".
std::string BaseNameWithoutExtension(const std::string& path);

// base + mark + suffix, with base cut at a whole UTF-8 character so that the name takes at most
// maxBytes bytes. The mark and the suffix are never cut (a name that cannot fit is returned
// whole).
std::string FitFileName(const std::string& base, const std::string& mark, const std::string& suffix,
                        size_t maxBytes);

}  // namespace marten
