#pragma once
// Plain text of an RTF document, converted in memory: what a reader shows,
// without formatting. Handles what the result document writes and the
// common rest of RTF:
//   - \par and \line end a line (CR LF); \tab is a TAB; in a table each
//     \cell but the last of a row is followed by a TAB and \row ends the line;
//   - \'xx is a character of code page 1252 (of the Symbol font for text in a
//     font declared with \fcharset2, where \'b7 is the bullet);
//     \uN is a Unicode character whose \ucN fallback characters are skipped;
//     \\, \{, \} are the characters themselves, \~ a no-break space;
//   - the font, colour and style tables, the information group and every
//     "{\*" destination are left out; other control words show nothing.
// Line breaks of the RTF source itself are no text. The result is UTF-8.
#include <string>

std::string RtfToPlainText(const std::string& rtf);
