// What the CostWatch and Friday runs share in their end-to-end tests: a folder with a
// configuration, a cost table and a history of a chosen total charge, and readers of the
// netmail folder (message names, subject, body).
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/record_fixtures.h"

namespace e2e_report {

struct Config {
  std::string autoMail = "NO";
  std::string costWatch = "NO";
  std::string limit = "25.00";
};

/// History and log in the folder itself, no start-unit cost, netmail into NETMAIL.
inline std::string ConfigText(const Config& c) {
  return fixtures::ConfigText({.startUnitCost = "0.000",
                               .autoMail = c.autoMail,
                               .costWatch = c.costWatch,
                               .costWatchLimit = c.limit});
}

/// The configuration, a log, and two one-minute calls to 2:236/100 whose day rate makes the
/// total charge total (start units cost nothing). unknownCall adds a call of a system that
/// the cost table lacks, priced with the rate of the call before it.
inline void WriteFiles(const E2eFolder& folder, const Config& config, double total,
                       bool unknownCall = false) {
  using fixtures::Call;
  folder.Write("DIALFEE.CFG", ConfigText(config));
  folder.Write("DIALFEE.SET",
               fixtures::CostTableBytes({fixtures::System("2:236/100.0", total / 2, 1.00)}));
  std::vector<HistoryRecord> calls = {Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                      Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)};
  if (unknownCall) calls.push_back(Call(6, 3, 1998, 9, 5, 2, 999, 1, 50));
  folder.Write("OUTBOUND.HIS", fixtures::HistoryBytes(calls));
  folder.Write("FD.LOG", fixtures::LogLine("CONNECT 28800/ARQ") + fixtures::LogLine("BUSY"));
}

/// A DIALFEE.CW as a check on day/month/year with total leaves it.
inline std::string CostWatchFile(const std::string& day, const std::string& month,
                                 const std::string& year, const std::string& total) {
  return "CostWatch file with ID: 1234\r\nLast run day  -=> " + day + "\r\nLast run mdr  -=> " +
         month + "\r\nLast run year -=> " + year + "\r\nTotal cost    -=> " + total + "\r\n";
}

using ::NetmailNames;

/// The subject of a message: the text at offset 72 of its header, up to its NUL.
inline std::string Subject(const E2eFolder& folder, const std::string& name) {
  const std::string message = folder.Read("NETMAIL/" + name);
  if (message.size() < 144) return "";
  const std::string field = message.substr(72, 72);
  return field.substr(0, field.find('\0'));
}

/// The *.msg files of the netmail folder, sorted.
inline std::vector<std::string> MessageFiles(const E2eFolder& folder) {
  std::vector<std::string> messages;
  for (const std::string& name : NetmailNames(folder)) {
    if (name.ends_with(".msg")) messages.push_back(name);
  }
  return messages;
}

inline std::string Body(const E2eFolder& folder, const std::string& name) {
  return MessageBody(folder, name);
}

inline RunResult RunAt(const E2eFolder& folder, const std::string& word, const std::string& when) {
  return RunDialfeeAt(folder, word, when);
}

}  // namespace e2e_report
