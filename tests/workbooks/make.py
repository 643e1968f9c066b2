#!/usr/bin/python3
"""Makes the workbooks of this folder with the spreadsheet programs themselves.

    make.py [OUTPUT_DIR]

Each workbook is described here as a gnumeric XML source; gnumeric's ssconvert writes the
gnumeric files from it, and LibreOffice (soffice, headless) writes its files from the
.xlsx that ssconvert makes of the same source. Needs ssconvert, soffice and, for the
password-protected files, python3-uno. The tests use the files made here, not the programs.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else HERE

CUSTOMERS = [("客户名称", "数量"), ("上海青禾机电", 3), ("北京远望", 5)]

CHART = """<gnm:Objects><gnm:SheetObjectGraph ObjectBound="D2:I13" ObjectOffset="0 0 0 0" Direction="17">
<GogObject type="GogGraph"><GogObject role="Chart">
<GogObject role="X-Axis"><property name="id">1</property></GogObject>
<GogObject role="Y-Axis"><property name="id">1</property></GogObject>
<GogObject role="Plot" type="GogBarColPlot"><property name="y-axis">1</property><property name="x-axis">1</property>
<GogObject role="Series"><data>
<dimension id="0" type="GnmGODataVector">客户!$A$2:$A$3</dimension>
<dimension id="1" type="GnmGODataVector">客户!$B$2:$B$3</dimension>
</data></GogObject></GogObject></GogObject></GogObject></gnm:SheetObjectGraph></gnm:Objects>"""


def cell_xml(r, c, value):
    """A cell: text, a number, or (value, number format), or ("rich", text, markup)."""
    fmt = ""
    if isinstance(value, tuple) and value[0] == "rich":
        _, text, markup = value
        return '<gnm:Cell Row="%d" Col="%d" ValueType="60" ValueFormat="%s">%s</gnm:Cell>' % (
            r, c, escape(markup, {'"': "&quot;"}), escape(text))
    if isinstance(value, tuple):
        value = value[0]   # its number format goes into the sheet's styles
    if isinstance(value, str) and value.startswith("="):
        return '<gnm:Cell Row="%d" Col="%d">%s</gnm:Cell>' % (r, c, escape(value))
    if isinstance(value, str):
        return '<gnm:Cell Row="%d" Col="%d" ValueType="60">%s</gnm:Cell>' % (r, c, escape(value))
    return '<gnm:Cell Row="%d" Col="%d" ValueType="40">%r</gnm:Cell>' % (r, c, value)


def styles_xml(rows):
    """One style region for each cell given with a number format."""
    regions = "".join(
        '<gnm:StyleRegion startCol="%d" startRow="%d" endCol="%d" endRow="%d"><gnm:Style Format="%s"/></gnm:StyleRegion>'
        % (c, r, c, r, escape(v[1], {'"': "&quot;"}))
        for r, row in enumerate(rows) for c, v in enumerate(row) if isinstance(v, tuple) and v[0] != "rich")
    return "<gnm:Styles>%s</gnm:Styles>" % regions if regions else ""


def gnumeric(sheets, active=0):
    """sheets: (name, rows, with_chart, is_chart_sheet)."""
    names = "".join('<gnm:SheetName%s gnm:Cols="256" gnm:Rows="65536">%s</gnm:SheetName>' % (
        ' gnm:SheetType="object"' if chart_sheet else "", escape(name)) for name, _, _, chart_sheet in sheets)
    body = ""
    for name, rows, chart, chart_sheet in sheets:
        cells = "".join(cell_xml(r, c, v) for r, row in enumerate(rows) for c, v in enumerate(row) if v is not None)
        body += '<gnm:Sheet%s><gnm:Name>%s</gnm:Name>%s<gnm:Cells>%s</gnm:Cells>%s</gnm:Sheet>' % (
            ' gnm:SheetType="object"' if chart_sheet else "", escape(name), styles_xml(rows), cells,
            CHART if chart else "")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">'
            '<gnm:SheetNameIndex>%s</gnm:SheetNameIndex><gnm:Sheets>%s</gnm:Sheets>'
            '<gnm:UIData SelectedTab="%d"/></gnm:Workbook>\n' % (names, body, active))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ssconvert(source, target, exporter="Gnumeric_Excel:excel_biff8"):
    run("ssconvert", "-T", exporter, source, target)


def soffice(source, target):
    """LibreOffice's own .xls of `source`."""
    with tempfile.TemporaryDirectory() as tmp:
        run("soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
            "--convert-to", "xls:MS Excel 97", "--outdir", tmp, source)
        shutil.move(os.path.join(tmp, os.path.splitext(os.path.basename(source))[0] + ".xls"), target)


