// The CSV of the priced calls: fields, numbers, a call's row, and the runs that must not
// start because a file is missing or too old.
#include "report/calls_export.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/calendar.h"
#include "history/history_record.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Checks the CSV export from its smallest parts up to whole runs: first the text and number
// helpers, then one finished row, then RunCallsExport against real files in a temporary folder.
// The helpers add to a string, so these cases start from an empty one. The run tests go through
// Export, which catches the CSV in memory and the standard error beside it, so the status, the
// output and the message of one run can be compared together. Config supplies the smallest
// settings text these runs start from.
TEST(CallsExportTest, TextFieldsAreUtf8AndQuotedWhenTheyMustBe) {
  struct Case {
    std::string cp437;
    std::string csv;
  } cases[] = {
      {"Hub of Net 236", "Hub of Net 236"},
      {"Nord, Syd & Vest", "\"Nord, Syd & Vest\""},
      {"The \"Night Owl\" BBS", "\"The \"\"Night Owl\"\" BBS\""},
      {"K\x86re's Point", "K\xC3\xA5re's Point"},  // a-ring
      {"Line\rbreak",
       "Line\xE2\x99\xAA"
       "break"},  // CR shows as its PC glyph, no line end
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCsvText(c.cp437, &out);
    EXPECT_EQ(out, c.csv) << c.cp437;
  }
}

// Each value is written and parsed back, so the text has to be short and still exact. A third
// needs sixteen digits, while 0.125 ends after three. 1e-7 comes out in exponent form as 1e-07,
// but 12345678 stays in plain digits.
TEST(CallsExportTest, NumbersAreTheShortestTextThatReadsBackTheSame) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},
               {0.125, "0.125"},
               {1.0 / 3, "0.3333333333333333"},
               {76.1666666666666, "76.1666666666666"},
               {1e-7, "1e-07"},
               {12345678, "12345678"}};
  for (const Case& c : cases) {
    std::string out;
    AppendShortest(c.value, &out);
    EXPECT_EQ(out, c.text);
    // The start value is none of the cases, so a parse that fails and leaves it alone cannot pass
    // for the 0 case.
    double back = -1;
    std::from_chars(out.data(), out.data() + out.size(), back);
    EXPECT_EQ(back, c.value) << out;
  }
}

TEST(CallsExportTest, RowOfACall) {
  // The record carries 50 seconds and the priced call below carries 60. The row must show 60,
  // which proves that the time comes from the pricing and not from the raw record.
  HistoryRecord record = fixtures::Call(5, 3, 1998, 9, 5, 2, 236, 100, 50, 1234, 56789);
  record.point = 7;
  record.systemName = "Point, Seven";
  PricedCall call;
  call.record = &record;
  call.missing = true;
  call.added.dayCall = true;
  call.added.seconds = 60;
  call.added.rate = 0.25;
  call.added.charge = 0.25;
  std::string out;
  AppendCallRow(call, &out);
  EXPECT_EQ(out,
            "1998-03-05,09:05,2:236/100.7,\"Point, Seven\",60,day,0.25,0.25,1234,56789,yes\r\n");
  // Only the two flags change, so the second row may differ from the first in the day/night and
  // yes/no columns alone.
  call.missing = false;
  call.added.dayCall = false;
  out.clear();
  AppendCallRow(call, &out);
  EXPECT_EQ(out,
            "1998-03-05,09:05,2:236/100.7,\"Point, Seven\",60,night,0.25,0.25,1234,56789,no\r\n");
}

