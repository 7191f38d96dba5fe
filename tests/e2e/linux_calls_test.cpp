// The CSV exports and the rate import as a user runs them, held against the FDRESULT.TXT of a
// NOSCREEN run over the same files (never against figures written here, so that the demo
// data may change): --calls, --systems and --days add up to the report's calls, minutes and
// charges, a period gives the rows of its dates, and the tariff table goes out as CSV and
// comes back byte for byte. Over the demo data and a generated 100,000-call history.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "core/convert.h"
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

/// The fields of a CSV line; quoted fields may hold separators and doubled quotes.
std::vector<std::string> Fields(const std::string& line, char separator = ',') {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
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
  EXPECT_EQ(result.ptr, text.data() + text.size()) << "'" << text << "'";
  return value;
}

/// The value after the label of a FDRESULT.TXT line (up to the next blank).
std::string ResultValue(const std::string& results, const std::string& label) {
  const std::size_t at = results.find(label);
  if (at == std::string::npos) return "(no " + label + ")";
  const std::size_t start = at + label.size();
  return results.substr(start, results.find_first_of(" \r", start) - start);
}

/// The minutes and the charge of the results text's "Online time - DAY" or "- NIGHT" line.
std::string ChargeOf(const std::string& results, const std::string& period) {
  const std::size_t line = results.find("Online time - " + period);
  if (line == std::string::npos) return "(no " + period + " line)";
  return ResultValue(results.substr(line), "  charge  : ");
}
std::string MinutesOf(const std::string& results, const std::string& period) {
  return ResultValue(results,
                     "Online time - " + period + std::string(20 - period.size(), ' ') + ": ");
}

/// What the report shows: the figures the exports must add up to.
struct Report {
  std::string text;
  double calls = 0;
  double dayCharge = 0;
  double nightCharge = 0;
  double dayMinutes = 0;
  double nightMinutes = 0;
  double sentMb = 0;
  double receivedMb = 0;
  double failedStartCost = 0;  ///< "Cost of Start Units when BUSY etc", from the log
  double totalCharge = 0;
};

Report ReadReport(const std::string& text) {
  Report r;
  r.text = text;
  r.calls = Number(ResultValue(text, "Number of Calls                   : "));
  r.dayCharge = Number(ChargeOf(text, "DAY"));
  r.nightCharge = Number(ChargeOf(text, "NIGHT"));
  r.dayMinutes = Number(MinutesOf(text, "DAY"));
  r.nightMinutes = Number(MinutesOf(text, "NIGHT"));
  r.sentMb = Number(ResultValue(text, "Total sent bytes                  : "));
  r.receivedMb = Number(ResultValue(text, "Total received bytes              : "));
  r.failedStartCost = Number(ResultValue(text, "Cost of Start Units when BUSY etc : "));
  r.totalCharge = Number(ResultValue(text, " Total charge is "));
  return r;
}

/// A sum of rows agrees to the cent with what the report shows with 2 decimals: each of the
/// report's figures that went into shown is rounded to half a cent, each row to half a
/// billionth.
void ExpectToTheCent(double sum, double shown, std::size_t rows, const std::string& what,
                     int shownFigures = 1) {
  EXPECT_LE(std::fabs(sum - shown),
            0.005 * shownFigures + 0.5e-9 * static_cast<double>(rows) + 1e-9)
      << what << ": the rows add up to " << RealText(sum, 9) << ", the report shows "
      << RealText(shown, 2);
}

/// A CSV on standard output: its header and rows (CR LF line ends checked).
struct Csv {
  std::string header;
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> rows;
};

Csv ReadCsv(const RunResult& r) {
  Csv csv;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Split(r.out, "\r\n");
  EXPECT_EQ(lines.back(), "") << "every line ends with CR LF";
  lines.pop_back();
  if (lines.empty()) return csv;
  csv.header = lines[0];
  csv.lines.assign(lines.begin() + 1, lines.end());
  for (const std::string& line : csv.lines) csv.rows.push_back(Fields(line));
  return csv;
}

std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.insert(
        entry.path().string() + " " +
        std::to_string(std::filesystem::last_write_time(entry.path()).time_since_epoch().count()));
  }
  return names;
}

