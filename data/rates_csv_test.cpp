// The tariff table as CSV and back: the rows a rate CSV gives, each reason to refuse one, the
// export of a table, and the import run that changes the table or leaves it untouched.
#include "data/rates_csv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/real48.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Tests the CSV side of the rate table at two levels. The plain tests hand text to ParseRateCsv
// and compare the rows, the bad lines and the line numbers it gives back. The fixture tests put a
// DIALFEE.SET in the test directory, run RunRatesExport or RunRatesImport through Capture, and
// compare exit status, output, standard error and often the table's bytes. Table and CSV must be
// written before the run, since the run functions read them from disk.
TEST(RateCsvTest, RowsAsTheExportAndSpreadsheetsWriteThem) {
  struct Case {
    const char* name;
    std::string text;
    // The rows hold converted values, not the CSV text: 2:236/42 gains its point and becomes
    // 2:236/42.0, blanks around a field go, and the UTF-8 pair C3 A5 becomes the single CP437 byte
    // 86.
    std::vector<RateRow> rows;
  } cases[] = {
      {"the export's own form",
       "address,system,day_rate,night_rate\r\n"
       "2:236/100.0,Hub of Net 236,1.2,0.6\r\n"
       "2:236/100.7,\"Point, Seven\",0,0\r\n",
       {{"2:236/100.0", "Hub of Net 236", 1.2, 0.6}, {"2:236/100.7", "Point, Seven", 0, 0}}},
      {"';', decimal commas, columns in another order, unknown columns, blank rows",
       "\xEF\xBB\xBF"
       "Night_Rate;Note;ADDRESS;Day_Rate;System\r\n"
       "0,125;cheaper;2:236/42;0,25;\"Nord; Syd\"\r\n"
       ";;;;\r\n"
       "\r\n"
       " 1 ; ; 1:1/0.0 ;2;K\xC3\xA5re\r\n",
       {{"2:236/42.0", "Nord; Syd", 0.25, 0.125}, {"1:1/0.0", "K\x86re", 2, 1}}},
      {"no system column: names stay",
       "address,day_rate,night_rate\n2:201/329,3,1.5\n",
       {{"2:201/329.0", "", 3, 1.5}}},
      {"the largest numbers of an address, the editor's range",
       "address,day_rate,night_rate\n65535:65535/65535.65535,999999,0\n",
       {{"65535:65535/65535.65535", "", 999999, 0}}},
      {"a header only", "address,day_rate,night_rate\r\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<BadRateLine> bad;
    const std::vector<RateRow> rows = ParseRateCsv(c.text, &bad);
    // The reason is read only when the list has an entry, because bad[0] of an empty vector is
    // undefined.
    EXPECT_TRUE(bad.empty()) << c.name << ": " << (bad.empty() ? "" : bad[0].reason);
    // This stops the test on a wrong count, since the loop below indexes c.rows with the positions
    // of rows.
    ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].nodeKey, c.rows[i].nodeKey) << c.name;
      EXPECT_EQ(rows[i].systemName, c.rows[i].systemName) << c.name;
      // Rates are compared exactly, so the parser has to arrive at the same double as the compiler
      // does for a literal such as 1.2.
      EXPECT_EQ(rows[i].dayRate, c.rows[i].dayRate) << c.name;
      EXPECT_EQ(rows[i].nightRate, c.rows[i].nightRate) << c.name;
    }
  }
}

