#pragma once
// The result document: the result log replayed line by line (ResultLog.h)
// into one document held at once as HTML, RTF, plain text with "~" between
// table cells, and a list of picture files; shown as HTML, saved as HTML,
// RTF or plain text, and copied to the clipboard in three formats.
//
// Lists (all owned by the document):
//   RawLines     every text handed to the text, rule, bullet and table-end
//                operations (an empty plain text as one blank);
//   RtfLines     the RTF body; HtmlLines the HTML body; HeadLines the HTML
//                head (built only by SetFilename and SetHTMLStyle);
//   TabLines     the plain text, cells separated by "~";
//   PictureFiles picture file names in document order. The RTF embeds each
//                readable metafile, no wider than the page's text.
// RTF tables: every column is at least as wide as its widest word (numbers
// are never broken across lines) and a row never breaks across pages. A
// table wider than the page's text is set in smaller type (down to 7
// points); one that would need less turns the document's pages landscape
// (its type down to 6 points there); a table too wide even then is set in
// parts of its columns, one after the other, each carrying the first column
// (the row labels); see WriteTableDefinitions.
// Lines are UTF-8; characters escaped by EscapeReportText (ReportText.h)
// stay escaped in the lists and are written out by each output's rule, so
// a data text never changes the structure of any output.
//
// Tables: BeginTable(N) makes the first N rows heading rows (merged into one
// when N >= 2; the HTML holds them in the table's THEAD, and the line above
// a table gets "page-break-after:avoid", so a print keeps both with it); BeginTableEx(N, M) makes N heading rows of their own and the
// first M cell groups of body rows bold. In a row "~" separates cells, "+"
// separates them and joins the next cell to the group before it, "&" stands
// for a literal "+" (in tables started with 1 alone or with two numbers).
// At most 21 columns are counted; wider rows are written in full.
//
// Measurements: the average character width of the document font comes from
// the font metrics given to the constructor (test metrics when none), and
// lengths in pixels become twips at PixelsPerInch.
//
// Everything runs on the user-interface thread. Messages go through the
// modal interface (ModalUI.h), the clipboard through Clipboard.h.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "Canvas.h"
#include "Exceptions.h"

class TMemoryStream;

// An append that failed for want of memory: "Out of Memory at line <Count>".
class EOutOfResources : public EQuillError {
public:
  using EQuillError::EQuillError;
};

enum TTextAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// Kinds of SaveToFile.
enum TResultFileKind { rfText = 0, rfRtf = 1, rfHtml = 2 };

// Draws a picture file (an enhanced metafile) as the bytes of a PNG file;
// false when it cannot. Browsers do not read metafiles: a saved HTML report
// shows each graph through a PNG written beside its metafile, and the HTML
// put on the clipboard holds each graph as PNG data in its page (a link to
// a file would break once the program's temporary pictures are gone). The
// program installs a drawer that draws through Qt; until then (and with
// nullptr) the saved and copied pages refer to the metafiles.
using TPngPictureDrawer = std::function<bool(const std::string& picture, std::string& png)>;
void SetPngPictureDrawer(TPngPictureDrawer drawer);
// Modes of WriteDocument.
enum TWriteMode { wmClipboard = 0, wmHtmlFile = 1, wmRtfFile = 2, wmTextFile = 3 };

class TTextTable {
public:
  // metrics: not owned, must outlive the document; nullptr uses the
  // deterministic test metrics.
  explicit TTextTable(TFontMetrics* metrics = nullptr);
  TTextTable(const TTextTable&) = delete;
  TTextTable& operator=(const TTextTable&) = delete;
  ~TTextTable();

