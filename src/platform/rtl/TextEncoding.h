#pragma once
// Text encodings. Texts are UTF-8 inside the program; files and streams
// written by 8-bit programs are read as Windows code page 1252.
#include <cstddef>
#include <string>
#include <string_view>

bool IsAscii(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t codePoint);
// The code point of the valid UTF-8 sequence at text[i], advancing i past
// it; false, with i unchanged, when none starts there (a stray or missing
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF).
bool NextUtf8(std::string_view text, size_t& i, char32_t& cp);
// The code point at text[i], advancing i past it: a valid UTF-8 sequence,
// or else the code page 1252 character of the byte there, so text from
// 8-bit files keeps the characters it was written with. Requires
// i < text.size().
char32_t NextCodePoint(std::string_view text, size_t& i);
// Bytes as UTF-8: valid sequences as they are, every byte that starts no
// valid sequence as its code page 1252 character (NextCodePoint).
std::string MixedToUtf8(std::string_view bytes);
// The code point of a code page 1252 byte (the five unassigned bytes map to
// the control characters of the same number).
char32_t Cp1252ToCodePoint(unsigned char byte);
// Every byte as its code page 1252 character.
std::string Windows1252ToUtf8(std::string_view bytes);
// Code page 1252: the byte of a code point, or -1 when it has none.
int CodePointToCp1252(char32_t cp);
// A UTF-8 text in code page 1252. A character the code page lacks becomes
// "?" and is counted in unmapped (when given); so is a byte that does not
// start a valid UTF-8 sequence.
std::string Utf8ToWindows1252(std::string_view text, int* unmapped = nullptr);
// Text as HTML character data or an attribute value: "&", "<", ">" and '"'
// by their entities, every other byte as it is.
void AppendEscapedHtml(std::string& out, std::string_view text);
