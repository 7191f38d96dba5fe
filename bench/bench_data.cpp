// The benchmark's installation: a year of calls in 1998, mostly at night, to systems of which
// a few are called far more often than the rest; a log of dial attempts with their outcomes;
// the files written through the program's own record and settings codecs.
#include "bench/bench_data.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "config/settings_file.h"
#include "core/calendar.h"
#include "costtable/cost_table.h"
#include "mailer/history.h"
#include "run/run_state.h"

namespace {

// 365 days and a February of 28 go with 1998. A leap year in kYear would need both changed.
constexpr int kDaysInYear = 365;
constexpr int kYear = 1998;
constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Starts with Monday because DateLine indexes it with the result of Weekday, where 0 is Monday.
constexpr const char* kWeekdayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kPlaces[] = {"Oslo",
                                   "Bergen",
                                   "Trondheim",
                                   "Stavanger",
                                   "Tromsoe",
                                   "Drammen",
                                   "Hamar",
                                   "Bodoe",
                                   "Molde",
                                   "Arendal",
                                   "Kristiansand, Norway",
                                   "Fredrikstad"};
/// Connect strings as modems report them: with and without "/" and a speed.
constexpr const char* kConnects[] = {
    "CONNECT 2400",
    "CONNECT 9600/ARQ",
    "CONNECT 14400/ARQ/V42BIS",
    "CONNECT 16800/ARQ/V42",
    "CONNECT 19200/ARQ/LAPM",
    "CONNECT 21600/ARQ/V32B",
    "CONNECT 26400/ARQ/V34",
    "CONNECT 28800/ARQ/V42BIS",
    "CONNECT 28800/ARQ/V42BIS",
    "CONNECT 31200/ARQ/V34",
    "CONNECT 33600/ARQ/V42BIS",
    "CONNECT 33600/ARQ/V42BIS",
    "CONNECT 64000/X75",
    "CONNECT 115200/ARQ",
    "CONNECT 28800",
    "CONNECT",
};
// One MiB for each open file, so with 20 lines the history or the log holds 21 such buffers at
// once.
constexpr std::size_t kFileBuffer = 1 << 20;

// Closes a file that is dropped on an early return, and ignores the result of fclose.
// Output::Close takes the file out first so that it can check that result itself.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

/// A file written through a large buffer; the first failure is kept.
class Output {
 public:
  bool Open(const std::string& path, std::string* error) {
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
    buffer_.resize(kFileBuffer);
    // The buffer has to be set after fopen and before the first write. The stream goes on using
    // this memory, so buffer_ must not be resized while the file is open.
    std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    path_ = path;
    return true;
  }
  // After a failed write the rest is skipped; callers need not check each call, as Close reports
  // the failure.
  void Write(const void* bytes, std::size_t size) {
    if (ok_ && std::fwrite(bytes, 1, size, file_.get()) != size) ok_ = false;
  }
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Much of the data may still be in the buffer, so a full disk can show only when fclose writes
  // it out. Callers must check this result before they count the file as written. Without an open
  // file there is nothing to do and the result is true.
  bool Close(std::string* error) {
    if (!file_) return true;
    if (std::fclose(file_.release()) != 0) ok_ = false;
    if (!ok_) *error = path_ + ": write failed";
    return ok_;
  }