class CallsExportRunTest : public ScreenTest {
 protected:
  /// The export's status; *csv gets what it wrote, *err its standard error.
  int Export(ExportKind kind, std::string* csv, std::string* err) {
    // open_memstream allocates the buffer and settles buffer and size only on a flush or close.
    // The stream is therefore closed before the text is copied, and the buffer is freed by hand
    // after that.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    testing::internal::CaptureStderr();
    const int status = RunCallsExport(kind, out);
    *err = testing::internal::GetCapturedStderr();
    std::fclose(out);
    csv->assign(buffer, size);
    std::free(buffer);
    return status;
  }
  // The label of 21 characters and 15 blanks put the arrow in columns 37 and 38 and the value in
  // column 40. The path given is the current folder.
  std::string Config(std::string_view version = "1.200 ml") const {
    std::string text = "DIALFEE Configuration File, Version " + std::string(version) + "\r\n";
    text += std::string(47, '-') + "\r\n";
    text += std::string("Path for OUTBOUND.HIS").append(15, ' ') + "=> .\\\r\n";
    return text;
  }
};

// Each row has exactly one thing wrong, so the message can have no other cause. The status must be
// 1 and the CSV empty, without even a heading line.
TEST_F(CallsExportRunTest, MissingOrOldFilesStopItBeforeAnythingIsWritten) {
  const std::string history =
      fixtures::HistoryBytes({fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                              fixtures::Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)});
  struct Case {
    bool config, oldConfig, history, table;
    std::string error;  ///< after "dialfee: " + the folder
  } cases[] = {
      {false, false, true, true, "/DIALFEE.CFG: no such file\n"},
      {true, true, true, true,
       "/DIALFEE.CFG: older than version 0.105; run dialfee to configure\n"},
      {true, false, false, true, "/OUTBOUND.HIS: no such file\n"},
      {true, false, true, false, "/DIALFEE.SET: no such file (Calculate makes it)\n"},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps the files of one row from satisfying the next.
    TempDir folder;
    if (c.config) folder.Write("DIALFEE.CFG", Config(c.oldConfig ? "0.100 ml" : "1.200 ml"));
    if (c.history) folder.Write("OUTBOUND.HIS", history);
    if (c.table) folder.Write("DIALFEE.SET", fixtures::CostTableBytes({}));
    std::string csv, err;
    EXPECT_EQ(Export(ExportKind::kCalls, &csv, &err), 1);
    EXPECT_EQ(csv, "");
    EXPECT_EQ(err, "dialfee: " + folder.path() + c.error);
    // Nothing was created, renamed or set aside.
    EXPECT_EQ(folder.Exists("DIALFEE.SET"), c.table);
    EXPECT_EQ(folder.Exists("DIALFEE.CFG"), c.config);
    EXPECT_FALSE(folder.Exists("DIALFEE.CFG.old"));
    EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
  }
}

// At 2.00 a minute the two calls of 60 seconds to node 200 cost 4, and the 30 seconds to node 300
// cost 1. Node 100 has 30 seconds at 1.00, which is 0.5. Counting the first record would give node
// 300 a second call and 590 more seconds, and so move it to the top.
TEST_F(CallsExportRunTest, SystemsAreRankedByChargeAndTheFirstRecordIsNoCall) {
  dir->Write("DIALFEE.CFG", Config());
  dir->Write("DIALFEE.SET", fixtures::CostTableBytes({fixtures::System("2:236/100.0", 2, 1),
                                                      fixtures::System("2:236/200.0", 4, 2)}));
  dir->Write("OUTBOUND.HIS",
             fixtures::HistoryBytes({fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 300, 590),
                                     fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 100, 30),
                                     fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 200, 60),
                                     fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 200, 60),
                                     fixtures::Call(6, 3, 1998, 12, 0, 2, 236, 300, 30)}));
  std::string csv, err;
  ASSERT_EQ(Export(ExportKind::kSystems, &csv, &err), 0) << err;
  // The settings leave no day and no negotiation time. 2:236/300 is missing and priced at
  // the rates of the call before it (2.00 a minute at night), and its first call, the
  // history's first record, is not a call.
  EXPECT_EQ(csv,
            "address,system,calls,minutes,charge,missing\r\n"
            "2:236/200.0,System 200,2,2,4,no\r\n"
            "2:236/300.0,System 300,1,0.5,1,yes\r\n"
            "2:236/100.0,System 100,1,0.5,0.5,no\r\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(dir->Read("DIALFEE.SET").size(), 3 * kCostRecordSize);
}

}  // namespace
