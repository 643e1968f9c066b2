#!/usr/bin/python3
"""Writes zh-format-ids.xlsx in the form Excel (zh-CN) saves it: one row per built-in number
format 27-36 and 50-58, its ID in column A and 2024-03-05 13:05 in column B under that
format. Chinese Excel writes no <numFmt> for these IDs; the reader must know them.

    zh_format_ids.py [OUTPUT_DIR]
"""
import os
import sys
import zipfile

OUT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
IDS = list(range(27, 37)) + list(range(50, 59))
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    '</Types>')
ROOT_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Relationships xmlns="%s">'
             '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
WORKBOOK = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<workbook xmlns="%s" xmlns:r="%s">'
            '<bookViews><workbookView xWindow="0" yWindow="0" windowWidth="19200" windowHeight="11000"/></bookViews>'
            '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>' % (MAIN, REL))
BOOK_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Relationships xmlns="%s">'
             '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/>'
             '<Relationship Id="rId4" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
             '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (PKG, REL, REL, REL))
STRINGS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<sst xmlns="%s" count="2" uniqueCount="2">'
           '<si><t>格式编号</t></si><si><t>值</t></si></sst>' % MAIN)
STYLES = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<styleSheet xmlns="%s">'
          '<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="等线"/><family val="2"/>'
          '<charset val="134"/><scheme val="minor"/></font></fonts>'
          '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"><alignment vertical="center"/></xf></cellStyleXfs>'
          '<cellXfs count="%d"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"><alignment vertical="center"/></xf>%s</cellXfs>'
          '<cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles>'
          '<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/>'
          '</styleSheet>' % (MAIN, len(IDS) + 1, "".join(
              '<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1">'
              '<alignment vertical="center"/></xf>' % i for i in IDS)))
ROWS = '<row r="1" spans="1:2"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>' + "".join(
    '<row r="%d" spans="1:2"><c r="A%d"><v>%d</v></c><c r="B%d" s="%d"><v>45356.545138888891</v></c></row>'
    % (n + 2, n + 2, i, n + 2, n + 1) for n, i in enumerate(IDS))
SHEET = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<worksheet xmlns="%s" xmlns:r="%s">'
         '<dimension ref="A1:B%d"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>'
         '<sheetFormatPr defaultRowHeight="14"/><sheetData>%s</sheetData>'
         '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>'
         % (MAIN, REL, len(IDS) + 1, ROWS))

with zipfile.ZipFile(os.path.join(OUT, "zh-format-ids.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in (("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS), ("xl/workbook.xml", WORKBOOK),
                       ("xl/_rels/workbook.xml.rels", BOOK_RELS), ("xl/sharedStrings.xml", STRINGS),
                       ("xl/styles.xml", STYLES), ("xl/worksheets/sheet1.xml", SHEET)):
        z.writestr(zipfile.ZipInfo(name, (2024, 3, 5, 13, 5, 0)), text, zipfile.ZIP_DEFLATED)
