#!/usr/bin/python3
"""Writes date1904.xlsx with openpyxl (Debian's python3-openpyxl) and date1904.xls with xlwt
(python3-xlwt), each a workbook of the 1904 date system, whose day 0 is 1904-01-01: that day
itself, a date, a date and time, and a time of day (day 0 in the file).

    date1904.py [OUTPUT_DIR]
"""
import datetime
import os
import sys

import xlwt
from openpyxl import Workbook
from openpyxl.utils.datetime import CALENDAR_MAC_1904

OUT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

HEADING = ["客户名称", "第一天", "日期", "日期时间", "时间"]
ROW = ["上海青禾机电", datetime.date(1904, 1, 1), datetime.date(2024, 3, 5),
       datetime.datetime(2024, 3, 5, 14, 30), datetime.time(9, 30)]

book = Workbook()
book.epoch = CALENDAR_MAC_1904
sheet = book.active
sheet.title = "客户"
sheet.append(HEADING)
sheet.append(ROW)
book.save(os.path.join(OUT, "date1904.xlsx"))

xls = xlwt.Workbook(encoding="utf-8")
xls.dates_1904 = True
sheet = xls.add_sheet("客户")
formats = [None, "yyyy-mm-dd", "yyyy-mm-dd", "yyyy-mm-dd h:mm:ss", "h:mm:ss"]
for c, text in enumerate(HEADING):
    sheet.write(0, c, text)
for c, value in enumerate(ROW):
    if formats[c]: sheet.write(1, c, value, xlwt.easyxf(num_format_str=formats[c]))
    else: sheet.write(1, c, value)
xls.save(os.path.join(OUT, "date1904.xls"))
