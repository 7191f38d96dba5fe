// The benchmark: writes a large installation, then times whole runs of DIALFEE and LINEJOIN
// against the floor, the time to read the same files into memory. Every row runs once per
// round, right after a run of its floor, so that drift of the machine hits both alike; the
// table shows medians, the ratio of the medians and the peak resident memory.
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/bench_data.h"
#include "costtable/cost_table.h"
#include "history/history_record.h"
#include "run/run_state.h"

// Measures programs by starting them through a separate spawner, which reports exit status,
// elapsed time and peak memory on a pipe. main fills Options and hands them to Bench, which writes
// the data, defines floors and rows, probes each row once and then runs the timed rounds. Rows
// name their floor by its key in a map, so several rows can share one floor and add to its
// samples. The order is fixed: floors take their sizes from files that already exist, and floors
// that write need the output of the probes first. A row whose state is no longer empty takes no
// further part.
extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Options {
  std::int64_t records = 1000000;
  int systems = 2000;
  std::int64_t logLines = 0;  ///< 0: two per record
  int rateRows = 200000;      ///< rows of the rate CSV that --load-rates reads
  int runs = 5;
  bool quick = false;  ///< leave out the scaling row of ten times the records
  std::string work;
  bool keep = false;
  std::string dialfee;
  std::string linejoin;
  std::string spawner;
  std::string outFile;
};

// One run as the spawner reported it. The status of -1 stands until a complete report has been
// read, so a run that could not start counts as failed.
struct Sample {
  int status = -1;
  double seconds = 0;
  long peakKib = 0;
};

// Collects the runs of a row or floor. Times are kept one by one for the median, while memory
// keeps only the largest peak.
struct Measure {
  std::vector<double> seconds;
  long peakKib = 0;
  void Add(const Sample& s) {
    seconds.push_back(s.seconds);
    peakKib = std::max(peakKib, s.peakKib);
  }
  // Sorts a copy, so the samples stay in the order of the runs. An even count gives the mean of
  // the middle two: 1, 2, 4 and 9 give 3. No samples give 0, which Cells takes as a floor without
  // a ratio.
  double Median() const {
    if (seconds.empty()) return 0;
    std::vector<double> v = seconds;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
};

/// Where a row and its floor run: on every processor, or bound to two of them (as taskset
/// -c does), idle or each kept busy by a loop of its own.
struct Binding {
  std::string cpus;  ///< empty: unbound
  bool busy = false;
};

// The baseline of one or more rows. The byte count is taken when the floor is added and compared
// with what each floor run reports, so the files must keep their sizes from then on.
struct Floor {
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
  /// For a row that writes: the bytes it wrote in its first run, which the floor then
  /// writes too (and fsyncs with sync).
  std::function<std::uint64_t()> written;
  bool sync = false;
  std::uint64_t writeBytes = 0;
  Binding binding;
  Measure measure;
};

// One line of the result tables: how to start the program, how to tell that it did its job, and
// what was measured. Its position in the vector of rows also names its key and output files, so
// rows must not be reordered or removed once they are defined.
struct Row {
  std::string label;
  std::string floor;  ///< key of the floor of the same files
  std::string program;
  std::vector<std::string> args;
  std::string dir;
  std::string keys;
  std::string probeKeys;  ///< keys that stop at the tool's screen; empty: no probe
  /// Text that the probe's closing screen (or, without probe keys, the first run's output)
  /// holds when the program does this job.
  std::string marker;
  std::function<void()> before;        ///< untimed preparation of every run
  std::function<std::string()> check;  ///< after the first run: empty when it did its job
  bool required = false;  ///< DIALFEE's unattended runs and Calculate: never "not built"
  Binding binding;
  bool scaling = false;
  bool exportScaling = false;  ///< an export in the table of the growing history
  std::int64_t records = 0;
  std::string state;  ///< empty while it runs; "n/a (not built)" or a failure otherwise
  Measure measure;
};

// A file that cannot be opened gives an empty string, not an error; the callers notice it by a
// missing marker or number.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// Folds only the letters A to Z and leaves all other bytes alone, independent of the locale.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

/// The entry of dir named name without regard to case; empty when there is none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception, so the answer is then the same as for a missing entry.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (Lower(e.path().filename().string()) == Lower(name)) return e.path().string();
  }
  return {};
}

// A missing file counts as 0 bytes, so checks that demand a size fail on it without a case of
// their own.
std::uint64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Owns the whole benchmark. Prepare comes first, then DefineRows, then Probe for every row, then
// the floors and the rounds; each step uses files or sizes that the one before it left.
class Bench {
 public:
  explicit Bench(Options o) : o_(std::move(o)) {}

