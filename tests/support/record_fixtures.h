// Small input files for tests: history records, cost tables and log lines as the mailer and
// DIALFEE write them (header only; the test binary links the mailer and cost table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "costtable/cost_table.h"
#include "history/history_record.h"
#include "run/run_state.h"

namespace fixtures {

/// A call on day.month.year at hour:minute to zone:net/node of the given seconds.
inline HistoryRecord Call(int day, int month, int year, int hour, int minute, std::uint16_t zone,
                          std::uint16_t net, std::uint16_t node, std::uint16_t seconds,
                          std::int32_t sent = 100000, std::int32_t received = 250000) {
  HistoryRecord r;
  r.year = static_cast<std::uint16_t>(year);
  r.month = static_cast<std::uint16_t>(month);
  r.day = static_cast<std::uint16_t>(day);
  r.hour = static_cast<std::uint16_t>(hour);
  r.minute = static_cast<std::uint16_t>(minute);
  r.zone = zone;
  r.net = net;
  r.node = node;
  r.systemName = "System " + std::to_string(node);
  r.location = "Town " + std::to_string(node);
  r.secondsOnline = seconds;
  r.sentBytes = sent;
  r.receivedBytes = received;
  return r;
}

inline std::string HistoryBytes(const std::vector<HistoryRecord>& records) {
  std::string bytes;
  std::uint8_t buffer[kHistoryRecordSize];
  for (const HistoryRecord& r : records) {
    EncodeHistoryRecord(r, buffer);
    bytes.append(reinterpret_cast<const char*>(buffer), sizeof buffer);
  }
  return bytes;
}

/// A table as the given lookup creates it (its header first), then the systems.
inline std::string CostTableBytes(const std::vector<CostRecord>& systems,
                                  TableCreator creator = TableCreator::kBatch) {
  std::string bytes;
  std::uint8_t buffer[kCostRecordSize];
  EncodeCostRecord(CostTableHeader(creator), buffer);
  bytes.append(reinterpret_cast<const char*>(buffer), sizeof buffer);
  for (const CostRecord& r : systems) {
    EncodeCostRecord(r, buffer);
    bytes.append(reinterpret_cast<const char*>(buffer), sizeof buffer);
  }
  return bytes;
}

inline CostRecord System(const std::string& key, double day, double night) {
  CostRecord r;
  r.systemName = "System " + key;
  r.nodeKey = key;
  r.dayRate = day;
  r.nightRate = night;
  return r;
}

/// Settings of the calculation tests: files in the current directory, start units 0.25,
/// night from 19.30 to 8.00, 10 seconds of negotiation.
inline Settings CalculationSettings() {
  Settings s;
  s.logFile = "FD.LOG";
  s.startUnitCost = 0.25;
  s.nightStart = 19.30;
  s.nightEnd = 8.00;
  s.negotiationSeconds = 10;
  return s;
}

/// A log line whose text from column 13 is event.
inline std::string LogLine(const std::string& event) { return "+ 12:00:00  " + event + "\r\n"; }

}  // namespace fixtures
