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
