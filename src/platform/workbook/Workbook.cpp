#include "Workbook.h"

// No spreadsheet program is reachable from this build: the open dialog
// offers delimited text only.
bool SpreadsheetProgramAvailable() { return false; }
