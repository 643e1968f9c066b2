#!/usr/bin/python3
"""Writes, byte for byte, the single-file web pages (MHT) that the import tests read, in the
forms Excel's "单个文件网页" and Internet Explorer's "Web 档案，单个文件" write them.

    make_mht.py [FOLDER]     (default: this script's folder)
"""
import base64
import codecs
import os
import sys

HEADING = ["客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"]
QINGHE = ["上海青禾机电设备有限公司", "青禾", "上海市闵行区虹梅南路1288号", "021-64305588", "", "201108", "陈喆",
          "中国工商银行上海闵行支行", "6222021234567890123", "110105199001011234", "sales@qinghe.example.com", ""]
YUANWANG = ["北京远望科技有限公司", "远望", "北京市海淀区中关村大街1号", "010-88886666", "", "100080", "李堃", "", "", "",
            "", "www.yuanwang.example.com"]
TWENTY = [["客户%02d贸易有限公司" % i, "客户%02d" % i, "", "021-6430%04d" % i] + [""] * 8 for i in range(1, 21)]
CRLF = "\r\n"


def quoted_printable(data):
    """Excel's quoted-printable: the page's own lines, '=' and bytes beyond ASCII as =XX, soft
    line breaks so no line passes 76 characters."""
    out = []
    for line in data.split(b"\r\n"):
        encoded = []
        for i, b in enumerate(line):
            trailing_space = b in b" \t" and i == len(line) - 1
            encoded.append("=%02X" % b if b == 0x3D or b > 126 or (b < 32 and b != 9) or trailing_space else chr(b))
        text, width = "", 0
        for piece in encoded:
            if width + len(piece) > 75:
                text += "=" + CRLF
                width = 0
            text += piece
            width += len(piece)
        out.append(text)
    return CRLF.join(out).encode("ascii")


def base64_lines(data):
    text = base64.b64encode(data).decode("ascii")
    return CRLF.join(text[i:i + 76] for i in range(0, len(text), 76)).encode("ascii")


def cell(text, attributes=""):
    return "  <td%s>%s</td>" % (attributes, text)


def excel_sheet_html(rows, charset, main_file=None, files=None, sheet_name="客户", active=True):
    """A sheet as Excel 2016 writes it into a single file web page: its styles, its workbook
    settings in a conditional comment, one line per cell, and the hidden sizing row at the end."""
    head = ['<html xmlns:v="urn:schemas-microsoft-com:vml"',
            'xmlns:o="urn:schemas-microsoft-com:office:office"',
            'xmlns:x="urn:schemas-microsoft-com:office:excel"',
            'xmlns="http://www.w3.org/TR/REC-html40">', '', '<head>',
            '<meta http-equiv=Content-Type content="text/html; charset=%s">' % charset,
            '<meta name=ProgId content=Excel.Sheet>', '<meta name=Generator content="Microsoft Excel 15">']
    if main_file:
        head += ['<link id=Main-File rel=Main-File href="../%s">' % main_file, '<link rel=File-List href=filelist.xml>',
                 '<link rel=Stylesheet href=stylesheet.css>']
    else:
        head += ['<link rel=File-List href="%s/filelist.xml">' % files]
    head += ['<style>', '<!--table', '\t{mso-displayed-decimal-separator:"\\.";',
             '\tmso-displayed-thousand-separator:"\\,";}', '@page', '\t{margin:.75in .7in .75in .7in;',
             '\tmso-header-margin:.3in;', '\tmso-footer-margin:.3in;}', 'tr', '\t{mso-height-source:auto;',
             '\tmso-ruby-visibility:none;}', '.xl65', '\t{mso-style-parent:style0;', '\tmso-number-format:"\\@";}',
             '-->', '</style>']
    if not main_file:
        head += ['<!--[if gte mso 9]><xml>', ' <x:ExcelWorkbook>', '  <x:ExcelWorksheets>', '   <x:ExcelWorksheet>',
                 '    <x:Name>%s</x:Name>' % sheet_name, '    <x:WorksheetOptions>',
                 '     <x:DefaultRowHeight>270</x:DefaultRowHeight>', '     <x:Selected/>',
                 '     <x:ProtectContents>False</x:ProtectContents>', '    </x:WorksheetOptions>',
                 '   </x:ExcelWorksheet>', '  </x:ExcelWorksheets>', '  <x:WindowHeight>12300</x:WindowHeight>',
                 '  <x:WindowWidth>28800</x:WindowWidth>', '  <x:ProtectStructure>False</x:ProtectStructure>',
                 '  <x:ProtectWindows>False</x:ProtectWindows>', ' </x:ExcelWorkbook>', '</xml><![endif]-->']
    head += ['</head>', '', '<body link="#0563C1" vlink="#954F72">', '',
             "<table border=0 cellpadding=0 cellspacing=0 width=864 style='border-collapse:",
             " collapse;table-layout:fixed;width:648pt'>", " <col width=72 span=12 style='width:54pt'>"]
    body = []
    for r, values in enumerate(rows):
        body.append(" <tr height=18 style='height:13.8pt'>")
        for c, value in enumerate(values):
            first = " height=18 width=72 style='height:13.8pt;width:54pt'" if r == 0 and c == 0 else ""
            if value == "":
                body.append(cell("", first or " class=xl65"))
            elif value.isdigit() and len(value) > 11:
                body.append(cell(value, first + " class=xl65"))
            elif value.isdigit():
                body.append(cell(value, first + " align=right x:num"))
            else:
                body.append(cell(value.replace("&", "&amp;"), first))
        body.append(" </tr>")
    body += [" <![if supportMisalignedColumns]>", " <tr height=0 style='display:none'>",
             "  <td width=72 style='width:54pt'></td>", " </tr>", " <![endif]>", "</table>", "", "</body>", "", "</html>", ""]
    return CRLF.join(head + body)


