// DIALFEE.DTO: the input as the Friday run's memory. On a Friday the run reports exactly
// when the saved line is not today's date text; a run without a report rewrites the file
// with today's date text, and a report that halts leaves it as it was.
#include <fstream>
#include <iterator>
#include <string>

#include "report/friday_run.h"
#include "run/run_state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  const std::string_view bytes = fuzz::Bytes(data, size);
  fuzz::WriteFile("DIALFEE.DTO", bytes);
  RunState& state = TheRunState();
  state.switchWord = "FRIDAY";
  state.today = Date{6, 3, 1998};  // a Friday
  // The report it starts halts at once: no configuration, no history.
  fuzz::Check(fuzz::StatusOf(RunFriday) == 0, "the run ends with status 0");

  // The line as read: up to its end, a Ctrl-Z or 8 characters.
  std::string_view line = bytes.substr(0, bytes.find_first_of(std::string_view("\r\n\x1a", 3)));
  line = line.substr(0, kFridayLineLength);
  fuzz::Check(state.mailNow == (line != "631998"), "a report exactly when the date differs");
  std::ifstream in("DIALFEE.DTO", std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (state.mailNow) {
    fuzz::Check(saved == bytes, "a halted report leaves the file as it was");
  } else {
    fuzz::Check(saved == "631998\r\n", "today's date text is kept");
  }
  return 0;
}