/// Runs of dialfee in one folder.
class Runs {
 public:
  explicit Runs(std::string folder) : folder_(std::move(folder)) {}
  RunResult Run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.folder = folder_;
    options.args = args;
    return RunDialfee(options);
  }
  /// A NOSCREEN run and the FDRESULT.TXT it wrote.
  Report NoscreenReport() const {
    const RunResult r = Run({"NOSCREEN"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(folder_ + "/FDRESULT.TXT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return ReadReport(text.str());
  }
  Csv Export(const std::vector<std::string>& args) const { return ReadCsv(Run(args)); }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

enum CallColumn {
  kDate,
  kTime,
  kAddress,
  kSystem,
  kSeconds,
  kPeriod,
  kRate,
  kCharge,
  kSent,
  kReceived,
  kMissing,
  kCall,
  kCallColumns
};

/// --calls against the report: one row per record, the records that are calls as many as
/// the report's calls, each charge its seconds at its rate, and the charges of the day and
/// the night rows the report's day and night charge to the cent. Returns the rows.
Csv ExpectCallsReconcile(const Runs& runs, const Report& report) {
  const Csv csv = runs.Export({"--calls"});
  EXPECT_EQ(csv.header,
            "date,time,address,system,seconds,period,rate,charge,sent,received,missing,call");
  double day = 0;
  double night = 0;
  double daySeconds = 0;
  double nightSeconds = 0;
  double calls = 0;
  for (std::size_t i = 0; i < csv.rows.size(); ++i) {
    const std::vector<std::string>& f = csv.rows[i];
    EXPECT_EQ(f.size(), static_cast<std::size_t>(kCallColumns)) << csv.lines[i];
    if (f.size() != kCallColumns) continue;
    EXPECT_EQ(f[kCall], i == 0 ? "no" : "yes") << "only the first record is no call";
    calls += f[kCall] == "yes";
    const double charge = Number(f[kCharge]);
    EXPECT_NEAR(charge, Number(f[kSeconds]) / 60.0 * Number(f[kRate]), 1e-8) << csv.lines[i];
    const bool isDay = f[kPeriod] == "day";
    EXPECT_TRUE(isDay || f[kPeriod] == "night") << csv.lines[i];
    (isDay ? day : night) += charge;
    (isDay ? daySeconds : nightSeconds) += Number(f[kSeconds]);
  }
  EXPECT_EQ(calls, report.calls);
  ExpectToTheCent(day, report.dayCharge, csv.rows.size(), "--calls day charge");
  ExpectToTheCent(night, report.nightCharge, csv.rows.size(), "--calls night charge");
  EXPECT_EQ(RealText(daySeconds / 60, 2), RealText(report.dayMinutes, 2));
  EXPECT_EQ(RealText(nightSeconds / 60, 2), RealText(report.nightMinutes, 2));
  return csv;
}

/// --systems: one row per system, highest charge first, the calls the report's, the
/// minutes its online time and the charges its day plus night charge.
void ExpectSystemsReconcile(const Runs& runs, const Report& report) {
  const Csv csv = runs.Export({"--systems"});
  EXPECT_EQ(csv.header, "address,system,calls,minutes,charge,missing,start_units,total");
  double calls = 0, minutes = 0, charge = 0, total = 0, previous = 1e300;
  std::set<std::string> addresses;
  for (std::size_t i = 0; i < csv.rows.size(); ++i) {
    const std::vector<std::string>& f = csv.rows[i];
    ASSERT_EQ(f.size(), 8u) << csv.lines[i];
    EXPECT_TRUE(addresses.insert(f[0]).second) << "one row per system: " << f[0];
    calls += Number(f[2]);
    minutes += Number(f[3]);
    const double systemCharge = Number(f[4]);
    EXPECT_LE(systemCharge, previous) << csv.lines[i];
    previous = systemCharge;
    charge += systemCharge;
    EXPECT_NEAR(Number(f[7]), systemCharge + Number(f[6]), 2e-9) << csv.lines[i];
    total += Number(f[7]);
  }
  EXPECT_EQ(calls, report.calls);
  // Minutes are written with 2 decimals per system.
  EXPECT_LE(std::fabs(minutes - (report.dayMinutes + report.nightMinutes)),
            0.01 + 0.005 * static_cast<double>(csv.rows.size()));
  ExpectToTheCent(charge, report.dayCharge + report.nightCharge, csv.rows.size(),
                  "--systems charge (the report's day plus night charge)", 2);
  // The failed dials' start units are the one part of the report's total that no row holds.
  ExpectToTheCent(total + report.failedStartCost, report.totalCharge, csv.rows.size(),
                  "--systems total plus the start units when busy (the report's total)", 2);
}

/// --days: dates in order, each once; calls, minutes, charges and bytes the report's.
void ExpectDaysReconcile(const Runs& runs, const Report& report) {
  const Csv csv = runs.Export({"--days"});
  EXPECT_EQ(csv.header,
            "date,calls,day_seconds,night_seconds,day_charge,night_charge,sent,received,"
            "start_units,total");
  double calls = 0, daySeconds = 0, nightSeconds = 0, day = 0, night = 0, sent = 0, received = 0;
  double total = 0;
  std::string previous;
  for (std::size_t i = 0; i < csv.rows.size(); ++i) {
    const std::vector<std::string>& f = csv.rows[i];
    ASSERT_EQ(f.size(), 10u) << csv.lines[i];
    EXPECT_LT(previous, f[0]) << "dates in order, each once";
    previous = f[0];
    calls += Number(f[1]);
    daySeconds += Number(f[2]);
    nightSeconds += Number(f[3]);
    day += Number(f[4]);
    night += Number(f[5]);
    sent += Number(f[6]);
    received += Number(f[7]);
    EXPECT_NEAR(Number(f[9]), Number(f[4]) + Number(f[5]) + Number(f[8]), 3e-9) << csv.lines[i];
    total += Number(f[9]);
  }
  EXPECT_EQ(calls, report.calls);
  EXPECT_EQ(RealText(daySeconds / 60, 2), RealText(report.dayMinutes, 2));
  EXPECT_EQ(RealText(nightSeconds / 60, 2), RealText(report.nightMinutes, 2));
  ExpectToTheCent(day, report.dayCharge, csv.rows.size(), "--days day charge");
  ExpectToTheCent(night, report.nightCharge, csv.rows.size(), "--days night charge");
  EXPECT_EQ(RealText(sent / 1e6, 2), RealText(report.sentMb, 2));
  EXPECT_EQ(RealText(received / 1e6, 2), RealText(report.receivedMb, 2));
  ExpectToTheCent(total + report.failedStartCost, report.totalCharge, csv.rows.size(),
                  "--days total plus the start units when busy (the report's total)", 2);
}

/// For every month of the history: --calls, --days and --systems of that month (--from its
/// first day --to its last) give exactly the month's rows of --calls, and their sums.
void ExpectMonthsAreTheirRows(const Runs& runs, const Csv& calls) {
  std::map<std::string, std::vector<std::size_t>> months;  // "1998-02": row numbers
  for (std::size_t i = 0; i < calls.rows.size(); ++i) {
    months[calls.rows[i][kDate].substr(0, 7)].push_back(i);
  }
  ASSERT_GE(months.size(), 2u) << "a history of more than one month";
  for (const auto& [month, rows] : months) {
    const std::string from = month + "-01";
    const int year = std::stoi(month.substr(0, 4));
    const int m = std::stoi(month.substr(5, 2));
    const bool shortMonth = m == 4 || m == 6 || m == 9 || m == 11;
    const int last = m == 2 ? (year % 4 == 0 ? 29 : 28) : shortMonth ? 30 : 31;
    const std::string lastDay = month + "-" + std::to_string(last);
    std::vector<std::string> expected;
    double charge = 0;
    double monthCalls = 0;
    for (std::size_t i : rows) {
      expected.push_back(calls.lines[i]);
      charge += Number(calls.rows[i][kCharge]);
      monthCalls += calls.rows[i][kCall] == "yes";
    }
    const Csv period = runs.Export({"--calls", "--from", from, "--to", lastDay});
    EXPECT_EQ(period.lines, expected) << month;
    const Csv days = runs.Export({"--days", "--from=" + from, "--to=" + lastDay});
    double dayCalls = 0, dayCharge = 0;
    for (const auto& f : days.rows) {
      EXPECT_EQ(f[0].substr(0, 7), month);
      dayCalls += Number(f[1]);
      dayCharge += Number(f[4]) + Number(f[5]);
    }
    EXPECT_EQ(dayCalls, monthCalls) << month;
    EXPECT_NEAR(dayCharge, charge, 1e-9 * static_cast<double>(rows.size() + 1)) << month;
    const Csv systems = runs.Export({"--systems", "--from", from, "--to", lastDay});
    double systemCalls = 0, systemCharge = 0;
    for (const auto& f : systems.rows) {
      systemCalls += Number(f[2]);
      systemCharge += Number(f[4]);
    }
    EXPECT_EQ(systemCalls, monthCalls) << month;
    EXPECT_NEAR(systemCharge, charge, 1e-9 * static_cast<double>(rows.size() + 1)) << month;
  }
}

/// A comparison's output: its rows split into fields, its standard error apart.
struct Comparison {
  std::vector<std::string> names;              ///< the charge columns' names
  std::vector<std::vector<std::string>> rows;  ///< the systems' rows, then "all"
  std::string err;
};

enum CompareColumn { kCmpAddress, kCmpSystem, kCmpCalls, kCmpMinutes, kCmpFirstCharge };

Comparison RunCompare(const Runs& runs, const std::vector<std::string>& files,
                      const std::vector<std::string>& more = {}) {
  std::vector<std::string> args{"--compare"};
  args.insert(args.end(), files.begin(), files.end());
  args.insert(args.end(), more.begin(), more.end());
  const RunResult r = runs.Run(args);
  Comparison c;
  EXPECT_EQ(r.status, 0) << r.err;
  c.err = r.err;
  std::vector<std::string> lines = Split(r.out, "\r\n");
  EXPECT_EQ(lines.back(), "") << "every line ends with CR LF";
  lines.pop_back();
  if (lines.empty()) return c;
  const std::vector<std::string> header = Fields(lines[0]);
  const std::size_t tables = files.size() + 1;
  EXPECT_EQ(header.size(), kCmpFirstCharge + tables + 3);
  if (header.size() != kCmpFirstCharge + tables + 3) return c;
  c.names.assign(header.begin() + kCmpFirstCharge, header.begin() + kCmpFirstCharge + tables);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    c.rows.push_back(Fields(lines[i]));
    EXPECT_EQ(c.rows.back().size(), header.size()) << lines[i];
    if (c.rows.back().size() != header.size()) c.rows.pop_back();
  }
  EXPECT_FALSE(c.rows.empty());
  if (!c.rows.empty()) {
    EXPECT_EQ(c.rows.back()[kCmpAddress], "all");
  }
  return c;
}

/// The charges of table t's column, the row "all" left out.
std::vector<std::string> Column(const Comparison& c, std::size_t t) {
  std::vector<std::string> column;
  for (std::size_t i = 0; i + 1 < c.rows.size(); ++i) {
    column.push_back(c.rows[i][kCmpFirstCharge + t]);
  }
  return column;
}

/// Each row's least, cheapest and missing against its charges, and the row "all" against
/// the sums of the rows, all worked out here from the columns.
void ExpectLeastAndCheapestOfTheColumns(const Comparison& c) {
  const std::size_t tables = c.names.size();
  const std::size_t least = kCmpFirstCharge + tables;
  const std::size_t cheapest = least + 1;
  const std::size_t missing = least + 2;
  ASSERT_GE(c.rows.size(), 1u);
  std::vector<double> sums(tables, 0);
  std::vector<bool> lacksAny(tables, false);
  double leastSum = 0, calls = 0, minutes = 0;
  const std::size_t systems = c.rows.size() - 1;
  for (std::size_t i = 0; i < systems; ++i) {
    const std::vector<std::string>& f = c.rows[i];
    const std::vector<std::string> lacking =
        f[missing].empty() ? std::vector<std::string>{} : Split(f[missing], ";");
    int best = -1;
    double bestCharge = 0;
    std::string expectedMissing;
    for (std::size_t t = 0; t < tables; ++t) {
      const double charge = Number(f[kCmpFirstCharge + t]);
      sums[t] += charge;
      const bool lacks = std::find(lacking.begin(), lacking.end(), c.names[t]) != lacking.end();
      lacksAny[t] = lacksAny[t] || lacks;
      if (lacks) continue;
      if (best < 0 || charge < bestCharge) {
        best = static_cast<int>(t);
        bestCharge = charge;
      }
    }
    if (best < 0) {
      EXPECT_EQ(f[least], "") << f[kCmpAddress];
      EXPECT_EQ(f[cheapest], "") << f[kCmpAddress];
    } else {
      EXPECT_EQ(Number(f[least]), bestCharge) << f[kCmpAddress];
      EXPECT_EQ(f[cheapest], c.names[static_cast<std::size_t>(best)]) << f[kCmpAddress];
      leastSum += bestCharge;
    }
    calls += Number(f[kCmpCalls]);
    minutes += Number(f[kCmpMinutes]);
  }
  const std::vector<std::string>& all = c.rows.back();
  EXPECT_EQ(Number(all[kCmpCalls]), calls);
  EXPECT_LE(std::fabs(Number(all[kCmpMinutes]) - minutes),
            0.005 * static_cast<double>(systems + 1));
  const double bound = 1e-9 * static_cast<double>(systems + 1);
  int best = -1;
  std::string expectedMissing;
  for (std::size_t t = 0; t < tables; ++t) {
    EXPECT_NEAR(Number(all[kCmpFirstCharge + t]), sums[t], bound) << c.names[t];
    if (lacksAny[t]) {
      expectedMissing += (expectedMissing.empty() ? "" : ";") + c.names[t];
    } else if (best < 0 || sums[t] < sums[static_cast<std::size_t>(best)] - bound) {
      best = static_cast<int>(t);
    }
  }
  EXPECT_NEAR(Number(all[least]), leastSum, bound);
  EXPECT_EQ(all[cheapest], best < 0 ? "" : c.names[static_cast<std::size_t>(best)]);
  EXPECT_EQ(all[missing], expectedMissing);
}

/// An address without leading zeros: a table key typed otherwise never matches a call, and
/// the CSV would read it as a second row of the canonical address.
bool Canonical(const std::string& address) {
  for (std::size_t i = 0; i + 1 < address.size(); ++i) {
    const bool start =
        i == 0 || address[i - 1] == ':' || address[i - 1] == '/' || address[i - 1] == '.';
    if (start && address[i] == '0' && address[i + 1] >= '0' && address[i + 1] <= '9') return false;
  }
  return true;
}

/// The rates CSV of the table with every rate multiplied by factor (written as the shortest
/// text of the product), the systems of skip and keys not in canonical form left out.
std::string ScaledRates(const std::string& ratesCsv, double factor,
                        const std::set<std::string>& skip = {}) {
  std::vector<std::string> lines = Split(ratesCsv, "\r\n");
  std::string out = lines[0] + "\r\n";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string> f = Fields(lines[i]);
    if (skip.count(f[0]) > 0 || !Canonical(f[0])) continue;
    std::string line = f[0] + ",\"";
    for (char ch : f[1]) line += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    line += "\"";
    for (std::size_t k = 2; k < 4; ++k) {
      char text[32];
      const auto end = std::to_chars(text, text + sizeof text, Number(f[k]) * factor).ptr;
      line += "," + std::string(text, end);
    }
    out += line + "\r\n";
  }
  return out;
}

/// --compare over the folder's history with a copy of DIALFEE.SET, its rates halved as a
/// CSV and as the binary table --load-rates makes of that CSV, and the table without the two
/// costliest systems: each column held against --systems, the report and the others.
void ExpectCompareReconciles(const Runs& runs, const Report& report) {
  const RunResult rates = runs.Run({"--rates"});
  ASSERT_EQ(rates.status, 0) << rates.err;
  runs.Write("copy.set", runs.Read("DIALFEE.SET"));
  runs.Write("half.csv", ScaledRates(rates.out, 0.5));
  {
    // The binary table --load-rates makes of the CSV from nothing, in a folder of its own.
    const std::string own = runs.folder() + "/made";
    std::filesystem::create_directory(own);
    std::filesystem::copy_file(runs.folder() + "/half.csv", own + "/half.csv");
    const RunResult load = Runs(own).Run({"--load-rates", "half.csv"});
    ASSERT_EQ(load.status, 0) << load.err;
    std::filesystem::copy_file(own + "/DIALFEE.SET", runs.folder() + "/half.set");
  }
  const Csv systems = runs.Export({"--systems"});
  ASSERT_GE(systems.rows.size(), 3u);
  const std::set<std::string> dropped{systems.rows[0][0], systems.rows[1][0]};
  runs.Write("lacking.csv", ScaledRates(rates.out, 1, dropped));
  const std::string table = runs.Read("DIALFEE.SET");

  const Comparison c = RunCompare(runs, {"copy.set", "half.csv", "half.set", "lacking.csv"});
  EXPECT_EQ(runs.Read("DIALFEE.SET"), table);
  ASSERT_EQ(c.names, (std::vector<std::string>{"DIALFEE.SET", "copy.set", "half.csv", "half.set",
                                               "lacking.csv"}));
  ASSERT_EQ(c.rows.size(), systems.rows.size() + 1);
  // The DIALFEE.SET column is --systems' charge, row by row, and sums to the report's.
  double charge = 0;
  std::int64_t lackingCalls = 0;
  std::size_t lackingSystems = 0;
  bool tableLacks = false;
  for (std::size_t i = 0; i < systems.rows.size(); ++i) {
    const std::vector<std::string>& s = systems.rows[i];
    const std::vector<std::string>& f = c.rows[i];
    EXPECT_EQ(f[kCmpAddress], s[0]);
    EXPECT_EQ(f[kCmpSystem], s[1]);
    EXPECT_EQ(f[kCmpCalls], s[2]);
    EXPECT_EQ(f[kCmpMinutes], s[3]);
    EXPECT_EQ(f[kCmpFirstCharge], s[4]) << s[0];
    charge += Number(s[4]);
    const std::string missing = f.back();
    const bool lacks = s[5] == "yes";
    tableLacks = tableLacks || lacks;
    // The CSVs hold what the table holds, lacking.csv less the two systems dropped.
    std::string expected = lacks ? "DIALFEE.SET;copy.set;half.csv;half.set" : "";
    if (lacks || dropped.count(s[0]) > 0)
      expected += (lacks ? ";" : "") + std::string("lacking.csv");
    EXPECT_EQ(missing, expected) << s[0];
    if (lacks || dropped.count(s[0]) > 0) {
      ++lackingSystems;
      lackingCalls += static_cast<std::int64_t>(Number(s[2]));
    }
    // Half the rates, half the charge: to within the rounding of the two columns.
    EXPECT_NEAR(Number(f[kCmpFirstCharge + 2]), Number(s[4]) / 2, 1e-9) << s[0];
  }
  ExpectToTheCent(charge, report.dayCharge + report.nightCharge, systems.rows.size(),
                  "--compare's DIALFEE.SET column", 2);
  EXPECT_EQ(Column(c, 1), Column(c, 0)) << "a copy of DIALFEE.SET prices as DIALFEE.SET";
  EXPECT_EQ(Column(c, 3), Column(c, 2)) << "a CSV prices as the table --load-rates makes of it";
  ExpectLeastAndCheapestOfTheColumns(c);
  const std::string lackingLine = "dialfee: lacking.csv lacks " + std::to_string(lackingSystems) +
                                  " of the " + std::to_string(systems.rows.size()) +
                                  " called systems (" + std::to_string(lackingCalls) +
                                  " calls); their calls are priced at the rate of the call "
                                  "before, as the report does\n";
  EXPECT_NE(c.err.find(lackingLine), std::string::npos) << c.err;
  EXPECT_EQ(c.err.find("dialfee: DIALFEE.SET lacks ") != std::string::npos, tableLacks) << c.err;

  // --calls under a table: its charges add up to the table's column.
  const Csv calls = runs.Export({"--calls", "--table", "half.set"});
  double halfCharge = 0;
  for (const auto& f : calls.rows) halfCharge += Number(f[kCharge]);
  EXPECT_NEAR(halfCharge, Number(c.rows.back()[kCmpFirstCharge + 3]),
              1e-9 * static_cast<double>(calls.rows.size() + c.rows.size()));
  // A period's comparison holds that period's --systems rows.
  const Csv february = runs.Export({"--systems", "--from", "1998-02-01", "--to", "1998-02-28"});
  const Comparison period =
      RunCompare(runs, {"half.csv"}, {"--from", "1998-02-01", "--to=1998-02-28"});
  ASSERT_EQ(period.rows.size(), february.rows.size() + 1);
  ASSERT_GE(february.rows.size(), 1u);
  for (std::size_t i = 0; i < february.rows.size(); ++i) {
    EXPECT_EQ(period.rows[i][kCmpAddress], february.rows[i][0]);
    EXPECT_EQ(period.rows[i][kCmpCalls], february.rows[i][2]);
    EXPECT_EQ(period.rows[i][kCmpFirstCharge], february.rows[i][4]);
  }
  ExpectLeastAndCheapestOfTheColumns(period);
}

class LinuxCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.CopyDemo();
    report = runs.NoscreenReport();
    // The demo's table lacks one system: the report warns, and the exports price alike.
    ASSERT_NE(report.text.find("WARNING - Results are incomplete"), std::string::npos);
  }
  E2eFolder folder;
  Runs runs{folder.path()};
  Report report;
};

