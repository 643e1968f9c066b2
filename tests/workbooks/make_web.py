#!/usr/bin/python3
"""Writes, byte for byte, the web pages and text files saved as .xls that the import tests read,
in the forms web systems and Excel's own "save as text" write them.

    make_web.py [FOLDER]     (default: this script's folder)
"""
import html
import os
import sys
import zipfile

from encrypt_xlsx import compound_document
from make_mht import CRLF, QINGHE, YUANWANG, excel_book, excel_book_files, excel_sheet_html, excel_sheet_mht

HEADING = ["客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"]

# A web system's export: Excel's HTML namespaces, a GB2312 label over GBK text (喆 and 堃 are
# not in GB2312), long digit strings kept as text by x:str and mso-number-format, entities,
# a spanned heading, a <br> and white space the browser folds.
GBK_PAGE = """<html xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:x="urn:schemas-microsoft-com:office:excel" xmlns="http://www.w3.org/TR/REC-html40">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=GB2312">
<meta name="ProgId" content="Excel.Sheet">
<style>
<!--
td {mso-number-format:General; white-space:nowrap;}
.txt {mso-number-format:'\\@';}
-->
</style>
<!--[if gte mso 9]><xml><x:ExcelWorkbook><x:ExcelWorksheets><x:ExcelWorksheet><x:Name>往来客户</x:Name>
<x:WorksheetOptions><x:Selected/></x:WorksheetOptions></x:ExcelWorksheet></x:ExcelWorksheets></x:ExcelWorkbook></xml><![endif]-->
</head>
<body>
<table border="1" cellspacing="0">
<tr><th colspan="2">客户名称与简称</th><th>地址</th><th>电话</th><th>传真</th><th>邮编</th><th>联系人</th><th>开户行</th><th>帐号</th><th>税号</th><th>邮箱</th><th>网址</th></tr>
<tr>
  <td>上海青禾机电设备有限公司</td><td>青禾</td>
  <td>上海市闵行区<br>虹梅南路1288号</td>
  <td x:str>021-64305588</td><td></td><td class="txt">201108</td>
  <td>陈喆</td><td>中国工商银行&nbsp;上海闵行支行</td>
  <td x:str>6222021234567890123</td><td style="mso-number-format:'\\@'">110105199001011234</td>
  <td>sales@qinghe.example.com</td><td><a href="http://www.qinghe.example.com">www.qinghe.example.com</a></td>
</tr>
<tr>
  <td>  A&amp;B 商贸 &lt;北京&gt;
      有限公司 </td><td colspan="2">李堃&#x5546;&#34892;</td><td>010-88886666</td>
</tr>
<tr><td></td><td>不读</td></tr>
<tr><td>空行之后不读</td></tr>
</table>
<table><tr><td>第二个表格</td></tr></table>
</body>
</html>
"""

# A web system's list page saved as .xls: the data table inside a one-cell page frame, indented.
LAYOUT_PAGE = """<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>往来客户</title>
</head>
<body>
<table width="100%%" border="0" cellpadding="0" cellspacing="0">
  <tr>
    <td valign="top">
      <table width="100%%" border="1" cellpadding="2" cellspacing="0" class="list">
        <tr class="head">%s</tr>
%s
      </table>
    </td>
  </tr>
</table>
</body>
</html>
"""


# An ASP.NET page's "Excel" export of a GridView: the grid's RenderControl written as it is, with
# no page around it and no meta line, UTF-8 without a mark; the grid in a <div>, indented by
# tabs, its cells HTML-encoded, an empty one as &nbsp;.
def aspnet_gridview(rows):
    def encoded(field):
        # HttpUtility.HtmlEncode's form.
        return html.escape(field, quote=False).replace('"', "&quot;").replace("'", "&#39;") if field else "&nbsp;"

    def cells(tag, fields):
        scope = ' scope="col"' if tag == "th" else ""
        return "".join("<%s%s>%s</%s>" % (tag, scope, encoded(f), tag) for f in fields)
    out = ['<div>', '\t<table cellspacing="0" rules="all" border="1" id="GridView1" style="border-collapse:collapse;">',
           '\t\t<tr>', '\t\t\t' + cells("th", rows[0])]
    for r in rows[1:]:
        out += ['\t\t</tr><tr>', '\t\t\t' + cells("td", r)]
    return "\r\n".join(out + ['\t\t</tr>', '\t</table>', '</div>'])


