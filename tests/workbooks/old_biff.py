#!/usr/bin/python3
"""Writes worksheets of Excel 2.1, 3.0 and 4.0 (BIFF2, BIFF3, BIFF4) record by record, in
the form those versions save them: a bare record stream, no compound document.

    old_biff.py [OUTPUT_DIR]

No program writes these versions today, so the records are laid out here as Excel's file
format documentation gives them; LibreOffice opens each file and shows the values the tests
expect (soffice --headless --convert-to csv).

excel21.xls      BIFF2: the cell attribute bytes name the number format; INTEGER, NUMBER,
                 LABEL, BOOLERR, FORMULA with a number, a text (STRING) and a boolean result
excel30.xls      BIFF3 in code page 936: LABEL in GBK, NUMBER, RK, BOOLERR, FORMULA and STRING,
                 cell styles (XF) naming the formats
excel40.xls      BIFF4: the same records of that version, a format of its own after the built-in ones
excel40-book.xls an Excel 4.0 workbook bundle of two worksheets: the first is read
                 (the bundle's layout as xlrd reads it)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# The number formats Excel 2.1 to 4.0 write into every file, in this order (their index is
# their position), before any of the user's own.
BUILTIN_FORMATS = ["General", "0", "0.00", "#,##0", "#,##0.00", '"$"#,##0_);("$"#,##0)',
                   '"$"#,##0_);[Red]("$"#,##0)', '"$"#,##0.00_);("$"#,##0.00)',
                   '"$"#,##0.00_);[Red]("$"#,##0.00)', "0%", "0.00%", "0.00E+00", "m/d/yy", "d-mmm-yy",
                   "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "m/d/yy h:mm"]
GENERAL, DATE, TIME = 0, 12, 19

# 2024-03-05 and 9:30:00 as serials of the 1900 date system.
SERIAL_DATE = 45356
SERIAL_TIME = 0.3958333333333333


def record(kind, body=b""):
    return struct.pack("<HH", kind, len(body)) + body


def byte_string(text, codec="cp1252"):
    data = text.encode(codec)
    return struct.pack("<B", len(data)) + data


def word_string(text, codec="cp1252"):
    data = text.encode(codec)
    return struct.pack("<H", len(data)) + data


def formula_tokens(result, codec):
    """A formula that gives `result` itself (a constant), so a program that computes the
    formula again shows what the file holds as its result."""
    if isinstance(result, bool):
        return struct.pack("<BB", 0x1D, int(result))            # tBool
    if isinstance(result, str):
        return b"\x17" + byte_string(result, codec)              # tStr
    if isinstance(result, int) and 0 <= result < 65536:
        return struct.pack("<BH", 0x1E, result)                 # tInt
    return struct.pack("<Bd", 0x1F, result)                     # tNum


def formula_result(result):
    """The 8 bytes of a formula's last result: a number, or a boolean or a text (whose STRING
    record follows) marked by 0xFFFF in the last two."""
    if isinstance(result, bool):
        return struct.pack("<BBBBHH", 1, 0, int(result), 0, 0, 0xFFFF)
    if isinstance(result, str):
        return struct.pack("<BBBBHH", 0, 0, 0, 0, 0, 0xFFFF)
    return struct.pack("<d", result)


class Biff2:
    """Excel 2.1: cells carry three attribute bytes (style, number format and font, flags)."""
    bof, version = 0x0009, 0x0002

    def __init__(self):
        self.codec = "cp1252"

    def head(self):
        out = record(0x0009, struct.pack("<HH", self.version, 0x0010))
        out += record(0x0042, struct.pack("<H", 0x8001))                 # CODEPAGE: Windows 1252
        out += record(0x001F, struct.pack("<H", len(BUILTIN_FORMATS)))   # FORMATCOUNT
        for code in BUILTIN_FORMATS:
            out += record(0x001E, byte_string(code))
        out += record(0x0022, struct.pack("<H", 0))                      # DATEMODE: 1900
        out += record(0x0031, struct.pack("<HH", 200, 0) + byte_string("Arial"))   # FONT
        for fmt in (GENERAL, DATE, TIME):                                 # XF: font 0, format
            out += record(0x0043, struct.pack("<BBBB", 0, 0, fmt, 0))
        out += record(0x0000, struct.pack("<HHHH", 0, 3, 0, 6))           # DIMENSIONS
        return out

    def attrs(self, fmt):
        return struct.pack("<BBB", {GENERAL: 0, DATE: 1, TIME: 2}.get(fmt, 0), fmt, 0)

    def label(self, r, c, text):
        return record(0x0004, struct.pack("<HH", r, c) + self.attrs(GENERAL) + byte_string(text, self.codec))

    def number(self, r, c, value, fmt=GENERAL):
        return record(0x0003, struct.pack("<HH", r, c) + self.attrs(fmt) + struct.pack("<d", value))

    def integer(self, r, c, value, fmt=GENERAL):
        return record(0x0002, struct.pack("<HH", r, c) + self.attrs(fmt) + struct.pack("<H", value))

    def boolerr(self, r, c, value, error=False):
        return record(0x0005, struct.pack("<HH", r, c) + self.attrs(GENERAL) + struct.pack("<BB", value, error))

    def formula(self, r, c, result, fmt=GENERAL):
        """result: a number, a text (a STRING record follows) or a boolean."""
        value = formula_result(result)
        tokens = formula_tokens(result, self.codec)
        out = record(0x0006, struct.pack("<HH", r, c) + self.attrs(fmt) + value + b"\x00"
                     + struct.pack("<B", len(tokens)) + tokens)
        if isinstance(result, str):
            out += record(0x0007, byte_string(result, self.codec))
        return out

    def tail(self):
        return record(0x000A)


class Biff3(Biff2):
    """Excel 3.0: cells name a cell style (XF), which names the number format."""
    bof, version = 0x0209, 0x0300
    formula_record, xf_record = 0x0206, 0x0243

    def __init__(self, codec="cp936", codepage=936):
        self.codec, self.codepage = codec, codepage
        self.formats = list(BUILTIN_FORMATS)

    def format_records(self):
        return b"".join(record(0x001E, byte_string(code)) for code in self.formats)

    def head(self):
        out = record(self.bof, struct.pack("<HHH", self.version, 0x0010, 0x0DBB))
        out += record(0x0042, struct.pack("<H", self.codepage))           # CODEPAGE
        out += record(0x001F, struct.pack("<H", len(BUILTIN_FORMATS)))    # FORMATCOUNT
        out += self.format_records()
        out += record(0x0022, struct.pack("<H", 0))
        out += record(0x0231, struct.pack("<HHH", 200, 0, 0x7FFF) + byte_string("Arial"))   # FONT
        self.styles = {}
        for fmt in self.style_formats():
            self.styles[fmt] = len(self.styles)
            out += record(self.xf_record, self.xf_body(fmt))
        out += record(0x0200, struct.pack("<HHHHH", 0, 3, 0, 6, 0))        # DIMENSIONS
        return out

    def style_formats(self):
        return (GENERAL, DATE, TIME)

    def xf_body(self, fmt):
        # Font, number format, type and protection, used attributes, alignment, colours, borders.
        return struct.pack("<BBBBHHI", 0, fmt, 0x01, 0, 0, 0xCE00, 0)

    def cell(self, r, c, fmt):
        return struct.pack("<HHH", r, c, self.styles[fmt])

    def label(self, r, c, text):
        return record(0x0204, self.cell(r, c, GENERAL) + word_string(text, self.codec))

    def number(self, r, c, value, fmt=GENERAL):
        return record(0x0203, self.cell(r, c, fmt) + struct.pack("<d", value))

    def integer(self, r, c, value, fmt=GENERAL):
        # An RK number: the integer shifted by two, its flag bit set.
        return record(0x027E, self.cell(r, c, fmt) + struct.pack("<i", value << 2 | 2))

    def boolerr(self, r, c, value, error=False):
        return record(0x0205, self.cell(r, c, GENERAL) + struct.pack("<BB", value, error))

    def formula(self, r, c, result, fmt=GENERAL):
        value = formula_result(result)
        tokens = formula_tokens(result, self.codec)
        out = record(self.formula_record, self.cell(r, c, fmt) + value + struct.pack("<H", 0)
                     + struct.pack("<H", len(tokens)) + tokens)
        if isinstance(result, str):
            out += record(0x0207, word_string(result, self.codec))
        return out


class Biff4(Biff3):
    """Excel 4.0: FORMAT records carry two unused bytes; a format of the file's own follows the built-in ones."""
    bof, version = 0x0409, 0x0400
    formula_record, xf_record = 0x0406, 0x0443
    OWN = 'yyyy"年"m"月"d"日"'

    def __init__(self, codec="cp936", codepage=936):
        super().__init__(codec, codepage)
        self.formats = list(BUILTIN_FORMATS) + [self.OWN]

    def format_records(self):
        return b"".join(record(0x041E, struct.pack("<H", 0) + byte_string(code, self.codec)) for code in self.formats)

    def style_formats(self):
        return (GENERAL, DATE, TIME, len(BUILTIN_FORMATS))

    def xf_body(self, fmt):
        # Font, number format, type and protection, alignment and used attributes, colours, borders.
        return struct.pack("<BBHBBHI", 0, fmt, 0x0001, 0x00, 0x00, 0xCE00, 0)


