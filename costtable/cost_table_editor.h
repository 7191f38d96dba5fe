// The viewer and editor of DIALFEE.SET: browsing the table record by record, changing the
// system name and the two rates of the record shown, and rewriting the table with them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "costtable/cost_table.h"
#include "costtable/cost_table_rewrite.h"

/// What the viewer holds: DIALFEE.SET open, the record number shown and that record.
/// Records are read one at a time at their place, so a large table is never read whole.
class CostTableView {
 public:
  CostTableView() = default;
  ~CostTableView();
  CostTableView(const CostTableView&) = delete;
  CostTableView& operator=(const CostTableView&) = delete;

  /// Opens DIALFEE.SET (again); a failure, or a size that is not a whole number of records,
  /// is an unexpected file error.
  void Open();
  void Close();
  /// Records in the table now, the header included.
  std::int32_t Count() const;
  /// Reads the record at position into record.
  void ReadRecord();

  std::int32_t position = 0;
  CostRecord record;

 private:
  int fd_ = -1;
  std::string path_;  ///< the table as opened, for the error lines
};

/// The main menu's "Edit cost file": the help panel, then records shown by the arrow keys
/// until Esc. A missing DIALFEE.SET is reported in a box and Configure is highlighted next.
/// A table without any record shows the help only; every key but Esc does nothing.
void CostTableViewer();

/// F4 in the viewer: edits the name and rates of view.record and, when the user says Y,
/// rewrites DIALFEE.SET and opens it again in view. When another run keeps the table, the
/// values stay on screen with a notice and the save is asked for again.
void EditCostEntry(CostTableView& view);

/// Rewrites DIALFEE.SET through dialfee.$$$: every record whose key is edited.nodeKey gets
/// edited's name and rates, every other record is copied byte for byte. dialfee.$$$ is
/// renamed over the table, so DIALFEE.SET holds the old or the new table at every moment;
/// a rewrite that fails (a full disk) or a fatal signal before the rename removes
/// dialfee.$$$. beforeReplace runs when dialfee.$$$ is complete, just before the rename
/// (tests end the rewrite there). The lookups read the new table at their next call. The
/// table's lock is waited for kCostTableSaveWaitMs at most: false, with nothing changed,
/// when another run held it all that time.
bool RewriteCostTable(const CostRecord& edited, const std::function<void()>& beforeReplace = {});