 private:
  File file_;
  std::vector<char> buffer_;
  std::string path_;
  bool ok_ = true;
};

struct BenchSystem {
  NodeNumbers address;
  std::string name;
  std::string location;
  double dayRate = 0;
  double nightRate = 0;
};

/// System s: nets from 100 up, 97 nodes each, mostly zone 2, every tenth system a point.
BenchSystem MakeSystem(int s) {
  constexpr std::uint16_t kZones[] = {2, 2, 1, 3, 2, 4};
  BenchSystem system;
  // The zone changes with the net, every 97 systems: system 194 gets net 102, node 1 and the third
  // entry, zone 1.
  system.address.zone = kZones[(s / 97) % 6];
  // The highest rate row allowed, s = 5,999,999, gives net 100 + 61855 = 61955, which still fits
  // 16 bits.
  system.address.net = static_cast<std::uint16_t>(100 + s / 97);
  system.address.node = static_cast<std::uint16_t>(1 + s % 97);
  // System 7 gets point 1 + 7 % 4 = 4 and system 17 point 2; systems whose number does not end in
  // 7 have point 0.
  system.address.point = static_cast<std::uint16_t>(s % 10 == 7 ? 1 + s % 4 : 0);
  system.name = (system.address.point != 0 ? "Point " : "System ") + std::to_string(s);
  system.location = kPlaces[static_cast<std::size_t>(s) % std::size(kPlaces)];
  // Day rates run from 0.25 to 2.00 in eight steps. The night rate is 40% of that for each third
  // system and half for the others.
  system.dayRate = 0.25 * (1 + s % 8);
  system.nightRate = s % 3 == 0 ? system.dayRate * 0.4 : system.dayRate * 0.5;
  return system;
}

/// The system of the history's first record: the net's host, registered with rates 0 as the
/// first record's system always is.
BenchSystem FirstRecordSystem() {
  BenchSystem system;
  // Node 0 is never given out by MakeSystem, whose nodes start at 1, so this address stays apart
  // from the numbered systems.
  system.address = {2, 100, 0, 0};
  system.name = "Net 100 host";
  system.location = "Oslo";
  return system;
}

// The key has the point even when it is 0, as in "2:100/1.0". The log leaves a zero point out, so
// Attempt builds its own text.
std::string KeyOf(const NodeNumbers& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// Takes the day of the year from 0 and strips off whole months: 59 - 31 - 28 = 0 with two months
// passed, so day 59 is 1 March. The day must be within 0 to 364, or the loop would read past
// December.
Date DateOfDay(int dayOfYear) {
  Date date;
  date.year = kYear;
  int month = 0;
  while (dayOfYear >= kMonthDays[month]) dayOfYear -= kMonthDays[month++];
  date.month = static_cast<std::uint16_t>(month + 1);
  date.day = static_cast<std::uint16_t>(dayOfYear + 1);
  return date;
}

// The C++ standard fixes the output of mt19937, and its numbers are reduced here by plain
// arithmetic, not by library distributions, whose results may differ between libraries. A seed
// thus gives one sequence. Adding, removing or reordering draws changes what follows in the data.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // Gives 0 to n - 1; n must not be 0.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  // Divides a 32-bit number by 2 to the power of 32, so the result can be 0 but never 1.
  double Unit() { return static_cast<double>(engine_()) / 4294967296.0; }
  bool Chance(double p) { return Unit() < p; }

 private:
  std::mt19937 engine_;
};

/// Minute of the day of a call: seven in ten at night (19:30 to 08:00), when calls are cheap.
int CallMinute(Random& random) {
  // 19:30 is minute 1170. Adding up to 749 gives at most 1919, which wraps to 479, or 07:59. The
  // day range below runs from 480 to 1169, so the two meet without overlap.
  if (random.Chance(0.7)) return static_cast<int>((19 * 60 + 30 + random.Below(750)) % 1440);
  return static_cast<int>(8 * 60 + random.Below(690));
}

/// A few systems get most of the calls: the index is the system count times u squared.
int CalledSystem(Random& random, int systems) {
  // Squaring pulls the index towards 0: with 1000 systems, u = 0.5 gives system 250, so half of
  // the calls go to the first quarter of the systems.
  const double u = random.Unit();
  return std::min(systems - 1, static_cast<int>(u * u * systems));
}

HistoryRecord RecordOf(const BenchSystem& system, const Date& date, int minute, Random& random) {
  HistoryRecord r;
  r.year = date.year;
  r.month = date.month;
  r.day = date.day;
  r.hour = static_cast<std::uint16_t>(minute / 60);
  r.minute = static_cast<std::uint16_t>(minute % 60);
  r.zone = system.address.zone;
  r.net = system.address.net;
  r.node = system.address.node;
  r.point = system.address.point;
  r.systemName = system.name;
  r.location = system.location;
  // A default for an installation without lines; with lines, WriteHistory puts the line's number
  // here.
  r.taskNumber = 1;
  // One call in ten is a long session of 300 to 3599 seconds; the others last 15 to 134 seconds
  // and move far fewer bytes.
  const bool longSession = random.Chance(0.1);
  r.secondsOnline =
      static_cast<std::uint16_t>(longSession ? 300 + random.Below(3300) : 15 + random.Below(120));
  r.receivedBytes =
      static_cast<std::int32_t>(longSession ? random.Below(5000000) : random.Below(200000));
  r.sentBytes =
      static_cast<std::int32_t>(longSession ? random.Below(2000000) : random.Below(80000));
  return r;
}

std::string Path(const std::string& root, const char* dir, const std::string& name = {}) {
  std::string path = root + "/" + dir;
  if (!name.empty()) path += "/" + name;
  return path;
}

bool MakeDir(const std::string& path, std::string* error) {
  // A folder that exists already is accepted, so the data can be written again into the same root.
  // Only the last part of the path is created; root itself must exist.
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  *error = path + ": " + std::strerror(errno);
  return false;
}

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

bool WriteHistory(const BenchDataOptions& o, const std::string& root,
                  const std::vector<BenchSystem>& systems, std::string* error) {
  Output history;
  if (!history.Open(Path(root, kDataDir, kHistoryFileName), error)) return false;
  std::vector<Output> lines(static_cast<std::size_t>(o.lines));
  for (int n = 0; n < o.lines; ++n) {
    const std::string name = "OUTB" + TwoDigits(n + 1) + ".HIS";
    if (!lines[static_cast<std::size_t>(n)].Open(Path(root, kLinesDir, name), error)) return false;
  }
  // History, log and table order are seeded with seed, seed + 1 and seed + 2, so a change in the
  // draws of one leaves the others as they were.
  Random random(o.seed);
  std::uint8_t bytes[kHistoryRecordSize];
  std::int64_t index = 0;
  // Writes a record to the common history and to one line's file, in turn. With three lines, index
  // 4 gets task number 2 and goes to OUTB02.HIS, so the number in the record always names its
  // file. The record is taken by value because its task number is changed.
  auto put = [&](HistoryRecord r) {
    if (o.lines > 0) r.taskNumber = static_cast<std::uint8_t>(1 + index % o.lines);
    EncodeHistoryRecord(r, bytes);
    history.Write(bytes, sizeof bytes);
    if (o.lines > 0) lines[static_cast<std::size_t>(index % o.lines)].Write(bytes, sizeof bytes);
    ++index;
  };
  // The first record: the last call of the previous year, to the net's host.
  put(RecordOf(FirstRecordSystem(), Date{31, 12, kYear - 1}, 23 * 60 + 55, random));
  // The first record is already written, and o.records counts it.
  const std::int64_t calls = o.records - 1;
  std::vector<int> minutes;
  for (int d = 0; d < kDaysInYear; ++d) {
    // The difference of two rounded-down running totals: 1000 calls give 2 on day 0, then 5 - 2 =
    // 3 on day 1. The roundings cancel out over the year, so the sum is exactly calls.
    const std::int64_t today = (d + 1) * calls / kDaysInYear - d * calls / kDaysInYear;
    minutes.resize(static_cast<std::size_t>(today));
    for (int& minute : minutes) minute = CallMinute(random);
    // The minutes are drawn in random order, and the history must run forward in time.
    std::sort(minutes.begin(), minutes.end());
    const Date date = DateOfDay(d);
    for (int minute : minutes) {
      const BenchSystem& system =
          systems[static_cast<std::size_t>(CalledSystem(random, o.systems))];
      put(RecordOf(system, date, minute, random));
    }
  }
  for (Output& line : lines) {
    if (!line.Close(error)) return false;
  }
  return history.Close(error);
}

/// The log: for every dial attempt a dialing line and its outcome, a session for each
/// connection; a date line at each new day; now and then a line far longer than 255.
class LogWriter {
 public:
  LogWriter(const BenchDataOptions& o, const std::vector<BenchSystem>& systems)
      : o_(o), systems_(systems), random_(o.seed + 1) {}

