#pragma once
// The cached results of the formula cells of a BIFF8 worksheet, which
// freexl leaves without a value (it reads no FORMULA record) and gives no
// access to: the worksheet's FORMULA and STRING records are read here from
// the file's Workbook stream (a compound file). Numbers come without their
// cell format, so a formula giving a date reads as its day serial. Every offset and length read from the
// file is checked; a file that does not hold what it claims gives no
// results rather than an error, and freexl's own reading stands.
#include <map>
#include <string>
#include <utility>

struct TFormulaResult {
  enum class TKind { Number, Boolean, Text } Kind = TKind::Text;
  double Number = 0;  // numbers, booleans (0 or 1)
  std::string Text;   // UTF-8
};

// (0-based row, 0-based column) -> result, for the worksheet named
// `sheetName` of the .xls file.
std::map<std::pair<unsigned, unsigned>, TFormulaResult> ReadFormulaResults(const std::string& fileName,
                                                                           const std::string& sheetName);
