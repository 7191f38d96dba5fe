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
  // tee copies its input to the file, and PrintText waits for it to exit, so the file is complete
  // when it is read back.
  SetPrinterCommandForTest({"tee", dir->path() + "/printed.txt"});
  EXPECT_EQ(PrinterState(), 0);
  EXPECT_TRUE(PrinterOnline());
  // The write can finish only while the command is already reading, so this also checks that the
  // two run side by side.
  const std::string text(200000, 'x');  // more than a pipe holds
  EXPECT_TRUE(PrintText("line; $(false) `x`\r\n" + text, &error));
  EXPECT_EQ(dir->Read("printed.txt"), "line; $(false) `x`\r\n" + text);
}

TEST_F(PrinterTest, FailingOrMissingCommand) {
  SetPrinterCommandForTest({"false"});
  EXPECT_EQ(PrinterState(), 0);
  // Whether or not the write fails first, the message is the same: FailureText looks at the exit
  // status before the written flag.
  EXPECT_FALSE(PrintText("text", &error));
  EXPECT_EQ(error, "false ended with status 1");
  SetPrinterCommandForTest({"no-such-print-command-here"});
  EXPECT_EQ(PrinterState(), 4);
  EXPECT_FALSE(PrinterOnline());
  EXPECT_FALSE(PrintText("text", &error));
  EXPECT_EQ(error, "no-such-print-command-here could not be started");
  // The slash skips the PATH search; a directory can pass the X_OK test, so S_ISREG must reject
  // it.
  SetPrinterCommandForTest({"/bin"});
  EXPECT_EQ(PrinterState(), 4) << "a directory is not a command";
}

TEST_F(PrinterTest, ARefusedJobGivesTheSpoolersFirstLine) {
  const struct {
    const char* script;
    // Null means the job must succeed.
    const char* error;
  } cases[] = {
      {"cat >/dev/null; printf '\\n  lp: Error - No default destination. \\r\\nmore\\n' >&2; "
       "exit 1",
       "lp: Error - No default destination."},
      {"cat >/dev/null; echo 'killed' >&2; kill -9 $$", "killed"},
      {"cat >/dev/null; kill -9 $$", "/bin/sh ended by signal 9"},
      {"echo 'stopped early' >&2; exit 0", nullptr},  // ran well: nothing to say
  };
  for (const auto& c : cases) {
    SetPrinterCommandForTest({"/bin/sh", "-c", c.script});
    // PrintText leaves error alone on success, so an earlier case's message would remain.
    error.clear();
    EXPECT_EQ(PrintText("report\r\n", &error), c.error == nullptr) << c.script;
    EXPECT_EQ(error, c.error == nullptr ? "" : c.error) << c.script;
  }
}

}  // namespace