  // Returns 0 when every row was measured or is not built, 1 when a row failed, and 2 when the
  // data could not be written. A failing floor run ends the process with 2 from within RunFloor.
  int Main() {
    if (!Prepare()) return 2;
    DefineRows();
    std::fprintf(stderr, "warming up and probing...\n");
    for (Row& row : rows_) Probe(row);
    for (auto& [name, floor] : floors_) {
      // The size comes from the output that the row left behind in Probe, so this must follow the
      // probes and precede the first floor run that writes.
      if (floor.written) floor.writeBytes = floor.written();
      RunFloor(floor, false);
    }
    for (int round = 1; round <= o_.runs; ++round) {
      std::fprintf(stderr, "round %d of %d\n", round, o_.runs);
      for (Row& row : rows_) {
        if (!row.state.empty()) continue;
        // The loops start before the floor and stop after the row, so that both are measured under
        // the same load.
        if (row.binding.busy) StartBusyLoops(row.binding.cpus);
        RunFloor(floors_[row.floor], true);
        if (row.before) row.before();
        const Sample s = RunRow(row, row.keys);
        StopBusyLoops();
        // A failure in a later round drops the row for good; the table then shows the state in
        // place of the times collected so far.
        if (s.status != 0) {
          row.state = "FAILED (status " + std::to_string(s.status) + ")";
          continue;
        }
        row.measure.Add(s);
      }
    }
    const std::string table = Table();
    std::fputs(table.c_str(), stdout);
    if (!o_.outFile.empty()) WriteFile(o_.outFile, table);
    if (!o_.keep) {
      std::error_code ec;
      fs::remove_all(o_.work, ec);
    } else {
      std::fprintf(stderr, "files kept in %s\n", o_.work.c_str());
    }
    bool failed = false;
    for (const Row& row : rows_) {
      // A tool that is not built does not fail the benchmark, but any other state does.
      if (!row.state.empty() && row.state != kNotBuilt) failed = true;
    }
    return failed ? 1 : 0;
  }

 private:
  static constexpr const char* kNotBuilt = "n/a (not built)";

