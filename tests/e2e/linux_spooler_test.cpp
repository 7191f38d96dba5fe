// F9 through a real print spooler: a private cupsd of the test's own (its socket in a
// temporary folder, CUPS_SERVER pointing at it) with one queue that writes PDF to a file,
// checked against the FDRESULT.TXT that F2 writes from the same result pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

const char* const kPdfDescription = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
const char* const kTextFilter = "/usr/lib/cups/filter/texttopdf";

/// The program's path on PATH or in the system folders a user's PATH may lack; empty when
/// there is none.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  }
  return {};
}

/// The UTF-8 characters of text, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      n = 4;
    } else if (lead >= 0xE0) {
      n = 3;
    } else if (lead >= 0xC0) {
      n = 2;
    }
    characters.push_back(text.substr(i, n));
    i += n;
  }
  return characters;
}

bool IsBlank(const std::string& ch) { return ch == " " || ch == "\t" || ch == "\r"; }

/// The lines of text with every blank taken out (the PDF's text places words by position,
/// not by the blanks between them); empty lines and page breaks left out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& ch : Characters(text)) {
    if (ch == "\n" || ch == "\f") {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else if (!IsBlank(ch)) {
      line += ch;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

/// A cupsd of the test's own in folder, with the queue "pdf" writing to out/print.pdf as the
/// default destination; stopped when the object goes.
class PrivateSpooler {
 public:
  explicit PrivateSpooler(const std::string& folder) : folder_(folder) {}
  ~PrivateSpooler() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  std::string socket() const { return folder_ + "/cups.sock"; }
  std::string output() const { return folder_ + "/out/print.pdf"; }

  /// Starts cupsd and sets up the queue; the reason when it could not.
  std::string Start(const std::string& cupsd) {
    namespace fs = std::filesystem;
    for (const char* dir : {"root", "spool/tmp", "cache", "state", "log", "out"}) {
      fs::create_directories(folder_ + "/" + dir);
    }
    // When the test runs as root, cupsd runs the filters as its own unprivileged user: it
    // must reach the folder, its temporary files and the output folder.
    chmod(folder_.c_str(), 0755);
    chmod((folder_ + "/spool/tmp").c_str(), 01777);
    chmod((folder_ + "/out").c_str(), 0777);
    WriteFile("cups-files.conf",
              "ServerRoot " + folder_ + "/root\nRequestRoot " + folder_ + "/spool\nTempDir " +
                  folder_ + "/spool/tmp\nCacheDir " + folder_ + "/cache\nStateDir " + folder_ +
                  "/state\nErrorLog " + folder_ + "/log/error_log\nAccessLog " + folder_ +
                  "/log/access_log\nPageLog " + folder_ + "/log/page_log\nFileDevice Yes\n");
    WriteFile("root/cupsd.conf", "Listen " + socket() +
                                     "\nBrowsing Off\nWebInterface No\nLogLevel warn\n"
                                     "DefaultAuthType None\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                     "</Location>\n<Policy default>\n  <Limit All>\n"
                                     "    Order allow,deny\n    Allow all\n  </Limit>\n"
                                     "</Policy>\n");
    std::vector<std::string> words = {
        cupsd, "-f", "-c", folder_ + "/root/cupsd.conf", "-s", folder_ + "/cups-files.conf"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string logPath = folder_ + "/log/cupsd.out";
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return "cupsd could not be started";
    }
    bool running = false;
    for (int i = 0; i < 600 && !running; ++i) {
      running = Client("lpstat", {"-r"}).status == 0;
      if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!running) return "cupsd did not answer: " + ReadFile("log/cupsd.out");
    const RunResult add =
        Client("lpadmin", {"-p", "pdf", "-E", "-v", "file://" + output(), "-P", kPdfDescription});
    if (add.status != 0) return "lpadmin -p failed: " + add.err;
    const RunResult dflt = Client("lpadmin", {"-d", "pdf"});
    if (dflt.status != 0) return "lpadmin -d failed: " + dflt.err;
    return {};
  }

  /// A client program of the spooler, run against this cupsd.
  RunResult Client(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input = "") const {
    RunOptions options;
    options.folder = folder_;
    options.args = {"CUPS_SERVER=" + socket(), FindProgram(program)};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.input = input;
    return RunProgram("/usr/bin/env", options);
  }

  /// Waits until the queue has no job left and moves the PDF it wrote to name in the folder;
  /// false when none came.
  bool TakeOutput(const std::string& name) const {
    // Generous: a busy machine may take its time to run the filters.
    for (int i = 0; i < 1200; ++i) {
      const RunResult jobs = Client("lpstat", {"-o", "pdf"});
      if (jobs.status == 0 && jobs.out.empty() && access(output().c_str(), R_OK) == 0) {
        return std::rename(output().c_str(), (folder_ + "/" + name).c_str()) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  }

  std::string folder_;
  pid_t pid_ = -1;
};

std::string PdfText(const PrivateSpooler& spooler, const std::string& folder,
                    const std::string& name) {
  RunOptions options;
  options.folder = folder;
  options.args = {"-layout", name, "-"};
  const RunResult r = RunProgram("pdftotext", options);
  EXPECT_EQ(r.status, 0) << name << r.err << spooler.ReadFile("log/error_log");
  return r.out;
}

TEST(LinuxSpoolerTest, F9PrintsEveryLineThatF2Saves) {
  const std::string cupsd = FindProgram("cupsd");
  if (cupsd.empty()) GTEST_SKIP() << "cups (cupsd) is not installed";
  for (const char* client : {"lp", "lpstat", "lpadmin"}) {
    if (FindProgram(client).empty()) {
      GTEST_SKIP() << client << " is not installed (cups-client, cups)";
    }
  }
  if (access(kPdfDescription, R_OK) != 0 || access(kTextFilter, X_OK) != 0) {
    GTEST_SKIP() << "cups-filters is not installed (" << kPdfDescription << ", " << kTextFilter
                 << ")";
  }
  if (!HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";

  E2eFolder spoolFolder;
  PrivateSpooler spooler(spoolFolder.path());
  const std::string failure = spooler.Start(cupsd);
  ASSERT_EQ(failure, "");

  E2eFolder folder;
  folder.CopyDemo();
  RunOptions options;
  options.folder = folder.path();
  options.args = {"CUPS_SERVER=" + spooler.socket(), DIALFEE_BIN, "CALC"};
  // The rates of the system the table lacks, the notice, F9, a key, F2, Esc.
  options.input = std::string("1.20\r0.40\r") + "x" + "\x1b[20~" + "x" + "\x1bOQ" + "\x1b";
  const RunResult r = RunProgram("/usr/bin/env", options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string saved = IconvCp437ToUtf8(folder.Read("FDRESULT.TXT"));
  ASSERT_NE(saved.find("Total charge is"), std::string::npos) << saved;
  ASSERT_TRUE(spooler.TakeOutput("report.pdf")) << spooler.ReadFile("log/error_log");

  // The text filter embeds its font without a table from glyphs back to characters, so
  // pdftotext shows each character as another one. A first job of every character the
  // file uses gives the key: the same font shows the same character the same way.
  std::vector<std::string> used;
  std::set<std::string> seen;
  for (const std::string& ch : Characters(saved)) {
    if (ch != "\n" && !IsBlank(ch) && seen.insert(ch).second) used.push_back(ch);
  }
  // One character per line; the first line also holds a blank between two of them, for the
  // form a blank takes.
  std::string key = used[0] + " " + used[0] + "\r\n";
  for (std::size_t i = 1; i < used.size(); ++i) key += used[i] + "\r\n";
  ASSERT_EQ(spooler.Client("lp", {}, key).status, 0);
  ASSERT_TRUE(spooler.TakeOutput("key.pdf")) << spooler.ReadFile("log/error_log");
  const std::vector<std::string> shown = Lines(PdfText(spooler, spoolFolder.path(), "key.pdf"));
  ASSERT_EQ(shown.size(), used.size()) << "one shown line per line of the key";
  std::map<std::string, std::string> character;
  const std::vector<std::string> first = Characters(shown[0]);
  if (first.size() == 3) character.emplace(first[1], " ");
  EXPECT_TRUE(first.size() == 3 || first.size() == 2) << shown[0];
  character.emplace(first[0], used[0]);
  for (std::size_t i = 1; i < used.size(); ++i) {
    EXPECT_TRUE(character.emplace(shown[i], used[i]).second) << used[i] << " shown as another's";
  }

  std::string printed;
  for (const std::string& ch : Characters(PdfText(spooler, spoolFolder.path(), "report.pdf"))) {
    const auto found = character.find(ch);
    printed += found != character.end() ? found->second : ch;
  }
  const std::vector<std::string> printedLines = Lines(printed);
  const std::set<std::string> printedSet(printedLines.begin(), printedLines.end());
  const std::vector<std::string> savedLines = Lines(saved);
  ASSERT_GT(savedLines.size(), 20u);
  for (const std::string& line : savedLines) {
    EXPECT_EQ(printedSet.count(line), 1u) << "not printed: " << line;
  }
  EXPECT_EQ(printedLines.size(), savedLines.size()) << printed;
}

}  // namespace