def sheet(w, rows):
    """rows: lists of (kind, value[, format]) cells."""
    out = w.head()
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell is None:
                continue
            kind, args = cell[0], cell[1:]
            out += getattr(w, kind)(r, c, *args)
    return out + w.tail()


LATIN = [
    [("label", "Name"), ("label", "Amount"), ("label", "Date"), ("label", "Time"), ("label", "Flag"),
     ("label", "Result")],
    [("label", "Müller GmbH"), ("number", 1234.5), ("integer", SERIAL_DATE, DATE), ("number", SERIAL_TIME, TIME),
     ("boolerr", 1), ("formula", "abc@x.cn")],
    [("label", "Café Zürich"), ("integer", 42), ("formula", SERIAL_DATE, DATE), ("formula", 3.25),
     ("boolerr", 0x2A, True), ("formula", True)],
]

CHINESE = [
    [("label", "客户名称"), ("label", "金额"), ("label", "日期"), ("label", "时间"), ("label", "标记"),
     ("label", "结果")],
    [("label", "上海青禾机电"), ("number", 1234.5), ("integer", SERIAL_DATE, DATE), ("number", SERIAL_TIME, TIME),
     ("boolerr", 1), ("formula", "青禾@x.cn")],
    [("label", "北京远望"), ("integer", 42), ("formula", SERIAL_DATE, DATE), ("formula", 3.25),
     ("boolerr", 0x2A, True), ("formula", True)],
]


