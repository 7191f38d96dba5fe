// The CSV of the priced calls: fields, numbers, a call's row, and the runs that must not
// start because a file is missing or too old.
#include "data/calls_export.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/calendar.h"
#include "core/real48.h"
#include "history/history_record.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

TEST(CallsExportTest, RowOfACall) {
  HistoryRecord record = fixtures::Call(5, 3, 1998, 9, 5, 2, 236, 100, 50, 1234, 56789);
  record.point = 7;
  record.systemName = "Point, Seven";
  PricedCall call;
  call.record = &record;
  call.missing = true;
  call.added.dayCall = true;
  call.added.seconds = 60;
  call.added.rate = RoundToReal48(1.2);  // as the table holds it: 1.2000000000007276
  call.added.charge = call.added.rate;
  CallRowWriter rows;
  std::string out;
  rows.Append(call, &out);
  EXPECT_EQ(out,
            "1998-03-05,09:05,2:236/100.7,\"Point, Seven\",60,day,1.2,1.2,1234,56789,yes,yes\r\n");
  call.missing = false;
  call.isCall = false;
  call.added.dayCall = false;
  call.added.seconds = 37;
  call.added.charge = 37 / 60.0 * call.added.rate;
  out.clear();
  rows.Append(call, &out);
  EXPECT_EQ(out,
            "1998-03-05,09:05,2:236/100.7,\"Point, Seven\",37,night,1.2,0.74,1234,56789,no,no\r\n");
  // For a spreadsheet with decimal commas: ';' between fields, the numbers' point a comma,
  // a name with a comma or a ';' still quoted; the address keeps its point.
  record.systemName = "Point, Seven; Eight";
  out.clear();
  CallRowWriter(CsvStyle::kDecimalComma).Append(call, &out);
  EXPECT_EQ(out,
            "1998-03-05;09:05;2:236/100.7;\"Point, Seven; Eight\";37;night;1,2;0,74;1234;56789;"
            "no;no\r\n");
}

TEST(CallsExportTest, TheAddressIndexGivesPositionsInTheOrderAddressesCame) {
  // Keys that share their low bits and keys far apart, through several growths.
  AddressIndex index;
  std::vector<std::uint64_t> keys;
  for (std::uint64_t i = 0; i < 5000; ++i) keys.push_back(i % 2 == 0 ? i << 48 : i * 65537);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    bool added = false;
    ASSERT_EQ(index.Find(keys[i], &added), i);
    EXPECT_TRUE(added);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    bool added = true;
    ASSERT_EQ(index.Find(keys[i], &added), i);
    EXPECT_FALSE(added);
    EXPECT_EQ(index.Position(keys[i]), i);
  }
  EXPECT_EQ(index.size(), keys.size());
  EXPECT_EQ(index.Position(3), keys.size()) << "a key never met";
}

TEST(CallsExportTest, RowsFollowEachRecordsAddressAndName) {
  // Enough systems to grow the writer's table several times, each called under two names
  // and again under the first one; and the same address with a point.
  CallRowWriter rows;
  const auto row = [&rows](const HistoryRecord& record) {
    PricedCall call;
    call.record = &record;
    std::string out;
    rows.Append(call, &out);
    return out;
  };
  for (int round = 0; round < 3; ++round) {
    for (int s = 0; s < 3000; ++s) {
      HistoryRecord record =
          fixtures::Call(5, 3, 1998, 9, 5, 2, static_cast<std::uint16_t>(100 + s / 100),
                         static_cast<std::uint16_t>(s % 100), 60);
      record.systemName = (round == 1 ? "Other \"" : "Sys, ") + std::to_string(s);
      const std::string name = round == 1 ? "\"Other \"\"" + std::to_string(s) + "\""
                                          : "\"Sys, " + std::to_string(s) + "\"";
      const std::string address =
          "2:" + std::to_string(100 + s / 100) + "/" + std::to_string(s % 100);
      ASSERT_EQ(row(record).substr(0, 17 + address.size() + 4 + name.size()),
                "1998-03-05,09:05," + address + ".0," + name + ",")
          << round << " " << s;
      record.point = 1;
      ASSERT_EQ(row(record).substr(17, address.size() + 2), address + ".1") << s;
    }
  }
}

