// Delimited text import and export of the grid.
#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>

#include "CellGridModel.h"
#include "DelimitedText.h"
#include "Exceptions.h"
#include "ParallelWork.h"
#include "ProgressHook.h"
#include "Streams.h"
#include "TextEncoding.h"

namespace {
// Lines of a string list as ChooseDelimiter reads them.
struct TStringListLines {
  const TStringList& List;
  int Count() const { return List.Count(); }
  std::string_view Line(int k) const { return List[k]; }
  // Lines first..last as one record, joined by line ends in scratch.
  std::string_view Join(int first, int last, std::string& scratch) const {
    scratch = List[first];
    for (int k = first + 1; k <= last; ++k) (scratch += '\n') += List[k];
    return scratch;
  }
};

// The progress bar follows the lines; it is moved only when its rounded
// value changes, since a repaint per line would cost more than the import.
class TImportProgress {
public:
  explicit TImportProgress(int lines) : Lines(lines) {}
  void Step(int k) {
    if (!Progress || Lines <= 0) return;
    const int percent = static_cast<int>(std::lround(100.0 * k / Lines));
    if (percent == Shown) return;
    Shown = percent;
    Progress->SetPosition(percent);
  }

private:
  int Lines;
  int Shown = -1;
};

TGridRect NormaliseImportRect(TGridRect r, int fixedCols) {
  if (r.Top < 0) r.Top = 0;
  if (r.Left < 0) r.Left = fixedCols;
  if (r.Bottom < r.Top) r.Bottom = INT_MAX;
  if (r.Right < r.Left) r.Right = INT_MAX;
  return r;
}

// A cell's text as one field of a line: a TAB or line end inside it (a
// worksheet cell may hold line breaks) would end the field or the row and
// shift everything after it, so each becomes a blank.
void AppendField(std::string& out, std::string_view text) {
  if (text.find_first_of("\t\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += WithoutFieldBreaks(std::string(text));
}

// A cell as a field of a line of semicolons: quoted (its quotes doubled)
// when it holds a semicolon, a quote or a line end or starts or ends with
// a blank, as the programs that write such lines quote it.
void AppendSemicolonLineField(std::string& out, std::string_view text) {
  const bool edge = !text.empty() && (static_cast<unsigned char>(text.front()) <= 32 ||
                                      static_cast<unsigned char>(text.back()) <= 32);
  if (!edge && text.find_first_of(";\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

TGridRect NormaliseExportRect(TGridRect r, int colCount, int rowCount) {
  if (r.Right < r.Left || r.Right < 0) r.Right = colCount - 1;
  if (r.Left < 0) r.Left = 0;
  if (r.Bottom < r.Top || r.Bottom < 0) r.Bottom = rowCount - 1;
  if (r.Top < 0) r.Top = 0;
  return r;
}

bool DetectDelimiter(TStringList& lines, char& delimiter) {
  const TDelimiterChoice choice = ChooseDelimiter(TStringListLines{lines}, delimiter);
  if (!choice.Found) return false;
  delimiter = choice.Delimiter;
  if (choice.CollapseBlanks)
    for (int i = 0; i < lines.Count(); ++i) lines.SetString(i, CollapseBlanks(lines[i]));
  return true;
}

// The import of one line: a line without a printable ASCII character is
// skipped (row stays); otherwise every delimiter starts a new field (two
// adjacent ones give an empty cell, one at the end gives none), and fields
// right of rect are dropped (cut, when given, is then set). set(col,
// field, quoted, raw) writes one cell, raw being the field's bytes in the
// line as they stand (quotes and blanks included); row advances.
// Comma-separated fields may be quoted (ReadCommaField), and so may a
// file's TAB-separated ones (ReadTabField). Answers the line's fields (up
// to rect's right), the empty one after a delimiter at its end counted.
template <class SetField>
static int ImportLine(std::string_view line, const TDelimiterChoice& choice, const TGridRect& rect, int& row,
                      SetField&& set, bool* cut = nullptr) {
  const char delimiter = choice.Delimiter;
  std::string scratch;
  if (choice.OneField) {
    if (rect.Left <= rect.Right) {
      const TCsvField field = OneFieldOfRecord(line, choice, scratch);
      set(rect.Left, field.Text, field.Quoted, line);
    }
    ++row;
    return 1;
  }
  // The bytes of a field from pos to where the next one starts.
  auto raw = [&line, delimiter](size_t pos, size_t next) {
    std::string_view r = line.substr(pos, std::min(next - 1, line.size()) - pos);
    if (delimiter == ' ')
      while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) r.remove_suffix(1);
    return r;
  };
  const bool quotedTabs = delimiter == '\t' && choice.QuotedTabs && line.find('"') != std::string_view::npos;
  const bool quotedBlanks = delimiter == ' ' && choice.QuotedBlanks;
  if (quotedBlanks) line = TrimText(line);
  size_t pos = 0;
  int fields = 0;
  for (int col = rect.Left; col <= rect.Right && pos < line.size(); ++col) {
    ++fields;
    if (delimiter == ',' || quotedTabs || quotedBlanks) {
      const TCsvField field = delimiter == ',' ? ReadCommaField(line, pos, scratch)
                              : quotedBlanks   ? ReadBlankField(line, pos, scratch)
                                               : ReadTabField(line, pos, scratch);
      // A blank-separated field's Next is the next field's start.
      set(col, field.Text, field.Quoted, raw(pos, quotedBlanks && field.Next <= line.size() ? field.Next + 1 : field.Next));
      pos = field.Next;
      continue;
    }
    size_t end = line.find(delimiter, pos);
    if (end == std::string_view::npos) end = line.size();
    set(col, line.substr(pos, end - pos), false, line.substr(pos, end - pos));
    pos = end + 1;
  }
  if (pos > 0 && pos == line.size()) ++fields;
  if (cut && pos < line.size() && rect.Right < INT_MAX) *cut = true;
  ++row;
  return fields;
}

// Where the first record with a printable character (the header) starts,
// or -1.
template <class Lines>
static int HeaderRecord(const Lines& lines, const TDelimiterChoice& choice) {
  int header = -1;
  ForEachRecord(lines, 0, lines.Count(), choice.Delimiter, choice.QuotedRecords(), [&](int k, std::string_view line) {
    if (!HasPrintable(line)) return true;
    header = k;
    return false;
  });
  return header;
}

// The rectangle a record is read into: a header without the row names'
// field starts one column to the right, its first name blank.
static TGridRect RecordRect(const TGridRect& rect, const TDelimiterChoice& choice, bool header) {
  TGridRect r = rect;
  if (header && choice.RowNames && r.Left < r.Right) ++r.Left;
  return r;
}

template <class Lines, class Store>
int TCellGridModel::ImportLinesT(Lines& lines, const TDelimiterChoice& choice, TGridRect rect, Store&& store) {
  TImportProgress progress(lines.Count());
  int row = rect.Top;
  int mostFields = 0;
  bool header = true;
  std::string collapsed;
  ForEachRecord(lines, 0, lines.Count(), choice.Separator(), choice.QuotedRecords(), [&](int k, std::string_view line) {
    if (row > rect.Bottom) return false;
    progress.Step(k);
    if (!HasPrintable(line)) return true;
    if (choice.CollapseBlanks) {
      collapsed = CollapseBlanks(line);
      line = collapsed;
    }
    if (row >= FRowCount) SetRowCount(FRowCount + 1);
    const TGridRect r = RecordRect(rect, choice, header);
    bool cut = false;
    const int fields = ImportLine(
        line, choice, r, row,
        [&](int col, std::string_view field, bool quoted, std::string_view) {
          if (col >= FColCount) SetColCount(col + 1);
          if (FRespectEditable && !CellEditable(col, row)) return;
          store(col, row, quoted ? field : TrimText(field), quoted);
        },
        &cut);
    if (cut && FCutLine < 0) FCutLine = k;
    mostFields = std::max(mostFields, fields + (r.Left - rect.Left));
    header = false;
    return true;
  });
  return mostFields;
}

namespace {
using TCellRef = TGridText::TCellRef;

// The quote state (inside a quoted field or not) after lines first ..
// last - 1 of a text whose quoted fields may hold line ends, from the
// state inside.
bool QuoteStateAfter(const TTextLines& lines, int first, int last, bool inside, char delimiter) {
  for (int k = first; k < last; ++k) inside = EndsInsideQuotes(lines.Line(k), inside, delimiter);
  return inside;
}

// The bytes of lines first .. last - 1 (with the line ends between them).
std::string_view LinesText(const TTextLines& lines, int first, int last) {
  const std::string_view a = lines.Line(first), b = lines.Line(last - 1);
  return std::string_view(a.data(), static_cast<size_t>(b.data() + b.size() - a.data()));
}

// One part of a text: its lines, the quote state it starts in, and what its
// records gave.
struct TImportPart {
  int First = 0, Last = 0;
  bool StartsInside = false;
  int Start = 0;  // its first record's line
  int Rows = 0;   // its records with a printable character
  int Fields = 0;  // the most fields a record had (ImportLine)
  int CutLine = -1;  // the first record with fields right of the rectangle
  int FirstRow = 0;
  // The columns' cells it writes, and the last row it wrote in each.
  std::vector<TCellRef*> Cells;
  std::vector<int> LastRow;
  // Quoted fields' texts, made apart from the buffer, and their cells.
  std::string Extra;
  struct TQuoted {
    int Col, Row;
    uint32_t Offset, Length;
  };
  std::vector<TQuoted> Quoted;
};

// The columns of a load on several threads: each made once, by whichever
// part needs it first, with an empty cell for every row of the text.
class TBulkColumns {
public:
  TBulkColumns(TGridText& text, int rows, int parts) : Text(text), Rows(rows), Parts(parts) {}
  TCellRef* Column(int col) {
    std::lock_guard lock(Mutex);
    if (col >= static_cast<int>(Made.size())) {
      Made.resize(static_cast<size_t>(col) + 1);
      Before.resize(static_cast<size_t>(col) + 1);
    }
    std::vector<TCellRef>& cells = Text.BulkCells(col);
    if (!Made[col]) {
      Made[col] = true;
      Before[col] = cells.size();
      // Room for every row, so no thread ever moves a column; the cells
      // already there are empty (the store held no text).
      GrowLarge(cells, static_cast<size_t>(Rows), Parts);
    }
    return cells.data();
  }
  int Count() const { return static_cast<int>(Made.size()); }
  bool IsMade(int col) const { return Made[col]; }
  size_t SizeBefore(int col) const { return Before[col]; }

private:
  TGridText& Text;
  int Rows, Parts;
  std::mutex Mutex;
  std::vector<bool> Made;
  std::vector<size_t> Before;
};
}  // namespace

bool TCellGridModel::ImportLinesParallel(const TTextLines& lines, const TDelimiterChoice& choice, TGridRect rect,
                                         uint64_t base, int& fields) {
  const char delimiter = choice.Delimiter;
  const bool quotedRecords = choice.QuotedRecords();
  // A file of one column is read on one thread.
  if (lines.Count() == 0 || choice.OneField || FRespectEditable || rect.Bottom != INT_MAX || rect.Top > FRowCount ||
      rect.Left < 0)
    return false;
  const std::string_view all = LinesText(lines, 0, lines.Count());
  const int parts = LoadParts(all.size());
  if (parts <= 1) return false;
  // Parts of nearly equal bytes, each starting at a line.
  std::vector<TImportPart> part(static_cast<size_t>(parts));
  for (int i = 0, k = 0; i < parts; ++i) {
    part[i].First = k;
    if (i + 1 == parts) {
      k = lines.Count();
    } else {
      const size_t end = all.size() / parts * (i + 1);
      int hi = lines.Count();
      while (k < hi) {  // the first line that starts at or after end
        const int mid = k + (hi - k) / 2;
        if (static_cast<size_t>(lines.Line(mid).data() - all.data()) < end)
          k = mid + 1;
        else
          hi = mid;
      }
    }
    part[i].Last = k;
  }
  // A part may start inside a quoted field that an earlier one opened. The
  // state after each part is found from both starting states at once, then
  // chained from the first part.
  if (quotedRecords) {
    std::vector<std::array<bool, 2>> after(static_cast<size_t>(parts));
    RunParallel(parts, [&](int i) {
      const TImportPart& p = part[static_cast<size_t>(i)];
      if (p.First == p.Last || LinesText(lines, p.First, p.Last).find('"') == std::string_view::npos) {
        after[i] = {false, true};
        return;
      }
      after[i] = {QuoteStateAfter(lines, p.First, p.Last, false, delimiter),
                  QuoteStateAfter(lines, p.First, p.Last, true, delimiter)};
    });
    bool inside = false;
    for (int i = 0; i < parts; ++i) {
      part[i].StartsInside = inside;
      inside = after[i][inside ? 1 : 0];
    }
  }
  // The rows of each part's records, so that every part writes its own
  // rows of the columns at once.
  RunParallel(parts, [&](int i) {
    TImportPart& p = part[static_cast<size_t>(i)];
    // Lines that go on with the record of an earlier part are its.
    p.Start = p.First;
    for (bool inside = p.StartsInside; inside && p.Start < p.Last;)
      inside = EndsInsideQuotes(lines.Line(p.Start++), true, delimiter);
    ForEachRecord(lines, p.Start, p.Last, delimiter, quotedRecords, [&](int, std::string_view line) {
      p.Rows += HasPrintable(line);
      return true;
    });
  });
  int rows = 0;
  for (TImportPart& p : part) {
    p.FirstRow = rect.Top + rows;
    rows += p.Rows;
  }
  if (rows == 0) return true;
  TBulkColumns columns(Text, rect.Top + rows, parts);
  // The columns of the first record (the headers) are made before the
  // parts start, the others when a part first needs them.
  const int header = HeaderRecord(lines, choice);
  {
    int made = 0, none = 0;
    std::string_view record = lines.Line(header);
    ForEachRecord(lines, header, header + 1, delimiter, quotedRecords, [&](int, std::string_view r) {
      record = r;
      return false;
    });
    ImportLine(record, choice, RecordRect(rect, choice, true), none,
               [&](int col, std::string_view, bool, std::string_view) { made = col + 1; });
    for (int col = rect.Left; col < made; ++col) columns.Column(col);
  }
  const char* const data = Text.DataAt(base);
  std::atomic<int> linesDone = 0;
  TImportProgress progress(lines.Count());
  std::atomic<uint64_t> live = 0;
  RunParallel(
      parts,
      [&](int i) {
        TImportPart& p = part[static_cast<size_t>(i)];
        uint64_t bytes = 0;
        auto cellAt = [&](int col, int row) -> TCellRef& {
          if (col >= static_cast<int>(p.Cells.size())) {
            p.Cells.resize(static_cast<size_t>(col) + 1, nullptr);
            p.LastRow.resize(static_cast<size_t>(col) + 1, -1);
          }
          if (!p.Cells[col]) p.Cells[col] = columns.Column(col);
          p.LastRow[col] = row;
          return p.Cells[col][row];
        };
        int row = p.FirstRow, counted = p.Start;
        ForEachRecord(lines, p.Start, p.Last, delimiter, quotedRecords, [&](int k, std::string_view line) {
          if (k - counted >= 4096) {
            linesDone += k - counted;
            counted = k;
          }
          if (!HasPrintable(line)) return true;
          const TGridRect r = RecordRect(rect, choice, k == header);
          bool cut = false;
          const int n = ImportLine(line, choice, r, row, [&](int col, std::string_view field, bool quoted, std::string_view) {
            if (!quoted) {
              field = TrimText(field);
              TCellRef& cell = cellAt(col, row);
              cell.Offset = field.empty() ? 0 : static_cast<uint32_t>(base + (field.data() - data));
              cell.Length = static_cast<uint32_t>(field.size());
              bytes += field.size();
              return;
            }
            // As the store does it: an empty text makes no cell.
            if (field.empty()) {
              if (col >= static_cast<int>(p.Cells.size())) {
                p.Cells.resize(static_cast<size_t>(col) + 1, nullptr);
                p.LastRow.resize(static_cast<size_t>(col) + 1, -1);
              }
              return;
            }
            if (field.size() > std::numeric_limits<uint32_t>::max() - p.Extra.size())
              throw EQuillError("The data are too large for the grid");
            cellAt(col, row);
            p.Quoted.push_back({col, row, static_cast<uint32_t>(p.Extra.size()), static_cast<uint32_t>(field.size())});
            p.Extra.append(field);
            bytes += field.size();
          }, &cut);
          if (cut && p.CutLine < 0) p.CutLine = k;
          p.Fields = std::max(p.Fields, n + (r.Left - rect.Left));
          return true;
        });
        live += bytes;
      },
      [&] { progress.Step(linesDone); });
  progress.Step(lines.Count());

  // The grid grows as the records one by one would have grown it; each
  // column ends at the last row a field was written in.
  int maxCol = -1;
  for (const TImportPart& p : part) maxCol = std::max(maxCol, static_cast<int>(p.Cells.size()) - 1);
  if (maxCol >= FColCount) SetColCount(maxCol + 1);
  if (rect.Top + rows > FRowCount) SetRowCount(rect.Top + rows);
  for (int col = 0; col < columns.Count(); ++col) {
    if (!columns.IsMade(col)) continue;
    int last = -1;
    for (const TImportPart& p : part)
      if (col < static_cast<int>(p.LastRow.size())) last = std::max(last, p.LastRow[col]);
    Text.BulkCells(col).resize(std::max(columns.SizeBefore(col), static_cast<size_t>(last + 1)));
  }
  for (const TImportPart& p : part) {
    if (p.Quoted.empty()) continue;
    const uint64_t extra = Text.AppendBytes(p.Extra);
    for (const TImportPart::TQuoted& q : p.Quoted) {
      TCellRef& cell = Text.BulkCells(q.Col)[static_cast<size_t>(q.Row)];
      cell.Offset = static_cast<uint32_t>(extra + q.Offset);
      cell.Length = q.Length;
    }
  }
  Text.AddLive(live);
  fields = 0;
  for (const TImportPart& p : part) {
    fields = std::max(fields, p.Fields);
    if (FCutLine < 0) FCutLine = p.CutLine;
  }
  return true;
}

void TCellGridModel::ImportStrings(TStringList& lines, char delimiter, TGridRect rect) {
  if (lines.Count() == 0) return;
  rect = NormaliseImportRect(rect, FFixedCols);
  // Detection has already collapsed the blanks of the list when it chose them.
  if (!DetectDelimiter(lines, delimiter)) return;
  CellsReplaced();
  BeginUpdate();
  TStringListLines view{lines};
  TDelimiterChoice choice;
  choice.Delimiter = delimiter;
  ImportLinesT(view, choice, rect, [this](int col, int row, std::string_view text, bool) { Text.Set(col, row, text); });
  EndUpdate();
}

char TCellGridModel::ImportLines(TTextLines& lines, char delimiter, TGridRect rect) {
  if (lines.Count() == 0) return delimiter;
  const TDelimiterChoice choice = ChooseDelimiter(lines, delimiter);
  if (!choice.Found) return delimiter;
  ImportChosen(lines, choice, rect);
  return choice.Delimiter;
}

int TCellGridModel::ImportChosen(TTextLines& lines, const TDelimiterChoice& choice, TGridRect rect) {
  if (lines.Count() == 0 || !choice.Found) return 0;
  CellsReplaced();
  rect = NormaliseImportRect(rect, FFixedCols);
  int fields = 0;
  BeginUpdate();
  Text.BeginBulk();
  try {
    if (choice.CollapseBlanks) {
      fields = ImportLinesT(lines, choice, rect,
                            [this](int col, int row, std::string_view text, bool) { Text.Set(col, row, text); });
    } else {
      // Every field is then a slice of the text: the buffer moves into the
      // cell store and the cells point into it, nothing is copied.
      const uint64_t base = Text.Adopt(lines.TakeBuffer());
      const char* const data = Text.DataAt(base);
      lines.Rebase(data);
      // A large text into a store without text (base 0) is parsed on
      // several threads.
      if (base == 0 && ImportLinesParallel(lines, choice, rect, base, fields)) {
        Text.EndBulk();
        Text.ShrinkToFit();
        EndUpdate();
        return fields;
      }
      // Each column of the header gets room for every line once, instead of
      // regrowing; a column that only a longer record makes grows as written.
      std::vector<bool> reserved;
      const int rowsAtMost = rect.Top + lines.Count();
      fields = ImportLinesT(lines, choice, rect,
                            [&, this, data, base](int col, int row, std::string_view text, bool copied) {
                              if (col >= static_cast<int>(reserved.size())) reserved.resize(col + 1);
                              if (!reserved[col]) {
                                reserved[col] = true;
                                if (row == rect.Top) Text.ReserveRows(col, rowsAtMost);
                              }
                              // A quoted field's text is made apart from the buffer.
                              if (copied) {
                                Text.Set(col, row, text);
                                return;
                              }
                              Text.SetSpan(col, row, base + static_cast<uint64_t>(text.data() - data),
                                           static_cast<uint32_t>(text.size()));
                            });
    }
  } catch (...) {
    Text.EndBulk();
    EndUpdate();
    throw;
  }
  Text.EndBulk();
  Text.ShrinkToFit();
  EndUpdate();
  return fields;
}

namespace {
// The extension of a file name in lower case, dot included; empty without one.
std::string FileExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = fileName.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}
}  // namespace

void TCellGridModel::LoadFromFile(const std::string& fileName) {
  TProgressJob job("Reading data file " + fileName);
  TTextLines lines = TTextLines::FromFile(fileName);
  const std::string ext = FileExtension(fileName);
  LoadLines(lines, ChooseFileDelimiter(lines, ext == ".csv"), ext);
}

void TCellGridModel::LoadLines(TTextLines& lines, const TDelimiterChoice& choice, const std::string& extension) {
  FFileEncoding = lines.Encoding;
  FFileDelimiter = choice.Found ? choice.Delimiter : '\t';
  FFileExtension = extension;
  FFileTrailingFields = 0;
  FCutLine = -1;
  FFileHeaderShown.clear();
  FFileHeaderRead.clear();
  FUndecodedTexts.clear();
  KeepFileRecords(lines, choice);
  // A record's fields beyond the most columns a data set has are left out
  // before any column is made for them (a line of millions of fields took
  // memory without bound).
  FCutColumns = LoadColumns(lines, choice);
  const int fields = ImportChosen(lines, choice, TGridRect{-1, -1, FFixedCols + FCutColumns - 1, -1});
  FFileWidestRecord = fields;
  KeepUndecodedTexts(lines, choice);
  FFileColumns.assign(static_cast<size_t>(FColCount), -1);
  for (int col = FFixedCols; col < FColCount; ++col) FFileColumns[static_cast<size_t>(col)] = col - FFixedCols;
  // The fields after the last column with text: rows that end with a
  // delimiter (a logger's or a spreadsheet's habit) keep it when saved.
  auto empty = [this](int col) {
    for (int r = 0; r < FRowCount; ++r)
      if (!TrimText(Text.Get(col, r)).empty()) return false;
    return true;
  };
  int lastText = std::min(FFixedCols + fields, FColCount) - 1;
  while (lastText >= FFixedCols && empty(lastText)) --lastText;
  FFileTrailingFields = std::max(0, FFixedCols + fields - 1 - lastText);
  FFileTextFields = std::max(0, lastText + 1 - FFixedCols);
  for (int col = FFixedCols; col < FColCount; ++col) FFileHeaderRead.emplace_back(Text.Get(col, 0));
}

int TCellGridModel::LoadColumns(const TTextLines& lines, const TDelimiterChoice& choice) const {
  if (choice.OneField || lines.Count() == 0) return kMaxDataColumns;
  int headerFields = 0;
  const int header = HeaderRecord(lines, choice);
  if (header >= 0)
    ForEachRecord(lines, header, header + 1, choice.Separator(), choice.QuotedRecords(), [&](int, std::string_view r) {
      int none = 0;
      const TGridRect rect = RecordRect(TGridRect{0, 0, kMaxDataColumns - 1, INT_MAX}, choice, true);
      headerFields = rect.Left + ImportLine(r, choice, rect, none, [](int, std::string_view, bool, std::string_view) {});
      return false;
    });
  // A column holds a cell for every row up to the last it has text in (a
  // load of many lines gives each column room for all of them), so a
  // longer record's columns cost as many cells as the file has lines.
  const int64_t extra = std::max<int64_t>(kMinExtraColumns, kMaxExtraColumnCells / std::max(1, lines.Count()));
  return static_cast<int>(std::min<int64_t>(kMaxDataColumns, headerFields + extra));
}

void TCellGridModel::KeepFileRecords(const TTextLines& lines, const TDelimiterChoice& choice) {
  FFileChoice = choice;
  FFileRecordText.clear();
  FFileRecords.clear();
  FFileEndLines.clear();
  FFileRecordsKept = false;
  FFileSemicolonLines = false;
  if (!choice.Found || !lines.Undecoded.empty() || lines.Count() == 0) return;
  const std::string_view first = lines.Line(0), last = lines.Line(lines.Count() - 1);
  if (static_cast<size_t>(last.data() + last.size() - first.data()) > kMaxKeptRecordBytes) return;
  // The records as the import meets them, a grid row each, each after the
  // blank lines before it (no row of their own, but lines of the file).
  size_t lead = 0;
  // A file of one column whose lines hold semicolons is read a line to a
  // field, but its readers split each line at its semicolons, and a quote
  // opened there goes on in the next line: a line end inside it is the
  // quoted text's, and is kept as read (CR LF would be another text).
  if (choice.OneField)
    ForEachRecord(lines, 0, lines.Count(), choice.Separator(), choice.QuotedRecords(), [&](int, std::string_view r) {
      if (!HasPrintable(r)) return true;
      FFileSemicolonLines = r.find(';') != std::string_view::npos;
      return false;
    });
  bool inside = false;
  const char* lineEnd = nullptr;  // where the last line's own line end starts, while it is kept
  bool blankBefore = false;       // that line is a blank one, its line end still to be written
  ForEachRecord(lines, 0, lines.Count(), choice.Separator(), choice.QuotedRecords(), [&](int, std::string_view record) {
    if (lineEnd) {
      const std::string_view own(lineEnd, static_cast<size_t>(record.data() - lineEnd));
      const uint32_t code = own == "\n" ? 1 : own == "\r" ? 2 : 0;
      if (blankBefore) {
        FFileRecordText.append(FileLineEnd(code));
        lead += FileLineEnd(code).size();
      } else {
        FFileRecords.back().Break = code & 3;
      }
    } else if (blankBefore) {
      FFileRecordText.append("\r\n");
      lead += 2;
    }
    if (FFileSemicolonLines) inside = EndsInsideQuotes(record, inside, ';');
    lineEnd = inside ? record.data() + record.size() : nullptr;
    blankBefore = !HasPrintable(record);
    if (blankBefore) {
      FFileRecordText.append(record);
      lead += record.size();
      return true;
    }
    FFileRecords.push_back(TFileRecordSpan{static_cast<uint32_t>(FFileRecordText.size()),
                                           static_cast<uint32_t>(record.size()), static_cast<uint32_t>(lead)});
    FFileRecordText.append(record);
    lead = 0;
    return true;
  });
  if (blankBefore) {
    FFileRecordText.append("\r\n");
    lead += 2;
  }
  // Lines after the last record are no row's: they stay at the file's end.
  FFileEndLines.assign(FFileRecordText, FFileRecordText.size() - lead, lead);
  FFileRecordsKept = !FFileRecords.empty();
}

void TCellGridModel::KeepRemovedLines(const std::vector<char>& remove) {
  if (!FFileRecordsKept) return;
  std::string pending;
  for (size_t r = 0; r < FFileRecords.size(); ++r) {
    TFileRecordSpan& span = FFileRecords[r];
    if (!span.Kept()) continue;
    const std::string_view lines(FFileRecordText.data() + span.Offset - span.Lead, span.Lead + span.Length);
    if (r < remove.size() && remove[r]) {
      pending.append(lines).append("\r\n");
      continue;
    }
    if (pending.empty()) continue;
    // The record moves to the end of the kept text, after those lines.
    pending.append(lines);
    if (FFileRecordText.size() + pending.size() > std::numeric_limits<uint32_t>::max()) return;
    const auto start = static_cast<uint32_t>(FFileRecordText.size());
    FFileRecordText.append(pending);
    span.Lead = static_cast<uint32_t>(pending.size()) - span.Length;
    span.Offset = start + span.Lead;
    pending.clear();
  }
  // Rows left out after the last one kept: their lines stay at the end.
  FFileEndLines.insert(0, pending);
}

char TCellGridModel::SaveDelimiter(const std::string& extension) const {
  const bool csv = extension == ".csv";
  // A file saved under another kind of name takes that kind's form.
  if (extension != FFileExtension) return csv ? ',' : '\t';
  if (csv) return FFileDelimiter != '\t' ? ',' : '\t';
  return FFileChoice.QuotedBlanks && FFileRecordsKept ? ' ' : '\t';
}

void TCellGridModel::FileSaved(const std::string& extension, char delimiter) {
  FFileExtension = extension;
  if (delimiter == FFileChoice.Delimiter && FFileRecordsKept) return;
  // The file now holds the data in the program's own form: later saves
  // write that form, not the lines of the file first read.
  FFileDelimiter = delimiter;
  FFileChoice = TDelimiterChoice();
  FFileChoice.Found = true;
  FFileChoice.Delimiter = delimiter;
  FFileChoice.QuotedTabs = delimiter == '\t';
  FFileRecordText.clear();
  FFileRecords.clear();
  FFileEndLines.clear();
  FFileRecordsKept = false;
  FFileSemicolonLines = false;
  FFileTrailingFields = 0;
  FUndecodedTexts.clear();
  // The header's names as the file had them stay: the file now holds them.
}

void TCellGridModel::KeepHeaderAsShown() {
  FFileHeaderShown.clear();
  for (int col = 0; col < FColCount; ++col) {
    const int f = FileFieldOf(col);
    if (f < 0) continue;
    if (static_cast<size_t>(f) >= FFileHeaderShown.size()) FFileHeaderShown.resize(static_cast<size_t>(f) + 1);
    FFileHeaderShown[static_cast<size_t>(f)] = Text.Get(col, 0);
  }
}

std::string_view TCellGridModel::FileHeaderName(int col) const {
  const std::string_view shown = Text.Get(col, 0);
  const int f = FileFieldOf(col);
  if (f < 0 || static_cast<size_t>(f) >= FFileHeaderShown.size() || static_cast<size_t>(f) >= FFileHeaderRead.size())
    return shown;
  return shown == FFileHeaderShown[static_cast<size_t>(f)] ? std::string_view(FFileHeaderRead[static_cast<size_t>(f)])
                                                           : shown;
}

int TCellGridModel::FileFieldOf(int col) const {
  return col >= 0 && static_cast<size_t>(col) < FFileColumns.size() ? FFileColumns[static_cast<size_t>(col)] : -1;
}

int TCellGridModel::ReadFileRecord(int k, std::vector<TFileField>& fields, std::string* tail) const {
  const TDelimiterChoice& choice = FFileChoice;
  const TFileRecordSpan span = FFileRecords[static_cast<size_t>(k)];
  std::string_view record(FFileRecordText.data() + span.Offset, span.Length);
  std::string collapsed;
  if (choice.CollapseBlanks) {
    collapsed = CollapseBlanks(record);
    record = collapsed;
  }
  // Fields by their place in the record, from 0; as many as a load reads.
  const TGridRect r = RecordRect(TGridRect{0, 0, FCutColumns - 1, INT_MAX}, choice, k == 0);
  int none = 0;
  bool cut = false;
  const char* rawEnd = record.data();
  const int n = ImportLine(
      record, choice, r, none,
      [&](int col, std::string_view field, bool quoted, std::string_view raw) {
        const size_t at = static_cast<size_t>(col);
        if (at >= fields.size()) fields.resize(at + 1);
        fields[at] = TFileField{std::string(quoted ? field : TrimText(field)), quoted, std::string(raw), true};
        rawEnd = raw.data() + raw.size();
      },
      &cut);
  if (tail) {
    tail->clear();
    if (cut) tail->assign(rawEnd, static_cast<size_t>(record.data() + record.size() - rawEnd));
  }
  return n + r.Left;
}

std::vector<TCellGridModel::TFileCell> TCellGridModel::CellsOutsideFileEncoding(TGridRect rect) const {
  std::vector<TFileCell> cells;
  if (FFileEncoding != TTextFileEncoding::Windows1252) return cells;
  rect = NormaliseExportRect(rect, FColCount, FRowCount);
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    std::vector<TFileField> fields;
    bool read = false;
    for (int c = rect.Left; c <= rect.Right; ++c) {
      const std::string_view text = Text.Get(c, r);
      if (IsAscii(text)) continue;
      int unmapped = 0;
      Utf8ToWindows1252(text, &unmapped);
      if (unmapped == 0) continue;
      if (!read && HasFileRecord(r)) ReadFileRecord(r, fields);
      read = true;
      const int at = FileFieldOf(c);
      cells.push_back(
          TFileCell{c, r, at >= 0 && static_cast<size_t>(at) < fields.size() ? fields[at].Text : std::string()});
    }
  }
  return cells;
}

std::string TCellGridModel::FileEncodingQuestion(const std::string& fileName, const std::vector<TFileCell>& cells) const {
  const TFileCell& first = cells.front();
  std::string where = first.Row == 0 ? "the name of column " + std::to_string(first.Col)
                                     : "record " + std::to_string(first.Row) + " of column \"" +
                                           std::string(Text.Get(first.Col, 0)) + "\"";
  std::string text = fileName + " is written in code page 1252 (Windows Western), which cannot hold the text of " + where +
                     ": \"" + std::string(Text.Get(first.Col, first.Row)) + "\"";
  if (cells.size() > 1)
    text += " (and " + std::to_string(cells.size() - 1) + (cells.size() == 2 ? " more cell)" : " more cells)");
  text += ".\rYes: save the file as UTF-8, marked so that other programs read it so. Every text in it keeps its "
          "characters, but those outside ASCII change their bytes.\r"
          "No: keep code page 1252 and leave " +
          std::string(cells.size() == 1 ? "that cell" : "those cells") +
          " out: the file keeps what it held there, and so does the grid.\r"
          "Cancel: save nothing.";
  return text;
}

void TCellGridModel::AppendShapedRow(std::string& out, char delimiter, const TGridRect& rect, int row,
                                     const TShapeColumns& columns) const {
  const TDelimiterChoice& choice = FFileChoice;
  std::vector<TFileField> fields;
  std::string tail;
  int end = 0;
  const bool own = HasFileRecord(row);
  const std::vector<int>& columnOf = columns.ColumnOf;
  auto readAt = [&](int f) -> const TFileField* {
    return f >= 0 && static_cast<size_t>(f) < fields.size() && fields[f].Present ? &fields[f] : nullptr;
  };
  // A cell is untouched while it holds its field's text as read (a quoted
  // field with the blanks its quotes hold: "  x  " changed to "x" is a
  // change). A name of the header is untouched too while it is the one
  // the load's review gave it (equal names numbered apart).
  auto untouched = [&](std::string_view cell, const TFileField* read, int f) {
    const std::string_view text = read ? std::string_view(read->Text) : std::string_view();
    if (cell == text) return true;
    return row == 0 && f >= 0 && static_cast<size_t>(f) < FFileHeaderShown.size() && cell == FFileHeaderShown[f];
  };
  // Whether a column the file did not have holds a text in this row.
  bool newText = false;
  for (const int c : columns.NewColumns)
    if (!TrimText(Text.Get(c, row)).empty()) {
      newText = true;
      break;
    }
  if (own) {
    end = ReadFileRecord(row, fields, &tail);
    // A row whose cells are those its record gave, and which has every
    // field the new columns take, is written as it was; so is one that was
    // already shorter than the file's longest record: its readers fill its
    // missing fields as empty ones, so empty fields written for the new
    // columns would read the same and only rewrite a line nobody touched.
    bool same = !newText && (end >= columns.Width || end < FFileWidestRecord);
    for (int c = rect.Left; c <= rect.Right && same; ++c) {
      const int f = FileFieldOf(c);
      if (f >= 0) same = untouched(Text.Get(c, row), readAt(f), f);
    }
    if (same) {
      const TFileRecordSpan span = FFileRecords[static_cast<size_t>(row)];
      out.append(FFileRecordText, span.Offset, span.Length);
      return;
    }
  } else if (row > 0) {
    // A row added: as the nearest data record above it.
    int above = std::min(row, static_cast<int>(FFileRecords.size())) - 1;
    while (above > 0 && !HasFileRecord(above)) --above;
    if (above > 0) end = ReadFileRecord(above, fields, nullptr);
  }
  if (choice.OneField) {
    const std::string_view text = Text.Get(rect.Left, row);
    if (choice.Verbatim) {
      if (HasPrintable(text)) out += text;
      else out += "\"\"";
      return;
    }
    // The header is quoted when a blank or a comma would make it several
    // fields; a line is written as it stands when it reads back so (in a
    // .csv, other programs' quoting aside, except in a file of semicolons,
    // whose decimal commas its readers take as they stand).
    const bool quote = row == 0 && text.find_first_of(" ,") != std::string_view::npos;
    const bool semicolons = Text.Get(rect.Left, 0).find(';') != std::string_view::npos;
    const bool rfc4180 = delimiter == ',' && !semicolons;
    // A line of a file of semicolons is written as the user sees it, as its
    // neighbours are, whenever it reads back so: its readers split it at
    // its semicolons, and quotes would make it one field.
    auto bareLine = [&] {
      return row > 0 && semicolons && HasPrintable(text) && TrimText(text).size() == text.size() && !text.starts_with('"') &&
             text.find_first_of("\t\r\n") == std::string_view::npos;
    };
    if ((!quote && IsBareField(text, rfc4180)) || bareLine())
      out += text;
    else if (delimiter == ',')
      AppendCommaField(out, text, quote || !HasPrintable(text));
    else
      AppendTabField(out, text, quote || !HasPrintable(text));
    return;
  }
  // The fields in the record's order: each one the user did not change as
  // it was read (its blanks, its quotes), a changed one as its cell's text
  // quoted as its record quoted it or as the text needs, the columns the
  // file did not have among them at the fields they take; every record as
  // far as the last of those.
  for (int f = 0; f < static_cast<int>(columnOf.size()); ++f)
    if (columnOf[f] >= 0 && !TrimText(Text.Get(columnOf[f], row)).empty()) end = std::max(end, f + 1);
  end = std::max(end, columns.Width);
  // The header of R's row names leaves their column out while it has no name.
  const bool skipFirst = row == 0 && choice.RowNames && !readAt(0) && end > 1 &&
                         (columnOf.empty() || columnOf[0] < 0 || TrimText(Text.Get(columnOf[0], 0)).empty());
  const int start = skipFirst ? 1 : 0;
  const size_t lineStart = out.size();
  auto format = [&](std::string_view text, bool quote) {
    if (delimiter == ',')
      AppendCommaField(out, text, quote);
    else if (delimiter == ' ')
      AppendBlankField(out, text, quote);
    else
      AppendTabField(out, text, quote);
  };
  auto append = [&](bool quoteFirst) {
    bool first = true;
    auto next = [&] {
      if (!first) out += delimiter;
      const bool quote = quoteFirst && first;
      first = false;
      return quote;
    };
    for (int f = start; f < end; ++f) {
      const bool quote = next();
      const TFileField* read = readAt(f);
      const int c = f < static_cast<int>(columnOf.size()) ? columnOf[f] : -1;
      const std::string_view text = c >= 0 ? Text.Get(c, row) : std::string_view();
      if (own && read && !quote && (c < 0 || untouched(text, read, f)))
        out += read->Raw;
      else
        format(text, quote || (read && read->Quoted));
    }
    if (own) out += tail;
  };
  append(false);
  // A line without a printable character would be skipped when read.
  if (!HasPrintable(std::string_view(out).substr(lineStart))) {
    out.resize(lineStart);
    append(true);
  }
}

void TCellGridModel::KeepUndecodedTexts(TTextLines& lines, const TDelimiterChoice& choice) {
  if (lines.Undecoded.empty() || lines.Count() == 0 || !choice.Found) return;
  // The bytes as they were fall into the same lines and fields as the text
  // read from them (line ends, delimiters and quotes are ASCII, which the
  // decoding keeps), so a second import of them meets every cell again.
  TTextLines bytes(std::move(lines.Undecoded));
  lines.Undecoded.clear();
  if (bytes.Count() != lines.Count()) return;
  std::unordered_map<std::string, bool> ambiguous;
  ImportLinesT(bytes, choice, NormaliseImportRect(TGridRect{-1, -1, -1, -1}, FFixedCols),
               [this, &ambiguous](int col, int row, std::string_view field, bool) {
                 if (IsAscii(field)) return;
                 const std::string_view text = Text.Get(col, row);
                 const auto [at, added] = FUndecodedTexts.try_emplace(std::string(text), field);
                 // The same text read from valid UTF-8 in one cell and from
                 // other bytes in another: which bytes a save should write
                 // is unknown, so it is written as UTF-8.
                 if (!added && at->second != field) ambiguous[at->first] = true;
               });
  for (auto it = FUndecodedTexts.begin(); it != FUndecodedTexts.end();)
    it = it->first == it->second || ambiguous.count(it->first) ? FUndecodedTexts.erase(it) : std::next(it);
}

void TCellGridModel::ExportToStream(TStream& stream, char delimiter, TGridRect rect, bool forClipboard) const {
  rect = NormaliseExportRect(rect, FColCount, FRowCount);
  std::string out;
  // Written in blocks so a large grid never needs the whole text at once.
  constexpr size_t BlockBytes = 1 << 20;
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    for (int c = rect.Left; c <= rect.Right; ++c) {
      if (c > rect.Left) out += delimiter;
      if (delimiter == ',')
        AppendCommaField(out, Text.Get(c, r));
      else if (forClipboard && delimiter == '\t')
        AppendClipboardField(out, Text.Get(c, r));
      else
        AppendField(out, Text.Get(c, r));
    }
    out += "\r\n";
    if (out.size() >= BlockBytes) {
      stream.WriteString(out);
      out.clear();
    }
  }
  if (!out.empty()) stream.WriteString(out);
}

std::string TCellGridModel::ExportDataFile(char delimiter, TGridRect rect) const {
  rect = NormaliseExportRect(rect, FColCount, FRowCount);
  const char fileDelimiter = FFileChoice.Delimiter;
  // A file of one column whose lines hold semicolons (read a line to a
  // field): columns added follow each line after a semicolon, as the
  // program that wrote it separates its fields.
  const bool semicolonLines = FFileRecordsKept && FFileChoice.OneField && rect.Left < rect.Right &&
                              FileFieldOf(rect.Left) == 0 && HasFileRecord(0) &&
                              std::string_view(FFileRecordText.data() + FFileRecords[0].Offset, FFileRecords[0].Length)
                                      .find(';') != std::string_view::npos;
  if (FFileRecordsKept && rect.Left == FFixedCols && rect.Left <= rect.Right && delimiter == fileDelimiter &&
      (!FFileChoice.OneField || rect.Left == rect.Right || semicolonLines)) {
    // The grid column that shows each field of the records (-1: none in
    // rect, as a column the load's review dropped for being empty); the
    // columns the file did not have (a paste past its last one), of which
    // those up to the last with any text are written.
    TShapeColumns columns;
    int written = 0;
    for (int c = rect.Left; c <= rect.Right; ++c) {
      const int f = semicolonLines ? (c == rect.Left ? 0 : -1) : FileFieldOf(c);
      if (f >= 0) {
        if (f >= static_cast<int>(columns.ColumnOf.size())) columns.ColumnOf.resize(static_cast<size_t>(f) + 1, -1);
        columns.ColumnOf[static_cast<size_t>(f)] = c;
        continue;
      }
      columns.NewColumns.push_back(c);
      for (int r = rect.Top; r <= rect.Bottom; ++r)
        if (!TrimText(Text.Get(c, r)).empty()) {
          written = static_cast<int>(columns.NewColumns.size());
          break;
        }
    }
    columns.NewColumns.resize(static_cast<size_t>(written));
    // They take the fields after the last one that any record has a text
    // in or a column shows, in the grid's order, and every record gets
    // them: a value stands under the name the header gives its field
    // whatever fields its record had.
    if (written > 0 && !semicolonLines) {
      const int first = std::max(FFileTextFields, static_cast<int>(columns.ColumnOf.size()));
      columns.ColumnOf.resize(static_cast<size_t>(first + written), -1);
      for (int i = 0; i < written; ++i) columns.ColumnOf[static_cast<size_t>(first + i)] = columns.NewColumns[i];
      columns.Width = first + written;
    }
    const TGridRect lineRect{rect.Left, rect.Top, rect.Left, rect.Bottom};
    std::string out;
    // Inside a quote that a reader of the semicolons sees open, a line
    // end the file had there is written as it was.
    bool inside = false;
    for (int r = rect.Top; r <= rect.Bottom; ++r) {
      JobCheckpoint();  // a save's window repaints as it goes
      if (HasFileRecord(r)) {
        const TFileRecordSpan span = FFileRecords[static_cast<size_t>(r)];
        out.append(FFileRecordText, span.Offset - span.Lead, span.Lead);
      }
      const size_t lineStart = out.size();
      if (semicolonLines) {
        AppendShapedRow(out, delimiter, lineRect, r, TShapeColumns{});
        for (const int c : columns.NewColumns) {
          out += ';';
          AppendSemicolonLineField(out, Text.Get(c, r));
        }
      } else {
        AppendShapedRow(out, delimiter, rect, r, columns);
      }
      if (FFileSemicolonLines) inside = EndsInsideQuotes(std::string_view(out).substr(lineStart), inside, ';');
      out += FileLineEnd(inside && HasFileRecord(r) ? FFileRecords[static_cast<size_t>(r)].Break : 0);
    }
    // The lines after the last record, with the last row.
    if (rect.Bottom + 1 >= DataRowCount()) out += FFileEndLines;
    return out;
  }
  // The header's names as the file had them (FileHeaderName).
  auto cellText = [this](int c, int r) {
    std::string_view text = r == 0 ? FileHeaderName(c) : Text.Get(c, r);
    if (!FUndecodedTexts.empty() && !IsAscii(text))
      if (const auto at = FUndecodedTexts.find(std::string(text)); at != FUndecodedTexts.end()) text = at->second;
    return text;
  };
  // One column: a header of one field has the file read back a line to a
  // field. Its cells are written as they are when each reads back so (a
  // file of one name per line stays as it was), otherwise each as a field
  // of the file's kind, the header quoted when it holds a blank or a comma,
  // which would make it several fields.
  const int trailing = FFileTrailingFields;
  const bool oneColumn = rect.Left == rect.Right && trailing == 0;
  bool bare = false;
  if (oneColumn) {
    // A comma in the header would have the file read comma-separated. A
    // .csv's commas and quotes are quoted, as other programs read them,
    // except in a file of semicolons (its header holds one), whose lines
    // of decimal commas stay as that file's readers take them.
    const std::string_view head = rect.Top > rect.Bottom ? std::string_view() : cellText(rect.Left, rect.Top);
    bare = head.find(',') == std::string_view::npos;
    const bool rfc4180 = delimiter == ',' && head.find(';') == std::string_view::npos;
    for (int r = rect.Top; r <= rect.Bottom && bare; ++r) bare = IsBareField(cellText(rect.Left, r), rfc4180);
  }
  std::string out;
  auto appendRow = [&](int r, bool quoteFirst) {
    for (int c = rect.Left; c <= rect.Right; ++c) {
      if (c > rect.Left) out += delimiter;
      const std::string_view text = cellText(c, r);
      const bool quote = (quoteFirst && c == rect.Left) ||
                         (oneColumn && r == rect.Top && text.find_first_of(" ,") != std::string_view::npos);
      if (bare)
        out += text;
      else if (delimiter == ',')
        AppendCommaField(out, text, quote);
      else
        AppendTabField(out, text, quote);
    }
    out.append(static_cast<size_t>(trailing), delimiter);
  };
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    JobCheckpoint();
    const size_t start = out.size();
    appendRow(r, false);
    // A line without a printable character (empty or non-ASCII cells) would
    // be skipped as blank, and every row below it would move up: its first
    // field is quoted.
    if (!bare && !HasPrintable(std::string_view(out).substr(start))) {
      out.resize(start);
      appendRow(r, true);
    }
    out += "\r\n";
  }
  return out;
}

std::unique_ptr<TMemoryStream> TCellGridModel::ExportToStream(char delimiter, TGridRect rect,
                                                              bool forClipboard) const {
  auto stream = std::make_unique<TMemoryStream>();
  ExportToStream(*stream, delimiter, rect, forClipboard);
  return stream;
}

void TCellGridModel::RowsToStrings(TStringList& list, TGridRect rect) const {
  rect = NormaliseExportRect(rect, FColCount, FRowCount);
  std::string line;
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    line.clear();
    for (int c = rect.Left; c <= rect.Right; ++c) {
      if (c > rect.Left) line += '\t';
      AppendField(line, Text.Get(c, r));
    }
    list.Add(line);
  }
}

std::unique_ptr<TStringList> TCellGridModel::RowsToStrings(TGridRect rect) const {
  auto list = std::make_unique<TStringList>();
  RowsToStrings(*list, rect);
  return list;
}

void TCellGridModel::SaveToFile(const std::string& fileName) const {
  WriteFileBytes(fileName, ExportToStream('\t', TGridRect{-1, -1, -1, -1})->DataString());
}