def bundle(sheets):
    """An Excel 4.0 workbook: inside its globals, the sheet names, then each sheet's own
    substream behind a SHEETHDR record giving its length and name."""
    head = record(0x0409, struct.pack("<HHH", 0x0400, 0x0100, 0x0DBB))
    head += record(0x0042, struct.pack("<H", 936))                                # CODEPAGE
    names = b"".join(record(0x0085, byte_string(name, "cp936")) for name, _ in sheets)   # BOUNDSHEET
    first = len(head) + 8 + len(names)
    out = head + record(0x008E, struct.pack("<I", first)) + names                   # SHEETSOFFSET
    for name, data in sheets:
        out += record(0x008F, struct.pack("<I", len(data)) + byte_string(name, "cp936")) + data   # SHEETHDR
    return out + record(0x000A)


def main():
    out = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    files = {
        "excel21.xls": sheet(Biff2(), LATIN),
        "excel30.xls": sheet(Biff3(), CHINESE),
        "excel40.xls": sheet(Biff4(), CHINESE[:1] + [CHINESE[1][:2] + [("integer", SERIAL_DATE, len(BUILTIN_FORMATS))]
                                                     + CHINESE[1][3:]] + CHINESE[2:]),
        "excel40-book.xls": bundle([("客户", sheet(Biff4(), CHINESE)),
                                    ("其他", sheet(Biff4(), [[("label", "第二张")], [("label", "不读")]]))]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
