#pragma once
// Text encodings. Texts are UTF-8 inside the program; files and streams
// written by 8-bit programs are read as Windows code page 1252.
#include <string>
#include <string_view>

bool IsAscii(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t codePoint);
// The code point of a code page 1252 byte (the five unassigned bytes map to
// the control characters of the same number).
char32_t Cp1252ToCodePoint(unsigned char byte);
// Every byte as its code page 1252 character.
std::string Windows1252ToUtf8(std::string_view bytes);
