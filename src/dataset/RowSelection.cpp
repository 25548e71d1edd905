#include "RowSelection.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "CellValues.h"
#include "Checks.h"
#include "JobControl.h"
#include "SomData.h"
#include "StringList.h"
#include "TextUtils.h"

namespace {
// A job's window repaints and hears its Cancel between rows of a large
// data set (JobControl.h); a checkpoint per row would cost more than the row.
inline void RowCheckpoint(size_t row) {
  if ((row & 0x3FFF) == 0) JobCheckpoint();
}
}  // namespace

namespace {
char Fold(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Length of the set starting at pattern[p] == '[' up to and including its
// "]"; 0 when it is never closed.
size_t SetLength(std::string_view pattern, size_t p) {
  size_t q = p + 1;
  if (q < pattern.size() && pattern[q] == '!') ++q;
  if (q < pattern.size() && pattern[q] == ']') ++q;  // a leading "]" is a member
  while (q < pattern.size() && pattern[q] != ']') ++q;
  return q < pattern.size() ? q - p + 1 : 0;
}

bool InSet(char c, std::string_view set) {
  // set is the text between "[" and "]".
  bool negate = false;
  size_t i = 0;
  if (i < set.size() && set[i] == '!') {
    negate = true;
    ++i;
  }
  const char f = Fold(c);
  bool found = false;
  for (; i < set.size(); ++i) {
    if (i + 2 < set.size() && set[i + 1] == '-') {
      const char lo = Fold(set[i]), hi = Fold(set[i + 2]);
      if ((f >= lo && f <= hi) || (c >= set[i] && c <= set[i + 2])) found = true;
      i += 2;
    } else if (Fold(set[i]) == f) {
      found = true;
    }
  }
  return found != negate;
}

// Matches one pattern element at pattern[p] against c; advance is the
// element's length.
bool MatchOne(std::string_view pattern, size_t p, char c, size_t& advance) {
  if (pattern[p] == '?') {
    advance = 1;
    return true;
  }
  if (pattern[p] == '[') {
    const size_t len = SetLength(pattern, p);
    if (len > 0) {
      advance = len;
      return InSet(c, pattern.substr(p + 1, len - 2));
    }
  }
  advance = 1;
  return Fold(pattern[p]) == Fold(c);
}

// The order of two texts as the filter's "=" reads them: letters without
// regard to case, character by character (UTF-8 bytes sort as their
// characters do); a text before every longer one it begins.
int CompareTextsWithoutCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Whether the cell has a value for its column: a number (signs allowed) in
// a numeric column, a non-blank cell in a date column, anything in a text
// column. scratch saves an allocation per cell.
bool HasValue(const TColumnKinds& kinds, int column, std::string_view text, std::string& scratch) {
  if (ColumnIs(kinds.NumericColumns, column)) {
    scratch.assign(text);
    return IsCensoredNumber(scratch);
  }
  if (ColumnIs(kinds.DateColumns, column)) return !TrimCell(text).empty();
  return true;
}
}  // namespace

bool ColumnIs(const TDynamicBooleanArray& kind, int column) {
  return column >= 0 && column < kind.Length() && kind[column];
}

bool MatchesWildcard(std::string_view text, std::string_view pattern) {
  // Greedy matching that backtracks to the last "*" seen.
  size_t t = 0, p = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    size_t advance = 1;
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
    } else if (p < pattern.size() && MatchOne(pattern, p, text[t], advance)) {
      p += advance;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool FilterColumnIsNumeric(const TColumnKinds& kinds, int column) {
  // The record column counts as a date column for the review, but its cells
  // are record numbers: compared as dates, no condition on it passed a row.
  return column == 0 || ColumnIs(kinds.NumericColumns, column);
}

bool NumericFilterValueValid(const std::string& value) {
  return HasWildcard(value) || IsCensoredNumber(value);
}

TRowFilter::TRowFilter(const TDataCells& cells, const TColumnKinds& kinds, const TFilterSettings& settings)
    : Cells(cells), Kinds(kinds), Joiner(Trim(settings.Joiner)), Active(settings.Active) {
  auto prepare = [&](const TFilterCondition& c, bool used) {
    TPrepared p;
    p.Used = used && c.Column >= 0;
    p.Column = c.Column;
    p.Op = Trim(c.Comparison);
    p.Value = c.Value;
    p.Wildcard = HasWildcard(c.Value);
    p.Date = c.Date;
    // The value is read once, so a value with both signs reports once.
    if (p.Used && FilterColumnIsNumeric(Kinds, c.Column) && !p.Wildcard && IsCensoredNumber(c.Value)) {
      p.ValueIsNumber = true;
      p.Number = CensoredValue(c.Value);
    }
    return p;
  };
  First = prepare(settings.First, settings.First.Enabled);
  Second = prepare(settings.Second, !Joiner.empty());
}

bool TRowFilter::Holds(const TPrepared& c, int row) const {
  if (!c.Used) return true;
  const std::string cell(Cells.Cell(c.Column, row));
  if (FilterColumnIsNumeric(Kinds, c.Column)) {
    if (!IsCensoredNumber(cell)) return false;
    if (c.Wildcard) return MatchesWildcard(cell, c.Value);
    if (!c.ValueIsNumber) return false;
    return CompareValues(c.Op, CensoredValue(cell), c.Number);
  }
  if (ColumnIs(Kinds.TextColumns, c.Column)) {
    if (c.Op == "=") return MatchesWildcard(cell, c.Value);
    if (c.Op == "<>") return !MatchesWildcard(cell, c.Value);
    // The other comparisons order the texts (they all held, so "Site <=
    // S030" kept every row). A blank cell has no text to order: it fails,
    // as a blank number or date does.
    if (TrimCell(cell).empty()) return false;
    return CompareValues(c.Op, CompareTextsWithoutCase(cell, c.Value), 0);
  }
  if (ColumnIs(Kinds.DateColumns, c.Column)) {
    // A cell without a date (blank, or a number the review passed over)
    // fails every comparison, as a blank number does: read as day 0 it
    // came before every date.
    const double date = ParseDateCell(cell);
    return date != 0 && CompareValues(c.Op, date, c.Date);
  }
  return true;
}

bool TRowFilter::RowPasses(int row) const {
  if (!Active) return true;
  if (Joiner.empty()) return Holds(First, row);
  if (Joiner == "and") return Holds(First, row) && Holds(Second, row);
  if (Joiner == "or") return Holds(First, row) || Holds(Second, row);
  return true;
}

TDynamicIntegerArray FilterRows(const TDataCells& cells, const TColumnKinds& kinds,
                                const TFilterSettings& settings, const TDynamicIntegerArray& previous) {
  const TRowFilter filter(cells, kinds, settings);
  std::vector<int32_t> rows;
  if (settings.Active && settings.RetainPrevious && !previous.Empty()) {
    for (int32_t r : previous)
      if (filter.RowPasses(r)) rows.push_back(r);
  } else {
    rows.reserve(std::max(cells.RowCount() - 1, 0));
    for (int r = 1; r < cells.RowCount(); ++r)
      if (filter.RowPasses(r)) rows.push_back(r);
  }
  return TDynamicIntegerArray::FromVector(rows);
}

TDynamicIntegerArray CompleteRows(const TDataCells& cells, const TColumnKinds& kinds,
                                  const TDynamicIntegerArray& filtered, const TDynamicIntegerArray& columns,
                                  bool dropMissing, int& missingCount) {
  missingCount = 0;
  std::vector<int32_t> rows;
  rows.reserve(filtered.Length());
  std::string scratch;
  for (int32_t r : filtered) {
    RowCheckpoint(rows.size() + static_cast<size_t>(missingCount));
    bool missing = false;
    if (dropMissing)
      missing = std::any_of(columns.begin(), columns.end(),
                            [&](int32_t c) { return !HasValue(kinds, c, cells.Cell(c, r), scratch); });
    if (missing)
      ++missingCount;
    else
      rows.push_back(r);
  }
  return TDynamicIntegerArray::FromVector(rows);
}

TDynamicIntegerArray RowsWithValue(const TDataCells& cells, const TColumnKinds& kinds,
                                   const TDynamicIntegerArray& rows, int column) {
  std::vector<int32_t> selected;
  std::string scratch;
  for (int32_t r : rows)
    if (HasValue(kinds, column, cells.Cell(column, r), scratch)) selected.push_back(r);
  return TDynamicIntegerArray::FromVector(selected);
}

int DistinctColumnValues(const TDataCells& cells, const TColumnKinds& kinds, TDynamicStringArray& values,
                         int column, bool sorted, const TDynamicIntegerArray& rows) {
  values = TDynamicStringArray();
  if (ColumnIs(kinds.DateColumns, column) || rows.Empty()) {
    values = TDynamicStringArray{std::string()};
    return 1;
  }
  const bool numeric = ColumnIs(kinds.NumericColumns, column);
  struct TItem {
    double Number = 0;
    std::string Text;
  };
  std::vector<TItem> items;
  items.reserve(rows.Length());
  for (int32_t r : rows) {
    RowCheckpoint(items.size());
    TItem item;
    item.Text = std::string(cells.Cell(column, r));
    // Only rows with a value reach here; anything else counts as 0 rather than failing.
    if (numeric) item.Number = IsCensoredNumber(item.Text) ? CensoredValue(item.Text) : 0;
    items.push_back(std::move(item));
  }
  // A stable sort keeps equal values in row order, as an exchange sort does.
  if (sorted)
    std::stable_sort(items.begin(), items.end(), [numeric](const TItem& a, const TItem& b) {
      return numeric ? a.Number < b.Number : a.Text < b.Text;
    });

  std::vector<std::string> out{items[0].Text};
  // The values taken so far, folded: a value is known when one of them is
  // the same text without regard to case.
  std::unordered_set<std::string> folded{FoldCase(items[0].Text)};
  for (size_t p = 1; p < items.size(); ++p) {
    const bool differs = numeric ? items[p].Number != items[p - 1].Number : items[p].Text != items[p - 1].Text;
    if ((sorted && differs) || !folded.count(FoldCase(items[p].Text))) {
      out.push_back(items[p].Text);
      folded.insert(FoldCase(items[p].Text));
    }
  }
  values = TDynamicStringArray::FromVector(out);
  return static_cast<int>(out.size());
}

void DistinctGroupValues(const TDataCells& cells, TStringList& list, const TDynamicIntegerArray& rows, int column) {
  list.Clear();
  std::unordered_set<std::string> seen;
  for (int32_t r : rows) {
    const std::string_view text = cells.Cell(column, r);
    if (seen.emplace(text).second) list.Add(std::string(text));
  }
}

bool ListsAreDisjoint(const TStringList& list, const TStringList& items) {
  for (int i = 0; i < items.Count(); ++i) {
    const auto* index = dynamic_cast<const TInteger*>(items.Objects(i));
    if (index && !NotListed(items[i], index->Value, list)) return false;
  }
  return true;
}

void BuildMatrix(const TMatrixSource& source, int transformCode, const TDynamicIntegerArray& columns,
                 std::unique_ptr<TSomData>& data, std::unique_ptr<TTransformdata>& transform,
                 const TDynamicIntegerArray& rows, bool blanksAsMissing) {
  data = std::make_unique<TSomData>();
  data->NObs = rows.Length();
  data->NVar = columns.Length();
  data->SetVarCount(data->NVar);
  std::string cell;
  for (int i = 0; i < data->NObs; ++i) {
    RowCheckpoint(static_cast<size_t>(i));
    const TDynamicDoubleArray& row = data->Data[i];
    for (int j = 0; j < data->NVar; ++j) {
      const int c = columns[j];
      const std::string_view text = source.Cells.Cell(c, rows[i]);
      if (blanksAsMissing && TrimCell(text).empty()) {
        row[j] = MissingValue;
        continue;
      }
      cell.assign(text);
      if (ColumnIs(source.Kinds.NumericColumns, c))
        row[j] = CensoredValue(cell);
      else if (ColumnIs(source.Kinds.DateColumns, c))
        row[j] = ParseDateCell(cell);
    }
  }
  if (transformCode != 0) {
    if (!transform) transform = std::make_unique<TTransformdata>();
    TransformSomData(source.Kinds.DateColumns, source.SelectedColumns, source.ColumnNames, *data, data->NVar,
                     transformCode, *transform);
  } else {
    transform.reset();
  }
}
