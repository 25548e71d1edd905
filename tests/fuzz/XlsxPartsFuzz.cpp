// libFuzzer target for the parts of an .xlsx package: the bytes become
// one part of an otherwise sound package (the first byte chooses which:
// worksheet, shared strings, styles, workbook, or the workbook's
// relationships), stored uncompressed so that libFuzzer's mutations reach
// the XML readers as they are. Every worksheet is read, and written into.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "WorkbookChecks.h"
#include "XlsxBuilder.h"

namespace {
const std::string& TempName() {
  static const std::string name = "/tmp/quill_xlsxparts_fuzz_" + std::to_string(::getpid()) + ".xlsx";
  return name;
}
const char* const kSheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>36526</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>1.5</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
    "</sheetData></worksheet>";
const char* const kShared = "<sst><si><t>Site</t></si><si><r><t>A</t></r><r><t>b</t></r></si></sst>";
const char* const kStyles =
    "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string part(reinterpret_cast<const char*>(data + 1), size - 1);
  TXlsxParts parts;
  parts.Sheet = kSheet;
  parts.SharedStrings = kShared;
  parts.Styles = kStyles;
  switch (data[0] % 5) {
    case 0: parts.Sheet = part; break;
    case 1: parts.SharedStrings = part.empty() ? "<sst/>" : part; break;
    case 2: parts.Styles = part.empty() ? "<styleSheet/>" : part; break;
    case 3: parts.Workbook = part; break;
    case 4: parts.WorkbookRels = part; break;
  }
  std::filesystem::remove(TempName());
  if (!WriteXlsx(TempName(), parts, 0)) return 0;
  ReadEveryWorksheetChecked(TempName());
  WriteEveryWorksheetChecked(TempName());
  return 0;
}
