/*
 * Turns plain report text into a small coloured RTF document, and such a document into HTML. A
 * page is built in a fixed order: the text is escaped, cut into lines, marked up line by line, and
 * joined under a common header. Escaping has to come first, or it would double the backslashes of
 * the marks. A line that ended in CR-LF keeps its "\par" through the marking, so the break
 * survives. The converter reads its input in one pass, holding the current colour, weight and
 * destination, and writes one span per stretch of equal format.
 */
#include "ui/RichTextPages.h"

#include <cstdio>
#include <vector>

#include "report/AddressWidths.h"
#include "report/GeneralRoutines.h"
#include "TextEncoding.h"

namespace crashreport {

namespace {

constexpr std::string_view CrLf = "\r\n";
constexpr std::string_view ParMark = "\\par";

// Lines as a string list reads them: a final CR-LF ends the last line and
// starts no empty one; joining ends every line with CR-LF.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(CrLf, start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    // An empty line in the middle is kept: "a", CR-LF, CR-LF, "b" gives "a", "" and "b".
    lines.push_back(text.substr(start, end - start));
    start = end + CrLf.size();
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += CrLf;
  }
  return text;
}

// Inserts at a 1-based position; beyond the end it appends.
void InsertAt(std::string& line, size_t position, std::string_view what) {
  // Position 0 counts as 1. Clamping to the length lets a short line take the mark at its end,
  // where insert would otherwise throw.
  const size_t index = position == 0 ? 0 : position - 1;
  line.insert(std::min(index, line.size()), what);
}

// Replaces count characters at a 1-based position (fewer at the end).
void ReplaceAt(std::string& line, size_t position, size_t count, std::string_view what) {
  const size_t index = std::min(position == 0 ? 0 : position - 1, line.size());
  line.replace(index, std::min(count, line.size() - index), what);
}

// Cuts the "\par" that EscapeRtf leaves at a line's end, so that the text's own last character can
// be tested. The result points into the given line and is void once that string changes.
std::string_view WithoutPar(std::string_view line) {
  if (line.size() >= ParMark.size() && line.substr(line.size() - ParMark.size()) == ParMark)
    line.remove_suffix(ParMark.size());
  return line;
}

std::string WrapDocument(const std::vector<std::string>& lines) {
  const TDialogFaces faces = DialogFaces(DialogCharset);
  char header[512];
  // The colour table opens with an empty entry 0, so "\cf1" means the first colour spelled out
  // here.
  std::snprintf(header, sizeof header,
                "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset%d %s;}}\r\n"
                "{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;"
                "\\red0\\green0\\blue160;\\red160\\green0\\blue0;\\red80\\green80\\blue80;\\red0\\green100\\blue0;}\r\n",
                DialogCharset, faces.FixedFace);
  // "\fs" counts half points: a BaseSize of 10 becomes "\fs20".
  return std::string(header) + "\\f0\\fs" + std::to_string(2 * faces.BaseSize) + "\r\n" + JoinLines(lines) + "}";
}

}  // namespace

TDialogFaces DialogFaces(int charset) {
  if (charset == 0) return {"Verdana", "Lucida Console", "Tahoma", 8};
  return {"MS Sans Serif", "Courier New", "Courier New", 10};
}

std::string EscapeRtf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') out += "\\\\";
    else if (c == '{') out += "\\{";
    else if (c == '}') out += "\\}";
    else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The CR-LF stays behind the "\par" because SplitLines cuts there. A lone CR or LF is copied
      // as it is and makes no break, since RtfToHtml drops both characters.
      out += "\\par\r\n";
      ++i;
    } else out += c;
  }
  return out;
}

std::string RenderGeneral(std::string_view generalText) {
  std::vector<std::string> lines = SplitLines(EscapeRtf(generalText));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    // A heading is a line whose first colon is its last character. On an empty line find gives
    // npos and size() - 1 wraps round to the same value, so the test for emptiness has to come
    // first.
    const std::string_view content = WithoutPar(line);
    if (i == 0) {
      line = "\\cf1\\b " + line + "\\b0";
    } else if (!content.empty() && content.find(':') == content.size() - 1 && content[0] != ' ') {
      line = "\\cf3\\b " + line + "\\b0";
    } else if (!line.empty() && line[0] == '-') {
      line = "\\cf3 " + line;
    } else if (const size_t p = line.find(": "); p != std::string::npos) {
      // q: the first blank from the line's third character (1-based in that
      // part), so the item number before it ends up dark red.
      const size_t blank = line.size() > 2 ? line.find(' ', 2) : std::string::npos;
      // For " 1. Name: x" the blank is at index 3 and q is 2. The "\cf5 " added below moves that
      // blank to index 8, which is position q + 7 = 9, so "\cf2 " lands right before it.
      const size_t q = blank == std::string::npos ? 0 : blank - 2 + 1;
      line = "\\cf5 " + line.substr(0, p + 1) + "\\cf4 " + line.substr(p + 1);
      InsertAt(line, q + 7, "\\cf2 ");
    }
  }
  return WrapDocument(lines);
}

