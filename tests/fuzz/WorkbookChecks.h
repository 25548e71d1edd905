#pragma once
// What the workbook fuzz targets hold every read to: a workbook opens or
// says why; each worksheet reads cells within its used range and the
// worksheet limits, or says why and keeps nothing. A breach traps.
#include <string>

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
