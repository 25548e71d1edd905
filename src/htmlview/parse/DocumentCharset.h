#pragma once
// How the parse entries settle a document's character set before reading
// it: the UTF-8 signature, embedded zero bytes, Japanese text in EUC-JP or
// ISO-2022-JP (read as Shift_JIS), and the charset names of META content
// types and FONT CHARSET values. Also the font-size tables of FONT SIZE.
#include <array>
#include <string>

// Font character sets that stand for something else than a font's own:
inline constexpr int CharsetEucJp = 30;        // converted to Shift_JIS (128)
inline constexpr int CharsetIso8859_2 = 31;    // East European, code page 28592
inline constexpr int CharsetShiftJis = 128;

// The font character set named in text (a content type, a charset
// attribute): the first of the table's names found anywhere in the
// lower-cased text; false when none is.
bool CharsetOfName(const std::string& text, int& charset);

// Zero bytes would end the text: up to 100 become blanks, and the text is
// cut before the 101st.
void ReplaceZeroBytes(std::string& text);
// True (and the three bytes removed) when text is longer than 3 bytes and
// starts with the UTF-8 signature.
bool StripUtf8Signature(std::string& text);

// EUC-JP to Shift_JIS, in place: bytes up to 0xA0 stay, the others go in
// pairs. A lone lead byte at the very end is dropped.
void EucJpToShiftJis(std::string& text);
// True when text holds a two-byte ISO-2022-JP escape followed later by a
// single-byte one.
bool IsIso2022Jp(const std::string& text);
// ISO-2022-JP to Shift_JIS: escapes switch the mode and are dropped.
std::string Iso2022JpToShiftJis(const std::string& text);

// FONT SIZE 1 to 7 in points, for normal and for preformatted text, from
// the document's default size (index 0 unused).
struct TFontSizeTables {
  std::array<double, 8> Normal{};
  std::array<double, 8> Pre{};
};
TFontSizeTables MakeFontSizeTables(double defaultSize);
