#pragma once
// Help > Contents and the data grid's help key (HelpCommands.cpp).
class TMain;

// Marks Help > Contents built and gives the data grid its F1 key.
void MarkHelpCommandsBuilt(TMain& main);