TEST(CallsExportTest, RatesAndChargesAreTheirTextsWhateverWasWrittenBefore) {
  // Many values, most of them again and again, so that the remembered texts are both
  // found and pushed out by others; in both styles.
  for (const CsvStyle style : {CsvStyle::kPoint, CsvStyle::kDecimalComma}) {
    CallRowWriter rows(style);
    std::mt19937 random(1998);
    HistoryRecord record = fixtures::Call(5, 3, 1998, 9, 5, 2, 236, 100, 60);
    for (int i = 0; i < 60000; ++i) {
      PricedCall call;
      call.record = &record;
      call.added.rate = RoundToReal48(static_cast<double>(random() % 400) / 8);
      call.added.charge = call.added.rate * static_cast<double>(random() % 2000) / 60.0;
      if (i % 7 == 0) call.added.charge = -call.added.charge;
      std::string expected;
      AppendRateText(call.added.rate, &expected);
      expected.push_back(',');
      AppendChargeText(call.added.charge, &expected);
      if (style == CsvStyle::kDecimalComma) {
        for (char& c : expected) c = c == '.' ? ',' : c == ',' ? ';' : c;
      }
      std::string row;
      rows.Append(call, &row);
      const char separator = style == CsvStyle::kDecimalComma ? ';' : ',';
      std::size_t start = 0;
      for (int field = 0; field < 6; ++field) start = row.find(separator, start) + 1;
      std::size_t end = row.find(separator, start);
      end = row.find(separator, end + 1);
      ASSERT_EQ(row.substr(start, end - start), expected) << i << ": " << row;
    }
  }
}

/// The row of a priced record built field by field through CsvLine.
std::string LineOf(const PricedCall& call, CsvStyle style) {
  const HistoryRecord& r = *call.record;
  char date[40];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", unsigned{r.year}, unsigned{r.month},
                unsigned{r.day});
  char time[24];
  std::snprintf(time, sizeof time, "%02u:%02u", unsigned{r.hour}, unsigned{r.minute});
  std::string out;
  CsvLine(&out, style)
      .Word(date)
      .Word(time)
      .Word(NodeKey(r))
      .Text(r.systemName.View())
      .Int(call.added.seconds)
      .Word(call.added.dayCall ? "day" : "night")
      .Rate(call.added.rate)
      .Charge(call.added.charge)
      .Int(r.sentBytes)
      .Int(r.receivedBytes)
      .Word(call.missing ? "yes" : "no")
      .Word(call.isCall ? "yes" : "no")
      .End();
  return out;
}

TEST(CallsExportTest, RowsOfRecordsAtTheLimitsOfTheirFields) {
  // Each record after the one before in one writer, so that what it keeps of the record
  // before must not show: the widest numbers, hours and minutes past two digits, a name cut
  // short over the bytes of a longer one, an empty name, the lowest and highest addresses.
  struct Case {
    const char* name;
    std::uint16_t year, month, day, hour, minute;
    std::uint16_t zone, net, node, point;
    std::string systemName;
    std::uint32_t seconds;
    std::int32_t sent, received;
    bool dayCall, missing, isCall;
    double rate, charge;
  } cases[] = {
      {"an empty name first", 1998, 3, 5, 9, 5, 0, 0, 0, 0, "", 0, 0, 0, false, false, false, 0, 0},
      {"the widest numbers", 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, "Wide",
       4294967295u, std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::max(), true, true, true, 1e15, -123456789.123456789},
      {"hours and minutes past two digits", 1998, 12, 31, 100, 99, 2, 236, 100, 0,
       "Long name, thirty characters!!", 99999999, -1, 100000000, false, false, true, 0.125, 0.5},
      {"the same system named shorter over the longer name's bytes", 1998, 12, 31, 23, 100, 2, 236,
       100, 0, "Long", 100000000, 2147483647, -2147483647, true, false, false, 2.5, 1e-10},
      {"and under the longer name again", 1998, 12, 31, 0, 0, 2, 236, 100, 0,
       "Long name, thirty characters!!", 1, 9, 10, false, true, false, 0.1, 0.001},
      {"a quote, a semicolon and CP437 letters", 2027, 1, 3, 7, 8, 1, 2, 3, 4,
       "Say \"hi\"; \x81"
       "ber \x9B",
       3600, 123456, 7654321, true, false, true, 1.2, 0.74},
      {"an empty name over a longer one", 2027, 1, 3, 7, 8, 2, 236, 100, 0, "", 60, 1, 2, false,
       false, true, 1, 1},
  };
  for (const CsvStyle style : {CsvStyle::kPoint, CsvStyle::kDecimalComma}) {
    CallRowWriter rows(style);
    HistoryRecord record;
    for (const Case& c : cases) {
      record.year = c.year;
      record.month = c.month;
      record.day = c.day;
      record.hour = c.hour;
      record.minute = c.minute;
      record.zone = c.zone;
      record.net = c.net;
      record.node = c.node;
      record.point = c.point;
      record.systemName = c.systemName;  // the bytes past the name stay as they were
      record.sentBytes = c.sent;
      record.receivedBytes = c.received;
      PricedCall call;
      call.record = &record;
      call.isCall = c.isCall;
      call.missing = c.missing;
      call.added.dayCall = c.dayCall;
      call.added.seconds = c.seconds;
      call.added.rate = c.rate;
      call.added.charge = c.charge;
      std::string row;
      rows.Append(call, &row);
      EXPECT_EQ(row, LineOf(call, style)) << c.name;
    }
  }
}