  // Meant for one call per object, since written_ and lastQuarter_ are not set back.
  bool Write(const std::string& root, std::string* error) {
    if (!log_.Open(Path(root, kDataDir, "FD.LOG"), error)) return false;
    lines_.resize(static_cast<std::size_t>(o_.lines));
    for (int n = 0; n < o_.lines; ++n) {
      const std::string name = "FD" + TwoDigits(n + 1) + ".LOG";
      if (!lines_[static_cast<std::size_t>(n)].Open(Path(root, kLinesDir, name), error)) {
        return false;
      }
    }
    // About 3.6 lines per attempt, spread over the year.
    const double yearSeconds = kDaysInYear * 86400.0;
    // Average seconds between attempts; 360,000 log lines give about 315. The 3.6 follows from the
    // odds in Attempt: a dialing and an outcome line, then for 55% of attempts three session
    // lines, or one when the handshake fails: 2 + 0.55 * (0.96 * 3 + 0.04) = 3.6.
    const double gap =
        yearSeconds * 3.6 / static_cast<double>(std::max<std::int64_t>(1, o_.logLines));
    double t = 0;
    int day = -1;
    // The number of lines written ends the loop, not the end of the year, so the log can stop
    // before December is over.
    for (block_ = 0; written_ < o_.logLines; ++block_) {
      // A step is between 0 and twice the gap and so averages one gap. The limit keeps late
      // attempts in the last second of day 364, the highest day DateOfDay can take.
      t = std::min(yearSeconds - 1, t + gap * 2 * random_.Unit());
      const int second = static_cast<int>(t);
      // A day without an attempt gets no date line. Starting from -1 makes the first attempt write
      // one.
      if (second / 86400 != day) {
        day = second / 86400;
        DateLine(day);
      }
      Attempt(second % 86400);
    }
    for (Output& line : lines_) {
      if (!line.Close(error)) return false;
    }
    return log_.Close(error);
  }