  bool Prepare() {
    // This must precede the scaling below, which derives its log sizes from this count. A million
    // records give two million lines.
    if (o_.logLines == 0) o_.logLines = 2 * o_.records;
    if (o_.work.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern =
          std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/dialfee-bench.XXXXXX";
      // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
      if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return false;
      }
      o_.work = pattern;
    } else {
      fs::create_directories(o_.work);
    }
    fs::create_directories(o_.work + "/run");
    const auto start = std::chrono::steady_clock::now();
    BenchDataOptions data;
    data.records = o_.records;
    data.systems = o_.systems;
    data.logLines = o_.logLines;
    data.rateRows = o_.rateRows;
    if (!Generate(data, o_.work + "/main")) return false;
    // The default gives 100,000, 1,000,000 and 10,000,000 records. The lower bound of 1 covers
    // installations of fewer than ten records, where the division gives 0.
    scaleCounts_ = {std::max<std::int64_t>(1, o_.records / 10), o_.records};
    if (!o_.quick) scaleCounts_.push_back(o_.records * 10);
    for (std::int64_t n : scaleCounts_) {
      // The middle size is the main installation, which ScaleRoot maps to its folder, so it is not
      // written twice.
      if (n == o_.records) continue;
      BenchDataOptions scaled = data;
      scaled.records = n;
      // Multiplying before dividing keeps the ratio in whole numbers: 2,000,000 * 100,000 /
      // 1,000,000 is 200,000, whereas 100,000 / 1,000,000 would already be 0.
      scaled.logLines = std::max<std::int64_t>(1, o_.logLines * n / o_.records);
      // The scaling rows read only data/ and full/, so the other folders are switched off for
      // these sizes.
      scaled.lines = 0;
      scaled.lackingTable = false;
      scaled.rateRows = 0;
      if (!Generate(scaled, ScaleRoot(n))) return false;
    }
    generationSeconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
  }

  bool Generate(const BenchDataOptions& data, const std::string& root) {
    fs::create_directories(root);
    std::string error;
    if (!WriteBenchData(data, root, &error)) {
      std::fprintf(stderr, "cannot write the benchmark data: %s\n", error.c_str());
      return false;
    }
    return true;
  }

  std::string ScaleRoot(std::int64_t n) const {
    return n == o_.records ? o_.work + "/main" : o_.work + "/scale-" + std::to_string(n);
  }

  // Sums the sizes at once, so the files must be complete before this call. It replaces a floor of
  // the same name, which is why writing, syncing and binding are set afterwards.
  void AddFloor(const std::string& name, std::vector<std::string> files) {
    Floor floor;
    for (const std::string& f : files) floor.bytes += SizeOf(f);
    floor.files = std::move(files);
    floors_[name] = std::move(floor);
  }

  /// A new row; the reference holds until the next one is added.
  Row& AddRow(std::string label, std::string floor, std::string program,
              std::vector<std::string> args, std::string dir) {
    // Growing the vector can move the rows, so a reference from an earlier call must not be used
    // after this.
    Row& row = rows_.emplace_back();
    // Must be worked out before the strings are moved from. The analyser rows run the same
    // program, but their labels start otherwise, so they may end up as not built.
    row.required = program == o_.dialfee && label.starts_with("dialfee");
    row.label = std::move(label);
    row.floor = std::move(floor);
    row.program = std::move(program);
    row.args = std::move(args);
    row.dir = std::move(dir);
    return row;
  }

  // Builds the two-character sequence for an extended key, a zero byte and then the scan code. The
  // list of characters is needed because a string made from a literal would end at the zero byte.
  static std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

  void DefineRows() {
    const std::string m = o_.work + "/main";
    const std::string his = m + "/data/OUTBOUND.HIS", log = m + "/data/FD.LOG";
    const std::string full = m + "/" + kFullDir, partial = m + "/" + kPartialDir;
    const std::string cfg = full + "/DIALFEE.CFG", set = full + "/DIALFEE.SET";
    AddFloor("installation", {his, log, set, cfg});
    AddFloor("installation, partial table", {his, log, partial + "/DIALFEE.SET", cfg});
    AddFloor("history", {his, cfg});
    AddFloor("history and table", {his, set, cfg});
    AddFloor("log", {log, cfg});
    std::vector<std::string> lineFiles;
    // Matches the 8 lines that BenchDataOptions writes by default, which Prepare leaves as they
    // are for the main installation. Another count there needs the same change here.
    for (int n = 1; n <= 8; ++n) {
      const std::string two = (n < 10 ? "0" : "") + std::to_string(n);
      lineFiles.push_back(m + "/lines/OUTB" + two + ".HIS");
      lineFiles.push_back(m + "/lines/FD" + two + ".LOG");
    }
    lineFiles.push_back(m + "/multiline/DIALFEE.CML");
    std::uint64_t lineHistoryBytes = 0;
    for (const std::string& f : lineFiles) {
      if (f.ends_with(".HIS")) lineHistoryBytes += SizeOf(f);
    }
    AddFloor("per-line files", lineFiles);

    const auto resultWritten = [](std::string dir) {
      // The folder is captured by value because the check runs long after this function has
      // returned.
      return [dir]() -> std::string {
        const std::string result = FindIgnoringCase(dir, "FDRESULT.TXT");
        return !result.empty() && SizeOf(result) > 0 ? "" : "no FDRESULT.TXT";
      };
    };
    const std::string mail = m + "/" + kMailDir;
    const auto clearMail = [mail] {
      std::error_code ec;
      for (const fs::directory_entry& e : fs::directory_iterator(mail, ec)) {
        fs::remove(e.path(), ec);
      }
    };
    const std::string produced = "Results have been produced";
    Row& noscreen = AddRow("dialfee NOSCREEN", "installation", o_.dialfee, {"NOSCREEN"}, full);
    noscreen.marker = produced;
    noscreen.before = [full] { fs::remove(full + "/FDRESULT.TXT"); };
    noscreen.check = resultWritten(full);

    Row& lacking = AddRow("dialfee NOSCREEN, table lacks 1% of the systems",
                          "installation, partial table", o_.dialfee, {"NOSCREEN"}, partial);
    lacking.marker = produced;
    lacking.check = resultWritten(partial);

    Row& putmail = AddRow("dialfee PUTMAIL", "installation", o_.dialfee, {"PUTMAIL"}, full);
    // Emptying the netmail folder before each run means that a message found by the check comes
    // from that run and not from an earlier row that also writes mail.
    putmail.before = clearMail;
    const auto messageWritten = [mail]() -> std::string {
      std::error_code ec;
      for (const fs::directory_entry& e : fs::directory_iterator(mail, ec)) {
        if (Lower(e.path().extension().string()) == ".msg") return "";
      }
      return "no message in the netmail folder";
    };
    putmail.check = messageWritten;

    // Both result pages, each left with a key, then Esc.
    Row& calc =
        AddRow("dialfee CALC, keys from a pipe", "installation", o_.dialfee, {"CALC"}, full);
    calc.keys = Ext(72) + "k" + Ext(80) + "k" + "\x1b";
    // The probe sends only the first key, so the input ends on the first result page and the
    // marker must already be on the captured screen.
    calc.probeKeys = Ext(72);
    calc.marker = "Final result";

    // NOSCREEN and PUTMAIL bound to two processors, idle and with a busy loop on each; the
    // floor runs bound in the same way, with the same loops.
    if (const std::string two = TwoProcessors(); !two.empty()) {
      for (const bool busy : {false, true}) {
        const std::string where =
            std::string(", 2 cores (taskset -c ") + two + ")" + (busy ? ", 2 busy loops" : "");
        AddFloor("installation" + where, {his, log, set, cfg});
        // The idle and the busy variant have names of their own, so each has a separate floor
        // whose samples come from runs under the same conditions.
        floors_["installation" + where].binding = {two, busy};
        for (const char* word : {"NOSCREEN", "PUTMAIL"}) {
          Row& row = AddRow(std::string("dialfee ") + word + where, "installation" + where,
                            o_.dialfee, {word}, full);
          row.binding = {two, busy};
          // The argument is a std::string, so this compares text; comparing word with the literal
          // would compare two pointers.
          if (row.args[0] == "PUTMAIL") {
            row.before = clearMail;
            row.check = messageWritten;
          } else {
            row.marker = produced;
            row.before = [full] { fs::remove(full + "/FDRESULT.TXT"); };
            row.check = resultWritten(full);
          }
        }
      }
    }

    const std::string fake = m + "/" + kFakeDir;
    Row& linejoin =
        AddRow("linejoin, 8 lines", "per-line files", o_.linejoin, {}, m + "/" + kMultilineDir);
    linejoin.marker = "Multiline Utility";
    // Clears the output of the run before, so that every run creates its files anew and the check
    // cannot find old ones.
    linejoin.before = [fake] {
      std::error_code ec;
      for (const fs::directory_entry& e : fs::directory_iterator(fake, ec)) {
        fs::remove(e.path(), ec);
      }
    };
    linejoin.check = [fake, lineHistoryBytes]() -> std::string {
      const std::string combined = FindIgnoringCase(fake, "OUTBOUND.HIS");
      if (combined.empty() || FindIgnoringCase(fake, "FD.LOG").empty()) return "no combined files";
      // Compares sizes only: the joined history must be exactly as long as all the OUTBnn.HIS
      // files together, which shows that no record is missing or added overall.
      return SizeOf(combined) == lineHistoryBytes ? "" : "combined history of the wrong size";
    };

    // The analyser tools, reached through the main menu's pick 5; each row leaves the tool,
    // the analyser menu and the main menu. The probe stops at the tool's own screen.
    struct Tool {
      const char* label;
      const char* floor;
      std::string pick;  ///< keys from the analyser menu up to the tool's screen
      std::string leave;
      const char* marker;
    };
    const std::string esc = "\x1b";
    const Tool tools[] = {
        {"analyser: Hourly Use", "history", "1", "k", "Percentage of the hourly use"},
        {"analyser: Daily Use", "history", "2", "k", "Percentage of the daily use"},
        {"analyser: Ask Node", "history and table", std::string("3") + kBusiestNode + "\r", "k",
         "Results for node"},
        {"analyser: Recent Week", "history", "4", "k", "Mail Activities of recent week"},
        {"analyser: Study OUTBOUND.HIS (End, Home, 3 x PgUp)", "history", "5" + Ext(79),
         Ext(71) + Ext(73) + Ext(73) + Ext(73) + esc, "S t a t i s t i c"},
        {"analyser: Busy Call", "log", "6", "k", "Percentage of busy calls"},
    };
    for (const Tool& tool : tools) {
      Row& row = AddRow(tool.label, tool.floor, o_.dialfee, {}, full);
      // For Hourly Use this gives 5, 1, k, Esc, Esc. For Ask Node it is 5, 3, the address 2:100/1
      // with Enter, k, Esc, Esc.
      row.keys = "5" + tool.pick + tool.leave + esc + esc;
      // Without the leaving keys the input ends while the tool is on screen, which is where its
      // marker is looked for.
      row.probeKeys = "5" + tool.pick;
      row.marker = tool.marker;
    }

    DefineDataRows(full, his, set, cfg);

    // The comparison of DIALFEE.SET with three other tables priced in the same pass: the
    // night rates halved, the table lacking 1% of the systems, and a rates CSV with the day
    // rates at 90%. Its standard output goes to a file.
    const std::vector<std::string> tables = WriteCompareTables(set, partial + "/DIALFEE.SET", full);
    std::vector<std::string> compareFiles = {his, set, cfg};
    std::vector<std::string> compareArgs = {"--compare"};
    for (const std::string& table : tables) {
      compareFiles.push_back(full + "/" + table);
      // The bare names suffice as arguments because the row runs in the folder that holds the
      // tables, while the floor needs full paths.
      compareArgs.push_back(table);
    }
    AddFloor("history and 4 tables", compareFiles);
    Row& compare = AddRow("dialfee --compare with 3 tables", "history and 4 tables", o_.dialfee,
                          compareArgs, full);
    compare.marker = "least,cheapest,missing";

    for (std::int64_t n : scaleCounts_) {
      const std::string root = ScaleRoot(n);
      const std::string name = "scale " + std::to_string(n);
      AddFloor(name, {root + "/data/OUTBOUND.HIS", root + "/data/FD.LOG",
                      root + "/full/DIALFEE.SET", root + "/full/DIALFEE.CFG"});
      Row& row = AddRow("dialfee NOSCREEN", name, o_.dialfee, {"NOSCREEN"}, root + "/" + kFullDir);
      row.scaling = true;
      row.records = n;
      row.marker = produced;
      // Reads the folder that AddRow has just stored, so each size checks the result in its own
      // installation.
      row.check = resultWritten(row.dir);
    }
    // The exports' memory must not grow with the history.
    for (std::int64_t n : scaleCounts_) {
      const std::string root = ScaleRoot(n);
      const std::string files = "scale " + std::to_string(n) + ", history and table";
      AddFloor(files, {root + "/data/OUTBOUND.HIS", root + "/full/DIALFEE.SET",
                       root + "/full/DIALFEE.CFG"});
      for (const char* option : {"--calls", "--systems", "--days"}) {
        Row& row = AddRow(std::string("dialfee ") + option, files, o_.dialfee, {option},
                          root + "/" + kFullDir);
        row.exportScaling = true;
        row.records = n;
        // Both summary headers have the column calls in their middle, so one marker serves them;
        // the list of single calls has no such column and gets its own.
        row.marker = ",calls,";
        if (std::string_view(option) == "--calls") row.marker = ",address,system,seconds,";
      }
    }
  }

  std::string RowBase(std::size_t index) const {
    return o_.work + "/run/row" + std::to_string(index);
  }

  /// The data commands: the exports of the history as CSV on standard output (the floor of
  /// --calls also writes the bytes it wrote) and the import of a large rate CSV.
  void DefineDataRows(const std::string& full, const std::string& his, const std::string& set,
                      const std::string& cfg) {
    // Names the output of the row that is added next, so the --calls row must be the first one
    // after this line. A row put in between would make the floor write the size of another
    // program's output.
    const std::string callsOut = RowBase(rows_.size()) + ".out";
    AddFloor("history and table, writing the CSV", {his, set, cfg});
    // Only stored here and called after the probes, because the output file does not exist yet.
    floors_["history and table, writing the CSV"].written = [callsOut] { return SizeOf(callsOut); };
    struct Export {
      const char* label;
      const char* floor;
      const char* option;
      const char* header;
    };
    const Export exports[] = {
        {"dialfee --calls", "history and table, writing the CSV", "--calls", "date,time,address"},
        {"dialfee --systems", "history and table", "--systems", "address,system,calls"},
        {"dialfee --days", "history and table", "--days", "date,calls,day_seconds"},
    };
    for (const Export& e : exports) {
      Row& row = AddRow(e.label, e.floor, o_.dialfee, {e.option}, full);
      row.marker = e.header;
    }

    const std::string rates = o_.work + "/main/" + kRatesDir;
    const std::string csv = rates + "/" + kRatesCsv;
    const std::string table = rates + "/" + kCostTableFileName;
    const std::string into = o_.work + "/rates-run";
    const std::string label = "dialfee --load-rates, " + std::to_string(o_.rateRows) + " rows";
    // The same forecast of the next row's number: no row may be added between this line and the
    // one for --load-rates.
    const std::string ratesOut = RowBase(rows_.size()) + ".out";
    fs::create_directories(into);
    AddFloor("rate CSV and table, writing the table", {csv, table});
    // References into a std::map survive later insertions, unlike those into the vector of rows.
    Floor& floor = floors_["rate CSV and table, writing the table"];
    floor.sync = true;  // the import syncs the new table before it takes its place
    // The row writes a table and some text on its output, so the floor writes as many bytes as
    // both together.
    floor.written = [into, ratesOut] {
      return SizeOf(into + "/" + kCostTableFileName) + SizeOf(ratesOut);
    };
    Row& load = AddRow(label, "rate CSV and table, writing the table", o_.dialfee,
                       {"--load-rates", csv}, into);
    load.marker = " added, ";
    // The import changes the table in place of the copy, so each run gets a fresh one. Otherwise
    // the second run would find all new systems already there and do less work than the first.
    load.before = [table, into] {
      fs::copy_file(table, into + "/" + kCostTableFileName, fs::copy_options::overwrite_existing);
    };
    const std::uint64_t tableBytes = SizeOf(table);
    // The CSV starts with the systems that the table knows, and only rows beyond them add records:
    // 200,000 rows for 2,000 systems add 198,000. Fewer rows than systems add none, where the bare
    // difference would be negative.
    const std::uint64_t added = static_cast<std::uint64_t>(std::max(0, o_.rateRows - o_.systems));
    load.check = [into, tableBytes, added]() -> std::string {
      return SizeOf(into + "/" + kCostTableFileName) == tableBytes + added * kCostRecordSize
                 ? ""
                 : "a table of the wrong size";
    };
  }

  /// Writes the three tables of the comparison row into dir, made from the table at set and
  /// the partial one; returns their names.
  static std::vector<std::string> WriteCompareTables(const std::string& set,
                                                     const std::string& partialSet,
                                                     const std::string& dir) {
    const std::string bytes = ReadFile(set);
    std::string halved;
    std::string csv = "address,day_rate,night_rate\r\n";
    std::set<std::uint64_t> keys;
    CostRecord record;
    NodeNumbers numbers;
    // The bound on the end of the record ignores an incomplete record at the end of the table
    // instead of reading beyond it.
    for (std::size_t at = 0; at + kCostRecordSize <= bytes.size(); at += kCostRecordSize) {
      DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), &record);
      // Keeps the rates as read, because the record is halved for one table while the CSV needs
      // the full night rate.
      const CostRecord original = record;
      record.nightRate /= 2;
      std::uint8_t encoded[kCostRecordSize];
      EncodeCostRecord(record, encoded);
      halved.append(reinterpret_cast<const char*>(encoded), sizeof encoded);
      // One row per key as pricing finds it: the first record of a key in canonical form.
      if (!ParseNodeKey(original.nodeKey.View(), &numbers) ||
          !keys.insert(PackedNodeNumbers(numbers)).second) {
        continue;
      }
      char line[160];
      // The CSV lowers the day rate only: a system at 0.25 by day gets 0.225000 and keeps its
      // night rate.
      std::snprintf(line, sizeof line, "%s,%.6f,%.6f\r\n", original.nodeKey.Str().c_str(),
                    original.dayRate * 0.9, original.nightRate);
      csv += line;
    }
    WriteFile(dir + "/half-night.set", halved);
    WriteFile(dir + "/partial.set", ReadFile(partialSet));
    WriteFile(dir + "/offer.csv", csv);
    return {"half-night.set", "partial.set", "offer.csv"};
  }

  /// Runs the spawner with args and reads its report line; its child bound to cpus unless
  /// they are empty.
  Sample Spawn(std::vector<std::string> args, const std::string& cpus = "") {
    // The option for the processors must stand before the row's own arguments and be inserted
    // before the pointers are collected, since an insertion could move the strings.
    if (!cpus.empty()) args.insert(args.begin(), {"--cpus", cpus});
    std::vector<char*> argv;
    argv.push_back(o_.spawner.data());
    // The pointers refer to the strings in args, which is a copy of its own and stays unchanged
    // until the spawn has returned.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    Sample sample;
    if (pipe(ends) != 0) return sample;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes the spawner's standard output, on which it reports. The measured
    // program gets an output file by argument, so its text does not mix with the report.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, o_.spawner.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading; while it stays open, read would never
    // see the end of the pipe.
    close(ends[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
      report.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    // No process was created, so there is nothing to wait for and the sample keeps its status of
    // -1.
    if (failed != 0) return sample;
    int status = 0;
    waitpid(pid, &status, 0);
    long long nanoseconds = 0;
    // The report holds status, nanoseconds and peak KiB. The text "0 1500000000 20480" means a
    // clean exit after 1.5 seconds with a peak of 20 MiB. Anything less than three numbers sets
    // the status back to -1, even if the first one was read.
    if (std::sscanf(report.c_str(), "%d %lld %ld", &sample.status, &nanoseconds, &sample.peakKib) !=
        3) {
      sample.status = -1;
    }
    sample.seconds = static_cast<double>(nanoseconds) / 1e9;
    return sample;
  }

  // Starts the spawner as the measured program too, with --read and the files, so that a floor
  // goes through the same launch as a row. Untimed runs check the floor and bring its files into
  // the page cache.
  void RunFloor(Floor& floor, bool timed) {
    const std::string out = o_.work + "/run/floor.out";
    std::vector<std::string> args = {"-",     out,        o_.work + "/run/floor.err",
                                     o_.work, o_.spawner, "--read"};
    args.insert(args.end(), floor.files.begin(), floor.files.end());
    if (floor.written) {
      args.insert(args.end(),
                  {"--write", o_.work + "/run/floor.written", std::to_string(floor.writeBytes)});
      if (floor.sync) args.push_back("--sync");
    }
    const Sample s = Spawn(args, floor.binding.cpus);
    unsigned long long bytes = 0;
    // The floor prints the number of bytes it read, which must equal the sum taken in AddFloor. A
    // mismatch ends the benchmark, as the ratios would compare different amounts of input.
    if (s.status != 0 || std::sscanf(ReadFile(out).c_str(), "%llu", &bytes) != 1 ||
        bytes != floor.bytes) {
      std::fprintf(stderr, "floor run failed: status %d\n", s.status);
      // exit does not unwind this object, so the loops are stopped here by hand.
      StopBusyLoops();
      std::exit(2);
    }
    if (timed) floor.measure.Add(s);
  }

  Sample RunRow(Row& row, const std::string& keys) {
    // The position is found from the address, so the argument must be an element of the vector of
    // rows and not a copy.
    const std::string base = RowBase(static_cast<std::size_t>(&row - rows_.data()));
    // Written anew for every run, because the probe and the full run of a row use the same file
    // with different keys.
    WriteFile(base + ".keys", keys);
    std::vector<std::string> args = {base + ".keys", base + ".out", base + ".err", row.dir,
                                     row.program};
    args.insert(args.end(), row.args.begin(), row.args.end());
    return Spawn(args, row.binding.cpus);
  }

  /// The first two processors this process may use, as a list for the spawner; empty when
  /// it may use fewer.
  static std::string TwoProcessors() {
    cpu_set_t set;
    // Asks for the processors this process is allowed on, which can be fewer than the machine has;
    // binding to one outside the set could fail.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
      if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    if (cpus.size() < 2) return {};
    return std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
  }

  /// One process spinning on each processor of the list, until StopBusyLoops.
  void StartBusyLoops(const std::string& cpus) {
    std::istringstream list(cpus);
    for (std::string cpu; std::getline(list, cpu, ',');) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never left spinning after the harness
        // The signal only comes if the parent dies after the call above. A parent that died before
        // it has already left the child to process 1, so the child ends itself.
        if (getppid() == 1) _exit(0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(std::stoi(cpu), &one);
        sched_setaffinity(0, sizeof one, &one);
        // The empty assembly claims to read and change the counter, so the compiler has to keep
        // the loop.
        for (std::uint64_t spin = 0;; ++spin) asm volatile("" : "+r"(spin));
      }
      // A failed fork gives -1, which must not get into the list: kill with -1 would signal every
      // process the user may signal.
      if (pid > 0) busyLoops_.push_back(pid);
    }
  }

  void StopBusyLoops() {
    // All loops are killed before the first wait, and the waits remove the ended children.
    // Clearing the list makes the call harmless for rows that have no loops.
    for (const pid_t pid : busyLoops_) kill(pid, SIGKILL);
    for (const pid_t pid : busyLoops_) waitpid(pid, nullptr, 0);
    busyLoops_.clear();
  }

  std::string Output(const Row& row) const {
    const std::string base = RowBase(static_cast<std::size_t>(&row - rows_.data()));
    return ReadFile(base + ".out") + ReadFile(base + ".err");
  }

  /// Finds out whether the row's program does its job: the probe's keys must reach the
  /// tool, and a first full run must end well and leave its files.
  void Probe(Row& row) {
    std::string problem;
    if (row.program.empty() || access(row.program.c_str(), X_OK) != 0) {
      problem = "no program";
    } else if (!row.probeKeys.empty()) {
      // The status of this run is not looked at, since its keys stop in the middle of the program;
      // only the screen counts.
      RunRow(row, row.probeKeys);
      if (Output(row).find(row.marker) == std::string::npos) problem = "keys do not reach it";
    }
    Sample s;
    std::string output;
    if (problem.empty()) {
      if (row.before) row.before();
      s = RunRow(row, row.keys);
      output = Output(row);
      if (output.find("not available yet") != std::string::npos) {
        problem = "not available yet";
      } else if (row.probeKeys.empty() && output.find(row.marker) == std::string::npos) {
        problem = "no \"" + row.marker + "\" in its output";
      }
    }
    if (!problem.empty()) {
      // Returns without printing the output, so a missing tool shows only as a state in the table.
      if (!row.required) {
        row.state = kNotBuilt;
        return;
      }
    } else if (s.status != 0) {
      problem = "status " + std::to_string(s.status);
    } else if (output.find("input ended") != std::string::npos) {
      problem = "ran out of keys";
    } else if (row.check) {
      problem = row.check();
    }
    if (problem.empty()) return;
    row.state = "FAILED (" + problem + ")";
    std::fprintf(stderr, "%s: %s\n%s\n", row.label.c_str(), problem.c_str(), output.c_str());
  }

  static std::string Fixed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
  }

  // Builds a line from the second column on, as the tables begin with different cells. The floor's
  // median covers the samples of all rows that share it.
  std::string Cells(const Row& row) {
    const Floor& floor = floors_[row.floor];
    std::string cells = " | " + Fixed(static_cast<double>(floor.bytes) / 1e6, 1) + " | ";
    // The state takes the place of the median and the remaining cells stay empty, so the line
    // keeps the number of columns in the header.
    if (!row.state.empty()) return cells + row.state + " | | | |\n";
    // The ratio divides the two medians: 0.5 s over a floor of 0.1 s gives 5.0x. Input is in
    // millions of bytes, memory in units of 1024 KiB.
    const double median = row.measure.Median(), floorMedian = floor.measure.Median();
    return cells + Fixed(median, 3) + " | " + Fixed(floorMedian, 4) + " | " +
           (floorMedian > 0 ? Fixed(median / floorMedian, 1) + "x" : "-") + " | " +
           Fixed(static_cast<double>(row.measure.peakKib) / 1024, 1) + " |\n";
  }

  std::string Table() {
    std::string t;
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::string cpu;
    std::istringstream info(ReadFile("/proc/cpuinfo"));
    for (std::string line; std::getline(info, line);) {
      if (line.starts_with("model name")) {
        // The value follows the colon and one space. Where the system lists no such line, the name
        // stays empty and the heading leaves it out.
        cpu = line.substr(line.find(':') + 2);
        break;
      }
    }
    t += "Benchmark of " + std::string(date) + ", " +
         std::to_string(std::thread::hardware_concurrency()) + " cores" +
         (cpu.empty() ? "" : " (" + cpu + ")") + "; " + std::to_string(o_.runs) +
         " run(s) per row, medians; page cache warm.\n";
    t += "Installation: " + std::to_string(o_.records) + " history records calling " +
         std::to_string(o_.systems) + " systems, a log of " + std::to_string(o_.logLines) +
         " lines; written in " + Fixed(generationSeconds_, 1) + " s.\n\n";
    t += "| Run | Input (MB) | Median (s) | Floor (s) | Ratio to floor | Peak RSS (MiB) |\n";
    t += "|---|---:|---:|---:|---:|---:|\n";
    for (const Row& row : rows_) {
      // Rows of the growing history are kept for the two tables below, where the number of records
      // tells them apart; their labels repeat from size to size.
      if (!row.scaling && !row.exportScaling) t += "| " + row.label + Cells(row);
    }
    t += "\nNOSCREEN as the history grows (the log two lines per record):\n\n";
    t += "| Records | Input (MB) | Median (s) | Floor (s) | Ratio to floor | Peak RSS (MiB) |\n";
    t += "|---:|---:|---:|---:|---:|---:|\n";
    for (const Row& row : rows_) {
      if (row.scaling) t += "| " + std::to_string(row.records) + Cells(row);
    }
    t += "\nThe exports as the history grows (floor: reading the history and the table):\n\n";
    t += "| Records | Run | Input (MB) | Median (s) | Floor (s) | Ratio to floor | Peak RSS (MiB) "
         "|\n";
    t += "|---:|---|---:|---:|---:|---:|---:|\n";
    for (const Row& row : rows_) {
      if (row.exportScaling)
        t += "| " + std::to_string(row.records) + " | " + row.label + Cells(row);
    }
    return t;
  }

  Options o_;
  std::vector<std::int64_t> scaleCounts_;
  double generationSeconds_ = 0;
  std::map<std::string, Floor> floors_;
  std::vector<Row> rows_;
  std::vector<pid_t> busyLoops_;
};

