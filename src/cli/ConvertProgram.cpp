/*
 * Runs marten-convert: parses the arguments, answers help, manual and version at once, then sets
 * up the console, message service and log routing and dispatches by mode. Info mode returns before
 * any settings folder is prepared, and --list-profiles reads the settings directly. Show-profile
 * and conversion work on a per-run copy from TRunSettings; the resolved profile, its overrides and
 * the output folder are written into it before the batch starts. TLogMute is shared with the log
 * callback so that probing can silence library lines.
 */
#include "cli/ConvertProgram.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/MainThreadQueue.h"
#include "cli/BatchRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ProfileOverrides.h"
#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/UnicodeProtocol.h"
#include "converter/OptionStrings.h"
#include "probe/MediaProbe.h"
#include "profiles/IniFile.h"
#include "profiles/OptionBuilder.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TaskPlanning.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

// Library and component lines go to the console at the chosen level, for as long as it lives.
class TLogRouting {
 public:
  // The callback holds the console and the mute by reference. In RunConvertProgram this object is
  // declared after both, so it is destroyed first and clears the callback before they are gone.
  TLogRouting(TConsole& console, TLogLevel level, const TLogMute& mute) {
    TCodecLogger& logger = TCodecLogger::Instance();
    logger.SetLogLevel(level);
    logger.SetTriggerEventInMainThread(true);
    // Main thread. A job's failure is logged at llQuiet as well; the batch reports it itself.
    logger.SetOnLog([&console, level, &mute](const void*, uint32_t, TLogLevel lineLevel,
                                             const std::string& message) {
      // A line passes when its level is not llQuiet, is at or below the chosen level, and the mute
      // is not set.
      if (lineLevel != llQuiet && lineLevel <= level && !mute.Muted) console.Err(message);
    });
  }
  ~TLogRouting() {
    ProcessPendingMainThreadCalls();  // lines still on their way to the main thread come first
    TCodecLogger::Instance().SetOnLog(nullptr);
  }
  TLogRouting(const TLogRouting&) = delete;
  TLogRouting& operator=(const TLogRouting&) = delete;
};

// Info mode loads only the probe libraries and prints each file's description. A file that is
// refused or fails to open is reported and sets the status to kExitFailed, but later files are
// still tried.
int PrintInfo(const std::vector<std::string>& files, TConsole& console, TLogMute& mute) {
  if (!CodecLoader::LoadSet(ProbeLibraries())) {
    console.Err("marten-convert: " + CodecLoader::LastErrorText());
    return kExitFailed;
  }
  int status = kExitOk;
  TMediaProbe probe;
  for (const std::string& file : files) {
    if (const std::string refusal = InputRefusal(file); !refusal.empty()) {
      console.Err("marten-convert: cannot open " + file + ": " + refusal);
      status = kExitFailed;
      continue;
    }
    // Library lines written while the file is opened are silenced; a failure is reported once
    // below with probe.LastError().
    mute.Muted = true;
    const bool opened = probe.LoadFile(LocalFileName(file));
    mute.Muted = false;
    if (opened) {
      console.Out(probe.FileInfoText());
      probe.Close();
    } else {
      console.Err("marten-convert: cannot open " + file + ": " + probe.LastError());
      status = kExitFailed;
    }
  }
  return status;
}

int ListProfiles(const TGlobalObject& global, TConsole& console) {
  const int current = global.Settings().ReadInteger(kSettingsSection, "FormatCode", 1);
  const auto& groups = ProfileGroups();
  for (size_t g = 0; g < groups.size(); ++g) {
    console.Out(groups[g].Name);
    for (size_t s = 0; s < groups[g].Profiles.size(); ++s) {
      // A code is the group index times 100 plus the profile's index in the group: the sixth
      // profile of the third group is 205.
      const int code = static_cast<int>(g * 100 + s);
      console.Out(
          Format("  %5d  %s%s", code, groups[g].Profiles[s], code == current ? "  [current]" : ""));
    }
  }
  return kExitOk;
}

