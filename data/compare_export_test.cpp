// The comparison of tariff tables: its rows per system, least and cheapest, the row "all",
// the lines for tables that lack systems, the files it refuses before writing anything, and
// --table.
#include "data/compare_export.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/block_reader.h"
#include "costtable/cost_table.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

/// The history and DIALFEE.SET of the exports' own tests: 2:236/300 is missing from the
/// table, its first record is priced at 0 and its later call at the 2.00 of the call
/// before. Every call is a night call; a start unit costs 0.25.
class CompareExportTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::string config = "DIALFEE Configuration File, Version 1.200 ml\r\n";
    config += std::string(47, '-') + "\r\n";
    // Each key is padded to 36 characters, so that "=>" stands in one column: 21 + 15 here, 28 + 8
    // and 19 + 17 below.
    config += std::string("Path for OUTBOUND.HIS").append(15, ' ') + "=> .\\\r\n";
    config += std::string("Path and name of FD log file").append(8, ' ') + "=> FD.LOG\r\n";
    config += std::string("Cost of Start Units").append(17, ' ') + "=> 0.25\r\n";
    dir->Write("DIALFEE.CFG", config);
    dir->Write("DIALFEE.SET", table);
    // The first record is not counted as a call, yet its seconds are: 2:236/300 shows 1 call and
    // (590 + 30) / 60 = 10.33 minutes. The order matters, since a system that a table lacks takes
    // the rate of the record before it; moving a line changes the expected charges. The last call
    // is dated before the others, so a period has to go by the date and not by the place in the
    // file.
    dir->Write("OUTBOUND.HIS",
               fixtures::HistoryBytes({fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 300, 590),
                                       fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 100, 30),
                                       fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 200, 60),
                                       fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 200, 60),
                                       fixtures::Call(6, 3, 1998, 12, 0, 2, 236, 300, 30),
                                       fixtures::Call(4, 3, 1998, 12, 0, 2, 236, 100, 90)}));
    // A table that lacks 2:236/200 (whose calls it prices at the 0.5 of 2:236/100 before
    // them) and a CSV that holds every system.
    dir->Write("other.set", fixtures::CostTableBytes({fixtures::System("2:236/100.0", 2, 0.5),
                                                      fixtures::System("2:236/300.0", 3, 3)}));
    // Under the night rates the three systems cost 2 * 1 = 2, 2 * 1 = 2 and 620 / 60 * 0.5 =
    // 5.166666667. The day rates differ from them, so a call taken for a day call would show.
    dir->Write("offer.csv",
               "address,day_rate,night_rate\n2:236/100,2,1\n2:236/200,4,1\n2:236/300,0,0.5\n");
  }

  /// The status; *csv gets what went to standard output, *err standard error.
  int Compare(const std::vector<std::string>& files, std::string* csv, std::string* err,
              const ExportPeriod& period = {}, CsvStyle style = CsvStyle::kPoint) {
    return Capture([&](std::FILE* out) { return RunCompareExport(files, period, out, style); }, csv,
                   err);
  }
  int Export(ExportKind kind, const std::string& tableFile, std::string* csv, std::string* err) {
    return Capture(
        [&](std::FILE* out) { return RunCallsExport(kind, {}, out, CsvStyle::kPoint, tableFile); },
        csv, err);
  }
  template <typename Run>
  int Capture(const Run& run, std::string* csv, std::string* err) {
    // open_memstream allocates the buffer and keeps both variables up to date only at a flush or
    // close. So the stream is closed before they are read, and the buffer is the caller's to free
    // afterwards.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    testing::internal::CaptureStderr();
    // The run has to come back here even when the code under test ends the process, or the capture
    // of standard error stays open; CompareThreadsTest::Run wraps its call in ExitStatusOf for
    // that.
    const int status = run(out);
    *err = testing::internal::GetCapturedStderr();
    std::fclose(out);
    csv->assign(buffer, size);
    std::free(buffer);
    return status;
  }

  // Kept as a member so that tests can compare DIALFEE.SET with it after a run, cut it into torn
  // files or write it out as an equal second table. It is 222 bytes long, three 74-byte records
  // for the two systems given.
  const std::string table = fixtures::CostTableBytes(
      {fixtures::System("2:236/100.0", 2, 1), fixtures::System("2:236/200.0", 4, 2)});
};

