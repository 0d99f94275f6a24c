#include "savedlist/SavedList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "base/FileReading.h"
#include "editing/PictureEffects.h"
#include "profiles/GlobalObject.h"

namespace marten {

namespace {

namespace fs = std::filesystem;

constexpr int kVersion = 1;

const char* const kRunNames[] = {"none", "queued", "done", "failed", "stopped"};

QString Str(const std::string& s) {
  return QString::fromStdString(s);
}
std::string Std(const QJsonValue& v) {
  return v.toString().toStdString();
}
// The ranges the windows keep their values in, for lists someone else wrote.
constexpr int32_t kMaxPlace = 1 << 20;     // positions and sizes in pixels
constexpr int32_t kMaxCropBand = 1 << 16;  // as marten-convert's --crop
constexpr int32_t kMaxFontPoints = 500;    // as marten-convert's watermark size
constexpr int32_t kMaxSeconds = 1 << 30;

int32_t Int(const QJsonObject& o, const char* key, int32_t fallback, int32_t least = -kMaxPlace,
            int32_t most = kMaxPlace) {
  const qint64 value = o.value(QLatin1String(key)).toInteger(fallback);
  return static_cast<int32_t>(std::clamp<qint64>(value, least, most));
}
int64_t Int64(const QJsonObject& o, const char* key) {
  return std::max<qint64>(o.value(QLatin1String(key)).toInteger(0), 0);
}
int32_t Band(const QJsonObject& o, const char* key) {
  return Int(o, key, 0, 0, kMaxCropBand) & ~1;
}
// A 64-bit number kept as text: JSON numbers lose precision above 2^53.
QString BigText(uint64_t value) {
  return QString::number(value);
}
uint64_t BigNumber(const QJsonValue& v) {
  bool ok = false;
  const qulonglong n = v.toString().toULongLong(&ok);
  return ok ? n : 0;
}
// An absolute path without a NUL (which would cut it short for the system), of a sane length.
bool UsablePath(const std::string& path) {
  return !path.empty() && path.front() == '/' && path.size() < 4096 &&
         path.find('\0') == std::string::npos;
}
uint32_t Color(const QJsonObject& o, const char* key, uint32_t fallback) {
  return static_cast<uint32_t>(o.value(QLatin1String(key)).toInteger(fallback)) & 0xFFFFFFu;
}

QJsonObject MarkToJson(const TWmRec& w) {
  const TWmFont& f = w.TextFont;
  return QJsonObject{
      {"Text", Str(w.Text)},          {"FontName", Str(f.Name)},
      {"FontSize", f.Size},           {"FontBold", f.Bold},
      {"FontItalic", f.Italic},       {"FontUnderline", f.Underline},
      {"FontStrikeOut", f.StrikeOut}, {"FontColor", static_cast<qint64>(f.Color)},
      {"TextLeft", w.TextLeft},       {"TextTop", w.TextTop},
      {"TextWidth", w.TextWidth},     {"TextHeight", w.TextHeight},
      {"TextAlpha", w.TextAlpha},     {"BackColor", static_cast<qint64>(w.BackColor)},
      {"OpaqueBack", w.OpaqueBack},   {"ImageFile", Str(w.ImageFile)},
      {"ImageLeft", w.ImageLeft},     {"ImageTop", w.ImageTop},
      {"ImageWidth", w.ImageWidth},   {"ImageHeight", w.ImageHeight},
      {"ImageAlpha", w.ImageAlpha},   {"Kind", w.Kind},
      {"StartSec", w.StartSec},       {"EndSec", w.EndSec},
  };
}

std::unique_ptr<TWmRec> MarkFromJson(const QJsonObject& o) {
  auto w = std::make_unique<TWmRec>();
  const TWmRec d;
  w->Text = Std(o.value("Text"));
  w->TextFont.Name = Std(o.value("FontName"));
  w->TextFont.Size = Int(o, "FontSize", d.TextFont.Size, 1, kMaxFontPoints);
  w->TextFont.Bold = o.value("FontBold").toBool();
  w->TextFont.Italic = o.value("FontItalic").toBool();
  w->TextFont.Underline = o.value("FontUnderline").toBool();
  w->TextFont.StrikeOut = o.value("FontStrikeOut").toBool();
  w->TextFont.Color = Color(o, "FontColor", d.TextFont.Color);
  w->TextLeft = Int(o, "TextLeft", 0);
  w->TextTop = Int(o, "TextTop", 0);
  w->TextWidth = Int(o, "TextWidth", 0);
  w->TextHeight = Int(o, "TextHeight", 0);
  w->TextAlpha = Int(o, "TextAlpha", d.TextAlpha, 0, 255);
  w->BackColor = Color(o, "BackColor", d.BackColor);
  w->OpaqueBack = o.value("OpaqueBack").toBool();
  w->ImageFile = Std(o.value("ImageFile"));
  if (!UsablePath(w->ImageFile)) w->ImageFile.clear();
  w->ImageLeft = Int(o, "ImageLeft", 0);
  w->ImageTop = Int(o, "ImageTop", 0);
  w->ImageWidth = Int(o, "ImageWidth", 0);
  w->ImageHeight = Int(o, "ImageHeight", 0);
  w->ImageAlpha = Int(o, "ImageAlpha", d.ImageAlpha, 0, 255);
  w->Kind = Int(o, "Kind", 0, 0, 1);
  w->StartSec = Int(o, "StartSec", 0, 0, kMaxSeconds);
  w->EndSec = Int(o, "EndSec", 0, 0, kMaxSeconds);
  return w;
}

fs::path SavedListFolder(const TGlobalObject& global) {
  return fs::path(global.SettingsFile()).parent_path();
}

QJsonObject WriterToJson(const TProcessMark& mark) {
  return QJsonObject{
      {"Start", BigText(mark.StartTicks)}, {"Boot", Str(mark.BootId)}, {"Host", Str(mark.Host)}};
}

TProcessMark WriterFromJson(int64_t pid, const QJsonObject& o) {
  TProcessMark mark;
  mark.Pid = pid;
  mark.StartTicks = BigNumber(o.value("Start"));
  mark.BootId = Std(o.value("Boot"));
  mark.Host = Std(o.value("Host"));
  return mark;
}

double SecondsSince1970(fs::file_time_type time) {
  const auto system = fs::file_time_type::clock::to_sys(time);
  return std::chrono::duration<double>(system.time_since_epoch()).count();
}

// "queue-PID.json": the number, or nothing for another name.
std::optional<int64_t> PidOfListName(const std::string& name) {
  if (name.rfind("queue-", 0) != 0 || name.size() <= 11 ||
      name.compare(name.size() - 5, 5, ".json") != 0) {
    return std::nullopt;
  }
  const std::string digits = name.substr(6, name.size() - 11);
  if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
    return std::nullopt;
  }
  return std::stoll(digits);
}

TRowRun RunFromName(const QString& name) {
  for (int i = 0; i < static_cast<int>(std::size(kRunNames)); ++i) {
    if (name == QLatin1String(kRunNames[i])) return static_cast<TRowRun>(i);
  }
  return rrNone;
}

}  // namespace

