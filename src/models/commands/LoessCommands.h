#pragma once
// The LOESS command and the model-library commands of the main window
// (LoessCommands.cpp).
class TMain;

// Marks LOESS and Save model built.
void BindLoessCommands(TMain& main);