/// The table of the worker-thread tests: systems 2:236/1 to 300, every tenth from 3 on
/// missing.
std::vector<CostRecord> WorkerTestTable() {
  std::vector<CostRecord> table;
  for (int node = 1; node <= 300; ++node) {
    if (node % 10 == 3) continue;
    table.push_back(
        fixtures::System("2:236/" + std::to_string(node) + ".0", 0.07 * node, 0.013 * node));
  }
  return table;
}

/// Call i of a worker-thread test's history to node: 130 calls a day of 1998 at random
/// times, lengths and byte counts; one in fifty names its system otherwise.
HistoryRecord WorkerTestCall(int i, std::uint16_t node, std::mt19937* random) {
  std::mt19937& r = *random;
  HistoryRecord call = fixtures::Call(
      1 + i / 130 % 28, 1 + i / 3640, 1998, static_cast<int>(r() % 24), static_cast<int>(r() % 60),
      2, 236, node, static_cast<std::uint16_t>(r() % 3000), static_cast<std::int32_t>(r() % 900000),
      static_cast<std::int32_t>(r() % 900000));
  if (r() % 50 == 0) call.systemName = "Renamed " + std::to_string(node);
  return call;
}

/// 17 March to 2 June 1998.
ExportPeriod Spring() {
  ExportPeriod spring;
  spring.hasFrom = spring.hasTo = true;
  spring.from = Date{17, 3, 1998};
  spring.to = Date{2, 6, 1998};
  return spring;
}

class CallsExportRunTest : public ScreenTest {
 protected:
  /// The export's status; *csv gets what it wrote, *err its standard error.
  int Export(ExportKind kind, std::string* csv, std::string* err, const ExportPeriod& period = {},
             CsvStyle style = CsvStyle::kPoint) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    testing::internal::CaptureStderr();
    const int status = RunCallsExport(kind, period, out, style);
    *err = testing::internal::GetCapturedStderr();
    std::fclose(out);
    csv->assign(buffer, size);
    std::free(buffer);
    return status;
  }
  /// The settings up to the cost of start units (0 when not given).
  std::string Config(std::string_view version = "1.200 ml",
                     std::string_view startUnits = "") const {
    std::string text = "DIALFEE Configuration File, Version " + std::string(version) + "\r\n";
    text += std::string(47, '-') + "\r\n";
    text += std::string("Path for OUTBOUND.HIS").append(15, ' ') + "=> .\\\r\n";
    if (!startUnits.empty()) {
      text += std::string("Path and name of FD log file").append(8, ' ') + "=> FD.LOG\r\n";
      text += std::string("Cost of Start Units").append(17, ' ') + "=> " + std::string(startUnits) +
              "\r\n";
    }
    return text;
  }
  /// The settings, the table of WorkerTestTable and calls as the history.
  void WriteWorkerTestFiles(const std::vector<HistoryRecord>& calls) {
    dir->Write("DIALFEE.CFG", Config("1.200 ml", "0.25"));
    dir->Write("DIALFEE.SET", fixtures::CostTableBytes(WorkerTestTable()));
    dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(calls));
  }
};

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