def part(boundary, headers, content):
    return ("--" + boundary + CRLF + CRLF.join(headers) + CRLF + CRLF).encode("ascii") + content + (CRLF + CRLF).encode("ascii")


def excel_sheet_head(boundary):
    """The message head and the note before the first part of Excel's single file web page of a sheet."""
    return ("MIME-Version: 1.0" + CRLF + "X-Document-Type: Worksheet" + CRLF +
            'Content-Type: multipart/related; boundary="%s"' % boundary + CRLF + CRLF +
            "This document is a Single File Web Page, also known as a Web Archive file.  If you are seeing this "
            "message, your browser or editor doesn't support Web Archive files.  Please download a browser that "
            "supports Web Archive." + CRLF + CRLF).encode("ascii")


def excel_sheet_mht(stamp, name, html):
    """Excel 2016's single file web page of one sheet in UTF-8: the page `html` (bytes) as
    file:///C:/<stamp>/<name>.htm, its file list beside it."""
    boundary = "----=_NextPart_01DA%s" % stamp
    folder = stamp.split(".")[-1]
    out = excel_sheet_head(boundary)
    out += part(boundary, ["Content-Location: file:///C:/%s/%s.htm" % (folder, name),
                           "Content-Transfer-Encoding: quoted-printable",
                           'Content-Type: text/html; charset="utf-8"'], quoted_printable(html))
    filelist = ('<xml xmlns:o="urn:schemas-microsoft-com:office:office">' + CRLF +
                ' <o:MainFile HRef="../%s.htm"/>' % name + CRLF + ' <o:File HRef="filelist.xml"/>' + CRLF +
                '</xml>').encode("ascii")
    out += part(boundary, ["Content-Location: file:///C:/%s/%s.files/filelist.xml" % (folder, name),
                           "Content-Transfer-Encoding: quoted-printable",
                           'Content-Type: text/xml; charset="utf-8"'], quoted_printable(filelist))
    return out + ("--" + boundary + "--" + CRLF).encode("ascii")


def excel_single_sheet():
    """Excel 2016, one sheet saved as 单个文件网页 with the web option "Unicode (UTF-8)"."""
    html = excel_sheet_html([HEADING, QINGHE, YUANWANG], "utf-8", files="customers.files").encode("utf-8")
    return excel_sheet_mht("6F12.3A4B5C60", "customers", html)


