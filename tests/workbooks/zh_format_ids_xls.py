#!/usr/bin/python3
"""Writes zh-format-ids.xls as Chinese Excel saves it: one row per built-in number format
27-36 and 50-58, its ID in column A and 2024-03-05 13:05 in column B under that format, with
no FORMAT record for these IDs (Chinese Excel knows them; the reader must too).

    zh_format_ids_xls.py [OUTPUT_DIR]

xlwt writes the workbook with a format of its own per row (IDs from 164); the cell styles
are then pointed at the built-in IDs and those FORMAT records moved to unused IDs, in place.
Needs python3-xlwt.
"""
import io
import os
import struct
import sys

import xlwt

OUT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
IDS = list(range(27, 37)) + list(range(50, 59))
VALUE = 45356.545138888891   # 2024-03-05 13:05


def main():
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    sheet.write(0, 0, "格式编号")
    sheet.write(0, 1, "值")
    for n, i in enumerate(IDS):
        sheet.write(n + 1, 0, i)
        sheet.write(n + 1, 1, VALUE, xlwt.easyxf(num_format_str='0.%s"id%d"' % ("0" * (n + 1), i)))
    out = io.BytesIO()
    book.save(out)
    data = bytearray(out.getvalue())

    # xlwt lays the workbook stream out in one piece: its records from the first BOF on.
    at = data.index(b"\x09\x08\x10\x00\x00\x06")
    own = {}                      # xlwt's format ID -> the built-in ID it stands for
    while at + 4 <= len(data):
        kind, length = struct.unpack_from("<HH", data, at)
        body = at + 4
        if kind == 0x041E:        # FORMAT
            fid = struct.unpack_from("<H", data, body)[0]
            if b'"id' in data[body:body + length]:   # one of the formats written for a row
                own[fid] = IDS[len(own)]
                struct.pack_into("<H", data, body, 400 + len(own))
        elif kind == 0x00E0:      # XF
            fid = struct.unpack_from("<H", data, body + 2)[0]
            if fid in own:
                struct.pack_into("<H", data, body + 2, own[fid])
        elif kind == 0x000A:      # the globals end here
            break
        at = body + length
    assert len(own) == len(IDS)
    with open(os.path.join(OUT, "zh-format-ids.xls"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
