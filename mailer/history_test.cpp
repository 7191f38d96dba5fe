// The history file's name from the settings.
#include "mailer/history.h"

#include <sys/stat.h>

#include <string>

#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace {

// Checks that the history file's name is the directory setting followed directly by the file name,
// and that its path is found whatever the case.
class HistoryFileNameTest : public ScreenTest {};

TEST_F(HistoryFileNameTest, FileNameFollowsTheDirectorySetting) {
  TheSettings().historyDir = "C:\\FD\\";
  EXPECT_EQ(HistoryFileName(), "C:\\FD\\OUTBOUND.HIS");
  ASSERT_EQ(mkdir((dir->path() + "/fd").c_str(), 0755), 0);
  dir->Write("fd/outbound.his", std::string(kHistoryRecordSize, '\0'));
  // Upper case here, lower case on disk.
  TheSettings().historyDir = dir->path() + "/FD/";
  EXPECT_EQ(HistoryFilePath(), dir->path() + "/fd/outbound.his");
}

}  // namespace
