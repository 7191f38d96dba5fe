// DIALFEE: telephone cost calculator for a FidoNet mail system.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/new_files.h"
#include "core/os.h"
#include "core/process.h"
#include "run/run_state.h"
#include "screen/backend.h"
#include "shell/data_commands.h"
#include "shell/startup.h"
#include "shell/switches.h"

int main(int argc, char** argv) {
  SetOs(RealOs());
  OpenStandardDescriptors();
  IgnoreFileSizeSignal();
  // Every run, the unattended ones and the exports too, removes its temporary files on a
  // fatal signal and ends with 128 + the signal; the screen, once started, is left first.
  InstallFatalSignalHandlers(LeaveBackendForSignal);
  SetOwnFileNames(
      {kConfigFileName, kCostTableFileName, kResultFileName, kCostWatchFileName, kFridayFileName});
  const std::string_view first = argc > 1 ? argv[1] : "";
  switch (RequestOf(first)) {
    case CommandRequest::kHelp:
      std::fputs(DialfeeUsage().c_str(), stdout);
      return 0;
    case CommandRequest::kVersion:
      std::fputs(DialfeeVersionLine().c_str(), stdout);
      return 0;
    case CommandRequest::kCalls:
    case CommandRequest::kSystems:
    case CommandRequest::kDays:
    case CommandRequest::kRates:
    case CommandRequest::kLoadRates:
    case CommandRequest::kCompare:
      EndProcess(
          RunDataCommand(RequestOf(first), std::vector<std::string_view>(argv + 2, argv + argc)));
    case CommandRequest::kNone:
      break;
  }
  // Said before the screen starts, so that a cron mail tells why it holds a screen dump.
  const std::string warning = UnknownSwitchWarning(first);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  DialfeeMain(argc, argv);
}
