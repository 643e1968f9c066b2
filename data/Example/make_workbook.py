#!/usr/bin/python3
"""Writes a workbook (.xls through xlwt, .xlsx as plain Office Open XML) from a JSON description.

    make_workbook.py DESCRIPTION.json OUTPUT.xls|OUTPUT.xlsx

The description: {"active": 0, "sheets": [{"name": "Sheet1", "rows": [[cell, ...], ...]}]}
A cell is a string (text), a number, null (empty), {"date": "2024-05-01"} (a date cell),
{"inline": "text"} (an inline string in .xlsx, plain text in .xls), {"rich": ["a", "b"]}
(a shared string in runs in .xlsx, plain text in .xls), true or false (a boolean cell),
{"number": 12345, "format": "0.00E+00"} (a number with its own number format) or
{"formula": "1+2", "result": 3} (a formula with the result a spreadsheet program saved
beside it, a number, a text or a boolean). Used for the sample import workbook and for the
import tests and benchmark.
"""
import datetime
import json
import struct
import sys
import zipfile
from xml.sax.saxutils import escape

EXCEL_EPOCH = datetime.date(1899, 12, 30)


def xml_text(text):
    """Text for an XML part: control characters, which XML cannot carry, as Excel writes them (_xHHHH_)."""
    return "".join("_x%04X_" % ord(ch) if ord(ch) < 32 and ch not in "\t\n\r" else ch for ch in escape(text))


def col_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(65 + rest) + name
    return name


def plain_text(cell):
    if isinstance(cell, dict):
        if "inline" in cell:
            return cell["inline"]
        if "rich" in cell:
            return "".join(cell["rich"])
    return cell


def write_xls(desc, path):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    active = desc.get("active", 0)
    results = {}
    for index, sheet_desc in enumerate(desc["sheets"]):
        sheet = book.add_sheet(sheet_desc.get("name", "Sheet%d" % (index + 1)))
        for r, row in enumerate(sheet_desc["rows"]):
            for c, cell in enumerate(row):
                if cell is None:
                    continue
                if isinstance(cell, dict) and "date" in cell:
                    sheet.write(r, c, datetime.date.fromisoformat(cell["date"]), date_style)
                elif isinstance(cell, dict) and "number" in cell:
                    sheet.write(r, c, cell["number"], xlwt.easyxf(num_format_str=cell["format"]))
                elif isinstance(cell, dict) and "formula" in cell:
                    sheet.write(r, c, xlwt.Formula(cell["formula"]))
                    results[(index, r, c)] = cell["result"]
                else:
                    sheet.write(r, c, plain_text(cell))
        if index == active:
            sheet.set_selected(True)
        else:
            sheet.set_selected(False)
    book.set_active_sheet(active)
    from xlwt import CompoundDoc
    CompoundDoc.XlsDoc().save(path, with_formula_results(book.get_biff_data(), results))


def records(data, at):
    """(offset, type, body) of the BIFF records from `at` to the substream's EOF record."""
    while at + 4 <= len(data):
        rtype, size = struct.unpack_from("<HH", data, at)
        yield at, rtype, data[at + 4:at + 4 + size]
        at += 4 + size
        if rtype == 0x000A:
            break


def with_formula_results(data, results):
    """xlwt leaves a formula's result empty; a spreadsheet program stores the last result in the
    FORMULA record, and a text result in a STRING record right after it. The sheets'
    offsets in the BOUNDSHEET records move by the bytes inserted before them."""
    data = bytearray(data)
    sheets = [(at, struct.unpack_from("<I", body, 0)[0]) for at, rtype, body in records(data, 0) if rtype == 0x0085]
    inserts = []   # (offset, bytes)
    for index, (_, start) in enumerate(sheets):
        for at, rtype, body in records(data, start):
            if rtype != 0x0006:
                continue
            row, col = struct.unpack_from("<HH", body, 0)
            if (index, row, col) not in results:
                continue
            value = results[(index, row, col)]
            if isinstance(value, bool):
                result = bytes([1, 0, int(value), 0, 0, 0, 0xFF, 0xFF])
            elif isinstance(value, str):
                result = bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])
                text = value.encode("utf-16-le")
                string = struct.pack("<HB", len(value), 1) + text
                inserts.append((at + 4 + len(body), struct.pack("<HH", 0x0207, len(string)) + string))
            else:
                result = struct.pack("<d", float(value))
            data[at + 4 + 6:at + 4 + 14] = result
    for at, start in sheets:
        shift = sum(len(b) for pos, b in inserts if pos <= start)
        struct.pack_into("<I", data, at + 4, start + shift)
    for pos, b in sorted(inserts, reverse=True):
        data[pos:pos] = b
    return bytes(data)


