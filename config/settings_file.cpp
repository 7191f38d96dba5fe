// Loading and saving DIALFEE.CFG.
#include "config/settings_file.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "core/clock.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/files.h"
#include "core/process.h"
#include "screen/screen.h"

namespace {

constexpr double kOldestVersion = 0.105;
constexpr std::size_t kLineLength = 75;
constexpr std::size_t kValueColumn = 40;

// Label texts of lines 3 to 17; each is padded to column 36 and followed by "=> ".
constexpr std::string_view kLabels[] = {
    "Path for OUTBOUND.HIS",    "Path and name of FD log file", "Cost of Start Units",
    "Night time start",         "Night time ends",              "Negotiation time",
    "Day with reduced charge",  "Use automatic mailing",        "Path to netmail",
    "Net address Zone",         "Net address Net",              "Net address Node",
    "Net address Point",        "Use Cost Watch",               "Cost Watch daily maximum",
};

std::string Label(int lineNumber) {
  std::string label(kLabels[lineNumber - 3]);
  label.resize(36, ' ');
  return label + "=> ";
}

std::string_view Value(std::string_view line, std::size_t width) {
  if (line.size() < kValueColumn) return {};
  return line.substr(kValueColumn - 1, width);
}

}  // namespace

std::string_view ReducedDayNameOf(int day) {
  static constexpr std::string_view kNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday",    "n/a"};
  return day >= 0 && day <= 7 ? kNames[day] : std::string_view();
}

double SettingsFileVersion(std::string_view firstLine) {
  return TextReal(firstLine.size() >= 37 ? firstLine.substr(36, 5) : std::string_view());
}

void ParseSettingLine(int lineNumber, std::string_view line, Settings* s) {
  switch (lineNumber) {
    case 3: s->historyDir = Value(line, 35); break;
    case 4: s->logFile = Value(line, 35); break;
    case 5: s->startUnitCost = TextReal(Value(line, 10)); break;
    case 6: s->nightStart = TextReal(Value(line, 5)); break;
    case 7: s->nightEnd = TextReal(Value(line, 5)); break;
    case 8: {
      // A value beyond 16 bits (only a hand edit can give one, e.g. "1e10") reads as bad text.
      const double seconds = std::round(TextReal(Value(line, 4)));
      s->negotiationSeconds =
          seconds >= -32768 && seconds <= 32767 ? static_cast<std::int16_t>(seconds) : 0;
      break;
    }
    case 9: s->reducedDay = static_cast<std::uint8_t>(TextInt(Value(line, 2))); break;
    case 10:
      s->autoMailText = Value(line, 3);
      s->autoMail = s->autoMailText == "YES";
      break;
    case 11: s->netmailDir = Value(line, 35); break;
    case 12: s->mailZone = static_cast<std::uint16_t>(TextInt(Value(line, 5))); break;
    case 13: s->mailNet = static_cast<std::uint16_t>(TextInt(Value(line, 5))); break;
    case 14: s->mailNode = static_cast<std::uint16_t>(TextInt(Value(line, 5))); break;
    case 15: s->mailPoint = static_cast<std::uint16_t>(TextInt(Value(line, 5))); break;
    case 16:
      s->costWatchText = Value(line, 3);
      s->costWatch = s->costWatchText == "YES";
      break;
    case 17: s->costWatchLimit = TextReal(Value(line, 6)); break;
    default: break;
  }
}

std::string SettingsFileText(const Settings& s) {
  const std::string values[] = {
      s.historyDir.Str(),
      s.logFile.Str(),
      RealText(s.startUnitCost, 3),
      RealText(s.nightStart, 2),
      RealText(s.nightEnd, 2),
      RealText(s.negotiationSeconds, 0),
      IntText(s.reducedDay),
      s.autoMailText.Str(),
      s.netmailDir.Str(),
      IntText(s.mailZone),
      IntText(s.mailNet),
      IntText(s.mailNode),
      IntText(s.mailPoint),
      s.costWatchText.Str(),
      RealText(s.costWatchLimit, 2),
  };
  std::string text = "DIALFEE Configuration File, Version " + std::string(kVersionText) + "\r\n";
  text += std::string(47, '-') + "\r\n";
  for (int line = 3; line <= 17; ++line) text += Label(line) + values[line - 3] + "\r\n";
  return text;
}

void LoadSettings() {
  ResetRunState();
  RunState& state = TheRunState();
  Settings& settings = TheSettings();
  const ClockReading now = ReadClock();
  state.today = Date{static_cast<std::uint16_t>(now.day), static_cast<std::uint16_t>(now.month),
                     static_cast<std::uint16_t>(now.year)};
  CursorOff();
  if (FileExists(kCostTableFileName) && FileExists(kConfigFileName)) state.menuPick = 3;
  if (FileExists(kConfigFileName)) {
    const std::string path = ResolvePath(kConfigFileName);
    LineReader file;
    if (const int code = file.Open(path); code != 0) UnexpectedFileError(code);
    const std::string firstLine(file.ReadLine(kLineLength));
    if (SettingsFileVersion(firstLine) < kOldestVersion) {
      file.Close();
      if (unlink(path.c_str()) != 0) UnexpectedFileError(DosCodeOf(errno, kAccessDenied));
      NoticeBox(20, 13, 14, 4, 0, "Old CFG file not compatible - File Erased");
      state.menuPick = 1;
    } else {
      file.ReadLine(kLineLength);
      for (int line = 3; line <= 17; ++line) ParseSettingLine(line, file.ReadLine(kLineLength), &settings);
      file.Close();
    }
  }
  settings.reducedDayName = ReducedDayNameOf(settings.reducedDay);
  state.configured = FileExists(kConfigFileName);
}

void SaveSettings() {
  const std::string path = ResolvePath(kConfigFileName);
  if (const int code = ReplaceFileAtomically(path, SettingsFileText(TheSettings())); code != 0) {
    UnexpectedFileError(code);
  }
}