# Excel 2016 (Chinese) saving one sheet as a web page: each cell's value in x:num, x:str or
# x:bool beside the text its number format shows, the formats in the page's style sheet as
# classes (escaped as Excel escapes them), a class taking its format from its parent style.
# A workbook of several sheets keeps the classes in a style sheet of its own, which each
# sheet's page links to, and only the page setup in the page.
EXCEL_PAGE_SETUP = r"""<!--table
	{mso-displayed-decimal-separator:"\.";
	mso-displayed-thousand-separator:"\,";}
@page
	{margin:.75in .7in .75in .7in;
	mso-header-margin:.3in;
	mso-footer-margin:.3in;}"""
EXCEL_CLASSES = r"""tr
	{mso-height-source:auto;
	mso-ruby-visibility:none;}
col
	{mso-width-source:auto;
	mso-ruby-visibility:none;}
br
	{mso-data-placement:same-cell;}
.style0
	{mso-number-format:General;
	text-align:general;
	vertical-align:middle;
	white-space:nowrap;
	mso-rotate:0;
	mso-background-source:auto;
	mso-pattern:auto;
	color:black;
	font-size:11.0pt;
	font-weight:400;
	font-style:normal;
	text-decoration:none;
	font-family:等线;
	mso-generic-font-family:auto;
	mso-font-charset:134;
	border:none;
	mso-protection:locked visible;
	mso-style-name:常规;
	mso-style-id:0;}
.style16
	{mso-number-format:0%;
	mso-style-name:百分比;
	mso-style-id:5;}
td
	{mso-style-parent:style0;
	padding-top:1px;
	padding-right:1px;
	padding-left:1px;
	mso-ignore:padding;
	color:black;
	font-size:11.0pt;
	font-weight:400;
	font-style:normal;
	text-decoration:none;
	font-family:等线;
	mso-generic-font-family:auto;
	mso-font-charset:134;
	mso-number-format:General;
	text-align:general;
	vertical-align:middle;
	border:none;
	mso-background-source:auto;
	mso-pattern:auto;
	mso-protection:locked visible;
	white-space:nowrap;
	mso-rotate:0;}
.xl65
	{mso-style-parent:style0;
	mso-number-format:"yyyy\/m\/d";}
.xl66
	{mso-style-parent:style0;
	mso-number-format:"0\.0%";}
.xl67
	{mso-style-parent:style0;
	mso-number-format:"\0022\00A5\0022\#\,\#\#0\.00";}
.xl68
	{mso-style-parent:style0;
	mso-number-format:000000;}
.xl69
	{mso-style-parent:style0;
	mso-number-format:"0_\)\;\\\(0\\\)";}
.xl70
	{mso-style-parent:style0;
	mso-number-format:"\@";}
.xl71
	{mso-style-parent:style0;
	mso-number-format:"h\:mm";}
.xl72
	{mso-style-parent:style16;}
.xl73
	{mso-style-parent:style0;
	mso-number-format:"\[$\00A5-804\]\#\,\#\#0\.00\;\[Red\]\\-\[$\00A5-804\]\#\,\#\#0\.00";}
.xl74
	{mso-style-parent:style0;
	mso-number-format:"yyyy\0022年\0022m\0022月\0022d\0022日\0022\;\@";}
.xl75
	{mso-style-parent:style0;
	mso-number-format:"Long Time";}
.xl76
	{mso-style-parent:style0;
	mso-number-format:"0\0022 天\0022";}
ruby
	{mso-char-type:none;}
rt
	{color:windowtext;
	font-size:9.0pt;
	font-weight:400;
	font-style:normal;
	text-decoration:none;
	font-family:等线;
	mso-generic-font-family:auto;
	mso-font-charset:134;
	mso-char-type:none;
	display:none;}"""