TEST_F(LinuxCallsTest, CallsAreEveryRecordAndAddUpToTheReport) {
  const std::set<std::string> before = FolderEntries(folder.path());
  const Csv calls = ExpectCallsReconcile(runs, report);
  EXPECT_EQ(FolderEntries(folder.path()), before) << "the export writes and changes nothing";
  bool sawPoint = false, sawName = false, sawMissing = false;
  for (const auto& f : calls.rows) {
    sawPoint = sawPoint || f[kAddress] == "2:236/100.7";
    sawName = sawName || f[kSystem] == "K\xC3\xA5re's Point";  // CP437 0x86 as UTF-8
    sawMissing = sawMissing || f[kMissing] == "yes";
  }
  EXPECT_TRUE(sawPoint);
  EXPECT_TRUE(sawName);
  EXPECT_TRUE(sawMissing) << "the system the table lacks";
}

TEST_F(LinuxCallsTest, SystemsAndDaysAddUpToTheReport) {
  ExpectSystemsReconcile(runs, report);
  ExpectDaysReconcile(runs, report);
}

TEST_F(LinuxCallsTest, CompareHoldsEachTablesChargesPerSystem) {
  ExpectCompareReconciles(runs, report);
}

// A missing, torn or bad FILE and a history that would end the pass: lines on standard
// error, status 1, nothing on standard output, DIALFEE.SET as it was.
TEST_F(LinuxCallsTest, BadFilesAreRefusedBeforeTheFirstByte) {
  const std::string table = runs.Read("DIALFEE.SET");
  const std::string history = runs.Read("OUTBOUND.HIS");
  runs.Write("torn.set", table.substr(0, table.size() - 1));
  runs.Write("bad.csv", "address,day_rate,night_rate\r\n2:236/100,0.25,0.125\r\n2:236/7,x,1\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;  ///< "@" stands for the folder
  } cases[] = {
      {{"--compare", "gone.set"}, "dialfee: @/gone.set: no such file\n"},
      {{"--compare", "torn.set"},
       "dialfee: torn.set: " + std::to_string(table.size() - 1) +
           " bytes is not a whole number of 74-byte records\n"},
      {{"--compare", "bad.csv"}, "dialfee: bad.csv:3: day_rate 'x' is not a number\n"},
      {{"--systems", "--table", "bad.csv"}, "dialfee: bad.csv:3: day_rate 'x' is not a number\n"},
      {{"--calls", "--table=gone.csv"}, "dialfee: @/gone.csv: no such file\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = runs.Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[1];
    std::string expected = c.err;
    if (const std::size_t at = expected.find('@'); at != std::string::npos) {
      expected.replace(at, 1, runs.folder());
    }
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(runs.Read("DIALFEE.SET"), table);
  }
  // A history that ends in a partial record would end the pass half-way (Runtime error
  // 100): every export refuses it before writing its header.
  runs.Write("OUTBOUND.HIS", history + "torn");
  for (const char* kind : {"--calls", "--systems", "--days", "--compare"}) {
    std::vector<std::string> args{kind};
    if (std::string(kind) == "--compare") args.push_back("copy.set");
    runs.Write("copy.set", table);
    const RunResult r = runs.Run(args);
    EXPECT_EQ(r.status, 1) << kind;
    EXPECT_EQ(r.out, "") << kind;
    EXPECT_NE(r.err.find("OUTBOUND.HIS: " + std::to_string(history.size() + 4) +
                         " bytes is not a whole number of 102-byte records"),
              std::string::npos)
        << kind << ": " << r.err;
  }
}

TEST_F(LinuxCallsTest, AMonthIsTheRowsOfItsDates) {
  ExpectMonthsAreTheirRows(runs, runs.Export({"--calls"}));
  for (const char* kind : {"--calls", "--systems", "--days"}) {
    const RunResult bad = runs.Run({kind, "--from", "1998-02-01", "--to", "1998-02-30"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "dialfee: --to '1998-02-30' is not a valid date (YYYY-MM-DD)\n");
  }
  // A bound past the reduced-charge rule's calendar (1900 to 2078) is a date like any other.
  const Csv days = runs.Export({"--days"});
  EXPECT_EQ(runs.Export({"--days", "--to", "2079-01-01"}).lines, days.lines);
  EXPECT_EQ(runs.Export({"--days", "--from", "1900-01-01", "--to", "9999-12-31"}).lines,
            days.lines);
  EXPECT_TRUE(runs.Export({"--days", "--from", "2100-03-01"}).lines.empty());
}

// With the first record's system in the table at rates above 0, the report adds a charge
// that is no call's: the first record's row carries it, so the exports still reconcile.
TEST_F(LinuxCallsTest, APricedFirstRecordIsInTheRows) {
  const Csv before = runs.Export({"--calls"});
  ASSERT_FALSE(before.rows.empty());
  const std::string first = before.rows[0][kAddress];
  runs.Write("first.csv", "address,day_rate,night_rate\n" + first + ",0.6,0.3\n");
  const RunResult load = runs.Run({"--load-rates", "first.csv"});
  ASSERT_EQ(load.status, 0) << load.err;
  const Report priced = runs.NoscreenReport();
  const Csv calls = ExpectCallsReconcile(runs, priced);
  ASSERT_FALSE(calls.rows.empty());
  EXPECT_GT(Number(calls.rows[0][kCharge]), 0.005) << "the first record is priced";
  EXPECT_EQ(calls.rows[0][kCall], "no");
  ExpectSystemsReconcile(runs, priced);
  ExpectDaysReconcile(runs, priced);
}

TEST_F(LinuxCallsTest, RatesOutAndBackLeaveTheTableByteForByte) {
  const std::string table = runs.Read("DIALFEE.SET");
  const RunResult rates = runs.Run({"--rates"});
  ASSERT_EQ(rates.status, 0) << rates.err;
  EXPECT_EQ(rates.out.substr(0, 36), "address,system,day_rate,night_rate\r\n");
  runs.Write("t.csv", rates.out);
  const RunResult load = runs.Run({"--load-rates", "t.csv"});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.err, "");
  EXPECT_EQ(runs.Read("DIALFEE.SET"), table);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/dialfee.$$$"));
}

TEST_F(LinuxCallsTest, ASpreadsheetFileGivesItsRates) {
  const Csv before = runs.Export({"--rates"});
  const std::string tableBefore = runs.Read("DIALFEE.SET");
  std::filesystem::copy_file(std::string(DIALFEE_FIXTURES) + "/spreadsheet-rates.csv",
                             folder.path() + "/rates.csv");
  const RunResult load = runs.Run({"--load-rates", "rates.csv"});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.err, "");
  const Csv after = runs.Export({"--rates"});

  // What the fixture says, as a person reads it: address, name (empty keeps the table's),
  // day and night rate with decimal commas.
  struct Row {
    std::string address, name, day, night;
  } const expected[] = {
      {"2:236/100.0", "", "0.2", "0.1"},
      {"2:236/42.0", "Nord; Syd & Vest", "0.6", "0.3"},
      {"2:236/10.1", "K\xC3\xA5re's Point", "0.125", "0"},
      {"2:236/77.0", "Weekend \"Test\" BBS", "0.7", "0.35"},
      {"2:999/1.0", "Ny Mailbox \xC3\x85sen", "2.5", "1.25"},
  };
  std::map<std::string, std::vector<std::string>> beforeRows;
  for (const auto& f : before.rows) beforeRows[f[0]] = f;
  std::map<std::string, const Row*> named;
  for (const Row& row : expected) named[row.address] = &row;
  // The keys of the table before keep their places, the new ones follow in the file's order.
  std::vector<std::string> order;
  for (const auto& f : before.rows) order.push_back(f[0]);
  for (const Row& row : expected) {
    if (beforeRows.count(row.address) == 0) order.push_back(row.address);
  }
  ASSERT_EQ(after.rows.size(), order.size());
  for (std::size_t i = 0; i < after.rows.size(); ++i) {
    const std::vector<std::string>& f = after.rows[i];
    EXPECT_EQ(f[0], order[i]);
    const auto at = named.find(f[0]);
    if (at == named.end()) {
      EXPECT_EQ(f, beforeRows[f[0]]) << "a system the file does not name stays as it was";
      continue;
    }
    const Row& row = *at->second;
    const std::string oldName = beforeRows.count(f[0]) ? beforeRows[f[0]][1] : "";
    EXPECT_EQ(f[1], row.name.empty() ? oldName : row.name) << f[0];
    EXPECT_EQ(f[2], row.day) << f[0];
    EXPECT_EQ(f[3], row.night) << f[0];
  }
  // The import's own table goes out and back unchanged too.
  const RunResult rates = runs.Run({"--rates"});
  runs.Write("t.csv", rates.out);
  const std::string imported = runs.Read("DIALFEE.SET");
  EXPECT_NE(imported, tableBefore);
  ASSERT_EQ(runs.Run({"--load-rates", "t.csv"}).status, 0);
  EXPECT_EQ(runs.Read("DIALFEE.SET"), imported);
}