// A table that lacks a system still shows a charge for it but cannot win the row: for 2:236/200,
// other.set shows 1, and least is the 2 of offer.csv. The row "all" follows the same rule:
// DIALFEE.SET has the lowest sum, 7, but lacks 2:236/300, so offer.csv is named with 9.166666667.
// Its least is the sum of the rows' least, 2 + 1 + 5.166666667 = 8.166666667, which no single
// table reaches.
TEST_F(CompareExportTest, EachTableHasItsColumnAndEachRowItsCheapestHolder) {
  std::string csv, err;
  ASSERT_EQ(Compare({"other.set", "offer.csv"}, &csv, &err), 0) << err;
  EXPECT_EQ(csv,
            "address,system,calls,minutes,DIALFEE.SET,other.set,offer.csv,least,cheapest,missing"
            "\r\n"
            "2:236/200.0,System 200,2,2.00,4,1,2,2,offer.csv,other.set\r\n"
            "2:236/100.0,System 100,2,2.00,2,1,2,1,other.set,\r\n"
            "2:236/300.0,System 300,1,10.33,1,31,5.166666667,5.166666667,offer.csv,DIALFEE.SET\r\n"
            "all,,5,14.33,7,33,9.166666667,8.166666667,offer.csv,DIALFEE.SET;other.set\r\n");
  // The count in brackets leaves out the first record, so 2:236/300 stands for 1 call although the
  // history holds two records of it.
  EXPECT_EQ(err,
            "dialfee: DIALFEE.SET lacks 1 of the 3 called systems (1 call); their calls are "
            "priced at the rate of the call before, as the report does\n"
            "dialfee: other.set lacks 1 of the 3 called systems (2 calls); their calls are "
            "priced at the rate of the call before, as the report does\n");
  EXPECT_EQ(dir->Read("DIALFEE.SET"), table);
}