EXCEL_STYLES = "<style>\n" + EXCEL_PAGE_SETUP + "\n" + EXCEL_CLASSES + "\n-->\n</style>"

VALUES_HEADING = ["客户名称", "比例", "金额", "帐号", "邮编", "差额", "日期", "时间", "联系人", "已付", "合计", "天数"]
# Each cell as Excel writes it: (attributes, shown text).
VALUES_ROWS = [
    [("", "上海青禾机电设备有限公司"), (' class=xl66 align=right x:num="0.155"', "15.5%"),
     (' class=xl67 align=right x:num="1234.5"', "&yen;1,234.50"),
     (' align=right x:num="6.22202123456789e+18"', "6.22202E+18"), (' class=xl68 align=right x:num="22"', "000022"),
     (' class=xl69 align=right x:num="-42"', "(42)"), (' class=xl65 align=right x:num="45356"', "2024/3/5"),
     (' class=xl71 align=right x:num="0.604166666666667"', "14:30"),
     (' x:str="陈立新 " x:fmla="=&quot;陈立新 &quot;"', "陈立新 "), (' align=center x:bool="TRUE"', "TRUE"),
     (' class=xl66 align=right x:num="0.155" x:fmla="=B2"', "15.5%"), (' class=xl76 align=right x:num="3"', "3 天")],
    [("", "北京远望科技有限公司"), (' class=xl72 align=right x:num="0.05"', "5%"),
     (' class=xl73 align=right x:num="-1234.5"', "-&yen;1,234.50"),
     (' align=right x:num="3.33333333333333"', "3.333333"), (' class=xl68 align=right x:num="100080"', "100080"),
     (' class=xl69 align=right x:num="42"', "42 "), (' class=xl74 align=right x:num="45356"', "2024年3月5日"),
     (' class=xl75 align=right x:num="0.395833333333333"', "9:30:00"), (' class=xl70 x:str="\'0012"', "0012"),
     (' align=center x:bool="FALSE"', "FALSE"), (' align=right x:num x:fmla="=1+1"', "2"), (' align=right x:num', "22")],
]


def excel_values_page(charset, files=None, main_file=None):
    """The sheet as Excel 2016 writes it as a web page, or into a single file web page; with
    `main_file`, as a sheet of a workbook of several sheets."""
    head = ['<html xmlns:v="urn:schemas-microsoft-com:vml"', 'xmlns:o="urn:schemas-microsoft-com:office:office"',
            'xmlns:x="urn:schemas-microsoft-com:office:excel"', 'xmlns="http://www.w3.org/TR/REC-html40">', '', '<head>',
            '<meta http-equiv=Content-Type content="text/html; charset=%s">' % charset,
            '<meta name=ProgId content=Excel.Sheet>', '<meta name=Generator content="Microsoft Excel 15">']
    if main_file:
        head += ['<link id=Main-File rel=Main-File href="../%s">' % main_file, '<link rel=File-List href=filelist.xml>',
                 '<link rel=Stylesheet href=stylesheet.css>', '<style>'] + EXCEL_PAGE_SETUP.split("\n") + [
                 '-->', '</style>', '</head>', '']
    else:
        head += ['<link rel=File-List href="%s/filelist.xml">' % files] + EXCEL_STYLES.split("\n") + [
            '<!--[if gte mso 9]><xml>', ' <x:ExcelWorkbook>', '  <x:ExcelWorksheets>', '   <x:ExcelWorksheet>',
            '    <x:Name>往来款项</x:Name>', '    <x:WorksheetOptions>', '     <x:DefaultRowHeight>285</x:DefaultRowHeight>',
            '     <x:Selected/>', '     <x:ProtectContents>False</x:ProtectContents>', '    </x:WorksheetOptions>',
            '   </x:ExcelWorksheet>', '  </x:ExcelWorksheets>', '  <x:WindowHeight>12300</x:WindowHeight>',
            '  <x:WindowWidth>28800</x:WindowWidth>', '  <x:ProtectStructure>False</x:ProtectStructure>',
            '  <x:ProtectWindows>False</x:ProtectWindows>', ' </x:ExcelWorkbook>', '</xml><![endif]-->', '</head>', '']
    head += ['<body link="#0563C1" vlink="#954F72">', '',
             "<table border=0 cellpadding=0 cellspacing=0 width=1008 style='border-collapse:",
             " collapse;table-layout:fixed;width:756pt'>", " <col width=180 style='mso-width-source:userset;width:135pt'>",
             " <col width=72 span=11 style='width:54pt'>"]
    body = [" <tr height=19 style='height:14.25pt'>"]
    for c, h in enumerate(VALUES_HEADING):
        body.append("  <td%s>%s</td>" % (" height=19 width=180 style='height:14.25pt;width:135pt'" if c == 0 else "", h))
    body.append(" </tr>")
    for cells in VALUES_ROWS:
        body.append(" <tr height=19 style='height:14.25pt'>")
        for c, (attributes, text) in enumerate(cells):
            body.append("  <td%s>%s</td>" % (" height=19 style='height:14.25pt'" + attributes if c == 0 else attributes, text))
        body.append(" </tr>")
    body += [" <![if supportMisalignedColumns]>", " <tr height=0 style='display:none'>",
             "  <td width=180 style='width:135pt'></td>", "  <td width=72 style='width:54pt'></td>", " </tr>",
             " <![endif]>", "</table>", "", "</body>", "", "</html>", ""]
    return CRLF.join(head + body)


