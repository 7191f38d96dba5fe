// The cost table viewer and editor: the missing-table box, the help panel, moving through
// the table, the edit window, the rewrite of every record with the edited key, and a
// rewrite cut short before the table is replaced.
#include "costtable/cost_table_editor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_errors.h"
#include "core/new_files.h"
#include "costtable/cost_table_lock.h"
#include "run/run_state.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixtures::System;

// Record n starts n whole records into the table. Record 0 is the header, so in the
// FourteenSystems table index n is system 2:236/n.0. The table must hold at least n + 1 records,
// as nothing here checks its length.
CostRecord RecordAt(const std::string& table, int n) {
  CostRecord r;
  DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(table.data()) + n * kCostRecordSize, &r);
  return r;
}

// The stored bytes of record n, undecoded, so that a comparison also sees bytes a decoded
// CostRecord might not carry.
std::string Slice(const std::string& table, int n) {
  return table.substr(static_cast<std::size_t>(n) * kCostRecordSize, kCostRecordSize);
}

/// The header and 14 systems 2:236/1.0 to 2:236/14.0, day rate n + 0.5, night rate n / 4.
std::vector<CostRecord> FourteenSystems() {
  // The rates follow from the node number, so a test can tell from a rate which record it got:
  // system 5 has day rate 5.5 and night rate 1.25.
  std::vector<CostRecord> systems;
  for (int n = 1; n <= 14; ++n) {
    systems.push_back(System("2:236/" + std::to_string(n) + ".0", n + 0.5, n / 4.0));
  }
  return systems;
}

// The header's key field holds a date instead of a node number, and the viewer shows it on the
// same "Nodenumber: " line.
std::string KeyOf(int record) {
  return record == 0 ? "Marts 10, 1998" : "2:236/" + std::to_string(record) + ".0";
}

class CostEditorTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TheSettings().reducedDay = 7;
  }

  void WriteTable(const std::string& bytes) { dir->Write("DIALFEE.SET", bytes); }
  std::string Table() const { return dir->Read("DIALFEE.SET"); }

  // The status tells how the run ended: -1 when the viewer returned, 1 when it still waited after
  // the queued keys ran out, otherwise a runtime error such as kReadError. Tests that look at the
  // screen leave out Esc, so the run stops with the record or window still drawn.
  static int RunViewer() {
    return ExitStatusOf([] { CostTableViewer(); });
  }

  /// Keys that empty a field whatever the first typed key does to its value, then text.
  static std::string Retype(const std::string& text, int width) {
    // End comes first so that the backspaces start behind the last character, and there are as
    // many as the field is wide, enough for a full one. Retype("9", 6) is End, six backspaces, 9
    // and Enter.
    return Ext(scan::kEnd) + std::string(static_cast<std::size_t>(width), '\b') + text + "\r";
  }

  /// The counter on the bottom edge and the rule of character 205 around it.
  void ExpectCounter(const std::string& counter, int colour) {
    EXPECT_EQ(Text(8, 20, static_cast<int>(counter.size())), counter);
    EXPECT_EQ(Fore(8, 20), colour);
    // The rule fills columns 7 to 26 and the counter starts at 8. " 2/15 " is 6 characters, so the
    // rule resumes at column 14 and 27 - 14 = 13 cells of it remain. A longer counter shown
    // earlier would leave digits there if the rule were not redrawn first.
    const int after = 8 + static_cast<int>(counter.size());
    EXPECT_EQ(Text(7, 20, 1), CharRun(1, cp437::kHorizontalDouble));
    EXPECT_EQ(Text(after, 20, 27 - after), CharRun(27 - after, cp437::kHorizontalDouble));
    EXPECT_EQ(Fore(26, 20), colour);
  }
};

