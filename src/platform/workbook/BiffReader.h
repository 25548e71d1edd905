#pragma once
// Workbooks of the binary kind (.xls): a compound file whose Workbook
// stream (BIFF8) or Book stream (BIFF5) holds the records. Read here in
// full, with every offset, length and count checked against the record it
// comes from: worksheet names, and each worksheet's numbers, texts (shared
// or not), booleans, errors, dates (numbers in a date format) and the
// cached results of formulas. Older kinds (BIFF2 to BIFF4) and encrypted
// workbooks are refused with a message that says so.
#include <string>
#include <string_view>
#include <vector>

#include "CompoundFile.h"
#include "SheetLimits.h"
#include "Workbook.h"

class TBiffWorkbook {
public:
  // False with `error` set when the bytes hold no readable workbook: not a
  // compound file, no workbook stream, truncated, damaged, encrypted, or
  // of an older kind.
  bool Open(std::string_view fileBytes, std::string& error);
  const std::vector<std::string>& SheetNames() const { return Names; }
  // The cells of worksheet `index` (0-based) into `cells`; false with
  // `error` set when its records are damaged or it is too large
  // (SheetLimits.h).
  bool ReadSheet(int index, TSheetSink& cells, std::string& error) const;

private:
  TBytes Stream;
  bool Biff8 = true;
  bool Date1904 = false;
  int CodePage = 1252;
  std::vector<std::string> Shared;
  std::vector<TNumberShown> DateXfs;  // by XF index
  std::vector<std::string> Names;
  std::vector<size_t> SheetStarts;  // stream offsets of the sheets' BOF records
};
