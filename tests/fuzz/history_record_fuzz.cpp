// History records: the input as OUTBOUND.HIS. Every record decodes and encodes back to its
// bytes, its derived texts have their forms, the pass reads exactly the records of a whole
// file (a cut or empty one is read error 100 before any record), random access agrees with
// the pass; and a text is taken as a node key only when it is one.
#include <algorithm>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/convert.h"
#include "core/counted.h"
#include "core/file_errors.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kNameOffset = 20;
constexpr std::size_t kLocationOffset = kNameOffset + Counted<30>::kDiskSize;

/// The bytes a writer of r gives back: the input with each counted string's length cut to
/// its capacity and the bytes past its length zero.
std::string Canonical(std::string_view bytes) {
  std::string out(bytes);
  const auto cut = [&out](std::size_t offset, std::size_t capacity) {
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::uint8_t>(out[offset]), capacity);
    out[offset] = static_cast<char>(length);
    for (std::size_t i = offset + 1 + length; i <= offset + capacity; ++i) out[i] = 0;
  };
  cut(kNameOffset, 30);
  cut(kLocationOffset, 37);
  return out;
}

std::string Encoded(const HistoryRecord& r) {
  std::string bytes(kHistoryRecordSize, '\0');
  EncodeHistoryRecord(r, reinterpret_cast<std::uint8_t*>(bytes.data()));
  return bytes;
}

void CheckRecord(std::string_view bytes) {
  HistoryRecord r;
  DecodeHistoryRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()), &r);
  fuzz::Check(Encoded(r) == Canonical(bytes), "a record encodes back to its bytes");

  const std::string key = NodeKey(r);
  fuzz::Check(key.size() <= 23, "a node key fits the table's field");
  fuzz::Check(key == ShortNodeKey(r) + "." + std::to_string(r.point), "node key form");
  NodeNumbers numbers;
  fuzz::Check(ParseNodeKey(key, &numbers) && numbers == NodeNumbersOf(r),
              "a node key parses to the record's numbers");
  fuzz::Check(ShortDateText(r) == std::to_string(r.day) + "/" + std::to_string(r.month) + "/" +
                                      std::to_string(r.year),
              "short date text");
  const std::string padded = PaddedDateText(r);
  const auto two = [](unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  fuzz::Check(padded == two(r.day) + "/" + two(r.month) + "/" + std::to_string(r.year),
              "padded date text");
  fuzz::Check(ClockHundredths(r) == r.hour * 100 + r.minute, "clock in hundredths");
  if (DateIsValid(padded)) {
    const int weekday = Weekday(r.day, r.month, r.year);
    fuzz::Check(weekday >= 0 && weekday <= 6, "a valid date has a weekday");
  }
}

/// Every text that parses as a node key is the canonical key of its numbers.
void CheckKeyText(std::string_view text) {
  NodeNumbers n;
  if (!ParseNodeKey(text, &n)) return;
  HistoryRecord r;
  r.zone = n.zone;
  r.net = n.net;
  r.node = n.node;
  r.point = n.point;
  fuzz::Check(NodeKey(r) == text, "only a canonical node key parses");
}

void CheckFile(std::string_view bytes) {
  fuzz::WriteFile("OUTBOUND.HIS", bytes);
  const bool whole = !bytes.empty() && bytes.size() % kHistoryRecordSize == 0;
  std::vector<std::string> read;
  HistoryReader reader;
  const int status = fuzz::StatusOf([&] {
    reader.OpenForPass("OUTBOUND.HIS");
    HistoryRecord r;
    while (reader.Next(&r)) read.push_back(Encoded(r));
  });
  reader.Close();
  fuzz::Check(status == (whole ? -1 : kReadError), "only a whole file is read");
  if (!whole) {
    fuzz::Check(read.empty(), "no record of a cut file is read");
    return;
  }
  fuzz::Check(read.size() == bytes.size() / kHistoryRecordSize, "every record is read once");
  for (std::size_t i = 0; i < read.size(); ++i) {
    const std::string_view record = bytes.substr(i * kHistoryRecordSize, kHistoryRecordSize);
    fuzz::Check(read[i] == Canonical(record), "the pass reads the record at its place");
    HistoryRecord r;
    fuzz::Check(ReadHistoryRecord("OUTBOUND.HIS", static_cast<std::int64_t>(i), &r) == 0 &&
                    Encoded(r) == read[i],
                "random access reads the same record");
  }
  HistoryRecord past;
  fuzz::Check(ReadHistoryRecord("OUTBOUND.HIS", static_cast<std::int64_t>(read.size()), &past) ==
                  kReadError,
              "no record past the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  const std::string_view bytes = fuzz::Bytes(data, size);
  for (std::size_t i = 0; i + kHistoryRecordSize <= size; i += kHistoryRecordSize) {
    CheckRecord(bytes.substr(i, kHistoryRecordSize));
  }
  CheckKeyText(bytes.substr(0, 40));
  CheckFile(bytes);
  return 0;
}