std::string RenderAssembler(std::string_view assemblerText) {
  // Positions of the original layout, moved by the address width: the
  // command starts at CommandColumn; after "\cf5 " (5 characters) the bold
  // starts on the blank before it, and the operands after its first blank.
  constexpr size_t BoldAt = 5 + assembler::CommandColumn - 1;
  constexpr size_t OperandsFrom = 12 + assembler::CommandColumn;
  std::vector<std::string> lines = SplitLines(EscapeRtf(assemblerText));
  for (std::string& line : lines) {
    if (line.empty() || line[0] != ';') {
      // Were the command at column 20, "\cf5 " would move it to 25 and the 7 characters of "\cf4\b
      // " to 32. BoldAt is then 24, the blank before the command, and OperandsFrom is 32, the
      // command's first letter.
      line = "\\cf5 " + line;
      InsertAt(line, BoldAt, "\\cf4\\b ");
      const size_t blank = line.size() >= OperandsFrom ? line.find(' ', OperandsFrom - 1) : std::string::npos;
      if (blank == std::string::npos) line += "\\b0";
      else line.insert(blank, "\\b0\\cf7 ");
    }
    if (const size_t semicolon = line.find(';'); semicolon != std::string::npos) line.insert(semicolon, "\\cf6 ");
  }
  return WrapDocument(lines);
}

std::string RenderCpu(std::string_view cpuText, int dumpTitleWidth) {
  using namespace cpu;
  std::vector<std::string> lines = SplitLines(EscapeRtf(cpuText));
  // Columns of the unmarked line; each insertion moves the later ones.
  constexpr size_t Mark = 5;  // "\cf4 " and "\cf2 "
  // The layout constants count lines from 1, the loop from 0.
  const size_t firstLine = FirstRegisterLine - 1, stackLine = FirstStackLine - 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if (i == 0) {
      line = "\\cf3\\b " + line + "\\cf2\\b0";
    } else if (i == 1) {
      line = "\\cf3 " + line + "\\cf2";
    } else if (i >= firstLine && i < firstLine + RegisterLineCount) {
      // The marks go in from left to right, so each position adds 5 for every mark already placed
      // before it.
      InsertAt(line, FirstRegisterColumn, "\\cf4 ");
      InsertAt(line, FirstRegisterColumn + AddressDigits + Mark, "\\cf2 ");
      InsertAt(line, SecondRegisterColumn + 2 * Mark, "\\cf4 ");
      InsertAt(line, SecondRegisterColumn + AddressDigits + 3 * Mark, "\\cf2 ");
    } else if (i == stackLine - 2) {
      // The limit keeps substr from throwing on a line that ends before the dump column.
      const size_t split = std::min(line.size(), DumpAddressColumn - 1);
      // A pixel is taken as 15 twips, so a width of 200 pixels sets the tab stop at 3000.
      line = "\\pard\\tx" + std::to_string(dumpTitleWidth * 15) + "\\cf3\\b " + TrimBlanks(line.substr(0, split)) +
             "\\tab " + TrimBlanks(line.substr(split)) + "\\cf2\\b0";
    } else if (i == stackLine - 1) {
      ReplaceAt(line, DumpAddressColumn - 3, 3, "\\tab ");
      line = "\\cf3 " + line + "\\cf2";
    } else if (i >= stackLine) {
      const size_t gap = StackValueColumn + AddressDigits;  // the three blanks
      InsertAt(line, StackValueColumn, "\\cf4 ");
      InsertAt(line, gap + Mark, "\\cf2 ");
      // Three blanks give way to the five characters of "\tab ", so the columns behind them move
      // by 2 more; that is the "+ 2" in the next two positions.
      ReplaceAt(line, gap + 2 * Mark, 3, "\\tab ");
      InsertAt(line, DumpBytesColumn + 2 * Mark + 2, "\\cf4 ");
      InsertAt(line, DumpBytesColumn + DumpBytesLength + 3 * Mark + 2, "\\cf5 ");
      line += "\\cf2 ";
    }
  }
  return WrapDocument(lines);
}

namespace {

struct TRgb {
  int R = 0, G = 0, B = 0;
};

}  // namespace

