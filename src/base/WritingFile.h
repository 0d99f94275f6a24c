// A file is written under a name of its own beside its final one and takes the final name only
// when it is complete: a program killed while writing leaves nothing that looks finished, and
// what it leaves tells by its name which process wrote it, so that the next run in the folder
// (of either program) removes it once that process is gone.
//
// The writing name is "." + the final name + ".marten-" + writer tag (see OwnWriterTag: machine,
// process number and start) + "-" + a number of the process + "-" + the inode of the file that
// held the final name when writing began (hexadecimal; 0 for none) + ".part". The final name is
// cut to fit the folder's name limit, so the inode, not the name, finds the empty file that
// held the final name for the writer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marten {

// The file a name led to when it was made: a file found under that name later is the same one
// only with the same device and inode.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of what a path names itself (a link is not followed); nothing when it is absent.
std::optional<TFileIdentity> IdentityOf(const std::string& path);

struct TWritingName {
  std::string WriterTag;
  uint64_t FinalInode = 0;
};

// The writing name of a final file name (no folder) for a writer; at most maxBytes bytes as long
// as the fixed parts fit.
std::string WritingNameOf(std::string_view finalName, std::string_view writerTag, uint64_t number,
                          uint64_t finalInode, size_t maxBytes);
// The parts of a writing name; nothing for any other name.
std::optional<TWritingName> ParseWritingName(std::string_view name);

// One file being written for a final path. Move-only; used by one thread at a time.
class TWritingFile {
 public:
  // Creates the writing file beside finalPath, exclusively, for writing; an absent final name is
  // taken by creating it empty. Nothing when they cannot be made, with errno's value in *error.
  // Only for a final path that is absent or a regular file.
  static std::optional<TWritingFile> Create(const std::string& finalPath, int* error);
  // Whether a final path is written through a writing file: not a device, pipe or link named
  // as the output.
  static bool Suits(const std::string& finalPath);

  ~TWritingFile();
  TWritingFile(TWritingFile&& other) noexcept;
  TWritingFile& operator=(TWritingFile&& other) noexcept;
  TWritingFile(const TWritingFile&) = delete;
  TWritingFile& operator=(const TWritingFile&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& FinalPath() const { return finalPath_; }
  // The open descriptor, handed over to the caller, who closes it; -1 once handed over.
  int TakeDescriptor();

  // Once the writer has closed the file: it takes its final name. Empty on success, else why
  // not: the file or its folder vanished, or the final name was given to another file.
  std::string Finish();
  bool Finished() const { return finished_; }
  // Removes the file being written (unless finished); with giveBackName also the file under
  // the final name when it is still the empty one found at the start.
  void GiveUp(bool giveBackName);

 private:
  TWritingFile() = default;
  void Close();

  std::string path_;
  std::string finalPath_;
  int fd_ = -1;
  TFileIdentity identity_;
  // What the final name held when writing began: identity, and a stamp of its kind, size and
  // change time (an inode number freed meanwhile may come back for another file).
  std::optional<TFileIdentity> finalAtStart_;
  std::string finalStamp_;
  bool finalWasEmpty_ = false;
  bool finished_ = false;
  bool owned_ = false;  // path_ is ours to remove
};

// Kind, size, inode and last change of what a path names itself ("" when absent): another stamp
// later is another file, or one that was changed.
std::string FileStamp(const std::string& path);

// Removes what gone writers left in folder: their writing files and the empty files that held
// their final names. Files of other forms, of running writers and of other machines stay.
// Returns the number of files removed.
int RemoveLeftovers(const std::string& folder);

}  // namespace marten