TEST(RateCsvTest, RepeatedAddressesAreNamedInLineOrderAmongTheOtherBadLines) {
  // Line 2 is bad, so line 4 is the first good row of 2:236/100; 1:1/1 comes three times.
  const std::string text =
      "address,system,day_rate,night_rate\n"
      "2:236/100,x,one,1\n"
      "1:1/1,a,1,1\n"
      "2:236/100.0,b,1,1\n"
      "1:1/1.0,c,1,1\n"
      "3:3/3,d,1,x\n"
      "2:236/100,e,1,1\n"
      "3:3/3,f,1,1\n"
      "1:1/1,g,1,1\n";
  std::vector<BadRateLine> bad;
  std::vector<int> lines;
  // The third argument receives the file line of each row returned, in step with rows, so that
  // later messages about a row can still name its line.
  const std::vector<RateRow> rows = ParseRateCsv(text, &bad, &lines);
  const std::vector<std::pair<int, std::string>> expected = {
      {2, "day_rate 'one' is not a number"}, {5, "1:1/1.0 is also on line 3"},
      {6, "night_rate 'x' is not a number"}, {7, "2:236/100.0 is also on line 4"},
      {9, "1:1/1.0 is also on line 3"},
  };
  ASSERT_EQ(bad.size(), expected.size());
  for (std::size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(bad[i].line, expected[i].first) << i;
    EXPECT_EQ(bad[i].reason, expected[i].second) << i;
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].systemName, "a");
  EXPECT_EQ(rows[1].systemName, "b");
  EXPECT_EQ(rows[2].systemName, "f");
  EXPECT_EQ(lines, (std::vector<int>{3, 4, 8}));
}

TEST(RateCsvTest, EveryBadLineIsNamedWithItsReason) {
  const std::string header = "address,system,day_rate,night_rate\n";
  struct Case {
    // A std::string, because the UTF-16 cases contain zero bytes. They are built with an explicit
    // length, as a plain C string would end at the first zero.
    std::string text;
    int line;
    // Long fields are echoed as 37 characters and three dots, 40 in all. The long address shows
    // that the cut counts from the field's start: the 6 characters of 2:236/ and 31 digits make
    // the 37.
    std::string reason;
  } cases[] = {
      {header + "2:236,x,1,1\n", 2,
       "'2:236' is not an address (zone:net/node or zone:net/node.point)"},
      {header + "2:236/100.0.1,x,1,1\n", 2,
       "'2:236/100.0.1' is not an address (zone:net/node or zone:net/node.point)"},
      {header + "2:236/65536,x,1,1\n", 2,
       "'2:236/65536' is not an address (zone:net/node or zone:net/node.point)"},
      {header + "2:236/-1,x,1,1\n", 2,
       "'2:236/-1' is not an address (zone:net/node or zone:net/node.point)"},
      {header + "Hub of Net 236,x,1,1\n", 2,
       "'Hub of Net 236' is not an address (zone:net/node or zone:net/node.point)"},
      {header + ",x,1,1\n", 2, "'' is not an address (zone:net/node or zone:net/node.point)"},
      {header + "2:236/100,x,one,1\n", 2, "day_rate 'one' is not a number"},
      {header + "2:236/100,x,1,\n", 2, "night_rate '' is not a number"},
      {header + "2:236/100,x,1\n", 2, "night_rate '' is not a number"},
      {header + "2:236/100,x,1,0,5\n", 2, "holds more fields than the header line names (4)"},
      {header + "2:236/100,x,1000000,1\n", 2, "day_rate 1000000 is not between 0 and 999999"},
      {header + "2:236/100,x,1,-0.5\n", 2, "night_rate -0.5 is not between 0 and 999999"},
      {header + "2:236/100,A name of thirty-one characters,1,1\n", 2,
       "system 'A name of thirty-one characters' is longer than 30 characters"},
      {header + "2:236/100,Euro \xE2\x82\xAC,1,1\n", 2,
       "system 'Euro \xE2\x82\xAC' holds \xE2\x82\xAC, which the PC character set (CP437) "
       "lacks"},
      {header + "2:236/100,x,1,1\n1:1/1,y,1,1\n2:236/100.0,z,2,2\n", 4,
       "2:236/100.0 is also on line 2"},
      {header + "2:236/100,\"open,1,1\n", 2, "a quoted field is not closed"},
      {"address,system,rate\n2:236/100,x,1\n", 1,
       "the header line names no column day_rate, night_rate (address, system, day_rate, "
       "night_rate)"},
      {"", 1, "no header line naming the columns address, system, day_rate, night_rate"},
      {"address,day_rate,Address,night_rate\n2:236/100,1,2:236/100,1\n", 1,
       "the header line names the column address twice"},
      {"address;day_rate;night_rate;NIGHT_RATE\n", 1,
       "the header line names the column night_rate twice"},
      // What a spreadsheet saves as "Unicode text", and a file of an old Mac's line ends.
      {std::string("\xFF\xFE"
                   "a\0d\0",
                   6),
       1, "looks like UTF-16; save it as UTF-8 CSV"},
      {std::string("\xFE\xFF\0a\0d", 6), 1, "looks like UTF-16; save it as UTF-8 CSV"},
      {std::string("a\0d\0d\0r\0", 8), 1, "looks like UTF-16; save it as UTF-8 CSV"},
      {"address,day_rate,night_rate\r2:236/100,1,1\r", 1, "has CR-only line ends"},
      // Invalid UTF-8 is named as such, not as a character CP437 lacks.
      {header + "2:236/100,Overlong \xE0\x81\x81,1,1\n", 2,
       "system 'Overlong \xE0\x81\x81' is not valid UTF-8 (\\xE0\\x81\\x81)"},
      {header + "2:236/100,Latin-1 K\xE5re,1,1\n", 2,
       "system 'Latin-1 K\xE5re' is not valid UTF-8 (\\xE5)"},
      // An echoed field is cut to 40 characters.
      {header + "2:236/100," + std::string(10000000, 'n') + ",1,1\n", 2,
       "system '" + std::string(37, 'n') + "...' is longer than 30 characters"},
      {header + "2:236/" + std::string(100, '1') + ",x,1,1\n", 2,
       "'2:236/" + std::string(31, '1') +
           "...' is not an address (zone:net/node or zone:net/node.point)"},
      {header + "2:236/100,x," + std::string(50, 'y') + ",1\n", 2,
       "day_rate '" + std::string(37, 'y') + "...' is not a number"},
      {header + "2:236/100,x,1," + std::string(50, '9') + "\n", 2,
       "night_rate " + std::string(37, '9') + "... is not between 0 and 999999"},
  };
  for (const Case& c : cases) {
    std::vector<BadRateLine> bad;
    ParseRateCsv(c.text, &bad);
    // One case holds a name of ten million bytes, so a failure message shows only the first 80
    // bytes of the text.
    const std::string shown = c.text.substr(0, 80);
    ASSERT_EQ(bad.size(), 1u) << shown;
    EXPECT_EQ(bad[0].line, c.line) << shown;
    EXPECT_EQ(bad[0].reason, c.reason) << shown;
  }
  // A line that is not the first one counted in a file with multi-line names: the line
  // where the record starts.
  std::vector<BadRateLine> bad;
  ParseRateCsv(header + "2:236/1,\"two\nlines\",1,1\n2:236/2,x,1,x\n", &bad);
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_EQ(bad[0].line, 2);
  // The name is echoed with its raw line feed, while the character complained about is written as
  // an escape, since it would not be visible in the message.
  EXPECT_EQ(bad[0].reason,
            "system 'two\nlines' holds \\x0A, which the PC character set "
            "(CP437) lacks");
  EXPECT_EQ(bad[1].line, 4);
}

