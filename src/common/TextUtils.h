#pragma once
// Trimming and letter case of texts, as the cell and markup parsers need
// them. Blanks and control characters are the bytes up to and including
// the space; letter case changes only ASCII letters.
#include <string>

// Without leading and trailing blanks and control characters.
std::string Trim(const std::string& text);
// Without trailing blanks and control characters.
std::string TrimRight(const std::string& text);
std::string UpperCase(std::string text);