TEST_F(CostEditorTest, MissingTableIsReportedAndConfigureComesNext) {
  // A value other than kMainConfigure, so that the change made by the report can be seen.
  TheRunState().menuPick = 3;
  ASSERT_EQ(RunViewer(), 1);  // waiting for a key in the box
  EXPECT_EQ(Text(27, 10, 27), " Unable to run Cost Editor ");
  EXPECT_EQ(Fore(27, 10), 0);
  EXPECT_EQ(Back(27, 10), 4);
  EXPECT_EQ(Text(17, 10, 1), CharRun(1, 218));
  EXPECT_EQ(Text(35, 12, 11), "DIALFEE.SET");
  EXPECT_EQ(Text(33, 13, 14), "does not exist");
  EXPECT_EQ(Text(29, 14, 22), "Returning to main menu");
  EXPECT_EQ(Fore(35, 12), 14);
  EXPECT_EQ(Back(35, 12), 4);
  // Still 3, because the run stopped inside the box; ReportMissingTable sets the pick only after
  // the box has had its key.
  EXPECT_EQ(TheRunState().menuPick, 3);

  RestoreScreen();
  Keys("x");
  EXPECT_EQ(RunViewer(), -1);
  EXPECT_EQ(TheRunState().menuPick, 2);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(KeysLeft(), 1u);  // the key stays for the menu's flush
  EXPECT_FALSE(dir->Exists("DIALFEE.SET"));
}

