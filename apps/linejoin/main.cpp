// LINEJOIN: joins the history files and logs of several mailer lines into one.
#include <cstdio>
#include <string_view>

#include "core/convert.h"
#include "core/new_files.h"
#include "core/os.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "multiline/combine.h"
#include "multiline/multiline_config.h"
#include "multiline/multiline_setup.h"
#include "screen/backend.h"

namespace {

// Joins the files of several mailer lines, or answers a help or version request. The configuration
// is loaded before anything else that needs it; then come the optional setup, the combining and
// the closing message, and the process ends with status 0.
constexpr const char* kUsage =
    "Usage: linejoin [SETUP]\n"
    "       linejoin --help | --version\n"
    "\n"
    "Joins the history file and the log of each of the mailer's lines into one\n"
    "outbound.his and one fd.log in a folder of their own, the fake folder; point\n"
    "DIALFEE's history path and log file there. Without a parameter it combines;\n"
    "the first run, without DIALFEE.CML, runs the setup. SETUP, in any letter case,\n"
    "runs the setup again. Any other parameter is ignored.\n"
    "\n"
    "  --help, -h this text\n"
    "  --version  the version\n"
    "\n"
    "Files in the current folder: DIALFEE.CML (the lines' files and the fake folder).\n"
    "Paths may be written C:\\LINE1\\FD01.LOG or /srv/fido/line1/fd01.log: the drive\n"
    "letter is dropped and names match in any letter case. The fake folder ends with\n"
    "\\ or /; a path holds at most 45 characters. At most 20 lines.\n"
    "Every planned end has status 0; a file error ends with \"Runtime error N\".\n"
    "Manual: man linejoin, " DIALFEE_DOC_DIR "/DIALFEE.DOC\n";

}  // namespace

int main(int argc, char** argv) {
  SetOs(RealOs());
  OpenStandardDescriptors();
  IgnoreFileSizeSignal();
  // The combining run, which has no screen, removes its temporary files on a fatal signal
  // and ends with 128 + the signal, as the setup does; its screen, once started, is left
  // first.
  InstallFatalSignalHandlers(LeaveBackendForSignal);
  SetOwnFileNames({kMultilineConfigFileName});
  SetProgramName("linejoin");
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("linejoin %s\n", kMultilineVersionText);
    return 0;
  }
  // Without DIALFEE.CML the first start runs the setup, which ends the program.
  if (!MultilineConfigExists()) RunFirstStart();
  LoadMultilineConfig();
  if (UpperText(argc > 1 ? argv[1] : "") == "SETUP") RunMultilineSetup();
  CombineLines();
  ShowReady();
  EndProcess(0);
}
