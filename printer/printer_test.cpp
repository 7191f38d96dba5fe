// The print command: started without a shell, fed the whole text, and a refused job's
// message.
#include "printer/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

class PrinterTest : public ScreenTest {
 protected:
  std::string error;
};

TEST_F(PrinterTest, PrintsThroughTheCommandWithoutAShell) {
  TestOs().process.printCommand = {"tee", dir->path() + "/printed.txt"};
  EXPECT_EQ(PrinterState(), 0);
  EXPECT_TRUE(PrinterOnline());
  const std::string text(200000, 'x');  // more than a pipe holds
  EXPECT_TRUE(PrintText("line; $(false) `x`\r\n" + text, &error));
  EXPECT_EQ(dir->Read("printed.txt"), "line; $(false) `x`\r\n" + text);
}

TEST_F(PrinterTest, FailingOrMissingCommand) {
  TestOs().process.printCommand = {"false"};
  EXPECT_EQ(PrinterState(), 0);
  EXPECT_FALSE(PrintText("text", &error));
  EXPECT_EQ(error, "false ended with status 1");
  TestOs().process.printCommand = {"no-such-print-command-here"};
  EXPECT_EQ(PrinterState(), 4);
  EXPECT_FALSE(PrinterOnline());
  EXPECT_FALSE(PrintText("text", &error));
  EXPECT_EQ(error, "no-such-print-command-here could not be started");
  TestOs().process.printCommand = {"/bin"};
  EXPECT_EQ(PrinterState(), 4) << "a directory is not a command";
}

TEST_F(PrinterTest, ARefusedJobGivesTheSpoolersFirstLine) {
  // A short text fits the pipe whenever the spooler ends; a long one (more than a pipe
  // holds) meets a closed pipe whenever a spooler that reads none of it ends.
  const std::string shortText = "report\r\n";
  const std::string longText(200000, 'x');
  const struct {
    const char* script;
    const std::string& text;
    const char* error;  ///< nullptr: the job was accepted
  } cases[] = {
      {"cat >/dev/null; printf '\\n  lp: Error - No default destination. \\r\\nmore\\n' >&2; "
       "exit 1",
       shortText, "lp: Error - No default destination."},
      {"cat >/dev/null; echo 'killed' >&2; kill -9 $$", shortText, "killed"},
      {"cat >/dev/null; kill -9 $$", shortText, "/bin/sh ended by signal 9"},
      {"echo 'queue full' >&2; exit 2", longText, "queue full"},
      {"exit 3", longText, "/bin/sh ended with status 3"},
      // Status 0 is an accepted job, however much of the text the spooler read.
      {"echo 'stopped early' >&2; exit 0", shortText, nullptr},
      {"echo 'stopped early' >&2; exit 0", longText, nullptr},
      {"head -c 10 >/dev/null; exit 0", longText, nullptr},
  };
  for (const auto& c : cases) {
    TestOs().process.printCommand = {"/bin/sh", "-c", c.script};
    error.clear();
    EXPECT_EQ(PrintText(c.text, &error), c.error == nullptr) << c.script;
    EXPECT_EQ(error, c.error == nullptr ? "" : c.error) << c.script;
  }
}

}  // namespace
