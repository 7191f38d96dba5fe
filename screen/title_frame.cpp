// The title frame behind the main menu, Calculate, the report engine and the analyser
// tables, and the missing-file window of the tools.
#include "screen/title_frame.h"

#include <string>

#include "core/version.h"
#include "screen/screen.h"

void DrawTitleFrame() {
  FillArea(1, 1, kScreenColumns, kScreenRows, kLightGrey, kBlack, cp437::kLightShade);
  FrameArea(1, 24, kScreenColumns, kScreenRows, kLightGrey, kLightGrey, kNoFrame);
  PutText(1, 1, kBlue, kBlack, CharRun(kScreenColumns, cp437::kHorizontalSingle));
  PutText(1, 24, kBlue, kBlack, CharRun(kScreenColumns, cp437::kHorizontalSingle));
  PutVersionLine();
}

void PutVersionLine() {
  PutCentred(25, kBlack, kLightGrey, "Dialfee, version " + std::string(kVersionText));
}

void MissingFileWindow(std::string_view title, std::string_view fileName) {
  FlushKeys();
  OpenWindow(17, 10, 63, 16, kBlack, kRed, kSingleFrame);
  PutCentred(10, kBlack, kRed, title);
  PutCentred(12, kYellow, kRed, fileName);
  PutCentred(13, kYellow, kRed, "does not exist");
  PutCentred(14, kYellow, kRed, "Returning to main menu");
  WaitForKey();
  CloseWindow();
}