QJsonObject RecordToJson(const TlvFilesRecord& r) {
  QJsonArray marks;
  for (const auto& w : r.WaterMarks) marks.append(MarkToJson(*w));
  return QJsonObject{
      {"AddIndex", r.AddIndex},
      {"SourceFile", Str(r.SourceFile)},
      {"DestFile", Str(r.DestFile)},
      {"DurationSec", r.DurationSec},
      {"TrimStart", static_cast<qint64>(r.TrimStart)},
      {"TrimLength", static_cast<qint64>(r.TrimLength)},
      {"ZoomMode", Str(r.ZoomMode)},
      {"CropTop", r.CropTop},
      {"CropLeft", r.CropLeft},
      {"CropBottom", r.CropBottom},
      {"CropRight", r.CropRight},
      {"CropUpView", r.CropUpView},
      {"CropLeftView", r.CropLeftView},
      {"CropDownView", r.CropDownView},
      {"CropRightView", r.CropRightView},
      {"WaterMarks", marks},
      {"Brightness", r.Brightness},
      {"Contrast", r.Contrast},
      {"Saturation", r.Saturation},
      {"Exposure", r.Exposure},
      {"ProcessText", r.ProcessText},
      {"ProcessImage", r.ProcessImage},
  };
}

std::unique_ptr<TlvFilesRecord> RecordFromJson(const QJsonObject& o) {
  auto r = std::make_unique<TlvFilesRecord>();
  const TlvFilesRecord d;
  r->AddIndex = Int(o, "AddIndex", 0);
  r->SourceFile = Std(o.value("SourceFile"));
  r->DestFile = Std(o.value("DestFile"));
  r->DurationSec = Int(o, "DurationSec", 0, 0, kMaxSeconds);
  r->TrimStart = Int64(o, "TrimStart");
  r->TrimLength = Int64(o, "TrimLength");
  r->ZoomMode = o.value("ZoomMode").toString(Str(d.ZoomMode)).toStdString();
  r->CropTop = Band(o, "CropTop");
  r->CropLeft = Band(o, "CropLeft");
  r->CropBottom = Band(o, "CropBottom");
  r->CropRight = Band(o, "CropRight");
  r->CropUpView = Int(o, "CropUpView", 0);
  r->CropLeftView = Int(o, "CropLeftView", 0);
  r->CropDownView = Int(o, "CropDownView", 0);
  r->CropRightView = Int(o, "CropRightView", 0);
  for (const QJsonValue& w : o.value("WaterMarks").toArray()) {
    r->WaterMarks.push_back(MarkFromJson(w.toObject()));
  }
  r->Brightness = Int(o, "Brightness", d.Brightness, kMinBrightness, kMaxBrightness);
  r->Contrast = Int(o, "Contrast", d.Contrast, kMinContrast, kMaxContrast);
  r->Saturation = Int(o, "Saturation", d.Saturation, kMinSaturation, kMaxSaturation);
  r->Exposure = Int(o, "Exposure", d.Exposure, kMinExposure, kMaxExposure);
  r->ProcessText = o.value("ProcessText").toBool();
  r->ProcessImage = o.value("ProcessImage").toBool();
  return r;
}