// When no table holds a system, its least and cheapest are empty and it adds nothing to the least
// of "all": with copy.set that is 4 + 2 = 6 beside sums of 7. In the period of 6 March the 30
// seconds to 2:236/300 cost 0.5 * 2 = 1 under DIALFEE.SET, a rate taken from the call of the day
// before, so calls outside the period must still be priced. Without calls no table lacks a system,
// and the first one wins with 0.
TEST_F(CompareExportTest, RowsTheTablesShareOrThatNoneHolds) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    ExportPeriod period;
    CsvStyle style;
    std::string csv;
  } cases[] = {
      {"a copy of DIALFEE.SET: equal charges, the first is the cheapest",
       {"copy.set"},
       {},
       CsvStyle::kPoint,
       "address,system,calls,minutes,DIALFEE.SET,copy.set,least,cheapest,missing\r\n"
       "2:236/200.0,System 200,2,2.00,4,4,4,DIALFEE.SET,\r\n"
       "2:236/100.0,System 100,2,2.00,2,2,2,DIALFEE.SET,\r\n"
       "2:236/300.0,System 300,1,10.33,1,1,,,DIALFEE.SET;copy.set\r\n"
       "all,,5,14.33,7,7,6,,DIALFEE.SET;copy.set\r\n"},
      {"a period: its rows only, priced by the whole pass",
       {"other.set"},
       {true, true, {6, 3, 1998}, {6, 3, 1998}},
       CsvStyle::kPoint,
       "address,system,calls,minutes,DIALFEE.SET,other.set,least,cheapest,missing\r\n"
       "2:236/300.0,System 300,1,0.50,1,1.5,1.5,other.set,DIALFEE.SET\r\n"
       "all,,1,0.50,1,1.5,1.5,other.set,DIALFEE.SET\r\n"},
      {"a name with the separator is quoted; decimal commas",
       {"a;b.csv"},
       {true, true, {4, 3, 1998}, {4, 3, 1998}},
       CsvStyle::kDecimalComma,
       "\xEF\xBB\xBF"
       "address;system;calls;minutes;DIALFEE.SET;\"a;b.csv\";least;cheapest;missing\r\n"
       "2:236/100.0;System 100;1;1,50;1,5;0,75;0,75;\"a;b.csv\";\r\n"
       "all;;1;1,50;1,5;0,75;0,75;\"a;b.csv\";\r\n"},
      {"a period without calls",
       {"other.set"},
       {true, false, {1, 4, 1998}, {}},
       CsvStyle::kPoint,
       "address,system,calls,minutes,DIALFEE.SET,other.set,least,cheapest,missing\r\n"
       "all,,0,0.00,0,0,0,DIALFEE.SET,\r\n"},
  };
  dir->Write("copy.set", table);
  // With ';' as the separator a comma in a number is the decimal comma, so 0,5 is read as 0.5 and
  // the 90 seconds of 4 March cost 0,75. The file's own name holds the separator, which makes its
  // column title and the cheapest field quoted.
  dir->Write("a;b.csv", "address;day_rate;night_rate\n2:236/100;1;0,5\n2:236/200;1;0,5\n");
  for (const Case& c : cases) {
    std::string csv, err;
    ASSERT_EQ(Compare(c.files, &csv, &err, c.period, c.style), 0) << c.name << ": " << err;
    EXPECT_EQ(csv, c.csv) << c.name;
  }
}

TEST_F(CompareExportTest, ABadFileStopsItBeforeAnythingIsWritten) {
  // 222 - 3 = 219 bytes, which leaves the third record three bytes short.
  dir->Write("torn.set", table.substr(0, table.size() - 3));
  dir->Write("empty.set", "");
  dir->Write("bad.csv", "address,day_rate,night_rate\n2:236/100,1,cheap\n2:236/200,1,1\n");
  struct Case {
    std::vector<std::string> files;
    std::string err;  ///< "@" stands for the folder
  } cases[] = {
      {{"offer.csv", "gone.set"}, "dialfee: @/gone.set: no such file\n"},
      {{"torn.set"}, "dialfee: torn.set: 219 bytes is not a whole number of 74-byte records\n"},
      {{"empty.set"}, "dialfee: empty.set: is empty\n"},
      {{"bad.csv", "torn.set"},
       "dialfee: bad.csv:2: night_rate 'cheap' is not a number\n"
       "dialfee: torn.set: 219 bytes is not a whole number of 74-byte records\n"},
  };
  // The case with gone.set names a good file first: reading that one must not put a header or a
  // row on standard output before the later file is refused.
  for (const Case& c : cases) {
    std::string csv, err;
    EXPECT_EQ(Compare(c.files, &csv, &err), 1) << c.files[0];
    EXPECT_EQ(csv, "") << c.files[0];
    std::string expected = c.err;
    // The folder is known only at run time, so it is put in here. Only the message for the file
    // that does not exist shows a path; the others name the file as it was given.
    for (std::size_t at; (at = expected.find('@')) != std::string::npos;) {
      expected.replace(at, 1, dir->path());
    }
    EXPECT_EQ(err, expected);
    EXPECT_EQ(dir->Read("DIALFEE.SET"), table);
  }
  // The same refusals for an export under --table.
  std::string csv, err;
  EXPECT_EQ(Export(ExportKind::kDays, "torn.set", &csv, &err), 1);
  EXPECT_EQ(csv, "");
  EXPECT_EQ(err, "dialfee: torn.set: 219 bytes is not a whole number of 74-byte records\n");
}

