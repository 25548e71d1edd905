/*
 * Keeps characters of the data apart from markup on their way into HTML, RTF or plain text.
 * EscapeReportText moves them to reserved code points, and HtmlOutputText, RtfOutputText and
 * UnescapeReportText bring them back at the end. EncodeHtml works in between and leaves the
 * reserved code points in place. A text must be escaped once only: a second pass would turn its
 * reserved code points into U+FFFD.
 */
#include "ReportText.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "Encoding.h"
#include "TextUtils.h"

namespace {
// The characters of the markup, in the order of their reserved code points:
// the log's own, then those that HTML reads as tags and attribute ends
// (bullet lines and picture attributes go into the page as they stand).
constexpr std::string_view kMarkupChars = "|~+&\\{}<>\"";
// A character's index in kMarkupChars is added to this, so "+" at index 2 becomes U+E002.
// Reordering that string changes the meaning of texts already escaped.
constexpr char32_t kEscapeBase = 0xE000;
// Inclusive, and wider than the ten code points in use: U+E00A to U+E00F are replaced in data too,
// but IsEscape does not accept them.
constexpr char32_t kReservedEnd = 0xE00F;
constexpr char32_t kReplacement = 0xFFFD;

// Named entities of the HTML 4 Latin-1 set, 160 to 255.
constexpr std::array<const char*, 96> kLatin1Entities{{
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
}};

bool IsEscape(char32_t cp) { return cp >= kEscapeBase && cp < kEscapeBase + kMarkupChars.size(); }
// Call it only after IsEscape has said yes, as the index is not checked.
char EscapedChar(char32_t cp) { return kMarkupChars[cp - kEscapeBase]; }

// A character reference for a non-ASCII character.
void AppendReference(std::string& out, char32_t cp) {
  // The table starts at 160, so 233 reads entry 73 and gives "&eacute;".
  if (cp >= 160 && cp <= 255) {
    out += '&';
    out += kLatin1Entities[cp - 160];
    out += ';';
  } else {
    out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ';';
  }
}

// Without leading blanks and control characters (the bytes up to the space).
std::string TrimLeft(const std::string& s) {
  // Bytes are compared as unsigned, since with a signed char the bytes of a UTF-8 character would
  // be negative and be trimmed as blanks.
  std::size_t a = 0;
  while (a < s.size() && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  return s.substr(a);
}

// Replaces every "{\<word>x}" group by open + x + close, x without its
// leading blanks; the inner text starts skip characters after the "{".
std::string ConvertGroups(std::string text, const std::string& word, std::size_t skip,
                          const std::string& open, const std::string& close) {
  // Each pass takes out one opening word and puts in a tag without it, so the loop ends. An
  // opening word with no "}" after it stops the conversion and stays as it is.
  for (;;) {
    const auto p = text.find(word);
    if (p == std::string::npos) break;
    const auto q = text.find('}', p);
    if (q == std::string::npos) break;
    const std::string inner = TrimLeft(text.substr(p + skip, q - (p + skip)));
    text.replace(p, q - p + 1, open + inner + close);
  }
  return text;
}
}  // namespace

std::string EscapeReportText(const std::string& dataText) {
  std::string out;
  out.reserve(dataText.size());
  for (std::size_t i = 0; i < dataText.size();) {
    const char32_t cp = NextCodePoint(dataText, i);
    // The ASCII test comes before the cast, which keeps only the low byte: U+017C would otherwise
    // be cut to 0x7C and taken for "|".
    const auto markup = cp < 0x80 ? kMarkupChars.find(static_cast<char>(cp)) : std::string_view::npos;
    if (markup != std::string_view::npos)
      AppendUtf8(out, kEscapeBase + static_cast<char32_t>(markup));
    else if (cp >= kEscapeBase && cp <= kReservedEnd)
      AppendUtf8(out, kReplacement);
    else
      AppendUtf8(out, cp);
  }
  return out;
}

std::string UnescapeReportText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    if (IsEscape(cp))
      out += EscapedChar(cp);
    else
      AppendUtf8(out, cp);
  }
  return out;
}

std::string EncodeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        // Escaped characters must stay reserved here; a data "{" brought back now could be read as
        // a group by ConvertGroups below.
        if (cp < 0x80 || IsEscape(cp))
          AppendUtf8(out, cp);
        else
          AppendReference(out, cp);
    }
  }
  // Groups are converted after the loop, or the "<" of the new tags would itself become "&lt;".
  // The numbers 7 and 5 are the lengths of the opening words.
  out = ConvertGroups(std::move(out), "{\\super", 7, "<sup>", "</sup>");
  return ConvertGroups(std::move(out), "{\\sub", 5, "<sub>", "</sub>");
}

std::string StripRtfGroup(const std::string& text) {
  const auto p = text.find("{\\");
  if (p == std::string::npos) return text;
  const auto q = text.find('}', p);
  if (q == std::string::npos) return text;
  // By default "{", the backslash and one character are skipped. After an "s", a "b" at p + 4
  // means "{\sub" and skips 6, one more than its length; otherwise 7 are skipped, the length of
  // "{\super".
  std::size_t start = p + 3;
  if (p + 2 < text.size() && text[p + 2] == 's')
    start = (p + 4 < text.size() && text[p + 4] == 'b') ? p + 6 : p + 7;
  // In a short group such as "{\s1}" the "}" is at p + 4, before start at p + 7. The test then
  // gives an empty inner text, where q - start would wrap round.
  const std::string inner = q > start ? Trim(text.substr(start, q - start)) : std::string();
  return text.substr(0, p) + inner + text.substr(q + 1);
}

std::string HtmlOutputText(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const char32_t cp = NextCodePoint(line, i);
    // ASCII passes unchanged because the line already holds finished tags and entities; encoding
    // "&" or "<" here would spoil them.
    if (cp < 0x80)
      out += static_cast<char>(cp);
    else if (IsEscape(cp))
      switch (EscapedChar(cp)) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += EscapedChar(cp);
      }
    else
      AppendReference(out, cp);
  }
  return out;
}

std::string RtfOutputText(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const char32_t cp = NextCodePoint(line, i);
    // The writer's own braces and backslashes pass as they are and act as RTF; those from the data
    // arrive as escapes and get a backslash below.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (IsEscape(cp)) {
      const char c = EscapedChar(cp);
      if (c == '\\' || c == '{' || c == '}') out += '\\';
      out += c;
    } else if (const int byte = CodePointToCp1252(cp); byte >= 0) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\'";
      // High digit first: byte 0xE9 gives "\'e9".
      out += kHex[(byte >> 4) & 0xF];
      out += kHex[byte & 0xF];
    } else {
      // \uN takes a signed 16-bit value; characters beyond the basic plane
      // go as their UTF-16 surrogate pair. "?" is the fallback character.
      const auto unit = [&out](unsigned u) { out += "\\u" + std::to_string(static_cast<int16_t>(u)) + '?'; };
      if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unit(cp);
      }
    }
  }
  return out;
}
