#!/usr/bin/python3
"""Writes excel-xml2003.xml byte for byte in the form Excel 2003 saves "XML 表格", and,
where LibreOffice is installed, lo-xml2003.xml: what its "MS Excel 2003 XML" filter writes
of its customer sheet (soffice, headless, reading it with the times as plain numbers).

    make_xml2003.py [OUTPUT_DIR]

Two sheets, the second active; named and coded number formats, a style that takes its
format from its parent, a merge across, a merge down that moves the next row's cells, a
cell index gap, rich text in HTML and a comment, booleans, an error, and a row after a gap
that the import does not reach.
"""
import os
import shutil
import subprocess
import sys
import tempfile

OUT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

BOOK = """<?xml version="1.0"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:o="urn:schemas-microsoft-com:office:office"
 xmlns:x="urn:schemas-microsoft-com:office:excel"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:html="http://www.w3.org/TR/REC-html40">
 <DocumentProperties xmlns="urn:schemas-microsoft-com:office:office">
  <Author>chen</Author>
  <LastAuthor>chen</LastAuthor>
  <Created>2024-03-05T02:10:00Z</Created>
  <Version>11.9999</Version>
 </DocumentProperties>
 <ExcelWorkbook xmlns="urn:schemas-microsoft-com:office:excel">
  <WindowHeight>9000</WindowHeight>
  <WindowWidth>15360</WindowWidth>
  <WindowTopX>120</WindowTopX>
  <WindowTopY>60</WindowTopY>
  <ActiveSheet>1</ActiveSheet>
  <ProtectStructure>False</ProtectStructure>
  <ProtectWindows>False</ProtectWindows>
 </ExcelWorkbook>
 <Styles>
  <Style ss:ID="Default" ss:Name="Normal">
   <Alignment ss:Vertical="Center"/>
   <Borders/>
   <Font ss:FontName="宋体" x:CharSet="134" ss:Size="12"/>
   <Interior/>
   <NumberFormat/>
   <Protection/>
  </Style>
  <Style ss:ID="s21">
   <NumberFormat ss:Format="Short Date"/>
  </Style>
  <Style ss:ID="s22">
   <NumberFormat ss:Format="Percent"/>
  </Style>
  <Style ss:ID="s23" ss:Name="中文日期">
   <NumberFormat ss:Format="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>
  </Style>
  <Style ss:ID="s24" ss:Parent="s23">
   <Font ss:FontName="宋体" x:CharSet="134" ss:Size="12" ss:Bold="1"/>
  </Style>
  <Style ss:ID="s25">
   <NumberFormat ss:Format="Long Time"/>
  </Style>
  <Style ss:ID="s26">
   <NumberFormat ss:Format="0%"/>
  </Style>
 </Styles>
 <Worksheet ss:Name="说明">
  <Table ss:ExpandedColumnCount="1" ss:ExpandedRowCount="2" x:FullColumns="1"
   x:FullRows="1" ss:DefaultColumnWidth="54" ss:DefaultRowHeight="14.25">
   <Row>
    <Cell><Data ss:Type="String">这张表不导入</Data></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">第二行</Data></Cell>
   </Row>
  </Table>
  <WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel">
   <ProtectObjects>False</ProtectObjects>
   <ProtectScenarios>False</ProtectScenarios>
  </WorksheetOptions>
 </Worksheet>
 <Worksheet ss:Name="往来客户">
  <Table ss:ExpandedColumnCount="8" ss:ExpandedRowCount="6" x:FullColumns="1"
   x:FullRows="1" ss:DefaultColumnWidth="54" ss:DefaultRowHeight="14.25">
   <Column ss:Width="96"/>
   <Column ss:Index="4" ss:Width="72"/>
   <Row>
    <Cell><Data ss:Type="String">客户名称</Data></Cell>
    <Cell><Data ss:Type="String">简称</Data></Cell>
    <Cell><Data ss:Type="String">地址</Data></Cell>
    <Cell><Data ss:Type="String">日期</Data></Cell>
    <Cell><Data ss:Type="String">有效</Data></Cell>
    <Cell><Data ss:Type="String">比例</Data></Cell>
    <Cell><Data ss:Type="String">时间</Data></Cell>
    <Cell><Data ss:Type="String">备注</Data></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">上海青禾机电</Data></Cell>
    <Cell ss:MergeAcross="1"><Data ss:Type="String">青禾</Data></Cell>
    <Cell ss:StyleID="s21"><Data ss:Type="DateTime">2024-03-05T00:00:00.000</Data></Cell>
    <Cell><Data ss:Type="Boolean">1</Data></Cell>
    <Cell ss:StyleID="s22"><Data ss:Type="Number">0.155</Data></Cell>
    <Cell ss:StyleID="s25"><Data ss:Type="DateTime">1899-12-31T13:05:00.000</Data></Cell>
    <Cell><ss:Data ss:Type="String" xmlns="http://www.w3.org/TR/REC-html40"><B>重要</B><Font
       html:Color="#FF0000">客户</Font></ss:Data><Comment ss:Author="chen"><ss:Data
       xmlns="http://www.w3.org/TR/REC-html40"><B><Font html:Face="宋体" x:CharSet="134"
         html:Size="9" html:Color="#000000">chen:</Font></B><Font html:Face="宋体"
        x:CharSet="134" html:Size="9" html:Color="#000000">批注不是值</Font></ss:Data></Comment></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">北京远望</Data></Cell>
    <Cell ss:MergeAcross="1" ss:MergeDown="1"><Data ss:Type="String">远望</Data></Cell>
    <Cell ss:StyleID="s24"><Data ss:Type="Number">45356</Data></Cell>
    <Cell><Data ss:Type="Boolean">0</Data></Cell>
    <Cell ss:Index="7" ss:StyleID="s25"><Data ss:Type="DateTime">1899-12-31T08:30:00.000</Data></Cell>
    <Cell ss:Formula="=NA()"><Data ss:Type="Error">#N/A</Data></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">广州南方</Data></Cell>
    <Cell ss:StyleID="s21"><Data ss:Type="Number">45356.5</Data></Cell>
    <Cell><Data ss:Type="Boolean">1</Data></Cell>
    <Cell ss:StyleID="s26"><Data ss:Type="Number">0.5</Data></Cell>
   </Row>
   <Row ss:Index="6">
    <Cell><Data ss:Type="String">空行之后</Data></Cell>
   </Row>
  </Table>
  <WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel">
   <Selected/>
   <Panes>
    <Pane>
     <Number>3</Number>
     <ActiveRow>3</ActiveRow>
    </Pane>
   </Panes>
   <ProtectObjects>False</ProtectObjects>
   <ProtectScenarios>False</ProtectScenarios>
  </WorksheetOptions>
 </Worksheet>
</Workbook>
"""



def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(text)


write(os.path.join(OUT, "excel-xml2003.xml"), BOOK)
if shutil.which("soffice"):
    # LibreOffice reads a time of day written as 1899-12-31T.. one day late; as numbers
    # they come through.
    source = BOOK.replace("<ActiveSheet>1</ActiveSheet>", "<ActiveSheet>0</ActiveSheet>")
    source = source[:source.index(' <Worksheet ss:Name="说明">')] + source[source.index(' <Worksheet ss:Name="往来客户">'):]
    for iso, serial in (("13:05", "0.5451388888888889"), ("08:30", "0.3541666666666667")):
        source = source.replace('<Data ss:Type="DateTime">1899-12-31T%s:00.000</Data>' % iso,
                                '<Data ss:Type="Number">%s</Data>' % serial)
    with tempfile.TemporaryDirectory() as tmp:
        write(os.path.join(tmp, "lo-xml2003.xml"), source)
        subprocess.run(["soffice", "--headless", "--convert-to", "xml:MS Excel 2003 XML", "--outdir",
                        os.path.join(tmp, "out"), os.path.join(tmp, "lo-xml2003.xml")], check=True)
        shutil.copy(os.path.join(tmp, "out", "lo-xml2003.xml"), OUT)