def excel_values_mht():
    """The same sheet saved as 单个文件网页 with the web option "Unicode (UTF-8)"."""
    return excel_sheet_mht("7A01.5C6D7E80", "values", excel_values_page("utf-8", "values.files").encode("utf-8"))


def excel_values_book(name, charset):
    """A workbook of two sheets named `name`, the sheet above as its second, active one: the
    sheets' pages in `charset` and the number formats only in the workbook's style sheet."""
    notes = [["填写说明", ""], ["金额以元计", "比例以百分数计"]]
    return (name, [("说明", excel_sheet_html(notes, charset, main_file=name + ".htm")),
                   ("往来款项", excel_values_page(charset, main_file=name + ".htm"))],
            1, EXCEL_CLASSES.replace("\n", CRLF) + CRLF)


def excel_values_book_mht():
    """The workbook saved as 单个文件网页 in GB2312."""
    return excel_book("----=_NextPart_01DA7A02.6D7E8F90", "file:///C:/6D7E8F90/", *excel_values_book("往来款项", "gb2312"))


def write_excel_values_book_files(folder):
    """The workbook saved as a web page (several files) by Chinese Excel in GB2312 (往来款项.htm and
    往来款项.files), by English Excel in UTF-8 (values.htm and values_files) and, named in Chinese, by
    English Excel in its default Western European (往来款项.htm and 往来款项_files, the Chinese of
    every file as character references), each in a folder of its own."""
    for where, name, charset, encoding, suffix in [("excel-web-book", "往来款项", "gb2312", "gbk", ".files"),
                                                   ("excel-web-book-en", "values", "utf-8", "utf-8", "_files"),
                                                   ("excel-web-book-en-1252", "往来款项", "windows-1252", "cp1252", "_files")]:
        for path, _, content in excel_book_files(*excel_values_book(name, charset), charset=charset, encoding=encoding,
                                                 folder_suffix=suffix):
            target = os.path.join(folder, where, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            write(os.path.dirname(target), os.path.basename(target), content)


# Excel 2016 (Chinese) saving a sheet with a comment and a picture as a web page: the comment's
# mark in a block for browsers without annotations and the comment list after the table, the
# picture as VML in a conditional comment with an <img> for browsers without VML, and the cell
# under the picture laid out as a one-cell table beside it.
EXCEL_COMMENT_SCRIPT = r"""<!--[if !mso]>
<style>
v\:* {behavior:url(#default#VML);}
o\:* {behavior:url(#default#VML);}
x\:* {behavior:url(#default#VML);}
.shape {behavior:url(#default#VML);}
</style>
<![endif]-->
<script language="JavaScript">
<!--

function msoCommentShow(com_id,anchor_id) {
	if(msoBrowserCheck()) {
	   c = document.all(com_id);
	   a = document.all(anchor_id);
	   if (null != c) {
		var cw = c.offsetWidth;
		var ch = c.offsetHeight;
		var aw = a.offsetWidth;
		var ah = a.offsetHeight;
		var x = a.offsetLeft;
		var y = a.offsetTop;
		var el = a;
		while (el.tagName != "BODY") {
		   el = el.offsetParent;
		   x = x + el.offsetLeft;
		   y = y + el.offsetTop;
		   }
		var bw = document.body.clientWidth;
		var bh = document.body.clientHeight;
		var bsl = document.body.scrollLeft;
		var bst = document.body.scrollTop;
		if (x + cw + ah/2 > bw + bsl && x + aw - ah/2 - cw >= bsl ) {
		   c.style.left = x + aw - ah / 2 - cw;
		}
		else {
		   c.style.left = x + ah/2;
		}
		if (y + ch + ah/2 > bh + bst && y + ah/2 - ch >= bst ) {
		   c.style.top = y + ah/2 - ch;
		}
		else {
		   c.style.top = y + ah/2;
		}
		c.style.visibility = "visible";
	   }
	}
}

function msoCommentHide(com_id) {
	if(msoBrowserCheck()) {
	  c = document.all(com_id)
	  if (null != c) {
		c.style.visibility = "hidden";
		c.style.left = "-1000px";
		c.style.top = "-1000px";
	  }
	}
}

function msoBrowserCheck() {
 ms=navigator.appVersion.indexOf("MSIE");
 vers = navigator.appVersion.substring(ms+5, ms+6);
 ie4 = (ms>0) && (parseInt(vers) >=4);
 return ie4
}

if (msoBrowserCheck()) {
document.styleSheets.dynCom.addRule(".msocomanch","display:inline");
document.styleSheets.dynCom.addRule(".msocomtxt","visibility:hidden");
document.styleSheets.dynCom.addRule(".msocomtxt","position:absolute");
document.styleSheets.dynCom.addRule(".msocomtxt","top:-1000px");
document.styleSheets.dynCom.addRule(".msocomtxt","left:-1000px");
document.styleSheets.dynCom.addRule(".msocomtxt","width:33%");
document.styleSheets.dynCom.addRule(".msocomtxt","background:infobackground");
document.styleSheets.dynCom.addRule(".msocomtxt","color:infotext");
document.styleSheets.dynCom.addRule(".msocomtxt","border-top:1pt solid threedlightshadow");
document.styleSheets.dynCom.addRule(".msocomtxt","border-right:2pt solid threedshadow");
document.styleSheets.dynCom.addRule(".msocomtxt","border-bottom:2pt solid threedshadow");
document.styleSheets.dynCom.addRule(".msocomtxt","border-left:1pt solid threedlightshadow");
document.styleSheets.dynCom.addRule(".msocomtxt","padding:3pt 3pt 3pt 3pt");
document.styleSheets.dynCom.addRule(".msocomtxt","z-index:100");
}

// -->
</script>
<style id="dynCom" type="text/css"><!-- --></style>"""
EXCEL_COMMENT_FONTS = r""".font6
	{color:black;
	font-size:9.0pt;
	font-weight:400;
	font-style:normal;
	text-decoration:none;
	font-family:宋体;
	mso-generic-font-family:auto;
	mso-font-charset:134;}
.font7
	{color:black;
	font-size:9.0pt;
	font-weight:700;
	font-style:normal;
	text-decoration:none;
	font-family:宋体;
	mso-generic-font-family:auto;
	mso-font-charset:134;}"""
PICTURE_SHAPETYPE = """<!--[if gte vml 1]><v:shapetype id="_x0000_t75" coordsize="21600,21600"
   o:spt="75" o:preferrelative="t" path="m@4@5l@4@11@9@11@9@5xe" filled="f"
   stroked="f">
   <v:stroke joinstyle="miter"/>
   <v:formulas>
    <v:f eqn="if lineDrawn pixelLineWidth 0"/>
    <v:f eqn="sum @0 1 0"/>
    <v:f eqn="sum 0 0 @1"/>
    <v:f eqn="prod @2 1 2"/>
    <v:f eqn="prod @3 21600 pixelWidth"/>
    <v:f eqn="prod @3 21600 pixelHeight"/>
    <v:f eqn="sum @0 0 1"/>
    <v:f eqn="prod @6 1 2"/>
    <v:f eqn="prod @7 21600 pixelWidth"/>
    <v:f eqn="sum @8 21600 0"/>
    <v:f eqn="prod @7 21600 pixelHeight"/>
    <v:f eqn="sum @10 21600 0"/>
   </v:formulas>
   <v:path o:extrusionok="f" gradientshapeok="t" o:connecttype="rect"/>
   <o:lock v:ext="edit" aspectratio="t"/>
  </v:shapetype>"""
MARKUP_ROWS = [
    ["上海青禾机电设备有限公司", "青禾", "上海市闵行区虹梅南路1288号", "021-64305588"],
    ["北京远望科技有限公司", "远望", "北京市海淀区中关村大街1号", "010-88886666"],
    ["广州南方五金有限公司", "南方五金", "广州市天河区体育西路1号", "020-38881234"],
    ["深圳海岸电子有限公司", "海岸电子", "深圳市南山区科技园南区", "0755-26001234"],
]


def excel_markup_page(files):
    """The sheet of MARKUP_ROWS as Excel 2016 writes it as a web page in GB2312: a comment on the
    first customer's name, a picture over the second's."""
    head = ['<html xmlns:v="urn:schemas-microsoft-com:vml"', 'xmlns:o="urn:schemas-microsoft-com:office:office"',
            'xmlns:x="urn:schemas-microsoft-com:office:excel"', 'xmlns="http://www.w3.org/TR/REC-html40">', '', '<head>',
            '<meta http-equiv=Content-Type content="text/html; charset=gb2312">',
            '<meta name=ProgId content=Excel.Sheet>', '<meta name=Generator content="Microsoft Excel 15">',
            '<link rel=File-List href="%s/filelist.xml">' % files] + EXCEL_COMMENT_SCRIPT.split("\n") + [
            '<style>'] + EXCEL_PAGE_SETUP.split("\n") + EXCEL_COMMENT_FONTS.split("\n") + EXCEL_CLASSES.split("\n") + [
            '-->', '</style>',
            '<!--[if gte mso 9]><xml>', ' <x:ExcelWorkbook>', '  <x:ExcelWorksheets>', '   <x:ExcelWorksheet>',
            '    <x:Name>往来客户</x:Name>', '    <x:WorksheetOptions>', '     <x:DefaultRowHeight>285</x:DefaultRowHeight>',
            '     <x:Selected/>', '     <x:ProtectContents>False</x:ProtectContents>', '    </x:WorksheetOptions>',
            '   </x:ExcelWorksheet>', '  </x:ExcelWorksheets>', '  <x:WindowHeight>12300</x:WindowHeight>',
            '  <x:WindowWidth>28800</x:WindowWidth>', '  <x:ProtectStructure>False</x:ProtectStructure>',
            '  <x:ProtectWindows>False</x:ProtectWindows>', ' </x:ExcelWorkbook>', '</xml><![endif]--><!--[if gte mso 9]><xml>',
            ' <o:shapedefaults v:ext="edit" spidmax="1026"/>', '</xml><![endif]-->', '</head>', '',
            '<body link="#0563C1" vlink="#954F72">', '',
            "<table border=0 cellpadding=0 cellspacing=0 width=648 style='border-collapse:",
            " collapse;table-layout:fixed;width:486pt'>", " <col width=216 style='mso-width-source:userset;width:162pt'>",
            " <col width=144 span=3 style='mso-width-source:userset;width:108pt'>"]
    tr = " <tr height=19 style='height:14.25pt'>"
    body = [tr, "  <td height=19 width=216 style='height:14.25pt;width:162pt'>%s</td>" % HEADING[0]]
    body += ["  <td width=144 style='width:108pt'>%s</td>" % h for h in HEADING[1:4]] + [" </tr>"]
    first, second = MARKUP_ROWS[0], MARKUP_ROWS[1]
    body += [tr, "  <td height=19 style='height:14.25pt'>%s<![if !supportAnnotations]><span" % first[0],
             "  class=msocomspan1><span class=msocomspan2 id=\"_anchor_1\"",
             "  onmouseover=\"msoCommentShow('_com_1','_anchor_1')\"",
             "  onmouseout=\"msoCommentHide('_com_1')\" language=JavaScript><a",
             "  class=msocomanch href=\"#_msocom_1\" name=\"_msoanchor_1\">[1]</a></span></span><![endif]></td>"]
    body += ["  <td>%s</td>" % c for c in first[1:]] + [" </tr>"]
    body += [" <tr height=64 style='mso-height-source:userset;height:48.0pt'>",
             "  <td height=64 width=216 style='height:48.0pt;width:162pt' align=left",
             "  valign=top>" + PICTURE_SHAPETYPE + "<v:shape id=\"图片_x0020_1\" o:spid=\"_x0000_s1025\"",
             "   type=\"#_x0000_t75\" style='position:absolute;margin-left:0;margin-top:0;",
             "   width:48pt;height:48pt;z-index:1;visibility:visible'>",
             "   <v:imagedata src=\"%s/image001.png\" o:title=\"\"/>" % files,
             "   <x:ClientData ObjectType=\"Pict\">", "    <x:SizeWithCells/>", "    <x:CF>Bitmap</x:CF>",
             "    <x:AutoPict/>", "   </x:ClientData>",
             "  </v:shape><![endif]--><![if !vml]><span style='mso-ignore:vglayout;",
             "  position:absolute;z-index:1;margin-left:0px;margin-top:0px;width:64px;",
             "  height:64px'><img width=64 height=64 src=\"%s/image002.png\"" % files,
             "  v:shapes=\"图片_x0020_1\"></span><![endif]><span style='mso-ignore:vglayout2'>",
             "  <table cellpadding=0 cellspacing=0>", "   <tr>",
             "    <td height=64 width=216 style='height:48.0pt;width:162pt'>%s</td>" % second[0],
             "   </tr>", "  </table>", "  </span></td>"]
    body += ["  <td>%s</td>" % c for c in second[1:]] + [" </tr>"]
    for customer in MARKUP_ROWS[2:]:
        body += [tr, "  <td height=19 style='height:14.25pt'>%s</td>" % customer[0]]
        body += ["  <td>%s</td>" % c for c in customer[1:]] + [" </tr>"]
    body += [" <![if supportMisalignedColumns]>", " <tr height=0 style='display:none'>",
             "  <td width=216 style='width:162pt'></td>", "  <td width=144 style='width:108pt'></td>",
             "  <td width=144 style='width:108pt'></td>", "  <td width=144 style='width:108pt'></td>", " </tr>",
             " <![endif]>", "</table>", "", "<div style='mso-element:comment-list'><![if !supportAnnotations]>", "",
             '<hr class=msocomhide align=left size=1 width="33%">', "", "<![endif]>", "",
             "<div style='mso-element:comment'><![if !supportAnnotations]>", "",
             '<div id="_com_1" class=msocomtxt language=JavaScript',
             "onmouseover=\"msoCommentShow('_com_1','_anchor_1')\"", "onmouseout=\"msoCommentHide('_com_1')\"><![endif]>", "",
             '<div><![if !supportAnnotations]><a class=msocomhide href="#_msoanchor_1"',
             'name="_msocom_1"></a><![endif]><![if !mso]><span style=\'mso-comment-author:', '"张三"\'><![endif]><font',
             'class="font7">张三:</font><font class="font6"><br>', "老客户，开票请用新户名</font><![if !mso]></span><![endif]></div>", "",
             "<![if !supportAnnotations]></div>", "", "<![endif]></div>", "", "</div>", "", "</body>", "", "</html>", ""]
    return CRLF.join(head + body)


def row(fields, sep):
    def quoted(f):
        if any(c in f for c in ',"\r\n' + sep):
            return '"' + f.replace('"', '""') + '"'
        return f
    return sep.join(quoted(f) for f in fields)


CUSTOMERS = [
    HEADING,
    ["上海青禾机电设备有限公司", "青禾", "上海市闵行区虹梅南路1288号", "021-64305588", "", "201108", "陈喆",
     "中国工商银行上海闵行支行", "6222021234567890123", "110105199001011234", "sales@qinghe.example.com", ""],
    ["北京远望\"科技\"有限公司", "远望, 北京", "北京市海淀区\r\n中关村大街1号", "010-88886666", "", "100080", "李堃𠀀",
     "", "0012", "", "", ""],
]


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write(folder, "web-gbk.xls", GBK_PAGE.replace("\n", "\r\n").encode("gbk"))
    write(folder, "excel-values.htm", excel_values_page("gb2312", "excel-values.files").encode("gbk"))
    write(folder, "excel-values.mht", excel_values_mht())
    write(folder, "excel-values-book.mht", excel_values_book_mht())
    write_excel_values_book_files(folder)
    write(folder, "excel-markup.htm", excel_markup_page("excel-markup.files").encode("gbk"))
    write(folder, "aspnet-gridview.xls", aspnet_gridview([HEADING, QINGHE, YUANWANG]).encode("utf-8"))
    csv = "\r\n".join(row(r, ",") for r in CUSTOMERS) + "\r\n"
    # GB18030 proper: 𠀀 has four bytes there and is in no GBK.
    write(folder, "web-layout.xls", (LAYOUT_PAGE % ("".join("<th>%s</th>" % h for h in HEADING), "\n".join(
        "        <tr>%s</tr>" % "".join("<td>%s</td>" % html.escape(f).replace("\r\n", "<br>") for f in r)
        for r in CUSTOMERS[1:]))).encode("utf-8"))
    write(folder, "text-gb18030.xls", csv.encode("gb18030"))
    # A web system's tab-separated template, GBK: its heading says which fields are required,
    # with a comma.
    template = [[f + ("(全称,必填)" if i == 0 else "(选填)") for i, f in enumerate(HEADING)]] + CUSTOMERS[1:2]
    write(folder, "text-tab-comma-heading.xls", ("\r\n".join("\t".join(r) for r in template) + "\r\n").encode("gbk"))
    # The same comma-separated text with one byte that is no GB18030 in an address.
    broken = csv.encode("gb18030").replace("闵行区".encode("gb18030"), "闵行区".encode("gb18030") + b"\xff", 1)
    write(folder, "text-gb18030-bad-byte.xls", broken)
    write(folder, "text-utf8-bom.xls", csv.encode("utf-8-sig"))
    tab = "\n".join(row(r, "\t") for r in CUSTOMERS) + "\n"
    write(folder, "text-tab.xls", tab.encode("utf-8"))
    # Excel's "Unicode text": UTF-16 LE with its mark, tab-separated, CRLF.
    unicode = "\r\n".join(row(r, "\t") for r in CUSTOMERS) + "\r\n"
    write(folder, "text-utf16.xls", "\ufeff".encode("utf-16-le") + unicode.encode("utf-16-le"))

    # Word documents, to be refused: a Word 97 compound document (its streams' first bytes as
    # Word writes them) and a .docx package.
    fib = bytes.fromhex("eca5c1004100") + bytes(506)
    write(folder, "word.doc", compound_document({"WordDocument": fib, "1Table": bytes(512)}))
    with zipfile.ZipFile(os.path.join(folder, "word.docx"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
                   'wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
                   'officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml",
                   '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p>'
                   '<w:r><w:t>客户名称</w:t></w:r></w:p></w:body></w:document>')


if __name__ == "__main__":
    main()
