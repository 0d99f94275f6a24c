/*
 * Decides whether a job may run a filter graph text, and may write a file named by an option,
 * returning a refusal message or an empty string. FilterFilesRefusal splits the graph into filter
 * calls with the library's own tokenizer. It pairs each argument, named or positional, with the
 * filter's AVOption and matches that option by its offset against the kFileOptions table. A
 * matched value goes to ReadRefusal or WrittenFileRefusal, which resolve paths with RealPath and
 * test them with Inside against the inputs' folders or the output folder. Filters in
 * kNetworkFilters are refused by name before any option is looked at.
 */
#include "engine/OutsideFiles.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

// How a listed option's value is judged: fuRead must be a local file inside the folder of a local
// input, fuFont need only be local, and fuWrite is checked by WrittenFileRefusal.
enum TFileUse { fuRead, fuFont, fuWrite };

struct TFileOption {
  const char* Filter;
  const char* Option;  // aliases share its place and are found through it
  TFileUse Use;
};

// The options of the library's filters that name a file (or a URL) to open.
constexpr TFileOption kFileOptions[] = {
    {"movie", "filename", fuRead},
    {"amovie", "filename", fuRead},
    {"subtitles", "filename", fuRead},
    {"ass", "filename", fuRead},
    {"sendcmd", "filename", fuRead},
    {"asendcmd", "filename", fuRead},
    {"drawtext", "textfile", fuRead},
    {"drawtext", "fontfile", fuFont},
    {"showcqt", "fontfile", fuFont},
    {"showcqt", "axisfile", fuRead},
    {"flite", "textfile", fuRead},
    {"cover_rect", "cover", fuRead},
    {"find_rect", "object", fuRead},
    {"curves", "psfile", fuRead},
    {"selectivecolor", "psfile", fuRead},
    {"lut1d", "file", fuRead},
    {"lut3d", "file", fuRead},
    {"removelogo", "filename", fuRead},
    {"fieldhint", "hint", fuRead},
    {"vidstabtransform", "input", fuRead},
    {"cellauto", "filename", fuRead},
    {"life", "filename", fuRead},
    {"arnndn", "model", fuRead},
    {"sofalizer", "sofa", fuRead},
    {"nnedi", "weights", fuRead},
    {"dnn_processing", "model", fuRead},
    {"dnn_classify", "model", fuRead},
    {"dnn_classify", "labels", fuRead},
    {"dnn_detect", "model", fuRead},
    {"dnn_detect", "labels", fuRead},
    {"derain", "model", fuRead},
    {"sr", "model", fuRead},
    {"asr", "lm", fuRead},
    {"asr", "hmm", fuRead},
    {"ladspa", "file", fuRead},
    {"program_opencl", "source", fuRead},
    {"openclsrc", "source", fuRead},
    {"xfade_opencl", "source", fuRead},
    {"libplacebo", "custom_shader_path", fuRead},
    {"metadata", "file", fuWrite},
    {"ametadata", "file", fuWrite},
    {"firequalizer", "dumpfile", fuWrite},
    {"curves", "plot", fuWrite},
    {"deshake", "filename", fuWrite},
    {"paletteuse", "debug_kdtree", fuWrite},
    {"psnr", "stats_file", fuWrite},
    {"ssim", "stats_file", fuWrite},
    {"vmafmotion", "stats_file", fuWrite},
    {"signature", "filename", fuWrite},
    {"vidstabdetect", "result", fuWrite},
};

// Filters that listen on the network.
constexpr const char* kNetworkFilters[] = {"zmq", "azmq"};

// Deleter for strings the library allocates (av_get_token, av_opt_get_key_value), so each is
// released with av_free on every way out of the caller.
struct TFreeString {
  void operator()(char* p) const { av_free(p); }
};
using TLibraryString = std::unique_ptr<char, TFreeString>;

