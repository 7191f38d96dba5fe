// Loading and saving DIALFEE.CFG.
#include "config/settings_file.h"

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/clock.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/line_reader.h"
#include "core/new_files.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "core/version.h"
#include "screen/screen.h"

namespace {

constexpr double kOldestVersion = 0.105;
constexpr std::size_t kLineLength = 75;
// Counted from 1: the 36 label characters and the 3 of "=> " fill columns 1 to 39, so the value
// starts at index 39.
constexpr std::size_t kValueColumn = 40;
constexpr std::size_t kLabelWidth = 36;  ///< the label text padded with blanks, then "=> "
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kOldConfigFileName = "DIALFEE.CFG.old";

enum class ValueKind {
  kText,     ///< a path, kept to the field's capacity
  kReal,     ///< written with `decimals` decimals
  kSeconds,  ///< negotiationSeconds: read as a real, rounded; written with no decimals
  kDay,      ///< reducedDay
  kYesNo,    ///< "YES" or "NO" and the flag it sets
  kWord,     ///< an unsigned 16-bit number
};

/// One line of the file from line 3 on: its label, the characters read from column 40,
/// how the value is read and written, and the field it belongs to.
struct SettingLine {
  std::string_view label;
  std::size_t width;
  ValueKind kind;
  int decimals = 0;
  /// For a time of day: a value outside lowest..highest is used as it stands, and named.
  bool bounded = false;
  double lowest = 0;
  double highest = 0;
  /// An amount of money: a negative one is used as it stands, and named.
  bool money = false;
  // Only the pointers that suit kind are set and the others stay null; following a null one is
  // undefined, so kind and pointers must agree. kSeconds and kDay set none, because ReadValue and
  // ValueText name their fields directly.
  Counted<30> Settings::*text = nullptr;
  double Settings::*real = nullptr;
  std::uint16_t Settings::*word = nullptr;
  Counted<3> Settings::*flagText = nullptr;
  bool Settings::*flag = nullptr;
};

constexpr SettingLine Path(std::string_view label, Counted<30> Settings::*field) {
  return {.label = label, .width = 35, .kind = ValueKind::kText, .text = field};
}
constexpr SettingLine Real(std::string_view label, std::size_t width, int decimals,
                           double Settings::*field) {
  return {.label = label,
          .width = width,
          .kind = ValueKind::kReal,
          .decimals = decimals,
          .real = field};
}
constexpr SettingLine Money(std::string_view label, std::size_t width, int decimals,
                            double Settings::*field) {
  SettingLine line = Real(label, width, decimals, field);
  line.money = true;
  return line;
}
/// A time of day: a night time outside 0 to 24 is compared with the calls as it stands (so
/// -5 as the night's end makes 00:00 a day call); the clock units it is compared in saturate
/// far beyond any call's clock value.
constexpr SettingLine TimeOfDay(std::string_view label, double Settings::*field) {
  SettingLine line = Real(label, 5, 2, field);
  line.bounded = true;
  line.lowest = 0;
  line.highest = 24;
  return line;
}
constexpr SettingLine Word(std::string_view label, std::uint16_t Settings::*field) {
  return {.label = label, .width = 5, .kind = ValueKind::kWord, .word = field};
}
constexpr SettingLine YesNo(std::string_view label, Counted<3> Settings::*text,
                            bool Settings::*flag) {
  return {.label = label, .width = 3, .kind = ValueKind::kYesNo, .flagText = text, .flag = flag};
}

constexpr SettingLine kLines[] = {
    Path("Path for OUTBOUND.HIS", &Settings::historyDir),
    Path("Path and name of FD log file", &Settings::logFile),
    Money("Cost of Start Units", 10, 3, &Settings::startUnitCost),
    TimeOfDay("Night time start", &Settings::nightStart),
    TimeOfDay("Night time ends", &Settings::nightEnd),
    {.label = "Negotiation time", .width = 4, .kind = ValueKind::kSeconds},
    {.label = "Day with reduced charge", .width = 2, .kind = ValueKind::kDay},
    YesNo("Use automatic mailing", &Settings::autoMailText, &Settings::autoMail),
    Path("Path to netmail", &Settings::netmailDir),
    Word("Net address Zone", &Settings::mailZone),
    Word("Net address Net", &Settings::mailNet),
    Word("Net address Node", &Settings::mailNode),
    Word("Net address Point", &Settings::mailPoint),
    YesNo("Use Cost Watch", &Settings::costWatchText, &Settings::costWatch),
    Money("Cost Watch daily maximum", 6, 2, &Settings::costWatchLimit),
};

constexpr int kFirstSettingLine = 3;
constexpr int kLastSettingLine = kFirstSettingLine + static_cast<int>(std::size(kLines)) - 1;
static_assert(kLastSettingLine == 17);

const SettingLine* SettingLineAt(int lineNumber) {
  if (lineNumber < kFirstSettingLine || lineNumber > kLastSettingLine) return nullptr;
  return &kLines[lineNumber - kFirstSettingLine];
}

/// The characters of the value that are kept: the read width, and for a path its capacity.
std::size_t KeptWidth(const SettingLine& entry) {
  return entry.kind == ValueKind::kText ? std::min(entry.width, Counted<30>::kCapacity)
                                        : entry.width;
}

std::string_view Value(std::string_view line, std::size_t width) {
  if (line.size() < kValueColumn) return {};
  return line.substr(kValueColumn - 1, width);
}

/// The negotiation time is a signed 16-bit number: a rounded value beyond it (only a hand
/// edit can give one, e.g. "9e99") reads as 0, as text that is no number does.
constexpr double kFewestSeconds = -32768;
constexpr double kMostSeconds = 32767;
bool SecondsFit(double rounded) { return rounded >= kFewestSeconds && rounded <= kMostSeconds; }

/// What is said of a negotiation time that is no number, beyond 16 bits or negative; empty
/// for one that is used as written (blanks, as a missing line gives, read as 0 unsaid).
std::string SecondsRemark(const std::string& what, std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return {};
  double value = 0;
  if (!ParseReal(text, &value)) return what + " is not a number, taken as 0";
  const double seconds = std::round(value);
  if (!SecondsFit(seconds)) {
    return what + " is outside " + RealText(kFewestSeconds, 0) + " to " +
           RealText(kMostSeconds, 0) + ", taken as 0";
  }
  if (seconds < 0) return what + " is negative, used as it stands";
  return {};
}

void ReadValue(const SettingLine& entry, std::string_view value, Settings* s) {
  switch (entry.kind) {
    case ValueKind::kText:
      s->*entry.text = value;
      break;
    case ValueKind::kReal:
      s->*entry.real = TextReal(value);
      break;
    case ValueKind::kSeconds: {
      const double seconds = std::round(TextReal(value));
      s->negotiationSeconds = SecondsFit(seconds) ? static_cast<std::int16_t>(seconds) : 0;
      break;
    }
    case ValueKind::kDay:
      s->reducedDay = static_cast<std::uint8_t>(TextInt(value));
      break;
    case ValueKind::kYesNo:
      s->*entry.flagText = value;
      s->*entry.flag = s->*entry.flagText == "YES";
      break;
    case ValueKind::kWord:
      s->*entry.word = static_cast<std::uint16_t>(TextInt(value));
      break;
  }
}

std::string ValueText(const SettingLine& entry, const Settings& s) {
  switch (entry.kind) {
    case ValueKind::kText:
      return (s.*entry.text).Str();
    case ValueKind::kReal:
      return RealText(s.*entry.real, entry.decimals);
    case ValueKind::kSeconds:
      return RealText(s.negotiationSeconds, 0);
    case ValueKind::kDay:
      return IntText(s.reducedDay);
    case ValueKind::kYesNo:
      // The text is written, not the flag, so code that changes one must change the other or the
      // file keeps the old answer.
      return (s.*entry.flagText).Str();
    case ValueKind::kWord:
      return IntText(s.*entry.word);
  }
  return {};
}

std::string Label(const SettingLine& entry) {
  std::string label(entry.label);
  label.resize(kLabelWidth, ' ');
  return label + "=> ";
}

}  // namespace