// The sizes are 6 * 102 - 1 = 611 and 3 * 74 + 1 = 223 bytes. Both files are checked before the
// pricing starts, so the refusal is an ordinary return of 1 with one line, not the runtime error
// that a read failing during the pass gives.
TEST_F(CompareExportTest, AHistoryOrTableThatWouldEndThePassStopsItFirst) {
  const std::string history = dir->Read("OUTBOUND.HIS");
  struct Case {
    const char* file;
    std::string bytes;
    std::string err;  ///< after "dialfee: " and the folder
  } cases[] = {
      {"OUTBOUND.HIS", history.substr(0, history.size() - 1),
       "/OUTBOUND.HIS: 611 bytes is not a whole number of 102-byte records\n"},
      {"OUTBOUND.HIS", "", "/OUTBOUND.HIS: is empty\n"},
      {"DIALFEE.SET", table + "x",
       "/DIALFEE.SET: 223 bytes is not a whole number of 74-byte records\n"},
  };
  for (const Case& c : cases) {
    const std::string before = dir->Read(c.file);
    dir->Write(c.file, c.bytes);
    // Kinds 0 to 2 are cast to ExportKind and 3 is the comparison. Kind 1 prices under offer.csv,
    // which shows that a bad DIALFEE.SET is refused even when another table sets the prices.
    for (int kind = 0; kind < 4; ++kind) {
      std::string csv, err;
      const int status = kind == 3 ? Compare({"offer.csv"}, &csv, &err)
                                   : Export(static_cast<ExportKind>(kind),
                                            kind == 1 ? "offer.csv" : "", &csv, &err);
      EXPECT_EQ(status, 1) << c.err;
      EXPECT_EQ(csv, "") << c.err;
      EXPECT_EQ(err, "dialfee: " + dir->path() + c.err);
    }
    // The next case expects the other file to be the only bad one, so the good bytes go back
    // first.
    dir->Write(c.file, before);
  }
}

// --table: the export's rows as the comparison's column of that table.
TEST_F(CompareExportTest, AnExportUnderATableIsThatTablesColumn) {
  // The missing column speaks of the table in use: 2:236/200 is "yes" under other.set, while
  // 2:236/300, which DIALFEE.SET lacks, is "no". The row order changes too, with the 31 of
  // 2:236/300 now on top. Start units are 0.25 for each counted call, so 2:236/300 gets 0.25 for
  // its two records.
  std::string csv, err;
  ASSERT_EQ(Export(ExportKind::kSystems, "other.set", &csv, &err), 0) << err;
  EXPECT_EQ(csv,
            "address,system,calls,minutes,charge,missing,start_units,total\r\n"
            "2:236/300.0,System 300,1,10.33,31,no,0.25,31.25\r\n"
            "2:236/100.0,System 100,2,2.00,1,no,0.5,1.5\r\n"
            "2:236/200.0,System 200,2,2.00,1,yes,0.5,1.5\r\n");
  // The first record is priced like the rest, 590 / 60 * 0.5 = 4.916666667, though its call column
  // says "no".
  ASSERT_EQ(Export(ExportKind::kCalls, "offer.csv", &csv, &err), 0) << err;
  EXPECT_EQ(csv,
            "date,time,address,system,seconds,period,rate,charge,sent,received,missing,call\r\n"
            "1998-03-05,12:00,2:236/300.0,System 300,590,night,0.5,4.916666667,100000,250000,"
            "no,no\r\n"
            "1998-03-05,12:00,2:236/100.0,System 100,30,night,1,0.5,100000,250000,no,yes\r\n"
            "1998-03-05,12:00,2:236/200.0,System 200,60,night,1,1,100000,250000,no,yes\r\n"
            "1998-03-05,12:00,2:236/200.0,System 200,60,night,1,1,100000,250000,no,yes\r\n"
            "1998-03-06,12:00,2:236/300.0,System 300,30,night,0.5,0.25,100000,250000,no,yes\r\n"
            "1998-03-04,12:00,2:236/100.0,System 100,90,night,1,1.5,100000,250000,no,yes\r\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(dir->Read("DIALFEE.SET"), table);
}

// Least and cheapest go by the charges as the columns show them: a table whose sum lies below
// another's only past the ninth decimal is not the cheaper one. (The rates are held as 6-byte
// reals: the higher one is 1 + 2^-35.)
TEST_F(CompareExportTest, TheCheapestIsFoundByTheChargesShown) {
  // 6 + 12 = 18 seconds are 0.3 minutes. At the rate 1 + 2^-35 the charge is about 0.3 + 8.7e-12,
  // which nine decimals show as 0.3. The two tables therefore tie, and above.set wins as the first
  // named although its sum is higher. DIALFEE.SET shows 0 but lacks the system, so it does not
  // count.
  dir->Write("OUTBOUND.HIS",
             fixtures::HistoryBytes({fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 500, 6),
                                     fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 500, 12)}));
  dir->Write("above.set", fixtures::CostTableBytes(
                              {fixtures::System("2:236/500.0", 1, 1 + std::ldexp(1.0, -35))}));
  dir->Write("below.set", fixtures::CostTableBytes({fixtures::System("2:236/500.0", 1, 1)}));
  std::string csv, err;
  ASSERT_EQ(Compare({"above.set", "below.set"}, &csv, &err), 0) << err;
  EXPECT_EQ(
      csv,
      "address,system,calls,minutes,DIALFEE.SET,above.set,below.set,least,cheapest,missing\r\n"
      "2:236/500.0,System 500,1,0.30,0,0.3,0.3,0.3,above.set,DIALFEE.SET\r\n"
      "all,,1,0.30,0,0.3,0.3,0.3,above.set,DIALFEE.SET\r\n");
}

