// The configuration dialog in whole runs: a first start in an empty folder reaches a saved
// configuration through the start-up prompt and through Calculate, Configure rewrites the
// file, and in a real terminal the first hour goes from an empty folder to priced calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"
#include "tests/support/record_fixtures.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Backspaces(int n) { return std::string(static_cast<std::size_t>(n), '\b'); }

/// A mailer folder: four calls in March 1999 to three systems and a log of four dials.
void WriteMailerFolder(const E2eFolder& folder) {
  using fixtures::Call;
  folder.Write("mailer/OUTBOUND.HIS",
               fixtures::HistoryBytes({
                   Call(5, 3, 1999, 12, 0, 2, 236, 100, 60),   // day: 70 s at 1.00
                   Call(5, 3, 1999, 14, 0, 2, 236, 200, 50),   // day: 60 s at 2.00
                   Call(5, 3, 1999, 21, 0, 2, 236, 300, 110),  // night: 120 s at 1.20
                   Call(6, 3, 1999, 10, 0, 2, 236, 200, 50),   // day: 60 s at 2.00
               }));
  folder.Write("mailer/FD.LOG",
               "+ 12:00:00  CONNECT 28800/ARQ\r\n"
               "+ 14:00:00  CONNECT 28800/ARQ\r\n"
               "+ 20:59:00  BUSY\r\n"
               "+ 21:00:00  CONNECT 14400/V42\r\n");
  std::filesystem::create_directory(folder.path() + "/work");
}

/// What the dialog saves for the mailer folder beside the working folder with mailing off.
std::string SavedConfiguration(const std::string& startUnits, const std::string& day) {
  return "DIALFEE Configuration File, Version 1.200 ml\r\n"
         "-----------------------------------------------\r\n"
         "Path for OUTBOUND.HIS               => ../mailer/\r\n"
         "Path and name of FD log file        => ../mailer/FD.LOG\r\n"
         "Cost of Start Units                 => " +
         startUnits +
         "\r\n"
         "Night time start                    => 19.30\r\n"
         "Night time ends                     => 8.00\r\n"
         "Negotiation time                    => 10\r\n"
         "Day with reduced charge             => " +
         day +
         "\r\n"
         "Use automatic mailing               => NO\r\n"
         "Path to netmail                     => Not in use\r\n"
         "Net address Zone                    => 0\r\n"
         "Net address Net                     => 0\r\n"
         "Net address Node                    => 0\r\n"
         "Net address Point                   => 0\r\n"
         "Use Cost Watch                      => NO\r\n"
         "Cost Watch daily maximum            => 0.00\r\n";
}