 private:
  void Emit(const std::string& line, bool everyLine = false) {
    // Keeps FD.LOG at exactly logLines lines, so the last attempt may break off in the middle of a
    // session.
    if (written_ >= o_.logLines) return;
    const std::string text = line + "\r\n";
    log_.Write(text);
    ++written_;
    // Without lines there is no file to copy to, and the remainder below would divide by zero.
    if (o_.lines == 0) return;
    if (everyLine) {
      for (Output& out : lines_) out.Write(text);
    } else {
      // block_ numbers the attempts, so the lines of one attempt stay together in one line's log,
      // and the attempts take turns between the logs.
      lines_[static_cast<std::size_t>(block_ % o_.lines)].Write(text);
    }
  }

  /// Status character, blank, hh:mm:ss, two blanks: the text starts at column 13.
  std::string Stamp(char status, int secondOfDay) {
    char text[32];
    // 45296 seconds give "12:34:56". Status, blank, time and two blanks make the 12 characters
    // before the text.
    std::snprintf(text, sizeof text, "%c %02d:%02d:%02d  ", status, secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
  }

  void DateLine(int dayOfYear) {
    const Date date = DateOfDay(dayOfYear);
    char text[80];
    std::snprintf(text, sizeof text, "----------  %s %02d %s %02d, mailer log",
                  kWeekdayNames[Weekday(date.day, date.month, date.year)], date.day,
                  kMonthNames[date.month - 1], date.year % 100);
    // Goes to each line's log, because a reader of one log alone needs the date for the times that
    // follow.
    Emit(text, true);
  }

  /// Lines longer than 255 characters, placed at a quarter, half and three quarters of the log
  /// and once in every 60,000 attempts.
  bool LongLineDue() {
    // Has to be asked once per attempt, as it remembers the last quarter reached. With 1000 lines
    // a quarter is 250, so the first attempt that finds 250 or more lines written gets the long
    // line. The minimum of 1 avoids a division by zero in a log of fewer than four lines.
    const std::int64_t quarter = std::max<std::int64_t>(1, o_.logLines / 4);
    if (written_ / quarter != lastQuarter_) {
      lastQuarter_ = written_ / quarter;
      if (lastQuarter_ >= 1 && lastQuarter_ <= 3) return true;
    }
    return block_ % 60000 == 59999;
  }

  void Attempt(int second) {
    const BenchSystem& system =
        systems_[static_cast<std::size_t>(CalledSystem(random_, o_.systems))];
    // The log names a system by its address, with the point only for a point.
    const NodeNumbers& a = system.address;
    std::string key =
        std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
    if (a.point != 0) key += "." + std::to_string(a.point);
    Emit(Stamp(':', second) + "Dialing " + key + " (" + system.name + ")");
    const bool longLine = LongLineDue();
    // An outcome of 0 forces a connection, since the overlong texts belong to one. The shares are
    // 55% connected, 22% busy, 8% no answer, 2% voice, 6% no carrier, 3% no dial tone and 4%
    // timeout.
    const double outcome = longLine ? 0 : random_.Unit();
    if (outcome < 0.55) {
      std::string connect =
          kConnects[random_.Below(static_cast<std::uint32_t>(std::size(kConnects)))];
      if (longLine) {
        // 34 characters and 260 more, after a stamp of 12, make a line of 306.
        connect = "CONNECT 33600/ARQ/V34/LAPM/V42BIS " + std::string(260, 'x');
      }
      Emit(Stamp('+', second) + connect);
      if (random_.Chance(0.04)) {
        Emit(Stamp('!', second) + "Session handshake failure");
        return;
      }
      Emit(Stamp('=', second) + "Session with " + key + " " + system.name);
      // A second overlong line in the same session, left out when the handshake failed above.
      if (longLine) {
        Emit(Stamp('#', second) + "Remote: " + system.name + ", " + system.location + ", " +
             std::string(280, '*'));
      }
      // The lines of an attempt carry one and the same time; the session length is only text and
      // does not move the clock.
      Emit(Stamp('*', second) + "Received " + std::to_string(random_.Below(300000)) + " bytes");
      Emit(Stamp('+', second) + "End of session, " + std::to_string(20 + random_.Below(600)) +
           " seconds");
    } else if (outcome < 0.77) {
      Emit(Stamp('+', second) + "BUSY");
    } else if (outcome < 0.85) {
      Emit(Stamp('+', second) + "NO ANSWER");
    } else if (outcome < 0.87) {
      Emit(Stamp('+', second) + "VOICE");
    } else if (outcome < 0.93) {
      Emit(Stamp('+', second) + "NO CARRIER");
    } else if (outcome < 0.96) {
      Emit(Stamp('+', second) + "NO DIAL TONE");
    } else {
      Emit(Stamp(' ', second) + "Timeout, no response");
    }
  }

  const BenchDataOptions& o_;
  const std::vector<BenchSystem>& systems_;
  Random random_;
  Output log_;
  std::vector<Output> lines_;
  std::int64_t written_ = 0;
  std::int64_t block_ = 0;
  std::int64_t lastQuarter_ = 0;
};

void PutCostRecord(Output& table, const std::string& name, const std::string& key, double day,
                   double night) {
  CostRecord record;
  record.systemName = name;
  record.nodeKey = key;
  record.dayRate = day;
  record.nightRate = night;
  std::uint8_t bytes[kCostRecordSize];
  EncodeCostRecord(record, bytes);
  table.Write(bytes, sizeof bytes);
}

/// The table as Calculate leaves it: header, the first record's system with rates 0, the
/// systems in the order they were first called, then two hand-made entries (a second entry
/// for a known key, which the first one shadows, and a key with a leading zero).
bool WriteTable(const std::string& path, const std::vector<BenchSystem>& systems,
                const std::vector<int>& order, bool lacking, std::string* error) {
  Output table;
  if (!table.Open(path, error)) return false;
  std::uint8_t bytes[kCostRecordSize];
  // The header takes up one record of the same size as the entries, so it has to be written first.
  EncodeCostRecord(CostTableHeader(TableCreator::kInteractive), bytes);
  table.Write(bytes, sizeof bytes);
  const BenchSystem first = FirstRecordSystem();
  PutCostRecord(table, first.name, KeyOf(first.address), 0, 0);
  for (int s : order) {
    if (lacking && LackingFromPartialTable(s)) continue;
    const BenchSystem& system = systems[static_cast<std::size_t>(s)];
    PutCostRecord(table, system.name, KeyOf(system.address), system.dayRate, system.nightRate);
  }
  // Its rate of 9.99 differs from system 0's own 0.25, so a lookup that took this later entry
  // would show in the costs.
  PutCostRecord(table, systems[0].name, KeyOf(systems[0].address), 9.99, 9.99);
  // System 1 has the key "2:100/2.0". The leading zero makes this a different text for the same
  // numbers.
  PutCostRecord(table, "Typed by hand", "2:100/02.0", 1, 1);
  return table.Close(error);
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  Output out;
  if (!out.Open(path, error)) return false;
  out.Write(text);
  return out.Close(error);
}

/// A rate CSV as --rates writes it: the table's systems with their day rates raised by 0.1
/// (a change the import lists), then new systems, each with its own address.
bool WriteRates(const std::string& path, int rows, int systems, std::string* error) {
  Output csv;
  if (!csv.Open(path, error)) return false;
  csv.Write("address,system,day_rate,night_rate\r\n");
  char line[128];
  for (int s = 0; s < rows; ++s) {
    const BenchSystem system = MakeSystem(s);
    const NodeNumbers& a = system.address;
    // Rows from systems upwards continue the numbering of MakeSystem and so bring addresses the
    // table does not have. Row 0 reads "2:100/1.0,System 0,0.35,0.1".
    const double day = s < systems ? system.dayRate + 0.1 : system.dayRate;
    std::snprintf(line, sizeof line, "%u:%u/%u.%u,%s,%g,%g\r\n", a.zone, a.net, a.node, a.point,
                  system.name.c_str(), day, system.nightRate);
    csv.Write(line);
  }
  return csv.Close(error);
}

// The folders are given relative to the one that holds this file, beside the data and mail
// folders, so one text serves both the full and the partial installation.
std::string ConfigText() {
  Settings s;
  s.historyDir = "..\\data\\";
  s.logFile = "..\\data\\FD.LOG";
  s.startUnitCost = 0.25;
  s.nightStart = 19.3;
  s.nightEnd = 8;
  s.negotiationSeconds = 10;
  s.reducedDay = 6;
  s.autoMailText = "NO";
  s.netmailDir = "..\\mail\\";
  s.mailZone = 2;
  s.mailNet = 100;
  s.mailNode = 1;
  s.costWatchText = "NO";
  s.costWatchLimit = 10;
  return SettingsFileText(s);
}

std::string MultilineText(int lines) {
  std::string text =
      "DIALFEE multiline utility, version: 1.130 ml\r\n" + std::string(49, '-') + "\r\n";
  const auto entry = [&](const char* label, int n, const std::string& value) {
    // The extra blank for one-digit numbers keeps the colon in column 20, where the last two
    // entries have it too.
    text += label + std::to_string(n) + (n < 10 ? " :" : ":") + value + "\r\n";
  };
  // The file has 20 entries of each kind whatever the number of lines; unused ones hold "n/a".
  for (int n = 1; n <= 20; ++n) {
    entry("Logfile for line ", n, n <= lines ? "..\\lines\\FD" + TwoDigits(n) + ".LOG" : "n/a");
  }
  for (int n = 1; n <= 20; ++n) {
    entry("Hisfile for line ", n, n <= lines ? "..\\lines\\OUTB" + TwoDigits(n) + ".HIS" : "n/a");
  }
  text += "Number of lines    :" + std::to_string(lines) + "\r\n";
  text += "Fake paths         :..\\fake\\\r\n";
  return text;
}

}  // namespace

// Checks the options, makes the folders and then writes history, log, tables and settings,
// stopping at the first failure with the reason in error. Files written before that stay on the
// disk.
bool WriteBenchData(const BenchDataOptions& o, const std::string& root, std::string* error) {
  // Addresses of rate rows beyond 6,000,000 would overflow a net number.
  if (o.records < 1 || o.systems < 1 || o.logLines < 1 || o.lines < 0 || o.lines > 20 ||
      o.rateRows < 0 || o.rateRows > 6000000) {
    *error =
        "records, systems and log lines must be at least 1, lines 0 to 20, rate rows "
        "0 to 6000000";
    return false;
  }
  // Folders are made only for what the options ask for. The fake folder is left empty here; it is
  // the target named in DIALFEE.CML.
  std::vector<const char*> dirs = {kDataDir, kFullDir, kMailDir};
  if (o.lackingTable) dirs.push_back(kPartialDir);
  if (o.rateRows > 0) dirs.push_back(kRatesDir);
  if (o.lines > 0) dirs.insert(dirs.end(), {kLinesDir, kMultilineDir, kFakeDir});
  for (const char* dir : dirs) {
    if (!MakeDir(Path(root, dir), error)) return false;
  }
  std::vector<BenchSystem> systems;
  systems.reserve(static_cast<std::size_t>(o.systems));
  for (int s = 0; s < o.systems; ++s) systems.push_back(MakeSystem(s));
  std::vector<int> order(static_cast<std::size_t>(o.systems));
  for (int s = 0; s < o.systems; ++s) order[static_cast<std::size_t>(s)] = s;
  // The tables share this one shuffled order, so the partial table is the full one with some
  // systems left out.
  std::shuffle(order.begin(), order.end(), std::mt19937(o.seed + 2));

  if (!WriteHistory(o, root, systems, error)) return false;
  LogWriter log(o, systems);
  if (!log.Write(root, error)) return false;
  const std::string config = ConfigText();
  if (!WriteTable(Path(root, kFullDir, kCostTableFileName), systems, order, false, error) ||
      !WriteText(Path(root, kFullDir, kConfigFileName), config, error)) {
    return false;
  }
  if (o.lackingTable &&
      (!WriteTable(Path(root, kPartialDir, kCostTableFileName), systems, order, true, error) ||
       !WriteText(Path(root, kPartialDir, kConfigFileName), config, error))) {
    return false;
  }
  // This folder gets a table and the CSV but no settings file.
  if (o.rateRows > 0 &&
      (!WriteTable(Path(root, kRatesDir, kCostTableFileName), systems, order, false, error) ||
       !WriteRates(Path(root, kRatesDir, kRatesCsv), o.rateRows, o.systems, error))) {
    return false;
  }
  if (o.lines > 0 &&
      !WriteText(Path(root, kMultilineDir, "DIALFEE.CML"), MultilineText(o.lines), error)) {
    return false;
  }
  return true;
}