/// What one comparison gave: its status (the exit status when it ended the process), its
/// standard output and standard error.
struct Outcome {
  // Below any exit status, so an outcome that was never filled in equals no finished run.
  int status = -1;
  std::string csv;
  std::string err;
  // Compares status, standard output and standard error together, so one EXPECT_EQ covers all that
  // a run gave.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

/// A history of many calls over a few weeks, day and night, to 40 systems and some of their
/// points, spread over several blocks of the readers; tables that lack some of the systems,
/// one of them from the first call on.
class CompareThreadsTest : public CompareExportTest {
 protected:
  void SetUp() override {
    CompareExportTest::SetUp();
    std::vector<HistoryRecord> calls;
    // A fixed seed and unsigned arithmetic that wraps at 2^32 give the same numbers in each run;
    // the upper half of the state is used. The tests compare one run's bytes with another's, so no
    // expected charge depends on this history.
    std::uint32_t state = 30;
    const auto next = [&state](std::uint32_t n) {
      state = state * 1103515245u + 12345u;
      return (state >> 16) % n;
    };
    for (int i = 0; i < 4000; ++i) {
      // 150 calls a day take the 4000 calls from 1 to 27 March, so the periods used below, 10 to
      // 20 March and from 25 March on, begin and end inside the history.
      const int day = 1 + i / 150;
      HistoryRecord call = fixtures::Call(day > 28 ? day - 28 : day, day > 28 ? 4 : 3, 1998,
                                          static_cast<int>(next(24)), static_cast<int>(next(60)), 2,
                                          236, static_cast<std::uint16_t>(1 + next(40)),
                                          static_cast<std::uint16_t>(next(900)));
      call.point = static_cast<std::uint16_t>(next(8) == 0 ? 1 : 0);
      calls.push_back(call);
    }
    // The first record has no call before it whose rate it could take, so a thread that starts
    // with a table lacking it must treat it just as the report's pass does.
    calls[0].node = 39;  // which most.set lacks
    calls[0].point = 0;
    dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(calls));
    std::vector<CostRecord> most;
    std::string odd = "address,day_rate,night_rate\n";
    for (int node = 1; node <= 40; ++node) {
      const std::string key = "2:236/" + std::to_string(node);
      // most.set holds the nodes 1 to 34 and odd.csv the odd ones up to 39, so 36, 38 and 40 are
      // in neither. For node 3 the CSV line is "2:236/3,0.210000,0.2".
      if (node < 35) most.push_back(fixtures::System(key + ".0", node * 0.1, node * 0.03));
      if (node % 2 == 1) odd += key + "," + std::to_string(node * 0.07) + ",0.2\n";
    }
    most.push_back(fixtures::System("2:236/7.1", 5, 5));
    dir->Write("most.set", fixtures::CostTableBytes(most));
    dir->Write("odd.csv", odd);
    dir->Write("one.set", fixtures::CostRecordBytes(fixtures::System("2:236/4.0", 0.6, 0.2)));
    dir->Write("one.csv", "address,day_rate,night_rate\n2:236/9,1.5,0.1\n");
    // The same bytes as DIALFEE.SET. Both hold only 2:236/100 and 2:236/200, so they lack every
    // system of the 4000 calls.
    dir->Write("copy.set", table);
  }