// Runs the export and the import as whole commands on files in dir. The runs get bare names such
// as rates.csv, which resolve to the files the tests write through dir.
class RatesRunTest : public ScreenTest {
 protected:
  /// Runs f with a memory stream; *out gets what it wrote, *err its standard error.
  template <typename F>
  int Capture(F f, std::string* out, std::string* err) {
    // open_memstream allocates this buffer and keeps both variables up to date only at a flush or
    // close, so neither may be read while f is still writing.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    // Capturing starts just before f and ends just after it, so *err holds nothing but what the
    // run itself wrote.
    testing::internal::CaptureStderr();
    const int status = f(stream);
    *err = testing::internal::GetCapturedStderr();
    // Closing flushes the stream and sets buffer and size to their final values; it must come
    // before the copy below.
    std::fclose(stream);
    out->assign(buffer, size);
    // The memory belongs to the caller once the stream is closed, and *out has its own copy by
    // now.
    std::free(buffer);
    return status;
  }
  int Export(std::string* out, std::string* err, CsvStyle style = CsvStyle::kPoint) {
    return Capture([style](std::FILE* s) { return RunRatesExport(s, style); }, out, err);
  }
  // Replaces rates.csv on each call, so a test can import several texts in a row. The force
  // argument keeps its default, which refuses suspicious rates.
  int Import(const std::string& csv, std::string* out, std::string* err) {
    dir->Write("rates.csv", csv);
    return Capture([](std::FILE* s) { return RunRatesImport("rates.csv", s); }, out, err);
  }
};

