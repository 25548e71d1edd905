#!/usr/bin/python3
"""Shows every used cell of every worksheet as LibreOffice Calc reads it:
the formula (or text), the value as shown on opening, or the kind. A
manual check of the workbooks the program saved over (WorkbookTest keeps
them under QUILL_KEEP_WORKBOOKS=<folder>):

  /usr/bin/python3 tests/reference/workbook/libreoffice_shows_cells.py FILE.xlsx...
"""
import os
import sys

import uno
from com.sun.star.table.CellContentType import EMPTY, FORMULA, TEXT

from libreoffice_session import office_desktop, prop

with office_desktop("show", 2088) as desktop:
    for path in sys.argv[1:]:
        url = uno.systemPathToFileUrl(os.path.abspath(path))
        doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
        print("==", path)
        for sheet in doc.Sheets:
            cursor = sheet.createCursor()
            cursor.gotoEndOfUsedArea(False)
            end = cursor.RangeAddress
            print("--", sheet.Name)
            for r in range(end.EndRow + 1):
                for c in range(end.EndColumn + 1):
                    cell = sheet.getCellByPosition(c, r)
                    if cell.Type == EMPTY:
                        continue
                    name = cell.AbsoluteName.split(".")[-1].replace("$", "")
                    if cell.Type == FORMULA:
                        print(name, cell.Formula, "=", cell.String, "(error)" if cell.Error else "")
                    elif cell.Type == TEXT:
                        print(name, "text", repr(cell.String))
                    else:
                        print(name, "number", repr(cell.Value), cell.String)
        doc.close(True)
