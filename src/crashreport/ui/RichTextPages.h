#pragma once
// The three text pages of the detailed crash dialog (General, Assembler,
// CPU) as rich text: the report's text is escaped, coloured line by line
// and wrapped in a small RTF document with a fixed-pitch font and a
// seven-colour table. RtfToHtml turns exactly that subset of RTF back into
// HTML for a read-only text view. Qt-free; never called in the crash path
// itself (only by the dialogs).
#include <string>
#include <string_view>

namespace crashreport {

// Face names of the dialog fonts for a character set (0: ANSI), and the
// point size of the fixed and table fonts.
struct TDialogFaces {
  const char* CaptionFace;
  const char* FixedFace;
  const char* TableFace;
  int BaseSize;
};
TDialogFaces DialogFaces(int charset);

// "\" -> "\\", "{" -> "\{", "}" -> "\}", CR-LF -> "\par" CR-LF.
std::string EscapeRtf(std::string_view text);

// Colour indexes of the pages' colour table.
namespace rtfcolour {
constexpr int Teal = 1, Black = 2, DarkGrey = 3, DarkBlue = 4, DarkRed = 5, Grey = 6, Green = 7;
}

// The general part of the report: first line teal and bold, section
// headings dark grey and bold, rules dark grey, item numbers dark red,
// field names black and values dark blue.
std::string RenderGeneral(std::string_view generalText);
// Assembler lines: address dark red, mnemonic bold dark blue, operands
// green, comments grey.
std::string RenderAssembler(std::string_view assemblerText);
// The CPU section. dumpTitleWidth: the pixel width, in the fixed font, of
// the stack column of the dump's title line (its tab stop).
std::string RenderCpu(std::string_view cpuText, int dumpTitleWidth);

// The HTML of an RTF document of the subset the pages use: groups, the
// font and colour tables, \cfN, \b, \b0, \par, \tab, \pard, \txN, \fN,
// \fsN and the escaped "\\", "\{", "\}". Other control words are skipped.
// Text bytes pass through unchanged (the report is UTF-8). Never throws on
// malformed input; unbalanced groups end where the text ends.
struct TRtfHtml {
  std::string Html;
  int TabStopTwips = 0;  // the first \tx of the text, 0 when none
};
TRtfHtml RtfToHtml(std::string_view rtf, const std::string& displayFace);

}  // namespace crashreport