/// A table of two systems and a history whose first record calls a third one, which the
/// table lacks; the dates are not in order.
class CallsExportPassTest : public CallsExportRunTest {
 protected:
  void SetUp() override {
    CallsExportRunTest::SetUp();
    dir->Write("DIALFEE.CFG", Config("1.200 ml", "0.25"));
    dir->Write("DIALFEE.SET", fixtures::CostTableBytes({fixtures::System("2:236/100.0", 2, 1),
                                                        fixtures::System("2:236/200.0", 4, 2)}));
    dir->Write("OUTBOUND.HIS",
               fixtures::HistoryBytes({fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 300, 590),
                                       fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 100, 30),
                                       fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 200, 60),
                                       fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 200, 60),
                                       fixtures::Call(6, 3, 1998, 12, 0, 2, 236, 300, 30),
                                       fixtures::Call(4, 3, 1998, 12, 0, 2, 236, 100, 90)}));
  }
};

// The settings leave no day and no negotiation time: every call is a night call. 2:236/300
// is missing and priced at the rates of the call before it (0 for the first record, 2.00 a
// minute at night for its second call). Every call costs a start unit of 0.25.

TEST_F(CallsExportPassTest, SystemsAreRankedByChargeAndTheFirstRecordCountsButIsNoCall) {
  std::string csv, err;
  ASSERT_EQ(Export(ExportKind::kSystems, &csv, &err), 0) << err;
  EXPECT_EQ(csv,
            "address,system,calls,minutes,charge,missing,start_units,total\r\n"
            "2:236/200.0,System 200,2,2.00,4,no,0.5,4.5\r\n"
            "2:236/100.0,System 100,2,2.00,2,no,0.5,2.5\r\n"
            "2:236/300.0,System 300,1,10.33,1,yes,0.25,1.25\r\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(dir->Read("DIALFEE.SET").size(), 3 * kCostRecordSize);
}

TEST_F(CallsExportRunTest, SystemsOfEqualChargeFollowTheirAddresses) {
  // Forty systems of the same rates called for the same time, in an order of their own; the
  // first record calls a system that the table prices at 0, so it comes last.
  std::vector<CostRecord> table = {fixtures::System("2:236/999.0", 0, 0)};
  std::vector<HistoryRecord> calls = {fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 999, 60)};
  std::string rows;
  for (int i = 0; i < 40; ++i) {
    const int node = 1 + (i * 17) % 40;  // 1, 18, 35, 12, ...: every node of 1 to 40 once
    table.push_back(fixtures::System("2:236/" + std::to_string(node) + ".0", 1, 1));
    calls.push_back(
        fixtures::Call(5, 3, 1998, 12, 0, 2, 236, static_cast<std::uint16_t>(node), 60));
  }
  for (int node = 1; node <= 40; ++node) {
    rows += "2:236/" + std::to_string(node) + ".0,System " + std::to_string(node) +
            ",1,1.00,1,no,0,1\r\n";
  }
  rows += "2:236/999.0,System 999,0,1.00,0,no,0,0\r\n";
  dir->Write("DIALFEE.CFG", Config());
  dir->Write("DIALFEE.SET", fixtures::CostTableBytes(table));
  dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(calls));
  std::string csv, err;
  ASSERT_EQ(Export(ExportKind::kSystems, &csv, &err), 0) << err;
  EXPECT_EQ(csv, std::string(ExportHeader(ExportKind::kSystems)) + rows);
}

TEST_F(CallsExportPassTest, CallsHaveARowForEveryRecord) {
  std::string csv, err;
  ASSERT_EQ(Export(ExportKind::kCalls, &csv, &err), 0) << err;
  EXPECT_EQ(csv,
            "date,time,address,system,seconds,period,rate,charge,sent,received,missing,call\r\n"
            "1998-03-05,12:00,2:236/300.0,System 300,590,night,0,0,100000,250000,yes,no\r\n"
            "1998-03-05,12:00,2:236/100.0,System 100,30,night,1,0.5,100000,250000,no,yes\r\n"
            "1998-03-05,12:00,2:236/200.0,System 200,60,night,2,2,100000,250000,no,yes\r\n"
            "1998-03-05,12:00,2:236/200.0,System 200,60,night,2,2,100000,250000,no,yes\r\n"
            "1998-03-06,12:00,2:236/300.0,System 300,30,night,2,1,100000,250000,yes,yes\r\n"
            "1998-03-04,12:00,2:236/100.0,System 100,90,night,1,1.5,100000,250000,no,yes\r\n");
}

