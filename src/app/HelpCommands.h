#pragma once
// Help > Contents and the program's help key F1 (HelpCommands.cpp).
class TMain;

// Marks Help > Contents built and gives the program its F1 key: in a
// dialog it opens the page the dialog's Help button opens, elsewhere (the
// main window, its grid and cell editor) the contents.
void MarkHelpCommandsBuilt(TMain& main);
