// What the cost table's viewer and the history browser share: the help panel and the keys
// that move through a file of records.
#pragma once

#include <cstdint>

/// A key of a record browser.
struct BrowseKey {
  enum Command {
    kLeave,   ///< Esc
    kIgnore,  ///< an ordinary key: nothing happens
    kEdit,    ///< F4 (the cost table's viewer edits the record shown)
    kStep,    ///< Up or Right 1, PgUp 10, Down or Left -1, PgDn -10
    kFirst,   ///< Home: record 1, the first after the file's first record
    kLast,    ///< End: the last record
    kRedraw,  ///< any other extended key: the record is shown again
  };
  Command command = kIgnore;
  int step = 0;  ///< for kStep
};

/// Waits for a key and decodes it.
BrowseKey ReadBrowseKey();
/// The position key moves to from position in a file of recordCount records: the caller
/// keeps it inside the file. Keys that do not move give position.
std::int64_t MovedTo(const BrowseKey& key, std::int64_t position, std::int64_t recordCount);
/// The "H E L P" panel inside the window at 5, 5 to 76, 20: its rule in ruleColour, and
/// the keys, with F4's line where withEdit.
void DrawBrowseHelp(int ruleColour, bool withEdit);