// Every export for a spreadsheet with decimal commas holds the rows of the plain export:
// a byte-order mark first, ';' between the fields, a decimal comma in every number.
TEST_F(LinuxCallsTest, DecimalCommaExportsHoldThePlainRows) {
  const std::vector<std::string> commands[] = {
      {"--calls", "--from", "1998-02-01", "--to", "1998-02-28"},
      {"--systems"},
      {"--days"},
      {"--rates"}};
  for (const std::vector<std::string>& command : commands) {
    const Csv plain = runs.Export(command);
    std::vector<std::string> args = command;
    args.insert(args.begin() + 1, "--decimal-comma");  // anywhere after the command word
    const RunResult r = runs.Run(args);
    ASSERT_EQ(r.status, 0) << command[0] << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.substr(0, 3), "\xEF\xBB\xBF") << command[0];
    std::vector<std::string> lines = Split(r.out.substr(3), "\r\n");
    ASSERT_EQ(lines.back(), "") << command[0];
    lines.pop_back();
    ASSERT_EQ(lines.size(), plain.lines.size() + 1) << command[0];
    EXPECT_EQ(Fields(lines[0], ';'), Fields(plain.header)) << command[0];
    int decimals = 0;
    for (std::size_t i = 0; i < plain.rows.size(); ++i) {
      const std::vector<std::string> fields = Fields(lines[i + 1], ';');
      const std::vector<std::string>& want = plain.rows[i];
      ASSERT_EQ(fields.size(), want.size()) << lines[i + 1];
      for (std::size_t k = 0; k < want.size(); ++k) {
        const bool number = want[k].find_first_not_of("0123456789.-") == std::string::npos;
        std::string expected = want[k];
        if (number && expected.find('.') != std::string::npos) {
          expected[expected.find('.')] = ',';
          ++decimals;
        }
        EXPECT_EQ(fields[k], expected) << lines[i + 1];
      }
    }
    EXPECT_GT(decimals, 0) << command[0] << ": some number has decimals";
  }
}