IE_PAGE = """<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN">
<HTML><HEAD><TITLE>客户列表</TITLE>
<META content="text/html; charset=gb2312" http-equiv=Content-Type>
<META name=GENERATOR content="MSHTML 8.00.7601.17514"></HEAD>
<BODY><IMG src="http://crm.example.com/images/logo.gif">
<TABLE border=1 cellSpacing=0>
<TBODY>
<TR>
%s</TR>
<TR>
%s</TR>
<TR>
%s</TR></TBODY></TABLE></BODY></HTML>
"""


def excel_soft_breaks(before, skip):
    """Excel's single file web page of twenty customers with a run of 5,000 soft line breaks
    (lines of a lone '=') put in before the encoded text `before`, after `skip` of it."""
    boundary = "----=_NextPart_01DA6F14.5C6D7E80"
    html = excel_sheet_html([HEADING] + TWENTY, "utf-8", files="twenty.files").encode("utf-8")
    page = quoted_printable(html)
    at = -1
    for _ in range(skip + 1):
        at = page.index(before, at + 1)
    page = page[:at] + ("=" + CRLF).encode("ascii") * 5000 + page[at:]
    out = excel_sheet_head(boundary)
    out += part(boundary, ["Content-Location: file:///C:/5C6D7E80/twenty.htm",
                           "Content-Transfer-Encoding: quoted-printable",
                           'Content-Type: text/html; charset="utf-8"'], page)
    return out + ("--" + boundary + "--" + CRLF).encode("ascii")


def ie_web_archive(start=None):
    """Internet Explorer 8 (Chinese), a web system's export page saved as "Web 档案，单个文件":
    the page in base64 under charset="gb2312", GBK text in it (堃 and 喆 are not GB2312), a
    picture after it, the From line in the system's code page.

    With `start`, the archive names the part that opens by its Content-ID, as MIME HTML may:
    "self" names the archive itself, "inner" puts the parts in an inner multipart that names
    itself, "each other" has the archive name the inner multipart and that one the archive."""
    boundary = "----=_NextPart_000_0000_01DA6EEB.2C7B5E40"

    def tr(values):
        return "".join("<TD>%s</TD>\n" % v for v in values)
    page = IE_PAGE % (tr(HEADING), tr(QINGHE), tr(YUANWANG))
    page = page.replace("\n", CRLF).encode("gbk")
    gif = base64.b64decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")
    subject = base64.b64encode("客户列表".encode("gbk")).decode("ascii")
    out = ("From: <由 Windows Internet Explorer 8 保存>" + CRLF).encode("gbk")
    archive_id, inner_id = "<archive.01DA6EEB.2C7B5E40@crm.example.com>", "<parts.01DA6EEB.2C7B5E40@crm.example.com>"
    named = {None: None, "self": archive_id, "inner": None, "each other": inner_id}[start]
    out += ("Subject: =?gb2312?B?%s?=" % subject + CRLF + "Date: Tue, 5 Mar 2024 10:15:20 +0800" + CRLF +
            "MIME-Version: 1.0" + CRLF + "Content-Type: multipart/related;" + CRLF + '\ttype="text/html";' + CRLF +
            ('\tstart="%s";' % named + CRLF if named else "") +
            '\tboundary="%s"' % boundary + CRLF + ("Content-ID: %s" % archive_id + CRLF if named else "") +
            "X-MimeOLE: Produced By Microsoft MimeOLE V6.1.7601.17514" + CRLF +
            CRLF + "This is a multi-part message in MIME format." + CRLF + CRLF).encode("ascii")
    nested = start in ("inner", "each other")
    inner = boundary.replace("_000_", "_001_")
    parts = part(inner if nested else boundary,
                 ["Content-Type: text/html;", '\tcharset="gb2312"', "Content-Transfer-Encoding: base64",
                  "Content-Location: http://crm.example.com/customer/export.aspx"], base64_lines(page))
    parts += part(inner if nested else boundary,
                  ["Content-Type: image/gif", "Content-Transfer-Encoding: base64",
                   "Content-Location: http://crm.example.com/images/logo.gif"], base64_lines(gif))
    if nested:
        names = inner_id if start == "inner" else archive_id
        parts = part(boundary, ["Content-Type: multipart/related;", '\ttype="text/html";', '\tstart="%s";' % names,
                                '\tboundary="%s"' % inner, "Content-ID: %s" % inner_id],
                     parts + ("--" + inner + "--").encode("ascii"))
    return out + parts + ("--" + boundary + "--" + CRLF).encode("ascii")


