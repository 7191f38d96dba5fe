// The benchmark installation read back with the program's own decoders: the files are what
// the benchmark claims to measure on.
#include "bench/bench_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "costtable/cost_table.h"
#include "mailer/history.h"
#include "mailer/log_scan.h"

namespace {

namespace fs = std::filesystem;

// Reads whole files of freshly written installations and checks them with gtest against the sizes,
// keys and orders that the options dictate. Every test writes its own installation through
// WriteBenchData into the fixture's temporary folder, so the tests share no files and may run in
// any order. Slurp supplies the raw bytes; the other helpers cut them into fixed-size history
// records, cost records keyed by node, or CR LF lines. A file that cannot be opened reads as empty
// text, so a missing file shows up as a wrong count.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A size that is no multiple of the record size fails the test but does not stop it; the division
// then drops the partial record, so the decoder stays within the buffer.
std::vector<HistoryRecord> Records(const std::string& path) {
  const std::string bytes = Slurp(path);
  EXPECT_EQ(bytes.size() % kHistoryRecordSize, 0u) << path;
  std::vector<HistoryRecord> records(bytes.size() / kHistoryRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    DecodeHistoryRecord(
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * kHistoryRecordSize, &records[i]);
  }
  return records;
}

// The count covers the whole file, including the record at index 0 and repeated keys, while the
// map holds neither. For a filled table the count is therefore larger than the map.
std::map<std::string, CostRecord> Table(const std::string& path, std::size_t* count) {
  const std::string bytes = Slurp(path);
  EXPECT_EQ(bytes.size() % kCostRecordSize, 0u) << path;
  std::map<std::string, CostRecord> table;
  *count = bytes.size() / kCostRecordSize;
  for (std::size_t i = 1; i < *count; ++i) {
    CostRecord r;
    DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * kCostRecordSize, &r);
    table.emplace(r.nodeKey.Str(), r);  // the first entry of a key wins, as in a lookup
  }
  return table;
}

