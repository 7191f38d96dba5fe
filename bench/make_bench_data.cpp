// Writes a large test installation for the benchmark: OUTBOUND.HIS of N records calling S
// systems, a log with a CONNECT line per call and some failed dials, DIALFEE.SET holding
// every system, and a DIALFEE.CFG that reads the files from the current directory.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "costtable/cost_table.h"
#include "history/history_record.h"
#include "run/run_state.h"

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int systems = argc > 2 ? std::atoi(argv[2]) : 2000;
  std::mt19937 random(1998);

  FILE* table = std::fopen("DIALFEE.SET", "wb");
  std::uint8_t costBytes[kCostRecordSize];
  EncodeCostRecord(CostTableHeader(TableCreator::kInteractive), costBytes);
  std::fwrite(costBytes, 1, sizeof costBytes, table);
  for (int s = 0; s < systems; ++s) {
    CostRecord system;
    system.systemName = "System " + std::to_string(s);
    system.nodeKey = "2:" + std::to_string(200 + s / 100) + "/" + std::to_string(s % 100) + ".0";
    system.dayRate = 0.25 + (s % 8) * 0.25;
    system.nightRate = system.dayRate / 2;
    EncodeCostRecord(system, costBytes);
    std::fwrite(costBytes, 1, sizeof costBytes, table);
  }
  std::fclose(table);

  FILE* history = std::fopen("OUTBOUND.HIS", "wb");
  FILE* log = std::fopen("FD.LOG", "wb");
  std::vector<std::uint8_t> bytes(kHistoryRecordSize);
  for (long i = 0; i < records; ++i) {
    HistoryRecord r;
    const long day = i * 365 / records;
    r.year = static_cast<std::uint16_t>(1998 + day / 360);
    r.month = static_cast<std::uint16_t>(1 + (day % 360) / 30);
    r.day = static_cast<std::uint16_t>(1 + day % 28);
    r.hour = static_cast<std::uint16_t>(random() % 24);
    r.minute = static_cast<std::uint16_t>(random() % 60);
    const int s = static_cast<int>(random() % static_cast<unsigned>(systems));
    r.zone = 2;
    r.net = static_cast<std::uint16_t>(200 + s / 100);
    r.node = static_cast<std::uint16_t>(s % 100);
    r.systemName = "System " + std::to_string(s);
    r.location = "Somewhere";
    r.secondsOnline = static_cast<std::uint16_t>(20 + random() % 900);
    r.receivedBytes = static_cast<std::int32_t>(random() % 500000);
    r.sentBytes = static_cast<std::int32_t>(random() % 200000);
    EncodeHistoryRecord(r, bytes.data());
    std::fwrite(bytes.data(), 1, bytes.size(), history);
    std::fprintf(log, "+ %02u:%02u:00  CONNECT 28800/ARQ/V42BIS\r\n", r.hour, r.minute);
    if (i % 5 == 0) std::fprintf(log, "+ %02u:%02u:00  BUSY\r\n", r.hour, r.minute);
    std::fprintf(log, "= %02u:%02u:00  Session with 2:%u/%u\r\n", r.hour, r.minute, r.net, r.node);
  }
  std::fclose(history);
  std::fclose(log);

  Settings& s = TheSettings();
  s.historyDir = ".\\";
  s.logFile = ".\\FD.LOG";
  s.startUnitCost = 0.25;
  s.nightStart = 19.3;
  s.nightEnd = 8;
  s.negotiationSeconds = 10;
  s.reducedDay = 6;
  s.autoMailText = "NO";
  s.netmailDir = "Not in use";
  s.costWatchText = "NO";
  s.costWatchLimit = 10;
  SaveSettings();
  return 0;
}
