// Ask node: the node input window, and the report engine's pass in node mode.
#include "report/ask_node.h"

#include "core/convert.h"
#include "report/report_engine.h"
#include "run/run_state.h"
#include "screen/fields.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

void OpenInputWindow() {
  OpenWindow(10, 9, 70, 17, kWhite, kBlue, kSingleFrame);
  PutCentred(9, kWhite, kBlue, " Input nodenumer ");
  PutCentred(11, kWhite, kBlue, "Input the nodenumber you want to analyse!");
  PutText(20, 13, kWhite, kBlue, "Nodenumber:");
}

}  // namespace

std::string NodeTextOf(std::string_view entry, const Settings& settings) {
  // The match is on the text as typed, not on its value. With zone 2, net 310 and node 5 in the
  // settings, "5" becomes "2:310/5", while "310/5" passes through unchanged.
  if (entry == IntText(settings.mailNode)) {
    return IntText(settings.mailZone) + ":" + IntText(settings.mailNet) + "/" +
           IntText(settings.mailNode);
  }
  // Only the entry is upper-cased here, so kNodeAbbreviation must itself stay in capitals to
  // match.
  if (UpperText(entry) == kNodeAbbreviation) return std::string(kAbbreviatedNode);
  return std::string(entry);
}

void AskNode() {
  RunState& state = TheRunState();
  CursorOff();
  state.nodeText.clear();
  DrawTitleFrame();
  state.analyserPick = kAnalyserAskNode;
  OpenInputWindow();
  std::string entry;
  AskText(32, 13, 30, "", &entry);
  state.nodeText = NodeTextOf(entry, TheSettings());
  // No report runs on this path, so the input window has to be closed here.
  if (state.nodeText.empty()) {
    CloseWindow();
    return;
  }
  PutCentred(15, Blinking(kRed), kLightGrey, " Wait - Working ");
  // The flag is set only around RunReport, so a later report does not inherit node mode from here;
  // nodeText keeps its address.
  state.nodeMode = true;
  RunReport();
  state.nodeMode = false;
  // The results window has removed the input window already.
}
