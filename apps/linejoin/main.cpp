// LINEJOIN: joins the history files and logs of several mailer lines into one.
#include "core/convert.h"
#include "core/process.h"
#include "multiline/combine.h"
#include "multiline/multiline_config.h"
#include "multiline/multiline_setup.h"

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  SetProgramName("linejoin");
  // Without DIALFEE.CML this runs the setup, which ends the program.
  LoadMultilineConfig();
  if (UpperText(argc > 1 ? argv[1] : "") == "SETUP") RunMultilineSetup();
  CombineLines();
  ShowReady();
  EndProcess(0);
}