std::string_view ReducedDayNameOf(int day) {
  static constexpr std::string_view kNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday",    "n/a"};
  return day >= 0 && day <= 7 ? kNames[day] : std::string_view();
}

double SettingsFileVersion(std::string_view firstLine) {
  if (firstLine.starts_with(kByteOrderMark)) firstLine.remove_prefix(kByteOrderMark.size());
  // The text before the number fills 36 characters. A shorter line or something that is not a
  // number, such as "1.05x", reads as 0 and so counts as older than 0.105.
  return TextReal(firstLine.size() >= 37 ? firstLine.substr(36, 5) : std::string_view());
}

void ParseSettingLine(int lineNumber, std::string_view line, Settings* s) {
  if (const SettingLine* entry = SettingLineAt(lineNumber))
    ReadValue(*entry, Value(line, entry->width), s);
}

bool SettingValueIsCut(int lineNumber, std::string_view line) {
  const SettingLine* entry = SettingLineAt(lineNumber);
  if (entry == nullptr || line.size() < kValueColumn) return false;
  const std::string_view rest = line.substr(kValueColumn - 1);
  // The search starts at the first character not kept: with width 10, "0.12345678901" has a 9
  // there and is cut. A start past the end finds nothing, so a short value is not.
  return rest.find_first_not_of(' ', KeptWidth(*entry)) != std::string_view::npos;
}