  Outcome Run(const std::vector<std::string>& files, int threads, const ExportPeriod& period = {},
              CsvStyle style = CsvStyle::kPoint) {
    Outcome outcome;
    Capture(
        [&](std::FILE* out) {
          // A failed read ends the process instead of returning. ExitStatusOf then gives that
          // status, 0 or more; otherwise it is below 0 and the returned value counts.
          int returned = -1;
          const int exited = ExitStatusOf(
              [&] { returned = RunCompareExport(files, period, out, style, threads); });
          outcome.status = exited >= 0 ? exited : returned;
          return outcome.status;
        },
        &outcome.csv, &outcome.err);
    return outcome;
  }

  /// Whether descriptor fd reads the history.
  bool ReadsHistory(int fd) {
    // Device and inode together identify a file, whatever descriptor or path it was opened by. The
    // path is relative, so the test's folder must be the current one.
    struct stat file {
    }, history{};
    return fstat(fd, &file) == 0 && stat("OUTBOUND.HIS", &history) == 0 &&
           file.st_ino == history.st_ino && file.st_dev == history.st_dev;
  }
};

// However many threads price the tables beside the report's pass, the bytes are those of the
// pass pricing them all itself.
TEST_F(CompareThreadsTest, AnyNumberOfThreadsGivesTheBytesOfOne) {
  const std::string small =
      fixtures::HistoryBytes({fixtures::Call(5, 3, 1998, 12, 0, 2, 236, 300, 590),
                              fixtures::Call(5, 3, 1998, 20, 0, 2, 236, 100, 30),
                              fixtures::Call(6, 3, 1998, 9, 0, 2, 236, 200, 60),
                              fixtures::Call(7, 3, 1998, 12, 0, 2, 236, 300, 30)});
  const std::string first = small.substr(0, kHistoryRecordSize);
  struct Case {
    const char* name;
    // A case's history stays on disk for the cases after it, so those that leave this empty have
    // to come before the first that sets it.
    std::string history;  ///< empty: the fixture's many calls
    std::vector<std::string> files;
    ExportPeriod period;
    CsvStyle style;
  } cases[] = {
      {"many calls, three tables", "", {"most.set", "odd.csv", "copy.set"}, {}, CsvStyle::kPoint},
      {"many calls, more tables than threads",
       "",
       {"most.set", "odd.csv", "one.set", "one.csv", "copy.set"},
       {},
       CsvStyle::kPoint},
      {"many calls, a period",
       "",
       {"most.set", "odd.csv", "one.set"},
       {true, true, {10, 3, 1998}, {20, 3, 1998}},
       CsvStyle::kPoint},
      {"many calls, from a date on, decimal commas",
       "",
       {"odd.csv", "most.set"},
       {true, false, {25, 3, 1998}, {}},
       CsvStyle::kDecimalComma},
      {"tables of one record", "", {"one.set", "one.csv"}, {}, CsvStyle::kPoint},
      {"a first call that no table holds",
       small,
       {"other.set", "offer.csv", "one.set"},
       {},
       CsvStyle::kPoint},
      {"the first record only", first, {"other.set", "offer.csv"}, {}, CsvStyle::kPoint},
      {"a period before every call",
       small,
       {"other.set", "offer.csv"},
       {false, true, {}, {1, 1, 1990}},
       CsvStyle::kPoint},
  };
  for (const Case& c : cases) {
    if (!c.history.empty()) dir->Write("OUTBOUND.HIS", c.history);
    // With 0 threads the report's pass prices the tables itself; this is the outcome the others
    // are measured against.
    const Outcome one = Run(c.files, 0, c.period, c.style);
    ASSERT_EQ(one.status, 0) << c.name << ": " << one.err;
    // Two runs that failed alike would compare equal, so the reference must first be shown to have
    // reached its last row.
    ASSERT_NE(one.csv.find("\r\nall"), std::string::npos) << c.name;
    // One to three threads have to share out the five tables of the second case, 8 is more than
    // the tables allow, and -1 leaves the number to the processors.
    for (const int threads : {1, 2, 3, 8, -1}) {
      EXPECT_EQ(Run(c.files, threads, c.period, c.style), one) << c.name << ", " << threads;
    }
  }
}

