#!/usr/bin/python3
"""Writes a crafted workbook of the given kind, small on disk, for the import tests.

    hostile_workbooks.py KIND OUTPUT [ROWS]

far-row      .xlsx, one cell in row 2,000,000,000
blanks       .xlsx whose sheet unpacks to 1 GB of blanks (1 MB on disk)
long-column  .xlsx, a cell reference with 100,000 column letters
difat-loop   .xls whose first DIFAT sector points at itself
sst-index    .xls whose text cell names a shared string beyond the table
chart-sheet  .xlsx whose active sheet is a chart sheet (in the form Excel writes it)
repeated     .xlsx of 6,000 cells that all show one shared string of 32,000 characters
one-string   .xlsx of 1.2 million cells that all show one shared string of 1,000,000 characters
rows         .xlsx of a heading and ROWS-1 customers of twelve filled columns, within every bound
rows-fault   the same with a row out of order after the last customer (a damaged file)
long-fault   the same whose every name is longer than its column
html-entities      web page whose document type declares entities nested ten deep, used in a cell
html-long-line     web page whose last tag runs on for 1 GB without its end
html-attributes    web page whose one tag has 120,000 attributes, each named differently (in 800 KB)
html-empty-cells   web page of a heading and ten million empty cells in one row
text-long-line     text of 1 GB in one line, without a separator
text-empty-cells   text of a heading and ten million empty fields in one line
text-rows          text of a heading and 1,048,576 customers: one row more than a sheet holds
html-rows          the same as a web page
html-full-hidden-row  web page of a heading and 1,048,575 customers, then Excel's hidden row that sizes the columns
html-full-empty-row   the same, then a row of empty cells
excel-page         Excel's web page of tests/workbooks/excel-values.htm's form (UTF-8): a heading and its two rows
                   repeated to ROWS-1 customers, x:num values under the number formats of the page's classes
html-nested-late   web page of a heading and ROWS-1 customers of twelve filled columns, a table in a cell of the
                   tenth row from the end (within every bound)
html-comment-table the same without the inner table, a comment holding "<table" in its first row
xml-entities       XML Spreadsheet whose document type declares entities nested ten deep, used in a cell
xml-long-line      XML Spreadsheet whose last tag runs on for 1 GB without its end
xml-empty-cells    XML Spreadsheet of a heading and ten million empty cells in one row
xml-attributes     XML Spreadsheet whose one cell has 90,000 attributes, each named differently
xml-rich-text      XML Spreadsheet whose one cell is rich text of 2,000,001 characters, one a run
mht-parts          single-file web page of 200,000 parts without headers (1.4 MB)
mht-headers        single-file web page whose page part has 200,000 headers (2.6 MB)
mht-huge-part      single-file web page whose page part runs on for 300 MB
"""
import os
import struct
import sys
import zipfile
import zlib

WORKBOOK = ('<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
RELS = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
        'Target="worksheets/sheet1.xml"/></Relationships>')
SHEET = '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>%s</sheetData></worksheet>'


