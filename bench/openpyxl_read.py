#!/usr/bin/python3
"""The openpyxl peer of WorkbookBench: reads every row of the first worksheet
in read-only mode, as a program that loads the values would. Fails unless
it saw the expected number of rows.

    python3 bench/openpyxl_read.py file.xlsx rows
"""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
rows = sum(1 for _ in book.worksheets[0].iter_rows(values_only=True))
sys.exit(0 if rows == int(sys.argv[2]) else 1)