/// Lines without their CR LF; false when a line ends otherwise.
std::vector<std::string> Lines(const std::string& path) {
  const std::string text = Slurp(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << path << " ends without CR LF";
    // EXPECT_NE does not leave the function. Without this break, npos + 2 would wrap around to 1
    // and the scan would start over from there.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class BenchDataTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test writes below an empty root_.
  void SetUp() override {
    char pattern[] = "/tmp/bench-data-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    options_.records = 3000;
    options_.systems = 400;
    options_.logLines = 9000;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string root_;
  BenchDataOptions options_;
};

TEST_F(BenchDataTest, HistoryIsAYearOfCallsToKnownSystems) {
  std::string error;
  ASSERT_TRUE(WriteBenchData(options_, root_, &error)) << error;
  const std::vector<HistoryRecord> history = Records(root_ + "/data/OUTBOUND.HIS");
  ASSERT_EQ(history.size(), 3000u);
  // The first record: the last call of the year before, to a system with rates 0.
  EXPECT_EQ(ShortDateText(history[0]), "31/12/1997");
  EXPECT_EQ(NodeKey(history[0]), "2:100/0.0");

  std::size_t fullCount = 0, partialCount = 0;
  const auto full = Table(root_ + "/full/DIALFEE.SET", &fullCount);
  const auto partial = Table(root_ + "/partial/DIALFEE.SET", &partialCount);
  EXPECT_EQ(full.at("2:100/0.0").dayRate, 0);
  EXPECT_EQ(full.at(kBusiestNode + std::string(".0")).dayRate, 0.25);  // not the later copy
  EXPECT_EQ(fullCount, 1 + 1 + 400 + 2u);
  EXPECT_EQ(partialCount, fullCount - 4) << "systems 50, 150, 250 and 350 are left out";

  int night = 0, day = 0, points = 0, unknownToPartial = 0, busiest = 0;
  std::set<std::string> called;
  for (std::size_t i = 1; i < history.size(); ++i) {
    const HistoryRecord& r = history[i];
    ASSERT_EQ(r.year, 1998);
    // The year is left out because the loop has already asserted it to be 1998. Calls within the
    // same minute compare equal, which the check below allows.
    const auto stamp = [](const HistoryRecord& h) {
      return std::make_tuple(h.month, h.day, h.hour, h.minute);
    };
    // Record 0 is dated 31 December of the year before. Without its year that stamp would sort
    // after the January calls, so the comparison starts with the second pair.
    if (i > 1) {
      ASSERT_LE(stamp(history[i - 1]), stamp(r)) << "record " << i;
    }
    // Both bounds are exclusive: a clock value of exactly 800 or 1930 counts as night.
    const int clock = ClockHundredths(r);
    (clock > 800 && clock < 1930 ? day : night)++;
    if (r.point != 0) ++points;
    const std::string key = NodeKey(r);
    called.insert(key);
    EXPECT_TRUE(full.contains(key)) << key;
    if (!partial.contains(key)) ++unknownToPartial;
    if (ShortNodeKey(r) == kBusiestNode) ++busiest;
  }
  EXPECT_GT(night, 2 * day);
  EXPECT_GT(day, 0);
  EXPECT_GT(points, 0);
  EXPECT_GT(called.size(), 200u);
  EXPECT_GT(unknownToPartial, 0);
  EXPECT_GE(busiest, 5) << "Ask node needs five calls";
  EXPECT_EQ(history.back().month, 12);
  EXPECT_EQ(history.back().day, 31);
}

TEST_F(BenchDataTest, LogHoldsEveryKindOfLineAtItsColumns) {
  std::string error;
  ASSERT_TRUE(WriteBenchData(options_, root_, &error)) << error;
  const std::vector<std::string> log = Lines(root_ + "/data/FD.LOG");
  ASSERT_EQ(log.size(), 9000u);
  LogCounts counts;
  int longLines = 0, busy = 0;
  for (const std::string& line : log) {
    CountLogLine(line.substr(0, kLogLineLength), &counts);
    if (line.size() > 255) ++longLines;
    // compare throws std::out_of_range on a line shorter than 12 characters, so this also demands
    // that every line reaches the column where the text starts.
    if (line.compare(12, 4, "BUSY") == 0) ++busy;
  }
  EXPECT_GT(counts.connectedCalls, 500);
  EXPECT_GT(counts.failedCalls, busy);  // no answer and voice besides busy
  EXPECT_GT(busy, 10);
  EXPECT_GT(counts.speedSum / counts.connectedCalls, 9600);
  EXPECT_GT(counts.handshakeFailures, 0);
  EXPECT_GE(longLines, 3);
}

TEST_F(BenchDataTest, PerLineFilesSplitTheInstallation) {
  std::string error;
  ASSERT_TRUE(WriteBenchData(options_, root_, &error)) << error;
  std::size_t records = 0, logLines = 0;
  // The options leave lines at its default of 8. The one-digit numbers let a fixed "0" make the
  // two-digit file names.
  for (int n = 1; n <= 8; ++n) {
    const std::string two = "0" + std::to_string(n);
    const std::vector<HistoryRecord> line = Records(root_ + "/lines/OUTB" + two + ".HIS");
    ASSERT_FALSE(line.empty());
    for (const HistoryRecord& r : line) ASSERT_EQ(r.taskNumber, n);
    records += line.size();
    logLines += Lines(root_ + "/lines/FD" + two + ".LOG").size();
  }
  // Each record carries the number of the file it is in, so the sum shows that the split neither
  // lost nor repeated a record.
  EXPECT_EQ(records, 3000u);
  EXPECT_GE(logLines, 9000u);  // every line's log has the date lines

  const std::vector<std::string> cml = Lines(root_ + "/multiline/DIALFEE.CML");
  ASSERT_EQ(cml.size(), 44u);
  EXPECT_EQ(cml[2], "Logfile for line 1 :..\\lines\\FD01.LOG");
  EXPECT_EQ(cml[11], "Logfile for line 10:n/a");
  EXPECT_EQ(cml[22], "Hisfile for line 1 :..\\lines\\OUTB01.HIS");
  EXPECT_EQ(cml[42], "Number of lines    :8");
  EXPECT_EQ(cml[43], "Fake paths         :..\\fake\\");
  EXPECT_TRUE(fs::is_directory(root_ + "/fake"));
  EXPECT_TRUE(fs::is_directory(root_ + "/mail"));
}

TEST_F(BenchDataTest, RateCsvChangesEveryTableSystemThenAddsNewOnes) {
  std::string error;
  options_.rateRows = 1000;
  ASSERT_TRUE(WriteBenchData(options_, root_, &error)) << error;
  std::size_t count = 0;
  const auto table = Table(root_ + "/rates/DIALFEE.SET", &count);
  // The rates folder starts from the same table byte for byte, so the rates compared below are
  // those of full/ as well.
  EXPECT_EQ(Slurp(root_ + "/rates/DIALFEE.SET"), Slurp(root_ + "/full/DIALFEE.SET"));
  const std::vector<std::string> lines = Lines(root_ + "/rates/RATES.CSV");
  ASSERT_EQ(lines.size(), 1 + 1000u);
  EXPECT_EQ(lines[0], "address,system,day_rate,night_rate");
  std::set<std::string> keys;
  int changed = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::stringstream line(lines[i]);
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u) << lines[i];
    EXPECT_TRUE(keys.insert(fields[0]).second) << "address twice: " << fields[0];
    const auto known = table.find(fields[0]);
    // The order of the rows counts: the first 400 belong to the 400 called systems, and rows 401
    // to 1000 must have addresses that the table does not know.
    EXPECT_EQ(known != table.end(), i <= 400) << lines[i];
    if (known == table.end()) continue;
    EXPECT_EQ(known->second.systemName.Str(), fields[1]);
    // Only the day rate moves, by 0.1: a system at 0.25 must appear with 0.35. The tolerance
    // absorbs the rounding of decimal text and doubles.
    EXPECT_NEAR(std::stod(fields[2]), known->second.dayRate + 0.1, 1e-9) << lines[i];
    EXPECT_NEAR(std::stod(fields[3]), known->second.nightRate, 1e-9) << lines[i];
    ++changed;
  }
  EXPECT_EQ(changed, 400);
}

TEST_F(BenchDataTest, SameSeedSameFiles) {
  std::string error;
  options_.lines = 0;
  options_.lackingTable = false;
  ASSERT_TRUE(WriteBenchData(options_, root_, &error)) << error;
  // The second installation lies inside the first one's root, so TearDown removes both.
  // WriteBenchData needs an existing root, hence the folder is made first.
  const std::string again = root_ + "/again";
  fs::create_directory(again);
  ASSERT_TRUE(WriteBenchData(options_, again, &error)) << error;
  for (const char* file : {"/data/OUTBOUND.HIS", "/data/FD.LOG", "/full/DIALFEE.SET"}) {
    EXPECT_EQ(Slurp(root_ + file), Slurp(again + file)) << file;
  }
  EXPECT_FALSE(fs::exists(root_ + "/partial"));
  EXPECT_FALSE(fs::exists(root_ + "/lines"));
  EXPECT_FALSE(fs::exists(root_ + "/rates"));
}

}  // namespace
