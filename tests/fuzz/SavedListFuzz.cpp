// The saved file list, read as the application reads a left-over one at start: found among the
// lists of sessions that are gone, read, its outputs settled and the file set aside. A list read
// back must survive its own writer unchanged: its rows written and read again give the same
// records. Outputs are settled only inside the scratch folder, whatever the list names.
#include <sys/stat.h>

#include <QJsonDocument>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "profiles/GlobalObject.h"
#include "savedlist/SavedList.h"

namespace {

using namespace marten;

// No process has this id (above any pid_max), so its list always counts as left over.
constexpr int64_t kGonePid = 999999999;

TGlobalObject global;

[[noreturn]] void Fail(const char* what, const QJsonObject& a, const QJsonObject& b) {
  std::fprintf(stderr, "%s\n  first:  %s\n  second: %s\n", what,
               QJsonDocument(a).toJson(QJsonDocument::Compact).constData(),
               QJsonDocument(b).toJson(QJsonDocument::Compact).constData());
  std::abort();
}

// Every record read must be one the reader would read again as it is.
void CheckRoundTrip(const TSavedList& list) {
  std::vector<QJsonObject> rows;
  for (const TSavedRow& row : list.Rows) {
    const QJsonObject first = RecordToJson(*row.Record);
    const QJsonObject second = RecordToJson(*RecordFromJson(first));
    if (first != second) Fail("a record changed when read again", first, second);
    rows.push_back(
        SavedRowToJson(*row.Record, row.Checked, row.Batch, row.TrimmedText, row.ProgressText));
  }
  const std::string file = fuzz::ScratchDir() + "/again.json";
  const QByteArray text = SavedListText(list.FormatCode, rows);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.constData(), text.size());
  const std::optional<TSavedList> again = ReadSavedList(file);
  if (!again || again->Rows.size() != list.Rows.size() || again->RowsLeftOut != 0) {
    std::fprintf(stderr, "a written list does not read back whole: %s\n", text.constData());
    std::abort();
  }
}

// The rows' outputs moved into the scratch folder: an empty and a non-empty file, each named by
// its row's record and, when the list's inode is even, with the identity of the very file.
void SettleInScratch(TSavedList& list) {
  for (size_t i = 0; i < list.Rows.size(); ++i) {
    TSavedRow& row = list.Rows[i];
    if (!row.Batch.Output) continue;
    const std::string path = fuzz::ScratchDir() + "/output-" + std::to_string(i);
    std::ofstream(path, std::ios::trunc) << (i % 2 ? "data" : "");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    if (row.Batch.Output->Identity.Inode % 2 == 0) {
      row.Batch.Output->Identity = TFileIdentity{st.st_dev, st.st_ino};
    }
    row.Batch.Output->Path = path;
    row.Record->DestFile = path;
  }
  SettleSavedOutputs(list);
  for (size_t i = 0; i < list.Rows.size(); ++i) {
    std::remove((fuzz::ScratchDir() + "/output-" + std::to_string(i)).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietCodecLog();
  global.SetSettingsFile(fuzz::ScratchDir() + "/settings.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = SavedListFile(global, kGonePid);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const std::string& orphan : OrphanedSavedLists(global)) {
    std::string why;
    std::optional<TSavedList> list = ReadSavedList(orphan, &why);
    const std::string aside = SetSavedListAside(orphan);
    if (!aside.empty()) std::remove(aside.c_str());
    if (!list) continue;
    CheckRoundTrip(*list);
    SettleInScratch(*list);
  }
  std::remove(file.c_str());
  return 0;
}
