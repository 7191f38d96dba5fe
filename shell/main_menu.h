// The main menu, the Information window and the prompt that leads a new user into the
// configuration dialog.
#pragma once

#include <functional>

#include "screen/menu.h"

/// The functions behind the picks that lie outside the shell; tests pass their own.
struct MainMenuCalls {
  std::function<void()> configurationDialog;  ///< also run by the start-up prompt
  std::function<void()> calculate;
  std::function<void()> costTableEditor;
  std::function<void()> analyserMenu;
};
/// The configuration dialog, Calculate, the cost table editor and the analyser menu.
MainMenuCalls DefaultMainMenuCalls();

/// The six picks of the main menu, highlighted pick aside.
const MenuSpec& MainMenuSpec();
/// One pass of the main menu: title frame, the pick list, then the function behind the pick
/// (Exit and Esc end the program). The functions behind the picks set menuPick, not this.
void MainMenu(const MainMenuCalls& calls = DefaultMainMenuCalls());
/// The Information window; it waits until a key is waiting and leaves that key waiting.
void InformationScreen();
/// The Information window, then, without DIALFEE.CFG, a prompt that waits for a fresh key and
/// opens the configuration dialog.
void StartupPrompt(const MainMenuCalls& calls = DefaultMainMenuCalls());