def book_parts(z, strings=None):
    """The workbook, its relationships and, when given, the shared strings."""
    rels = RELS
    if strings is not None:
        rels = rels.replace("</Relationships>",
                            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                            'relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    z.writestr("xl/workbook.xml", WORKBOOK)
    z.writestr("xl/_rels/workbook.xml.rels", rels)
    if strings is not None:
        z.writestr("xl/sharedStrings.xml", '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                   + "".join("<si><t>%s</t></si>" % t for t in strings) + "</sst>")


def xlsx(path, sheet, strings=None):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        book_parts(z, strings)
        z.writestr("xl/worksheets/sheet1.xml", sheet)


def streamed_xlsx(path, rows, strings, tail=""):
    """A sheet of `rows` rows whose twelve cells show shared strings 0..11, written part by part."""
    row = "<row>" + "".join('<c t="s"><v>%d</v></c>' % (c % len(strings)) for c in range(12)) + "</row>"
    head, end = SHEET.split("%s")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        book_parts(z, strings)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(head.encode())
            chunk = (row * 1000).encode()
            for _ in range(rows // 1000):
                f.write(chunk)
            f.write((row * (rows % 1000) + tail + end).encode())


def customer_strings():
    return ["上海青禾机电设备有限公司第一分公司", "青禾机电", "上海市闵行区虹梅南路1288号青禾大厦十二层",
            "021-64305588", "021-64305589", "201108", "陈立新", "中国工商银行上海闵行支行",
            "1001245609024567812", "310112766543210", "sales@qinghe-jd.example.com", "www.qinghe-jd.example.com"]


def blanks(path):
    # The deflate stream is written directly: after a full flush the compressor starts over,
    # so one compressed megabyte of blanks is repeated a thousand times.
    head, tail = (SHEET % "\0").encode().split(b"\0")
    mb = b" " * (1 << 20)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = c.compress(head) + c.flush(zlib.Z_FULL_FLUSH)
    block = c.compress(mb) + c.flush(zlib.Z_FULL_FLUSH)
    data = first + block * 1024 + c.compress(tail) + c.flush()
    size = len(head) + len(mb) * 1024 + len(tail)
    crc = zlib.crc32(head)
    for _ in range(1024):
        crc = zlib.crc32(mb, crc)
    crc = zlib.crc32(tail, crc)
    name = b"xl/worksheets/sheet1.xml"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        book_parts(z)
    with open(path, "rb") as f:
        zipped = f.read()
    # Insert the sheet as a further entry before the central directory.
    end = zipped.rindex(b"PK\x05\x06")
    entries, cd_size, cd_at = struct.unpack_from("<HII", zipped, end + 10)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(data), size, len(name), 0) + name
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(data), size,
                          len(name), 0, 0, 0, 0, 0, cd_at) + name
    body = zipped[:cd_at] + local + data
    directory = zipped[cd_at:cd_at + cd_size] + central
    tail_record = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries + 1, entries + 1, len(directory), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + directory + tail_record)


def damaged_xls(path, damage):
    """A one-cell .xls written by xlwt, its bytes then changed in place by `damage`."""
    import io
    import xlwt
    book = xlwt.Workbook()
    book.add_sheet("S").write(0, 0, "heading")
    out = io.BytesIO()
    book.save(out)
    data = bytearray(out.getvalue())
    damage(data)
    with open(path, "wb") as f:
        f.write(data)


def difat_loop(data):
    own = len(data) // 512 - 1          # the sector appended below
    data += bytes(508) + struct.pack("<I", own)
    struct.pack_into("<I", data, 0x2C, 110)   # more FAT sectors than the header lists
    struct.pack_into("<I", data, 0x44, own)
    struct.pack_into("<I", data, 0x48, 1)


def sst_index(data):
    at = data.index(b"\xfd\x00\x0a\x00\x00\x00\x00\x00")   # LABELSST of A1
    struct.pack_into("<I", data, at + 10, 60000)


def chart_sheet(path):
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", WORKBOOK.replace("<sheets>", '<bookViews><workbookView activeTab="1"/></bookViews><sheets>')
                   .replace("</sheets>", '<sheet name="Chart1" sheetId="2" r:id="rId2"/></sheets>'))
        z.writestr("xl/_rels/workbook.xml.rels", RELS.replace(
            "</Relationships>", '<Relationship Id="rId2" Type="%schartsheet" Target="chartsheets/sheet1.xml"/>'
            "</Relationships>" % rel))
        z.writestr("xl/worksheets/sheet1.xml", SHEET % '<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>')
        z.writestr("xl/chartsheets/sheet1.xml",
                   '<chartsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="%s"><sheetViews><sheetView workbookViewId="0"/></sheetViews>'
                   '<drawing r:id="rId1"/></chartsheet>' % rel.rstrip("/"))


XML_BOOK = ('<?xml version="1.0"?>\n<?mso-application progid="Excel.Sheet"?>\n'
            '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
            'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet ss:Name="S"><Table>')


