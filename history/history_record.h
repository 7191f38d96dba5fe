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
/// Reads the record's numbers from kHistoryRecordSize bytes at p and leaves its texts as
/// they are: what a pass over the history needs of most records. Inline, so that a pass
/// decodes a record without a call.
inline void DecodeHistoryNumbers(const std::uint8_t* p, HistoryRecord* r) {
  const auto u16 = [p](std::size_t at) {
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
  };
  const auto i32 = [p](std::size_t at) {
    return static_cast<std::int32_t>(std::uint32_t{p[at]} | (std::uint32_t{p[at + 1]} << 8) |
                                     (std::uint32_t{p[at + 2]} << 16) |
                                     (std::uint32_t{p[at + 3]} << 24));
  };
  r->year = u16(0);
  r->month = u16(2);
  r->day = u16(4);
  r->hour = u16(6);
  r->minute = u16(8);
  r->reserved10 = u16(10);
  r->zone = u16(12);
  r->net = u16(14);
  r->node = u16(16);
  r->point = u16(18);
  r->taskNumber = p[89];
  r->secondsOnline = u16(90);
  r->receivedBytes = i32(92);
  r->sentBytes = i32(96);
  r->reserved100 = u16(100);
}
/// Writes the record as kHistoryRecordSize bytes at p.
void EncodeHistoryRecord(const HistoryRecord& record, std::uint8_t* p);

/// day "/" month "/" year, e.g. 5/3/1998.
std::string ShortDateText(const HistoryRecord& record);
/// Day and month as at least two digits: 05/03/1998.
std::string PaddedDateText(const HistoryRecord& record);
/// hour + minute / 100: 19:05 gives 19.05.
double ClockValue(const HistoryRecord& record);
/// ClockValue in whole hundredths, hour * 100 + minute (19:05 gives 1905): the exact form
/// the day/night decision compares. Inline: the pass takes it of every record.
inline int ClockHundredths(const HistoryRecord& record) {
  return record.hour * 100 + record.minute;
}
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
inline NodeNumbers NodeNumbersOf(const HistoryRecord& r) {
  return {r.zone, r.net, r.node, r.point};
}
/// The numbers packed into one value; equal values mean equal node keys.
inline std::uint64_t PackedNodeNumbers(const NodeNumbers& n) {
  return (std::uint64_t{n.zone} << 48) | (std::uint64_t{n.net} << 32) |
         (std::uint64_t{n.node} << 16) | std::uint64_t{n.point};
}
/// True when text is exactly the NodeKey of some record (decimal numbers up to 65535 without
/// leading zeros or signs, separated by ":", "/" and "."), and gives its numbers.
bool ParseNodeKey(std::string_view text, NodeNumbers* numbers);