TEST_F(RatesRunTest, ExportIsOneRowPerKeyInTableOrderWithoutTheHeader) {
  // Has the same key as the first record but other rates. The export gives one row per key and
  // takes the first, so 9 must not appear in the output.
  CostRecord shadowed = fixtures::Entry("Second entry", "2:236/100.0", 9, 9);
  dir->Write("DIALFEE.SET",
             fixtures::CostTableBytes(
                 {fixtures::Entry("Hub of Net 236", "2:236/100.0", RoundToReal48(1.2), 0.6),
                  fixtures::Entry("K\x86re's Point, 7", "2:236/100.7", 0.125, 0), shadowed,
                  fixtures::Entry("Zone One Gate", "1:1/0.0", 999999, 4.5)}));
  std::string out, err;
  ASSERT_EQ(Export(&out, &err), 0) << err;
  // Rows follow the table and are not sorted, so 1:1/0.0 stays last. The rate 1.2 has no exact
  // 6-byte form, yet it has to come out as 1.2 and not as a long run of digits.
  EXPECT_EQ(out,
            "address,system,day_rate,night_rate\r\n"
            "2:236/100.0,Hub of Net 236,1.2,0.6\r\n"
            "2:236/100.7,\"K\xC3\xA5re's Point, 7\",0.125,0\r\n"
            "1:1/0.0,Zone One Gate,999999,4.5\r\n");
  EXPECT_EQ(err, "");
}

TEST_F(RatesRunTest, ExportWithoutATableSaysSo) {
  std::string out, err;
  EXPECT_EQ(Export(&out, &err), 1);
  // Not even the CSV header line is written, so a failed export cannot be taken for an empty
  // table.
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "dialfee: " + dir->path() + "/DIALFEE.SET: no such file (Calculate makes it)\n");
  EXPECT_FALSE(dir->Exists("DIALFEE.SET"));
}