int ShowProfile(const TGlobalObject& global, int code, const TCliOptions& o, TConsole& console,
                TMessageService& messages, TLogMute& mute) {
  const std::string section = FormatSection(code);
  console.Out(Format("Profile %d: %s (group %s)", code, ProfileName(code).c_str(),
                     ProfileGroups()[code / 100].Name));
  console.Out("Output: ." + ProfileExtension(global, code) + " files, fit " +
              ProfileFitMode(global, code));
  auto entries = global.Settings().ReadSection(section);
  std::string from = "settings";
  // When the settings have no entries for the section, the parameters listed come from the
  // delivered defaults.
  if (entries.empty()) {
    entries = global.DeliveredSettings().ReadSection(section);
    from = "delivered default settings";
  }
  console.Out("Parameters [" + section + "] from the " + from + ":");
  for (const auto& [key, value] : entries) console.Out("  " + key + " = " + value);
  // Without files the profile description is all; with files each one is probed and planned as a
  // conversion would be.
  if (o.Files.empty()) return kExitOk;

  if (!CodecLoader::LoadSet(ProbeLibraries())) {
    console.Err("marten-convert: " + CodecLoader::LastErrorText());
    return kExitFailed;
  }
  const TFileEdits edits{o.Trim, o.Crop, o.InputOptions, o.OutputOptions,
                         NeedsFrameHook(o.Effects, !o.WaterMarks.empty())};
  const TInputOpening opening = InputOpeningOf(o.InputOptions);
  int status = kExitOk;
  TMediaProbe probe;
  for (const std::string& file : o.Files) {
    if (const std::string refusal = InputRefusal(file); !refusal.empty()) {
      console.Err("marten-convert: cannot open " + file + ": " + refusal);
      status = kExitFailed;
      continue;
    }
    mute.Muted = true;
    const bool opened = probe.LoadFile(LocalFileName(file), opening.FormatName, opening.Parameters);
    mute.Muted = false;
    if (!opened) {
      console.Err("marten-convert: cannot open " + file + ": " + probe.LastError());
      status = kExitFailed;
      continue;
    }
    const TSourceValues source = SourceValuesFromProbe(probe);
    probe.Close();
    // Planning may ask a question through messages; the console service answers it Yes, so this
    // never waits.
    const TTaskPlan plan = PlanProfileTask(global, messages, code, source, edits, file, "");
    console.Out(file + ":");
    if (plan.Refusal) {
      console.Err("marten-convert: " + file + ": " + PlanRefusalText(plan.Refusal));
      status = kExitFailed;
      continue;
    }
    for (const std::string& line : DescribeOptions(plan.Input, plan.Output)) {
      console.Out("  " + line);
    }
  }
  return status;
}

int UsageError(const std::string& text) {
  std::fprintf(stderr, "marten-convert: %s\nTry 'marten-convert --help' for more information.\n",
               text.c_str());
  return kExitUsage;
}

}  // namespace

// Tried in order: empty text takes the settings' FormatCode; text that parses as an integer must
// be a code with a name; then whatever ProfileCode(text) finds; last a letter-case-blind match,
// which must be unique. A text matching two profiles case-blindly gives -1 with an error, as does
// '205' when ProfileName(205) is empty.
int ResolveProfile(const std::string& text, const TGlobalObject& global, std::string& error) {
  if (text.empty()) {
    const int code = global.Settings().ReadInteger(kSettingsSection, "FormatCode", 1);
    if (ProfileName(code).empty()) {
      error =
          Format("the settings' FormatCode %d names no profile; choose one with --profile", code);
      return -1;
    }
    return code;
  }
  if (const auto code = ParseInteger(text)) {
    if (!ProfileName(*code).empty()) return *code;
    error = "no profile has the code " + text + " (see --list-profiles)";
    return -1;
  }
  if (const int code = ProfileCode(text); code >= 0) return code;
  int found = -1;
  for (int code : ProfileCodes()) {
    if (!SameText(ProfileName(code), text)) continue;
    if (found >= 0) {
      error = "several profiles are named '" + text + "'; give its code (see --list-profiles)";
      return -1;
    }
    found = code;
  }
  if (found < 0) error = "no profile is named '" + text + "' (see --list-profiles)";
  return found;
}

int ExitOnException(const std::function<int()>& program) {
  try {
    return program();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marten-convert: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "marten-convert: stopped by an unexpected failure\n");
  }
  return kExitFailed;
}

