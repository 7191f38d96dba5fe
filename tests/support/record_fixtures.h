// Small input files for tests: history records, cost tables, log lines and DIALFEE.CFG as the
// mailer and DIALFEE write them (header only; the test binary links the mailer and cost
// table).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

/// A call on Thursday 5 March 1998 at 09:05 to zone:net/node.point ("Hub of Net 236" in
/// Aarhus), of no seconds.
inline HistoryRecord Call(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                          std::uint16_t point) {
  HistoryRecord r;
  r.year = 1998;
  r.month = 3;
  r.day = 5;
  r.hour = 9;
  r.minute = 5;
  r.zone = zone;
  r.net = net;
  r.node = node;
  r.point = point;
  r.systemName = "Hub of Net 236";
  r.location = "Aarhus";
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

/// The 74 bytes of a cost table record.
inline std::string CostRecordBytes(const CostRecord& record) {
  std::string bytes(kCostRecordSize, '\0');
  EncodeCostRecord(record, reinterpret_cast<std::uint8_t*>(bytes.data()));
  return bytes;
}

/// A table as the given lookup creates it (its header first), then the systems.
inline std::string CostTableBytes(const std::vector<CostRecord>& systems,
                                  TableCreator creator = TableCreator::kBatch) {
  std::string bytes = CostRecordBytes(CostTableHeader(creator));
  for (const CostRecord& r : systems) bytes += CostRecordBytes(r);
  return bytes;
}

/// A table entry of the given name, node key and rates.
inline CostRecord Entry(std::string_view name, std::string_view key, double day, double night) {
  CostRecord record;
  record.systemName = name;
  record.nodeKey = key;
  record.dayRate = day;
  record.nightRate = night;
  return record;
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

/// One line of a DIALFEE.CFG: the label padded to 36 columns, "=> " and the value.
inline std::string ConfigLine(const std::string& label, const std::string& value) {
  std::string line = label;
  line.resize(36, ' ');
  return line + "=> " + value + "\r\n";
}

/// The values of a DIALFEE.CFG that the tests vary, as its text gives them.
struct ConfigValues {
  std::string historyDir = ".\\";
  std::string logFile = ".\\FD.LOG";
  std::string startUnitCost = "0.250";
  std::string nightStart = "19.30";
  std::string nightEnd = "8.00";
  std::string negotiation = "10";
  std::string reducedDay = "7";
  std::string autoMail = "NO";
  std::string netmailDir = ".\\NETMAIL\\";
  std::string costWatch = "NO";
  std::string costWatchLimit = "10.00";
};

/// A DIALFEE.CFG written line by line as a user could write it (not by the program's own
/// writer): the values (night from 19.30 to 8.00 unless given) and mail to 2:236/100.0.
inline std::string ConfigText(const ConfigValues& v = {}) {
  return "DIALFEE Configuration File, Version 1.200 ml\r\n" + std::string(47, '-') + "\r\n" +
         ConfigLine("Path for OUTBOUND.HIS", v.historyDir) +
         ConfigLine("Path and name of FD log file", v.logFile) +
         ConfigLine("Cost of Start Units", v.startUnitCost) +
         ConfigLine("Night time start", v.nightStart) + ConfigLine("Night time ends", v.nightEnd) +
         ConfigLine("Negotiation time", v.negotiation) +
         ConfigLine("Day with reduced charge", v.reducedDay) +
         ConfigLine("Use automatic mailing", v.autoMail) +
         ConfigLine("Path to netmail", v.netmailDir) + ConfigLine("Net address Zone", "2") +
         ConfigLine("Net address Net", "236") + ConfigLine("Net address Node", "100") +
         ConfigLine("Net address Point", "0") + ConfigLine("Use Cost Watch", v.costWatch) +
         ConfigLine("Cost Watch daily maximum", v.costWatchLimit);
}

/// The call's rates as a pass looks them up (TheRateIndex()), copied into *rates; false when
/// its system is not in the table (*rates is then unchanged).
inline bool LookUp(const HistoryRecord& call, TableCreator creator, Rates* rates) {
  const Rates* found = TheRateIndex().LookUp(NodeNumbersOf(call), creator);
  if (found == nullptr) return false;
  *rates = *found;
  return true;
}

}  // namespace fixtures