def write_xlsx(desc, path):
    shared = []
    shared_index = {}
    formats = []   # number formats of {"number"} cells: styles 2, 3, ...

    def shared_id(key, xml):
        if key not in shared_index:
            shared_index[key] = len(shared)
            shared.append(xml)
        return shared_index[key]

    sheets_xml = []
    for sheet_desc in desc["sheets"]:
        rows_xml = []
        for r, row in enumerate(sheet_desc["rows"]):
            cells = []
            for c, cell in enumerate(row):
                ref = "%s%d" % (col_name(c), r + 1)
                if cell is None:
                    continue
                if isinstance(cell, bool):
                    cells.append('<c r="%s" t="b"><v>%d</v></c>' % (ref, cell))
                elif isinstance(cell, (int, float)):
                    cells.append('<c r="%s"><v>%r</v></c>' % (ref, cell))
                elif isinstance(cell, str):
                    i = shared_id(("t", cell), "<si><t xml:space=\"preserve\">%s</t></si>" % xml_text(cell))
                    cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, i))
                elif "date" in cell:
                    serial = (datetime.date.fromisoformat(cell["date"]) - EXCEL_EPOCH).days
                    cells.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, serial))
                elif "number" in cell:
                    if cell["format"] not in formats:
                        formats.append(cell["format"])
                    cells.append('<c r="%s" s="%d"><v>%r</v></c>' % (ref, 2 + formats.index(cell["format"]), cell["number"]))
                elif "formula" in cell:
                    result = cell["result"]
                    if isinstance(result, bool):
                        cells.append('<c r="%s" t="b"><f>%s</f><v>%d</v></c>' % (ref, escape(cell["formula"]), result))
                    elif isinstance(result, str):
                        cells.append('<c r="%s" t="str"><f>%s</f><v>%s</v></c>' % (ref, escape(cell["formula"]), escape(result)))
                    else:
                        cells.append('<c r="%s"><f>%s</f><v>%r</v></c>' % (ref, escape(cell["formula"]), result))
                elif "inline" in cell:
                    cells.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, xml_text(cell["inline"])))
                elif "rich" in cell:
                    runs = "".join("<r><rPr><b/></rPr><t xml:space=\"preserve\">%s</t></r>" % escape(part)
                                   for part in cell["rich"])
                    i = shared_id(("r",) + tuple(cell["rich"]), "<si>%s</si>" % runs)
                    cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, i))
            rows_xml.append('<row r="%d">%s</row>' % (r + 1, "".join(cells)))
        sheets_xml.append(
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            "<sheetData>%s</sheetData></worksheet>" % "".join(rows_xml))

    main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    names = [s.get("name", "Sheet%d" % (i + 1)) for i, s in enumerate(desc["sheets"])]
    workbook = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<workbook xmlns="%s" xmlns:r="%s"><bookViews><workbookView activeTab="%d"/></bookViews><sheets>%s</sheets></workbook>'
                % (main_ns, rel_ns, desc.get("active", 0),
                   "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (escape(n), i + 1, i + 1)
                           for i, n in enumerate(names))))
    workbook_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                     '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s'
                     '<Relationship Id="rIdS" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                     '<Relationship Id="rIdT" Type="%s/styles" Target="styles.xml"/></Relationships>'
                     % ("".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
                                % (i + 1, rel_ns, i + 1) for i in range(len(names))), rel_ns, rel_ns))
    codes = ["yyyy\\-mm\\-dd"] + formats
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              '<styleSheet xmlns="%s"><numFmts count="%d">%s</numFmts><cellXfs count="%d"><xf numFmtId="0"/>%s</cellXfs></styleSheet>'
              % (main_ns, len(codes),
                 "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % (164 + i, escape(c, {'"': "&quot;"}))
                         for i, c in enumerate(codes)),
                 len(codes) + 1,
                 "".join('<xf numFmtId="%d" applyNumberFormat="1"/>' % (164 + i) for i in range(len(codes)))))
    strings = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
               '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (main_ns, len(shared), len(shared), "".join(shared)))
    content_types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                     '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                     '<Default Extension="xml" ContentType="application/xml"/>'
                     '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                     '%s</Types>' % "".join(
                         '<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                         % (i + 1) for i in range(len(names))))
    root_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                 '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                 '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel_ns)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", content_types)
        z.writestr("_rels/.rels", root_rels)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", workbook_rels)
        z.writestr("xl/styles.xml", styles)
        z.writestr("xl/sharedStrings.xml", strings)
        for i, xml in enumerate(sheets_xml):
            z.writestr("xl/worksheets/sheet%d.xml" % (i + 1), xml)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        desc = json.load(f)
    out = sys.argv[2]
    if out.lower().endswith(".xlsx"):
        write_xlsx(desc, out)
    else:
        write_xls(desc, out)


if __name__ == "__main__":
    main()
