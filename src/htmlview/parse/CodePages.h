#pragma once
// Conversions between text in a Windows code page and wide (UTF-16) text,
// through glibc iconv. Code page 65001 is UTF-8; 0 is the system's 8-bit
// code page, which here is Windows-1252, and the fallback for a code page
// that iconv does not know. Nothing here throws on bad text: a byte that
// does not decode becomes U+FFFD (in a single-byte page, the character of
// the same number), a character that the page lacks becomes "?".
#include <string>
#include <string_view>

using WideString = std::u16string;

inline constexpr int CP_UTF8 = 65001;
inline constexpr int SystemCodePage = 1252;

// The iconv name of a code page; empty when the program has none for it.
std::string CodePageName(int codePage);
// True when iconv can convert the code page.
bool CodePageAvailable(int codePage);

WideString MultiToWide(int codePage, std::string_view text);
std::string WideToMulti(int codePage, std::u16string_view text);
// Bytes of the multibyte character that starts at offset pos of text; 0 at
// the end of the text.
int CharLengthAt(int codePage, std::string_view text, size_t pos);

// UTF-8 for the canvas and the rest of the program.
std::string WideToUtf8(std::u16string_view text);
WideString Utf8ToWide(std::string_view text);
