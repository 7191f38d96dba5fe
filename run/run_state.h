// The two process-wide records that the parts of DIALFEE share instead of arguments.
#pragma once

#include <array>
#include <cstdint>

#include "core/calendar.h"
#include "core/counted.h"

/// What the log scan counts; every field a real, as the reports compute with them.
struct LogCounts {
  double connectedCalls = 0;
  double failedCalls = 0;
  double speedSum = 0;
  double handshakeFailures = 0;
};

constexpr int kUnregisteredSlots = 50;  ///< slot 0 unused, slots 1 to 49 hold calls

/// The main menu's picks from the top (menuPick: the one highlighted when the menu shows).
enum MainMenuPick : std::uint8_t {
  kMainInformation = 1,
  kMainConfigure,
  kMainCalculate,
  kMainEditCostFile,
  kMainAnalyser,
  kMainExit,
};
/// The analyser menu's picks from the top (analyserPick).
enum AnalyserMenuPick : std::uint8_t {
  kAnalyserHourly = 1,
  kAnalyserDaily,
  kAnalyserAskNode,
  kAnalyserRecentWeek,
  kAnalyserBrowser,
  kAnalyserBusy,
  kAnalyserExit,
};

struct RunState {
  Counted<9> switchWord;
  Date today;
  std::uint8_t menuPick = kMainInformation;     ///< a MainMenuPick
  std::uint8_t analyserPick = kAnalyserHourly;  ///< an AnalyserMenuPick
  bool configured = false;
  bool costTableComplete = true;
  bool endAfterReport = true;
  bool reportToPrinter = false;
  bool nodeMode = false;
  Counted<30> nodeText;
  bool mailNow = false;

  std::array<Counted<60>, kUnregisteredSlots> unregisteredCalls;
};

struct Settings {
  Counted<30> historyDir;
  Counted<30> logFile;
  double startUnitCost = 0;
  double nightStart = 0;
  double nightEnd = 0;
  std::int16_t negotiationSeconds = 0;
  std::uint8_t reducedDay = 0;
  Counted<9> reducedDayName;
  bool autoMail = false;
  Counted<3> autoMailText;
  Counted<30> netmailDir;
  std::uint16_t mailZone = 0;
  std::uint16_t mailNet = 0;
  std::uint16_t mailNode = 0;
  std::uint16_t mailPoint = 0;
  bool costWatch = false;
  Counted<3> costWatchText;
  double costWatchLimit = 0;
};

RunState& TheRunState();
Settings& TheSettings();

/// Every run-state field to its start value (the unregistered calls included) and the settings
/// emptied.
void ResetRunState();

/// The program's files in the current directory.
inline constexpr const char* kConfigFileName = "DIALFEE.CFG";
inline constexpr const char* kCostTableFileName = "DIALFEE.SET";
inline constexpr const char* kResultFileName = "FDRESULT.TXT";
inline constexpr const char* kCostWatchFileName = "DIALFEE.CW";
inline constexpr const char* kFridayFileName = "DIALFEE.DTO";
