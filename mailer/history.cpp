// The history file's name from the settings.
#include "mailer/history.h"

#include "core/dospath.h"
#include "run/run_state.h"

std::string HistoryFileName() { return TheSettings().historyDir.Str() + kHistoryFileName; }

std::string HistoryFilePath() { return ResolvePath(HistoryFileName()); }
