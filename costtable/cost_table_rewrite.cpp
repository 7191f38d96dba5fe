// Rewriting DIALFEE.SET through dialfee.$$$, and the import of rates that uses it.
#include "costtable/cost_table_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "core/block_reader.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/new_files.h"
#include "core/process.h"
#include "core/real48.h"
#include "core/temporary_files.h"
#include "costtable/cost_table_lock.h"
#include "run/run_state.h"

namespace {

const TemporaryFileSlot kCostTableTemporary = TakeTemporaryFileSlot();  // the editor's copy

void WriteRecords(int fd, const std::vector<std::uint8_t>& records, const std::string& path) {
  const std::string_view bytes(reinterpret_cast<const char*>(records.data()), records.size());
  if (!WriteAll(fd, bytes)) CostTableFileError(errno, kWriteError, path, "cannot be written");
}

/// Opens the table for reading and checks that it holds whole records; false when it is
/// missing (only asked for when a missing table may be created).
bool OpenTable(const std::string& path, bool mayBeMissing, BlockReader* reader, struct stat* info) {
  if (mayBeMissing && stat(path.c_str(), info) != 0 && errno == ENOENT) return false;
  reader->Adopt(OpenCostTableFile(path, info), path);
  return true;
}

bool SameRate(double a, double b) { return ToReal48(a) == ToReal48(b); }

}  // namespace

bool ReplaceCostTable(const CostRecordChange& change, const CostRecordSource& appended,
                      bool createMissing, const std::function<void()>& beforeReplace) {
  const CostTableLock lock;
  if (!lock.mayChange()) return false;
  // A link at DIALFEE.SET stays: the table replaced is its final target, and the copy is
  // written beside that.
  const std::string tablePath = CostTableTarget();
  const std::string tempPath = BesideFile(tablePath, kCostTableTempName);
  BlockReader reader;
  struct stat info {};
  const bool exists = OpenTable(tablePath, createMissing, &reader, &info);

  // A dialfee.$$$ left by an interrupted rewrite goes first (under the lock no other run is
  // writing one); the new one is created afresh, never opened through whatever stands under
  // that name.
  if (::unlink(tempPath.c_str()) != 0 && errno != ENOENT) {
    CostTableFileError(errno, kAccessDenied, tempPath, "cannot be deleted");
  }
  // Until the rename every way the run ends (a failed write or read, a fatal signal)
  // removes the copy, complete or not; it is created and noted with the end signals held, so
  // that none comes between the two.
  int fd = -1;
  {
    const EndSignalsHeld held;
    fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) NoteTemporaryFile(kCostTableTemporary, tempPath);
  }
  if (fd < 0) CostTableFileError(errno, kWriteError, tempPath, "cannot be created");
  // The table's mode where the folder keeps modes; FAT and CIFS refuse them, and the
  // records matter more than the mode.
  Fchmod(fd, exists ? info.st_mode & 07777 : NewFileMode());

  std::vector<std::uint8_t> out;
  out.reserve(BlockReader::kBlockSize);
  std::uint8_t bytes[kCostRecordSize];
  const auto put = [&]() {
    out.insert(out.end(), bytes, bytes + sizeof bytes);
    if (out.size() + kCostRecordSize > BlockReader::kBlockSize) {
      WriteRecords(fd, out, tempPath);
      out.clear();
    }
  };
  if (createMissing && (!exists || info.st_size == 0)) {
    EncodeCostRecord(CostTableHeader(TableCreator::kBatch), bytes);
    put();
  }
  CostRecord record;
  while (exists && reader.ReadExact(bytes, sizeof bytes)) {
    DecodeCostRecord(bytes, &record);
    if (change && change(&record)) EncodeCostRecord(record, bytes);
    put();
  }
  CostRecord added;
  while (appended && appended(&added)) {
    EncodeCostRecord(added, bytes);
    put();
  }
  WriteRecords(fd, out, tempPath);
  if (fsync(fd) != 0) CostTableFileError(errno, kWriteError, tempPath, "cannot be written");
  if (::close(fd) != 0) CostTableFileError(errno, kWriteError, tempPath, "cannot be written");
  reader.Close();

  if (beforeReplace) beforeReplace();
  if (std::rename(tempPath.c_str(), tablePath.c_str()) != 0) {
    CostTableFileError(errno, kAccessDenied, tempPath, "cannot be renamed to " + tablePath);
  }
  ForgetTemporaryFile(kCostTableTemporary);
  ForgetCostTableIndex();
  if (exists && info.st_nlink > 1) {
    AddClosingMessage(OtherNamesNotice(ResolvePath(kCostTableFileName), info.st_nlink));
  }
  return true;
}

