#include "mainwindow/SavedQueue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include "mainwindow/FilesModel.h"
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
int32_t Int(const QJsonObject& o, const char* key, int32_t fallback) {
  return static_cast<int32_t>(o.value(QLatin1String(key)).toInteger(fallback));
}
int64_t Int64(const QJsonObject& o, const char* key) {
  return o.value(QLatin1String(key)).toInteger(0);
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
  w->TextFont.Size = Int(o, "FontSize", d.TextFont.Size);
  w->TextFont.Bold = o.value("FontBold").toBool();
  w->TextFont.Italic = o.value("FontItalic").toBool();
  w->TextFont.Underline = o.value("FontUnderline").toBool();
  w->TextFont.StrikeOut = o.value("FontStrikeOut").toBool();
  w->TextFont.Color = Color(o, "FontColor", d.TextFont.Color);
  w->TextLeft = Int(o, "TextLeft", 0);
  w->TextTop = Int(o, "TextTop", 0);
  w->TextWidth = Int(o, "TextWidth", 0);
  w->TextHeight = Int(o, "TextHeight", 0);
  w->TextAlpha = Int(o, "TextAlpha", d.TextAlpha);
  w->BackColor = Color(o, "BackColor", d.BackColor);
  w->OpaqueBack = o.value("OpaqueBack").toBool();
  w->ImageFile = Std(o.value("ImageFile"));
  w->ImageLeft = Int(o, "ImageLeft", 0);
  w->ImageTop = Int(o, "ImageTop", 0);
  w->ImageWidth = Int(o, "ImageWidth", 0);
  w->ImageHeight = Int(o, "ImageHeight", 0);
  w->ImageAlpha = Int(o, "ImageAlpha", d.ImageAlpha);
  w->Kind = Int(o, "Kind", 0);
  w->StartSec = Int(o, "StartSec", 0);
  w->EndSec = Int(o, "EndSec", 0);
  return w;
}

fs::path SavedListFolder(const TGlobalObject& global) {
  return fs::path(global.SettingsFile()).parent_path();
}

bool ProcessRuns(int64_t pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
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
  r->DurationSec = Int(o, "DurationSec", 0);
  r->TrimStart = Int64(o, "TrimStart");
  r->TrimLength = Int64(o, "TrimLength");
  r->ZoomMode = o.value("ZoomMode").toString(Str(d.ZoomMode)).toStdString();
  r->CropTop = Int(o, "CropTop", 0);
  r->CropLeft = Int(o, "CropLeft", 0);
  r->CropBottom = Int(o, "CropBottom", 0);
  r->CropRight = Int(o, "CropRight", 0);
  r->CropUpView = Int(o, "CropUpView", 0);
  r->CropLeftView = Int(o, "CropLeftView", 0);
  r->CropDownView = Int(o, "CropDownView", 0);
  r->CropRightView = Int(o, "CropRightView", 0);
  for (const QJsonValue& w : o.value("WaterMarks").toArray()) {
    r->WaterMarks.push_back(MarkFromJson(w.toObject()));
  }
  r->Brightness = Int(o, "Brightness", d.Brightness);
  r->Contrast = Int(o, "Contrast", d.Contrast);
  r->Saturation = Int(o, "Saturation", d.Saturation);
  r->Exposure = Int(o, "Exposure", d.Exposure);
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
    const std::string name = entry.path().filename().string();
    if (name.rfind("queue-", 0) != 0 || entry.path().extension() != ".json") continue;
    const std::string digits = name.substr(6, name.size() - 6 - 5);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
    // Another instance's list is alive, not left behind.
    if (digits.size() < 10 && ProcessRuns(std::stoll(digits))) continue;
    found.emplace_back(entry.last_write_time(ec), entry.path().string());
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> files;
  for (auto& f : found) files.push_back(std::move(f.second));
  return files;
}

