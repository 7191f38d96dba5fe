// scripts/demo.sh with the built program (DEMO_DIALFEE): its first Calculate stops at the
// Register prompt for the system the demo's table lacks, its own lines go to standard error
// so that standard output is the program's alone, and its temporary folder goes at the end
// unless DEMO_KEEP=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace {

const std::string kDemo = std::string(DIALFEE_SOURCE_DIR) + "/scripts/demo.sh";

bool Shows(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().string());
  }
  return names;
}

/// demo.sh with args, the built dialfee and its temporary folders below tmp.
RunResult RunDemo(const E2eFolder& tmp, const std::vector<std::string>& args, bool keep = false) {
  RunOptions options;
  options.folder = tmp.path();
  options.args = {std::string("DEMO_DIALFEE=") + DIALFEE_BIN, "TMPDIR=" + tmp.path(),
                  keep ? "DEMO_KEEP=1" : "DEMO_KEEP=0", "bash", kDemo};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/env", options);
}

TEST(DemoTest, FirstCalculateAsksForTheRatesOfTheSystemTheTableLacks) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  E2eFolder tmp;
  TmuxSession tmux(tmp.path());
  tmux.Start("bash " + kDemo, std::string("LC_ALL=C.UTF-8 TERM=xterm-256color DEMO_DIALFEE=") +
                                  DIALFEE_BIN + " TMPDIR=" + tmp.path());
  tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F3"});
  const std::string pane = tmux.WaitFor(" Register BBS System ");
  EXPECT_TRUE(Shows(pane, "2:236/77.0 was not for in the list")) << pane;
  EXPECT_TRUE(Shows(pane, "Weekend Test BBS  2:236/77.0")) << pane;
  RegisterTheDemosMissingSystem(tmux);
  tmux.WaitFor("Press Arrow Up or Down to study results");
  tmux.Keys({"Up"});
  tmux.WaitFor(" Final result ");
  tmux.Keys({"Escape"});
  tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F6"});
  const std::string end = tmux.WaitFor("EXITED:0");
  EXPECT_TRUE(Shows(end, "demo: files in the demo folder:")) << end;
  EXPECT_TRUE(Entries(tmp.path()).empty()) << "the demo folder is removed";
}

TEST(DemoTest, StandardOutputIsTheProgramsAlone) {
  E2eFolder tmp;
  const RunResult demo = RunDemo(tmp, {"--calls"});
  ASSERT_EQ(demo.status, 0) << demo.err;
  // Exactly what the program writes in a folder of the demo data.
  E2eFolder folder;
  folder.CopyDemo();
  const RunResult calls = RunDialfeeAt(folder, "--calls", "");
  ASSERT_EQ(calls.status, 0) << calls.err;
  EXPECT_EQ(demo.out, calls.out);
  EXPECT_TRUE(Shows(demo.err, "demo: files in the demo folder:")) << demo.err;
  EXPECT_TRUE(Entries(tmp.path()).empty()) << "the demo folder is removed";

  if (HaveProgram("python3")) {
    // Python's csv module reads it whole: every row has the header's fields.
    RunOptions python;
    python.folder = tmp.path();
    python.input = demo.out;
    python.args = {"-c",
                   "import csv, io, sys\n"
                   "rows = list(csv.reader(io.TextIOWrapper(sys.stdin.buffer, 'utf-8', "
                   "newline='')))\n"
                   "print(len(rows), sorted({len(r) for r in rows}))\n"};
    const RunResult read = RunProgram("python3", python);
    EXPECT_EQ(read.status, 0) << read.err;
    std::size_t lines = 0;
    for (std::size_t at = demo.out.find("\r\n"); at != std::string::npos;
         at = demo.out.find("\r\n", at + 2)) {
      ++lines;
    }
    const std::string header = demo.out.substr(0, demo.out.find("\r\n"));
    const auto fields = std::count(header.begin(), header.end(), ',') + 1;
    EXPECT_EQ(read.out, std::to_string(lines) + " [" + std::to_string(fields) + "]\n");
  }
}

TEST(DemoTest, KeptFolderIsNamed) {
  E2eFolder tmp;
  const RunResult demo = RunDemo(tmp, {"NOSCREEN"}, true);
  ASSERT_EQ(demo.status, 0) << demo.err;
  EXPECT_TRUE(Shows(demo.out, "Results have been produced.")) << demo.out;
  EXPECT_FALSE(Shows(demo.out, "demo:")) << demo.out;
  EXPECT_TRUE(Shows(demo.err, "demo: FDRESULT.TXT:")) << demo.err;
  const std::vector<std::string> kept = Entries(tmp.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(Shows(demo.err, "demo: the demo folder is kept: " + kept[0] + "\n")) << demo.err;
  EXPECT_TRUE(std::filesystem::exists(kept[0] + "/FDRESULT.TXT"));
}

}  // namespace
