// OUTBOUND.HIS records: decoding and encoding field by field, and their derived values.
#include "history/history_record.h"

#include "core/calendar.h"

namespace {

// Each offset is the previous one plus that field's size on disk, so a changed text size moves
// everything after it. Counted<30> takes 31 bytes (20 + 31 = 51) and Counted<37> takes 38 (51 + 38
// = 89).
constexpr std::size_t kSystemNameOffset = 20;
constexpr std::size_t kLocationOffset = kSystemNameOffset + Counted<30>::kDiskSize;
constexpr std::size_t kTaskOffset = kLocationOffset + Counted<37>::kDiskSize;
constexpr std::size_t kSecondsOffset = kTaskOffset + 1;
constexpr std::size_t kReceivedOffset = kSecondsOffset + 2;
constexpr std::size_t kSentOffset = kReceivedOffset + 4;
constexpr std::size_t kReserved100Offset = kSentOffset + 4;
// DecodeHistoryNumbers in the header reads the numbers at these offsets.
static_assert(kLocationOffset == 51 && kTaskOffset == 89 && kSecondsOffset == 90);
static_assert(kReceivedOffset == 92 && kSentOffset == 96 && kReserved100Offset == 100);
static_assert(kReserved100Offset + 2 == kHistoryRecordSize, "a history record is 102 bytes");

// Low byte first, the order DecodeHistoryNumbers reads, whatever the host's own byte order: 1998
// (0x07CE) is stored as CE 07.
void PutU16(std::uint16_t v, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutI32(std::int32_t v, std::uint8_t* p) {
  // Shifted as unsigned so that a negative count keeps its bit pattern: -1 becomes four FF bytes
  // and decodes to -1 again.
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::string Number(unsigned n) { return std::to_string(n); }
std::string TwoDigits(unsigned n) { return std::string(n < 10 ? "0" : "").append(Number(n)); }

// Decimal digits without a leading zero (a lone "0" is fine), at most 65535.
bool TakeNumber(std::string_view* text, std::uint16_t* value) {
  std::size_t i = 0;
  unsigned long n = 0;
  while (i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9') {
    // Tested at the second digit, so "0" passes while "05" fails.
    if (i == 1 && (*text)[0] == '0') return false;
    n = n * 10 + static_cast<unsigned long>((*text)[i] - '0');
    // Checked after every digit: n is at most 65535 before the next one, so it never passes 655359
    // and cannot wrap on a long run of digits.
    if (n > 65535) return false;
    ++i;
  }
  if (i == 0) return false;
  *value = static_cast<std::uint16_t>(n);
  // Reached only on success; a failed call leaves both text and value as they were.
  text->remove_prefix(i);
  return true;
}

bool TakeChar(std::string_view* text, char c) {
  if (text->empty() || (*text)[0] != c) return false;
  text->remove_prefix(1);
  return true;
}

}  // namespace

void DecodeHistoryRecord(const std::uint8_t* p, HistoryRecord* r) {
  DecodeHistoryNumbers(p, r);
  r->systemName.Decode(p + kSystemNameOffset);
  r->location.Decode(p + kLocationOffset);
}

void EncodeHistoryRecord(const HistoryRecord& r, std::uint8_t* p) {
  PutU16(r.year, p + 0);
  PutU16(r.month, p + 2);
  PutU16(r.day, p + 4);
  PutU16(r.hour, p + 6);
  PutU16(r.minute, p + 8);
  PutU16(r.reserved10, p + 10);
  PutU16(r.zone, p + 12);
  PutU16(r.net, p + 14);
  PutU16(r.node, p + 16);
  PutU16(r.point, p + 18);
  r.systemName.Encode(p + kSystemNameOffset);
  r.location.Encode(p + kLocationOffset);
  p[kTaskOffset] = r.taskNumber;
  PutU16(r.secondsOnline, p + kSecondsOffset);
  PutI32(r.receivedBytes, p + kReceivedOffset);
  PutI32(r.sentBytes, p + kSentOffset);
  PutU16(r.reserved100, p + kReserved100Offset);
}

std::string ShortDateText(const HistoryRecord& r) { return DateText(r.day, r.month, r.year); }

std::string PaddedDateText(const HistoryRecord& r) {
  return TwoDigits(r.day) + "/" + TwoDigits(r.month) + "/" + Number(r.year);
}

// The minutes become the two decimals, not a fraction of an hour: 19:30 gives 19.3. The result is
// a rounded double; ClockHundredths is the exact form.
double ClockValue(const HistoryRecord& r) { return r.hour + r.minute / 100.0; }

std::string NodeKey(const HistoryRecord& r) { return ShortNodeKey(r) + "." + Number(r.point); }

std::string ShortNodeKey(const HistoryRecord& r) {
  return Number(r.zone) + ":" + Number(r.net) + "/" + Number(r.node);
}

// The chain stops at the first mismatch, but numbers already taken stay in n: "2:236/x" returns
// false with zone 2 and net 236 set. Callers must use n only after true. The final empty() refuses
// trailing text.
bool ParseNodeKey(std::string_view text, NodeNumbers* n) {
  return TakeNumber(&text, &n->zone) && TakeChar(&text, ':') && TakeNumber(&text, &n->net) &&
         TakeChar(&text, '/') && TakeNumber(&text, &n->node) && TakeChar(&text, '.') &&
         TakeNumber(&text, &n->point) && text.empty();
}
