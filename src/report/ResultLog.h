#pragma once
// The result log: the one store of results. Every analysis appends lines to
// the main window's log, a string list that owns its objects, each line
// carrying a TInteger (NewInteger) with its kind:
//
//   -1 title line of a fitted-curve report copied from a graph
//    0 text, or a table row while a table is open
//    1 table start: "BeginTable|N" or "BeginTable|N|M" (TTextTable::BeginTable
//      and BeginTableEx)
//    2 table row, cells separated by "~" (outside a table a text line)
//    3 table end ("EndTable"; the text is not read)
//    4 rule, 5 bullet
//    6 picture: a file name, optionally "|" and a caption (the alternative
//      text of the image)
//
// A line of kind -1, 0 or 2 with five or more "|" is formatted and holds
// exactly six fields: text|font colour|background|alignment|[styles]|indent
// (colours by name or number, see Colors.h; alignment "taLeftJustify",
// "taRightJustify" or "taCenter"; styles such as "[fsBold,fsItalic]";
// indent in twips). Writers add lines through TResultLog, which takes
// only TReportLine (ReportLine.h): text taken from the data is escaped
// there, so it cannot change the document's structure.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ReportLine.h"

class TStringList;
class TTextTable;

enum TResultLineKind : int {
  rlCurveTitle = -1,
  rlText = 0,
  rlTableStart = 1,
  rlTableRow = 2,
  rlTableEnd = 3,
  rlRule = 4,
  rlBullet = 5,
  rlPicture = 6,
};

// Suffixes of formatted lines: headings, emphasised warnings, plain text.
// Arrays, so that a TReportLine takes them as the writer's markup.
inline constexpr char HeadingSuffix[] = "|clBlack|clWhite|taLeftjustify|[fsBold]|0";
inline constexpr char WarningSuffix[] = "|clRed|clWhite|taLeftjustify|[fsBold]|0";
inline constexpr char PlainTextSuffix[] = "|clBlack|clWhite|taLeftjustify|[]|0";

// The message of a line that cannot be read.
extern const char* const StringArrayError;  // "Error defining string array"

// Hands one line to the document by its kind. A formatted line, table start
// or picture line with the wrong number of fields, and a table start,
// colour or indentation that does not read as a number, shows
// StringArrayError (a plain message box) and adds nothing; lines of other
// kinds are skipped.
void ReplayResultLine(TTextTable& document, const std::string& line, int kind);
// Every line of the log in order, kinds from the lines' TInteger objects (a
// line without one is skipped). The replay goes on after a line it cannot
// read. The document is not cleared first.
void ReplayResultLog(TTextTable& document, const TStringList& log);

// The result log the analyses write to: lines with their kinds, in order.
// Lines go in only as TReportLine, so every text from the data has been
// escaped. The log owns its lines' kind objects.
class TResultLog {
public:
  TResultLog();
  ~TResultLog();
  TResultLog(const TResultLog&) = delete;
  TResultLog& operator=(const TResultLog&) = delete;

  void Add(const TReportLine& line, TResultLineKind kind);
  int Count() const;
  // The stored (escaped) text of line i and its kind; i must be in range.
  const std::string& operator[](int i) const;
  TResultLineKind Kind(int i) const;
  void Clear();
  // Removes the lines from count on: what a stopped computation wrote.
  void Truncate(int count);
  // Lines copied from a graph's fitted-curve report: the kind -1 title and
  // the report lines after it, kept under the graph they came from (source
  // > 0, a number no other graph of the run has). Before a graph's report
  // is copied again, RemoveCopied takes out the lines of that source alone,
  // so each graph's report is in the log once and the reports of other
  // graphs, and every other line, stay where they are.
  void AddCopied(const TReportLine& line, TResultLineKind kind, int source);
  void RemoveCopied(int source);
  // The lines that follow stand under the data named. While the logged
  // lines stand under another name, heading (a text line) goes in before the
  // next line added, and only then: a command that logs nothing, refused or
  // stopped, leaves the log as it was. A Truncate back over that heading
  // makes it wait again. An empty log takes the name without a heading (the
  // document's head names the data).
  void NameData(const std::string& name, const TReportLine& heading);
  // The lines as a string list with TInteger kinds, for the replay.
  const TStringList& Lines() const { return *LinesV; }

private:
  std::unique_ptr<TStringList> LinesV;
  std::vector<int> CopiedFrom;  // per line: the source of AddCopied, 0 for other lines
  struct THeading {
    std::string Name, Line;
  };
  std::string DataName;             // what the logged lines stand under
  std::optional<THeading> Pending;  // the heading the next line needs
  // The heading last written, its line and the name before it.
  int HeadingAt = -1;
  THeading Written;
  std::string NameBefore;
};

void ReplayResultLog(TTextTable& document, const TResultLog& log);
