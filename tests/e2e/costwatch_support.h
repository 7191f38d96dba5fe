// What the CostWatch and Friday runs share in their end-to-end tests: a folder with a
// configuration, a cost table and a history of a chosen total charge, and readers of the
// netmail folder (message names, subject, body).
#pragma once

#include <algorithm>
#include <filesystem>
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

inline std::string ConfigLine(const std::string& label, const std::string& value) {
  std::string line = label;
  line.resize(36, ' ');
  return line + "=> " + value + "\r\n";
}

/// History and log in the folder itself, no start-unit cost, netmail into NETMAIL.
inline std::string ConfigText(const Config& c) {
  return "DIALFEE Configuration File, Version 1.200 ml\r\n" + std::string(47, '-') + "\r\n" +
         ConfigLine("Path for OUTBOUND.HIS", ".\\") +
         ConfigLine("Path and name of FD log file", ".\\FD.LOG") +
         ConfigLine("Cost of Start Units", "0.000") + ConfigLine("Night time start", "19.30") +
         ConfigLine("Night time ends", "8.00") + ConfigLine("Negotiation time", "10") +
         ConfigLine("Day with reduced charge", "7") +
         ConfigLine("Use automatic mailing", c.autoMail) +
         ConfigLine("Path to netmail", ".\\NETMAIL\\") + ConfigLine("Net address Zone", "2") +
         ConfigLine("Net address Net", "236") + ConfigLine("Net address Node", "100") +
         ConfigLine("Net address Point", "0") + ConfigLine("Use Cost Watch", c.costWatch) +
         ConfigLine("Cost Watch daily maximum", c.limit);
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

/// The names in the netmail folder, sorted.
inline std::vector<std::string> NetmailNames(const E2eFolder& folder) {
  std::vector<std::string> names;
  const std::filesystem::path dir = std::filesystem::path(folder.path()) / "NETMAIL";
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// The subject of a message: the text at offset 72 of its header, up to its NUL.
inline std::string Subject(const E2eFolder& folder, const std::string& name) {
  const std::string message = folder.Read("NETMAIL/" + name);
  if (message.size() < 144) return "";
  const std::string field = message.substr(72, 72);
  return field.substr(0, field.find('\0'));
}

/// The body of a message: what follows its PID control line, the closing NUL included.
inline std::string Body(const E2eFolder& folder, const std::string& name) {
  const std::string message = folder.Read("NETMAIL/" + name);
  const std::size_t pid = message.find("\x01PID: ");
  if (pid == std::string::npos) return "";
  return message.substr(message.find('\r', pid) + 1);
}

inline RunResult RunAt(const E2eFolder& folder, const std::string& word, const std::string& when) {
  RunOptions options;
  options.folder = folder.path();
  options.args = {word};
  options.fakeTime = when;
  return RunDialfee(options);
}

}  // namespace e2e_report