std::string SettingValueRemark(int lineNumber, std::string_view line) {
  const SettingLine* entry = SettingLineAt(lineNumber);
  if (entry == nullptr) return {};
  const std::string_view text = Value(line, entry->width);
  const std::string what = std::string(entry->label) + " " + std::string(text);
  if (entry->kind == ValueKind::kSeconds) return SecondsRemark(what, text);
  if (entry->kind != ValueKind::kReal) return {};
  const double value = TextReal(text);
  if (entry->bounded && (value < entry->lowest || value > entry->highest)) {
    return what + " is outside " + RealText(entry->lowest, 0) + " to " +
           RealText(entry->highest, 0) + ", used as it stands";
  }
  if (entry->money && value < 0) return what + " is negative, used as it stands";
  return {};
}

std::size_t SettingValueWidth(int lineNumber) {
  const SettingLine* entry = SettingLineAt(lineNumber);
  return entry == nullptr ? 0 : KeptWidth(*entry);
}

std::string SettingsFileText(const Settings& s) {
  // kVersionText must begin with a five-character number of at least 0.105, or the next
  // LoadSettings would set aside the file just written.
  std::string text = "DIALFEE Configuration File, Version " + std::string(kVersionText) + "\r\n";
  text += std::string(47, '-') + "\r\n";
  for (const SettingLine& entry : kLines) text += Label(entry) + ValueText(entry, s) + "\r\n";
  return text;
}

namespace {

/// An incompatible file is kept beside the new one instead of being erased, so a hand-edited
/// configuration is never lost; an older copy of it is replaced.
void SetAsideOldFile(const std::string& path) {
  const std::string old = ResolvePath(kOldConfigFileName);
  if (rename(path.c_str(), old.c_str()) != 0) {
    // Saved at once, because building the message may change errno.
    const int err = errno;
    UnexpectedFileError(DosCodeOf(err, kAccessDenied), path,
                        "cannot be renamed to " + old + ": " + ErrnoText(err));
  }
  AddClosingMessage(
      ProgramMessage("DIALFEE.CFG is older than version 0.105; it was renamed to " + old));
}

void ReportValue(int lineNumber, const std::string& remark) {
  AddClosingMessage(ProgramMessage("DIALFEE.CFG line " + IntText(lineNumber) + ": " + remark));
}

void ReportCutValue(int lineNumber) {
  ReportValue(lineNumber, "value cut to " +
                              IntText(static_cast<long long>(SettingValueWidth(lineNumber))) +
                              " characters");
}

/// The version of the open file's first line, read as 75 characters after a byte-order mark
/// that an editor put in front of it.
double FirstLineVersion(LineReader* file) {
  std::string_view firstLine = file->ReadLine(kLineLength + kByteOrderMark.size());
  if (firstLine.starts_with(kByteOrderMark)) firstLine.remove_prefix(kByteOrderMark.size());
  return SettingsFileVersion(firstLine.substr(0, std::min(firstLine.size(), kLineLength)));
}

}  // namespace

bool SettingsFileIsTooOld() {
  if (!FileExists(kConfigFileName)) return false;
  LineReader file;
  const std::string path = ResolvePath(kConfigFileName);
  if (const int code = file.Open(path); code != 0) {
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  const bool tooOld = FirstLineVersion(&file) < kOldestVersion;
  file.Close();
  return tooOld;
}

void LoadSettings() {
  ResetRunState();
  RunState& state = TheRunState();
  Settings& settings = TheSettings();
  const ClockReading now = ReadClock();
  state.today = Date{static_cast<std::uint16_t>(now.day), static_cast<std::uint16_t>(now.month),
                     static_cast<std::uint16_t>(now.year)};
  CursorOff();
  if (FileExists(kCostTableFileName) && FileExists(kConfigFileName))
    state.menuPick = kMainCalculate;
  if (FileExists(kConfigFileName)) {
    const std::string path = ResolvePath(kConfigFileName);
    LineReader file;
    if (const int code = file.Open(path); code != 0) {
      UnexpectedFileError(code, path, OpenFailureReason(path, code));
    }
    if (FirstLineVersion(&file) < kOldestVersion) {
      file.Close();
      SetAsideOldFile(path);
      NoticeBox(20, 13, kYellow, kRed, kNoFrame, "Old CFG file not compatible - File Erased");
      state.menuPick = kMainInformation;
    } else {
      file.ReadLine(kLineLength);
      for (int line = kFirstSettingLine; line <= kLastSettingLine; ++line) {
        const std::string_view text = file.ReadLine(kLineLength);
        ParseSettingLine(line, text, &settings);
        if (SettingValueIsCut(line, text)) ReportCutValue(line);
        if (const std::string remark = SettingValueRemark(line, text); !remark.empty()) {
          ReportValue(line, remark);
        }
      }
      file.Close();
    }
  }
  settings.reducedDayName = ReducedDayNameOf(settings.reducedDay);
  state.configured = FileExists(kConfigFileName);
}

void SaveSettings() {
  const std::string path = ResolvePath(kConfigFileName);
  if (const int code = ReplaceFileAtomically(path, SettingsFileText(TheSettings())); code != 0) {
    UnexpectedFileError(code, path, "cannot be written: " + ErrnoText(errno));
  }
}
