#include "TextTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <numeric>
#include <optional>

#include "AllDefs.h"
#include "Clipboard.h"
#include "DateTime.h"
#include "Metafile.h"
#include "ModalUI.h"
#include "ReportText.h"
#include "RtfToText.h"
#include "StringList.h"
#include "Streams.h"
#include "TextUtils.h"

namespace fs = std::filesystem;

namespace {
// The RTF colour table: 0 black, 1 blue, 2 red, 3 lime, 4 gray; a font
// colour outside the table is written as black.
int RtfColorNumber(TColor color) {
  if (color == clRed) return 2;
  if (color == clGreen) return 3;
  if (color == clGray) return 4;
  if (color == clBlue) return 1;
  return 0;
}

const char* RtfAlignment(int alignment) {
  switch (alignment) {
    case taRightJustify: return "r";
    case taCenter: return "c";
    default: return "l";
  }
}

const char* HtmlAlignment(int alignment) {
  switch (alignment) {
    case taRightJustify: return "right";
    case taCenter: return "center";
    default: return "left";
  }
}

// Only exactly bold, exactly italic and bold with italic show.
enum class TShownStyle { None, Bold, Italic, BoldItalic };
TShownStyle ShownStyle(unsigned style) {
  if (style == fsBold) return TShownStyle::Bold;
  if (style == fsItalic) return TShownStyle::Italic;
  if (style == (fsBold | fsItalic)) return TShownStyle::BoldItalic;
  return TShownStyle::None;
}

// A heading: a line in bold (a group's "Group: 8", a test's title).
bool IsHeadingStyle(unsigned style) {
  const TShownStyle shown = ShownStyle(style);
  return shown == TShownStyle::Bold || shown == TShownStyle::BoldItalic;
}

// Printed, a paragraph so marked goes to the next page with the block
// after it, so a heading never stands alone at a page's foot.
constexpr char HtmlKeepWithNext[] = " style=\"page-break-after:avoid\"";

void KeepHtmlWithNext(std::string& line) {
  if (line.rfind("<p", 0) != 0 || line.find(HtmlKeepWithNext) != std::string::npos) return;
  line.insert(2, HtmlKeepWithNext);
}

// The same for an RTF text line ("{...} \par"): \keepn, with the \par
// moved into the line's group, so the paragraphs after it do not take it.
void KeepRtfWithNext(std::string& line) {
  static const std::string end = "} \\par";
  if (line.rfind("{\\f", 0) != 0 || line.size() <= end.size() ||
      line.compare(line.size() - end.size(), end.size(), end) != 0)
    return;
  line = "{\\keepn" + line.substr(1, line.size() - 1 - end.size()) + " \\par}";
}

const char* RtfStyle(unsigned style) {
  switch (ShownStyle(style)) {
    case TShownStyle::Bold: return "\\b";
    case TShownStyle::Italic: return "\\i";
    case TShownStyle::BoldItalic: return "\\b\\i";
    default: return "";
  }
}

const char* CssFontStyle(unsigned style) {
  switch (ShownStyle(style)) {
    case TShownStyle::Bold: return "normal; font-weight:bold";
    case TShownStyle::Italic: return "italic; font-weight:normal";
    case TShownStyle::BoldItalic: return "italic ; font-weight:bold";
    default: return "normal; font-weight:normal";
  }
}

// Six upper-case hexadecimal digits, red first; system colours resolved.
std::string HexRGB(TColor color) {
  const TColor rgb = ColorToRGB(color);
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return buffer;
}

// The head shows the file name as text: its HTML characters are escaped.
std::string EscapeHtmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<std::string> SplitAt(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (separators.find(c) != std::string::npos)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

std::string ReplaceChar(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// Cell i of cells, with a blank before it, goes before the (i+1)-th "~" of
// line; the last cell is appended.
void MergeCells(std::string& line, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
    std::size_t at = std::string::npos;
    for (std::size_t k = 0, found = 0; k < line.size(); ++k)
      if (line[k] == '~' && found++ == i) {
        at = k;
        break;
      }
    if (at == std::string::npos)
      line += " " + cells[i];
    else
      line.insert(at, " " + cells[i]);
  }
  line += " " + cells.back();
}

// The longest word of a cell; every word but the last counts its blank.
int LongestWord(const std::string& cell) {
  const std::vector<std::string> words = SplitAt(cell, " ");
  int longest = 0;
  for (std::size_t k = 0; k < words.size(); ++k)
    longest = std::max(longest, Utf8Length(words[k]) + (k + 1 < words.size() ? 1 : 0));
  return longest;
}

// First occurrence of what in text, ASCII letters compared without case.
std::size_t FindNoCase(const std::string& text, const std::string& what) {
  if (what.empty() || what.size() > text.size()) return std::string::npos;
  for (std::size_t i = 0; i + what.size() <= text.size(); ++i)
    if (SameText(text.substr(i, what.size()), what)) return i;
  return std::string::npos;
}

void ReplaceFirstNoCase(std::string& text, const std::string& what, const std::string& with) {
  const std::size_t at = FindNoCase(text, what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

// The text width of an RTF page without page settings: Letter or A4 with
// the default margins of 1.25 inches, whichever is narrower (A4).
constexpr int kRtfTextWidth = 11906 - 2 * 1800;
// The same of a landscape page: Letter's (A4's is wider).
constexpr int kRtfLandscapeTextWidth = 15840 - 2 * 1800;
// Half points: a table too wide for its page is set in smaller type, down to
// 7 points on a portrait page; a table that needs less than that turns the
// document's pages landscape, where its type goes down to 6 points.
constexpr int kSmallestPortraitTableFontSize = 14;
constexpr int kSmallestTableFontSize = 12;
// Twips on each side of a cell's text (\trgaph) at the document's type.
constexpr int kCellGap = 108;
// The document-format line of a landscape document: Letter turned, as the
// RTF's default page is Letter.
const char* const kRtfLandscapePage = "\\paperw15840\\paperh12240\\margl1800\\margr1800\\landscape";

TPngPictureDrawer& PngPictureDrawer() {
  static TPngPictureDrawer drawer;
  return drawer;
}

// Saved and copied pages give each picture its size, no wider than a
// printed page's text (6.5 inches at 96 pixels an inch: Letter with margins
// of an inch, A4 with 2 cm), and never wider than the window or page it is
// shown in (a browser printed the natural size and cut the graph at the
// page's edge); "" for a file that is not a readable metafile.
constexpr int kHtmlPictureWidth = 624;

// The metafile of a report picture, or nothing for a file that is not a
// readable metafile of some size.
std::optional<TMetafile> ReadablePicture(const std::string& fileName) {
  TMetafile picture;
  try {
    picture.LoadFromFile(fileName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (picture.Width <= 0 || picture.Height <= 0) return std::nullopt;
  return picture;
}

std::string HtmlPictureSize(const std::string& fileName) {
  const std::optional<TMetafile> read = ReadablePicture(fileName);
  if (!read) return {};
  const TMetafile& picture = *read;
  const int width = std::min(picture.Width, kHtmlPictureWidth);
  const long height = std::max(1L, std::lround(static_cast<double>(picture.Height) * width / picture.Width));
  return " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" style=\"max-width:100%; height:auto\"";
}

std::string Base64OfBytes(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// An enhanced metafile embedded in RTF, centred in a paragraph of its own
// at its natural size or narrowed to the page; "" for a file that is not a
// readable metafile. The group keeps the paragraph's settings to itself,
// so the text and tables after it stand as before.
std::string PictureRtf(const std::string& fileName, int pixelsPerInch) {
  const std::optional<TMetafile> read = ReadablePicture(fileName);
  if (!read) return {};
  const TMetafile& picture = *read;
  double width = picture.Width * 1440.0 / pixelsPerInch, height = picture.Height * 1440.0 / pixelsPerInch;
  if (width > kRtfTextWidth) {
    height *= kRtfTextWidth / width;
    width = kRtfTextWidth;
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(picture.Bytes().size() * 2 + picture.Bytes().size() / 64);
  for (std::size_t i = 0; i < picture.Bytes().size(); ++i) {
    if (i % 64 == 0) hex += "\r\n";
    hex += digits[picture.Bytes()[i] >> 4];
    hex += digits[picture.Bytes()[i] & 15];
  }
  return "{\\pard\\qc{\\pict\\emfblip\\picw" + std::to_string(ScreenPixelsToFrame(picture.Width)) + "\\pich" +
         std::to_string(ScreenPixelsToFrame(picture.Height)) + "\\picwgoal" + std::to_string(std::lround(width)) +
         "\\pichgoal" + std::to_string(std::lround(height)) + hex + "}\\par}";
}

constexpr int kMaxTableColumns = 21;

// The cells of an RTF row line as RtfRow writes it ("{\intbl  " + each
// cell's text + "\cell" + "\row}"): each cell's text as written, its
// leading blank included. Escaped characters ("\\", "\{", "\'e9") and
// other control words stay part of a cell; only a "\cell" control word
// (not "\cellx") ends one. Empty when the line is no such row.
std::vector<std::string> RtfRowCells(const std::string& line) {
  static const std::string open = "{\\intbl  ", close = "\\row}";
  std::vector<std::string> cells;
  if (line.rfind(open, 0) != 0 || line.size() < open.size() + close.size() ||
      line.compare(line.size() - close.size(), close.size(), close) != 0)
    return cells;
  const std::size_t end = line.size() - close.size();
  std::size_t start = open.size() - 1;  // the first cell's blank
  for (std::size_t i = start; i < end; ++i) {
    if (line[i] != '\\' || i + 1 >= end) continue;
    const char next = line[i + 1];
    if (next == '\\' || next == '{' || next == '}') {
      ++i;
    } else if (next == '\'') {
      i += 3;
    } else if (line.compare(i, 5, "\\cell") == 0 &&
               (i + 5 >= end || !std::isalpha(static_cast<unsigned char>(line[i + 5])))) {
      cells.push_back(line.substr(start, i - start));
      start = i + 5;
      i += 4;
    }
  }
  return cells;
}

std::string RtfRowOfCells(const std::vector<std::string>& cells) {
  std::string out = "{\\intbl ";
  for (const std::string& cell : cells) out += cell + "\\cell";
  return out + "\\row}";
}
constexpr int kBulletIndent = 200;     // twips from the margin to the bullet text
constexpr int kUnmeasuredCharWidth = 16;  // pixels, when the font cannot be measured
const char* const kMeasureText = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A file or folder name as one segment of a link: every byte but letters,
// digits and "-._~" percent-encoded, so "#", "%", "?" and blanks in a name
// stay part of it in a browser.
std::string LinkSegmentOf(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : name) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
}  // namespace

void SetPngPictureDrawer(TPngPictureDrawer drawer) { PngPictureDrawer() = std::move(drawer); }

const char* const TTextTable::RtfTail = "} ";

const std::vector<std::string>& TTextTable::RtfHead() {
  static const std::vector<std::string> head{
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}{\\f1\\froman\\fcharset2 "
      "Symbol;}{\\f2\\fswiss Arial;}{\\f3\\froman\\fcharset0 Times New Roman;}{\\f4\\fmodern\\fcharset0 Courier;}}",
      "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
      "\\red128\\green128\\blue128;}",
      "\\deflang1033{\\info{\\author QUILLORANE}{\\subject Trend analysis}}",
  };
  return head;
}

TTextTable::TTextTable(TFontMetrics* metrics) : Today([] { return ::Today(); }) {
  if (metrics) {
    Metrics = metrics;
  } else {
    OwnMetrics = std::make_unique<TFixedFontMetrics>();
    Metrics = OwnMetrics.get();
  }
  TextFont = DocumentFont;
  TableFont = DocumentFont;
  MeasureFont(false);
}

TTextTable::~TTextTable() = default;

void TTextTable::SetLineSpacing(double value) {
  if (value >= 1) LineSpacingValue = value;
}

void TTextTable::SetFilename(const std::string& name) {
  FileNameValue = name;
  RebuildHead();
}

void TTextTable::SetFont(const TFont& font) {
  DocumentFont = font;
  ForeColor = font.Color;
  MeasureFont(true);
}

void TTextTable::MeasureFont(bool reportFailure) {
  const int width = Metrics->TextWidth(DocumentFont, kMeasureText);
  if (width <= 0) {
    if (reportFailure) MessageDlg(" Cannot access font", TMsgDlgType::mtError, mbOK);
    AverageCharWidthV = kUnmeasuredCharWidth;
    return;
  }
  AverageCharWidthV = static_cast<int>(std::lround(width / 52.0));
}

void TTextTable::SetHTMLStyle(const TFont& textFont, const TFont& tableFont, TColor headingColor,
                              TColor bodyColor, TColor headingBackground, TColor bodyBackground) {
  TextFont = textFont;
  TableFont = tableFont;
  HTMLHeadingColor = headingColor;
  HTMLBodyColor = bodyColor;
  HTMLHeadingBackGround = headingBackground;
  HTMLBodyBackground = bodyBackground;
  RebuildHead();
}

void TTextTable::RebuildHead() {
  const std::string date = DateToStr(Today());
  const std::string al = "left";
  const std::string tf = TextFont.Name;
  const std::string ts = std::to_string(TextFont.Size);
  const std::string tc = HexRGB(TextFont.Color);
  const std::string st = CssFontStyle(TextFont.Style);
  const std::string tbf = TableFont.Name;
  const std::string tbs = std::to_string(TableFont.Size);
  const std::string hc = HexRGB(HTMLHeadingColor), hb = HexRGB(HTMLHeadingBackGround);
  const std::string bc = HexRGB(HTMLBodyColor), bb = HexRGB(HTMLBodyBackground);

  auto& h = HeadLinesV;
  h.clear();
  h.insert(h.end(), {"<html>", "<head>", "<title> " + date + "</title>",
                     "<meta name=\"author\" content=\"Quillorane\">"});
  const auto style = [&h](const std::string& selector, const std::string& rule) {
    h.insert(h.end(), {"<style type=\"text/css\">", "<!--", selector, rule, "-->", "</style>"});
  };
  style("H3", "{line-height:120%;text-align:" + al + "; font-face:" + tf + "; font-family:" + tf +
                  ";  color:#" + tc + "; font-size:" + std::to_string(std::lround(TextFont.Size * 1.2)) +
                  "pt; font-style:" + st + "}");
  style("p", "{line-height:100%; text-align:" + al + ";font-face:" + tf + "; font-family:" + tf +
                 "  ;color:#" + tc + "; font-size:" + ts + "pt; font-style:" + st + "}");
  style(".p1", "{line-height:100%;Margin-top:0;Margin-bottom:0;text-align:" + al + ";font-face:" + tf +
                   "; font-family:" + tf + "   ;color:#" + tc + "; font-size:" + ts + "pt; font-style:" + st +
                   "}");
  style(".tealtable, .tealtable TD, .tealtable TH",
        "{font-family:" + tbf + "; background-color:#" + hb + "; color:#" + hc + "; font-size:" + tbs + "pt;} ");
  style(".bodytable, .bodytable TD, .bodytable TH",
        "{font-family:" + tbf + "; background-color:" + bb + "; color:#" + bc + "; font-size:" + tbs + "pt;} ");
  style(".boldtable, .boldtable TD, .boldtable TH", "{font-family:" + tbf + "; background-color:" + bb +
                                                        "; color:#" + bc + "; font-weight: bold; font-size:" +
                                                        tbs + "pt;} ");
  h.insert(h.end(), {"<STYLE TYPE=\"text/css\"> ", "<!-- ", ".indented ",
                     "   { padding-left: " + std::to_string(HTMLIndent) + "pt} ", "-->", "</STYLE>"});
  h.insert(h.end(), {"</head>", "<body>", "<h3>", "<p><b>" + Caption + " " + date + "</b></p>"});
  const std::string file = Trim(FileNameValue);
  if (!file.empty()) h.push_back("<p><b>File: " + EscapeHtmlText(file) + "</b></p>");
  h.insert(h.end(), {"</h3>", "<p>"});
}

// --- RTF pieces --------------------------------------------------------------

int TTextTable::Twips(int pixels) const {
  return static_cast<int>(std::lround(pixels * 1440.0 / PixelsPerInch));
}

int TTextTable::MarginTwips() const { return Twips(Margin * AverageCharWidthV); }

int TTextTable::FontNumber() const {
  const std::string& name = DocumentFont.Name;
  if (name == "Times New Roman") return 3;
  if (name == "Courier") return 4;
  return 2;  // Arial, MS Sans Serif and every other font
}

std::string TTextTable::ParagraphDefinition() const {
  return "\\pard\\f" + std::to_string(FontNumber()) + "\\li" + std::to_string(MarginTwips()) + "\\fs" +
         std::to_string(2 * DocumentFont.Size) + "\\cf" + std::to_string(RtfColorNumber(ForeColor)) + "\\ql";
}

std::string TTextTable::TextLineRtf(const std::string& text) const {
  return "{\\f" + std::to_string(FontNumber()) + "\\fs" + std::to_string(2 * DocumentFont.Size) + "\\cf" +
         std::to_string(RtfColorNumber(ForeColor)) + "\\ql " + text + "} \\par";
}

std::string TTextTable::RtfRow(const std::string& row) const {
  std::string out = "{\\intbl  ";
  for (const std::string& cell : SplitAt(row, "~")) out += " " + Trim(cell) + "\\cell";
  return out + "\\row}";
}

TTextTable::TLineFormat TTextTable::FormatOf(TColor fontColor, int alignment, unsigned style,
                                             int indent) const {
  const std::string a = HtmlAlignment(alignment);
  const bool courier = SameText(DocumentFont.Name, "Courier");
  TLineFormat f;
  if (courier)
    f.Open = indent > 0 ? "<p class=\"p1\";align=" + a + ">" : "<p class=\"p1\"; align=" + a + ">";
  else
    f.Open = indent > 0 ? "<p class=\"indented\";align=" + a + ">" : "<p align=" + a + ">";
  f.Open += "<font color=#" + HexRGB(fontColor) + ">";
  if (courier) {
    f.Open += "<tt>";
    f.Close = "</tt>";
  }
  switch (ShownStyle(style)) {
    case TShownStyle::Bold: f.Open += "<b>", f.Close += "</b>"; break;
    case TShownStyle::Italic: f.Open += "<i>", f.Close += "</i>"; break;
    case TShownStyle::BoldItalic: f.Open += "<b><i>", f.Close += "</i></b>"; break;
    default: break;
  }
  f.Close += "</font></p>";
  return f;
}

// --- Building ------------------------------------------------------------------

void TTextTable::Clear() {
  RawLinesV.clear();
  RtfLinesV.clear();
  HtmlLinesV.clear();
  TabLinesV.clear();
  PictureFilesV.clear();
  TableRowV = 0;
  MergedHeadingRows = 0;
  HeadingRows = 0;
  BoldColumns = 0;
  TableColumnsV = 0;
  LandscapeV = false;
  HtmlHeadOpen = false;
}

bool TTextTable::FirstStep(const std::string& text, bool formatted, const TLineFormat& format) {
  // Whatever fails in this step, the caller hears it as running out of
  // resources at this line.
  try {
    RawLinesV.push_back(text.empty() && !formatted ? " " : text);
    if (!ParagraphOpenV) {
      RtfLinesV.push_back(ParagraphDefinition());
      ParagraphOpenV = true;
    }
    if (TableColumnsV == 0) return false;
    TableRowStep(text, format);
    return true;
  } catch (const EOutOfResources&) {
    throw;
  } catch (const std::exception&) {
    throw EOutOfResources("Out of Memory at line " + std::to_string(Count()));
  }
}

void TTextTable::AddLine(const std::string& text) {
  if (FirstStep(text, false, {})) return;
  // A blank line after a heading passes its keep on: the heading stood
  // alone at a page's foot, kept only with the blank line.
  const bool afterKept = Trim(StripRtfGroup(text)).empty() && !RtfLinesV.empty() &&
                         RtfLinesV.back().rfind("{\\keepn", 0) == 0;
  HtmlLinesV.push_back("<p>" + EncodeHtml(text) + "</p>");
  TabLinesV.push_back(StripRtfGroup(text));
  RtfLinesV.push_back(TextLineRtf(text));
  if (afterKept) {
    if (HtmlLinesV.size() >= 2 && HtmlLinesV[HtmlLinesV.size() - 2].find(HtmlKeepWithNext) != std::string::npos)
      KeepHtmlWithNext(HtmlLinesV.back());
    KeepRtfWithNext(RtfLinesV.back());
  }
}

void TTextTable::AddFormattedLine(const std::string& text, TColor fontColor, TColor /*background*/,
                                  int alignment, unsigned style, int indent) {
  const TLineFormat format = FormatOf(fontColor, alignment, style, indent);
  if (FirstStep(text, true, format)) return;
  HtmlLinesV.push_back(format.Open + EncodeHtml(text) + format.Close);
  TabLinesV.push_back(StripRtfGroup(text));
  RtfLinesV.push_back("{\\f" + std::to_string(FontNumber()) + "\\fs" + std::to_string(2 * DocumentFont.Size) +
                      "\\li" + std::to_string(indent + MarginTwips()) + "\\cf" +
                      std::to_string(RtfColorNumber(fontColor)) + "\\q" + RtfAlignment(alignment) +
                      RtfStyle(style) + " " + text + "} \\par");
  if (IsHeadingStyle(style)) {
    KeepHtmlWithNext(HtmlLinesV.back());
    KeepRtfWithNext(RtfLinesV.back());
  }
}

void TTextTable::AddRule(const std::string& text) {
  if (FirstStep(text, false, {})) return;
  HtmlLinesV.push_back("<hr />");
  TabLinesV.push_back(StripRtfGroup(text));
  RtfLinesV.push_back(TextLineRtf(text));
}

void TTextTable::AddBullet(const std::string& text) {
  try {
    RawLinesV.push_back(text);
    TabLinesV.push_back(StripRtfGroup(text));
  } catch (const std::exception&) {
    throw EOutOfResources("Out of Memory at line " + std::to_string(Count()));
  }
  HtmlLinesV.push_back("<ul><li> " + text + "</ul>");
  const std::string bulletText = "{\\pntext\\f1\\'b7\\tab}" + text + " \\par";
  if (ParagraphOpenV) {
    RtfLinesV.push_back("\\pard\\li" + std::to_string(MarginTwips() + kBulletIndent) + "\\fi-" +
                        std::to_string(kBulletIndent) + "{\\*\\pn\\pnlvlblt\\pnf1\\pnindent" +
                        std::to_string(kBulletIndent) + "{\\pntxtb\\'b7}}\\plain\\f" +
                        std::to_string(FontNumber()) + "\\fs" + std::to_string(2 * DocumentFont.Size) + "\\cf" +
                        std::to_string(RtfColorNumber(ForeColor)) + " " + bulletText);
  } else {
    RtfLinesV.push_back(bulletText);
  }
  ParagraphOpenV = false;
}

void TTextTable::AddPicture(const std::string& fileName) {
  AddCaptionedPicture(fileName, "Missing picture");
}

void TTextTable::AddCaptionedPicture(const std::string& fileName, const std::string& caption) {
  // The name and caption arrive escaped from the log (a quote in either
  // cannot end the attribute); the file itself is found by the real name.
  HtmlLinesV.push_back("<img src=\"" + EscapeReportText(UnescapeReportText(fileName)) + "\" alt=\"" +
                       EscapeReportText(UnescapeReportText(caption)) + "\" >");
  PictureFilesV.push_back(UnescapeReportText(fileName));
  const std::string rtf = PictureRtf(PictureFilesV.back(), PixelsPerInch);
  if (rtf.empty()) return;
  RtfLinesV.push_back(rtf);
}

// --- Tables --------------------------------------------------------------------

void TTextTable::BeginTable(int headingRows) { StartTable(headingRows, headingRows, 0); }

void TTextTable::BeginTableEx(int headingRows, int boldColumns) { StartTable(1, headingRows, boldColumns); }

void TTextTable::StartTable(int merged, int heading, int bold) {
  MergedHeadingRows = merged;
  HeadingRows = heading;
  BoldColumns = bold;
  std::string attributes;
  if (HTMLBorder > 0) attributes += " border=" + std::to_string(HTMLBorder) + " rules=none frame=box";
  if (!HTMLCaption.empty()) attributes += " caption=\"" + EncodeHtml(HTMLCaption) + "\"";
  attributes += " CellSpacing=" + std::to_string(HTMLCellSpacing) + " CellPadding=" + std::to_string(HTMLCellPadding);
  HtmlTableStart = static_cast<int>(HtmlLinesV.size());
  HtmlLinesV.push_back("<table " + attributes + " >");
  HtmlHeadOpen = false;
  TableColumnsV = 1;
  TableRowV = 0;
  if (!ParagraphOpenV) {
    RtfLinesV.push_back(ParagraphDefinition());
    ParagraphOpenV = true;
  }
}

// spans: the cells spanned by each group of the row.
std::string TTextTable::HtmlRow(const std::string& encoded, const std::vector<int>& spans, bool heading,
                                const TLineFormat& format) const {
  const std::vector<std::string> cells = SplitAt(encoded, "~");
  std::size_t next = 0;
  std::string row = "<tr>";
  for (std::size_t g = 0; g < spans.size(); ++g) {
    const int span = spans[g];
    std::string text;
    for (int k = 0; k < span; ++k, ++next)
      if (next < cells.size()) text += Trim(cells[next]);
    if (text.empty()) text = "&nbsp;";
    const std::string colSpan = span > 1 ? " ColSpan=" + std::to_string(span) : "";
    if (heading) {
      row += "<th class=\"tealtable\"" + colSpan + " > " + format.Open + text + format.Close + "</th>";
    } else {
      const char* cls = static_cast<int>(g) < BoldColumns ? "boldtable" : "bodytable";
      row += "<td class=\"" + std::string(cls) + "\"" + colSpan + " > " + format.Open + text + format.Close + "</td>";
    }
  }
  return row + "</tr>";
}

void TTextTable::TableRowStep(const std::string& row, const TLineFormat& format) {
  ++TableRowV;
  if (TableRowV == 1) TableStart = static_cast<int>(RtfLinesV.size()) - 1;
  // The line above a table is its heading: printed, it stays on the
  // table's page.
  if (TableRowV == 1 && HtmlTableStart > 0 && HtmlTableStart < static_cast<int>(HtmlLinesV.size()))
    KeepHtmlWithNext(HtmlLinesV[HtmlTableStart - 1]);
  if (TableRowV == 1 && TableStart >= 0) KeepRtfWithNext(RtfLinesV[TableStart]);

  std::vector<int> spans;
  for (const std::string& group : SplitAt(row, "~"))
    spans.push_back(1 + static_cast<int>(std::count(group.begin(), group.end(), '+')));
  const int groups = static_cast<int>(spans.size());
  TableColumnsV = std::min(std::max(TableColumnsV, groups), kMaxTableColumns);

  const std::string w = ReplaceChar(ReplaceChar(row, '+', '~'), '&', '+');
  if (TableRowV > 1 && TableRowV <= MergedHeadingRows) {
    // A further heading row merged cell by cell into the first one.
    const std::vector<std::string> stripped = SplitAt(StripRtfGroup(w), "~");
    if (!RtfLinesV.empty()) MergeCells(RtfLinesV.back(), SplitAt(w, "~"));
    if (!HtmlLinesV.empty()) MergeCells(HtmlLinesV.back(), stripped);
    if (!TabLinesV.empty()) MergeCells(TabLinesV.back(), stripped);
    if (TableRowV == MergedHeadingRows && !RtfLinesV.empty()) {
      const std::string merged = RtfLinesV.back();
      RtfLinesV.back() = RtfRow(merged);
      if (!HtmlLinesV.empty()) HtmlLinesV.pop_back();
      if (HeadingRows >= TableRowV) PushHtmlRow(HtmlRow(EncodeHtml(merged), spans, true, format), true);
    }
    return;
  }
  if (MergedHeadingRows == 1) {
    PushHtmlRow(HtmlRow(EncodeHtml(w), spans, TableRowV <= HeadingRows, format), TableRowV <= HeadingRows);
    RtfLinesV.push_back(RtfRow(w));
    TabLinesV.push_back(StripRtfGroup(w));
    return;
  }
  // Other tables: "+" separates cells only in the first row, "&" is a
  // character of the cell.
  const std::string text = TableRowV == 1 ? ReplaceChar(row, '+', '~') : row;
  if (TableRowV > MergedHeadingRows) {
    PushHtmlRow(HtmlRow(EncodeHtml(text), spans, false, format), false);
    RtfLinesV.push_back(RtfRow(text));
  } else {
    // First row of merged heading rows: kept as written until the merge.
    RtfLinesV.push_back(text);
    HtmlLinesV.push_back(format.Open + EncodeHtml(text) + format.Close);
  }
  TabLinesV.push_back(StripRtfGroup(text));
}

// Heading rows go in the table's THEAD, so a print never parts them from
// the first body row and repeats them on every page the table runs over.
void TTextTable::PushHtmlRow(std::string row, bool heading) {
  if (heading != HtmlHeadOpen) row.insert(0, heading ? "<thead>" : "</thead>");
  HtmlHeadOpen = heading;
  HtmlLinesV.push_back(std::move(row));
}

void TTextTable::EndTable() {
  HtmlLinesV.push_back(HtmlHeadOpen ? "</thead></table>" : "</table>");
  HtmlHeadOpen = false;
  // A table without rows has nothing to define; its start index would point
  // into earlier text.
  if (TableRowV > 0) WriteTableDefinitions();
  MergedHeadingRows = 0;
  TableColumnsV = 0;
  TableRowV = 0;
  FirstStep("", false, {});
  RtfLinesV.push_back("\\pard \\widctlpar\\adjustright {\\par } ");
}

void TTextTable::WriteTableDefinitions() {
  const int columns = std::min(TableColumnsV, kMaxTableColumns);
  // Each column's width in average characters (its longest word and the
  // room around it), and its widest word in ems of the document font: a
  // word is never broken across lines, so no column may be narrower.
  std::vector<int> widths(columns, 0);
  std::vector<double> widest(columns, 0.0);
  TFont emFont = DocumentFont;
  emFont.Style = 0;
  emFont.Height = 1000;
  const int rows = std::min(TableRowV, Count());
  for (int r = Count() - rows; r < Count(); ++r) {
    const std::vector<std::string> cells = SplitAt(RawLinesV[r], "~+");
    for (int c = 0; c < columns; ++c) {
      const std::string cell = c < static_cast<int>(cells.size()) ? StripRtfGroup(cells[c]) : std::string();
      widths[c] = std::max(widths[c], LeadingChar + LongestWord(cell) + TrailingChar + 1);
      for (const std::string& word : SplitAt(UnescapeReportText(cell), " "))
        if (!word.empty()) widest[c] = std::max(widest[c], Metrics->TextWidth(emFont, word) / 1000.0);
    }
  }
  // The gap on each side of a cell's text at a type size (half points):
  // smaller type than the document's gets a proportionally smaller one. What
  // each column needs there: its widest word with a tenth to spare for the
  // reader's own font, and the gaps.
  const int documentSize = 2 * DocumentFont.Size;
  const auto gapAt = [documentSize](int halfPoints) {
    return documentSize <= 0 ? kCellGap : kCellGap * std::min(halfPoints, documentSize) / documentSize;
  };
  const auto needsAt = [&widest, &gapAt](int halfPoints) {
    std::vector<int> need;
    for (const double ems : widest)
      need.push_back(static_cast<int>(std::ceil(ems * 1.1 * halfPoints * 10)) + 2 * gapAt(halfPoints));
    return need;
  };
  const auto sum = [](const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); };

  // A table keeps its measured widths and the document's type where they
  // hold every word on a page's text width. Otherwise its type shrinks until
  // its numbers fit, down to 7 points on a portrait page; a table that would
  // need smaller type turns the document landscape (and every later table is
  // sized for that), where its type goes down to 6 points. Any space left is
  // shared by the measured widths, so the table fills the text width. Even
  // at 6 points on a landscape page a table of 21 long numbers cannot fit:
  // its columns then keep what their words need and run past the margin, as
  // a broken number would read as another (-31.44 as "-" and "31.44").
  std::vector<int> cellWidths(columns);
  for (int c = 0; c < columns; ++c) cellWidths[c] = Twips(widths[c] * AverageCharWidthV);
  int fontSize = documentSize;
  const std::vector<int> needed = needsAt(documentSize);
  bool measuredFit = sum(cellWidths) <= (LandscapeV ? kRtfLandscapeTextWidth : kRtfTextWidth);
  for (int c = 0; c < columns && measuredFit; ++c) measuredFit = cellWidths[c] >= needed[c];
  if (columns > 0 && !measuredFit) {
    const auto largestFitting = [&](int pageWidth, int smallest) {
      for (int size = documentSize; size >= std::min(smallest, documentSize); --size)
        if (sum(needsAt(size)) <= pageWidth) return size;
      return 0;
    };
    int size = LandscapeV ? 0 : largestFitting(kRtfTextWidth, kSmallestPortraitTableFontSize);
    if (size == 0) {
      LandscapeV = true;
      size = largestFitting(kRtfLandscapeTextWidth, kSmallestTableFontSize);
    }
    if (size == 0 && columns > 2) {
      // No type fits the whole table on a landscape page: it is set in parts
      // of its columns, each with the first column (the row labels) and as
      // many of the next as fit, at 7 points (6 where a column needs it).
      for (const int partSize : {std::min(documentSize, kSmallestPortraitTableFontSize),
                                 std::min(documentSize, kSmallestTableFontSize)}) {
        const std::vector<int> need = needsAt(partSize);
        if (need[0] + *std::max_element(need.begin() + 1, need.end()) > kRtfLandscapeTextWidth) continue;
        std::vector<std::vector<int>> parts;
        for (int c = 1; c < columns; ++c) {
          if (parts.empty() || need[0] + need[c] + std::accumulate(parts.back().begin(), parts.back().end(), 0,
                                                                   [&need](int w, int k) { return w + need[k]; }) >
                                   kRtfLandscapeTextWidth)
            parts.push_back({});
          parts.back().push_back(c);
        }
        WriteTableInParts(parts, need, partSize, gapAt(partSize));
        return;
      }
    }
    if (size == 0) {
      fontSize = std::min(documentSize, kSmallestTableFontSize);
      cellWidths = needsAt(fontSize);
    } else {
      fontSize = size;
      const std::vector<int> need = needsAt(size);
      const long long spare = (LandscapeV ? kRtfLandscapeTextWidth : kRtfTextWidth) - sum(need);
      const long long measured = std::max(1, sum(cellWidths));
      for (int c = 0; c < columns; ++c) cellWidths[c] = need[c] + static_cast<int>(spare * cellWidths[c] / measured);
    }
  }
  const std::vector<std::string> definition = RowDefinition(cellWidths, fontSize, gapAt(fontSize));
  std::vector<std::string> rebuilt;
  const int first = std::clamp(TableStart + 1, 0, static_cast<int>(RtfLinesV.size()));
  rebuilt.reserve((RtfLinesV.size() - first) * (definition.size() + 1));
  for (auto line = RtfLinesV.begin() + first; line != RtfLinesV.end(); ++line) {
    if (line->rfind("{\\intbl", 0) == 0) rebuilt.insert(rebuilt.end(), definition.begin(), definition.end());
    rebuilt.push_back(std::move(*line));
  }
  RtfLinesV.resize(first);
  RtfLinesV.insert(RtfLinesV.end(), std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
  KeepRowsTogether(first);
}

namespace {

// The characters a reader shows of an RTF cell: control words and group
// braces show nothing, an escaped character or \'xx one.
int ShownLength(const std::string& cell) {
  int shown = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const char c = cell[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 >= cell.size()) {
      ++shown;
      continue;
    }
    const char next = cell[i + 1];
    if (next == '\'') {
      i += 3;
      ++shown;
    } else if (!std::isalpha(static_cast<unsigned char>(next))) {
      ++i;
      ++shown;
    } else {
      ++i;
      while (i + 1 < cell.size() && (std::isalpha(static_cast<unsigned char>(cell[i + 1])) ||
                                     std::isdigit(static_cast<unsigned char>(cell[i + 1])) || cell[i + 1] == '-'))
        ++i;
      if (i + 1 < cell.size() && cell[i + 1] == ' ') ++i;
    }
  }
  return shown;
}

// The number after a control word of a row definition line, or fallback.
int ControlValue(const std::string& line, const std::string& word, int fallback) {
  const std::size_t at = line.find(word);
  if (at == std::string::npos) return fallback;
  std::size_t end = at + word.size();
  while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '-')) ++end;
  return end > at + word.size() ? std::atoi(line.c_str() + at + word.size()) : fallback;
}

// The text height of an RTF page in twips: Letter's (shorter than A4) with
// the default margins of one inch, or Letter turned landscape.
constexpr int kRtfTextHeight = 15840 - 2 * 1440;
constexpr int kRtfLandscapeTextHeight = 12240 - 2 * 1440;

}  // namespace

void TTextTable::KeepRowsTogether(int first) {
  // Merged heading rows are one row of the RTF.
  const int heading = MergedHeadingRows > 1 ? 1 : MergedHeadingRows == 1 ? HeadingRows : 0;
  struct TRowAt {
    int Definition = -1, Line = -1;
    int Height = 0;  // twips, estimated from the cells' text and widths
  };
  std::vector<std::vector<TRowAt>> parts(1);
  int definition = -1, fontSize = 2 * DocumentFont.Size, gap = kCellGap;
  std::vector<int> rightEdges;
  for (int i = std::max(first, 0); i < static_cast<int>(RtfLinesV.size()); ++i) {
    const std::string& line = RtfLinesV[i];
    if (line.rfind("\\trowd", 0) == 0) {
      definition = i;
      rightEdges.clear();
      fontSize = ControlValue(line, "\\fs", fontSize);
      gap = ControlValue(line, "\\trgaph", gap);
    } else if (line.rfind("\\clvertalt", 0) == 0) {
      rightEdges.push_back(ControlValue(line, "\\cellx", 0));
    } else if (line.rfind("{\\intbl", 0) == 0) {
      // Lines of the row: its fullest cell's text (half an em a
      // character) over the cell's width less its gaps.
      const std::vector<std::string> cells = RtfRowCells(line);
      const double charTwips = 5.5 * fontSize;
      int lines = 1;
      for (std::size_t c = 0; c < cells.size() && c < rightEdges.size(); ++c) {
        const int width = rightEdges[c] - (c > 0 ? rightEdges[c - 1] : 0) - 2 * gap;
        lines = std::max(lines, static_cast<int>(std::ceil(ShownLength(cells[c]) * charTwips / std::max(width, 1))));
      }
      parts.back().push_back({definition, i, lines * 12 * fontSize + 40});
      definition = -1;
    } else if (line.rfind("\\tr", 0) != 0 && line.rfind("\\cl", 0) != 0 && !parts.back().empty()) {
      // Not part of a row: a table set in parts starts its next part.
      parts.emplace_back();
    }
  }
  // The heading paragraphs above the table keep with it too: a few lines'
  // room is left for them.
  const int room = (LandscapeV ? kRtfLandscapeTextHeight : kRtfTextHeight) - 4 * 12 * 2 * DocumentFont.Size;
  for (const std::vector<TRowAt>& rows : parts) {
    int height = 0;
    for (const TRowAt& row : rows) height += row.Height;
    const int count = static_cast<int>(rows.size());
    for (int r = 0; r + 1 < count; ++r) {
      if (height > room && r >= heading && r != count - 2) continue;
      // Keeps with the next row: \keepn in its cells (which LibreOffice
      // reads), \trkeepfollow on the row (Word).
      RtfLinesV[rows[r].Line].insert(7, "\\keepn");
      if (rows[r].Definition >= 0) {
        std::string& d = RtfLinesV[rows[r].Definition];
        const std::size_t keep = d.find("\\trkeep ");
        if (keep != std::string::npos) d.insert(keep + 8, "\\trkeepfollow ");
      }
    }
  }
}

std::vector<std::string> TTextTable::RowDefinition(const std::vector<int>& cellWidths, int fontSize,
                                                   int gapTwips) const {
  const std::string gap = std::to_string(gapTwips);
  // \trkeep: a row's lines stay on one page, so a page break never parts a
  // number's lines or a heading's.
  const std::string rowStart = "\\trowd \\trgaph" + gap + "\\trleft-" + gap + "\\trkeep " +
                               "\\trbrdrt\\brdrs\\brdrw10 \\trbrdrl\\brdrs\\brdrw10 \\f" + std::to_string(FontNumber()) +
                               "\\fs" + std::to_string(fontSize);
  // Every row carries its whole definition: a row that only opens with
  // \trowd has no cells of its own, and readers then share the page's width
  // out evenly, breaking the numbers of the wide columns.
  std::vector<std::string> definition{
      rowStart, "\\trbrdrb\\brdrs\\brdrw10 \\trbrdrr\\brdrs\\brdrw10 \\trbrdrh\\brdrs\\brdrw10 \\trbrdrv\\brdrs\\brdrw10 "};
  int right = 0;
  for (const int width : cellWidths)
    definition.push_back(
        "\\clvertalt\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 "
        "\\clbrdrr\\brdrs\\brdrw10 \\cltxlrtb \\cellx" +
        std::to_string(right += width));
  return definition;
}

void TTextTable::WriteTableInParts(const std::vector<std::vector<int>>& parts, const std::vector<int>& need,
                                   int fontSize, int gap) {
  const int columns = static_cast<int>(need.size());
  const int first = std::clamp(TableStart + 1, 0, static_cast<int>(RtfLinesV.size()));
  std::vector<std::string> table(std::make_move_iterator(RtfLinesV.begin() + first),
                                 std::make_move_iterator(RtfLinesV.end()));
  RtfLinesV.resize(first);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // Each part fills the page's width, its spare room shared by what the
    // columns need.
    std::vector<int> keep{0};
    keep.insert(keep.end(), parts[p].begin(), parts[p].end());
    std::vector<int> widths;
    for (const int c : keep) widths.push_back(need[c]);
    const int used = std::accumulate(widths.begin(), widths.end(), 0);
    const long long spare = std::max(0, kRtfLandscapeTextWidth - used);
    for (int& w : widths) w += static_cast<int>(spare * w / std::max(1, used));
    const std::vector<std::string> definition = RowDefinition(widths, fontSize, gap);
    // The parts stand apart, as separate tables.
    if (p > 0) RtfLinesV.push_back("\\pard \\widctlpar\\adjustright {\\par } ");
    for (const std::string& line : table) {
      const std::vector<std::string> cells = RtfRowCells(line);
      if (cells.empty()) {
        // Not a row: once, with the first part.
        if (p == 0) RtfLinesV.push_back(line);
        continue;
      }
      std::vector<std::string> shown;
      for (const int c : keep) shown.push_back(c < static_cast<int>(cells.size()) ? cells[c] : std::string(" "));
      // Cells beyond the defined columns go with the last part, as a whole
      // table keeps them.
      if (p + 1 == parts.size())
        for (std::size_t c = columns; c < cells.size(); ++c) shown.push_back(cells[c]);
      RtfLinesV.insert(RtfLinesV.end(), definition.begin(), definition.end());
      RtfLinesV.push_back(RtfRowOfCells(shown));
    }
  }
  KeepRowsTogether(first);
}

// --- Output ----------------------------------------------------------------------

std::vector<std::string> TTextTable::ComposeHtml(const std::vector<std::string>& body) const {
  std::vector<std::string> lines;
  lines.reserve(HeadLinesV.size() + body.size() + 3);
  for (const auto& l : HeadLinesV) lines.push_back(HtmlOutputText(l));
  for (const auto& l : body) lines.push_back(HtmlOutputText(l));
  lines.insert(lines.end(), {"</p>", "</body>", "</html>"});
  return lines;
}

std::vector<std::string> TTextTable::HtmlDocumentLines() const { return ComposeHtml(HtmlLinesV); }

std::vector<std::string> TTextTable::RtfHeadingLines() const {
  // As the page's heading: the program and the date, and the data file, in
  // bold type a fifth larger than the document's.
  const std::string open = "{\\f" + std::to_string(FontNumber()) + "\\fs" +
                           std::to_string(std::lround(2 * DocumentFont.Size * 1.2)) + "\\cf0\\ql\\b ";
  std::vector<std::string> lines{open + EscapeReportText(Caption + " " + DateToStr(Today())) + "} \\par"};
  const std::string file = Trim(FileNameValue);
  if (!file.empty()) lines.push_back(open + "File: " + EscapeReportText(file) + "} \\par");
  return lines;
}

std::vector<std::string> TTextTable::RtfDocumentLines(bool heading) const {
  std::vector<std::string> lines(RtfHead());
  if (LandscapeV) lines.push_back(kRtfLandscapePage);
  if (heading)
    for (const auto& l : RtfHeadingLines()) lines.push_back(RtfOutputText(l));
  for (const auto& l : RtfLinesV) lines.push_back(RtfOutputText(l));
  lines.push_back(RtfTail);
  return lines;
}

std::string TTextTable::ClipboardHtml() const {
  // The temporary metafiles the document names are no pictures to a
  // browser or a word processor, and they go when the program ends: the
  // copied page holds each graph it can draw as PNG data of its own.
  std::vector<std::string> body = HtmlLinesV;
  if (PngPictureDrawer()) {
    for (std::size_t i = 0; i < PictureFilesV.size(); ++i) {
      const std::string& picture = PictureFilesV[i];
      if (std::find(PictureFilesV.begin(), PictureFilesV.begin() + static_cast<long>(i), picture) !=
          PictureFilesV.begin() + static_cast<long>(i))
        continue;  // drawn already: every line showing it has its data
      std::string png;
      if (!PngPictureDrawer()(picture, png) || png.empty()) continue;
      const std::string data = "data:image/png;base64," + Base64OfBytes(png) + "\"" + HtmlPictureSize(picture);
      for (auto& line : body) ReplaceFirstNoCase(line, EscapeReportText(picture) + "\"", data);
    }
  }
  std::string html;
  for (const auto& l : ComposeHtml(body)) html += l;
  return html;
}

std::string TTextTable::ClipboardText() const {
  std::string text;
  for (const auto& l : TabLinesV) text += PlainOutputText(Separator == 0 ? ReplaceChar(l, '~', '\t') : l) + "\r\n";
  return text;
}

std::string TTextTable::RtfText(bool heading) const {
  std::string rtf;
  for (const auto& l : RtfDocumentLines(heading)) rtf += l + "\r\n";
  return rtf;
}

std::string TTextTable::PlainText(bool heading) const { return RtfToPlainText(RtfText(heading)); }

std::unique_ptr<TMemoryStream> TTextTable::HTMLStream() {
  TWaitCursor wait;
  if (HtmlLinesV.empty()) HtmlLinesV.emplace_back();
  // One string, then one stream: growing the stream line by line copies it
  // over and over.
  const std::vector<std::string> lines = HtmlDocumentLines();
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 1;
  std::string bytes;
  bytes.reserve(size);
  for (const auto& l : lines) (bytes += l) += '\n';
  return std::make_unique<TMemoryStream>(std::move(bytes));
}

void TTextTable::SaveToFile(const std::string& fileName, int kind) {
  WriteDocument(fileName, kind == rfHtml ? wmHtmlFile : kind == rfRtf ? wmRtfFile : wmTextFile);
}

void TTextTable::CopyToClipboard() { WriteDocument("", wmClipboard); }

void TTextTable::WriteDocument(const std::string& fileName, int mode) {
  AddLine("");
  switch (mode) {
    case wmClipboard: {
      TWaitCursor wait;
      TClipboardContent content;
      // Every form opens as the page does, with the program, the date and
      // the data file: a report pasted as text or into a word processor
      // said nothing of the file it came from.
      std::string text = Caption + " " + DateToStr(Today()) + "\r\n";
      const std::string file = Trim(FileNameValue);
      if (!file.empty()) text += "File: " + file + "\r\n";
      text += ClipboardText();
      const std::string html = ClipboardHtml(), rtf = RtfText(true);
      if (!html.empty()) content.push_back({TClipboardFormat::Html, BuildHtmlClipboardHeader(html)});
      if (!text.empty()) content.push_back({TClipboardFormat::Text, text});
      if (!rtf.empty()) content.push_back({TClipboardFormat::Rtf, rtf});
      Clipboard().SetContent(content);
      break;
    }
    case wmHtmlFile:
      WriteHtmlFile(fileName);
      break;
    case wmRtfFile:
      // A saved report says which data it came from, as the page does.
      WriteFileBytes(fileName, RtfText(true));
      break;
    default:
      WriteFileBytes(fileName, PlainText(true));
      break;
  }
}

void TTextTable::WriteHtmlFile(const std::string& fileName) const {
  // The saved page refers to copies of the pictures in "<name>_files",
  // numbered by their order; the document itself keeps the originals. The
  // links are relative to the page ("./<name>_files/..."), so the page
  // moved or mailed with its folder still shows them.
  // A picture that cannot be copied fails the save (EStreamError) before the
  // page is written: the page would refer to a copy that is not there.
  std::vector<std::string> body = HtmlLinesV;
  if (!PictureFilesV.empty()) {
    std::error_code error;
    const fs::path target = fs::absolute(fs::path(fileName), error);
    const fs::path folder = target.parent_path() / (target.stem().string() + "_files");
    fs::create_directory(folder, error);
    std::error_code kind;
    if (!fs::is_directory(folder, kind))
      throw EStreamError("Cannot create folder \"" + folder.string() + "\". " +
                         (error ? error.message() : std::string("A file of that name is in the way")));
    for (std::size_t i = 0; i < PictureFilesV.size(); ++i) {
      const fs::path picture(PictureFilesV[i]);
      const std::string name = picture.stem().string() + std::to_string(i);
      const fs::path copy = folder / (name + picture.extension().string());
      fs::path shown = copy;
      std::string size;
      if (fs::is_regular_file(picture, error)) {
        fs::remove(copy, error);
        if (!fs::copy_file(picture, copy, error) || error) {
          const std::string cause = error.message();
          fs::remove(copy, error);
          throw EStreamError("Cannot write file \"" + copy.string() + "\". " + cause);
        }
        // Browsers do not read metafiles: the page shows a PNG of the
        // picture, and the metafile stays beside it for word processors.
        const fs::path png = folder / (name + ".png");
        std::string bytes;
        if (PngPictureDrawer() && copy.extension() != ".png" && PngPictureDrawer()(copy.string(), bytes)) {
          WriteFileBytes(png.string(), bytes);
          shown = png;
        }
        size = HtmlPictureSize(copy.string());
      }
      const std::string link = "./" + LinkSegmentOf(folder.filename().string()) + "/" + LinkSegmentOf(shown.filename().string());
      for (auto& line : body) ReplaceFirstNoCase(line, EscapeReportText(PictureFilesV[i]) + "\"", link + "\"" + size);
    }
  }
  std::string bytes;
  for (const auto& l : ComposeHtml(body)) bytes += l + "\r\n";
  WriteFileBytes(fileName, bytes);
}