TEST_F(CallsExportRunTest, RowsWrittenInBlocksToAFileAreThoseOfTheStream) {
  // Rows of several blocks, written to a file by its descriptor after the header the
  // stream holds, in both styles (one header longer by the byte-order mark): the same bytes
  // as the rows written into a stream in memory, which has no descriptor.
  std::vector<HistoryRecord> calls;
  for (int i = 0; i < 6000; ++i) {
    calls.push_back(fixtures::Call(1 + i / 400, 3, 1998, (i / 60) % 24, i % 60, 2, 236,
                                   static_cast<std::uint16_t>(1 + i % 37),
                                   static_cast<std::uint16_t>(i % 900), i * 7, i * 13));
  }
  dir->Write("DIALFEE.CFG", Config());
  dir->Write("DIALFEE.SET", fixtures::CostTableBytes({fixtures::System("2:236/1.0", 2, 1)}));
  dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(calls));
  for (const CsvStyle style : {CsvStyle::kPoint, CsvStyle::kDecimalComma}) {
    std::string inMemory, err;
    ASSERT_EQ(Export(ExportKind::kCalls, &inMemory, &err, {}, style), 0) << err;
    ASSERT_GT(inMemory.size(), std::size_t{400000});
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(RunCallsExport(ExportKind::kCalls, {}, file, style), 0);
    std::rewind(file);
    std::string written;
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
      written.append(block, n);
    std::fclose(file);
    EXPECT_EQ(written.size(), inMemory.size());
    EXPECT_TRUE(written == inMemory);
    std::size_t rows = 0;
    for (const char c : written) rows += c == '\n' ? 1 : 0;
    EXPECT_EQ(rows, calls.size() + 1);
  }
}

TEST_F(CallsExportPassTest, DaysSumTheRecordsOfEachDateInDateOrder) {
  std::string csv, err;
  ASSERT_EQ(Export(ExportKind::kDays, &csv, &err), 0) << err;
  EXPECT_EQ(csv,
            "date,calls,day_seconds,night_seconds,day_charge,night_charge,sent,received,"
            "start_units,total\r\n"
            "1998-03-04,1,0,90,0,1.5,100000,250000,0.25,1.75\r\n"
            "1998-03-05,3,0,740,0,4.5,400000,1000000,0.75,5.25\r\n"
            "1998-03-06,1,0,30,0,1,100000,250000,0.25,1.25\r\n");
}

TEST_F(CallsExportPassTest, DecimalCommaExportsStartWithTheMarkAndUseSemicolons) {
  struct Case {
    ExportKind kind;
    std::string csv;
  } cases[] = {
      {ExportKind::kSystems,
       "\xEF\xBB\xBF"
       "address;system;calls;minutes;charge;missing;start_units;total\r\n"
       "2:236/200.0;System 200;2;2,00;4;no;0,5;4,5\r\n"
       "2:236/100.0;System 100;2;2,00;2;no;0,5;2,5\r\n"
       "2:236/300.0;System 300;1;10,33;1;yes;0,25;1,25\r\n"},
      {ExportKind::kDays,
       "\xEF\xBB\xBF"
       "date;calls;day_seconds;night_seconds;day_charge;night_charge;sent;received;start_units;"
       "total\r\n"
       "1998-03-04;1;0;90;0;1,5;100000;250000;0,25;1,75\r\n"
       "1998-03-05;3;0;740;0;4,5;400000;1000000;0,75;5,25\r\n"
       "1998-03-06;1;0;30;0;1;100000;250000;0,25;1,25\r\n"},
  };
  for (const Case& c : cases) {
    std::string csv, err;
    ASSERT_EQ(Export(c.kind, &csv, &err, {}, CsvStyle::kDecimalComma), 0) << err;
    EXPECT_EQ(csv, c.csv);
  }
  std::string csv, err;
  ASSERT_EQ(Export(ExportKind::kCalls, &csv, &err, {}, CsvStyle::kDecimalComma), 0) << err;
  const std::string start =
      "\xEF\xBB\xBF"
      "date;time;address;system;seconds;period;rate;charge;sent;received;missing;call\r\n"
      "1998-03-05;12:00;2:236/300.0;System 300;590;night;0;0;100000;250000;yes;no\r\n"
      "1998-03-05;12:00;2:236/100.0;System 100;30;night;1;0,5;100000;250000;no;yes\r\n";
  EXPECT_EQ(csv.substr(0, start.size()), start);
}