std::string SavedListFile(const TGlobalObject& global, int64_t pid) {
  return (SavedListFolder(global) / ("queue-" + std::to_string(pid) + ".json")).string();
}

std::vector<std::string> OrphanedSavedLists(const TGlobalObject& global) {
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(SavedListFolder(global), ec)) {
    const std::optional<int64_t> pid = PidOfListName(entry.path().filename().string());
    if (!pid || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    // Another session's list is alive, not left behind; a number now taken by another program,
    // or by a zombie, is not. Another machine's session (a shared home folder) is not judged.
    const std::optional<TSavedList> list = ReadSavedList(entry.path().string());
    TProcessFate fate = list ? FateOf(list->Writer) : ProcessStartTicks(*pid) ? pfRunning : pfGone;
    const fs::file_time_type written = entry.last_write_time(ec);
    // Without the writer's start in the list (an older list, one that cannot be read), the
    // program that has the number now is still told apart when it started after the last write.
    if (fate == pfRunning && (!list || list->Writer.StartTicks == 0) && !ec &&
        StartedAfter(*pid, SecondsSince1970(written))) {
      fate = pfGone;
    }
    if (fate != pfGone) continue;
    found.emplace_back(written, entry.path().string());
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> files;
  for (auto& f : found) files.push_back(std::move(f.second));
  return files;
}

std::optional<TSavedList> ReadSavedList(const std::string& file, std::string* why) {
  std::string problem;
  const auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  const std::optional<std::string> data =
      ReadRegularFile(file, kMaxSavedListBytes, lrRefuse, &problem);
  if (!data) return fail(problem);
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(*data), &error);
  if (!doc.isObject()) return fail("not a saved list: " + error.errorString().toStdString());
  const QJsonObject root = doc.object();
  if (root.value("Version").toInt() != kVersion) return fail("a saved list of another version");
  TSavedList list;
  list.FormatCode = root.value("FormatCode").toInt();
  const std::optional<int64_t> pid = PidOfListName(fs::path(file).filename().string());
  list.Writer = WriterFromJson(pid.value_or(0), root.value("Process").toObject());
  const QJsonArray rows = root.value("Rows").toArray();
  list.Rows.reserve(static_cast<size_t>(rows.size()));
  for (const QJsonValue& v : rows) {
    const QJsonObject o = v.toObject();
    TSavedRow row;
    row.Record = RecordFromJson(o.value("Record").toObject());
    if (!UsablePath(row.Record->SourceFile)) {
      ++list.RowsLeftOut;
      continue;
    }
    if (!row.Record->DestFile.empty() && !UsablePath(row.Record->DestFile)) {
      row.Record->DestFile.clear();
    }
    row.Checked = o.value("Checked").toBool(true);
    row.Batch.Run = RunFromName(o.value("Run").toString());
    const QJsonObject output = o.value("Output").toObject();
    if (const std::string made = Std(output.value("File")); UsablePath(made)) {
      row.Batch.Output = TMadeFile{
          made, TFileIdentity{BigNumber(output.value("Device")), BigNumber(output.value("Inode"))}};
    }
    row.TrimmedText = o.value("TrimmedLength").toString().left(32);
    row.ProgressText = o.value("Progress").toString().left(32);
    list.Rows.push_back(std::move(row));
  }
  return list;
}

