#!/usr/bin/python3
"""Writes openpyxl-formulas.xlsx with openpyxl in write-only mode (Debian's python3-openpyxl):
formulas with no computed result in the file, as that library always writes them.

    openpyxl_formulas.py [OUTPUT_DIR]
"""
import os
import sys

from openpyxl import Workbook

OUT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

book = Workbook(write_only=True)
sheet = book.create_sheet("客户")
sheet.append(["客户名称", "数量", "合计", "邮箱"])
sheet.append(["上海青禾机电", 3, "=B2*2", '="sales"&"@qinghe.cn"'])
book.save(os.path.join(OUT, "openpyxl-formulas.xlsx"))
