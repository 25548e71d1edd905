#pragma once
// The pictures this run makes in the system's temporary folder (graphs
// added to the Results page or copied to the clipboard). They are deleted
// when the program ends; copies a user saved elsewhere, or that a saved
// report's "_files" folder holds, are other files and stay.
#include <string>
#include <vector>

// A new temporary picture name ending ".wmf" (MakeTempFileName); the name
// and the placeholder file the system made while drawing it are recorded.
std::string MakeTempPictureName();
// The files recorded so far, in order.
const std::vector<std::string>& TempPictureFiles();
// Deletes every recorded file that still exists and forgets them all.
void DeleteTempPictures();