bool ReadCostTable(std::vector<CostRecord>* records) {
  records->clear();
  const std::string path = ResolvePath(kCostTableFileName);
  BlockReader reader;
  struct stat info {};
  if (!OpenTable(path, true, &reader, &info)) return false;
  std::uint8_t bytes[kCostRecordSize];
  CostRecord record;
  while (reader.ReadExact(bytes, sizeof bytes)) {
    DecodeCostRecord(bytes, &record);
    records->push_back(record);
  }
  return true;
}

RowsByTableKey::RowsByTableKey(const std::vector<CostRecord>& table,
                               const std::vector<RateRow>& rows)
    : inTable_(rows.size(), false) {
  rowOfKey_.reserve(table.size());
  for (const CostRecord& record : table) rowOfKey_.emplace(record.nodeKey.View(), -1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto at = rowOfKey_.find(rows[i].nodeKey);
    if (at == rowOfKey_.end() || at->second >= 0) continue;
    at->second = static_cast<std::int64_t>(i);
    inTable_[i] = true;
  }
}

std::int64_t RowsByTableKey::RowOf(std::string_view key) const {
  const auto at = rowOfKey_.find(key);
  return at == rowOfKey_.end() ? -1 : at->second;
}

ImportCounts ImportRates(const std::vector<RateRow>& rows,
                         const std::function<void()>& beforeReplace) {
  // Held from this reading of the table to the rename of the new one, so that another
  // run's change is either all in the table read or comes after this one.
  const CostTableLock lock;
  ImportCounts counts;
  if (!lock.mayChange()) {
    counts.busy = true;
    return counts;
  }
  std::vector<CostRecord> table;
  ReadCostTable(&table);
  const RowsByTableKey rowOf(table, rows);
  // What each row does to the records of its key: the same for every one of them, as the
  // editor changes every record of the key it edits.
  const auto change = [&](CostRecord* record) {
    const std::int64_t i = rowOf.RowOf(record->nodeKey.View());
    if (i < 0) return false;
    const RateRow& row = rows[static_cast<std::size_t>(i)];
    const bool renamed = !row.systemName.empty() && record->systemName != row.systemName;
    if (!renamed && SameRate(record->dayRate, row.dayRate) &&
        SameRate(record->nightRate, row.nightRate)) {
      return false;
    }
    if (renamed) record->systemName = row.systemName;
    record->dayRate = row.dayRate;
    record->nightRate = row.nightRate;
    return true;
  };

  // The records are changed in a copy: the index looks at the keys of table.
  std::vector<bool> rowChanges(rows.size(), false);
  for (const CostRecord& original : table) {
    const std::int64_t i = rowOf.RowOf(original.nodeKey.View());
    if (i < 0) continue;
    CostRecord record = original;
    if (change(&record)) {
      ++counts.changed;
      rowChanges[static_cast<std::size_t>(i)] = true;
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rowOf.InTable(i)) {
      counts.unchanged += rowChanges[i] ? 0 : 1;
    } else {
      ++counts.added;
    }
  }
  // The rows of keys not in the table, in their order, made records as they are written.
  std::size_t next = 0;
  const auto appended = [&](CostRecord* added) {
    while (next < rows.size() && rowOf.InTable(next)) ++next;
    if (next == rows.size()) return false;
    const RateRow& row = rows[next++];
    *added = CostRecord{};
    added->systemName = row.systemName;
    added->nodeKey = row.nodeKey;
    added->dayRate = row.dayRate;
    added->nightRate = row.nightRate;
    return true;
  };
  if (counts.changed > 0 || counts.added > 0) {
    ReplaceCostTable(change, appended, true, beforeReplace);  // shares the lock held
  }
  return counts;
}