TEST_F(RatesRunTest, ImportChangesNamedKeysAppendsNewOnesAndKeepsTheRest) {
  const std::string untouched = fixtures::CostRecordBytes(fixtures::System("2:236/10.0", 5, 2));
  // The key 2:236/100.0 is in the table twice, with another record between the two, to show that
  // an import reaches every record of a key and not just the first.
  dir->Write("DIALFEE.SET", fixtures::CostTableBytes({fixtures::System("2:236/100.0", 2, 1)}) +
                                untouched +
                                fixtures::CostRecordBytes(fixtures::System("2:236/100.0", 2, 1)));
  ::chmod((dir->path() + "/DIALFEE.SET").c_str(), 0640);
  std::string out, err;
  // An empty system field keeps the name the table has. The fields are split at semicolons, so 0,5
  // is read as one half.
  ASSERT_EQ(Import("address;system;day_rate;night_rate\r\n"
                   "2:236/100;;0,5;0,25\r\n"
                   "2:999/1;New System;1;0,5\r\n"
                   "2:236/10.0;;5;2\r\n",
                   &out, &err),
            0)
      << err;
  // The counts are of table records, not CSV rows: the one row for 2:236/100 changes two records
  // and is listed twice.
  EXPECT_EQ(out,
            "2:236/100.0 System 2:236/100.0: day 2 -> 0.5, night 1 -> 0.25\n"
            "2:236/100.0 System 2:236/100.0: day 2 -> 0.5, night 1 -> 0.25\n"
            "2:999/1.0 New System: added, day 1, night 0.5\n"
            "DIALFEE.SET: 2 changed, 1 added, 1 unchanged\n");
  EXPECT_EQ(err, "");
  const std::string table = dir->Read("DIALFEE.SET");
  // The header takes the space of one record, so three old records and one new one make five.
  // Record n, counted from 0, therefore starts at (n + 1) * kCostRecordSize.
  ASSERT_EQ(table.size(), 5 * kCostRecordSize);
  // Both records of the key get the rates and keep their name; the record named with its
  // own rates stays byte for byte; the new key comes last.
  const std::string changed =
      fixtures::CostRecordBytes(fixtures::Entry("System 2:236/100.0", "2:236/100.0", 0.5, 0.25));
  EXPECT_EQ(table.substr(kCostRecordSize, kCostRecordSize), changed);
  EXPECT_EQ(table.substr(2 * kCostRecordSize, kCostRecordSize), untouched);
  EXPECT_EQ(table.substr(3 * kCostRecordSize, kCostRecordSize), changed);
  EXPECT_EQ(table.substr(4 * kCostRecordSize),
            fixtures::CostRecordBytes(fixtures::Entry("New System", "2:999/1.0", 1, 0.5)));
  struct stat info {};
  ASSERT_EQ(::stat((dir->path() + "/DIALFEE.SET").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions to
  // compare with the 0640 set above.
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the mode is kept";
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
}

TEST_F(RatesRunTest, ImportCreatesAMissingTableWithTheBatchHeader) {
  std::string out, err;
  ASSERT_EQ(Import("address,system,day_rate,night_rate\n2:236/100,Hub,1,0.5\n", &out, &err), 0)
      << err;
  // The whole file is compared, so the header that marks the batch creator is checked along with
  // the record.
  EXPECT_EQ(dir->Read("DIALFEE.SET"),
            fixtures::CostTableBytes({fixtures::Entry("Hub", "2:236/100.0", 1, 0.5)},
                                     TableCreator::kBatch));
}

TEST_F(RatesRunTest, ARefusedImportWritesNothingAndNamesEveryBadLine) {
  const std::string table = fixtures::CostTableBytes({fixtures::System("2:236/100.0", 2, 1)});
  dir->Write("DIALFEE.SET", table);
  std::string csv = "address,system,day_rate,night_rate\n2:236/100,,7,7\n";
  // The 25 addresses differ, so each line is bad for its rate alone and none is reported as a
  // repeat.
  for (int i = 0; i < 25; ++i) csv += "2:236/" + std::to_string(200 + i) + ",,x,1\n";
  std::string out, err;
  EXPECT_EQ(Import(csv, &out, &err), 1);
  EXPECT_EQ(out, "");
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    expected += "dialfee: rates.csv:" + std::to_string(3 + i) + ": day_rate 'x' is not a number\n";
  }
  expected += "dialfee: rates.csv: 5 more bad lines\n";
  EXPECT_EQ(err, expected);
  EXPECT_EQ(dir->Read("DIALFEE.SET"), table);
  EXPECT_FALSE(dir->Exists("dialfee.$$$"));
}

TEST_F(RatesRunTest, AMissingCsvIsOneLine) {
  std::string out, err;
  // Calls Capture directly because Import would first write a rates.csv and then read that.
  EXPECT_EQ(Capture([](std::FILE* s) { return RunRatesImport("absent.csv", s); }, &out, &err), 1);
  EXPECT_EQ(err, "dialfee: " + dir->path() + "/absent.csv: no such file\n");
  EXPECT_FALSE(dir->Exists("DIALFEE.SET"));
}

TEST_F(RatesRunTest, ExportThenImportLeavesTheTableByteForByte) {
  // Bytes past a name's length, as the DOS program leaves them, survive because an
  // unchanged record is copied, not written anew.
  std::string table = fixtures::CostTableBytes(
      {fixtures::Entry("Hub of Net 236", "2:236/100.0", RoundToReal48(1.2), RoundToReal48(0.6)),
       fixtures::Entry("The \"Night Owl\" BBS", "2:235/300.0", 0.75, 0.375),
       fixtures::Entry("S\x91"
                       "by Datanet",
                       "2:237/12.0", RoundToReal48(1.0 / 3), 0)});
  // The offset skips the header, so the mark lands in the first record.
  table[kCostRecordSize + 20] = 'x';
  dir->Write("DIALFEE.SET", table);
  // Both forms of the export: with a decimal point, and for a spreadsheet with decimal
  // commas.
  for (const CsvStyle style : {CsvStyle::kPoint, CsvStyle::kDecimalComma}) {
    std::string csv, out, err;
    ASSERT_EQ(Export(&csv, &err, style), 0);
    ASSERT_EQ(Import(csv, &out, &err), 0) << err;
    // For a third, the exported text needs enough digits to round back to the same 6-byte real;
    // with fewer, the record would count as changed.
    EXPECT_EQ(out, "DIALFEE.SET: 0 changed, 0 added, 3 unchanged\n") << csv;
    EXPECT_EQ(err, "");
    EXPECT_EQ(dir->Read("DIALFEE.SET"), table) << csv;
  }
}

TEST_F(RatesRunTest, DecimalCommaExportStartsWithTheMarkAndUsesSemicolons) {
  dir->Write("DIALFEE.SET",
             fixtures::CostTableBytes(
                 {fixtures::Entry("Hub of Net 236", "2:236/100.0", RoundToReal48(1.2), 0.125),
                  fixtures::Entry("K\x86re's Point, 7", "2:236/100.7", 0.5, 0),
                  fixtures::Entry("Nord; Syd", "1:1/0.0", 999999, 4.5)}));
  std::string out, err;
  ASSERT_EQ(Export(&out, &err, CsvStyle::kDecimalComma), 0) << err;
  // The output opens with the UTF-8 byte order mark. A name with a comma is quoted here too,
  // although the separator is a semicolon.
  EXPECT_EQ(out,
            "\xEF\xBB\xBF"
            "address;system;day_rate;night_rate\r\n"
            "2:236/100.0;Hub of Net 236;1,2;0,125\r\n"
            "2:236/100.7;\"K\xC3\xA5re's Point, 7\";0,5;0\r\n"
            "1:1/0.0;\"Nord; Syd\";999999;4,5\r\n");
}

TEST_F(RatesRunTest, ImportListsEveryRecordItChangesOrAdds) {
  dir->Write("DIALFEE.SET",
             fixtures::CostTableBytes({fixtures::Entry("Hanse", "2:236/5.0", 3, 1),
                                       fixtures::Entry("Old Name", "2:236/6.0", 2, 1),
                                       fixtures::Entry("K\x86re", "2:236/7.0", 2, 1),
                                       fixtures::Entry("Same", "2:236/8.0", 2, 1)}));
  std::string out, err;
  ASSERT_EQ(Import("address,system,day_rate,night_rate\n"
                   "2:236/5,,3.2,1\n"
                   "2:236/6,New Name,2,0.5\n"
                   "2:236/7,K\xC3\xA5re,2,1\n"
                   "2:236/8,Same,2,1\n"
                   "2:236/9,New BBS,1.5,0.5\n"
                   "2:236/10,,0,0\n",
                   &out, &err),
            0)
      << err;
  // A change lists only the fields that differ and puts the table's old name in front. Record
  // 2:236/7.0 counts as unchanged because its name is compared after the conversion to CP437, and
  // an added record without a name shows only its address.
  EXPECT_EQ(out,
            "2:236/5.0 Hanse: day 3 -> 3.2\n"
            "2:236/6.0 Old Name: name 'Old Name' -> 'New Name', night 1 -> 0.5\n"
            "2:236/9.0 New BBS: added, day 1.5, night 0.5\n"
            "2:236/10.0: added, day 0, night 0\n"
            "DIALFEE.SET: 2 changed, 2 added, 2 unchanged\n");
  EXPECT_EQ(err, "");
}

TEST_F(RatesRunTest, RatesAThousandTimesTheTablesRefuseTheFileUnlessForced) {
  // kTaken is applied silently and kWarned is applied with a warning. kRefused stops the whole
  // import, and with force it is treated as kWarned.
  enum Outcome { kTaken, kWarned, kRefused };
  struct Case {
    // The limits lie at a factor of 100 either way: 3 to 300 warns, while 3 to 299, a factor of
    // about 99.7, does not. Only a factor of 1000 is refused, so 0.125 to 125.5, which is 1004,
    // just warns. A zero on either side gives no factor and is taken.
    double table;
    const char* file;
    Outcome outcome;
  } cases[] = {
      {0.125, "125", kRefused},  // a decimal point read as a thousands separator
      {0.333, "333", kRefused},  // as exact as the 6-byte real holds 0.333
      {125, "0.125", kRefused},  // and the other way round
      {0.125, "125.5", kWarned}, {3, "300", kWarned}, {3, "0.03", kWarned},
      {0.125, "12.5", kWarned},  {3, "299", kTaken},  {3, "0.0301", kTaken},
      {0, "500", kTaken},        {5, "0", kTaken},    {0.125, "0.25", kTaken},
  };
  for (const bool force : {false, true}) {
    for (const Case& c : cases) {
      const std::string table =
          fixtures::CostTableBytes({fixtures::Entry("Hanse", "2:236/5.0", 1, c.table)});
      // Written anew for each case, since an import that was taken has changed the rates.
      dir->Write("DIALFEE.SET", table);
      const std::string csv =
          std::string("address,day_rate,night_rate\n2:236/1,1,1\n") + "2:236/5,1," + c.file + "\n";
      dir->Write("rates.csv", csv);
      std::string out, err;
      const int status = Capture(
          [force](std::FILE* s) { return RunRatesImport("rates.csv", s, force); }, &out, &err);
      const std::string name =
          std::to_string(c.table) + " -> " + c.file + (force ? " with --force" : "");
      std::string shownTable;
      // The expected text needs the program's own number form: std::to_string would give 0.125000
      // where the messages say 0.125. It serves for the failure label only.
      AppendRateText(c.table, &shownTable);
      const std::string change = "2:236/5.0 Hanse: night " + shownTable + " -> " + c.file;
      if (c.outcome == kRefused && !force) {
        EXPECT_EQ(status, 1) << name;
        EXPECT_EQ(out, "") << name;
        // rfind with position 0 can match only at the start, so this checks the beginning of the
        // message; the full wording is compared at the end of the test.
        EXPECT_EQ(err.rfind("dialfee: rates.csv:3: " + change + " is ", 0), 0u) << name << err;
        EXPECT_EQ(dir->Read("DIALFEE.SET"), table) << name << ": nothing changes";
        EXPECT_FALSE(dir->Exists("dialfee.$$$")) << name;
        continue;
      }
      EXPECT_EQ(status, 0) << name << err;
      // The changed record comes before the added one, although the CSV names them the other way
      // round: the list follows the table, and new records go to its end.
      EXPECT_EQ(out, change + "\n2:236/1.0: added, day 1, night 1\n" +
                         "DIALFEE.SET: 1 changed, 1 added, 0 unchanged\n")
          << name;
      EXPECT_EQ(err, c.outcome == kTaken ? ""
                                         : "dialfee: rates.csv:3: warning: " + change +
                                               " changes by a factor of 100 or more; taken\n")
          << name;
      EXPECT_NE(dir->Read("DIALFEE.SET"), table) << name;
    }
  }
  // The reasons in full, one line for each rate of the file.
  dir->Write("DIALFEE.SET",
             fixtures::CostTableBytes({fixtures::Entry("Hanse", "2:236/5.0", 0.25, 0.125),
                                       fixtures::Entry("Big", "2:236/6.0", 1000, 1)}));
  std::string out, err;
  EXPECT_EQ(Import("address;day_rate;night_rate\n2:236/5;0.25;125\n2:236/6;1;1\n", &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err,
            "dialfee: rates.csv:2: 2:236/5.0 Hanse: night 0.125 -> 125 is 1000 times the table's "
            "rate: a spreadsheet with decimal commas may have read 0.125 as 125; export with "
            "--rates --decimal-comma, or give --force\n"
            "dialfee: rates.csv:3: 2:236/6.0 Big: day 1000 -> 1 is a thousandth of the table's "
            "rate: a spreadsheet with decimal commas may have read 1 as 1000 before, and the "
            "table holds that; give --force if the file is right\n");
}

}  // namespace
