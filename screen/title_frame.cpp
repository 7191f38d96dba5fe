// The title frame behind the main menu, Calculate, the report engine and the analyser tables.
#include "screen/title_frame.h"

#include <string>

#include "core/version.h"
#include "screen/screen.h"

void DrawTitleFrame() {
  FillArea(1, 1, kScreenColumns, kScreenRows, 7, 0, cp437::kLightShade);
  FrameArea(1, 24, kScreenColumns, kScreenRows, 7, 7, 0);
  PutText(1, 1, 1, 0, CharRun(kScreenColumns, cp437::kHorizontalSingle));
  PutText(1, 24, 1, 0, CharRun(kScreenColumns, cp437::kHorizontalSingle));
  PutVersionLine();
}

void PutVersionLine() { PutCentred(25, 0, 7, "Dialfee, version " + std::string(kVersionText)); }
