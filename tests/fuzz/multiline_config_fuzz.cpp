// DIALFEE.CML: the input as LINEJOIN's configuration. Loading never fails on its contents,
// keeps at most 20 lines, and the configuration saved and loaded again gives the same file.
#include <string>

#include "core/process.h"
#include "multiline/multiline_config.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int Load(std::string_view bytes) {
  fuzz::WriteFile(kMultilineConfigFileName, bytes);
  fuzz::Prepare();
  return fuzz::StatusOf(LoadMultilineConfig);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  fuzz::Check(Load(fuzz::Bytes(data, size)) == -1, "a readable configuration always loads");
  const MultilineConfig& config = TheMultilineConfig();
  fuzz::Check(config.lineCount <= kMaxLines, "at most 20 lines");
  const std::string saved = MultilineConfigText(config);
  fuzz::Check(Load(saved) == -1, "a saved configuration loads");
  fuzz::Check(MultilineConfigText(TheMultilineConfig()) == saved,
              "a saved configuration loads as it was");
  fuzz::Check(TakeClosingMessages().empty(), "a saved number of lines is never above 20");
  return 0;
}