TEST_F(CostEditorTest, HelpPanelUntilTheFirstExtendedKeyAndEscReturns) {
  WriteTable(fixtures::CostTableBytes(FourteenSystems()));
  TheRunState().menuPick = 3;
  Keys("ab\r");  // ordinary keys are ignored
  ASSERT_EQ(RunViewer(), 1);
  EXPECT_EQ(Text(1, 2, 1), CharRun(1, cp437::kLightShade));
  EXPECT_EQ(Row(1), CharRun(80, cp437::kHorizontalSingle));
  EXPECT_EQ(Fore(1, 1), 3);
  EXPECT_EQ(Row(25), CharRun(80, cp437::kHorizontalSingle));
  EXPECT_EQ(Text(32, 3, 16), "Cost file editor");
  EXPECT_EQ(Fore(32, 3), 0);
  EXPECT_EQ(Back(32, 3), 7);
  EXPECT_EQ(Text(36, 5, 8), "  View  ");
  EXPECT_EQ(Fore(36, 5), 3);
  EXPECT_EQ(Text(5, 5, 1), CharRun(1, 201));
  EXPECT_EQ(Text(37, 6, 7), "H E L P");
  EXPECT_EQ(Fore(37, 6), 15);
  EXPECT_EQ(Text(6, 7, 70), CharRun(70, cp437::kHorizontalSingle));
  EXPECT_EQ(Fore(6, 7), 3);
  const std::vector<std::pair<int, std::string>> help = {
      {9, "Moving forward                   press   the UP or RIGHT key"},
      {10, "Moving backward                  press   the DOWN or LEFT key"},
      {11, "Jump 10 forward or backward      press   the PgUp or PgUp key"},
      {12, "Go to end                        press   the END key"},
      {13, "Go to beginning                  press   the HOME key"},
      {15, "Edit an entry                    press   the F4 key"},
      {16, "Break browsing                   press   the ESC key"},
  };
  for (const auto& [row, text] : help) {
    EXPECT_EQ(Text(8, row, static_cast<int>(text.size())), text) << row;
    EXPECT_EQ(Fore(8, row), 7) << row;
  }
  EXPECT_EQ(Row(8).find("Nodenumber"), std::string::npos);
  EXPECT_EQ(Text(7, 20, 20), CharRun(20, cp437::kHorizontalDouble));  // no counter yet
  EXPECT_EQ(Text(22, 22, 37), "Press Arrow Up and Down - Esc to Exit");
  EXPECT_EQ(Back(22, 22), 7);
  // CostTableViewer turns the cursor on before it opens the table.
  EXPECT_TRUE(CursorVisible());

  RestoreScreen();
  // The wait after a record is shown must leave the key in the queue for ReadBrowseKey. If it took
  // Esc itself, the loop would find no key to leave on and the status would be 1 instead of -1.
  Keys(Ext(scan::kUp) + "\x1b");
  EXPECT_EQ(RunViewer(), -1);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(TheRunState().menuPick, 3);
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(CostEditorTest, KeysMoveThroughTheTableAndTheHeaderIsReachedByDown) {
  WriteTable(fixtures::CostTableBytes(FourteenSystems()));
  const std::string up = Ext(scan::kUp), down = Ext(scan::kDown), left = Ext(scan::kLeft),
                    right = Ext(scan::kRight), home = Ext(scan::kHome), end = Ext(scan::kEnd),
                    pgUp = Ext(scan::kPgUp), pgDn = Ext(scan::kPgDn);
  struct Case {
    std::string keys;
    int record;
  };
  // The view starts at record 0, so the first Up shows record 1, while Home goes to the first
  // system and not to the header. Page steps are held inside the file: Home is 1, PgUp gives 11,
  // and a second would give 21 but stops at 14; End is 14, PgDn gives 4, and a second would give
  // -6 but stops at 0.
  const Case cases[] = {
      {up, 1},
      {up + down, 0},
      {up + down + down, 0},
      {home, 1},
      {end, 14},
      {end + up, 14},
      {home + pgUp, 11},
      {home + pgUp + pgUp, 14},
      {end + pgDn, 4},
      {end + pgDn + pgDn, 0},
      {right + right + left, 1},
      {Ext(scan::kF1), 0},  // another extended key shows the record in place
      {up + "x" + up, 2},
      {home + pgUp + left, 10},  // the counter shrinks from " 12/15 " to " 11/15 "
      {end + pgDn + pgUp + left + left, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    RestoreScreen();
    Keys(c.keys);
    ASSERT_EQ(RunViewer(), 1);
    const std::string key = "Nodenumber: " + KeyOf(c.record);
    // The extra blank shows that the key ends there, with nothing left of a longer one shown
    // before it.
    EXPECT_EQ(Text(18, 8, static_cast<int>(key.size()) + 1), key + " ");
    EXPECT_EQ(Fore(18, 8), 14);
    // The counter starts at 1 and counts the header too: record 14 of the fourteen systems reads
    // 15/15.
    ExpectCounter(" " + std::to_string(c.record + 1) + "/15 ", 3);
  }
}

TEST_F(CostEditorTest, RecordLinesAndTheirColours) {
  WriteTable(fixtures::CostTableBytes(FourteenSystems()));
  Keys(Ext(scan::kUp));
  ASSERT_EQ(RunViewer(), 1);
  // Record 1 has the rates 1 + 0.5 and 1 / 4, shown with two decimals. The trailing blanks make
  // sure that no further digits follow.
  EXPECT_EQ(Text(12, 12, 40), "System name       : System 2:236/1.0    ");
  EXPECT_EQ(Text(12, 13, 26), "Day time charge   : 1.50  ");
  EXPECT_EQ(Text(12, 14, 26), "Night time charge : 0.25  ");
  for (int row : {12, 13, 14}) {
    EXPECT_EQ(Fore(12, row), 7) << row;
    EXPECT_EQ(Back(12, row), 0) << row;
  }
  EXPECT_EQ(Text(29, 18, 22), "Press \"F4\" key to edit");
  EXPECT_EQ(Fore(29, 18), 3);
  EXPECT_EQ(Row(9).find("Moving"), std::string::npos);  // the help is gone
  ExpectCounter(" 2/15 ", 3);
}

TEST_F(CostEditorTest, EditWindowShowsTheRecordInWhiteAndF4AtTheHelpEditsTheHeader) {
  WriteTable(fixtures::CostTableBytes(FourteenSystems()));
  // F4 is the first key, so no record has been shown yet. CostTableViewer reads record 0 before
  // its loop, and that is what the edit window gets.
  Keys(Ext(scan::kF4));
  ASSERT_EQ(RunViewer(), 1);  // waiting in the name field
  EXPECT_EQ(Text(35, 5, 11), "  E d i t  ");
  EXPECT_EQ(Fore(35, 5), 11);
  EXPECT_EQ(Fore(5, 5), 11);
  EXPECT_EQ(Text(18, 8, 26), "Nodenumber: Marts 10, 1998");
  EXPECT_EQ(Fore(18, 8), 14);
  EXPECT_EQ(Text(12, 12, 20), "System name       : ");
  EXPECT_EQ(Fore(12, 12), 15);
  EXPECT_EQ(Fore(12, 13), 15);
  EXPECT_EQ(Fore(12, 14), 15);
  // The name field is 30 wide: the 8 characters of the header's name and 22 dots for the free
  // places.
  EXPECT_EQ(Text(32, 12, 30), "1.200 ml" + CharRun(22, cp437::kMiddleDot));
  EXPECT_EQ(Fore(32, 12), 0);
  EXPECT_EQ(Back(32, 12), 7);
  ExpectCounter(" 1/15 ", 11);
}

TEST_F(CostEditorTest, EditAnsweredNoLeavesTheFileAndShowsTheStoredValues) {
  const std::string before = fixtures::CostTableBytes(FourteenSystems());
  WriteTable(before);
  // The keys follow the order of the questions: name, day rate, night rate, save. The fields
  // change a copy of the record, and after the edit the viewer reads the record from the file
  // again, so the typed values must vanish after N.
  Keys(Ext(scan::kUp) + Ext(scan::kF4) + Retype("Changed", 30) + Retype("9", 6) + Retype("8", 6) +
       "n");
  ASSERT_EQ(RunViewer(), 1);  // back in the viewer, waiting
  EXPECT_EQ(Table(), before);
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
  EXPECT_EQ(Text(36, 5, 8), "  View  ");
  EXPECT_EQ(Fore(36, 5), 3);
  EXPECT_EQ(Fore(5, 5), 3);
  EXPECT_EQ(Text(12, 12, 37), "System name       : System 2:236/1.0 ");
  EXPECT_EQ(Text(12, 13, 25), "Day time charge   : 1.50 ");
  EXPECT_EQ(Fore(12, 12), 7);
  ExpectCounter(" 2/15 ", 3);
  // The edit window takes the place of the view window and the view window is then opened anew, so
  // one stays open and not two.
  EXPECT_EQ(OpenWindowCount(), 1);
}

TEST_F(CostEditorTest, SavedEditChangesEveryRecordWithTheKeyAndCopiesTheRest) {
  CostRecord other = System("2:236/2.0", 2, 1);
  std::string otherBytes = fixtures::CostRecordBytes(other);
  otherBytes[25] = 'Z';  // left behind past the name's length by some writer; kept as it is
  // The twin shares the key of the record edited but has its own name and rates, so the rewrite
  // has to reach past the first match.
  CostRecord twin = System("2:236/1.0", 7, 6);
  twin.systemName = "Second entry";
  // The order is header, 2:236/1.0, 2:236/2.0, the twin and 2:236/3.0, so the edited key is at 1
  // and 3 and the records to be kept are at 0, 2 and 4.
  const std::string before = fixtures::CostTableBytes({System("2:236/1.0", 1.5, 0.75)})
                                 .append(otherBytes)
                                 .append(fixtures::CostRecordBytes(twin))
                                 .append(fixtures::CostRecordBytes(System("2:236/3.0", 3, 2)));
  WriteTable(before);

  Keys(Ext(scan::kUp) + Ext(scan::kF4) + Retype("New Name", 30) + Retype("3.5", 6) +
       Retype("1.25", 6) + "y");
  ASSERT_EQ(RunViewer(), 1);

  const std::string after = Table();
  ASSERT_EQ(after.size(), before.size());
  // Compared as raw bytes: record 2 carries the stray Z, which decoding and encoding it again
  // could lose.
  for (int n : {0, 2, 4}) EXPECT_EQ(Slice(after, n), Slice(before, n)) << n;
  for (int n : {1, 3}) {
    const CostRecord r = RecordAt(after, n);
    EXPECT_EQ(r.systemName, "New Name") << n;
    EXPECT_EQ(r.nodeKey, "2:236/1.0") << n;
    EXPECT_EQ(r.dayRate, 3.5) << n;
    EXPECT_EQ(r.nightRate, 1.25) << n;
  }
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
  // The rename puts a new file in place of the one the view had open. These lines show the new
  // values because EditCostEntry closes the view before the rewrite and opens it again afterwards.
  EXPECT_EQ(Text(12, 12, 29), "System name       : New Name ");
  EXPECT_EQ(Text(12, 13, 25), "Day time charge   : 3.50 ");
  EXPECT_EQ(Text(12, 14, 25), "Night time charge : 1.25 ");
  ExpectCounter(" 2/5 ", 3);
}

// Another run keeps the table through the whole 30 s wait of the save: nothing is written,
// the values typed stay on screen with a notice, and the save asked for again goes through
// once the other run lets go.
TEST_F(CostEditorTest, ASaveWhileAnotherRunKeepsTheTableWaitsThenKeepsTheValues) {
  const std::string before = fixtures::CostTableBytes(FourteenSystems());
  WriteTable(before);
  // An flock belongs to the open file description, so this separate open conflicts with the
  // program's own lock even inside one process and can play the other run.
  int holder = open(kCostTableLockFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  int waited = 0;
  std::string tableDuringWait;
  std::string notice;
  std::string dayShown;
  // The waits are added up instead of slept. The first save uses up at most kCostTableSaveWaitMs,
  // so the first delay that takes the sum past it belongs to the second save.
  TestOs().time.delay = [&](int ms) {
    waited += ms;
    if (waited <= kCostTableSaveWaitMs) return;
    // The second save: what the first left, then the other run ends.
    tableDuringWait = Table();
    notice = Text(15, 16, 51);
    dayShown = Text(32, 13, 4);
    // Closing the only descriptor drops the lock, so the second save can go through. The -1 keeps
    // the close after the run from closing it twice.
    close(holder);
    holder = -1;
  };
  // The bare Enter keeps the name. The first y is the save that finds the table in use, the second
  // answers the question asked again.
  Keys(Ext(scan::kUp) + Ext(scan::kF4) + "\r" + Retype("3.5", 6) + Retype("1.25", 6) + "y" + "y");
  ASSERT_EQ(RunViewer(), 1);
  if (holder >= 0) close(holder);

  EXPECT_EQ(tableDuringWait, before) << "the first save changed nothing";
  EXPECT_EQ(notice, "DIALFEE.SET is in use by another run; not saved yet");
  EXPECT_EQ(dayShown, "3.50");
  EXPECT_GT(waited, kCostTableSaveWaitMs);
  const CostRecord saved = RecordAt(Table(), 1);
  EXPECT_EQ(saved.dayRate, 3.5);
  EXPECT_EQ(saved.nightRate, 1.25);
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
}

// A rewrite that ends early leaves the old table and no dialfee.$$$: a fault once the copy is
// complete, and a full disk while it is written (the copy was left, whole or empty).
TEST_F(CostEditorTest, RewriteCutShortBeforeTheRenameLeavesTheOldTable) {
  const std::string before = fixtures::CostTableBytes(FourteenSystems());
  WriteTable(before);
  // A mode set on purpose, so that the check at the end can tell a kept mode from a default one.
  ASSERT_EQ(chmod("DIALFEE.SET", 0640), 0);
  CostRecord edited = System("2:236/5.0", 9, 4.5);

  std::string seen;
  EXPECT_EQ(ExitStatusOf([&] {
              // The callback runs between the finished copy and the rename. It keeps what the copy
              // holds, then ends the rewrite with an error, so the table must still be the old
              // one.
              RewriteCostTable(edited, [this, &seen] {
                seen = dir->Read("dialfee.$$$");
                UnexpectedFileError(kWriteError, "DIALFEE.SET", "a fault before the rename");
              });
            }),
            kWriteError);
  EXPECT_EQ(RecordAt(seen, 5).dayRate, 9);  // the copy was complete when the fault came
  EXPECT_EQ(Table(), before);
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));

  // Every write fails as on a full disk, so this rewrite ends while the copy is being written and
  // never gets to the rename.
  TestOs().files.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitStatusOf([&] { RewriteCostTable(edited); }), kWriteError);
  const std::string said = testing::internal::GetCapturedStderr();
  // Put back before the last part, whose rewrite has to write for real.
  TestOs().files.write = nullptr;
  EXPECT_NE(said.find("/dialfee.$$$: cannot be written: No space left on device\nRuntime error "
                      "101\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(Table(), before);
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));

  // A copy that another end left behind (kill -9) is erased by the next rewrite, which
  // replaces the table and keeps its mode.
  dir->Write("dialfee.$$$", before.substr(0, 100));
  edited.dayRate = 8;
  EXPECT_EQ(ExitStatusOf([&] { RewriteCostTable(edited); }), -1);
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
  const std::string after = Table();
  EXPECT_EQ(RecordAt(after, 5).dayRate, 8);
  EXPECT_EQ(Slice(after, 6), Slice(before, 6));
  struct stat info {};
  ASSERT_EQ(stat("DIALFEE.SET", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// FAT and CIFS folders refuse file modes: the rewrite goes through all the same.
TEST_F(CostEditorTest, RewriteInAFolderThatRefusesModesStillReplacesTheTable) {
  const std::string before = fixtures::CostTableBytes(FourteenSystems());
  WriteTable(before);
  ASSERT_EQ(chmod("DIALFEE.SET", 0640), 0);
  std::vector<mode_t> asked;
  TestOs().files.setMode = [&asked](int, mode_t mode) {
    asked.push_back(mode);
    errno = EPERM;
    return -1;
  };
  EXPECT_EQ(ExitStatusOf([] { RewriteCostTable(System("2:236/5.0", 9, 4.5)); }), -1);
  TestOs().files.setMode = nullptr;
  // The table's own mode was asked for exactly once: the refusal neither stops the rewrite nor
  // leads to another try.
  EXPECT_EQ(asked, std::vector<mode_t>{0640});
  const std::string after = Table();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(RecordAt(after, 5).dayRate, 9);
  EXPECT_EQ(Slice(after, 6), Slice(before, 6));
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
}

TEST_F(CostEditorTest, LookupsGetTheRewrittenRatesAtOnce) {
  WriteTable(fixtures::CostTableBytes(FourteenSystems()));
  const HistoryRecord call = fixtures::Call(5, 3, 1998, 10, 0, 2, 236, 5, 60);
  Rates rates;
  // The first lookup reads the old table, 5 + 0.5 by day. Without it the second would not show
  // that rates already looked up are replaced after a rewrite.
  EXPECT_TRUE(fixtures::LookUp(call, TableCreator::kBatch, &rates));
  EXPECT_EQ(rates.day, 5.5);
  RewriteCostTable(System("2:236/5.0", 2, 1));
  EXPECT_TRUE(fixtures::LookUp(call, TableCreator::kBatch, &rates));
  EXPECT_EQ(rates.day, 2);
  EXPECT_EQ(rates.night, 1);
}

TEST_F(CostEditorTest, TableWithoutRecordsShowsOnlyTheHelp) {
  WriteTable("");
  // With a count of 0 the loop skips these keys before Act. Otherwise Act would bring the position
  // to -1 and then to 0, and ReadRecord would stop with a read error at the end of the empty file.
  Keys(Ext(scan::kUp) + Ext(scan::kEnd) + Ext(scan::kF4) + Ext(scan::kHome));
  ASSERT_EQ(RunViewer(), 1);
  EXPECT_EQ(Text(8, 9, 14), "Moving forward");
  EXPECT_EQ(Row(8).find("Nodenumber"), std::string::npos);
  EXPECT_EQ(Text(7, 20, 20), CharRun(20, cp437::kHorizontalDouble));

  RestoreScreen();
  Keys(Ext(scan::kF4) + "\x1b");
  EXPECT_EQ(RunViewer(), -1);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(Table(), "");
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
}

TEST_F(CostEditorTest, TableEndingInAPartialRecordIsAReadError) {
  // Four bytes too many: Count would round them away in its division, so it is the size check on
  // opening that reports them.
  WriteTable(fixtures::CostTableBytes({System("2:236/1.0", 1, 0.5)}) + "torn");
  EXPECT_EQ(RunViewer(), kReadError);
  EXPECT_EQ(ExitStatusOf([] { RewriteCostTable(System("2:236/1.0", 2, 1)); }), kReadError);
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
}

}  // namespace