// Reads one token starting at *p, stopping at any character of terminators, and leaves *p on that
// terminator; a null result from the library becomes an empty string.
std::string Token(const char** p, const char* terminators) {
  TLibraryString token(av_get_token(p, terminators));
  return token ? std::string(token.get()) : std::string();
}

void SkipSpace(const char** p) {
  while (**p == ' ' || **p == '\t' || **p == '\r' || **p == '\n') ++*p;
}

// Skips link labels such as "[in]" and the whitespace around them; a label without its "]" runs to
// the end of the text, which ends the loop in FilterCalls.
void SkipLabels(const char** p) {
  for (SkipSpace(p); **p == '['; SkipSpace(p)) {
    while (**p && **p != ']') ++*p;
    if (**p) ++*p;
  }
}

struct TFilterCall {
  std::string Name;  // without "@instance"
  std::string Args;
};

// The filters of a graph text with their arguments, split as the library splits them (the
// first level of quoting and escaping undone). Stops where the text stops making sense: the
// library refuses such a text itself.
std::vector<TFilterCall> FilterCalls(const std::string& text) {
  std::vector<TFilterCall> calls;
  const char* p = text.c_str();
  while (*p) {
    SkipLabels(&p);
    TFilterCall call;
    // The name ends at "=" (arguments follow), at "," or ";" (next filter) or at "[" (an output
    // label): "[0:v]drawtext@t=textfile=a.txt[v];[v]scale=640:-1" gives drawtext with
    // "textfile=a.txt" and scale with "640:-1".
    call.Name = Token(&p, "=,;[");
    if (*p == '=') {
      ++p;
      call.Args = Token(&p, "[],;");
    }
    // The instance suffix is dropped so that "drawtext@t" is looked up in kFileOptions and by
    // avfilter_get_by_name as "drawtext".
    if (const size_t at = call.Name.find('@'); at != std::string::npos) call.Name.erase(at);
    // Text holding only labels gives an empty name and no call.
    if (!call.Name.empty()) calls.push_back(std::move(call));
    SkipLabels(&p);
    // After a call and its labels only a separator may follow; anything else ends the scan.
    if (*p != ',' && *p != ';') break;
    ++p;
  }
  return calls;
}

// The filter's options in the order unnamed arguments fill them: constants and aliases of an
// option before them are not counted.
std::vector<const AVOption*> PositionalOptions(const AVClass* const* cls) {
  std::vector<const AVOption*> order;
  const AVOption* o = nullptr;
  int lastOffset = -1;
  while ((o = av_opt_next(cls, o))) {
    // Constants are named values of another option, and an option at the same offset as the one
    // kept just before is an alias; neither takes a position of its own.
    if (o->type == AV_OPT_TYPE_CONST || o->offset == lastOffset) continue;
    lastOffset = o->offset;
    order.push_back(o);
  }
  return order;
}

// Compares the folder's path elements with the file's leading ones: "/a/b/c.png" is inside "/a/b",
// "/a/bc/x" is not, since "bc" differs from "b" as a whole element; a file equal to the folder
// counts as inside.
bool Inside(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

// The path with links resolved as far as it exists (the rest as written, without "..").
fs::path RealPath(const std::string& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // If either step fails, the absolute path is only normalized lexically, with links left
  // unresolved.
  return ec ? fs::absolute(path, ec).lexically_normal() : real;
}

// A local file's path in an option value, or nothing for a URL of another protocol.
std::optional<std::string> LocalPath(const std::string& value) {
  const char* protocol = avio_find_protocol_name(value.c_str());
  // Plain paths and "file:" URLs both report the file protocol; any other or unknown scheme yields
  // no local path.
  if (!protocol || std::string_view(protocol) != "file") return std::nullopt;
  // The five characters of "file:" are cut, so "file:/media/a.srt" gives "/media/a.srt".
  return StartsWith(value, "file:") ? value.substr(5) : value;
}

std::string ReadRefusal(const std::string& filter, const std::string& value, TFileUse use,
                        const TFilePlaces& places) {
  const std::optional<std::string> path = LocalPath(value);
  if (!path) {
    return "the filter " + filter + " may not open " + value + ": only local files are read";
  }
  // A font is accepted wherever it lies on the local disk.
  if (use == fuFont) return "";
  const fs::path real = RealPath(*path);
  // Each local input contributes its resolved folder; an input that is a URL opens no folder for
  // reading.
  for (const std::string& input : places.InputFiles) {
    const std::optional<std::string> local = LocalPath(input);
    if (local && Inside(real, RealPath(*local).parent_path())) return "";
  }
  return "the filter " + filter + " may not read " + value +
         ": only files in the folder of an input are read";
}

}  // namespace