/// The line a saving run ends its standard output with, for the DIALFEE.CFG in folder.
std::string SavedLine(const std::string& folder) {
  return "dialfee: settings saved to " +
         (std::filesystem::canonical(folder) / "DIALFEE.CFG").string() + "\n";
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Without a terminal the keys come from standard input: the start-up prompt opens the
// dialog, Esc at the path error leaves it, Calculate (menu key 3) opens it again, and the
// saved file is complete; nothing ends with a runtime error.
TEST(ConfigDialogTest, FirstStartReachesASavedConfiguration) {
  E2eFolder folder;
  WriteMailerFolder(folder);
  RunOptions options;
  options.folder = folder.path() + "/work";
  options.input =
      "x"    // the Information window
      "x" +  // the start-up prompt
      Backspaces(6) +
      "nowhere/\r" + "\x1b" +                  // Esc at the error
      "3" +                                    // Calculate
      "x" +                                    // its notice
      Backspaces(6) + "../mailer/\r" + "\r" +  // both paths
      "\r" + "0.25\r" + "\r\r\r" + "n" + "y";  // Monday, costs, no mail, save
  const RunResult r = RunDialfee(options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Has(r.err, "Runtime error")) << r.err;
  EXPECT_EQ(folder.Read("work/DIALFEE.CFG"), SavedConfiguration("0.250", "0"));
  EXPECT_TRUE(EndsWith(r.out, SavedLine(folder.path() + "/work"))) << r.out;
}

// Configure (F2) in the main menu opens the dialog on the current settings.
TEST(ConfigDialogTest, ConfigureRewritesTheFile) {
  E2eFolder folder;
  folder.CopyDemo();
  const std::string before = folder.Read("DIALFEE.CFG");
  RunOptions options;
  options.folder = folder.path();
  options.input =
      "\x1bOQ"    // F2 Configure
      "\r\r\r" +  // both paths, the reduced day
      Backspaces(4) +
      "0.5\r" +                   // start units
      "\r\r\r" +                  // night times, negotiation
      "\r" + "\r\r\r\r" + "\r" +  // mailing, address, netmail path
      "\r\r" +                    // CostWatch and its limit
      "y";                        // save
  const RunResult r = RunDialfee(options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = before;
  const std::string demoUnits = "=> 0.250\r\n";
  expected.replace(expected.find(demoUnits), demoUnits.size(), "=> 0.500\r\n");
  EXPECT_EQ(folder.Read("DIALFEE.CFG"), expected);
  EXPECT_TRUE(EndsWith(r.out, SavedLine(folder.path()))) << r.out;

  // Only a save names the file: the dialog left without saving says nothing of it.
  options.input = std::string("\x1bOQ") + std::string(15, '\r') +  // F2, every value taken
                  "n" + "\r" +                                     // not saved, DIALFEE.SET kept
                  "6";                                             // Exit DIALFEE
  const RunResult notSaved = RunDialfee(options);
  EXPECT_EQ(notSaved.status, 0) << notSaved.err;
  EXPECT_EQ(folder.Read("DIALFEE.CFG"), expected);
  EXPECT_FALSE(Has(notSaved.out, "settings saved")) << notSaved.out;
  EXPECT_TRUE(Has(notSaved.out, "Thank You")) << "the run went to its end\n" << notSaved.out;
}

// Keys as a sysop types them, in the mailer's own folder: "*" as the history folder (which
// matches OUTBOUND.HIS there) is refused; "." without its separator is taken as "./"; a log
// name cut short is completed after the error by typing the rest; decimals with a comma.
// The saved settings then serve an unattended run, and the run names the file it saved.
TEST(ConfigDialogTest, PathsAndNumbersTypedAsASysopTypesThem) {
  E2eFolder folder;
  WriteMailerFolder(folder);
  const std::string mailer = folder.path() + "/mailer";
  RunOptions options;
  options.folder = mailer;
  options.fakeTime = "1999-03-08 09:00:00";
  options.input =
      "x"    // the Information window
      "x" +  // the start-up prompt
      Backspaces(6) +
      "*\r" + "x" +                           // refused; the error's key
      "\b" + ".\r" +                          // the history folder
      Backspaces(3) + "\r" + "x" + "LOG\r" +  // the log, cut short and completed
      "\r" +                                  // Monday
      "0,25\r" + Backspaces(5) + "19,45\r" +  // start units, night start
      "\r\r" + "n" + "y";                     // night end, negotiation; save
  RunResult r = RunDialfee(options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = SavedConfiguration("0.250", "0");
  const auto replace = [&](const std::string& from, const std::string& to) {
    expected.replace(expected.find(from), from.size(), to);
  };
  replace("=> ../mailer/\r\n", "=> ./\r\n");
  replace("=> ../mailer/FD.LOG\r\n", "=> ./FD.LOG\r\n");
  replace("=> 19.30\r\n", "=> 19.45\r\n");
  EXPECT_EQ(folder.Read("mailer/DIALFEE.CFG"), expected);
  EXPECT_TRUE(EndsWith(r.out, SavedLine(mailer))) << r.out;

  options.args = {"NOSCREEN"};
  options.input.clear();
  r = RunDialfee(options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Has(r.err, "Runtime error")) << r.err;
  EXPECT_TRUE(Has(folder.Read("mailer/FDRESULT.TXT"), "Total charge is")) << r.out;
  EXPECT_FALSE(Has(r.out, "settings saved")) << r.out;
}

bool Shows(const std::string& pane, const std::string& text) { return Has(pane, text); }

std::string CostTableBytes() {
  CostRecord first = fixtures::System("2:236/100.0", 1.00, 0.50);
  CostRecord second = fixtures::System("2:236/200.0", 2.00, 1.00);
  CostRecord third = fixtures::System("2:236/300.0", 3.00, 1.20);
  first.systemName = "System 100";
  second.systemName = "System 200";
  third.systemName = "System 300";
  return fixtures::CostTableBytes({first, second, third}, TableCreator::kInteractive);
}

// The first hour in a real terminal: an empty folder with the mailer's folder beside it,
// the start-up prompt, the dialog filled in by keys, saved; started again, Calculate
// registers the systems with the rates typed and the result pages show the calls.
TEST(ConfigDialogTest, FirstHourInARealTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  E2eFolder folder;
  WriteMailerFolder(folder);
  const std::string work = folder.path() + "/work";
  {
    TmuxSession tmux(work);
    tmux.Start(DIALFEE_BIN);
    tmux.WaitFor("Information");
    tmux.Keys({"x"});
    std::string pane = tmux.WaitFor("Press any key to run Configuration");
    EXPECT_TRUE(Shows(TmuxSession::Line(pane, 9), " Running Configuration ")) << pane;
    tmux.Keys({"x"});
    pane = tmux.WaitFor(" Path names ");
    EXPECT_TRUE(Shows(TmuxSession::Line(pane, 3), "C O N F I G U R A T I O N")) << pane;
    EXPECT_TRUE(Shows(TmuxSession::Line(pane, 8), "===> C:\\FD\\")) << pane;
    tmux.Keys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
    tmux.Keys({"-l", "../mailer/"});
    tmux.Keys({"Enter"});
    pane = tmux.WaitFor("Write name and full path og your FD log file");
    EXPECT_TRUE(Shows(TmuxSession::Line(pane, 13), "===> ../mailer/FD.LOG")) << pane;
    tmux.Keys({"Enter"});
    tmux.WaitFor(" Calculation Setup ");
    tmux.Keys({"Up", "Up", "Enter"});  // Sunday
    tmux.WaitFor("Cost of Start Units");
    tmux.Keys({"-l", "0.25"});
    tmux.Keys({"Enter", "Enter", "Enter", "Enter"});
    tmux.WaitFor("Mail Setup");
    tmux.Keys({"n"});
    pane = tmux.WaitFor("Save result in DIALFEE.CFG?");
    EXPECT_TRUE(Shows(TmuxSession::Line(pane, 8), "Save result in DIALFEE.CFG?       Y")) << pane;
    tmux.Keys({"y"});
    tmux.WaitFor("EXITED:0");
  }
  EXPECT_EQ(folder.Read("work/DIALFEE.CFG"), SavedConfiguration("0.250", "6"));
  EXPECT_FALSE(folder.Exists("work/DIALFEE.SET"));

  TmuxSession tmux(work);
  tmux.Start(DIALFEE_BIN);
  tmux.WaitFor("Information");  // DIALFEE.SET is still missing
  tmux.Keys({"x"});
  std::string pane = tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F3"});
  pane = tmux.WaitFor("2:236/100.0 was not for in the list");
  EXPECT_TRUE(Shows(pane, " Register BBS System ")) << "the first record's system\n" << pane;
  tmux.Keys({"1", "Enter", "Enter"});
  pane = tmux.WaitFor("2:236/200.0 was not for in the list");
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 16), "1.00")) << "the last day rate offered\n" << pane;
  tmux.Keys({"2", "Enter", "BSpace", "BSpace", "BSpace", "BSpace", "1", "Enter"});
  pane = tmux.WaitFor("2:236/300.0 was not for in the list");
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 16), "2.00")) << "the last day rate offered\n" << pane;
  tmux.Keys({"BSpace", "BSpace", "BSpace", "BSpace", "3", "Enter"});
  tmux.Keys({"BSpace", "BSpace", "BSpace", "BSpace"});
  tmux.Keys({"-l", "1.2"});
  tmux.Keys({"Enter"});
  tmux.WaitFor("Press Arrow Up or Down to study results");
  tmux.Keys({"Up"});
  pane = tmux.WaitFor(" Final result ");
  EXPECT_TRUE(Shows(pane, "Time covering ................. 5/3/1999 to 6/3/1999")) << pane;
  EXPECT_TRUE(Shows(pane, "Number of Calls ............... 3")) << pane;
  // 1.17 + 2.00 + 2.40 + 2.00 for the records, 0.25 for each of 3 calls and 1 busy dial.
  EXPECT_TRUE(Shows(pane, "Total charge is " + std::string(40, '.') + " 8.57")) << pane;
  tmux.Keys({"Down"});
  pane = tmux.WaitFor(" Statistics ");
  EXPECT_TRUE(Shows(pane, "Number of calls on  Sunday")) << pane;
  EXPECT_TRUE(Shows(pane, "Recorded times of CONNECTED .............. 3")) << pane;
  EXPECT_TRUE(Shows(pane, "Recorded times of NOT CONNECTED .......... 1")) << pane;
  tmux.Keys({"Escape"});
  tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F6"});
  tmux.WaitFor("EXITED:0");
  EXPECT_EQ(folder.Read("work/DIALFEE.SET"), CostTableBytes());
  EXPECT_EQ(folder.Read("work/DIALFEE.CFG"), SavedConfiguration("0.250", "6"));
}

}  // namespace
