#pragma once
// The spreadsheet-program stand-in: reading a worksheet of a workbook as
// text cells and writing the grid back.

// Whether a spreadsheet program answers. The start-up probe asks once; when
// it answers no, workbooks are neither offered nor written through it.
bool SpreadsheetProgramAvailable();
