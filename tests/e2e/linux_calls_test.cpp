// dialfee --calls and --systems over the demo data, held against the FDRESULT.TXT of a
// NOSCREEN run over the same files: as many call rows as the report has calls, and charges
// that add up to its day and night charge.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/convert.h"
#include "history/history_record.h"
#include "tests/e2e/e2e_support.h"

namespace {

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string::npos) break;
    parts.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

/// The fields of a CSV line; quoted fields may hold commas and doubled quotes.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

double Number(const std::string& text) {
  double value = -1;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
  return value;
}

/// The value after the label of a FDRESULT.TXT line (up to the next blank).
std::string ResultValue(const std::string& results, const std::string& label) {
  const std::size_t at = results.find(label);
  if (at == std::string::npos) return "(no " + label + ")";
  const std::size_t start = at + label.size();
  return results.substr(start, results.find_first_of(" \r", start) - start);
}

/// The charge of the results text's "Online time - DAY" or "- NIGHT" line.
std::string ChargeOf(const std::string& results, const std::string& period) {
  const std::size_t line = results.find("Online time - " + period);
  if (line == std::string::npos) return "(no " + period + " line)";
  return ResultValue(results.substr(line), "  charge  : ");
}

std::set<std::string> FolderEntries(const E2eFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    names.insert(
        entry.path().string() + " " +
        std::to_string(std::filesystem::last_write_time(entry.path()).time_since_epoch().count()));
  }
  return names;
}

class LinuxCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.CopyDemo();
    RunOptions options;
    options.folder = folder.path();
    options.args = {"NOSCREEN"};
    const RunResult report = RunDialfee(options);
    ASSERT_EQ(report.status, 0) << report.err;
    results = folder.Read("FDRESULT.TXT");
    // The demo's table lacks one system: the report warns, and the export prices alike.
    ASSERT_NE(results.find("WARNING - Results are incomplete"), std::string::npos);
  }
  RunResult Export(const std::string& parameter) {
    RunOptions options;
    options.folder = folder.path();
    options.args = {parameter};
    return RunDialfee(options);
  }
  /// The fields of the history's first record priced as a call: the report prices that
  /// record but the export gives it no row, so the row comes from a copy of the folder
  /// whose history holds the record twice.
  std::vector<std::string> FirstRecordRow() {
    E2eFolder twice;
    twice.CopyDemo();
    const std::string history = twice.Read("OUTBOUND.HIS");
    twice.Write("OUTBOUND.HIS", history.substr(0, kHistoryRecordSize) + history);
    RunOptions options;
    options.folder = twice.path();
    options.args = {"--calls"};
    const RunResult r = RunDialfee(options);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Split(r.out, "\r\n");
    return lines.size() > 1 ? Fields(lines[1]) : std::vector<std::string>{};
  }
  E2eFolder folder;
  std::string results;
};

TEST_F(LinuxCallsTest, CallsAreTheReportsCallsAndAddUpToItsCharges) {
  const std::set<std::string> before = FolderEntries(folder);
  const RunResult r = Export("--calls");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FolderEntries(folder), before) << "the export writes and changes nothing";

  std::vector<std::string> lines = Split(r.out, "\r\n");
  ASSERT_EQ(lines.back(), "") << "every line ends with CR LF";
  lines.pop_back();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "date,time,address,system,seconds,period,rate,charge,sent,received,missing");
  const std::vector<std::string> rows(lines.begin() + 1, lines.end());
  EXPECT_EQ(std::to_string(rows.size()),
            ResultValue(results, "Number of Calls                   : "));

  // The sums start with the first record, as the report's pass does.
  const std::vector<std::string> first = FirstRecordRow();
  ASSERT_EQ(first.size(), 11u);
  EXPECT_EQ(first[2], "2:236/100.0") << "the demo's history starts with a call to the hub";
  double day = first[5] == "day" ? Number(first[7]) : 0;
  double night = first[5] == "night" ? Number(first[7]) : 0;
  int missing = 0;
  bool sawPoint = false;
  bool sawName = false;
  for (const std::string& row : rows) {
    const std::vector<std::string> f = Fields(row);
    ASSERT_EQ(f.size(), 11u) << row;
    const double charge = Number(f[7]);
    EXPECT_EQ(charge, Number(f[4]) / 60.0 * Number(f[6])) << row;
    ASSERT_TRUE(f[5] == "day" || f[5] == "night") << row;
    (f[5] == "day" ? day : night) += charge;
    missing += f[10] == "yes";
    sawPoint = sawPoint || f[2] == "2:236/100.7";
    sawName = sawName || f[3] == "K\xC3\xA5re's Point";  // CP437 0x86 as UTF-8
  }
  // Added in the order of the pass, the rows give the report's sums to the last bit.
  EXPECT_EQ(RealText(day, 2), ChargeOf(results, "DAY"));
  EXPECT_EQ(RealText(night, 2), ChargeOf(results, "NIGHT"));
  EXPECT_EQ(missing, 1) << "the system the table lacks is called once";
  EXPECT_TRUE(sawPoint);
  EXPECT_TRUE(sawName);
}

TEST_F(LinuxCallsTest, SystemsSumTheCallsHighestChargeFirst) {
  const RunResult r = Export("--systems");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = Split(r.out, "\r\n");
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0], "address,system,calls,minutes,charge,missing");
  double calls = 0;
  const std::vector<std::string> first = FirstRecordRow();
  ASSERT_EQ(first.size(), 11u);
  double charge = Number(first[7]);
  double previous = 1e300;
  std::set<std::string> addresses;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = Fields(lines[i]);
    ASSERT_EQ(f.size(), 6u) << lines[i];
    EXPECT_TRUE(addresses.insert(f[0]).second) << "one row per system: " << f[0];
    calls += Number(f[2]);
    const double systemCharge = Number(f[4]);
    EXPECT_LE(systemCharge, previous) << lines[i];
    previous = systemCharge;
    charge += systemCharge;
  }
  EXPECT_EQ(RealText(calls, 0), ResultValue(results, "Number of Calls                   : "));
  const double day = Number(ChargeOf(results, "DAY"));
  const double night = Number(ChargeOf(results, "NIGHT"));
  EXPECT_NEAR(charge, day + night, 0.011);
}

}  // namespace
