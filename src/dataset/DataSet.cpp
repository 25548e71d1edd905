#include "DataSet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <unordered_map>
#include <unistd.h>

#include "CellValues.h"
#include "Exceptions.h"
#include "StringList.h"

std::string_view TrimCell(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

std::string_view DataValue(std::string_view cell) {
  const std::string_view t = TrimCell(cell);
  if (t.size() == 2 && (t[0] == 'N' || t[0] == 'n') && (t[1] == 'A' || t[1] == 'a')) return {};
  return cell;
}

std::string StripHeaderSuffix(const std::string& header) {
  if (header.empty() || header.back() != ')') return header;
  const std::string t = header.substr(0, header.size() - 1);
  const size_t open = t.rfind('(');
  if (open == std::string::npos) return header;
  // Positions counted from 1: the bracket at p >= length(T) - 2 keeps the
  // first p - 1 characters.
  const size_t p = open + 1;
  if (p + 2 < t.size()) return header;
  return t.substr(0, p - 1);
}

void NumberEqualHeaders(std::vector<std::string>& headers) {
  // Column c numbers the later columns that equal it as they stand once
  // the columns before c have numbered theirs, so a column's suffixes come
  // from earlier columns in increasing order. Each column is finished in
  // turn: while an earlier finished column carries its present name, it
  // takes that column's next number; the earliest such column beyond the
  // last one that numbered it comes first. Columns by name keep their
  // indices in increasing order, so that is a binary search.
  const int n = static_cast<int>(headers.size());
  std::unordered_map<std::string, std::vector<int>> byName;
  std::vector<int> given(n, 1);  // the last number column c handed out
  for (int d = 1; d < n; ++d) {
    std::string& name = headers[d];
    int after = 0;
    for (;;) {
      const auto found = byName.find(name);
      if (found == byName.end()) break;
      const std::vector<int>& columns = found->second;
      const auto next = std::upper_bound(columns.begin(), columns.end(), after);
      if (next == columns.end()) break;
      after = *next;
      name += "(" + std::to_string(++given[after]) + ")";
    }
    byName[name].push_back(d);
  }
}

bool ColumnIsEmpty(const TDataCells& cells, int col) {
  for (int r = 0; r < cells.RowCount(); ++r)
    if (!cells.Cell(col, r).empty()) return false;
  return true;
}

bool RowIsBlank(const TDataCells& cells, int row) {
  for (int c = 1; c < cells.ColCount(); ++c)
    if (!cells.Cell(c, row).empty()) return false;
  return true;
}

void ReviewColumns(const TDataCells& cells, TColumnKinds& kinds, const std::function<void(int)>& progress) {
  const int cols = cells.ColCount();
  const int rows = cells.RowCount();
  // Fresh arrays: the previous review's arrays may be shared with callers.
  kinds.NumericColumns = TDynamicBooleanArray(cols);
  kinds.DateColumns = TDynamicBooleanArray(cols);
  kinds.TextColumns = TDynamicBooleanArray(cols);
  kinds.NumericMin = TDynamicDoubleArray(cols);
  kinds.NumericMax = TDynamicDoubleArray(cols);
  kinds.DateMin = TDynamicDoubleArray(cols);
  kinds.DateMax = TDynamicDoubleArray(cols);
  std::vector<bool> seen(std::max(cols, 0), false);  // a non-blank cell was met
  if (cols > 0) kinds.DateColumns[0] = true;
  for (int c = 1; c < cols; ++c) {
    kinds.NumericColumns[c] = true;
    kinds.NumericMin[c] = 1e30;
    kinds.NumericMax[c] = -1e30;
    kinds.DateMin[c] = 1e30;
    kinds.DateMax[c] = -1e30;
  }
  // Date columns repeat their dates: each text is parsed once (the
  // settings that parsing reads do not change during a review).
  std::unordered_map<std::string, double> parsed;
  constexpr size_t kMaxRemembered = 200000;  // bounds the memory of unique dates
  auto parseDate = [&](const std::string& text) {
    if (auto it = parsed.find(text); it != parsed.end()) return it->second;
    const double d = ParseDateCell(text);
    if (parsed.size() < kMaxRemembered) parsed.emplace(text, d);
    return d;
  };

  int shownPercent = -1;
  std::string s;
  for (int r = 1; r < rows; ++r) {
    if (progress) {
      const int percent = static_cast<int>(static_cast<double>(r) / rows * 100 + 0.5);
      if (percent != shownPercent) progress(shownPercent = percent);
    }
    for (int c = 1; c < cols; ++c) {
      const std::string_view cell = cells.Cell(c, r);
      if (TrimCell(cell).empty()) continue;
      s.assign(cell);
      // Without a detection-limit sign one conversion tells both whether
      // the cell is a number and its value.
      double v = 0;
      bool number = false;
      if (s.find_first_of("<>") == std::string::npos) {
        bool failed = true;
        TryStrToNumber(s, v, failed);
        number = !failed;
      } else if (IsCensoredNumber(s)) {
        number = true;
        if (kinds.NumericColumns[c]) v = CensoredValue(s);
      }
      const bool first = !seen[c];
      seen[c] = true;
      if (number) {
        // A number in a column that is no longer numeric changes nothing.
        if (kinds.NumericColumns[c]) {
          kinds.NumericMin[c] = std::min(v, kinds.NumericMin[c]);
          kinds.NumericMax[c] = std::max(v, kinds.NumericMax[c]);
        }
        continue;
      }
      // Any other cell ends a numeric column. The first value decides
      // between a date column and text; after it, a cell is read as a date
      // only in a date column, and any cell that is not a date makes text.
      const double d = first || kinds.DateColumns[c] ? parseDate(s) : 0;
      kinds.NumericColumns[c] = false;
      if (d != 0) {
        kinds.DateColumns[c] = true;
        kinds.DateMin[c] = std::min(kinds.DateMin[c], d);
        kinds.DateMax[c] = std::max(kinds.DateMax[c], d);
      } else {
        kinds.DateColumns[c] = false;
        kinds.TextColumns[c] = true;
      }
    }
  }
}

void AddColumnEntries(const TDataCells& cells, const std::function<int(int)>& colWidth, TStringList& list) {
  for (int c = 0; c < cells.ColCount(); ++c)
    if (colWidth(c) > 1) list.AddObject(std::string(cells.Cell(c, 0)), NewInteger(c));
}

int FindNonNumericRow(const TDataCells& cells, int col, int start, bool forward) {
  const int last = cells.RowCount() - 1;
  auto nonNumeric = [&](int r) {
    const std::string_view cell = cells.Cell(col, r);
    return !TrimCell(cell).empty() && !IsCensoredNumber(std::string(cell));
  };
  if (forward) {
    for (int r = std::max(start, 1); r <= last; ++r)
      if (nonNumeric(r)) return r;
  } else {
    for (int r = std::min(start, last); r >= 1; --r)
      if (nonNumeric(r)) return r;
  }
  return -1;
}

std::string LowerExtension(const std::string& fileName) {
  // Blanks typed after the extension ("data.csv ") do not change the kind.
  const size_t end = fileName.find_last_not_of(" \t");
  std::string ext = std::filesystem::path(fileName.substr(0, end == std::string::npos ? 0 : end + 1)).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

