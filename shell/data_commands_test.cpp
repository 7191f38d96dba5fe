// The parameters after an export's or the import's first parameter.
#include "shell/data_commands.h"

#include <gtest/gtest.h>

#include "core/calendar.h"

namespace {

// Checks the two parsers with tables of cases: ParseIsoDate on single dates, and ParseDataCommand
// on whole parameter lists. For the second, Reading flattens the outcome into one string, either
// the error message or "ok" followed by what was set, so good and bad command lines share one
// table and one comparison. RunDataCommand is not called, so no export or import runs. A new
// option needs a branch in Reading before a row can show its effect.
TEST(DataCommandTest, IsoDates) {
  // One row per input. The rows sit at the edges of the rules: leap years by 4, 100 and 400, the
  // first and last year accepted, month lengths, and wrong shapes such as a missing zero or a
  // trailing letter.
  struct Case {
    const char* text;
    bool valid;
    Date date;
  } cases[] = {
      {"1998-02-01", true, {1, 2, 1998}},
      {"2000-02-29", true, {29, 2, 2000}},
      {"1998-02-29", false, {}},
      {"1900-02-29", false, {}},
      {"1998-13-01", false, {}},
      {"1998-00-10", false, {}},
      {"1998-04-31", false, {}},
      {"1998-4-1", false, {}},
      {"01-02-1998", false, {}},
      {"1998/02/01", false, {}},
      {"1998-02-01x", false, {}},
      {"", false, {}},
      {"1899-12-31", false, {}},
      {"1900-01-01", true, {1, 1, 1900}},
      {"2078-12-31", true, {31, 12, 2078}},
      // Past the reduced-charge rule's calendar: every Gregorian date to 9999-12-31.
      {"2079-01-01", true, {1, 1, 2079}},
      {"2099-12-31", true, {31, 12, 2099}},
      {"2100-02-29", false, {}},
      {"2100-02-28", true, {28, 2, 2100}},
      {"2400-02-29", true, {29, 2, 2400}},
      {"2096-02-29", true, {29, 2, 2096}},
      {"9999-12-31", true, {31, 12, 9999}},
      {"2079-02-29", false, {}},
      {"2079-06-31", false, {}},
      {"10000-01-01", false, {}},
      {"199a-02-01", false, {}},
  };
  // EXPECT rather than ASSERT lets the loop go on after a failing row, and the text streamed after
  // it tells which row failed.
  for (const Case& c : cases) {
    Date date;
    EXPECT_EQ(ParseIsoDate(c.text, &date), c.valid) << c.text;
    // The date of an invalid row is only a filler, so it is not compared.
    if (c.valid) {
      // Dates are compared through DateOrder, the same measure ParseDataCommand uses to find a
      // period that ends before it starts.
      EXPECT_EQ(DateOrder(date), DateOrder(c.date)) << c.text;
    }
  }
}

/// What a command line was read as: its error, or the bounds and file it gives.
std::string Reading(CommandRequest request, const std::vector<std::string_view>& parameters) {
  DataCommand command;
  std::string error;
  // The error text stands in for the whole reading. None of the parser's messages starts with
  // "ok", so an error cannot pass for a success.
  if (!ParseDataCommand(request, parameters, &command, &error)) return error;
  const ExportPeriod& p = command.period;
  std::string text = "ok";
  // The parts are added in a fixed order, whatever order the parameters came in: --to before
  // --from still reads "from ... to ...", and rates.csv --force reads "ok force file rates.csv".
  // Expected strings must follow this order.
  if (p.hasFrom) text += " from " + DateText(p.from);
  // DateText writes day/month/year without leading zeros, so 1998-02-28 is expected as 28/2/1998.
  if (p.hasTo) text += " to " + DateText(p.to);
  // Only the departure from the default is shown; a plain "ok" therefore also says that the style
  // stayed kPoint.
  if (command.style == CsvStyle::kDecimalComma) text += " decimal-comma";
  if (command.force) text += " force";
  // An unset name adds nothing, so a file or table that turned up unasked would change the reading
  // and fail its row.
  if (!command.file.empty()) text += " file " + command.file;
  if (!command.table.empty()) text += " table " + command.table;
  // Each file gets its own "compare", which makes both their number and their order visible in the
  // result.
  for (const std::string& file : command.tables) text += " compare " + file;
  return text;
}

// The rows cover each request with options it takes and options it refuses, both spellings of a
// value, repeats, missing values, and files standing before, between or after options. Messages
// are matched in full, so a change of wording in ParseDataCommand has to be made here too.
TEST(DataCommandTest, Parameters) {
  // The request is part of the row because the same parameters can be right for one and wrong for
  // another: --decimal-comma is accepted after --rates and refused after --load-rates.
  struct Case {
    CommandRequest request;
    // What follows the command word, already split. The views point at string literals, which
    // outlive the table.
    std::vector<std::string_view> parameters;
    // Either "ok" with the settings in Reading's order, or the exact error line.
    std::string reading;
  } cases[] = {
      {CommandRequest::kCalls, {}, "ok"},
      {CommandRequest::kCalls,
       {"--from", "1998-02-01", "--to", "1998-02-28"},
       "ok from 1/2/1998 to 28/2/1998"},
      {CommandRequest::kDays, {"--to=1998-02-28"}, "ok to 28/2/1998"},
      {CommandRequest::kSystems, {"--from=1998-02-01"}, "ok from 1/2/1998"},
      {CommandRequest::kCalls,
       {"--to", "1998-02-01", "--from", "1998-02-01"},
       "ok from 1/2/1998 to 1/2/1998"},
      {CommandRequest::kCalls,
       {"--from", "1998-02-30"},
       "--from '1998-02-30' is not a valid date (YYYY-MM-DD)"},
      {CommandRequest::kDays,
       {"--to", "tomorrow"},
       "--to 'tomorrow' is not a valid date (YYYY-MM-DD)"},
      {CommandRequest::kCalls, {"--from"}, "--from needs a date (YYYY-MM-DD)"},
      {CommandRequest::kCalls,
       {"--from", "1998-02-01", "--from", "1998-03-01"},
       "--from is given twice"},
      {CommandRequest::kCalls,
       {"--from", "1998-03-01", "--to", "1998-02-28"},
       "the period ends (--to) before it starts (--from)"},
      {CommandRequest::kCalls, {"--since", "1998-02-01"}, "unknown parameter '--since'"},
      {CommandRequest::kRates,
       {"--from", "1998-02-01"},
       "--from applies only to --calls, --systems, --days and --compare"},
      {CommandRequest::kRates, {"extra"}, "unknown parameter 'extra'"},
      {CommandRequest::kLoadRates, {"rates.csv"}, "ok file rates.csv"},
      {CommandRequest::kLoadRates, {}, "--load-rates needs the name of a CSV file"},
      {CommandRequest::kLoadRates, {""}, "--load-rates needs the name of a CSV file"},
      {CommandRequest::kLoadRates, {"a.csv", "b.csv"}, "unknown parameter 'b.csv'"},
      {CommandRequest::kLoadRates,
       {"--to", "1998-02-01"},
       "--to applies only to --calls, --systems, --days and --compare"},
      {CommandRequest::kCalls, {"--to", "2079-01-01"}, "ok to 1/1/2079"},
      // --decimal-comma anywhere after the command word, for every export.
      {CommandRequest::kCalls,
       {"--from", "1998-02-01", "--decimal-comma", "--to", "1998-02-28"},
       "ok from 1/2/1998 to 28/2/1998 decimal-comma"},
      {CommandRequest::kSystems, {"--decimal-comma"}, "ok decimal-comma"},
      {CommandRequest::kDays,
       {"--decimal-comma", "--to=1998-02-28"},
       "ok to 28/2/1998 decimal-comma"},
      {CommandRequest::kRates, {"--decimal-comma"}, "ok decimal-comma"},
      {CommandRequest::kLoadRates,
       {"--decimal-comma", "rates.csv"},
       "--decimal-comma applies only to --calls, --systems, --days, --compare and --rates "
       "(--load-rates "
       "reads both forms)"},
      {CommandRequest::kLoadRates, {"rates.csv", "--force"}, "ok force file rates.csv"},
      {CommandRequest::kLoadRates, {"--force", "rates.csv"}, "ok force file rates.csv"},
      {CommandRequest::kLoadRates, {"--force"}, "--load-rates needs the name of a CSV file"},
      {CommandRequest::kRates, {"--force"}, "--force applies only to --load-rates"},
      {CommandRequest::kCalls, {"--decimal-comma=yes"}, "unknown parameter '--decimal-comma=yes'"},
      // --table after the three exports, --compare with its files among the other parameters.
      {CommandRequest::kSystems, {"--table", "telco2.set"}, "ok table telco2.set"},
      {CommandRequest::kCalls,
       {"--from=1998-02-01", "--table=offer.csv"},
       "ok from 1/2/1998 table offer.csv"},
      {CommandRequest::kDays, {"--table", "a.set", "--table", "b.set"}, "--table is given twice"},
      {CommandRequest::kDays,
       {"--table"},
       "--table needs the name of a tariff file (DIALFEE.SET's form, or a .csv)"},
      {CommandRequest::kDays,
       {"--table="},
       "--table needs the name of a tariff file (DIALFEE.SET's form, or a .csv)"},
      {CommandRequest::kRates,
       {"--table", "a.set"},
       "--table applies only to --calls, --systems and --days"},
      {CommandRequest::kCompare,
       {"--table", "a.set"},
       "--table applies only to --calls, --systems and --days"},
      {CommandRequest::kCompare, {"telco2.set"}, "ok compare telco2.set"},
      {CommandRequest::kCompare,
       {"telco2.set", "--from", "1998-02-01", "--decimal-comma", "offer.csv"},
       "ok from 1/2/1998 decimal-comma compare telco2.set compare offer.csv"},
      {CommandRequest::kCompare,
       {},
       "--compare needs the name of at least one tariff file (DIALFEE.SET's form, or a .csv)"},
      {CommandRequest::kCompare,
       {"--to", "1998-02-01"},
       "--compare needs the name of at least one tariff file (DIALFEE.SET's form, or a .csv)"},
      {CommandRequest::kCompare, {"a.set", "--force"}, "--force applies only to --load-rates"},
      {CommandRequest::kCompare, {"a.set", "--all"}, "unknown parameter '--all'"},
      {CommandRequest::kSystems, {"a.set"}, "unknown parameter 'a.set'"},
  };
  for (const Case& c : cases) {
    // The parameters joined by spaces, printed when a row fails. The request is not part of it, so
    // rows with the same parameters are told apart by the expected text.
    std::string shown;
    for (std::string_view p : c.parameters) shown += std::string(p) + " ";
    // One comparison covers both outcomes, since Reading returns a string for a refused command
    // line as well.
    EXPECT_EQ(Reading(c.request, c.parameters), c.reading) << shown;
  }
}

}  // namespace
