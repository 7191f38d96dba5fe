// The parameters of the exports and the import, and running them.
#include "shell/data_commands.h"

#include <cstdio>

#include "core/calendar.h"
#include "core/program_messages.h"
#include "data/compare_export.h"
#include "data/rates_csv.h"

namespace {

// Turns the parameters after the first into one checked DataCommand and passes it to the matching
// export, comparison or import. ParseDataCommand walks the list once, with an index that
// OptionValue moves on when an option's value is a separate parameter. Checks on a single option
// happen inside that walk, and checks that need the whole line, such as a missing file or a
// reversed period, come after it. RunDataCommand starts a job only when parsing has succeeded, so
// a bad parameter costs one message and status 1.
bool IsExport(CommandRequest request) {
  return request == CommandRequest::kCalls || request == CommandRequest::kSystems ||
         request == CommandRequest::kDays;
}

/// The requests that price the history and so take a period.
bool TakesPeriod(CommandRequest request) {
  return IsExport(request) || request == CommandRequest::kCompare;
}

// Anything but systems and days becomes kCalls, so requests that are no export must be dealt with
// before this is called.
ExportKind KindOf(CommandRequest request) {
  if (request == CommandRequest::kSystems) return ExportKind::kSystems;
  if (request == CommandRequest::kDays) return ExportKind::kDays;
  return ExportKind::kCalls;
}

/// The value of the option parameters[*i]: what follows its '=', else the next parameter
/// (*i then moves to it). False when it has neither.
bool OptionValue(const std::vector<std::string_view>& parameters, std::size_t* i,
                 std::string_view* value) {
  const std::string_view parameter = parameters[*i];
  // Only the first '=' splits: --table=a=b.set gives a=b.set. --table= succeeds with an empty
  // value, which the caller has to judge.
  if (const std::size_t equals = parameter.find('='); equals != std::string_view::npos) {
    *value = parameter.substr(equals + 1);
    return true;
  }
  // The next parameter is taken whatever it looks like: in --from --to, the text --to becomes the
  // date and fails as one.
  if (*i + 1 >= parameters.size()) return false;
  *value = parameters[++*i];
  return true;
}

/// Reads the date of --from or --to (name) into *date and *given.
bool ReadBound(std::string_view name, std::string_view value, bool* given, Date* date,
               std::string* error) {
  // Checked before the date is read, so a repeated option is reported as a repeat even when its
  // second date is bad.
  if (*given) {
    *error = std::string(name) + " is given twice";
    return false;
  }
  if (!ParseIsoDate(value, date)) {
    *error = std::string(name) + " '" + std::string(value) + "' is not a valid date (YYYY-MM-DD)";
    return false;
  }
  *given = true;
  return true;
}

}  // namespace

bool ParseIsoDate(std::string_view text, Date* date) {
  // The length test comes first and makes the fixed positions below valid to index. It also turns
  // away 1998-4-1 and five-digit years.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  long numbers[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    // Digit by digit, so signs and spaces fail too. 1998-02-01 fills numbers with 1998, 2, 1,
    // while Date takes day, month, year.
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = text[starts[i] + k];
      if (c < '0' || c > '9') return false;
      numbers[i] = numbers[i] * 10 + (c - '0');
    }
  }
  // Its own range, not the reduced-charge rule's calendar (1900 to 2078): a record's year
  // is any 16-bit number, and a period is compared with the stored date as it stands.
  const long year = numbers[0];
  const long month = numbers[1];
  const long day = numbers[2];
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  constexpr long kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kDaysIn. Four digits already cap the year at
  // 9999, which fits the 16-bit field.
  if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
  // For 2000-02-29 the limit is 28 + 1, so it passes; 1900 is no leap year and its limit stays 28.
  if (day > kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  *date = Date{static_cast<std::uint16_t>(numbers[2]), static_cast<std::uint16_t>(numbers[1]),
               static_cast<std::uint16_t>(numbers[0])};
  return true;
}