// Works as a small state machine. Marks only change the current format; text is gathered in run
// and written out when a piece arrives in another format, so marks without text between them leave
// no empty span.
TRtfHtml RtfToHtml(std::string_view rtf, const std::string& displayFace) {
  TRtfHtml result;
  std::vector<TRgb> colours;
  int colour = 0, fontHalfPoints = 24;
  bool bold = false;
  // Destinations whose text is not shown: the font table and the colour
  // table (the latter fills `colours`).
  enum class TDest { Body, FontTable, ColourTable };
  struct TGroup {
    TDest Dest;
    int Colour;
    bool Bold;
  };
  std::vector<TGroup> stack;
  TDest dest = TDest::Body;
  TRgb pending;
  std::string body, run;
  int runColour = -1;
  bool runBold = false;
  auto flush = [&] {
    if (run.empty()) return;
    // Colour 0 and indexes outside the table show as black.
    const TRgb c = runColour > 0 && static_cast<size_t>(runColour) < colours.size() ? colours[runColour] : TRgb{};
    char style[64];
    std::snprintf(style, sizeof style, "color:#%02x%02x%02x;", c.R & 0xFF, c.G & 0xFF, c.B & 0xFF);
    body += "<span style=\"";
    body += style;
    if (runBold) body += " font-weight:bold;";
    body += "\">";
    AppendEscapedHtml(body, run);
    body += "</span>";
    run.clear();
  };
  auto text = [&](std::string_view piece) {
    if (dest != TDest::Body) return;
    if (colour != runColour || bold != runBold) {
      flush();
      runColour = colour;
      runBold = bold;
    }
    run += piece;
  };
  size_t i = 0;
  const size_t n = rtf.size();
  while (i < n) {
    const char c = rtf[i];
    if (c == '{') {
      // An inner group inherits the destination. The font table's nested group therefore stays
      // hidden too, and Body returns only when the outer brace closes.
      stack.push_back({dest, colour, bold});
      ++i;
    } else if (c == '}') {
      if (!stack.empty()) {
        dest = stack.back().Dest;
        colour = stack.back().Colour;
        bold = stack.back().Bold;
        stack.pop_back();
      }
      ++i;
    } else if (c == '\r' || c == '\n') {
      // Raw line ends only lay out the source; the visible break comes from "\par".
      ++i;
    } else if (c == ';' && dest == TDest::ColourTable) {
      // A semicolon ends an entry, even an empty one, which keeps the indexes in step with "\cfN".
      colours.push_back(pending);
      pending = {};
      ++i;
    } else if (c == '\\') {
      ++i;
      if (i >= n) break;
      const char e = rtf[i];
      if (e == '\\' || e == '{' || e == '}') {
        text(std::string_view(&rtf[i], 1));
        ++i;
        continue;
      }
      if (!((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z'))) {
        ++i;  // a control symbol the pages never write
        continue;
      }
      const size_t wordStart = i;
      while (i < n && ((rtf[i] >= 'a' && rtf[i] <= 'z') || (rtf[i] >= 'A' && rtf[i] <= 'Z'))) ++i;
      const std::string_view word = rtf.substr(wordStart, i - wordStart);
      bool hasNumber = false, negative = false;
      long number = 0;
      if (i < n && rtf[i] == '-') {
        negative = true;
        ++i;
      }
      while (i < n && rtf[i] >= '0' && rtf[i] <= '9') {
        hasNumber = true;
        // Further digits are read but ignored once the number has nine, so it stays within
        // 999,999,999 and fits an int.
        if (number < 100000000) number = number * 10 + (rtf[i] - '0');
        ++i;
      }
      if (negative) number = -number;
      // Only one blank is swallowed. In "\cf2  Name" the second blank is text, which is why the
      // pages can place a mark right before a blank.
      if (i < n && rtf[i] == ' ') ++i;  // the delimiter belongs to the word
      const int value = static_cast<int>(number);
      if (word == "fonttbl") dest = TDest::FontTable;
      else if (word == "colortbl") dest = TDest::ColourTable;
      else if (word == "red") pending.R = value;
      else if (word == "green") pending.G = value;
      else if (word == "blue") pending.B = value;
      else if (word == "cf") colour = value;
      else if (word == "b") bold = !hasNumber || value != 0;
      else if (word == "fs" && hasNumber && value > 0 && value < 400) fontHalfPoints = value;
      else if (word == "par") text("\n");
      else if (word == "tab") text("\t");
      else if (word == "tx" && result.TabStopTwips == 0 && value > 0) result.TabStopTwips = value;
      else if (word == "pard") {
        // Paragraph defaults: the one tab stop the pages set stays for the
        // whole text view.
      }
    } else {
      // The character at i is none of those that stop this loop, so the piece has at least one
      // character and the outer loop moves on.
      size_t j = i;
      while (j < n && rtf[j] != '\\' && rtf[j] != '{' && rtf[j] != '}' && rtf[j] != '\r' && rtf[j] != '\n' &&
             !(rtf[j] == ';' && dest == TDest::ColourTable))
        ++j;
      text(rtf.substr(i, j - i));
      i = j;
    }
  }
  // The last run has no change of format after it and must be written here.
  flush();
  char head[256];
  std::snprintf(head, sizeof head,
                "<html><body style=\"background-color:#ffffff;\"><pre style=\"font-family:'%s'; font-size:%dpt; "
                "margin:0;\">",
                displayFace.c_str(), fontHalfPoints / 2);
  result.Html = std::string(head) + body + "</pre></body></html>";
  return result;
}

}  // namespace crashreport