TEST_F(CallsExportPassTest, APeriodChoosesRowsButPricesAsTheWholePass) {
  struct Case {
    const char* name;
    ExportPeriod period;
    ExportKind kind;
    std::string rows;  ///< after the header
  } cases[] = {
      {"from 6 March: the call of a missing system keeps the rate of the call before",
       {true, false, {6, 3, 1998}, {}},
       ExportKind::kCalls,
       "1998-03-06,12:00,2:236/300.0,System 300,30,night,2,1,100000,250000,yes,yes\r\n"},
      {"to 4 March",
       {false, true, {}, {4, 3, 1998}},
       ExportKind::kDays,
       "1998-03-04,1,0,90,0,1.5,100000,250000,0.25,1.75\r\n"},
      {"5 March only: the first record is in it",
       {true, true, {5, 3, 1998}, {5, 3, 1998}},
       ExportKind::kSystems,
       "2:236/200.0,System 200,2,2.00,4,no,0.5,4.5\r\n"
       "2:236/100.0,System 100,1,0.50,0.5,no,0.25,0.75\r\n"
       "2:236/300.0,System 300,0,9.83,0,yes,0,0\r\n"},
      {"a month without calls", {true, true, {1, 4, 1998}, {30, 4, 1998}}, ExportKind::kDays, ""},
  };
  for (const Case& c : cases) {
    std::string csv, err;
    ASSERT_EQ(Export(c.kind, &csv, &err, c.period), 0) << c.name << ": " << err;
    EXPECT_EQ(csv, std::string(ExportHeader(c.kind)) + c.rows) << c.name;
  }
}

}  // namespace

// A history of a few thousand records a part, large enough to be priced on worker threads
// where the run may use two processors or more: the exports are those of the pass on one
// thread, byte for byte. A tenth of the systems are missing from the table (the first
// record's too), a system's records name it differently, calls fall by day and by night.
TEST_F(CallsExportRunTest, SystemsAndDaysOnWorkerThreadsAreThoseOfOneThread) {
  std::vector<HistoryRecord> calls;
  std::mt19937 random(7);
  for (int i = 0; i < 40000; ++i) {
    const auto node = static_cast<std::uint16_t>(i == 0 ? 3 : 1 + random() % 300);
    calls.push_back(WorkerTestCall(i, node, &random));
  }
  WriteWorkerTestFiles(calls);
  const ExportPeriod spring = Spring();
  const struct Case {
    ExportKind kind;
    ExportPeriod period;
    CsvStyle style;
  } cases[] = {
      {ExportKind::kSystems, {}, CsvStyle::kPoint},
      {ExportKind::kDays, {}, CsvStyle::kPoint},
      {ExportKind::kSystems, spring, CsvStyle::kDecimalComma},
      {ExportKind::kDays, spring, CsvStyle::kDecimalComma},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind == ExportKind::kSystems ? "systems" : "days");
    std::string one, parts, err;
    OnOneProcessor([&] { ASSERT_EQ(Export(c.kind, &one, &err, c.period, c.style), 0) << err; });
    ASSERT_EQ(Export(c.kind, &parts, &err, c.period, c.style), 0) << err;
    EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 60);
    EXPECT_EQ(parts, one);
  }
}

namespace {

/// The export's status; *csv gets what it wrote to a file, as the rows of --calls from the
/// pass in parts go straight to the output's descriptor.
int ExportToFile(ExportKind kind, const ExportPeriod& period, CsvStyle style, std::string* csv) {
  std::FILE* out = std::tmpfile();
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return -1;
  const int status = RunCallsExport(kind, period, out, style);
  std::fflush(out);
  std::rewind(out);
  csv->clear();
  char block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, out)) > 0;) csv->append(block, n);
  std::fclose(out);
  return status;
}

