// The mailer's log: the input as FD.LOG, opened as the log scan opens it. The lines read
// are those of a plain split (CR LF, LF or CR end a line, Ctrl-Z ends the file, 255
// characters kept), also across a block boundary; counting them by the scan and by the
// busy-call chart stays within the lines counted.
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "analyser/busy_calls.h"
#include "core/block_reader.h"
#include "core/line_reader.h"
#include "core/open_shared.h"
#include "mailer/log_scan.h"
#include "run/run_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

/// The lines of text as a reader that reads a first line before any end test gives them.
std::vector<std::string> PlainLines(std::string_view text, std::size_t maxLength) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t i = 0;
  do {
    const std::size_t end = text.find_first_of("\r\n", i);
    const std::string_view line = text.substr(i, end == std::string_view::npos ? end : end - i);
    lines.emplace_back(line.substr(0, maxLength));
    if (end == std::string_view::npos) break;
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  } while (i < text.size());
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  std::string log(fuzz::Bytes(data, size));
  // An odd first byte puts the rest of the input just before the end of the first block.
  if (size >= 2 && (data[0] & 1) != 0) {
    const std::size_t filler = BlockReader::kBlockSize - 2 - data[1] % 32;
    log = std::string(filler, 'x') + "\n" + log.substr(2);
  }
  fuzz::WriteFile("FD.LOG", log);

  LineReader reader;
  fuzz::Check(OpenShared(&reader, "FD.LOG", kReadDenyNone) == 0, "the log opens");
  std::vector<std::string> lines;
  do {
    lines.emplace_back(reader.ReadLine(kLogLineLength));
  } while (!reader.AtEnd());
  reader.Close();
  fuzz::Check(lines == PlainLines(log, kLogLineLength), "the lines of a plain split");

  LogCounts counts;
  HourCounters busy{};
  double busyLines = 0;
  for (const std::string& line : lines) {
    CountLogLine(line, &counts);
    if (CountBusyLine(std::string_view(line).substr(0, kBusyLineLength), &busy)) busyLines += 1;
  }
  const double n = static_cast<double>(lines.size());
  fuzz::Check(counts.connectedCalls >= 0 && counts.connectedCalls <= n, "connections counted");
  fuzz::Check(counts.failedCalls >= 0 && counts.failedCalls <= n, "failed dials counted");
  fuzz::Check(counts.handshakeFailures >= 0 && counts.handshakeFailures <= n,
              "handshake failures counted");
  // A speed is six characters of a real ("1e99" too): the sum may overflow, never be NaN.
  fuzz::Check(!std::isnan(counts.speedSum), "speeds add up");
  fuzz::Check(std::accumulate(busy.begin(), busy.end(), 0.0) == busyLines,
              "every busy line in one hour counter");
  fuzz::Check(busyLines <= counts.failedCalls, "a busy line is a failed dial");
  return 0;
}