  // --- Properties that shape the output ------------------------------------
  std::string Caption;             // first heading line of the HTML
  std::string HTMLCaption;         // caption attribute of every HTML table
  int HTMLBorder = 1;              // border attribute when above 0
  int HTMLCellSpacing = 1;
  int HTMLCellPadding = 4;
  int HTMLIndent = 50;             // left padding (pt) of the class "indented"
  TColor HTMLHeadingColor = clWhite;
  TColor HTMLHeadingBackGround = clTeal;
  TColor HTMLBodyColor = clBlack;
  TColor HTMLBodyBackground = clWhite;
  int Margin = 10;                 // RTF left indent in average character widths
  int Separator = 0;               // 0: clipboard text cells by TAB, else "~"
  int LeadingChar = 2;             // added around the longest word of a cell
  int TrailingChar = 2;            //   when RTF column widths are measured
  int PixelsPerInch = 96;          // of the screen, for twips
  // Stored; they shape no output.
  TColor BackColor = clWhite;
  int Tabstop = 8;
  bool AcceptPlus = true;
  double LineSpacing() const { return LineSpacingValue; }
  void SetLineSpacing(double value);  // values below 1 are ignored
  // The document colour, set by SetFont from the font's colour.
  TColor ForeColor = clBlack;
  // Fonts of the HTML style sheet (Arial 10 until SetHTMLStyle).
  TFont TextFont;
  TFont TableFont;
  // The date written into the head (in the short date format in force); the
  // local date unless a test sets it.
  std::function<TDateTime()> Today;

  const std::string& Filename() const { return FileNameValue; }
  // Stores the name and rebuilds the head.
  void SetFilename(const std::string& name);
  const TFont& Font() const { return DocumentFont; }
  // The document font: RTF font, size and colour (ForeColor); measures the
  // average character width. A font that cannot be measured shows
  // " Cannot access font" and counts 16 pixels.
  void SetFont(const TFont& font);
  // Stores the style-sheet fonts and colours and rebuilds the head.
  void SetHTMLStyle(const TFont& textFont, const TFont& tableFont, TColor headingColor,
                    TColor bodyColor, TColor headingBackground, TColor bodyBackground);

  // --- Building ---------------------------------------------------------------
  // Empties the body lists, the pictures and the table state; the head,
  // fonts, colours and the paragraph state stay.
  void Clear();
  // A text line, or a table row while a table is open.
  void AddLine(const std::string& text);
  // The same with formatting: alignment a TTextAlignment, style TFontStyle
  // bits, indent in twips (above 0 also the HTML class "indented"). The
  // background is accepted and shown in no output.
  void AddFormattedLine(const std::string& text, TColor fontColor, TColor background, int alignment,
                        unsigned style, int indent);
  void AddRule(const std::string& text);    // a horizontal rule in the HTML
  void AddBullet(const std::string& text);  // text not HTML-encoded
  void BeginTable(int headingRows);
  void BeginTableEx(int headingRows, int boldColumns);
  void EndTable();
  void AddPicture(const std::string& fileName);
  void AddCaptionedPicture(const std::string& fileName, const std::string& caption);

  // --- Output -----------------------------------------------------------------
  // The whole HTML document, each line followed by LF, in a new stream the
  // caller owns. An empty body gets one empty line first (it stays).
  std::unique_ptr<TMemoryStream> HTMLStream();
  // kind rfHtml writes an HTML file (pictures copied into "<name>_files"),
  // rfRtf an RTF file, any other value a plain text file. Throws
  // EStreamError when the file cannot be written.
  void SaveToFile(const std::string& fileName, int kind);
  // The document as "HTML Format", plain text and "Rich Text Format" at once.
  void CopyToClipboard();
  // Adds one empty text line (it stays), then writes the document: mode
  // wmClipboard, wmHtmlFile, wmRtfFile or wmTextFile (fileName unused for
  // the clipboard).
  void WriteDocument(const std::string& fileName, int mode);

  // The complete outputs as they are written (no empty line added):
  std::vector<std::string> HtmlDocumentLines() const;  // head, body, closing
  // RTF head, body, tail; with heading the document's heading (caption and
  // date, "File: " and the data file's name) opens the body, as in the
  // saved RTF and text files (the HTML has it in its head).
  std::vector<std::string> RtfDocumentLines(bool heading = false) const;
  // The HTML lines joined without separator, each picture that the PNG
  // drawer draws shown from a "data:image/png;base64," address.
  std::string ClipboardHtml() const;
  std::string ClipboardText() const;   // TabLines, CR LF after each
  std::string RtfText(bool heading = false) const;    // RTF lines, CR LF after each
  std::string PlainText(bool heading = false) const;  // the RTF converted to text