# What Excel's frame page says to a browser without frames, in Chinese and in English Excel.
NO_FRAMES = {".files": "此页面使用了框架，但您的浏览器不支持框架。",
             "_files": "This page uses frames, but your browser doesn't support them."}


def css_escape(error):
    """Characters a style sheet's encoding lacks, as Excel writes them there: a backslash and four hex digits."""
    return "".join("\\%04X" % ord(c) for c in error.object[error.start:error.end]), error.end


codecs.register_error("css_escape", css_escape)


def excel_book_files(name, sheets, active, stylesheet, charset="gb2312", encoding="gbk", folder_suffix=".files"):
    """The files Excel 2016 saves for a workbook of several sheets as a web page, as (path, content
    type, bytes): the frame page name.htm, naming the sheet `active` (counted from 0), then in the
    folder named after the workbook (name.files in Chinese Excel, name_files in English) a page
    per sheet (`sheets`: names and pages), the tab strip, the style sheet `stylesheet` and the
    file list. Characters `encoding` lacks (English Excel's Western European pages of a workbook
    named in Chinese) are written as character references, in the style sheet as CSS escapes."""
    folder = name + folder_suffix
    files = [(n, "sheet%03d.htm" % (i + 1), page) for i, (n, page) in enumerate(sheets)]
    frameset = ['<html xmlns:v="urn:schemas-microsoft-com:vml"', 'xmlns:o="urn:schemas-microsoft-com:office:office"',
                'xmlns:x="urn:schemas-microsoft-com:office:excel"', 'xmlns="http://www.w3.org/TR/REC-html40">', '',
                '<head>', '<meta name="Excel Workbook Frameset">',
                '<meta http-equiv=Content-Type content="text/html; charset=%s">' % charset,
                '<meta name=ProgId content=Excel.Sheet>', '<meta name=Generator content="Microsoft Excel 15">',
                '<link rel=File-List href="%s/filelist.xml">' % folder, '<![if !supportTabStrip]>']
    frameset += ['<link id="shLink" href="%s/%s">' % (folder, f) for _, f, _ in files]
    frameset += ['', '<link id="shLink">', '', '<script language="JavaScript">', '<!--',
                 ' var c_lTabs=%d;' % len(files), ' var c_rgszSh=new Array(c_lTabs);']
    frameset += [' c_rgszSh[%d] = "%s";' % (i, n) for i, (n, _, _) in enumerate(files)]
    frameset += ['//-->', '</script>', '<![endif]>', '<!--[if gte mso 9]><xml>', ' <x:ExcelWorkbook>',
                 '  <x:ExcelWorksheets>']
    for n, f, _ in files:
        frameset += ['   <x:ExcelWorksheet>', '    <x:Name>%s</x:Name>' % n,
                     '    <x:WorksheetSource HRef="%s/%s"/>' % (folder, f), '   </x:ExcelWorksheet>']
    frameset += ['  </x:ExcelWorksheets>', '  <x:Stylesheet HRef="%s/stylesheet.css"/>' % folder,
                 '  <x:WindowHeight>12300</x:WindowHeight>', '  <x:WindowWidth>28800</x:WindowWidth>',
                 '  <x:ActiveSheet>%d</x:ActiveSheet>' % active, '  <x:ProtectStructure>False</x:ProtectStructure>',
                 '  <x:ProtectWindows>False</x:ProtectWindows>', ' </x:ExcelWorkbook>', '</xml><![endif]-->',
                 '</head>', '', '<frameset rows="*,39" border=0 width=0 frameborder=no framespacing=0>',
                 ' <frame src="%s/%s" name="frSheet">' % (folder, files[active][1]),
                 ' <frame src="%s/tabstrip.htm" name="frTabs" marginwidth=0 marginheight=0>' % folder,
                 ' <noframes>', '  <body>', '   <p>%s</p>' % NO_FRAMES[folder_suffix], '  </body>',
                 ' </noframes>', '</frameset>', '</html>', '']
    html = 'text/html; charset="%s"' % charset
    out = [(name + ".htm", html, CRLF.join(frameset).encode(encoding, "xmlcharrefreplace"))]
    out += [(folder + "/" + f, html, page.encode(encoding, "xmlcharrefreplace")) for _, f, page in files]
    tabs = ('<html>' + CRLF + '<head><meta http-equiv=Content-Type content="text/html; charset=%s"></head>' % charset + CRLF +
            '<body><table><tr>' + "".join('<td><a href="%s" target="frSheet">%s</a></td>' % (f, n) for n, f, _ in files) +
            '</tr></table></body>' + CRLF + '</html>' + CRLF)
    out.append((folder + "/tabstrip.htm", html, tabs.encode(encoding, "xmlcharrefreplace")))
    out.append((folder + "/stylesheet.css", 'text/css; charset="%s"' % charset, stylesheet.encode(encoding, "css_escape")))
    filelist = ('<xml xmlns:o="urn:schemas-microsoft-com:office:office">' + CRLF + ' <o:MainFile HRef="../%s.htm"/>' % name +
                CRLF + "".join(' <o:File HRef="%s"/>' % f + CRLF for f in
                               ["stylesheet.css", "tabstrip.htm"] + [f for _, f, _ in files] + ["filelist.xml"]) + '</xml>')
    out.append((folder + "/filelist.xml", 'text/xml; charset="%s"' % charset, filelist.encode(encoding, "xmlcharrefreplace")))
    return out


