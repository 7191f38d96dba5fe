// DIALFEE.SET and the rates of calls. The input: a reduced-charge weekday, up to 7 calls
// (address and date), and the rest as the table file. Every record decodes and encodes back
// to its bytes; the lookup gives what a scan from record 0 gives (the first exact key wins);
// a pass bills the reduced weekday exactly when the call's padded date text is a valid date
// on that weekday and carries the rates over for a system not found; a registration appends
// one whole record that the next lookup finds; a table that is not a whole number of records
// is read error 100, a missing one is created with its header; the first reading names each
// record with a negative rate, ten at most and then one line more.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calc/billing.h"
#include "core/calendar.h"
#include "core/convert.h"
#include "core/file_errors.h"
#include "core/process.h"
#include "core/real48.h"
#include "costtable/cost_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/record_fixtures.h"

namespace {

constexpr std::size_t kCallSize = 14;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::string ReadTable() {
  std::ifstream in("DIALFEE.SET", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Encoded(const CostRecord& r) {
  std::string bytes(kCostRecordSize, '\0');
  EncodeCostRecord(r, reinterpret_cast<std::uint8_t*>(bytes.data()));
  return bytes;
}

void CheckRecordBytes(const std::uint8_t* p) {
  CostRecord r;
  DecodeCostRecord(p, &r);
  const std::string again = Encoded(r);
  // The texts as stored, the bytes past their lengths zero; the reals as they were (zero
  // for an exponent of 0).
  const auto counted = [p, &again](std::size_t offset) {
    const std::size_t length = p[offset] < 30 ? p[offset] : 30;
    return again[offset] == static_cast<char>(length) &&
           std::memcmp(again.data() + offset + 1, p + offset + 1, length) == 0 &&
           again.find_first_not_of('\0', offset + 1 + length) >= offset + 31;
  };
  const auto real = [p, &again](std::size_t offset) {
    return p[offset] == 0 ? again.compare(offset, 6, std::string(6, '\0')) == 0
                          : std::memcmp(again.data() + offset, p + offset, 6) == 0;
  };
  fuzz::Check(counted(0) && counted(31) && real(62) && real(68), "a record encodes back");
}

/// The first record of table whose key is the call's NodeKey, as the table is scanned.
bool Scan(const std::string& table, const HistoryRecord& call, Rates* rates) {
  const std::string key = NodeKey(call);
  for (std::size_t at = 0; at + kCostRecordSize <= table.size(); at += kCostRecordSize) {
    CostRecord r;
    DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(table.data() + at), &r);
    if (r.nodeKey == key) {
      *rates = {r.dayRate, r.nightRate};
      return true;
    }
  }
  return false;
}

bool SameRates(const Rates& a, const Rates& b) { return a.day == b.day && a.night == b.night; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  ResetCostTable();
  if (size < 2) return 0;
  const unsigned reducedDay = data[0] % 9;
  std::size_t at = 2;
  std::vector<HistoryRecord> calls;
  for (int i = 0; i < data[1] % 8 && at + kCallSize <= size; ++i, at += kCallSize) {
    HistoryRecord r;
    r.zone = U16(data + at);
    r.net = U16(data + at + 2);
    r.node = U16(data + at + 4);
    r.point = U16(data + at + 6);
    r.day = U16(data + at + 8);
    r.month = U16(data + at + 10);
    r.year = U16(data + at + 12);
    r.systemName = "Fuzzed system";
    calls.push_back(r);
  }
  const std::string table(fuzz::Bytes(data + at, size - at));
  for (std::size_t i = 0; i + kCostRecordSize <= table.size(); i += kCostRecordSize) {
    CheckRecordBytes(reinterpret_cast<const std::uint8_t*>(table.data() + i));
    // The systems of the table are called too, on the first call's date.
    NodeNumbers n;
    CostRecord r;
    DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(table.data() + i), &r);
    if (calls.size() < 16 && ParseNodeKey(r.nodeKey.View(), &n)) {
      HistoryRecord call = calls.empty() ? HistoryRecord{} : calls.front();
      call.zone = n.zone;
      call.net = n.net;
      call.node = n.node;
      call.point = n.point;
      calls.push_back(call);
    }
  }
  if (calls.empty()) calls.emplace_back();

  if (table.empty()) {
    // No table: the first lookup creates it with the batch header alone.
    unlink("DIALFEE.SET");
    Rates rates;
    fuzz::Check(!fixtures::LookUp(calls[0], TableCreator::kBatch, &rates), "a new table is empty");
    fuzz::Check(ReadTable() == Encoded(CostTableHeader(TableCreator::kBatch)), "header alone");
    return 0;
  }
  fuzz::WriteFile("DIALFEE.SET", table);
  if (table.size() % kCostRecordSize != 0) {
    Rates rates;
    fuzz::Check(fuzz::StatusOf([&] { fixtures::LookUp(calls[0], TableCreator::kBatch, &rates); }) ==
                    kReadError,
                "a cut table is a read error");
    return 0;
  }
  std::size_t negative = 0;
  for (std::size_t i = 0; i < table.size(); i += kCostRecordSize) {
    CostRecord r;
    DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(table.data() + i), &r);
    if (r.dayRate < 0 || r.nightRate < 0) ++negative;
  }
  Rates first;
  fixtures::LookUp(calls[0], TableCreator::kBatch, &first);
  fuzz::Check(TakeClosingMessages().size() == (negative > 10 ? 11 : negative),
              "every record with a negative rate is named, ten at most, then one line");

  CallBilling billing(RateSource::kCarryOver, TheRateIndex(), reducedDay);
  Rates carried;
  std::int32_t reducedCalls = 0;
  const HistoryRecord* missing = nullptr;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const HistoryRecord& call = calls[i];
    Rates expected;
    const bool found = Scan(table, call, &expected);
    Rates rates{-1, -1};
    fuzz::Check(fixtures::LookUp(call, TableCreator::kBatch, &rates) == found,
                "found as by a scan");
    fuzz::Check(!found || SameRates(rates, expected), "the first record's rates");
    if (!found && missing == nullptr) missing = &call;
    if (found) {
      const bool reduced = reducedDay <= 6 && DateIsValid(PaddedDateText(call)) &&
                           Weekday(call.day, call.month, call.year) == static_cast<int>(reducedDay);
      if (reduced) {
        expected.day = expected.night;
        ++reducedCalls;
      }
      carried = expected;
    }
    std::uint8_t bytes[kHistoryRecordSize];
    EncodeHistoryRecord(call, bytes);
    const Rates billed =
        billing.RatesOf(NodeNumbersOf(call), Date{call.day, call.month, call.year}, bytes);
    fuzz::Check(SameRates(billed, carried),
                "billed at the found rates (night all the reduced day) or the carried ones");
  }
  fuzz::Check(billing.reducedDayCalls() == reducedCalls, "reduced-day calls counted");

  if (missing != nullptr) {
    const Rates entered = RegisterSystem(*missing, RatePrompt::kNone);
    CostRecord record;
    record.systemName = missing->systemName.View();
    record.nodeKey = NodeKey(*missing);
    fuzz::Check(entered.day == 0 && entered.night == 0, "rates 0 without a prompt");
    fuzz::Check(ReadTable() == table + Encoded(record), "one whole record appended");
    Rates rates{-1, -1};
    fuzz::Check(
        fixtures::LookUp(*missing, TableCreator::kBatch, &rates) && SameRates(rates, entered),
        "a registered system is found");
  }
  return 0;
}
