#!/usr/bin/python3
"""Shows every used cell of every worksheet as LibreOffice Calc reads it:
the formula (or text), the value as shown on opening, or the kind. A
manual check of the workbooks the program saved over (WorkbookTest keeps
them under QUILL_KEEP_WORKBOOKS=<folder>):

  /usr/bin/python3 tests/reference/workbook/libreoffice_shows_cells.py FILE.xlsx...
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table.CellContentType import EMPTY, FORMULA, TEXT

hidden = PropertyValue()
hidden.Name, hidden.Value = "Hidden", True
office = subprocess.Popen(["soffice", "-env:UserInstallation=file:///tmp/quill-lo-show", "--headless", "--norestore",
                           "--accept=socket,host=localhost,port=2088;urp;"])
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(60):
        try:
            context = resolver.resolve("uno:socket,host=localhost,port=2088;urp;StarOffice.ComponentContext")
            break
        except Exception:
            time.sleep(0.5)
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    for path in sys.argv[1:]:
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0, (hidden,))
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
finally:
    try:
        desktop.terminate()
    except Exception:
        pass
    office.wait(timeout=30)