// Each thread reads the history through a descriptor of its own, the report's pass through
// one more; without threads only the pass reads it.
TEST_F(CompareThreadsTest, EachThreadReadsTheHistoryItself) {
  const std::vector<std::string> files = {"most.set", "odd.csv", "one.set"};
  struct Case {
    int threads;
    // One for the report's pass and one for each thread, with no more threads than the three
    // files: 8 threads give 1 + 3 = 4.
    std::size_t readers;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {8, 4}};
  for (const Case& c : cases) {
    // The hook is called from several threads at once, and std::set does not allow that without a
    // lock.
    std::mutex lock;
    std::set<int> descriptors;
    TestOs().files.read = [&](int fd, void* data, std::size_t size) -> ssize_t {
      if (ReadsHistory(fd)) {
        std::lock_guard<std::mutex> held(lock);
        descriptors.insert(fd);
      }
      return ::read(fd, data, size);
    };
    EXPECT_EQ(Run(files, c.threads).status, 0) << c.threads;
    // The hook refers to the lock and the set of this round, which end with it, so it must be gone
    // before the next round.
    TestOs().files.read = nullptr;
    EXPECT_EQ(descriptors.size(), c.readers) << c.threads;
  }
}

// A read that fails, in the report's pass or on a thread beside it, ends the run as the pass
// ends it on its own: the history named, nothing on standard output.
TEST_F(CompareThreadsTest, AFailedReadEndsItAsThePassWould) {
  const std::vector<std::string> files = {"most.set", "odd.csv", "one.set"};
  const std::thread::id pass = std::this_thread::get_id();
  // Seeking by 0 from the current place moves nothing and gives the offset. It is 0 at a
  // descriptor's first read, which passes, and reaches the block size once a whole block is read,
  // so each reader fails after its own first block.
  const auto beyondFirstBlock = [](int fd) {
    return lseek(fd, 0, SEEK_CUR) >= static_cast<off_t>(BlockReader::kBlockSize);
  };
  // Every reader of the history fails from its second block on.
  TestOs().files.read = [&](int fd, void* data, std::size_t size) -> ssize_t {
    if (ReadsHistory(fd) && beyondFirstBlock(fd)) {
      errno = EIO;
      return -1;
    }
    return ::read(fd, data, size);
  };
  const Outcome failed = Run(files, 0);
  EXPECT_EQ(failed.status, 100);
  EXPECT_EQ(failed.csv, "");
  EXPECT_EQ(failed.err,
            "dialfee: " + dir->path() +
                "/OUTBOUND.HIS: cannot be read: Input/output error\nRuntime error 100\n");
  // With threads, several readers fail in one run, yet the message and the runtime error must
  // appear once, as in the run without them.
  for (const int threads : {1, 3}) EXPECT_EQ(Run(files, threads), failed) << threads;

  struct Case {
    const char* name;
    std::function<ssize_t(int fd, void* data, std::size_t size)> read;
    Outcome outcome;
  } cases[] = {
      {"the threads' reads fail",
       [&](int fd, void* data, std::size_t size) -> ssize_t {
         // The test calls the comparison on its own thread, so the thread id tells the pass's
         // reads, which go through, from those of the threads beside it.
         if (std::this_thread::get_id() != pass && ReadsHistory(fd) && beyondFirstBlock(fd)) {
           errno = EIO;
           return -1;
         }
         return ::read(fd, data, size);
       },
       failed},
      {"the threads find fewer records",
       [&](int fd, void* data, std::size_t size) -> ssize_t {
         // A read of 0 bytes means the end of the file. The threads thus see the history stop
         // after its first block, while the pass reads all 4000 * 102 = 408000 bytes; the run must
         // end rather than print charges from part of the calls.
         if (std::this_thread::get_id() != pass && ReadsHistory(fd) && beyondFirstBlock(fd)) {
           return 0;
         }
         return ::read(fd, data, size);
       },
       {100, "",
        "dialfee: " + dir->path() +
            "/OUTBOUND.HIS: ends in a partial record\nRuntime error 100\n"}},
  };
  for (const Case& c : cases) {
    TestOs().files.read = c.read;
    EXPECT_EQ(Run(files, 0).status, 0) << c.name;  // the pass reads on this thread only
    for (const int threads : {1, 3}) EXPECT_EQ(Run(files, threads), c.outcome) << c.name;
  }
  TestOs().files.read = nullptr;
}