def uno_store(source, target, filter_name, password=None, protect_structure=False):
    """Opens `source` in LibreOffice through UNO and stores it, protected as asked."""
    script = os.path.join(HERE, "uno_store.py")
    args = ["/usr/bin/python3", script, source, target, filter_name, password or "", "1" if protect_structure else "0"]
    subprocess.run(args, check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    tmp = tempfile.mkdtemp()

    def source(name, sheets, active=0):
        path = os.path.join(tmp, name + ".gnumeric")
        with open(path, "w", encoding="utf-8") as f:
            f.write(gnumeric(sheets, active))
        return path

    def both(name, sheets, active=0):
        """gnumeric-NAME.xls and lo-NAME.xls of one source."""
        src = source(name, sheets, active)
        ssconvert(src, os.path.join(OUT, "gnumeric-%s.xls" % name))
        xlsx = os.path.join(tmp, name + ".xlsx")
        ssconvert(src, xlsx, "Gnumeric_Excel:xlsx2")
        soffice(xlsx, os.path.join(OUT, "lo-%s.xls" % name))
        return xlsx

    # A chart inside the customer sheet, and a chart on a second sheet.
    both("chart", [("客户", CUSTOMERS, True, False)])
    both("chart-other-sheet", [("客户", CUSTOMERS, False, False), ("图", [("说明",)], True, False)])
    # The active sheet is a chart sheet.
    ssconvert(source("chart-sheet", [("客户", CUSTOMERS, False, False), ("图表", [], True, True)], active=1),
              os.path.join(OUT, "gnumeric-chart-sheet.xls"))

    # The file's own number formats, numbered from 50 by gnumeric: values, and formulas.
    formats = [("客户名称", "金额", "编号", "比例", "日期"),
               ("上海青禾", (1234.5, '"$"#,##0.00'), (100022, "000000"), (0.155, "0.0%"), (45413, "yyyy-mm-dd")),
               ("北京远望", ("=B2*1", '"$"#,##0.00'), ("=C2*1", "000000"), ("=D2*1", "0.0%"), ("=E2*1", "yyyy-mm-dd"))]
    src = source("formats", [("客户", formats, False, False)])
    ssconvert(src, os.path.join(OUT, "gnumeric-formats.xls"))
    # gnumeric's .xlsx numbers the same formats from 100: renumbered to 50-53 as in its .xls.
    xlsx = os.path.join(tmp, "formats.xlsx")
    ssconvert(src, xlsx, "Gnumeric_Excel:xlsx2")
    with zipfile.ZipFile(xlsx) as zin, zipfile.ZipFile(os.path.join(OUT, "gnumeric-formats-50.xlsx"), "w",
                                                       zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/styles.xml":
                for old_id, new_id in ((b"100", b"50"), (b"101", b"51"), (b"102", b"52"), (b"103", b"53")):
                    data = data.replace(b'numFmtId="%s"' % old_id, b'numFmtId="%s"' % new_id)
            zout.writestr(item, data)

    # Cells of mixed fonts, in BIFF8 and in BIFF5.
    rich = [("客户名称", "简称"),
            (("rich", "上海青禾机电", "@[bold=1:0:6][italic=1:6:18]"), ("rich", "Müller GmbH", "@[italic=1:0:7]"))]
    src = source("rich", [("客户", rich, False, False)])
    ssconvert(src, os.path.join(OUT, "gnumeric-rich.xls"))
    ssconvert(src, os.path.join(OUT, "gnumeric-rich-biff5.xls"), "Gnumeric_Excel:excel_biff7")

    # A time under a format of the file's own, which gnumeric numbers from 50 in BIFF5 too;
    # a value and a formula.
    times = [("Name", "Time", "Formula"), ("Qinghe", (0.3958333333333333, "hh:mm:ss"), ("=B2*1", "hh:mm:ss"))]
    ssconvert(source("time-biff5", [("Sheet", times, False, False)]), os.path.join(OUT, "gnumeric-time-biff5.xls"),
              "Gnumeric_Excel:excel_biff7")

    # One workbook in both streams (BIFF8 "Workbook" and BIFF5 "Book").
    dual = [("客户名称", "联系人"), ("Ölfirma Köln 한국", "Jürgen Müller"), ("上海青禾", "陈立新")]
    ssconvert(source("dual", [("客户", dual, False, False)]), os.path.join(OUT, "gnumeric-dual.xls"),
              "Gnumeric_Excel:excel_dsf")

    # Workbook structure protected without a password to open, and a password to open.
    xlsx = os.path.join(tmp, "plain.xlsx")
    ssconvert(source("plain", [("客户", CUSTOMERS, False, False)]), xlsx, "Gnumeric_Excel:xlsx2")
    uno_store(xlsx, os.path.join(OUT, "lo-structure-protected.xls"), "MS Excel 97", protect_structure=True)
    uno_store(xlsx, os.path.join(OUT, "lo-password.xls"), "MS Excel 97", password="geheim")
    # The same in the RC4 CryptoAPI form that Excel writes.
    run("/usr/bin/python3", os.path.join(HERE, "cryptoapi_xls.py"), os.path.join(OUT, "lo-structure-protected.xls"),
        os.path.join(OUT, "structure-protected-cryptoapi.xls"))
    # A .xlsx with a password to open (LibreOffice 7.4 headless does not store one).
    run("/usr/bin/python3", os.path.join(HERE, "encrypt_xlsx.py"), xlsx, os.path.join(OUT, "password.xlsx"), "geheim")

    shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