  // --- State ---------------------------------------------------------------
  int Count() const { return static_cast<int>(RawLinesV.size()); }
  const std::vector<std::string>& RawLines() const { return RawLinesV; }
  const std::vector<std::string>& RtfLines() const { return RtfLinesV; }
  const std::vector<std::string>& TabLines() const { return TabLinesV; }
  const std::vector<std::string>& HtmlLines() const { return HtmlLinesV; }
  const std::vector<std::string>& HeadLines() const { return HeadLinesV; }
  const std::vector<std::string>& PictureFiles() const { return PictureFilesV; }
  int TableColumns() const { return TableColumnsV; }
  int TableRow() const { return TableRowV; }
  bool ParagraphOpen() const { return ParagraphOpenV; }
  int AverageCharWidth() const { return AverageCharWidthV; }
  // True once a table needed a landscape page (see EndTable): the RTF
  // document is then set on landscape pages.
  bool Landscape() const { return LandscapeV; }

  // The RTF head lines and the tail line around the body.
  static const std::vector<std::string>& RtfHead();
  static const char* const RtfTail;

private:
  struct TLineFormat {
    std::string Open;
    std::string Close;
  };

  TFontMetrics* Metrics;
  std::unique_ptr<TFontMetrics> OwnMetrics;
  TFont DocumentFont;
  std::string FileNameValue;
  double LineSpacingValue = 1.5;
  int AverageCharWidthV = 0;

  std::vector<std::string> RawLinesV, RtfLinesV, TabLinesV, HtmlLinesV, HeadLinesV, PictureFilesV;
  int TableColumnsV = 0;
  int TableRowV = 0;
  int MergedHeadingRows = 0;
  int HeadingRows = 0;
  int BoldColumns = 0;
  int TableStart = -1;  // index in RtfLines of the line before row 1
  bool ParagraphOpenV = true;
  bool LandscapeV = false;
  bool HtmlHeadOpen = false;  // the open table's THEAD is not closed yet
  int HtmlTableStart = -1;    // index in HtmlLines of the open table's "<table" line

  void RebuildHead();
  // Sets the average character width; reportFailure shows the message for
  // a font that cannot be measured.
  void MeasureFont(bool reportFailure);
  int Twips(int pixels) const;
  int MarginTwips() const;
  int FontNumber() const;
  std::string ParagraphDefinition() const;
  std::string TextLineRtf(const std::string& text) const;
  TLineFormat FormatOf(TColor fontColor, int alignment, unsigned style, int indent) const;

  bool FirstStep(const std::string& text, bool formatted, const TLineFormat& format);
  void TableRowStep(const std::string& row, const TLineFormat& format);
  std::string HtmlRow(const std::string& encoded, const std::vector<int>& spans, bool heading,
                      const TLineFormat& format) const;
  std::string RtfRow(const std::string& row) const;
  void StartTable(int merged, int heading, int bold);
  void PushHtmlRow(std::string row, bool heading);
  void WriteTableDefinitions();
  // The lines that define a row: its borders, type and each cell's right
  // edge from the widths given (twips).
  std::vector<std::string> RowDefinition(const std::vector<int>& cellWidths, int fontSize, int gapTwips) const;
  // Rewrites the open table's rows as one table per part of its columns
  // (column 0 and the columns listed), each filling a landscape page.
  void WriteTableInParts(const std::vector<std::vector<int>>& parts, const std::vector<int>& need, int fontSize,
                         int gap);
  // Keeps the rows of the table whose rows start at RtfLines[first] (each
  // part, for a table set in parts) together with its heading rows where
  // they fit on a page: every row but the last keeps with the next. A
  // longer table keeps its heading rows with the first row and its last
  // row with the one before, so neither stands alone on a page.
  void KeepRowsTogether(int first);

  // The heading that opens the RTF (and so the plain text) of the document,
  // as the HTML head has it: caption and date, then "File: " and the name.
  std::vector<std::string> RtfHeadingLines() const;
  std::vector<std::string> ComposeHtml(const std::vector<std::string>& body) const;
  void WriteHtmlFile(const std::string& fileName) const;
};
