// A small program for the real-terminal tests: shows on row 1 the last key the screen
// delivered and how many came ("key 3: e72" for Up, "key 4: c27" for Esc); q ends it.
#include <string>

#include "core/process.h"
#include "screen/init_screen.h"
#include "screen/screen.h"

int main() {
  InitScreen();
  CursorOff();
  PutText(1, 1, kLightGrey, kBlack, "ready");
  for (int count = 1;; ++count) {
    const int key = NextKey();
    const std::string text = key == 0 ? "e" + std::to_string(NextKey()) : "c" + std::to_string(key);
    BlankArea(1, 1, kScreenColumns, 1, kLightGrey, kBlack);
    PutText(1, 1, kLightGrey, kBlack, "key " + std::to_string(count) + ": " + text);
    if (key == 'q') {
      ClearScreen();
      EndProcess(0);
    }
  }
}