def repeated(path, head, unit, count, tail=b""):
    """`head`, then `unit` `count` times, then `tail`, written a megabyte at a time."""
    per = max(1, (1 << 20) // len(unit))
    with open(path, "wb") as f:
        f.write(head)
        for _ in range(count // per):
            f.write(unit * per)
        f.write(unit * (count % per) + tail)


def nested_entities():
    """Declarations of entities nested ten deep: lol9 stands for 10^9 times "lol"."""
    return '<!ENTITY lol0 "lol">' + "".join(
        '<!ENTITY lol%d "%s">' % (i, ("&lol%d;" % (i - 1)) * 10) for i in range(1, 10))


def entities_page(path):
    with open(path, "w") as f:
        f.write('<!DOCTYPE html [%s]>\n<html><body><table><tr><td>客户名称</td></tr>'
                '<tr><td>&lol9;</td></tr></table></body></html>\n' % nested_entities())


def xml_entities(path):
    book = XML_BOOK.replace("<Workbook", "<!DOCTYPE Workbook [%s]>\n<Workbook" % nested_entities())
    with open(path, "w") as f:
        f.write(book + '<Row><Cell><Data ss:Type="String">&lol9;</Data></Cell></Row></Table></Worksheet></Workbook>\n')


def customer_page(path, rows, late_row, before_rows=""):
    """A web system's page of a heading and `rows`-1 customers, `late_row` in place of the tenth row from the end."""
    cells = "".join("<td>%s</td>" % s for s in customer_strings())
    row = ("<tr>%s</tr>\n" % cells).encode()
    head = ('<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"></head><body>'
            '<table border="1">\n<tr>%s%s</tr>\n' % (before_rows, cells)).encode()
    repeated(path, head, row, rows - 11, late_row.encode() + row * 9 + b"</table></body></html>\n")


MHT_HEAD = b'MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary="b"\r\n\r\n'
MHT_PAGE = b"--b\r\nContent-Type: text/html\r\n\r\n<table><tr><td>x</td></tr></table>\r\n"


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "far-row":
        xlsx(path, SHEET % '<row r="2000000000"><c r="A2000000000" t="inlineStr"><is><t>x</t></is></c></row>')
    elif kind == "blanks":
        blanks(path)
    elif kind == "long-column":
        xlsx(path, SHEET % ('<row r="1"><c r="%s1" t="inlineStr"><is><t>x</t></is></c></row>' % ("A" * 100000)))
    elif kind == "difat-loop":
        damaged_xls(path, difat_loop)
    elif kind == "sst-index":
        damaged_xls(path, sst_index)
    elif kind == "chart-sheet":
        chart_sheet(path)
    elif kind == "repeated":
        row = "".join('<c r="%s%%d" t="s"><v>0</v></c>' % chr(65 + c) for c in range(12))
        xlsx(path, SHEET % "".join('<row r="%d">%s</row>' % (r, row.replace("%d", str(r))) for r in range(1, 501)),
             ["长" * 32000])
    elif kind == "one-string":
        streamed_xlsx(path, 100000, ["x" * 1000000])
    elif kind in ("rows", "rows-fault", "long-fault"):
        strings = customer_strings()
        if kind == "long-fault":
            strings[0] = "名" * 201
        streamed_xlsx(path, int(sys.argv[3]), strings,
                      "" if kind == "rows" else '<row r="2"><c t="inlineStr"><is><t>x</t></is></c></row>')
    elif kind == "html-entities":
        entities_page(path)
    elif kind == "html-long-line":
        repeated(path, b"<html><body><table><tr><td>\xe5\xae\xa2\xe6\x88\xb7</td><td title=", b"x", 1 << 30)
    elif kind == "html-attributes":
        with open(path, "w") as f:
            f.write("<table><tr><td>客户名称</td><td" + "".join(" a%x" % i for i in range(120000)) + ">x</td></tr></table>")
    elif kind == "html-empty-cells":
        repeated(path, "<html><table><tr><td>客户名称</td>".encode(), b"<td></td>", 10000000, b"</tr></table></html>")
    elif kind == "text-long-line":
        repeated(path, b"", b"x", 1 << 30)
    elif kind == "text-empty-cells":
        repeated(path, "客户名称".encode(), b",", 10000000, b"\n")
    elif kind == "text-rows":
        repeated(path, "客户名称\n".encode(), "客户\n".encode(), 1048576)
    elif kind == "html-rows":
        repeated(path, "<table><tr><td>客户名称</td></tr>".encode(), "<tr><td>客户</td></tr>".encode(), 1048576,
                 b"</table>")
    elif kind in ("html-full-hidden-row", "html-full-empty-row"):
        # A full sheet, then Excel's hidden row that sizes the columns, or a row of empty cells.
        end = ("<![if supportMisalignedColumns]><tr height=0 style='display:none'><td width=72 style='width:54pt'></td>"
               "</tr><![endif]>" if kind == "html-full-hidden-row" else "<tr><td></td><td></td></tr>")
        repeated(path, "<table><tr><td>客户名称</td></tr>".encode(), "<tr><td>客户</td></tr>".encode(), 1048575,
                 end.encode() + b"</table>")
    elif kind == "excel-page":
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "workbooks"))
        import make_web
        page = make_web.excel_values_page("utf-8", "customers.files").encode("utf-8")
        first = page.index(b"<tr", page.index(b"</tr>"))
        last = page.index(b" <![if supportMisalignedColumns]>")
        rows = int(sys.argv[3]) - 1
        repeated(path, page[:first], page[first:last], rows // 2, page[last:])
    elif kind == "html-nested-late":
        customer_page(path, int(sys.argv[3]), "<tr><td>嵌套</td><td><table><tr><td>a</td><td>b</td></tr>"
                                              "<tr><td>c</td><td>d</td></tr></table></td></tr>\n")
    elif kind == "html-comment-table":
        customer_page(path, int(sys.argv[3]), "<tr><td>无嵌套</td></tr>\n", "<!-- <table> -->")
    elif kind == "xml-entities":
        xml_entities(path)
    elif kind == "xml-long-line":
        repeated(path, (XML_BOOK + '<Row><Cell><Data ss:Type="String">客户名称</Data></Cell><Cell ss:StyleID="').encode(),
                 b"x", 1 << 30)
    elif kind == "xml-empty-cells":
        repeated(path, (XML_BOOK + '<Row><Cell><Data ss:Type="String">客户名称</Data></Cell>').encode(), b"<Cell/>",
                 10000000, b"</Row></Table></Worksheet></Workbook>")
    elif kind == "xml-attributes":
        with open(path, "w") as f:
            f.write(XML_BOOK + '<Row><Cell><Data ss:Type="String">客户名称</Data></Cell></Row><Row><Cell' +
                    "".join(' a%x="1"' % i for i in range(90000)) +
                    '><Data ss:Type="String">x</Data></Cell></Row></Table></Worksheet></Workbook>\n')
    elif kind == "xml-rich-text":
        repeated(path, (XML_BOOK + '<Row><Cell><Data ss:Type="String">客户名称</Data></Cell></Row><Row><Cell>'
                        '<ss:Data ss:Type="String" xmlns="http://www.w3.org/TR/REC-html40">').encode(),
                 b"<B>x</B>", 2000001, b"</ss:Data></Cell></Row></Table></Worksheet></Workbook>\n")
    elif kind == "mht-parts":
        repeated(path, MHT_HEAD, b"--b\r\n\r\n", 200000, MHT_PAGE + b"--b--\r\n")
    elif kind == "mht-headers":
        repeated(path, MHT_HEAD + b"--b\r\nContent-Type: text/html\r\n", b"X-A: 123456\r\n", 200000,
                 b"\r\n<table><tr><td>x</td></tr></table>\r\n--b--\r\n")
    elif kind == "mht-huge-part":
        repeated(path, MHT_HEAD + MHT_PAGE[:-2], b"<tr><td>x</td></tr>\r\n", (300 << 20) // 21, b"\r\n--b--\r\n")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
