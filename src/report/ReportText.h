#pragma once
// Texts of the result log and how each output shows them.
//
// Data texts. A report line is markup: "|" separates formatting fields,
// "~", "+" and "&" shape table rows, and "{\super ...}" / "{\sub ...}" are
// groups that the RTF keeps and the other outputs convert. A text that
// comes from the data (a column header, a group name, a file name, a cell)
// must not take part in that markup, so writers pass it through
// EscapeReportText before putting it into a line:
//
// EscapeReportText replaces each of | ~ + & \ { } < > " by a reserved code
// point (U+E000..U+E009) that no markup rule looks at; the outputs turn them
// back into the characters themselves, escaped as each output needs
// ("&amp;", "&lt;", "&gt;", "&quot;" in HTML; "\\", "\{", "\}" in RTF).
// Writers do not call it themselves: they build lines as TReportLine
// (ReportLine.h), which escapes every text that is not their own markup. Code points U+E000..U+E00F that the data
// itself holds become U+FFFD, so the reserved range means only this. The
// writers' own texts stay as they are, so their intended super- and
// subscript groups and table marks keep working.
#include <string>

// The data text made inert for the report markup (see above).
std::string EscapeReportText(const std::string& dataText);
// The text as shown: escaped characters back to themselves (plain UTF-8).
std::string UnescapeReportText(const std::string& text);

// The HTML of a text: "&" "&amp;", "<" "&lt;", ">" "&gt;" (a slash stays a
// slash: "&frasl;" would be the fraction slash, which overlaps the digits
// beside it and is no "/" to whoever reads or copies the page),
// the characters 160 to 255 by their named HTML 4 entities, every other
// non-ASCII character by a numeric reference (escaped data characters are
// left for the output step); then every "{\super x}" becomes
// "<sup>x</sup>" and every "{\sub x}" "<sub>x</sub>" (leading blanks and
// control characters of x dropped). Other groups stay. Case-sensitive.
std::string EncodeHtml(const std::string& text);

// The plain text of a text: only the first group that opens with "{" and a
// backslash is unwrapped, up to the first "}" after it: "x{\super 2}"
// gives "x2"; "{\sub" drops one further character, so "H{\sub0}" gives
// "H"; any other group loses only "{", the backslash and one character
// ("{\b bold}" gives "bold", "{\bf x}" gives "f x"). The inner text
// is trimmed; a group without a closing "}" leaves the text unchanged.
std::string StripRtfGroup(const std::string& text);

// The forms in which finished document lines leave the document:
// HTML: escaped data characters shown literally ("&" as "&amp;") and every
//   non-ASCII character as a character reference, so the page is ASCII and
//   reads the same under any charset.
std::string HtmlOutputText(const std::string& line);
// RTF: escaped "\", "{", "}" as "\\", "\{", "\}"; non-ASCII characters as
//   "\'xx" in code page 1252 or "\uN?" for the others.
std::string RtfOutputText(const std::string& line);
// Plain text: UnescapeReportText, as valid UTF-8.
inline std::string PlainOutputText(const std::string& line) { return UnescapeReportText(line); }