// The order of the branches matters: options are matched first, and only what is left can be a
// file name. On failure *command may be partly filled, so it counts only when the result is true.
bool ParseDataCommand(CommandRequest request, const std::vector<std::string_view>& parameters,
                      DataCommand* command, std::string* error) {
  *command = DataCommand{};
  bool haveFile = false;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const std::string_view parameter = parameters[i];
    const std::size_t equals = parameter.find('=');
    // Without an '=' the position is npos and name is the whole parameter, so both spellings of an
    // option match below.
    const std::string_view name = parameter.substr(0, equals);
    if (name == "--from" || name == "--to") {
      // Tested before the value is read, so a misplaced option is named as such and not as one
      // lacking a date.
      if (!TakesPeriod(request)) {
        *error = std::string(name) + " applies only to --calls, --systems, --days and --compare";
        return false;
      }
      std::string_view value;
      if (!OptionValue(parameters, &i, &value)) {
        *error = std::string(name) + " needs a date (YYYY-MM-DD)";
        return false;
      }
      ExportPeriod& period = command->period;
      const bool from = name == "--from";
      if (!ReadBound(name, value, from ? &period.hasFrom : &period.hasTo,
                     from ? &period.from : &period.to, error)) {
        return false;
      }
    } else if (parameter == "--decimal-comma") {
      // This branch compares the whole parameter, not name, so --decimal-comma=yes after --calls
      // ends as an unknown parameter.
      if (!TakesPeriod(request) && request != CommandRequest::kRates) {
        *error =
            "--decimal-comma applies only to --calls, --systems, --days, --compare and --rates "
            "(--load-rates reads both forms)";
        return false;
      }
      command->style = CsvStyle::kDecimalComma;
    } else if (parameter == "--force") {
      if (request != CommandRequest::kLoadRates) {
        *error = "--force applies only to --load-rates";
        return false;
      }
      command->force = true;
    } else if (name == "--table") {
      if (!IsExport(request)) {
        *error = "--table applies only to --calls, --systems and --days";
        return false;
      }
      // An empty table means "not given yet". That works without a flag because an empty value is
      // refused below.
      if (!command->table.empty()) {
        *error = "--table is given twice";
        return false;
      }
      std::string_view value;
      if (OptionValue(parameters, &i, &value)) command->table = std::string(value);
      if (command->table.empty()) {
        *error = "--table needs the name of a tariff file (DIALFEE.SET's form, or a .csv)";
        return false;
      }
    } else if (request == CommandRequest::kCompare && !parameter.starts_with("--") &&
               !parameter.empty()) {
      // Kept in the order typed. Empty parameters and ones starting with -- go on to the
      // unknown-parameter error.
      command->tables.emplace_back(parameter);
    } else if (request == CommandRequest::kLoadRates && !haveFile) {
      // An empty name also sets haveFile, which is why the check after the loop tests the text as
      // well as the flag.
      command->file = std::string(parameter);
      haveFile = true;
    } else {
      *error = "unknown parameter '" + std::string(parameter) + "'";
      return false;
    }
  }
  if (request == CommandRequest::kLoadRates && (!haveFile || command->file.empty())) {
    *error = "--load-rates needs the name of a CSV file";
    return false;
  }
  if (request == CommandRequest::kCompare && command->tables.empty()) {
    *error = "--compare needs the name of at least one tariff file (DIALFEE.SET's form, or a .csv)";
    return false;
  }
  const ExportPeriod& period = command->period;
  // Compared only when both ends are given. Equal dates pass, which makes a period of one day
  // possible.
  if (period.hasFrom && period.hasTo && DateOrder(period.to) < DateOrder(period.from)) {
    *error = "the period ends (--to) before it starts (--from)";
    return false;
  }
  return true;
}

int RunDataCommand(CommandRequest request, const std::vector<std::string_view>& parameters) {
  DataCommand command;
  std::string error;
  if (!ParseDataCommand(request, parameters, &command, &error)) {
    std::fprintf(stderr, "%s\n", PrintableLine(ProgramMessage(error)).c_str());
    return 1;
  }
  // These three requests return here, before KindOf could take them for kCalls.
  if (request == CommandRequest::kRates) return RunRatesExport(stdout, command.style);
  if (request == CommandRequest::kLoadRates) {
    return RunRatesImport(command.file, stdout, command.force);
  }
  if (request == CommandRequest::kCompare) {
    return RunCompareExport(command.tables, command.period, stdout, command.style);
  }
  return RunCallsExport(KindOf(request), command.period, stdout, command.style, command.table);
}
