// The main menu, the Information window and the prompt that leads a new user into the
// configuration dialog.
#pragma once

#include "screen/menu.h"

/// The six picks of the main menu, highlighted pick aside.
const MenuSpec& MainMenuSpec();
/// One pass of the main menu: title frame, the pick list, then the function behind the pick
/// (Exit and Esc end the program). The functions behind the picks set menuPick, not this.
void MainMenu();
/// The Information window; it waits until a key is waiting and leaves that key waiting.
void InformationScreen();
/// The Information window, then, without DIALFEE.CFG, a prompt that waits for a fresh key and
/// opens the configuration dialog.
void StartupPrompt();