// Where no thread can be made, the pass prices the tables itself, with the same bytes. Here
// threads that wait take every stack the address space left has room for.
TEST_F(CompareThreadsTest, WithoutThreadsThePassPricesTheTables) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own memory needs more address space";
#endif
  const std::vector<std::string> files = {"most.set", "odd.csv", "one.set"};
  const Outcome one = Run(files, 0);
  ASSERT_EQ(one.status, 0) << one.err;
  // Done in a child process because the limit covers the whole process and lowers the hard limit
  // too, which an ordinary process cannot raise again. The child returns 3 when the setup fails
  // and 1 when the outcomes differ.
  const int status = InChild([&] {
    int ends[2];
    if (pipe(ends) != 0) return 3;
    // The first number in statm is the size of the address space in pages.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) return 3;
    // The present size and 4 MiB more (4 << 20 = 4194304 bytes).
    const std::uint64_t room =
        pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + (4u << 20);
    const struct rlimit limit { room, room };
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    const auto wait = [](void* end) -> void* {
      char byte;
      // Blocks until the write end of the pipe is closed, when read returns 0; an interrupted read
      // is tried again. Until then the thread keeps its stack.
      while (read(*static_cast<int*>(end), &byte, 1) < 0 && errno == EINTR) {
      }
      return nullptr;
    };
    std::vector<pthread_t> waiting;
    // Goes on until a thread cannot be made. The earlier ones are still waiting, so the
    // comparison's own attempts meet the same shortage.
    for (pthread_t thread; pthread_create(&thread, nullptr, wait, &ends[0]) == 0;) {
      waiting.push_back(thread);
    }
    const bool same = Run(files, 3) == one;
    // Must come before the joins: the threads wait for this end to close, and joining first would
    // never return. The joins in turn must come before the return, as the threads read through
    // ends.
    close(ends[1]);
    for (const pthread_t thread : waiting) pthread_join(thread, nullptr);
    return same ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