// Files a spreadsheet in a German locale (LibreOffice Calc, de-DE) saved as its ';' CSV,
// committed as it wrote them: LF line ends, no byte-order mark, decimal commas, a name with
// a comma unquoted. spreadsheet-de-rates.csv is the --decimal-comma export, opened with ';'
// as separator, one rate and one name edited and a system added; spreadsheet-de-misread-
// rates.csv is the plain export opened with ',' as separator, which took the decimal point
// of 0.125 and 0.375 for a thousands separator (125, 375) and left 0.25 a text.
TEST_F(LinuxCallsTest, ADecimalCommaSpreadsheetsFileGivesItsEdits) {
  const Csv before = runs.Export({"--rates"});
  std::filesystem::copy_file(std::string(DIALFEE_FIXTURES) + "/spreadsheet-de-rates.csv",
                             folder.path() + "/rates.csv");
  const RunResult load = runs.Run({"--load-rates", "rates.csv"});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.err, "");
  EXPECT_EQ(load.out,
            "2:238/1.0 Region Gate: name 'Region Gate' -> 'Region Gate Nord'\n"
            "2:2410/50.0 Hanse Mailbox: day 3.5 -> 3.2\n"
            "2:236/9.0 New BBS: added, day 1.5, night 0.5\n"
            "DIALFEE.SET: 2 changed, 1 added, 12 unchanged\n");
  const Csv after = runs.Export({"--rates"});
  ASSERT_EQ(after.rows.size(), before.rows.size() + 1);
  for (std::size_t i = 0; i < before.rows.size(); ++i) {
    std::vector<std::string> expected = before.rows[i];
    if (expected[0] == "2:238/1.0") expected[1] = "Region Gate Nord";
    if (expected[0] == "2:2410/50.0") expected[2] = "3.2";
    EXPECT_EQ(after.rows[i], expected);
  }
  EXPECT_EQ(after.rows.back(), (std::vector<std::string>{"2:236/9.0", "New BBS", "1.5", "0.5"}));
}

