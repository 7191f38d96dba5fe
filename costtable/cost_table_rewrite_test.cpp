// The import's table update: a rewrite cut short leaves the old table, a rewrite that would
// change nothing is not made, and an empty table gets its header first.
#include "costtable/cost_table_rewrite.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/file_errors.h"
#include "core/real48.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixtures::System;

class ImportRatesTest : public ScreenTest {
 protected:
  std::string Table() const { return dir->Read("DIALFEE.SET"); }
  static ino_t Inode() {
    struct stat info {};
    return stat("DIALFEE.SET", &info) == 0 ? info.st_ino : 0;
  }
};

TEST_F(ImportRatesTest, ACutShortImportLeavesTheOldTable) {
  const std::string before = fixtures::CostTableBytes({System("2:236/1.0", 2, 1)});
  dir->Write("DIALFEE.SET", before);
  const std::vector<RateRow> rows = {{"2:236/1.0", "", 4, 2}, {"2:236/2.0", "Two", 1, 1}};
  std::size_t copied = 0;
  EXPECT_EQ(ExitStatusOf([&] {
              ImportRates(rows, [this, &copied] {
                copied = dir->Read("dialfee.$$$").size();
                UnexpectedFileError(kWriteError, "DIALFEE.SET", "a fault before the rename");
              });
            }),
            kWriteError);
  EXPECT_EQ(Table(), before);
  EXPECT_EQ(copied, 3 * kCostRecordSize) << "the new table was whole";
  EXPECT_FALSE(dir->Exists("dialfee.$$$")) << "the end of the run removed the copy";
}

TEST_F(ImportRatesTest, NothingToChangeWritesNothing) {
  // Rates that differ from the table's only below what a 6-byte real holds are the same.
  const std::string before =
      fixtures::CostTableBytes({System("2:236/1.0", RoundToReal48(1.2), 0.6)});
  dir->Write("DIALFEE.SET", before);
  const ino_t inode = Inode();
  const ImportCounts counts = ImportRates({{"2:236/1.0", "System 2:236/1.0", 1.2, 0.6}});
  EXPECT_EQ(counts.changed, 0);
  EXPECT_EQ(counts.added, 0);
  EXPECT_EQ(counts.unchanged, 1);
  EXPECT_EQ(Inode(), inode) << "the table was not replaced";
  EXPECT_EQ(Table(), before);
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
}

TEST_F(ImportRatesTest, AnEmptyTableGetsTheHeaderFirst) {
  dir->Write("DIALFEE.SET", "");
  const ImportCounts counts = ImportRates({{"2:236/1.0", "One", 1, 0.5}});
  EXPECT_EQ(counts.added, 1);
  EXPECT_EQ(Table(), fixtures::CostTableBytes({fixtures::Entry("One", "2:236/1.0", 1, 0.5)},
                                              TableCreator::kBatch));
}

}  // namespace
