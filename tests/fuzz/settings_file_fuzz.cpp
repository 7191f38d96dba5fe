// DIALFEE.CFG: the input as the configuration file. Loading never fails on its contents; a
// file older than 0.105 is set aside whole as DIALFEE.CFG.old; otherwise every real read is
// finite, and the settings saved and loaded again give the same file, unless a value had to
// be cut to its width.
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "core/process.h"
#include "run/run_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string ReadFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

/// Loads DIALFEE.CFG holding bytes; the status the load ended the program with, or -1.
int Load(std::string_view bytes) {
  unlink("DIALFEE.CFG.old");
  fuzz::WriteFile("DIALFEE.CFG", bytes);
  fuzz::Prepare();
  return fuzz::StatusOf(LoadSettings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  const std::string_view bytes = fuzz::Bytes(data, size);
  // Set aside, the notice waits for a key that the headless screen never has: status 1.
  const int status = Load(bytes);
  if (access("DIALFEE.CFG.old", F_OK) == 0) {
    fuzz::Check(status == 1 || status == -1, "an old file is set aside, then the notice shows");
    fuzz::Check(ReadFile("DIALFEE.CFG.old") == bytes, "the old file is kept whole");
    fuzz::Check(access("DIALFEE.CFG", F_OK) != 0, "the old file is not used");
    return 0;
  }
  fuzz::Check(status == -1, "a readable configuration always loads");
  const Settings& settings = TheSettings();
  fuzz::Check(std::isfinite(settings.nightStart) && std::isfinite(settings.nightEnd) &&
                  std::isfinite(settings.startUnitCost) && std::isfinite(settings.costWatchLimit),
              "every real read is finite");
  const std::string saved = SettingsFileText(TheSettings());
  const std::vector<std::string> lines = CrLfLines(saved);
  fuzz::Check(lines.size() == 17 && CrLfLines(saved + "x").size() == 17, "17 lines, CR LF each");
  for (int line = 3; line <= 17; ++line) {
    if (SettingValueIsCut(line, lines[static_cast<std::size_t>(line - 1)])) return 0;
  }
  fuzz::Check(Load(saved) == -1, "a saved configuration loads");
  fuzz::Check(SettingsFileText(TheSettings()) == saved, "saved settings load as they were");
  // A negative amount or negotiation time and a night time outside the day are kept as they
  // stand, so the saved file names them again; nothing else (no cut value, and a value read as
  // 0 is saved as 0).
  for (const std::string& message : TakeClosingMessages()) {
    fuzz::Check(message.ends_with(" is negative, used as it stands") ||
                    message.ends_with(" is outside 0 to 24, used as it stands"),
                "a saved configuration has no cut value and no value read as 0");
  }
  return 0;
}
