// The record browsers' keys and help panel.
#include "screen/record_browsing.h"

#include "screen/colours.h"
#include "screen/cp437_map.h"
#include "screen/screen.h"

namespace {

// Turns key presses into browse commands, works out the record a command leads to, and draws the
// panel that explains the keys. ReadBrowseKey takes one whole key from the queue and looks
// extended keys up in a table; MovedTo then does plain arithmetic on the command it is given.
// Neither keeps state, so the position belongs to the caller, which also has to bring an
// out-of-range result back into the file.
struct ExtendedKey {
  int scanCode;
  BrowseKey key;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {scan::kF4, {BrowseKey::kEdit, 0}},    {scan::kHome, {BrowseKey::kFirst, 0}},
    {scan::kUp, {BrowseKey::kStep, 1}},    {scan::kRight, {BrowseKey::kStep, 1}},
    {scan::kPgUp, {BrowseKey::kStep, 10}}, {scan::kLeft, {BrowseKey::kStep, -1}},
    {scan::kDown, {BrowseKey::kStep, -1}}, {scan::kPgDn, {BrowseKey::kStep, -10}},
    {scan::kEnd, {BrowseKey::kLast, 0}},
};

struct HelpLine {
  int row;
  const char* text;
};

constexpr HelpLine kMovingLines[] = {
    {9, "Moving forward                   press   the UP or RIGHT key"},
    {10, "Moving backward                  press   the DOWN or LEFT key"},
    {11, "Jump 10 forward or backward      press   the PgUp or PgUp key"},
    {12, "Go to end                        press   the END key"},
    {13, "Go to beginning                  press   the HOME key"},
};
constexpr const char* kEditLine = "Edit an entry                    press   the F4 key";
constexpr const char* kBreakLine = "Break browsing                   press   the ESC key";

}  // namespace

BrowseKey ReadBrowseKey() {
  const int key = NextKey();
  if (key == kKeyEsc) return {BrowseKey::kLeave, 0};
  if (key != 0) return {BrowseKey::kIgnore, 0};
  // An extended key is two queue entries, 0 and then its scan code. The code is taken even when
  // the table lacks it, or the next call would read it as an ordinary character.
  const int scanCode = NextKey();
  for (const ExtendedKey& k : kExtendedKeys) {
    if (k.scanCode == scanCode) return k.key;
  }
  return {BrowseKey::kRedraw, 0};
}

std::int64_t MovedTo(const BrowseKey& key, std::int64_t position, std::int64_t recordCount) {
  switch (key.command) {
    case BrowseKey::kStep:
      return position + key.step;
    case BrowseKey::kFirst:
      return 1;
    case BrowseKey::kLast:
      // Records count from 0, so a file of 20 ends at record 19. With an empty file this gives -1,
      // which the caller has to catch.
      return recordCount - 1;
    default:
      return position;
  }
}

void DrawBrowseHelp(int ruleColour, bool withEdit) {
  PutCentred(6, kWhite, kBlack, "H E L P");
  PutText(6, 7, ruleColour, kBlack, CharRun(70, cp437::kHorizontalSingle));
  for (const HelpLine& line : kMovingLines) PutText(8, line.row, kLightGrey, kBlack, line.text);
  if (withEdit) PutText(8, 15, kLightGrey, kBlack, kEditLine);
  // Without the edit line this one moves up to row 15, so the panel has no gap.
  PutText(8, withEdit ? 16 : 15, kLightGrey, kBlack, kBreakLine);
}
