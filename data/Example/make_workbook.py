#!/usr/bin/python3
"""Writes a workbook (.xls through xlwt, .xlsx as plain Office Open XML) from a JSON description.

    make_workbook.py DESCRIPTION.json OUTPUT.xls|OUTPUT.xlsx

The description: {"active": 0, "sheets": [{"name": "Sheet1", "rows": [[cell, ...], ...]}]}
A cell is a string (text), a number, null (empty), {"date": "2024-05-01"} (a date cell),
{"inline": "text"} (an inline string in .xlsx, plain text in .xls) or {"rich": ["a", "b"]}
(a shared string in runs in .xlsx, plain text in .xls). Used for the sample import workbook
and for the import tests and benchmark.
"""
import datetime
import json
import sys
import zipfile
from xml.sax.saxutils import escape

EXCEL_EPOCH = datetime.date(1899, 12, 30)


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
    for index, sheet_desc in enumerate(desc["sheets"]):
        sheet = book.add_sheet(sheet_desc.get("name", "Sheet%d" % (index + 1)))
        for r, row in enumerate(sheet_desc["rows"]):
            for c, cell in enumerate(row):
                if cell is None:
                    continue
                if isinstance(cell, dict) and "date" in cell:
                    sheet.write(r, c, datetime.date.fromisoformat(cell["date"]), date_style)
                else:
                    sheet.write(r, c, plain_text(cell))
        if index == active:
            sheet.set_selected(True)
        else:
            sheet.set_selected(False)
    book.set_active_sheet(active)
    book.save(path)


def write_xlsx(desc, path):
    shared = []
    shared_index = {}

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
                    i = shared_id(("t", cell), "<si><t xml:space=\"preserve\">%s</t></si>" % escape(cell))
                    cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, i))
                elif "date" in cell:
                    serial = (datetime.date.fromisoformat(cell["date"]) - EXCEL_EPOCH).days
                    cells.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, serial))
                elif "inline" in cell:
                    cells.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(cell["inline"])))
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
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              '<styleSheet xmlns="%s"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/></numFmts>'
              '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>'
              % main_ns)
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
