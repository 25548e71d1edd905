#pragma once
// What the workbook fuzz targets hold every read to: a workbook opens or
// says why; each worksheet reads cells within its used range and the
// worksheet limits, or says why and keeps nothing. And every write into a
// worksheet: it is written or says why, and a worksheet that read before
// reads again once written. A breach traps.
#include <cstdio>
#include <string>
#include <vector>

#include "SheetLimits.h"
#include "Workbook.h"

inline void ReadEveryWorksheetChecked(const std::string& fileName) {
  TWorkbook book;
  if (!book.Open(fileName)) {
    if (book.Error.empty()) __builtin_trap();
    return;
  }
  for (int s = 0; s < book.SheetCount(); ++s) {
    TSheetValues values;
    if (!book.ReadSheet(s, values)) {
      if (book.Error.empty() || !values.Cells.empty()) __builtin_trap();
      continue;
    }
    if (values.LastRow > kMaxSheetRows || values.LastCol > kMaxSheetCols) __builtin_trap();
    int unread = 0;
    for (const TSheetValue& v : values.Cells) {
      if (v.Row < 1 || v.Row > values.LastRow || v.Col < 1 || v.Col > values.LastCol) __builtin_trap();
      // A time of day lies within a day; only an error cell is unread.
      if (v.Kind == TSheetValue::TKind::Time && !(v.Number >= 0 && v.Number < 1)) __builtin_trap();
      if (v.Unread && v.Kind != TSheetValue::TKind::Error) __builtin_trap();
      unread += v.Unread;
    }
    // Every unread cell is counted for the message, and only those.
    if (unread != values.UnreadTexts) __builtin_trap();
  }
}

// Writes a few cells into each worksheet of an .xlsx package, cell by cell
// and from A1 (the package written is read, not kept).
inline void WriteEveryWorksheetChecked(const std::string& fileName) {
  TWorkbook probe;
  if (!probe.Open(fileName) || !probe.IsPackage()) return;
  const std::string written = fileName + ".written";
  for (int s = 0; s < probe.SheetCount(); ++s) {
    TSheetValues before;
    const bool read = probe.ReadSheet(s, before);
    std::vector<TSheetValue> cells(3);
    cells[0].Text = "x";
    cells[1].Row = 2;
    cells[1].Col = 2;
    cells[1].Kind = TSheetValue::TKind::Number;
    cells[1].Number = 2.5;
    cells[2].Row = 3;
    cells[2].Col = 1;
    cells[2].Kind = TSheetValue::TKind::Date;
    cells[2].Number = 40000.5;
    for (int how = 0; how < 2; ++how) {
      TWorkbook book;
      if (!book.Open(fileName)) __builtin_trap();
      std::string package;
      TSheetLosses lost;
      const bool ok = how == 0 ? book.WriteCells(s, cells, package, lost)
                               : book.WriteSheet(s, {{cells[0], cells[1]}, {cells[2]}}, package, &lost);
      if (!ok) {
        if (book.Error.empty()) __builtin_trap();
        continue;
      }
      if (!read) continue;
      FILE* out = std::fopen(written.c_str(), "wb");
      if (!out) continue;
      std::fwrite(package.data(), 1, package.size(), out);
      std::fclose(out);
      TWorkbook again;
      TSheetValues after;
      if (!again.Open(written) || !again.ReadSheet(s, after)) __builtin_trap();
    }
  }
  std::remove(written.c_str());
}