std::string SetSavedListAside(const std::string& file) {
  // Linked under the new name, never over another list set aside before.
  for (int n = 0; n < 100; ++n) {
    const std::string aside = file + ".set-aside" + (n ? "." + std::to_string(n) : "");
    if (::link(file.c_str(), aside.c_str()) == 0) {
      ::unlink(file.c_str());
      return aside;
    }
    if (errno != EEXIST) break;
  }
  // No hard links here: a rename is atomic as well, so of two starts only one gets the list.
  const std::string aside = file + ".set-aside";
  std::error_code ec;
  if (!fs::exists(aside, ec) && ::rename(file.c_str(), aside.c_str()) == 0) return aside;
  return "";
}

QJsonObject SavedRowToJson(const TlvFilesRecord& record, bool checked, const TRowBatch& batch,
                           const QString& trimmedText, const QString& progressText) {
  QJsonObject saved{
      {"Record", RecordToJson(record)},
      {"Checked", checked},
      {"Run", QLatin1String(kRunNames[batch.Run])},
      {"TrimmedLength", trimmedText},
      {"Progress", progressText},
  };
  if (batch.Output) {
    saved.insert("Output", QJsonObject{{"File", Str(batch.Output->Path)},
                                       {"Device", BigText(batch.Output->Identity.Device)},
                                       {"Inode", BigText(batch.Output->Identity.Inode)}});
  }
  return saved;
}

QByteArray SavedListText(int formatCode, const std::vector<QJsonObject>& rows) {
  QJsonArray array;
  for (const QJsonObject& row : rows) array.append(row);
  const QJsonObject root{{"Version", kVersion},
                         {"FormatCode", formatCode},
                         {"Process", WriterToJson(OwnProcessMark())},
                         {"Rows", array}};
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::vector<std::string> SettleSavedOutputs(const TSavedList& list) {
  std::vector<std::string> lines;
  for (const TSavedRow& row : list.Rows) {
    if (row.Batch.Run != rrQueued || !row.Batch.Output || !row.Record) continue;
    const TMadeFile& made = *row.Batch.Output;
    // The name the batch took for the row's output, and the very file it made there.
    struct stat st {};
    if (made.Path != row.Record->DestFile || ::lstat(made.Path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode) || TFileIdentity{st.st_dev, st.st_ino} != made.Identity) {
      continue;
    }
    if (st.st_size > 0) {
      lines.push_back(row.Record->SourceFile + ": stopped; the partial output is " + made.Path);
    } else {
      ::unlink(made.Path.c_str());
    }
  }
  return lines;
}

}  // namespace marten
