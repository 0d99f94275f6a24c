// Writes the seed corpora of the harnesses that take text: option strings, INI files, command
// lines and saved lists (the last made by the application's own writer). Run by the build:
//   marten_fuzz_seeds CORPUS_ROOT DATA_DIR
// makes CORPUS_ROOT/{options,ini,cli,savedlist}/NAME (the saved lists in builds with Qt).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"
#ifdef MARTEN_FUZZ_SAVEDLIST
#include "savedlist/SavedList.h"
#endif

namespace fs = std::filesystem;
using namespace marten;

namespace {

// Creates the whole folder chain first and replaces any file of that name. Operator << on a
// std::string writes all size() bytes, NULs included.
void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// Puts a NUL between pieces and none at the end, so {"-p", "2604"} becomes "-p\0" + "2604", which
// SplitAtNul cuts back into the same two arguments. A leading empty piece adds no NUL, because
// joined is still empty when it comes.
std::string Nul(std::initializer_list<std::string> pieces) {
  std::string joined;
  for (const std::string& piece : pieces) {
    if (!joined.empty()) joined.push_back('\0');
    joined += piece;
  }
  return joined;
}

// Seeds for OptionsFuzz, whose pieces are cut at NUL: one piece is the output's options, two are
// the input's and the output's, and a third is the preset file's text.
void OptionSeeds(const fs::path& dir) {
  using namespace std::string_literals;
  Write(dir, "plain", "vcodec=mpeg4\nacodec=mp2\nb=200000\nar=22050\nac=1");
  Write(dir, "crlf", "vcodec=mpeg4<CRLF>s=32x24<CRLF>r=10<CRLF>aspect=4:3<CRLF>an=1");
  // The s suffix makes the first literal a std::string, so + '\0' appends a NUL byte instead of
  // offsetting a char pointer.
  Write(dir, "input-and-output",
        "ss=0.04\nitsoffset=0.1"s + '\0' +
            "f=matroska\nvcodec=ffv1\nacodec=pcm_s16le\nt=0.1\n"
            "metadata=title=seed\ncroptop=2\ncropleft=4");
  Write(dir, "filters", "vcodec=mpeg4\nvf=scale=24:16,hflip\nsameq=1\ng=3\nbf=1\nqscale=4");
  Write(dir, "copy", "vcodec=copy\nacodec=copy\nmap=0:0\nmap=0:1\nvbsf=dump_extra");
  Write(dir, "generic",
        "vcodec=mpeg4\nflags=+qscale\nme_method=epzs\ntrellis=1\nmaxrate=400k\n"
        "bufsize=200k\nab=64000\nasync=1\nvsync=1\naudio_service_type=ma");
  Write(dir, "audio-only", "vn=1\nacodec=pcm_u8\nar=8000\nac=1\nvol=512");
  Write(dir, "preset",
        "vcodec=mpeg4"s + '\0' + "t=0.1" + '\0' +
            "# a preset file\ncoder=1\nflags=+loop\nqmin=10\n\nsubq=5\n");
}

// Settings-file seeds start with 0, catalogue seeds with 1; the second byte picks the profile.
void IniSeeds(const fs::path& dir, const std::string& dataDir) {
  // The indexes 0, 40 and size()-1 require ProfileCodes to give at least 41 codes.
  const std::vector<int> codes = ProfileCodes();
  const TIniFile catalogue(dataDir + "/" + kFormatFileName);
  const TIniFile settings(dataDir + "/" + kSettingsFileName);
  // Writes one section back out as INI text: a [section] header, then key=value lines.
  const auto sectionText = [](const TIniFile& ini, const std::string& section) {
    std::string text = "[" + section + "]\n";
    for (const auto& [key, value] : ini.ReadSection(section)) text += key + "=" + value + "\n";
    return text;
  };
  for (size_t index : {size_t(0), size_t(40), codes.size() - 1}) {
    const std::string section = FormatSection(codes[index]);
    // The second byte is the index itself; IniFuzz's data[1] % codes.size() maps it back to the
    // same code while the index is below 256.
    const std::string pick(1, static_cast<char>(index));
    // A first byte of 1 (odd) makes IniFuzz treat the rest as the catalogue. The settings seed
    // starts with 0 (even) and carries the settings section, the group states and that profile's
    // own section.
    Write(dir, "catalogue-" + section,
          std::string(1, '\1') + pick + sectionText(catalogue, section));
    Write(dir, "settings-" + section,
          std::string(1, '\0') + pick + sectionText(settings, kSettingsSection) +
              sectionText(settings, kGroupStateSection) + sectionText(settings, section));
  }
  // The explicit length 2 keeps the leading NUL; as a plain C string this would stop at it and
  // give an empty string. The text mixes a comment line, spaces around a value and a section given
  // twice.
  Write(dir, "odd-lines",
        std::string("\0\5", 2) +
            "; comment\n[settings]\nFormatCode=2604\nFormatName = x \n"
            "[lstformat]\n0=0\n3=1\n[formatInfo2604]\nparaVideoSize=97x65\n"
            "iVideoSize=-1\nparaZoom=pan\n[formatInfo2604]\nparaVolume=400%\n");
}

// Each seed is an argument list joined with NULs, as CommandLineFuzz cuts it. The single argument
// "--help" needs no separator.
void CommandLineSeeds(const fs::path& dir) {
  Write(dir, "help", "--help");
  Write(dir, "profile", Nul({"-p", "2604", "--size", "320x240", "--fit", "pan", "/in/a.mp4"}));
  Write(dir, "parameters",
        Nul({"--profile=2500", "--video-bitrate", "as-source", "--frame-rate", "25",
             "--sample-rate", "44100", "--channels", "1", "--audio-bitrate", "128", "--volume",
             "150", "--video-codec", "H264", "--save", "/in/b.mkv"}));
  Write(dir, "edits",
        Nul({"--trim", "0:00:01.5-0:00:03", "--crop", "8,8,0,0", "--watermark-text",
             "Hi@10,20,size=30", "-o", "/tmp/out.avi", "-y", "in.mov"}));
  Write(dir, "batch", Nul({"-j", "3", "-d", "/tmp/x", "--json", "-q", "--", "-a", "b"}));
  Write(dir, "modes",
        Nul({"--show-profile", "--profile", "Apple iPod Video MPEG-4 Movie (*.mp4)"}));
}

#ifdef MARTEN_FUZZ_SAVEDLIST
// Built with the application's own writer, so the seeds have exactly the layout ReadSavedList
// expects. One row is plain, checked and queued with an output. The other is edited, unchecked and
// done without an output. A further seed is an empty list under format code 0.
void SavedListSeeds(const fs::path& dir) {
  TlvFilesRecord plain;
  plain.SourceFile = "/videos/holiday.mp4";
  plain.DestFile = "/videos/out/holiday_(new).avi";
  plain.DurationSec = 83;

  TlvFilesRecord edited;
  edited.SourceFile = "/videos/edited.mkv";
  edited.TrimStart = 1500000;
  edited.TrimLength = 2000000;
  edited.ZoomMode = "pan";
  edited.CropTop = edited.CropBottom = 8;
  edited.Brightness = 300;
  edited.Saturation = 100;
  auto text = std::make_unique<TWmRec>();
  text->Text = "Hello";
  text->TextFont.Name = "DejaVu Sans";
  text->TextLeft = 10;
  text->EndSec = 5;
  edited.WaterMarks.push_back(std::move(text));
  auto image = std::make_unique<TWmRec>();
  image->Kind = 1;
  image->ImageFile = "/pictures/logo.png";
  image->ImageAlpha = 128;
  edited.WaterMarks.push_back(std::move(image));

  // The inode 131074 is even, so SavedListFuzz's SettleInScratch replaces this identity with that
  // of the real scratch file.
  TRowBatch queued{rrQueued, TMadeFile{plain.DestFile, TFileIdentity{2049, 131074}}};
  const std::vector<QJsonObject> rows = {
      SavedRowToJson(plain, true, queued, "0:01:23", "45%"),
      SavedRowToJson(edited, false, TRowBatch{rrDone, std::nullopt}, "0:00:02", "Done"),
  };
  const QByteArray list = SavedListText(2604, rows);
  Write(dir, "two-rows", list.toStdString());
  Write(dir, "empty", SavedListText(0, {}).toStdString());
}
#endif

}  // namespace

// Exits with 2 on the wrong argument count. The data folder is read only by IniSeeds.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: marten_fuzz_seeds CORPUS_ROOT DATA_DIR\n";
    return 2;
  }
  const fs::path root = argv[1];
  OptionSeeds(root / "options");
  IniSeeds(root / "ini", argv[2]);
  CommandLineSeeds(root / "cli");
#ifdef MARTEN_FUZZ_SAVEDLIST
  SavedListSeeds(root / "savedlist");
#endif
  return 0;
}