/// ExportToFile through a pipe, which the output is written to as the texts stand.
int ExportToPipe(ExportKind kind, const ExportPeriod& period, CsvStyle style, std::string* csv) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  csv->clear();
  std::thread reader([&] {
    char block[65536];
    for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) {
      csv->append(block, static_cast<std::size_t>(n));
    }
  });
  std::FILE* out = fdopen(ends[1], "w");
  const int status = RunCallsExport(kind, period, out, style);
  std::fclose(out);
  reader.join();
  close(ends[0]);
  return status;
}

}  // namespace

// The rows of --calls made on worker threads (where the run may use three processors or
// more), in parts of 1,024 records, are those of the pass on one thread, byte for byte:
// missing systems as the first record, around the parts' edges and through a whole part
// (their charges come from the parts before), systems renamed, rows at the limits of their
// fields, a part of rows too long for the room a worker keeps for them, a period and
// decimal commas.
TEST_F(CallsExportRunTest, CallsOnWorkerThreadsAreThoseOfOneThread) {
  std::vector<HistoryRecord> calls;
  std::mt19937 random(11);
  constexpr int kRecords = 40000;
  for (int i = 0; i < kRecords; ++i) {
    auto node = static_cast<std::uint16_t>(1 + random() % 300);
    // Missing: the first record, records around the first parts' edges, a whole part.
    const int inPart = i % 1024;
    if (i == 0 || (i < 3 * 1024 && (inPart < 6 || inPart > 1019)) ||
        (i >= 5 * 1024 && i < 6 * 1024 + 3)) {
      node = static_cast<std::uint16_t>(3 + 10 * (random() % 30));
    }
    HistoryRecord call = WorkerTestCall(i, node, &random);
    // A part of long names: more characters than a worker keeps room for.
    if (i >= 8 * 1024 && i < 9 * 1024) call.systemName = std::string(30, '\x82');
    if (i % 997 == 0) {
      // The limits of the fields.
      call.systemName = std::string("\"Quoted\", \x82\x8A\x94 and more text \"") + "\xE1\xFE";
      call.secondsOnline = 65535;
      call.sentBytes = std::numeric_limits<std::int32_t>::max();
      call.receivedBytes = std::numeric_limits<std::int32_t>::min();
      call.hour = static_cast<std::uint16_t>(i % 2 == 0 ? 23 : 65535);
      call.minute = static_cast<std::uint16_t>(i % 2 == 0 ? 59 : 100);
      call.point = 65535;
    }
    calls.push_back(call);
  }
  WriteWorkerTestFiles(calls);
  const ExportPeriod spring = Spring();
  ExportPeriod fromFeb;
  fromFeb.hasFrom = true;
  fromFeb.from = Date{2, 2, 1998};
  const struct Case {
    const char* name;
    ExportPeriod period;
    CsvStyle style;
  } cases[] = {
      {"every record", {}, CsvStyle::kPoint},
      {"decimal commas", {}, CsvStyle::kDecimalComma},
      {"a period", spring, CsvStyle::kPoint},
      {"from February, decimal commas", fromFeb, CsvStyle::kDecimalComma},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string one, parts;
    OnOneProcessor(
        [&] { ASSERT_EQ(ExportToFile(ExportKind::kCalls, c.period, c.style, &one), 0); });
    std::string piped;
    ASSERT_EQ(ExportToPipe(ExportKind::kCalls, c.period, c.style, &piped), 0);
    EXPECT_TRUE(piped == one);
    ASSERT_EQ(ExportToFile(ExportKind::kCalls, c.period, c.style, &parts), 0);
    EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 5000);
    // The first record's row: missing, and no call.
    if (!c.period.hasFrom) {
      const std::string end = c.style == CsvStyle::kPoint ? ",yes,no\r\n" : ";yes;no\r\n";
      EXPECT_NE(one.find(end), std::string::npos);
    }
    EXPECT_EQ(parts.size(), one.size());
    EXPECT_TRUE(parts == one);  // whole: a difference would be shown as a megabyte each
    if (parts != one) {
      const auto at = std::mismatch(one.begin(), one.end(), parts.begin(), parts.end());
      const auto from = static_cast<std::size_t>(at.first - one.begin());
      const std::size_t start =
          one.rfind('\n', from) == std::string::npos ? 0 : one.rfind('\n', from);
      ADD_FAILURE() << "first difference after " << from << ":\n"
                    << one.substr(start, 300) << "\nagainst\n"
                    << parts.substr(start, 300);
    }
  }
}
