// Delimited text import and export of the grid.
#include <climits>
#include <cmath>

#include "CellGridModel.h"
#include "DelimitedText.h"
#include "ProgressHook.h"
#include "Streams.h"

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
// right of rect are dropped. set(col, field, quoted) writes one cell; row
// advances. Comma-separated fields may be quoted (ReadCommaField).
template <class SetField>
static void ImportLine(std::string_view line, char delimiter, const TGridRect& rect, int& row,
                       SetField&& set) {
  size_t pos = 0;
  std::string scratch;
  for (int col = rect.Left; col <= rect.Right && pos < line.size(); ++col) {
    if (delimiter == ',') {
      const TCsvField field = ReadCommaField(line, pos, scratch);
      set(col, field.Text, field.Quoted);
      pos = field.Next;
      continue;
    }
    size_t end = line.find(delimiter, pos);
    if (end == std::string_view::npos) end = line.size();
    set(col, line.substr(pos, end - pos), false);
    pos = end + 1;
  }
  ++row;
}

template <class Lines, class Store>
void TCellGridModel::ImportLinesT(Lines& lines, char delimiter, bool collapse, TGridRect rect,
                                  Store&& store) {
  TImportProgress progress(lines.Count());
  int row = rect.Top;
  std::string collapsed;
  for (int k = 0; k < lines.Count() && row <= rect.Bottom; ++k) {
    progress.Step(k);
    std::string_view line = lines.Line(k);
    // A quoted comma-separated field may hold line ends: the record then
    // takes in the lines up to the one that closes the quote.
    if (delimiter == ',' && EndsInsideQuotes(line)) {
      const int first = k;
      bool inside = true;
      while (inside && k + 1 < lines.Count()) inside = EndsInsideQuotes(lines.Line(++k), true);
      line = lines.Join(first, k, collapsed);
    }
    if (!HasPrintable(line)) continue;
    if (collapse) {
      collapsed = CollapseBlanks(line);
      line = collapsed;
    }
    if (row >= FRowCount) SetRowCount(FRowCount + 1);
    ImportLine(line, delimiter, rect, row, [&](int col, std::string_view field, bool quoted) {
      if (col >= FColCount) SetColCount(col + 1);
      if (FRespectEditable && !CellEditable(col, row)) return;
      store(col, row, quoted ? field : TrimText(field), quoted);
    });
  }
}

void TCellGridModel::ImportStrings(TStringList& lines, char delimiter, TGridRect rect) {
  if (lines.Count() == 0) return;
  rect = NormaliseImportRect(rect, FFixedCols);
  // Detection has already collapsed the blanks of the list when it chose them.
  if (!DetectDelimiter(lines, delimiter)) return;
  BeginUpdate();
  TStringListLines view{lines};
  ImportLinesT(view, delimiter, false, rect,
               [this](int col, int row, std::string_view text, bool) { Text.Set(col, row, text); });
  EndUpdate();
}

char TCellGridModel::ImportLines(TTextLines& lines, char delimiter, TGridRect rect) {
  if (lines.Count() == 0) return delimiter;
  rect = NormaliseImportRect(rect, FFixedCols);
  const TDelimiterChoice choice = ChooseDelimiter(lines, delimiter);
  if (!choice.Found) return delimiter;
  BeginUpdate();
  Text.BeginBulk();
  try {
    if (choice.CollapseBlanks) {
      ImportLinesT(lines, choice.Delimiter, true, rect,
                   [this](int col, int row, std::string_view text, bool) { Text.Set(col, row, text); });
    } else {
      // Every field is then a slice of the text: the buffer moves into the
      // cell store and the cells point into it, nothing is copied.
      const uint64_t base = Text.Adopt(lines.TakeBuffer());
      const char* const data = Text.DataAt(base);
      lines.Rebase(data);
      // Each column gets room for every line once, instead of regrowing.
      std::vector<bool> reserved;
      const int rowsAtMost = rect.Top + lines.Count();
      ImportLinesT(lines, choice.Delimiter, false, rect,
                   [&, this, data, base](int col, int row, std::string_view text, bool copied) {
                     if (col >= static_cast<int>(reserved.size())) reserved.resize(col + 1);
                     if (!reserved[col]) {
                       reserved[col] = true;
                       Text.ReserveRows(col, rowsAtMost);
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
  return choice.Delimiter;
}

void TCellGridModel::LoadFromFile(const std::string& fileName) {
  TProgressJob job("Reading data file " + fileName);
  TTextLines lines = TTextLines::FromFileBytes(ReadFileBytes(fileName));
  LoadLines(lines);
}

void TCellGridModel::LoadLines(TTextLines& lines) {
  FFileEncoding = lines.Encoding;
  FFileDelimiter = ImportLines(lines, '\t', TGridRect{-1, -1, -1, -1});
}

void TCellGridModel::ExportToStream(TStream& stream, char delimiter, TGridRect rect) const {
  rect = NormaliseExportRect(rect, FColCount, FRowCount);
  std::string out;
  // Written in blocks so a large grid never needs the whole text at once.
  constexpr size_t BlockBytes = 1 << 20;
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    for (int c = rect.Left; c <= rect.Right; ++c) {
      if (c > rect.Left) out += delimiter;
      if (delimiter == ',')
        AppendCommaField(out, Text.Get(c, r));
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

std::unique_ptr<TMemoryStream> TCellGridModel::ExportToStream(char delimiter, TGridRect rect) const {
  auto stream = std::make_unique<TMemoryStream>();
  ExportToStream(*stream, delimiter, rect);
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
  TFileStream file(fileName, TFileStream::fmCreate);
  ExportToStream(file, '\t', TGridRect{-1, -1, -1, -1});
}