// Follows the link to the running program, so the tools are found beside it whatever the current
// folder is. If the link cannot be read, the current folder is used.
std::string OwnFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? "." : self.parent_path().string();
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_run [--records N] [--systems S] [--log-lines L] [--rate-rows N]\n"
               "                 [--runs R] [--quick]\n"
               "                 [--work DIR] [--keep] [--out FILE]\n"
               "                 [--dialfee PATH] [--linejoin PATH] [--spawner PATH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const std::string bin = OwnFolder();
  o.dialfee = bin + "/dialfee";
  o.linejoin = bin + "/linejoin";
  o.spawner = bin + "/bench_spawn";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    // Takes the next argument as a number for a target of either integer type and steps over it.
    // Text such as 12x stops the conversion early and is refused, as are zero and negative values;
    // the default for --log-lines can thus only be had by leaving the option out.
    const auto number = [&](auto* target) {
      char* end = nullptr;
      const long long v = std::strtoll(argv[++i], &end, 10);
      *target = static_cast<std::remove_pointer_t<decltype(target)>>(v);
      return *end == 0 && v > 0;
    };
    bool ok = true;
    if (a == "--quick") {
      o.quick = true;
    } else if (a == "--keep") {
      o.keep = true;
    } else if (!hasValue) {
      ok = false;
    } else if (a == "--records") {
      ok = number(&o.records);
    } else if (a == "--systems") {
      ok = number(&o.systems);
    } else if (a == "--log-lines") {
      ok = number(&o.logLines);
    } else if (a == "--rate-rows") {
      ok = number(&o.rateRows);
    } else if (a == "--runs") {
      ok = number(&o.runs);
    } else if (a == "--work") {
      o.work = argv[++i];
    } else if (a == "--out") {
      o.outFile = argv[++i];
    } else if (a == "--dialfee") {
      o.dialfee = argv[++i];
    } else if (a == "--linejoin") {
      o.linejoin = argv[++i];
    } else if (a == "--spawner") {
      o.spawner = argv[++i];
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }
  return Bench(o).Main();
}
