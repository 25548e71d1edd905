#!/usr/bin/python3
"""The openpyxl peer of WorkbookWriteBench's saves into a workbook: loads
the workbook whole (as a save that keeps its other contents must), changes
one cell and saves it over itself.

    python3 bench/openpyxl_resave.py book.xlsx
"""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
sheet.cell(row=sheet.max_row // 2, column=4).value = 12.125
book.save(sys.argv[1])
