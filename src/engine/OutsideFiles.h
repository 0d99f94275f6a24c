// Files a job's options make it open besides its inputs and outputs: filters that read pictures,
// subtitles or scripts, and statistics and logs written on the side. Option strings come from
// profiles anyone may share, so they may read only local files beside an input and write only
// into the output's folder, unless the one who runs the program allows writes elsewhere.
#pragma once

#include <string>
#include <vector>

namespace marten {

struct TFilePlaces {
  std::vector<std::string> InputFiles;  // the job's inputs: files beside them may be read
  std::string OutputFolder;             // where written files belong
  bool WritesAnywhere = false;          // allowed by the command line
};

// Why a filter text may not run (empty: it may): a filter that would read a URL or a file away
// from the inputs, or write a file outside the output folder.
std::string FilterFilesRefusal(const std::string& filterText, const TFilePlaces& places);

// Why a file an option names may not be written (empty: it may); what names the option.
std::string WrittenFileRefusal(const std::string& path, const std::string& what,
                               const TFilePlaces& places);

// The folder of a file, with links resolved, as written files are compared with it.
std::string RealFolderOf(const std::string& file);

}  // namespace marten