std::optional<TSavedList> ReadSavedList(const std::string& file) {
  QFile in(Str(file));
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
  if (!doc.isObject() || doc.object().value("Version").toInt() != kVersion) return std::nullopt;
  const QJsonObject root = doc.object();
  TSavedList list;
  list.FormatCode = root.value("FormatCode").toInt();
  for (const QJsonValue& v : root.value("Rows").toArray()) {
    const QJsonObject o = v.toObject();
    TSavedRow row;
    row.Record = RecordFromJson(o.value("Record").toObject());
    if (row.Record->SourceFile.empty()) continue;
    row.Checked = o.value("Checked").toBool(true);
    row.Run = RunFromName(o.value("Run").toString());
    row.TrimmedText = o.value("TrimmedLength").toString();
    row.ProgressText = o.value("Progress").toString();
    list.Rows.push_back(std::move(row));
  }
  return list;
}

TSavedQueue::TSavedQueue(TFilesModel& files, std::string file, std::function<TRowRun(int)> runOfRow,
                         std::function<int()> formatCode, QObject* parent)
    : QObject(parent),
      files_(files),
      file_(std::move(file)),
      runOfRow_(std::move(runOfRow)),
      formatCode_(std::move(formatCode)) {
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &TSavedQueue::Save);
  connect(&files_, &QAbstractItemModel::rowsInserted, this, &TSavedQueue::Changed);
  connect(&files_, &QAbstractItemModel::rowsRemoved, this, &TSavedQueue::Changed);
  connect(&files_, &QAbstractItemModel::modelReset, this, &TSavedQueue::Changed);
  connect(&files_, &QAbstractItemModel::dataChanged, this, &TSavedQueue::Changed);
}

void TSavedQueue::Changed() {
  if (!discarded_) pending_.start();
}

void TSavedQueue::Save() {
  pending_.stop();
  if (discarded_) return;
  if (files_.Count() == 0) {
    QFile::remove(Str(file_));
    return;
  }
  QJsonArray rows;
  for (int row = 0; row < files_.Count(); ++row) {
    rows.append(QJsonObject{
        {"Record", RecordToJson(*files_.Record(row))},
        {"Checked", files_.Checked(row)},
        {"Run", QLatin1String(kRunNames[runOfRow_ ? runOfRow_(row) : rrNone])},
        {"TrimmedLength", files_.Text(row, fcTrimmedLength)},
        {"Progress", files_.Text(row, fcProgress)},
    });
  }
  const QJsonObject root{
      {"Version", kVersion}, {"FormatCode", formatCode_ ? formatCode_() : 0}, {"Rows", rows}};
  // Written aside and renamed over the old one: a kill half way leaves the previous list.
  std::error_code ec;
  fs::create_directories(fs::path(file_).parent_path(), ec);
  QSaveFile out(Str(file_));
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
  out.commit();
}

void TSavedQueue::Discard() {
  discarded_ = true;
  pending_.stop();
  QFile::remove(Str(file_));
}

std::vector<std::string> TSavedQueue::SettleOutputs(const TSavedList& list) {
  std::vector<std::string> lines;
  for (const TSavedRow& row : list.Rows) {
    if (row.Run != rrQueued || row.Record->DestFile.empty()) continue;
    const std::string& output = row.Record->DestFile;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(output, ec))) continue;
    const auto size = fs::file_size(output, ec);
    if (ec) continue;
    if (size > 0) {
      lines.push_back(row.Record->SourceFile + ": stopped; the partial output is " + output);
    } else {
      fs::remove(output, ec);
    }
  }
  return lines;
}

std::vector<std::string> TSavedQueue::Restore(TSavedList& list, TFilesModel& files) {
  std::vector<std::string> lines;
  for (TSavedRow& saved : list.Rows) {
    std::error_code ec;
    const std::string source = saved.Record->SourceFile;
    if (!fs::exists(source, ec) || files.Contains(Str(source))) {
      if (!fs::exists(source, ec)) lines.push_back(source + ": not found; left out of the list");
      continue;
    }
    const bool done = saved.Run == rrDone;
    const bool interrupted = saved.Run == rrQueued;
    const int row = files.Append(std::move(saved.Record));
    files.SetChecked(row, saved.Checked && !done);
    if (!saved.TrimmedText.isEmpty()) files.SetTrimmedText(row, saved.TrimmedText);
    // An interrupted task's percentage would read as if it went on.
    if (!interrupted) files.SetProgressText(row, saved.ProgressText);
  }
  return lines;
}

}  // namespace marten
