// DIALFEE.CW: the input as CostWatch's memory. The check reads whatever the file holds (any
// date, any total) without failing, and always leaves the memory of today's check: today's
// date and the total, which read back as they were written.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/convert.h"
#include "report/cost_watch.h"
#include "run/run_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  fuzz::WriteFile("DIALFEE.CW", fuzz::Bytes(data, size));
  Settings& settings = TheSettings();
  settings.costWatch = true;
  settings.costWatchLimit = 1;
  settings.netmailDir = "NO-NETMAIL\\";  // messages cannot be written: the check goes on
  PassResults results;
  results.derived.totalCharge = 12.34;
  const int status = fuzz::StatusOf([&] { CostWatchCheck(results); });
  fuzz::Check(status == -1, "the check never fails on what the memory holds");

  std::ifstream in("DIALFEE.CW", std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const ClockReading now = ReadClock();
  fuzz::Check(saved == CostWatchFileText(false, now, results.derived.totalCharge),
              "the memory of today's check");
  const CostWatchMemory memory = ParseCostWatchLines(CrLfLines(saved));
  fuzz::Check(memory.last.day == now.day && memory.last.month == now.month &&
                  memory.last.year == now.year && memory.total == 12.34,
              "the memory reads back as written");
  return 0;
}
