// The mailer's outbound history record: its 102-byte layout, the codec and the values derived
// from it. Depends on core/ only, so that both programs can carry records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/counted.h"

constexpr std::size_t kHistoryRecordSize = 102;
inline constexpr const char* kHistoryFileName = "OUTBOUND.HIS";

/// One session of OUTBOUND.HIS. The reserved fields are kept as read so that encoding a
/// decoded record gives its bytes back (the bytes past a counted string's length are written
/// as zeros).
struct HistoryRecord {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t reserved10 = 0;  ///< bytes 10-11, never interpreted
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  Counted<30> systemName;
  Counted<37> location;
  std::uint8_t taskNumber = 0;
  std::uint16_t secondsOnline = 0;
  std::int32_t receivedBytes = 0;
  std::int32_t sentBytes = 0;
  std::uint16_t reserved100 = 0;  ///< bytes 100-101, never interpreted
};

/// Reads the record from kHistoryRecordSize bytes at p.
void DecodeHistoryRecord(const std::uint8_t* p, HistoryRecord* record);
/// Writes the record as kHistoryRecordSize bytes at p.
void EncodeHistoryRecord(const HistoryRecord& record, std::uint8_t* p);

/// day "/" month "/" year, e.g. 5/3/1998.
std::string ShortDateText(const HistoryRecord& record);
/// Day and month as at least two digits: 05/03/1998.
std::string PaddedDateText(const HistoryRecord& record);
/// hour + minute / 100: 19:05 gives 19.05.
double ClockValue(const HistoryRecord& record);
/// hour * 100 + minute, the clock value in whole hundredths for the day/night decision.
int ClockHundredths(const HistoryRecord& record);
/// zone ":" net "/" node "." point, the point also when 0: 2:236/100.0.
std::string NodeKey(const HistoryRecord& record);
/// zone ":" net "/" node.
std::string ShortNodeKey(const HistoryRecord& record);

/// The four numbers of a node key, the form the cost table index is keyed by.
struct NodeNumbers {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  friend bool operator==(const NodeNumbers&, const NodeNumbers&) = default;
};
NodeNumbers NodeNumbersOf(const HistoryRecord& record);
/// The numbers packed into one value; equal values mean equal node keys.
inline std::uint64_t PackedNodeNumbers(const NodeNumbers& n) {
  return (std::uint64_t{n.zone} << 48) | (std::uint64_t{n.net} << 32) |
         (std::uint64_t{n.node} << 16) | std::uint64_t{n.point};
}
/// True when text is exactly the NodeKey of some record (decimal numbers up to 65535 without
/// leading zeros or signs, separated by ":", "/" and "."), and gives its numbers.
bool ParseNodeKey(std::string_view text, NodeNumbers* numbers);
