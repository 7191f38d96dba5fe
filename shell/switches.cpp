// Building the switch word; the usage and version texts.
#include "shell/switches.h"

#include "core/convert.h"
#include "core/program_messages.h"
#include "core/version.h"
#include "run/run_state.h"

namespace {

// Interprets the first command-line parameter in two separate ways and supplies the help and
// version texts. For a run, BuildSwitchWord normalises the parameter and SelectsRun looks the
// result up in this list; UnknownSwitchWarning combines the two. RequestOf instead compares the
// raw parameter, so its options need their exact spelling. The words here must agree with those
// DispatchSwitch compares: one listed only here would give no warning and yet start no run.
constexpr std::string_view kRunSwitches[] = {"COSTWATCH", "NOSCREEN", "FRIDAY", "CALC", "PUTMAIL"};

}  // namespace

// The cut comes before the removal, so leading signs use up places. "/NOSCREEN" has 9 characters
// and becomes NOSCREEN, but "/COSTWATCH" has 10, is cut to "/COSTWATC" and ends as COSTWATC, which
// selects nothing. In the other direction "costwatchx" loses its last letter and does select
// COSTWATCH.
std::string BuildSwitchWord(std::string_view firstParameter) {
  std::string word(firstParameter.substr(0, 9));
  for (char c : {' ', '/', '-', '\\', '='}) word = StripChars(word, c).substr(0, 9);
  return UpperText(word);
}

// Compares whole words with regard to case, so it expects the output of BuildSwitchWord;
// "noscreen" as typed would give false, and so does an empty word.
bool SelectsRun(std::string_view switchWord) {
  for (std::string_view known : kRunSwitches) {
    if (switchWord == known) return true;
  }
  return false;
}

std::string UnknownSwitchWarning(std::string_view firstParameter) {
  // Emptiness is tested on the parameter as typed, not on the switch word: "/" reduces to an empty
  // word but still gets a warning, while a start without parameters stays silent.
  if (firstParameter.empty() || SelectsRun(BuildSwitchWord(firstParameter))) return "";
  return ProgramMessage("unknown switch '" + std::string(firstParameter) +
                        "'; starting the interactive program");
}

// Works on the parameter as typed because the switch word would lose the distinction:
// "--load-rates" would be cut to "--load-ra" and end as LOADRA. Anything else, including "--HELP",
// the run switches and options such as "--table" that only follow another, gives kNone.
CommandRequest RequestOf(std::string_view firstParameter) {
  if (firstParameter == "--help" || firstParameter == "-h") return CommandRequest::kHelp;
  if (firstParameter == "--version") return CommandRequest::kVersion;
  if (firstParameter == "--calls") return CommandRequest::kCalls;
  if (firstParameter == "--systems") return CommandRequest::kSystems;
  if (firstParameter == "--days") return CommandRequest::kDays;
  if (firstParameter == "--rates") return CommandRequest::kRates;
  if (firstParameter == "--load-rates") return CommandRequest::kLoadRates;
  if (firstParameter == "--compare") return CommandRequest::kCompare;
  return CommandRequest::kNone;
}

// The names in this text are written by hand, so a change to kRunSwitches or RequestOf has to be
// repeated here. DIALFEE_DOC_DIR must be a macro that expands to a string literal, since it is
// joined to its neighbours at compile time.
std::string DialfeeUsage() {
  return std::string(
      "Usage: dialfee [NOSCREEN | PUTMAIL | COSTWATCH | FRIDAY | CALC]\n"
      "       dialfee --calls | --systems | --days [--from DATE] [--to DATE]\n"
      "               [--table FILE] [--decimal-comma]\n"
      "       dialfee --compare FILE... [--from DATE] [--to DATE] [--decimal-comma]\n"
      "       dialfee --rates [--decimal-comma] | --load-rates FILE [--force]\n"
      "       dialfee --help | --version\n"
      "\n"
      "Prices the mailer's calls in OUTBOUND.HIS by the tariff table DIALFEE.SET and\n"
      "counts the dial attempts of its log. Without a switch the interactive program\n"
      "starts. A switch is read in any letter case, with blanks, / - \\ and = left out.\n"
      "\n"
      "  NOSCREEN   price every call without a question, write FDRESULT.TXT\n"
      "  PUTMAIL    the same, mailed as netmail to the address in DIALFEE.CFG\n"
      "  COSTWATCH  compare the average daily cost since the last run with the limit;\n"
      "             warn by netmail when it is higher\n"
      "  FRIDAY     on the first run of each Friday the NOSCREEN run, mailed when\n"
      "             automatic mailing is on; on other runs nothing\n"
      "  CALC       the interactive Calculate, then end\n"
      "  --calls    every priced call as CSV on standard output; writes no file\n"
      "  --systems  calls, minutes, charge and start units per system as CSV, highest\n"
      "             charge first\n"
      "  --days     calls, seconds, charges, bytes and start units per date as CSV\n"
      "  --table FILE  after the three above: the calls priced under FILE instead of\n"
      "             DIALFEE.SET\n"
      "  --compare FILE...  the charge of every system under DIALFEE.SET and under each\n"
      "             FILE, with the cheapest table per system and for all; a FILE ending\n"
      "             in .csv is read as --load-rates reads it, any other is a table in\n"
      "             DIALFEE.SET's form; start units are left out; nothing is changed\n"
      "  --from, --to  DATE as YYYY-MM-DD, 1900-01-01 to 9999-12-31: only the calls\n"
      "             of these dates (both included) in the four above\n"
      "  --rates    the tariff table DIALFEE.SET as CSV\n"
      "  --decimal-comma  after the five above: ';' between fields, decimal commas and\n"
      "             a UTF-8 byte-order mark, for a spreadsheet whose locale writes 0,25\n"
      "  --load-rates FILE  the rates of a CSV (as --rates writes it, or a spreadsheet)\n"
      "             into DIALFEE.SET, each change listed; a file with any bad line, or\n"
      "             a rate 1000 times or a thousandth of the table's (a misread\n"
      "             decimal point), changes nothing; --force takes such rates\n"
      "  --help, -h this text\n"
      "  --version  the version\n"
      "\n"
      "Files in the current folder: DIALFEE.CFG (settings), DIALFEE.SET (tariff table),\n"
      "FDRESULT.TXT (results), DIALFEE.CW (CostWatch), DIALFEE.DTO (last Friday run).\n"
      "Paths in DIALFEE.CFG may be written C:\\FD\\ or /srv/fido/fd/: the drive letter\n"
      "is dropped and names match in any letter case. A folder ends with \\ or /; a\n"
      "path holds at most 30 characters (link a longer one to a short name).\n"
      "\n"
      "linejoin [SETUP] joins the histories and logs of several lines into one.\n"
      "Every planned end has status 0; a file error ends with \"Runtime error N\".\n"
      "Manual: man dialfee, man linejoin, " DIALFEE_DOC_DIR "/DIALFEE.DOC\n");
}

// The first literal is made a std::string because two plain C strings cannot be joined with +. The
// line break is already included.
std::string DialfeeVersionLine() { return std::string("dialfee ") + kVersionText + "\n"; }