int RunConvertProgram(const std::vector<std::string>& args, const TWaterMarkSupport& waterMarks) {
  const TParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.Error.empty()) return UsageError(parsed.Error);
  const TCliOptions& o = parsed.Options;
  if (o.Mode == cmHelp || o.Mode == cmManPage) {
    std::fputs((o.Mode == cmHelp ? UsageText() : ManPageText()).c_str(), stdout);
    return kExitOk;
  }
  if (o.Mode == cmVersion) {
    std::printf("marten-convert %s (Marten Video Converter)\n", MARTEN_VERSION);
    return kExitOk;
  }

  // A reader that goes away (marten-convert --json ... | head -1) must not kill the conversions
  // half-way with SIGPIPE: the lines are lost, the files are finished.
  std::signal(SIGPIPE, SIG_IGN);
  RegisterMainThread();
  TConsole console = TConsole::ForStandardStreams();
  TConsoleMessages messages(console);
  TLogMute mute;
  // From here on library lines reach the console only through Err, so they print above the live
  // lines.
  TLogRouting logRouting(console, o.LogLevel, mute);
  auto fail = [&](const std::string& text) {
    console.Err("marten-convert: " + text);
    return kExitFailed;
  };

  // Set before the first settings lookup below, with overwrite on, so --config-dir wins over an
  // inherited MARTEN_CONFIG_DIR.
  if (!o.ConfigDir.empty()) setenv("MARTEN_CONFIG_DIR", o.ConfigDir.c_str(), 1);
  // Info mode returns before any settings folder is prepared, so it works without one.
  if (o.Mode == cmInfo) return PrintInfo(o.Files, console, mute);
  TGlobalObject global;
  if (!PrepareConfigFolder(global)) {
    // A read-only home folder: a conversion writes no settings, so it goes on from the
    // delivered files.
    std::vector<std::string> taken;
    if (!FallBackToDeliveredFiles(global, taken)) {
      return fail("cannot prepare the settings folder " + ConfigFolder());
    }
    std::string names;
    for (const std::string& file : taken) names += (names.empty() ? "" : " and ") + file;
    console.Err("marten-convert: cannot prepare the settings folder " + ConfigFolder() +
                "; this run uses the delivered " + names);
  }
  if (o.Mode == cmListProfiles) return ListProfiles(global, console);

  TRunSettings run;
  std::string error;
  // Every later write goes to this copy; a failure here ends the run before any profile is
  // resolved.
  if (!run.Open(global, error)) return fail(error);
  int code = -1;
  if (!o.Raw) {
    code = ResolveProfile(o.Profile, global, error);
    if (code < 0) return UsageError(error);
    const std::string section = FormatSection(code);
    const TOverrideResult overrides =
        OverrideSettings(TIniFile(global.FormatFile()), section, o.Overrides);
    // An override the profile does not offer is a usage error, worded by OverrideRefusalText.
    if (overrides.Refusal) return UsageError(OverrideRefusalText(overrides.Refusal));
    const TIniFile delivered = global.DeliveredSettings();
    TIniFile runSettings = run.Settings();
    // The profile's parameters, with the overrides applied, go into the run's copy that the batch
    // reads through run.Global().
    if (!WriteProfileSettings(runSettings, delivered, section, overrides.Changes)) {
      return fail("cannot write the run's settings");
    }
    if (o.Save) {
      // A settings file equal to the delivered one is refused, so --save never writes into the
      // delivered defaults.
      if (global.SettingsFile() == global.DeliveredSettingsFile()) {
        return fail("cannot store the parameters: the settings folder " + ConfigFolder() +
                    " cannot be written");
      }
      TIniFile user = global.Settings();
      if (!WriteProfileSettings(user, delivered, section, overrides.Changes)) {
        return fail("cannot store the parameters in " + global.SettingsFile());
      }
      if (!o.Quiet)
        console.Err("marten-convert: parameters of profile " + std::to_string(code) +
                    " stored in " + global.SettingsFile());
    }
  }
  // Shown from the run's copy, so the listed parameters include this run's overrides.
  if (o.Mode == cmShowProfile) return ShowProfile(run.Global(), code, o, console, messages, mute);
  if (!o.OutputDir.empty()) {
    std::error_code ec;
    // create_directories reports into ec without throwing; is_directory then decides, so an
    // existing folder passes too.
    fs::create_directories(o.OutputDir, ec);
    if (!fs::is_directory(o.OutputDir, ec))
      return fail("cannot create the output folder " + o.OutputDir);
    const fs::path absolute = fs::absolute(o.OutputDir, ec);
    if (ec) return fail("cannot find the output folder " + o.OutputDir + ": " + ec.message());
    TIniFile runSettings = run.Settings();
    // The absolute path is stored so the output folder does not depend on the working directory of
    // whatever reads the setting.
    if (!runSettings.WriteString(kSettingsSection, "OutPutDir", absolute.string())) {
      return fail("cannot write the run's settings");
    }
  }
  if (o.Files.empty()) return kExitOk;  // --save alone

  TBatchRequest request;
  request.Files = o.Files;
  request.ProfileCode = code;
  request.Edits = {o.Trim, o.Crop, o.InputOptions, o.OutputOptions,
                   NeedsFrameHook(o.Effects, !o.WaterMarks.empty())};
  request.Effects = o.Effects;
  request.WaterMarks = o.WaterMarks;
  if (!request.WaterMarks.empty()) {
    // Watermarks need the Start hook; a build without it refuses the run before any file is
    // converted.
    if (!waterMarks.Start) return fail("this build draws no watermarks (it was made without Qt)");
    request.Renderer = waterMarks.Start(request.WaterMarks);
  }
  request.OutputFile = o.OutputFile;
  request.Overwrite = o.Overwrite;
  request.WritesAnywhere = o.AllowOutsideWrites;
  request.Jobs = o.Jobs;
  request.Json = o.Json;
  request.Quiet = o.Quiet;
  request.Strict = o.Strict;
  // The batch gets the run's copy of the settings, the console for its output and live lines, and
  // the shared mute.
  return RunBatch(request, run.Global(), console, messages, mute);
}

}  // namespace marten