std::string RealFolderOf(const std::string& file) {
  return RealPath(file).parent_path().string();
}

std::string WrittenFileRefusal(const std::string& path, const std::string& what,
                               const TFilePlaces& places) {
  // With writes allowed anywhere, an empty path or "-", nothing is checked.
  if (places.WritesAnywhere || path.empty() || path == "-") return "";
  const std::optional<std::string> local = LocalPath(path);
  // Only the written path is resolved here; OutputFolder is compared as it stands in places.
  if (local && Inside(RealPath(*local), places.OutputFolder)) return "";
  return what + " would write " + path + " outside the output folder " + places.OutputFolder +
         " (--allow-outside-writes allows it)";
}

std::string FilterFilesRefusal(const std::string& filterText, const TFilePlaces& places) {
  for (const TFilterCall& call : FilterCalls(filterText)) {
    for (const char* network : kNetworkFilters) {
      if (call.Name == network) return "the filter " + call.Name + " listens on the network";
    }
    const AVFilter* filter = avfilter_get_by_name(call.Name.c_str());
    // Unknown filters and filters without private options name no file this table can check.
    if (!filter || !filter->priv_class) continue;
    const AVClass* cls = filter->priv_class;
    // The option functions take a pointer to the AVClass pointer as a fake object, so options are
    // searched without an instance of the filter.
    const std::vector<const AVOption*> positional = PositionalOptions(&cls);
    size_t next = 0;
    bool named = false;
    for (const char* args = call.Args.c_str(); *args;) {
      char* rawKey = nullptr;
      char* rawValue = nullptr;
      // With AV_OPT_FLAG_IMPLICIT_KEY an argument without "key=" comes back with a null key, as
      // "a.txt" in "a.txt:fontsize=20".
      if (av_opt_get_key_value(&args, "=", ":", AV_OPT_FLAG_IMPLICIT_KEY, &rawKey, &rawValue) < 0) {
        break;  // the library says what is wrong with it
      }
      const TLibraryString key(rawKey), value(rawValue);
      // Steps over the ":" that ended the pair.
      if (*args) ++args;
      const AVOption* option = nullptr;
      // Once a named argument appears, later unnamed ones are not given a position.
      if (key) {
        named = true;
        option = av_opt_find(&cls, key.get(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
      } else if (!named && next < positional.size()) {
        option = positional[next++];
      }
      // An argument matching no option, or without a value, cannot name a file.
      if (!option || !value) continue;
      for (const TFileOption& f : kFileOptions) {
        if (call.Name != f.Filter) continue;
        const AVOption* fileOption =
            av_opt_find(&cls, f.Option, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
        // Matching by offset catches an alias of the listed option as well as its own name.
        if (!fileOption || fileOption->offset != option->offset) continue;
        // The first refusal found ends the check of the whole graph.
        const std::string refusal =
            f.Use == fuWrite ? WrittenFileRefusal(value.get(), "the filter " + call.Name, places)
                             : ReadRefusal(call.Name, value.get(), f.Use, places);
        if (!refusal.empty()) return refusal;
      }
    }
  }
  return "";
}

}  // namespace marten