TEST_F(LinuxCallsTest, RatesASpreadsheetMisreadAThousandTimesRefuseTheFileUnlessForced) {
  const std::string table = runs.Read("DIALFEE.SET");
  std::filesystem::copy_file(std::string(DIALFEE_FIXTURES) + "/spreadsheet-de-misread-rates.csv",
                             folder.path() + "/rates.csv");
  const RunResult refused = runs.Run({"--load-rates", "rates.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  const std::vector<std::string> lines = Split(refused.err, "\n");
  ASSERT_EQ(lines.size(), 6u) << refused.err;  // five rates, and the end of the last line
  EXPECT_EQ(lines[0],
            "dialfee: rates.csv:2: 2:236/100.0 Hub of Net 236: night 0.125 -> 125 is 1000 times "
            "the table's rate: a spreadsheet with decimal commas may have read 0.125 as 125; "
            "export with --rates --decimal-comma, or give --force");
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NE(lines[i].find(" is 1000 times the table's rate: "), std::string::npos) << lines[i];
  }
  EXPECT_EQ(runs.Read("DIALFEE.SET"), table);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/dialfee.$$$"));

  const RunResult forced = runs.Run({"--load-rates", "--force", "rates.csv"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Split(forced.err, "\n").size(), 6u) << "a warning for each: " << forced.err;
  EXPECT_NE(forced.err.find("rates.csv:2: warning: 2:236/100.0 Hub of Net 236: night 0.125 -> "
                            "125 changes by a factor of 100 or more; taken\n"),
            std::string::npos)
      << forced.err;
  EXPECT_NE(forced.out.find("\nDIALFEE.SET: 5 changed, 0 added, "), std::string::npos)
      << forced.out;
}

TEST_F(LinuxCallsTest, EveryRefusedFileLeavesTheTableByteForByte) {
  const std::string table = runs.Read("DIALFEE.SET");
  const std::string header = "address,system,day_rate,night_rate\r\n";
  struct Case {
    std::string csv;
    std::string err;  ///< after "dialfee: bad.csv:"
  } cases[] = {
      {header + "2:236/100,Hub,0.3,0.1\r\nHub of Net 236,Hub,1,1\r\n",
       "3: 'Hub of Net 236' is not an address (zone:net/node or zone:net/node.point)"},
      {header + "2:236/100,Hub,0.3,cheap\r\n", "2: night_rate 'cheap' is not a number"},
      {header + "2:236/100,Hub,1000000,1\r\n", "2: day_rate 1000000 is not between 0 and 999999"},
      {header + "2:236/100,The Hub of Net 236 in Aarhus DK,1,1\r\n",
       "2: system 'The Hub of Net 236 in Aarhus DK' is longer than 30 characters"},
      {header + "2:236/100,Hub \xE2\x82\xAC,1,1\r\n",
       "2: system 'Hub \xE2\x82\xAC' holds \xE2\x82\xAC, which the PC character set (CP437) lacks"},
      {header + "2:236/100,Hub,1,1\r\n2:236/100.0,Hub,2,2\r\n", "3: 2:236/100.0 is also on line 2"},
      {"address;system;rate\r\n2:236/100;Hub;1\r\n",
       "1: the header line names no column day_rate, night_rate (address, system, day_rate, "
       "night_rate)"},
  };
  for (const Case& c : cases) {
    runs.Write("bad.csv", c.csv);
    const RunResult r = runs.Run({"--load-rates", "bad.csv"});
    EXPECT_EQ(r.status, 1) << c.csv;
    EXPECT_EQ(r.out, "") << c.csv;
    EXPECT_EQ(r.err, "dialfee: bad.csv:" + c.err + "\n");
    EXPECT_EQ(runs.Read("DIALFEE.SET"), table) << c.csv;
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/dialfee.$$$"));
  }
}

/// The benchmark's installation cut to 100,000 calls, its table lacking 1% of the systems.
class LinuxCallsLargeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BenchDataOptions options;
    options.records = 100000;
    options.systems = 300;
    options.logLines = 2000;
    options.lines = 0;
    std::string error;
    ASSERT_TRUE(WriteBenchData(options, root.path(), &error)) << error;
  }
  E2eFolder root;
  Runs runs{root.path() + "/" + kPartialDir};
};

TEST_F(LinuxCallsLargeTest, ExportsOfAHundredThousandCallsAddUpToTheReport) {
  const Report report = runs.NoscreenReport();
  ASSERT_EQ(report.calls, 99999);
  const Csv calls = ExpectCallsReconcile(runs, report);
  EXPECT_EQ(calls.rows.size(), 100000u);
  ExpectSystemsReconcile(runs, report);
  ExpectDaysReconcile(runs, report);
  ExpectCompareReconciles(runs, report);
  // Two months are enough to show the period over a large history.
  Csv twoMonths;
  twoMonths.header = calls.header;
  for (std::size_t i = 0; i < calls.rows.size(); ++i) {
    const std::string month = calls.rows[i][kDate].substr(0, 7);
    if (month == "1998-02" || month == "1998-03") {
      twoMonths.lines.push_back(calls.lines[i]);
      twoMonths.rows.push_back(calls.rows[i]);
    }
  }
  ExpectMonthsAreTheirRows(runs, twoMonths);
}

}  // namespace
