#pragma once
// Character handling of the result document. Texts are UTF-8 inside; a
// byte that does not start a valid UTF-8 sequence is read as the Windows
// code page 1252 character of that byte, so text from 8-bit files still
// shows the characters it was written with.
#include <cstddef>
#include <string>

// The code point at text[i], advancing i past it (see above for bytes that
// are not UTF-8). Requires i < text.size().
char32_t NextCodePoint(const std::string& text, std::size_t& i);
void AppendUtf8(std::string& out, char32_t cp);

// Code page 1252: the byte of a code point, or -1 when it has none; and the
// code point of a byte (the five unassigned bytes map to themselves).
int CodePointToCp1252(char32_t cp);
char32_t Cp1252ToCodePoint(unsigned char byte);