def excel_book(boundary, base, name, sheets, active, stylesheet):
    """Excel 2016 (Chinese), a workbook of several sheets saved as 单个文件网页 in GB2312: the
    files of its web page (excel_book_files) as parts at `base`, in their order, their names in
    GB2312 bytes in the headers."""
    out = ("MIME-Version: 1.0" + CRLF + "X-Document-Type: Workbook" + CRLF +
           'Content-Type: multipart/related; boundary="%s"' % boundary + CRLF + CRLF).encode("ascii")
    out += ("此文档为“单个文件网页”，也称为“Web 档案”文件。如果您看到此消息，但是您的浏览器或编辑器不支持“Web 档案”文件。"
            "请下载支持“Web 档案”的浏览器。" + CRLF + CRLF).encode("gbk")
    for location, content_type, content in excel_book_files(name, sheets, active, stylesheet):
        headers = ("Content-Location: " + base + location + CRLF + "Content-Transfer-Encoding: quoted-printable" +
                   CRLF + "Content-Type: %s" % content_type + CRLF + CRLF).encode("gbk")
        out += ("--" + boundary + CRLF).encode("ascii") + headers + quoted_printable(content) + (CRLF + CRLF).encode("ascii")
    return out + ("--" + boundary + "--" + CRLF).encode("ascii")


def excel_workbook():
    """Two sheets of customers, the second active."""
    notes = [["填写说明", ""], ["每行一个客户", "第一行是标题"]]
    return excel_book("----=_NextPart_01DA6F13.4B5C6D70", "file:///C:/4B5C6D70/", "客户",
                      [("说明", excel_sheet_html(notes, "gb2312", main_file="客户.htm")),
                       ("往来客户", excel_sheet_html([HEADING, QINGHE, YUANWANG], "gb2312", main_file="客户.htm"))],
                      1, "tr" + CRLF + "\t{mso-height-source:auto;}" + CRLF)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, data in [("excel-sheet-utf8.mht", excel_single_sheet()), ("ie-archive-gb2312.xls", ie_web_archive()),
                       ("excel-book-gb2312.mht", excel_workbook()),
                       ("excel-soft-breaks-in-table.mht", excel_soft_breaks(b" <tr height=3D18", 11)),
                       ("excel-soft-breaks-before-table.mht", excel_soft_breaks(b"<table border=3D0", 0)),
                       ("ie-start-self.mht", ie_web_archive("self")),
                       ("ie-start-inner-self.mht", ie_web_archive("inner")),
                       ("ie-start-each-other.mht", ie_web_archive("each other"))]:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
