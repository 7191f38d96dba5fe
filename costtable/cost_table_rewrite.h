// Rewriting DIALFEE.SET whole: the editor's change of one system and the import of rates
// for many. Both go through dialfee.$$$, which is renamed over the table when complete, so
// the table holds the old or the new records at every moment and keeps its mode. Both hold
// the table's lock (cost_table_lock.h) from reading the table to the rename, so two changes
// at once are applied one after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "costtable/cost_table.h"

/// The temporary file of a rewrite, beside DIALFEE.SET (beside its final target when it is a
/// link); made and removed only under the table's lock.
inline constexpr const char* kCostTableTempName = "dialfee.$$$";

/// What a rewrite does to a record of the table: true when it changed *record (which is then
/// written anew), false to copy the record's bytes as they are.
using CostRecordChange = std::function<bool(CostRecord* record)>;
/// The records a rewrite appends, one per call: true with the next one in *record, false
/// when there are no more.
using CostRecordSource = std::function<bool(CostRecord* record)>;

/// Rewrites DIALFEE.SET through dialfee.$$$ under the table's lock (shared when the caller
/// holds it, else waited for kCostTableLockWaitMs): every record passes change in file
/// order, then the records of appended (when given) follow. False, with nothing changed,
/// when another run held the lock all the time waited. A link at DIALFEE.SET stays: its
/// final target is rewritten. With createMissing a missing or empty table starts with the
/// header record of a batch lookup; without it a missing table is an unexpected file error.
/// A rewrite that fails (a full disk) or a fatal signal before the rename removes
/// dialfee.$$$. beforeReplace runs when dialfee.$$$ is complete, just before the rename
/// (tests end the rewrite there). The lookups read the new table at their next call.
bool ReplaceCostTable(const CostRecordChange& change, const CostRecordSource& appended,
                      bool createMissing, const std::function<void()>& beforeReplace = {});

/// The records of DIALFEE.SET in file order, the header record first. False when there is
/// no table; a table that cannot be read, or is not a whole number of records, is an
/// unexpected file error.
bool ReadCostTable(std::vector<CostRecord>* records);

/// The rates of one system for ImportRates: its node key in the history's form, the name
/// (CP437, at most 30 characters; empty keeps the table's name) and the two rates.
struct RateRow {
  std::string nodeKey;
  std::string systemName;
  double dayRate = 0;
  double nightRate = 0;
};
struct ImportCounts {
  int changed = 0;    ///< records of the table that got other rates or another name
  int added = 0;      ///< rows whose key was not in the table, appended
  int unchanged = 0;  ///< rows that changed nothing
  bool busy = false;  ///< another run held the table's lock: nothing was changed
};
/// Which row of an import names each key of a table, indexed by the table's keys: an import
/// of many rows into a small table costs one look-up in a small index per row. The table
/// must outlive it.
class RowsByTableKey {
 public:
  RowsByTableKey(const std::vector<CostRecord>& table, const std::vector<RateRow>& rows);
  /// The row naming key (the first such row), or -1 when none does.
  std::int64_t RowOf(std::string_view key) const;
  /// Whether row i is the row that the table's records of its key take (a later row of the
  /// same key is not).
  bool InTable(std::size_t i) const { return inTable_[i]; }

 private:
  std::unordered_map<std::string_view, std::int64_t> rowOfKey_;  // every key of the table
  std::vector<bool> inTable_;
};

/// Gives every record whose nodeKey is a row's key that row's rates, and its name when the
/// row has one; appends a record for each row whose key is not in the table, in the rows'
/// order. Records no row names stay as they are, byte for byte. The table is rewritten
/// (ReplaceCostTable, created when missing) only when something changes; the table's lock
/// is held from reading the table to the rename (busy, nothing changed, when another run
/// held it for kCostTableLockWaitMs).
ImportCounts ImportRates(const std::vector<RateRow>& rows,
                         const std::function<void()>& beforeReplace = {});
