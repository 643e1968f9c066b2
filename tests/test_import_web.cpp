// Reading web pages and text saved as .xls, the usual "Excel" exports of web systems, and
// refusing what is no workbook.
#include "Fixture.h"
#include "ImportHelpers.h"
#include "Workbook.h"
#include "WorkbookImport.h"
#include "frmInport.h"
#include "frmMain.h"
#include "ListGrid.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QStringEncoder>
#include <libxml/xmlmemory.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ImportTest;

namespace {

using Rows = QList<QStringList>;

// Tests that files named .xls which are really web pages, pages saved with a folder of their own,
// or delimited text are read into rows, and that files that are no workbook are refused. Each
// `_data` slot fills QTest columns with page bytes or fixture names and the rows expected. Its
// partner slot writes the bytes with `written`, reads them at a fixed column count through
// `compareSheet`, or catches `WorkbookError` and checks its message. The constant customer lists
// are the expected rows of fixtures, and `encoded` gives text in the byte encodings that charset
// detection must see through.
QByteArray encoded(const char* encoding, const QString& text)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Twelve column titles, in the same order as the twelve fields of each customer row below;
// fixtures that change a customer replace fields by these positions (2, 7, 8 and 11 below).
const QStringList Heading = {"客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"};
const QStringList Qinghe = {"上海青禾机电设备有限公司", "青禾", "上海市闵行区虹梅南路1288号", "021-64305588", "", "201108", "陈喆",
                            "中国工商银行上海闵行支行", "6222021234567890123", "110105199001011234", "sales@qinghe.example.com", ""};
// This row holds what a delimited reader must keep intact: an embedded quote in the first field, a
// comma in the second, a line break in the third, a seventh field ending in a character outside
// the Basic Multilingual Plane (a surrogate pair in UTF-16), and "0012", whose leading zeros must
// stay text.
const QStringList Yuanwang = {"北京远望\"科技\"有限公司", "远望, 北京", "北京市海淀区\n中关村大街1号", "010-88886666", "", "100080",
                              "李堃𠀀", "", "0012", "", "", ""};
// The customers of the web page fixture: the same first customer as the page shows it.
const Rows WebCustomers = [] {
    // Starts from the text fixtures' customer and replaces the address, bank and website with what
    // the web page gives, where a line break and a blank are in the cells.
    QStringList qinghe = Qinghe;
    qinghe[2] = "上海市闵行区\n虹梅南路1288号";
    qinghe[7] = "中国工商银行 上海闵行支行";
    qinghe[11] = "www.qinghe.example.com";
    // The second row lists only four fields, with an ampersand and angle brackets the page must
    // give as character references.
    return Rows{qinghe, {"A&B 商贸 <北京> 有限公司", "李堃商行", "", "010-88886666"}};
}();
// The second customer of the ASP.NET GridView's export.
const QStringList GridViewYuanwang = {"北京远望科技有限公司", "远望", "北京市海淀区中关村大街1号", "010-88886666", "", "100080", "李堃",
                                      "", "", "", "", "www.yuanwang.example.com"};
// The customers of vue-json-excel's page and CSV: long digit strings as text formulas.
const Rows VueCustomers = [] {
    QStringList qinghe = Qinghe;
    qinghe[2] = "上海市闵行区\n虹梅南路1288号";
    // The 19-digit account has more digits than a double holds exactly, so it reads right only as
    // the text of its text formula.
    qinghe[8] = "6217000010012345678";
    qinghe[11] = "www.qinghe.example.com";
    // The second customer's postcode and account keep their leading zeros, and its tax number
    // mixes digits and letters.
    return Rows{qinghe,
                {"北京远望\"科技\"有限公司", "远望, 北京", "北京市海淀区中关村大街1号", "010-88886666", "", "0100080", "李堃", "",
                 "00123456789012", "91110108MA01ABCD2X", "", ""}};
}();
// Its CSV does not double the quotes of a value inside the formula: a formula that is no text
// literal stays as written.
const Rows VueCsvCustomers = [] {
    Rows rows = VueCustomers;
    // Per the "lone quote inside" case of textFormula_data, a literal with an undoubled quote
    // inside is no text literal, so textFormulaValue hands the whole formula back unchanged.
    rows[1][0] = "=\"北京远望\"科技\"有限公司\"";
    return rows;
}();

} // namespace

// Qt Test runs each private slot in turn, and for each `name_data` slot it runs `name` once per
// row added. `m_dir` is one temporary directory for all slots, so the slots that write a fixed
// file name overwrite it from row to row.
class TestImportWeb : public QObject {
    Q_OBJECT
private slots:
    void textFormula_data();
    void textFormula();
    void fixtures_data();
    void fixtures();
    void html_data();
    void html();
    void firstTag_data();
    void firstTag();
    void afterTheEnd_data();
    void afterTheEnd();
    void nestedTables_data();
    void nestedTables();
    void cellValues_data();
    void cellValues();
    void pageFolder_data();
    void pageFolder();
    void nothingOpenedOutside_data();
    void nothingOpenedOutside();
    void rowsHandedOnAsRead_data();
    void rowsHandedOnAsRead();
    void unsupportedCharset_data();
    void unsupportedCharset();
    void busyParser_data();
    void busyParser();
    void text_data();
    void text();
    void listExportReadBack();
    void notWorkbook_data();
    void notWorkbook();
    void importThroughWindow_data();
    void importThroughWindow();
    void hostile_data();
    void hostile();
    void rowLimit_data();
    void rowLimit();
    void longExcelPageUnderMemoryCap();
    void parserOutOfMemory();
    void parserDropsText();

private:
    // Removed with all it holds when the test object is destroyed. The folder tests make a
    // QTemporaryDir of their own per row, so that links and FIFOs from one row never meet the
    // next.
    QTemporaryDir m_dir;
};

// The rule these rows pin down: only an equals sign followed directly by one quoted literal,
// running to the field's last character with every inner quote doubled, gives the literal's text.
// Anything else comes back unchanged. Example: =\"say \"\"hi\"\"\" drops the outer quotes and
// halves each pair, giving say "hi".
void TestImportWeb::textFormula_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("digits") << "=\"6217000010012345678\"" << "6217000010012345678";
    QTest::newRow("leading zeros") << "=\"0123\"" << "0123";
    QTest::newRow("empty literal") << "=\"\"" << "";
    // Inside the literal, two quotes stand for one, so each pair is halved.
    QTest::newRow("doubled quotes stand for one") << "=\"say \"\"hi\"\"\"" << "say \"hi\"";
    QTest::newRow("only a doubled quote") << "=\"\"\"\"" << "\"";
    // Blanks and line breaks inside the literal are part of the text and are not trimmed.
    QTest::newRow("line break and blanks kept") << "=\" a\nb \"" << " a\nb ";
    QTest::newRow("other formula") << "=1+2" << "=1+2";
    QTest::newRow("joined literals") << "=\"a\"&\"b\"" << "=\"a\"&\"b\"";
    // An undoubled quote inside ends the literal early, so the rest is no part of it and the field
    // stays as written.
    QTest::newRow("lone quote inside") << "=\"a\"b\"" << "=\"a\"b\"";
    QTest::newRow("unterminated") << "=\"abc" << "=\"abc";
    QTest::newRow("only the opening quote") << "=\"" << "=\"";
    // After the opening quote comes a doubled quote, then nothing, so the literal never closes and
    // the field stays as it is.
    QTest::newRow("three quotes") << "=\"\"\"" << "=\"\"\"";
    // A blank between the equals sign and the quote already makes the field something other than a
    // text literal.
    QTest::newRow("blank before the literal") << "= \"a\"" << "= \"a\"";
    QTest::newRow("text before the equals sign") << "x=\"a\"" << "x=\"a\"";
    QTest::newRow("quoted text") << "\"a\"" << "\"a\"";
    QTest::newRow("empty") << "" << "";
}

void TestImportWeb::textFormula()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    // The parsing rule lives in a static of Workbook, so it can be checked without a file. The
    // html and text cases later check the same rule inside cells.
    QCOMPARE(Workbook::textFormulaValue(field), value);
}

void TestImportWeb::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Rows>("rows");
    // The web fixture's first heading cell spans two columns, so its text stands in column A and
    // column B reads empty.
    QStringList spanned = Heading;
    spanned[0] = "客户名称与简称";
    spanned[1] = "";
    QTest::newRow("web page in GBK under a GB2312 label")
        << "web-gbk.xls" << Rows{spanned} + WebCustomers;
    QStringList sheetjs = Qinghe;
    sheetjs[11] = "www.qinghe.example.com";
    QTest::newRow("web page of npm's xlsx") << "sheetjs-html.xls"
                                            << Rows{Heading, sheetjs, {"A&B <商贸>", "李堃", "北京市海淀区\n中关村大街1号", "3.25"}};
    // Four text fixtures, differing in encoding and separator, must all give the same three rows.
    for (const char* file : {"text-gb18030.xls", "text-utf8-bom.xls", "text-tab.xls", "text-utf16.xls"})
        QTest::newRow(file) << file << Rows{Heading, Qinghe, Yuanwang};
    QTest::newRow("data table in a page frame") << "web-layout.xls" << Rows{Heading, Qinghe, Yuanwang};
    QTest::newRow("vue-json-excel.xls") << "vue-json-excel.xls" << Rows{Heading} + VueCustomers;
    QTest::newRow("vue-json-excel.csv") << "vue-json-excel.csv" << Rows{Heading} + VueCsvCustomers;
    QStringList template_;
    // `template_` is still empty only on the first pass, so the first heading gets one suffix and
    // every later heading another. The first suffix holds a comma, which the tab-separated fixture
    // must keep inside the cell.
    for (const QString& h : Heading) template_ << h + (template_.isEmpty() ? "(全称,必填)" : "(选填)");
    QTest::newRow("tab-separated, a comma in the heading") << "text-tab-comma-heading.xls" << Rows{template_, Qinghe};
    // As the web page reader does, a byte that is no GB18030 reads as U+FFFD.
    QStringList replaced = Qinghe;
    replaced[2] = QStringLiteral("上海市闵行区\uFFFD虹梅南路1288号");
    QTest::newRow("GB18030 with a byte that is none") << "text-gb18030-bad-byte.xls" << Rows{Heading, replaced, Yuanwang};
    // Excel's own web page: each value as Excel gives it beside the text its format shows.
    QTest::newRow("Excel's web page") << "excel-values.htm" << excelValues();
    QTest::newRow("Excel's single file web page") << "excel-values.mht" << excelValues();
    QStringList spannedAddress = {"北京远望科技有限公司", "远望", "北京市海淀区中关村大街1号", "", "010-88886666", "100080", "李堃"};
    // The first eleven fields, then the website in the twelfth. In the second row the address cell
    // spans two columns, so the fourth column reads empty and the phone, postcode and contact
    // stand one column to the right.
    QTest::newRow("jquery-table2excel's page, every cell written <td/>")
        << "jquery-table2excel.xls" << Rows{Heading, Qinghe.mid(0, 11) << "www.qinghe.example.com", spannedAddress};
    // Read at the full column count, but only four columns are expected; the comment and picture
    // markup must add no text and no rows.
    QTest::newRow("Excel's page with a comment and a picture")
        << "excel-markup.htm"
        << Rows{Heading.first(4),
                {"上海青禾机电设备有限公司", "青禾", "上海市闵行区虹梅南路1288号", "021-64305588"},
                {"北京远望科技有限公司", "远望", "北京市海淀区中关村大街1号", "010-88886666"},
                {"广州南方五金有限公司", "南方五金", "广州市天河区体育西路1号", "020-38881234"},
                {"深圳海岸电子有限公司", "海岸电子", "深圳市南山区科技园南区", "0755-26001234"}};
    // A workbook saved as a web page of several files, opened by its main file: the active
    // sheet's page from the folder beside it, the number formats from the style sheet there.
    QTest::newRow("Excel's web page of a workbook, Chinese Excel's name.files")
        << "excel-web-book/往来款项.htm" << excelValues();
    // The same workbook saved with the other naming of the folder beside the main page.
    QTest::newRow("Excel's web page of a workbook, English Excel's name_files") << "excel-web-book-en/values.htm" << excelValues();
    // A sheet's page opened alone still finds the style sheet in its own folder, so its values
    // match the whole workbook's.
    QTest::newRow("a sheet's page of it opened by itself") << "excel-web-book/往来款项.files/sheet002.htm" << excelValues();
    // The links in this main page are written as character references, and they must be decoded to
    // reach the folder named in Chinese.
    QTest::newRow("English Excel's web page of a workbook named in Chinese, its links as character references")
        << "excel-web-book-en-1252/往来款项.htm" << excelValues();
    // This export's first tag is a div rather than html or table, and its second customer differs
    // from Yuanwang in several fields.
    QTest::newRow("an ASP.NET GridView's export, beginning <div>") << "aspnet-gridview.xls" << Rows{Heading, Qinghe, GridViewYuanwang};
}

void TestImportWeb::fixtures()
{
    QFETCH(QString, file);
    QFETCH(Rows, rows);
    // Reads the fixture with the customer import's own column count, the same one the import
    // window uses.
    compareSheet(fixture(file), rows, CustomerImport::Columns);
}

// Pages read with four columns.
void TestImportWeb::html_data()
{
    // Each row is raw page bytes and the rows expected when the page is read with four columns.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Rows>("rows");
    // A row span reserves its column in the rows below, and those cells read empty rather than
    // repeating the value, so "e" lands in the third column.
    QTest::newRow("a row span leaves the cells below empty")
        << QByteArray("<table><tr><td>h1<td>h2<td>h3</tr><tr><td>a<td rowspan=2>b<td>c</tr><tr><td>d<td>e</tr></table>")
        << Rows{{"h1", "h2", "h3"}, {"a", "b", "c"}, {"d", "", "e"}};
    // A cell spanning two rows and two columns: its text stands in its first column, and "z" in
    // the next row is pushed past both reserved columns to the fourth.
    QTest::newRow("column and row span together")
        << QByteArray("<table><tr><td>h</tr><tr><td>a<td rowspan=\"2\" colspan=\"2\">x<td>y<tr><td>b<td>z</table>")
        << Rows{{"h"}, {"a", "x", "", "y"}, {"b", "", "", "z"}};
    // A span beyond any int must not overflow: the huge column span fills the rest of the four
    // columns read, so "never" falls outside them. A negative row span counts as one, so the next
    // row is not shifted.
    QTest::newRow("spans beyond a browser's bounds")
        << QByteArray("<table><tr><td>h<td colspan=99999999999>x<td>never</tr><tr><td>a<td rowspan=-3>b<td>c</table>")
        << Rows{{"h", "x"}, {"a", "b", "c"}};
    // White space collapses to one blank and is trimmed at the cell's ends. Line breaks come only
    // from <br> and paragraph edges, and a cell holding only blanks and &nbsp; reads empty.
    QTest::newRow("white space as a browser shows it, <br> a line break")
        << QByteArray("<table><tr><td>\n  two \t  words \r\n<td>line<br>next  <br/> third <td>a<p>para</p>b<td> &nbsp; </table>")
        << Rows{{"two words", "line\nnext\nthird", "a\npara\nb", ""}};
    // Named, decimal and hexadecimal references are decoded, &nbsp; becomes a plain blank, and a
    // reference no table knows, such as &foo;, stays as written.
    QTest::newRow("entities decoded, unknown ones kept")
        << QByteArray("<table><tr><td>&amp;&lt;&gt;&quot;&#20013;&#x6587;&copy;&nbsp;x<td>&foo;<td>a&nbsp;&nbsp;b</table>")
        << Rows{{"&<>\"中文© x", "&foo;", "a  b"}};
    // The cell text is taken as the page shows it, never through a number, so 19 digits and
    // leading zeros survive and "1.5E+3" is not rewritten, whatever the x: attributes say.
    QTest::newRow("long numbers keep every digit")
        << QByteArray("<table><tr><td x:str>6222021234567890123<td style=\"mso-number-format:'\\@'\">0012"
                      "<td>110105199001011234<td x:num>1.5E+3</table>")
        << Rows{{"6222021234567890123", "0012", "110105199001011234", "1.5E+3"}};
    // Text in head, title, style, script and caption never reaches a cell, and the second table on
    // the page is not read at all.
    QTest::newRow("first table only; scripts, styles and captions not shown")
        << QByteArray("<html><head><title>t</title><style>td{color:red}</style></head><body><p>intro</p>"
                      "<table><caption>cap</caption><thead><tr><th>h</th><script>document.write('<td>no</td>')</script>"
                      "</tr></thead><tbody><tr><td>a</td></tr></tbody></table><table><tr><td>second</td></tr></table>")
        << Rows{{"h"}, {"a"}};
    // Cells hold the same text formulas as textFormula_data. The second cell shows that blanks
    // around the formula and an encoded quote still give its literal.
    QTest::newRow("text formulas as their text")
        << QByteArray("<table><tr><td>=\"6217000010012345678\"<td> =&quot;0012&quot; <td>=\"\"<td>=SUM(A1:A2)</table>")
        << Rows{{"6217000010012345678", "0012", "", "=SUM(A1:A2)"}};
    // The third row's column A is empty, which ends the list, so "later" after it is never read.
    QTest::newRow("a row without column A ends the list")
        << QByteArray("<table><tr><td>h</tr><tr><td>a</tr><tr><td><td>x</tr><tr><td>later</tr></table>") << Rows{{"h"}, {"a"}};
    QTest::newRow("Excel's blocks for other browsers and its column-width row are skipped, their markers too")
        << QByteArray("<table><tr><td>h<tr><td>a<![if !supportAnnotations]><span class=msocomspan1>[1]</span><![endif]>"
                      "<td><![if !vml]><span style='mso-ignore:vglayout'><img src=p.png>pic</span><![endif]>b"
                      "<td><![IF supportLists]>1.<![ENDIF]>list<td><!--[if gte mso 9]><![endif]-->c<![if !x]><![if y]>"
                      "y<![endif]>x<![endif]><![if supportMisalignedColumns]><tr height=0 style='display:none'>"
                      "<td>w</td></tr><![endif]><tr><td>d</table>")
        << Rows{{"h"}, {"a", "b", "1.list", "c"}, {"d"}};
    // The file is read in blocks of a megabyte: a marker or a comment across the first one's end.
    const QByteArray blocks = "<table><tr><td>h<tr><td>a<![if !vml]>x<![endif]>b<!--<![endif]-->c</table>";
    // Each cut names a point inside a marker or comment. `at` is where the cut ends in `blocks`,
    // found from the first "a<!" onward so the occurrence after the table's start is taken.
    for (const char* cut : {"<![if !v", "<![endi", "b<!-", "<![endif]-"}) {
        const qsizetype at = blocks.indexOf(cut, blocks.indexOf("a<!")) + qsizetype(std::strlen(cut));
        // The pad's length works out to 10 + (2^20 − at − 13) + 3 = 2^20 − at bytes, so in pad +
        // blocks the cut's end falls at byte 2^20, the end of the first mebibyte block.
        const QByteArray pad = "<html><!--" + QByteArray((1 << 20) - at - 13, 'x') + "-->";
        // Whichever half of a marker lands in the first block, the hidden run "x" and the comment
        // vanish, and the cell reads "abc".
        QTest::newRow(qPrintable(QStringLiteral("across blocks after %1").arg(QLatin1String(cut)))) << pad + blocks
                                                                                                  << Rows{{"h"}, {"abc"}};
    }
    // Only complete markers with a condition are markers. A bare "<![if]>", a CDATA section and an
    // unclosed "<![if !x" stay as text in their cells.
    QTest::newRow("a marker's look-alikes stay text")
        << QByteArray("<table><tr><td>h<tr><td><![if]>a<td><![CDATA[x]]><td><![if !x<td>z<![endif]></table>")
        << Rows{{"h"}, {"<![if]>a", "<![CDATA[x]]>", "<![if !x", "z"}};
    // As in HTML, a trailing slash does not close td, th, tr or span. The cell runs on to its next
    // tag, while <br/> and <p/> still break the line.
    QTest::newRow("a cell or row closed the XML way stays open, as in a browser")
        << QByteArray("<table><TR/><TD/>h</TD><th colspan='2' />h2</th></tr><tr/><td/ >a<br/>b</td><td x=\"/\"/>c</td>"
                      "<td/>d<span/>e</td><tr><td>f<p/>g</table>")
        << Rows{{"h", "h2"}, {"a\nb", "c", "de"}, {"f\ng"}};
    QTest::newRow("a picture's stand-in shows no text")
        << QByteArray("<table><tr><td>h<tr><td><span style='mso-ignore:vglayout;position:absolute'>alt</span>a</table>")
        << Rows{{"h"}, {"a"}};
    // Tag and element names are matched without regard to case, and th cells count as cells.
    QTest::newRow("heading only") << QByteArray("<TABLE><TR><TH>h1</TH><TH>h2</TH></TR></TABLE>") << Rows{{"h1", "h2"}};
    // A page with no table gives no rows rather than an error.
    QTest::newRow("no table") << QByteArray("<html><body>客户</body></html>") << Rows{};

    const QString chinese = QStringLiteral("陈喆 堃");   // 喆 and 堃 are GBK, not GB2312
    const QString cell = QStringLiteral("<table><tr><td>%1</td></tr></table>").arg(chinese);
    const Rows rows{{chinese}};
    // The bytes are GB18030, the superset of GBK, so characters outside GB2312 must decode under a
    // GBK label.
    QTest::newRow("meta charset") << (QByteArray("<!DOCTYPE html><meta charset=\"gbk\">") + encoded("GB18030", cell)) << rows;
    QTest::newRow("http-equiv GB2312 label over GBK text")
        << (QByteArray("<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb2312\"></head>") +
            encoded("GB18030", cell))
        << rows;
    QTest::newRow("XML declaration") << (QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<html>") + encoded("GB18030", cell))
                                     << rows;
    QTest::newRow("Big5 label") << (QByteArray("<meta charset=big5>") + encoded("Big5", QStringLiteral("<table><tr><td>客戶"))) << Rows{{"客戶"}};
    QTest::newRow("Shift_JIS label") << (QByteArray("<meta charset=shift_jis>") + encoded("Shift_JIS", QStringLiteral("<table><tr><td>顧客")))
                                     << Rows{{"顧客"}};
    // An unknown label is ignored, not refused, and the bytes fall to detection, which finds UTF-8
    // here.
    QTest::newRow("a label no decoder knows is passed over")
        << ("<meta charset=\"no-such-charset\">" + cell.toUtf8()) << rows;
    // With no label and no byte-order mark, bytes that are valid UTF-8 read as UTF-8.
    QTest::newRow("nothing said: UTF-8") << ("<html>" + cell.toUtf8()) << rows;
    QTest::newRow("UTF-8 label") << ("<meta charset=utf-8><table><tr><td>" + chinese.toUtf8()) << rows;
    // With no label, bytes that are not valid UTF-8 fall back to GB18030.
    QTest::newRow("nothing said, not UTF-8: GB18030") << ("<html>" + encoded("GB18030", cell)) << rows;
    // A byte-order mark decides the encoding even when a meta tag names another.
    QTest::newRow("UTF-8 byte-order mark over another label")
        << ("\xEF\xBB\xBF<meta charset=gbk>" + cell.toUtf8()) << rows;
    QTest::newRow("UTF-16 LE with its mark") << encoded("UTF-16LE", QChar(0xFEFF) + QStringLiteral("<html>") + cell) << rows;
    // The file is read in blocks of a megabyte: a character in two halves across the first end.
    const QString start = QStringLiteral("<table><tr><td>");
    // `fill` is what is left of 2^19 − 1 characters once the fixed markup ("<html>", "<!--", "-->"
    // and the table start) is taken off. It is split into whole "<i></i>" runs and a remainder of
    // x's inside the comment, so `padded` is exactly 2^19 − 1 characters long.
    const qsizetype fill = (1 << 19) - 1 - start.size() - int(std::strlen("<html><!---->"));
    const QString padded = QStringLiteral("<html>") + QStringLiteral("<i></i>").repeated(fill / 7) + QStringLiteral("<!--") +
                           QString(fill % 7, u'x') + QStringLiteral("-->") + start;
    QTest::newRow("UTF-16 character across blocks")
        << encoded("UTF-16LE", QChar(0xFEFF) + padded + QStringLiteral("😀</table>")) << Rows{{"😀"}};
    // Big-endian UTF-16, with a newline and a comment before the first tag.
    QTest::newRow("UTF-16 BE with its mark") << encoded("UTF-16BE", QChar(0xFEFF) + QStringLiteral("\n<!-- x -->") + cell)
                                             << rows;
    QTest::newRow("UTF-32 LE with its mark") << encoded("UTF-32LE", QChar(0xFEFF) + QStringLiteral("<html>") + cell) << rows;
    // With a byte-order mark, a UTF-32 page reads, and its matching label is allowed.
    // unsupportedCharset refuses the same label on a page without one.
    QTest::newRow("UTF-32 BE with its mark, labelled")
        << encoded("UTF-32BE", QChar(0xFEFF) + QStringLiteral("<meta charset=utf-32>") + cell) << rows;
}

void TestImportWeb::html()
{
    QFETCH(QByteArray, page);
    QFETCH(Rows, rows);
    // Every row writes to the same page.xls in m_dir, overwriting the last, and the page is read
    // with four columns.
    compareSheet(written(m_dir.filePath(QStringLiteral("page.xls")), page), rows, 4);
}

// A page whose first tag (past white space, comments, an XML declaration and a byte-order
// mark) is any element HTML 4 knows is a web page, as LibreOffice opens it (read with two columns).
void TestImportWeb::firstTag_data()
{
    QTest::addColumn<QByteArray>("page");
    // Two columns, a heading row and one customer, appended after each tag that opens the page.
    const QByteArray table = "<table><tr><td>客户名称<td>简称<tr><td>甲公司<td>甲</table>";
    // Opening tags of many kinds, including scripts holding markup, void elements, a mixed-case
    // tag broken by CRLF, and a hidden form field.
    for (const char* start : {"<center>", "<form method=\"post\" action=\"./export.aspx\" id=\"form1\">", "<script>var a = '<b>';</script>",
                              "<link rel=\"stylesheet\" href=\"site.css\">", "<p>", "<h3>客户列表</h3>", "<span class=\"title\">客户</span>",
                              "<font size=\"2\">", "<b>导出时间：2024-03-05</b>", "<BR>", "<br/>", "<Div\r\n>", "<a name=\"top\"></a>",
                              "<input type=\"hidden\" name=\"__VIEWSTATE\" value=\"/wEPDwUKLTI2\" />"})
        QTest::newRow(start) << start + table;
    // The byte-order mark is passed over before the first tag is looked for.
    QTest::newRow("after a UTF-8 byte-order mark") << "\xEF\xBB\xBF<div>" + table;
    QTest::newRow("after a comment, an XML declaration and white space")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- 导出 -->\r\n\t<p>" + table;
    // Detection of the first tag works on decoded text, so a UTF-16 page is found as a page too.
    QTest::newRow("UTF-16 with its mark") << encoded("UTF-16LE", QChar(0xFEFF) + QStringLiteral("<span>") + QString::fromUtf8(table));
}

void TestImportWeb::firstTag()
{
    QFETCH(QByteArray, page);
    // Every start must give the same heading and customer, whatever element comes first.
    compareSheet(written(m_dir.filePath(QStringLiteral("tag.xls")), page), Rows{{"客户名称", "简称"}, {"甲公司", "甲"}}, 2);
}

// What follows </body> or </html> is the page's, as browsers show it: a document after
// another's end goes on with its own first table, one below the other as LibreOffice and Excel
// show them (read with four columns).
void TestImportWeb::afterTheEnd_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Rows>("rows");
    // A head closed by </head> but with no body, reused by the rows below. Some append "</html>"
    // to make it a whole document of its own.
    const QByteArray head = "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
                            "<title>客户列表</title>\r\n</head>\r\n";
    const QByteArray table = "<table border=\"1\">\r\n<tr><th>客户名称</th><th>简称</th></tr>\r\n<tr><td>甲公司</td><td>甲</td></tr>\r\n"
                             "<tr><td>乙公司</td><td>乙</td></tr>\r\n</table>\r\n";
    // The three rows every document's table gives; rows that hold several documents expect them
    // repeated.
    const Rows rows{{"客户名称", "简称"}, {"甲公司", "甲"}, {"乙公司", "乙"}};
    QTest::newRow("a layout's head written as a document of its own, then the table") << head + "</html>\r\n" + table << rows;
    // Each meta line is 48 bytes in UTF-8, so 30,000 of them make 1,440,000 bytes, and the table
    // after </html> starts past the first 1,048,576-byte block.
    QTest::newRow("the same, the table past the first megabyte")
        << head + QByteArray("<meta name=\"keywords\" content=\"客户,往来\">\r\n").repeated(30000) + "</html>\r\n" + table << rows;
    QTest::newRow("a table after <body></body></html>") << head + "<body></body>\r\n</html>\r\n" + table << rows;
    QTest::newRow("a table after </body>") << head + "<body><p>导出</p></body>\r\n" + table + "</html>" << rows;
    QFile sheetjs(fixture(QStringLiteral("sheetjs-html.xls")));
    QVERIFY(sheetjs.open(QIODevice::ReadOnly));
    const QByteArray export_ = sheetjs.readAll();
    const Rows exported{Heading.first(4), Qinghe.first(4), {"A&B <商贸>", "李堃", "北京市海淀区\n中关村大街1号", "3.25"}};
    // The fixture is appended to itself, so its rows come twice. Only four columns are read, hence
    // `Heading.first(4)` and `Qinghe.first(4)`.
    QTest::newRow("two exports of npm's xlsx one after the other") << export_ + export_ << exported + exported;
    const QByteArray page = head + "<body>\r\n" + table + "</body>\r\n</html>\r\n";
    QTest::newRow("three documents, the second without a table")
        << page + head + "<body><p>无</p></body></html>" + page << rows + rows;
    const QByteArray twoTables = head + "<body>\r\n" + table + "<table><tr><td>第二个表格</table>\r\n</body>\r\n</html>\r\n";
    // Each of the two documents has a second table, which is skipped, so only each first table's
    // three rows appear.
    QTest::newRow("each document's first table only") << twoTables + twoTables << rows + rows;
    // The end tags are inside a comment, so the page does not end there, and the later table
    // counts as the second of the same document and is skipped.
    QTest::newRow("</html> in a comment ends nothing")
        << head + "<body>\r\n" + table + "<!-- </body></html> -->\r\n<table><tr><td>第二个表格</table>" << rows;
    // Nothing after a document's first table was read before: a fault there leaves the sheet as it stands.
    QTest::newRow("a document's first table, then its elements nested too deep")
        << head + "<body>\r\n" + table + QByteArray("<b>").repeated(600) + "</body></html>" + page << rows;
    // 80,000 footer lines of 15 bytes each give 1.2 MB before a tag holding 204,800 bytes of
    // base64. A tag that long would be refused, but it comes after the document's first table, so
    // the sheet stands.
    QTest::newRow("a document's first table, then a picture's tag of 200 KB past the first megabyte")
        << head + "<body>\r\n" + table + QByteArray("<p>页脚</p>\r\n").repeated(80000) + "<img src=\"data:image/png;base64," +
               QByteArray(200 << 10, 'A') + "\">"
        << rows;
    // The second data row's column A is emptied, so the list ends after two rows, and the whole
    // document appended after it adds nothing.
    QTest::newRow("a row without column A ends the list for the documents after it too")
        << QByteArray(page).replace("<tr><td>乙公司</td>", "<tr><td></td>") + page << rows.first(2);
}

void TestImportWeb::afterTheEnd()
{
    QFETCH(QByteArray, page);
    QFETCH(Rows, rows);
    // Every row writes after.xls, read with four columns.
    compareSheet(written(m_dir.filePath(QStringLiteral("after.xls")), page), rows, 4);
}

// Tables inside cells, laid out as LibreOffice shows them (read with nine columns). Below the
// heading the list ends, as always, at the first line without column A, which a table beside
// column A leaves empty.
void TestImportWeb::nestedTables_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Rows>("rows");
    // A table alone in a layout cell reads as if it were the page's table, its indenting white
    // space adding nothing.
    QTest::newRow("a table in a page frame, indented")
        << QByteArray("<table width=100%><tr>\n <td>\n  <table border=1><tr><th>h1<th>h2<th>h3</tr>\n"
                      "   <tr><td>a1<td>a2<td>a3</tr><tr><td>b1<td>b2<td>b3</tr></table>\n </td>\n</tr></table>")
        << Rows{{"h1", "h2", "h3"}, {"a1", "a2", "a3"}, {"b1", "b2", "b3"}};
    // "before" takes the first line of column B and the inner table the lines below, two columns
    // wide, so "R" moves to column D. The inner table's lines leave column A empty, which ends the
    // list after the first line.
    QTest::newRow("text beside the table takes a line of its own; its column widened for every row")
        << QByteArray("<table><tr><td>L<td>before<table><tr><td>x1<td>x2<tr><td>y1<td>y2</table>after<td>R"
                      "<tr><td>n1<td>n2<td>n3<td>n4</table>")
        << Rows{{"L", "before", "", "R"}};
    // Both inner tables stand beside column A; the taller has four lines. Only the first line has
    // column A, so only it is read, holding the first line of each inner table between the outer
    // cells.
    QTest::newRow("two tables in a row: its height the taller one's")
        << QByteArray("<table><tr><td>A<td><table><tr><td>x1<td>x2<td>x3<tr><td>y1<tr><td>z1<td>z2</table><td>C"
                      "<td><table><tr><td>p<tr><td>q<tr><td>r<tr><td>s</table><td>E"
                      "<tr><td>n1<td>n2<td>n3<td>n4<td>n5<td>n6<td>n7</table>")
        << Rows{{"A", "x1", "x2", "x3", "C", "p", "E"}};
    // The inner table in the second row's column A is two columns wide. Column A widens to two
    // columns for every row, so the first row's "span" and "k" move right by one, and the row span
    // grows by the inner table's extra line.
    const QByteArray widened("<table><tr><td>h<td rowspan=3>span<td>k<tr><td><table><tr><td>i1<td>i2<tr><td>j1<td>j2</table>"
                             "<td>m<tr><td>last<td>z</table>");
    // Traced: "h" then an empty widened column, "span" in C, "k" in D. The inner table's lines
    // come next, with "m" in D on the first, and the grown span keeps C empty. "last" and "z" keep
    // the same shift.
    const Rows widenedRows{{"h", "", "span", "k"}, {"i1", "i2", "", "m"}, {"j1", "j2"}, {"last", "", "", "z"}};
    QTest::newRow("a column widened below moves the rows above; a row span grows with the rows") << widened << widenedRows;
    // Everything in capitals but the attribute name, which is put back in lower case, so tags and
    // text match without regard to case; only the text changes in the expected rows.
    QTest::newRow("the same in capitals") << widened.toUpper().replace("ROWSPAN", "rowspan") << Rows{
        {"H", "", "SPAN", "K"}, {"I1", "I2", "", "M"}, {"J1", "J2"}, {"LAST", "", "", "Z"}};
    // The same layout must come out of UTF-16 input.
    QTest::newRow("the same in UTF-16") << encoded("UTF-16LE", QChar(0xFEFF) + QString::fromLatin1(widened)) << widenedRows;
    // A column span over columns too narrow for the table below it widens only its last column. So
    // "wide" keeps two columns plus one more, "c" moves to the fifth, and in the last row the
    // four-column inner table under a two-column span pushes "end" to the eighth.
    QTest::newRow("a column span lacking width widens its last column")
        << QByteArray("<table><tr><td colspan=2>wide<td>c<tr><td><table><tr><td>1<td>2<td>3</table><td>b<td>c2"
                      "<tr><td>p<td colspan=2><table><tr><td>u<td>v<td>w<td>z</table><td>end</table>")
        << Rows{{"wide", "", "", "", "c"}, {"1", "2", "3", "b", "c2"}, {"p", "", "", "u", "v", "w", "z", "end"}};
    // Three levels of tables: the innermost widens the middle, which widens the outer. Only the
    // outer first line is read, because the lines below have no column A, and the page's second
    // table is not read.
    QTest::newRow("a table in a table in a table")
        << QByteArray("<table><tr><td>o<td><table><tr><td>a<td><table><tr><td>d1<td>d2<tr><td>e1</table><td>c"
                      "<tr><td>f<td>g<td>h</table><td>Z<tr><td>n1<td>n2<td>n3</table><table><tr><td>second</table>")
        << Rows{{"o", "a", "d1", "d2", "c", "Z"}};
    // A row span inside the inner table stays local to it, so "b" and "d" leave the middle column
    // empty, while the outer cells keep their own widened columns.
    QTest::newRow("a row span inside the inner table")
        << QByteArray("<table><tr><td><table><tr><td>a<td rowspan=2>rs<td>c<tr><td>b<td>d</table><td>X<tr><td>after<td>Y</table>")
        << Rows{{"a", "rs", "c", "X"}, {"b", "", "d"}, {"after", "", "", "Y"}};
    // Text before and after an inner table in the same cell goes in the lines above and below it.
    // The text's own line breaks stay inside one cell, so "para" and "tail" share a cell.
    QTest::newRow("lines in the text beside a table stay in one cell")
        << QByteArray("<table><tr><td>H<td>\n  <table><tr><td>x1<td>x2</table>\n<td>K"
                      "<tr><td>a<br>b<table><tr><td>i</table><p>para</p>tail<td>q</table>")
        << Rows{{"H", "x1", "x2", "K"}, {"a\nb", "q"}, {"i"}, {"para\ntail"}};
    // The inner table's rows are lines of the outer list, so its row with an empty first cell ends
    // the list, and "later" in the outer table is never read.
    QTest::newRow("a row of the inner table without column A ends the list")
        << QByteArray("<table><tr><td><table><tr><th>h<th>h2<tr><td>a<td>1<tr><td><td>2<tr><td>b<td>3</table>"
                      "<tr><td>later</table>")
        << Rows{{"h", "h2"}, {"a", "1"}};
    // A table placed directly in a tr, with no cell around it, still fills the row's cells from
    // column A.
    QTest::newRow("a table straight in a row, outside a cell")
        << QByteArray("<table><tr><td>h<tr><table><tr><td>a<td>b</table><td>c</table>") << Rows{{"h"}, {"a", "b", "c"}};
    // The inner table lies past the nine columns read, yet it makes the row two lines tall. The
    // second line, empty in column A, then ends the list before "b".
    QTest::newRow("a table beyond the columns read still makes its row taller")
        << QByteArray("<table><tr><td>h<tr><td>a<td>2<td>3<td>4<td>5<td>6<td>7<td>8<td>9<td><table><tr><td>x<tr><td>y</table>"
                      "<tr><td>b</table>")
        << Rows{{"h"}, {"a", "2", "3", "4", "5", "6", "7", "8", "9"}};
    // The </table> inside the comment ends nothing, so the inner table in the next row is still
    // taken as nested.
    QTest::newRow("an end tag in a comment before a table in a cell")
        << QByteArray("<table><tr><td>h<!-- </table> --><tr><td>a<td><table><tr><td>x<td>y</table>"
                      "<td>b</table>")
        << Rows{{"h"}, {"a", "x", "y", "b"}};
    // An inner table with no rows adds no line, so "b" stays on the same line as "a" and "c"
    // follows on the next.
    QTest::newRow("an empty table in a cell takes no row")
        << QByteArray("<table><tr><td>h<tr><td>a<table></table><td>b<tr><td>c</table>") << Rows{{"h"}, {"a", "b"}, {"c"}};
    // A long table with a table in a cell near its end: every row above moves; the table's
    // second line has no column A.
    QByteArray late("<table><tr><td>h<td>k<td>m");
    Rows lateRows{{"h", "k", "", "m"}};
    // 300 rows, each with an empty third column reserved for the widening to come, so every row
    // must shift once the late inner table is met.
    for (int i = 0; i < 300; ++i) {
        late += "<tr><td>r" + QByteArray::number(i) + "<td>b<td>c";
        lateRows << QStringList{"r" + QString::number(i), "b", "", "c"};
    }
    // After the inner table's first line the list ends, since its second line has no column A; "e
    // f g" is never read.
    late += "<tr><td>n<td><table><tr><td>x1<td>x2<tr><td>y1<td>y2</table><td>z<tr><td>e<td>f<td>g</table>";
    lateRows << QStringList{"n", "x1", "x2", "z"};
    QTest::newRow("a table in a cell late in a long table") << late << lateRows;
    // Open tables at the end of the input still give their rows, the unclosed inner table's lines
    // included.
    QTest::newRow("tables open at the end of the page")
        << QByteArray("<table><tr><td>h<tr><td><table><tr><td>x<tr><td>y") << Rows{{"h"}, {"x"}, {"y"}};
}

void TestImportWeb::nestedTables()
{
    QFETCH(QByteArray, page);
    QFETCH(Rows, rows);
    // Nine columns, so the widened layouts fit and the "beyond the columns read" case has a limit
    // to pass.
    compareSheet(written(m_dir.filePath(QStringLiteral("nested.xls")), page), rows, 9);
}

// Values Excel gives beside a cell's shown text, by the number formats of the page's style
// sheet (read with four columns).
void TestImportWeb::cellValues_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Rows>("rows");
    // Defines only class p, whose format turns a cell's x:num value into its value text.
    const QByteArray percent = "<style>.p{mso-number-format:Percent}</style>";
    // Class q is undefined, so the shown text stays. With "q p", the defined class applies and the
    // cell gives 0.5.
    QTest::newRow("a class the page does not define: the shown text")
        << percent + "<table><tr><td class=q x:num=\"0.5\">50%<td class=p x:num=\"0.5\">50.00%<td class=\"q p\" x:num=\"0.5\">50%</table>"
        << Rows{{"50%", "0.5", "0.5"}};
    // The cell's own mso-number-format wins over its class. A date format turns 45356 into
    // 2024/3/5, and 45357.5 under Short Date gives the date with its time. The text format "@"
    // keeps the shown "7.0".
    QTest::newRow("the cell's own style over its class")
        << percent + "<table><tr><td class=p style='mso-number-format:\"yyyy\\/m\\/d\"' x:num=\"45356\">2024/3/5"
                     "<td style=\"color:red; mso-number-format:'Short Date'\" x:num=\"45357.5\">2024/3/6 12:00"
                     "<td style=\"mso-number-format:'\\@'\" x:num=\"7\">7.0</table>"
        << Rows{{"2024/3/5", "2024/3/6 12:00:00", "7.0"}};
    // A JSP, ASP or PHP export's form: Excel reads the property as its own mso-number-format.
    QTest::newRow("vnd.ms-excel.numberformat inline and in a style sheet; a text format keeps the digits shown")
        << QByteArray("<style>.d{vnd.ms-excel.numberformat:yyyy-mm-dd} .t{VND.MS-EXCEL.NUMBERFORMAT:\"@\"}</style><table><tr>"
                      "<td x:num=\"45356.604166666664\" style=\"vnd.ms-excel.numberformat:yyyy-mm-dd\">2024/3/5 14:30:00"
                      "<td class=d x:num=\"45356\">2024-03-05<td style='vnd.ms-excel.numberformat:0.00%' x:num=\"0.155\">15.50%"
                      "<td style=\"vnd.ms-excel.numberformat:@\">000123"
                      "<tr><td x:num=\"6222021234567890123\" style=\"vnd.ms-excel.numberformat:@\">6222021234567890123"
                      "<td class=t x:num=\"12\">0012<td style='mso-number-format:\"\\@\"' x:num=\"22\">000022"
                      "<td style='vnd.ms-excel.numberformat:\"0;-0;0;@\"' x:num=\"22\">22</table>")
        << Rows{{"2024/3/5 14:30:00", "2024/3/5", "0.155", "000123"}, {"6222021234567890123", "0012", "000022", "22"}};
    // Under Date1904 in the page's workbook settings, serials count from 1904: 43894 reads as
    // 2024/3/5, the same day 45356 gives from 1900. A cell with no date format keeps its number.
    QTest::newRow("a workbook of the 1904 date system, as Excel's workbook settings in the page's head say")
        << QByteArray("<head><!--[if gte mso 9]><xml>\r\n <x:ExcelWorkbook>\r\n  <x:ExcelWorksheets>\r\n   <x:ExcelWorksheet>\r\n"
                      "    <x:Name>Sheet1</x:Name>\r\n   </x:ExcelWorksheet>\r\n  </x:ExcelWorksheets>\r\n  <x:Date1904/>\r\n"
                      "  <x:ProtectStructure>False</x:ProtectStructure>\r\n </x:ExcelWorkbook>\r\n</xml><![endif]-->\r\n"
                      "<style>.d{mso-number-format:\"yyyy\\/m\\/d\"}</style></head><body><table><tr><td class=d x:num=\"43894\">2024/3/5"
                      "<td style='mso-number-format:\"yyyy\\/m\\/d\\ h\\:mm\"' x:num=\"43894.5\">2024/3/5 12:00<td x:num=\"43894\">43894"
                      "</table></body>")
        << Rows{{"2024/3/5", "2024/3/5 12:00:00", "43894"}};
    // The Date1904 element here sits in a plain comment outside the workbook settings, so serials
    // still count from 1900, and 45356 gives 2024/3/5.
    QTest::newRow("the 1904 date system named elsewhere than in Excel's workbook settings: days from 1900")
        << QByteArray("<!-- <x:Date1904/> --><table><tr><td style='mso-number-format:\"Short Date\"' x:num=\"45356\">2024/3/5</table>")
        << Rows{{"2024/3/5"}};
    // The column's class applies only where the cell and its row have none. First row: column A's
    // date class gives 2024/3/5, the span=2 col covers B and C with no class, and D's time class
    // gives 12:00:00. Second row: the row's class n (not a date) gives 45357 in A, an undefined
    // class keeps "2.0", and class="" falls back to n, giving 0.5.
    QTest::newRow("a row's, then a column's class for a cell without one")
        << QByteArray("<style>.d{mso-number-format:\"Short Date\"} .t{mso-number-format:\"h\\:mm\"} .n{mso-number-format:\"0\\.00\"}"
                      "</style><table><col class=d><col span=2><col class=t><tr><td x:num=\"45356\">5-Mar<td x:num=\"1\">1.0<td>c"
                      "<td x:num=\"0.5\">12:00<tr class=n><td x:num=\"45357\">45357.00<td x:num=\"0.25\">0.25"
                      "<td class=x x:num=\"2\">2.0<td class=\"\" x:num=\"0.5\">0.50</table>")
        << Rows{{"2024/3/5", "1", "c", "12:00:00"}, {"45357", "0.25", "2.0", "0.5"}};
    // The rule for all td cells applies where the cell's class sets no format. The th falls
    // outside that rule, so its cell gives "0.5".
    QTest::newRow("the rule for all cells, under a class without a format")
        << QByteArray("<style>td{mso-number-format:\"Long Time\"} .plain{color:red}</style>"
                      "<table><tr><td x:num=\"0.5\">12:00<td class=plain x:num=\"0.75\">18:00<th x:num=\"0.5\">0.5</table>")
        << Rows{{"12:00:00", "18:00:00", "0.5"}};
    // Rules in comments and at-rules are ignored: .c is undefined, so "50%" stays shown. Inside
    // @media, .m also keeps "2024". .a and td.b take the 0% format through mso-style-parent. The
    // \0022 escape is a quote: a format with literal text is no date, so it gives 3, while the
    // month-day format with literal characters is one, giving 2024/3/5.
    QTest::newRow("style sheet: comments, at-rules, lists of selectors, parent styles, escapes")
        << QByteArray("<style><!--table {mso-displayed-decimal-separator:\"\\.\";}\n@page {margin:.75in;}\n"
                      "/* .c {mso-number-format:\"0%\"} */ @media print { .m {mso-number-format:\"yyyy\"} }\n"
                      ".style43\n\t{mso-number-format:\"0%\"; mso-style-name:\"百分比;\";}\n.a, td.b\n\t{mso-style-parent:style43;}\n"
                      ".days {mso-number-format:\"0\\0022 days\\0022\";}\n.cn {mso-number-format:\"m\\0022月\\0022d\\0022日\\0022\";} --></style>"
                      "<table><tr><td class=c x:num=\"0.5\">50%<td class=a x:num=\"0.5\">50%<td class=b x:num=\"0.5\">50%"
                      "<td class=m x:num=\"2024\">2024<tr><td class=days x:num=\"3\">3 days<td class=cn x:num=\"45356\">3月5日</table>")
        << Rows{{"50%", "0.5", "0.5", "2024"}, {"3", "2024/3/5"}};
    // Weekday formats count as dates, so both weekday cells give 2024/3/5. A negative serial is no
    // date and keeps -0.25. 2958465.9999999 still falls on the last day a serial can name, and
    // gives 9999/12/31 23:59:59.
    QTest::newRow("Chinese weekdays are dates; a number that is no date keeps it")
        << QByteArray("<style>.w{mso-number-format:\"\\[$-804\\]aaaa\\;\\@\"} .a{mso-number-format:\"aaa\\;\\@\"}"
                      " .t{mso-number-format:\"h\\:mm\"}</style><table><tr><td class=w x:num=\"45356\">星期二"
                      "<td class=a x:num=\"45356\">二<td class=t x:num=\"-0.25\">-6:00<td class=t x:num=\"2958465.9999999\">0:00</table>")
        << Rows{{"2024/3/5", "2024/3/5", "-0.25", "9999/12/31 23:59:59"}};
    // x:bool takes FALSE, 1 and a bare flag as booleans, and "maybe" keeps its shown text. x:str's
    // value wins over the shown text, its leading apostrophe dropped only where what follows
    // matches what is shown. x:fmla is ignored for x:num's value. A value that is no number, or
    // that overflows as 1e999 does, keeps the shown text. A text formula in x:str stays as
    // written.
    QTest::newRow("x:bool, x:str, formulas and values without a number")
        << QByteArray("<table><tr><td x:bool=\"FALSE\">否<td x:bool=\"1\">是<td x:bool>TRUE<td x:bool=\"maybe\">x"
                      "<tr><td x:str=\"  A  B \">A B<td x:str>0012<td x:str=\"'0012\">0012<td x:str=\"'x\">y"
                      "<tr><td x:num>1.5E+3<td x:num=\"abc\">abc<td x:num=\"3\" x:fmla=\"=1+2\">3.0<td x:num x:fmla=\"=1+1\">2"
                      "<tr><td x:num=\"1.25\">1.3<td x:num=\"0\"><td x:str=\"=&quot;0012&quot;\">x<td x:num=\"1e999\">#NUM!</table>")
        << Rows{{"FALSE", "TRUE", "TRUE", "x"}, {"  A  B ", "0012", "0012", "'x"}, {"1.5E+3", "abc", "3", "2"},
                {"1.25", "0", "=\"0012\"", "#NUM!"}};
    // Excel writes the spaces a cell's text begins with as a run of its own, &nbsp; first.
    QTest::newRow("Excel's apostrophe on text with spaces")
        << QByteArray("<table><tr><td class=xl70 x:str=\"'  两个前导空格\"><span style='mso-spacerun:yes'>&nbsp; </span>两个前导空格</td>"
                      "<td x:str=\"'末尾空格  \">末尾空格</td><td x:str=\"'a  b\">a<span style='mso-spacerun:yes'>&nbsp; </span>b</td>"
                      "<td x:str=\"' x\">y</td></table>")
        << Rows{{"  两个前导空格", "末尾空格  ", "a  b", "' x"}};
    // x:str and x:num on the table and its rows are ignored. Only a cell's own attribute counts,
    // and a bare x:num flag gives the shown text.
    QTest::newRow("x:str and x:num on the table and its rows: the cells' own")
        << QByteArray("<table x:str><tr x:num><td>0012<td x:num=\"22\">000022<td x:num>22</table>")
        << Rows{{"0012", "22", "22"}};
    // A col class inside an inner table formats that table's cells, and the class rules of the
    // page's style sheet reach into it.
    QTest::newRow("in a table in a cell")
        << QByteArray("<style>.p{mso-number-format:\"0%\"}</style><table><tr><td>h<td>k<tr><td>a<td>"
                      "<table><col class=p><tr><td x:num=\"0.25\">25%<td x:num=\"0.25\">0.25</table></table>")
        << Rows{{"h", "k"}, {"a", "0.25", "0.25"}};
}

void TestImportWeb::cellValues()
{
    QFETCH(QByteArray, page);
    QFETCH(Rows, rows);
    // Every row writes values.xls, read with four columns.
    compareSheet(written(m_dir.filePath(QStringLiteral("values.xls")), page), rows, 4);
}

namespace {

// Files in a folder by their paths: a file's content, or "->" and where a symbolic link points,
// or "|" for a FIFO. "%TOP%" stands for the folder's own path.
using Files = QMap<QString, QByteArray>;

// A workbook's frame page naming `sheet` as its active sheet's page, `settings` among its
// workbook settings.
QByteArray framePage(const QByteArray& sheet, const QByteArray& settings = {})
{
    // The main page of a saved workbook: its XML block names `sheet` as the one worksheet's source
    // and `settings` lands just before ActiveSheet, while the frameset shows the same page. Both
    // the HRef and the frame's src carry `sheet` unchanged, so references and links written in it
    // reach the reader as given.
    return "<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n<head>\r\n<meta name=\"Excel Workbook Frameset\">\r\n"
           "<!--[if gte mso 9]><xml>\r\n <x:ExcelWorkbook>\r\n  <x:ExcelWorksheets>\r\n   <x:ExcelWorksheet>\r\n"
           "    <x:Name>往来款项</x:Name>\r\n    <x:WorksheetSource HRef=\"" + sheet + "\"/>\r\n   </x:ExcelWorksheet>\r\n"
           "  </x:ExcelWorksheets>\r\n" + settings + "  <x:ActiveSheet>0</x:ActiveSheet>\r\n </x:ExcelWorkbook>\r\n</xml><![endif]-->\r\n"
           "</head>\r\n<frameset rows=\"*,39\">\r\n <frame src=\"" + sheet + "\" name=\"frSheet\">\r\n</frameset>\r\n</html>\r\n";
}
// A sheet's page linking the style sheet `css`: a percent and a date under its classes.
QByteArray sheetPage(const QByteArray& css)
{
    // The href is written without quotes, so callers that need quotes or characters such as & pass
    // them inside `css`. The percent cell is 0.155 and the date cell is 45356 under classes p and
    // d.
    return "<html><head><meta charset=utf-8><link rel=Stylesheet href=" + css + "></head><body><table>"
           "<tr><td>客户<td>比例<td>日期<tr><td>青禾<td class=p x:num=\"0.155\">15.5%<td class=d x:num=\"45356\">2024/3/5</table>";
}
// Defines the two classes sheetPage uses: p gives a 0.0% format through a parent style and d a
// date, so a sheet that reads this file gives 0.155 and 2024/3/5.
const QByteArray StyleSheet = ".p\r\n\t{mso-style-parent:style0;\r\n\tmso-number-format:\"0\\.0%\";}\r\n"
                              ".d\r\n\t{mso-number-format:\"yyyy\\/m\\/d\";}\r\n";
// Rows read when the style sheet was found and applied, the values themselves.
const Rows Formatted{{"客户", "比例", "日期"}, {"青禾", "0.155", "2024/3/5"}};
// Rows read when the style sheet was not used, the text as the page shows it.
const Rows Shown{{"客户", "比例", "日期"}, {"青禾", "15.5%", "2024/3/5"}};

} // namespace

// `files` with the file at `path` set to `content`.
Files with(Files files, const QString& path, const QByteArray& content)
{
    // The map came in by value, so the caller's Files is unchanged. insert replaces any file
    // already at `path`, which is how rows swap a page for another or for a link.
    files.insert(path, content);
    return files;
}

// A page opened from a folder (book/book.htm, or its sheet's page) takes the files its links
// name from that folder alone, each a regular file whose real place is in it.
void TestImportWeb::pageFolder_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<Rows>("rows");   // none: the page is refused, for want of its sheet's page
    // The sheet's page lies in book.files beside the main page, with the style sheet next to it.
    const QByteArray sheet = "book.files/sheet001.htm";
    const Files book{{"book/book.htm", framePage(sheet)}, {"book/book.files/sheet001.htm", sheetPage("stylesheet.css")},
                     {"book/book.files/stylesheet.css", StyleSheet}};
    const QString main = "book/book.htm";
    // The same pages and style sheet placed outside the book's folder, to be reached only by links
    // that leave it.
    Files outside = book;
    outside.insert("outside/sheet001.htm", sheetPage("stylesheet.css"));
    outside.insert("outside/stylesheet.css", StyleSheet);

    QTest::newRow("the folder beside the frame page") << book << main << Formatted;
    // Under the 1904 setting the date serial 45356 moves on by 1462 days, so it reads as 2028/3/6
    // while the percent stays.
    QTest::newRow("a workbook of the 1904 date system")
        << with(book, "book/book.htm", framePage(sheet, "  <x:Date1904/>\r\n")) << main
        << Rows{Formatted[0], {"青禾", "0.155", "2028/3/6"}};
    // Every one of these hrefs is refused: a climb out, a climb out through book.files, an
    // absolute path, a file URL even when it points back into the book's own folder, an http URL,
    // and a sheet page that does not exist.
    for (const QByteArray& href : {QByteArray("../outside/sheet001.htm"), QByteArray("book.files/../../outside/sheet001.htm"),
                                   QByteArray("%TOP%/outside/sheet001.htm"), QByteArray("file://%TOP%/book/book.files/sheet001.htm"),
                                   QByteArray("http://127.0.0.1:9/sheet001.htm"), QByteArray("book.files/sheet009.htm")})
        QTest::newRow("a sheet's page at " + href) << with(outside, "book/book.htm", framePage(href)) << main << Rows{};
    // Character references in the links, as the page's attributes give them.
    QTest::newRow("the sheet's page by decimal and hexadecimal references")
        << with(book, "book/book.htm", framePage("book&#46;files/sheet&#x30;01.htm")) << main << Formatted;
    // &ouml; names the folder böok.files. That page's style sheet link climbs to book/ and comes
    // back down into book.files, which stays within the book's folder, so the values are
    // formatted.
    QTest::newRow("the sheet's page by a named reference")
        << with(with(book, "book/book.htm", framePage("b&ouml;ok.files/sheet001.htm")), "book/böok.files/sheet001.htm",
                sheetPage("../book.files/stylesheet.css"))
        << main << Formatted;
    // A quoted href with references and a query string: the references are decoded and the query
    // is dropped, so the style sheet beside the page is read.
    QTest::newRow("the style sheet by references")
        << with(book, "book/book.files/sheet001.htm", sheetPage("\"style&#x73;heet&#46;css?v=1&amp;t=2\"")) << main << Formatted;
    // book.files becomes a symbolic link to outside, which holds a complete sheet page and style
    // sheet; the link alone must make the sheet page unreachable.
    Files linkedFolder = outside;
    linkedFolder.remove("book/book.files/sheet001.htm");
    linkedFolder.remove("book/book.files/stylesheet.css");
    linkedFolder.insert("book/book.files", "->outside");
    QTest::newRow("the folder a link to another") << linkedFolder << main << Rows{};
    // A symbolic link whose real place is outside the book's folder is refused even though what it
    // points at is a proper sheet page.
    QTest::newRow("the sheet's page a link out of the folder")
        << with(outside, "book/book.files/sheet001.htm", "->outside/sheet001.htm") << main << Rows{};
    // A link whose target stays inside the book's folder is followed.
    QTest::newRow("the sheet's page a link within the folder")
        << with(with(book, "book/book.files/sheet001.htm", "->book/sheet.htm"), "book/sheet.htm", sheetPage("stylesheet.css"))
        << main << Formatted;
    // The style sheet not read: the values as the page shows them.
    QTest::newRow("the style sheet out of the folder by ..")
        << with(outside, "book/book.files/sheet001.htm", sheetPage("../../outside/stylesheet.css")) << main << Shown;
    QTest::newRow("the style sheet a link out of the folder")
        << with(outside, "book/book.files/stylesheet.css", "->outside/stylesheet.css") << main << Shown;
    // A FIFO is no regular file, so it is passed over. The read would block on opening it, which
    // nothingOpenedOutside checks never happens.
    QTest::newRow("the style sheet a FIFO") << with(book, "book/book.files/stylesheet.css", "|") << main << Shown;
    Files folderSheet = book;
    folderSheet.remove("book/book.files/stylesheet.css");
    // The style sheet's path is made a folder by writing a file inside it.
    QTest::newRow("the style sheet a folder") << with(folderSheet, "book/book.files/stylesheet.css/x", "") << main << Shown;
    // The style sheet with 8 MiB of blanks appended is larger than 8 MiB, so it is not read.
    QTest::newRow("the style sheet beyond 8 MiB")
        << with(book, "book/book.files/stylesheet.css", StyleSheet + QByteArray(8 << 20, ' ')) << main << Shown;
    // A sheet's page opened by itself: its folder is the sheet's own.
    const QString sheetOpened = "book/book.files/sheet001.htm";
    QTest::newRow("a sheet's page, the style sheet beside it") << book << sheetOpened << Formatted;
    // The link climbs out and comes straight back into the sheet's own folder, so it stays inside
    // and is read.
    QTest::newRow("a sheet's page, the style sheet by a way through the folder above")
        << with(book, "book/book.files/sheet001.htm", sheetPage("../book.files/stylesheet.css")) << sheetOpened << Formatted;
    // book/stylesheet.css lies above the sheet's folder, so it is not read even though it exists.
    QTest::newRow("a sheet's page, the style sheet above its folder")
        << with(with(book, "book/book.files/sheet001.htm", sheetPage("../stylesheet.css")), "book/stylesheet.css", StyleSheet)
        << sheetOpened << Shown;
}

namespace {

// Lays `files` out below `top`.
void layOut(const Files& files, const QString& top)
{
    // Paths in Files are relative, so each is put below `top`, with the folders each needs made
    // first.
    const QString at = top + u'/';
    for (auto f = files.cbegin(); f != files.cend(); ++f) {
        const QString path = at + f.key();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // "%TOP%" becomes the folder's path in the file system's encoding, which lets rows name
        // absolute paths without knowing the temporary folder.
        const QByteArray content = QByteArray(f.value()).replace("%TOP%", QFile::encodeName(top));
        // QFile::link takes the target first. Here it is the absolute place below `top`, so links
        // keep pointing right wherever the real files are looked up from.
        if (content.startsWith("->")) QVERIFY(QFile::link(at + QString::fromUtf8(content.sliced(2)), path));
        else if (content == "|") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else written(path, content);
    }
}

// The page at `path` reads as `rows`; none: it is refused for want of its sheet's page.
void readsFromFolder(const QString& path, const Rows& rows)
{
    // With rows, the read must succeed at three columns. Without, it must throw the missing-sheet
    // message.
    if (!rows.isEmpty()) return compareSheet(path, rows, 3);
    QString message;
    try {
        // If this returns without throwing, `message` stays empty and the QVERIFY2 below fails.
        Workbook::readActiveSheet(path, 3);
    } catch (const WorkbookError& e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("网页所在的文件夹中没有当前工作表的网页")), qPrintable(message));
}

} // namespace

void TestImportWeb::pageFolder()
{
    QFETCH(Files, files);
    QFETCH(QString, opened);
    QFETCH(Rows, rows);
    // A fresh folder per row, so links, FIFOs and folders from one layout never meet another; it
    // is removed at the end of the row.
    QTemporaryDir top;
    layOut(files, top.path());
    // layOut's QVERIFY failures end layOut alone, so this check keeps a failed layout from being
    // read.
    if (QTest::currentTestFailed()) return;
    readsFromFolder(top.path() + u'/' + opened, rows);
}

// A link in the folder to a file, a FIFO or a folder elsewhere is refused before anything
// there is opened: the folder outside, watched, sees no file opened (a FIFO nothing either).
void TestImportWeb::nothingOpenedOutside_data()
{
    // Each row makes one of the book's paths a symbolic link to `target`. The expected rows follow
    // pageFolder: none when the sheet's page is unreachable, shown text when only the style sheet
    // is.
    QTest::addColumn<QString>("link");     // in the book's folder
    QTest::addColumn<QString>("target");   // in the folder outside
    QTest::addColumn<Rows>("rows");        // none: the page is refused, for want of its sheet's page
    QTest::newRow("the sheet's page, to a page") << "book/book.files/sheet001.htm" << "outside/sheet001.htm" << Rows{};
    QTest::newRow("the sheet's page, to a FIFO") << "book/book.files/sheet001.htm" << "outside/fifo" << Rows{};
    QTest::newRow("the folder, to a folder") << "book/book.files" << "outside" << Rows{};
    QTest::newRow("the style sheet, to a style sheet") << "book/book.files/stylesheet.css" << "outside/stylesheet.css" << Shown;
    QTest::newRow("the style sheet, to a FIFO") << "book/book.files/stylesheet.css" << "outside/fifo" << Shown;
}

void TestImportWeb::nothingOpenedOutside()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(Rows, rows);
    Files files{{"book/book.htm", framePage("book.files/sheet001.htm")}, {"outside/sheet001.htm", sheetPage("stylesheet.css")},
                {"outside/stylesheet.css", StyleSheet}, {"outside/fifo", "|"}};
    // When the link is the folder itself, book.files holds no real files. Otherwise the real files
    // are laid out first, and the link then replaces one of them, since insert overwrites that
    // path's entry.
    if (link == "book/book.files") {
        files.insert(link, "->" + target.toUtf8());
    } else {
        files.insert("book/book.files/sheet001.htm", sheetPage("stylesheet.css"));
        files.insert("book/book.files/stylesheet.css", StyleSheet);
        files.insert(link, "->" + target.toUtf8());
    }
    QTemporaryDir top;
    layOut(files, top.path());
    if (QTest::currentTestFailed()) return;
    // Non-blocking, so the reading loop below ends when no events are queued instead of waiting
    // for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // The scope guard closes the inotify descriptor on every exit from this slot, including a
    // failing QVERIFY.
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // The watch is added after layOut, so writing the outside files records no events. Only opens
    // and reads during the import remain.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(top.path() + "/outside").constData(), IN_OPEN | IN_ACCESS) >= 0);
    readsFromFolder(top.path() + "/book/book.htm", rows);
    // Aligned for inotify_event so the header casts below are valid.
    alignas(inotify_event) char events[4096];
    QStringList opened;
    // Reads until read() returns 0 or -1, the latter once the queue is empty, since the descriptor
    // is non-blocking.
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            // An event with no name is about the watched folder itself.
            opened << (e->len ? QString::fromUtf8(e->name) : QStringLiteral("outside"));
            // Each record is the fixed header followed by `len` bytes of name, so the next record
            // starts past both.
            at += ssize_t(sizeof(inotify_event)) + e->len;
        }
    }
    QVERIFY2(opened.isEmpty(), qPrintable(opened.join(u' ')));
}

// The rows of a page are handed on as they are read, unless a table inside the first one
// needs them held until it ends: a page that is then found damaged has handed on what came
// before, "<table" in a comment too.
void TestImportWeb::rowsHandedOnAsRead_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Rows>("rows");
    // 600 nested <b> elements give the nested-too-deep error, as in afterTheEnd, after the rows
    // before them have come.
    const QByteArray damage = QByteArray("<b>").repeated(600);
    // The table in a comment is no nested table, so rows are handed on as read. "h" and "a" arrive
    // before the fault, and "b", still open when it hits, does not.
    QTest::newRow("a table in a comment")
        << "<table><tr><td>h<!-- <table><tr><td>x</table> --><tr><td>a</tr><tr><td>b" + damage << Rows{{"h"}, {"a"}};
    // "-- ->" does not end the comment; only "-->" does. So "<TABLE>" stays inside it, and
    // capitals change nothing.
    QTest::newRow("in capitals, the comment ending late")
        << "<TABLE><TR><TD>h<!-- <TABLE> -- -> --><TR><TD>a</TR><TR><TD>b" + damage << Rows{{"h"}, {"a"}};
    QTest::newRow("in UTF-16")
        << encoded("UTF-16LE", QChar(0xFEFF) + QStringLiteral("<table><tr><td>h<!-- <table> --><tr><td>a</tr><tr><td>b") +
                                   QString::fromLatin1(damage))
        << Rows{{"h"}, {"a"}};
    // The table in a vglayout2 span lays out a cell under a picture and is no nested table. Its
    // text "a" becomes the row's cell, and rows are still handed on before the fault.
    QTest::newRow("Excel's layout of a cell under a picture is no table in it")
        << "<table><tr><td>h<tr><td><span style='mso-ignore:vglayout2'>\r\n <table cellpadding=0><tr><td>a</table>\r\n"
           " </span></tr><tr><td>b" + damage
        << Rows{{"h"}, {"a"}};
    // A real table inside a cell holds every row until the outer table ends. The fault comes
    // first, so nothing at all is handed on.
    QTest::newRow("a table in a cell holds them")
        << "<table><tr><td>h<tr><td>a</tr><tr><td>b<table><tr><td>x</table>" + damage << Rows{};
}

void TestImportWeb::rowsHandedOnAsRead()
{
    QFETCH(QByteArray, page);
    QFETCH(Rows, rows);
    const QString path = written(m_dir.filePath(QStringLiteral("damaged.xls")), page);
    Rows read;
    QString message;
    try {
        // Two columns are read, but only column A is kept, which is all the expected rows list.
        Workbook::readActiveSheet(path, 2, [&read](const QStringList& row) { read << row.first(1); });
    } catch (const WorkbookError& e) {
        message = e.message();
    }
    // The read must end with the nesting error however many rows were handed on before it.
    QVERIFY2(message.contains(QStringLiteral("网页的元素嵌套过深")), qPrintable(message));
    QCOMPARE(read, rows);
}

// A page whose label names an encoding in which its own markup would be other characters.
void TestImportWeb::unsupportedCharset_data()
{
    QTest::addColumn<QByteArray>("label");
    // Each label names an encoding in which the page's ASCII markup would be other characters, so
    // the page cannot be read under its own label.
    for (const char* label : {"utf-32", "UTF-32BE", "ibm-1047", "bocu-1"}) QTest::newRow(label) << QByteArray(label);
}

void TestImportWeb::unsupportedCharset()
{
    QFETCH(QByteArray, label);
    const QByteArray page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + label +
                            "\"></head><body><table><tr><td>客户名称</td></tr><tr><td>甲</td></tr></table></body></html>";
    const QString path = written(m_dir.filePath(QStringLiteral("charset.xls")), page);
    // refusedEverywhere takes the file, a name for the case, and the fragment the message must
    // contain, here with the label quoted inside it.
    refusedEverywhere(path, QString::fromLatin1(label), QStringLiteral("不支持网页的字符集“%1”").arg(QString::fromLatin1(label)));
}

// Pages that would keep the parser busy for minutes end soon, with their rows or a message.
void TestImportWeb::busyParser_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("fragment");   // of the message; none: the rows are read
    // The first cell is the heading and the second row's cell is the customer the readable rows
    // must give.
    const QByteArray start = QStringLiteral("<html><body><table><tr><td>客户名称</td></tr><tr><td>甲").toUtf8();
    const QByteArray end = "</td></tr></table></body></html>";
    // 525,000 × 4 bytes = 2.1 MB of end tags with nothing open above the table's own elements;
    // they must pass quickly and leave both rows read.
    QTest::newRow("2.1 MB of unmatched end tags")
        << start + QByteArray("</x>").repeated(525000) + end << QString();
    // The same end tags with 500 open elements fail with one message; under 20,000 they are
    // refused earlier, for nesting too deep.
    QTest::newRow("2.1 MB of unmatched end tags under 500 open elements")
        << start + QByteArray("<div>").repeated(500) + QByteArray("</x>").repeated(525000) + end << "网页中有过多不成对的结束标记";
    QTest::newRow("2.1 MB of unmatched end tags under 20,000 open elements")
        << start + QByteArray("<div>").repeated(20000) + QByteArray("</x>").repeated(525000) + end << "网页的元素嵌套过深";
    QByteArray attributes;
    // Attribute names in hexadecimal, a0 to a1387, 5,000 in all.
    for (int i = 0; i < 5000; ++i) attributes += " a" + QByteArray::number(i, 16);
    // One hundred tags of 5,000 attributes each must be refused for overlong content, not parsed
    // for minutes.
    QTest::newRow("tags of 5,000 attributes")
        << start + ("<td" + attributes + ">x</td>").repeated(100) + end << "文件中有超长的内容";
    // A stray quote in a name's place must not make the attributes after it a value that hides
    // them from the count.
    QTest::newRow("a quote that opens no value hides no attributes")
        << start + ("<td 'x" + attributes + ">x</td>").repeated(100) + end << "文件中有超长的内容";
    // `indexOf(" afe")` first matches attribute 0xfe, so a0 to afd give 254 attributes. With title
    // and style that makes 256. The title holds 20,000 bytes of "a b ", and this tag must still be
    // read.
    QTest::newRow("256 attributes and long quoted values")
        << start + "</td><td" + attributes.first(attributes.indexOf(" afe")) + " title=\"" + QByteArray("a b ").repeated(5000) +
               "\" style='x y z'>x" + end
        << QString();
}

void TestImportWeb::busyParser()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, fragment);
    const QString path = written(m_dir.filePath(QStringLiteral("busy.xls")), page);
    // Rows with a fragment must be refused everywhere; rows without one are read in isolation and
    // checked.
    if (!fragment.isEmpty()) {
        refusedEverywhere(path, QString::fromUtf8(QTest::currentDataTag()), fragment);
        return;
    }
    Workbook::Cells cells;
    try {
        // readIsolated gives the cells of the two columns read. Any WorkbookError here fails the
        // row with its message.
        cells = Workbook::readIsolated(path, 2);
    } catch (const WorkbookError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(cells.size(), 2);
    // The second row's first cell must be the customer after the long run of end tags or
    // attributes.
    QCOMPARE(cells.at(1).at(0), QStringLiteral("甲"));
}

// Text read with four columns.
void TestImportWeb::text_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("rows");
    // Quoted fields may hold commas, doubled quotes and line breaks.
    QTest::newRow("quoted fields") << QByteArray("h1,h2,h3\n\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\n")
                                   << Rows{{"h1", "h2", "h3"}, {"a,b", "say \"hi\"", "two\nlines"}};
    // CRLF ends a line, and a CRLF inside quotes becomes a single line break in the cell.
    QTest::newRow("CRLF lines, a CRLF in quotes a line break") << QByteArray("h\r\n\"x\r\ny\",z\r\n") << Rows{{"h"}, {"x\ny", "z"}};
    QTest::newRow("CR alone ends a line") << QByteArray("h\rx\ry") << Rows{{"h"}, {"x"}, {"y"}};
    // Text after a closing quote is appended to the field's unquoted text.
    QTest::newRow("text after the closing quote") << QByteArray("h\n\"ab\"cd,e\n") << Rows{{"h"}, {"abcd", "e"}};
    // A quote that does not open the field is taken as a plain character.
    QTest::newRow("a quote inside a plain field") << QByteArray("h\nab\"c,d\n") << Rows{{"h"}, {"ab\"c", "d"}};
    // A quote never closed takes the rest of the file into one field, commas and line breaks
    // included.
    QTest::newRow("an open quote runs to the end") << QByteArray("h\n\"abc,d\ne") << Rows{{"h"}, {"abc,d\ne"}};
    // The separator is chosen from the first line alone: any tab makes it tab-separated; otherwise
    // commas separate.
    QTest::newRow("tabs and no commas: tab-separated") << QByteArray("h1\th2\na,b\tc\n") << Rows{{"h1", "h2"}, {"a,b", "c"}};
    QTest::newRow("a tab in the first line: tab-separated, commas and all")
        << QByteArray("h1\th2,h3\na\tb,c\n") << Rows{{"h1", "h2,h3"}, {"a", "b,c"}};
    QTest::newRow("commas and no tab in the first line: comma-separated")
        << QByteArray("h1,h2\na\tb,c\n") << Rows{{"h1", "h2"}, {"a\tb", "c"}};
    // Fields keep their text exactly: no trimming, no numbers, dates or formulas evaluated, and
    // leading zeros kept.
    QTest::newRow("each field as its text") << QByteArray("h\n00123,1.10101E+17, 2024-03-05 ,=1+2\n")
                                            << Rows{{"h"}, {"00123", "1.10101E+17", " 2024-03-05 ", "=1+2"}};
    // After unquoting, the last field is ="a,""b", a text literal holding a doubled quote, so it
    // gives a,"b.
    QTest::newRow("text formulas, plain and quoted, as their text")
        << QByteArray("h\n=\"6217000010012345678\",\"=\"\"0123\"\"\",=\"\",\"=\"\"a,\"\"\"\"b\"\"\"\n")
        << Rows{{"h"}, {"6217000010012345678", "0123", "", "a,\"b"}};
    // Text formulas are unwrapped in tab-separated fields too, and joined literals stay as
    // written.
    QTest::newRow("text formula in a tab-separated field") << QByteArray("h1\th2\n=\"0012\"\t=\"x\"&\"y\"\n")
                                                           << Rows{{"h1", "h2"}, {"0012", "=\"x\"&\"y\""}};
    // A blank line ends the list, so "b" after it is never read.
    QTest::newRow("an empty line ends the list") << QByteArray("h\na\n\nb\n") << Rows{{"h"}, {"a"}};
    // Fields past the four columns read are dropped.
    QTest::newRow("more fields than columns") << QByteArray("h\na,b,c,d,e,f\n") << Rows{{"h"}, {"a", "b", "c", "d"}};
    QTest::newRow("heading only") << QByteArray("h1,h2\n") << Rows{{"h1", "h2"}};

    // Holds a character outside GB2312 and one outside the Basic Multilingual Plane, which every
    // encoding below must round-trip.
    const QString text = QStringLiteral("客户名称,简称\n陈喆,𠀀\n");
    const Rows rows{{"客户名称", "简称"}, {"陈喆", "𠀀"}};
    QTest::newRow("UTF-8") << text.toUtf8() << rows;
    QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + text.toUtf8() << rows;
    QTest::newRow("GB18030") << encoded("GB18030", text) << rows;
    QTest::newRow("UTF-16 LE with its mark") << encoded("UTF-16LE", QChar(0xFEFF) + text) << rows;
    QTest::newRow("UTF-16 BE with its mark") << encoded("UTF-16BE", QChar(0xFEFF) + text) << rows;
    // Valid UTF-8 only in its first block is not UTF-8.
    QTest::newRow("GB18030 after a long ASCII start")
        << ("h\n" + QByteArray(200000, 'x') + "," + encoded("GB18030", QStringLiteral("陈喆")) + "\n")
        << Rows{{"h"}, {QString(200000, u'x'), "陈喆"}};
}

void TestImportWeb::text()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, rows);
    // Every row writes text.xls, read with four columns.
    compareSheet(written(m_dir.filePath(QStringLiteral("text.xls")), bytes), rows, 4);
}

// The customer list saved as tab-separated text by its export button reads back cell for
// cell: the newest customer, first in the list, has a comma in its short name.
void TestImportWeb::listExportReadBack()
{
    // Signs in as Admin, then imports the GB18030 text fixture through CustomerImport, which must
    // report two customers imported.
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    QCOMPARE(CustomerImport::importRows(Workbook::readActiveSheet(fixture(QStringLiteral("text-gb18030.xls")),
                                                                  CustomerImport::Columns)),
             2);
    frmMain* w = frmMain::instance();
    // Opens the customer list in the main window.
    w->NavigateToNode(QStringLiteral("wlkh"));
    const ListGrid* grid = w->VS1;
    // Three grid rows: the header row and the two customers imported.
    QCOMPARE(grid->rows(), 3);
    QCOMPARE(grid->textMatrix(1, 4), QStringLiteral("远望, 北京"));
    const QString file = m_dir.filePath(QStringLiteral("客户列表.xls"));
    fx.msgs().file(file);
    // Clicks the export button; exactly one message, the success text, may appear.
    QTest::mouseClick(w->button(QStringLiteral("CurtButton39")), Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList({"导出成功。"}));

    // The export has no heading row, and a line break in a cell is a blank there.
    Rows shown;
    // Grid row 0 is skipped and every column of the rest is taken, with line breaks made blanks,
    // as the export writes them.
    for (int r = 1; r < grid->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->cols(); ++c) cells << grid->textMatrix(r, c).replace(u'\n', u' ');
        shown << cells;
    }
    // Reading the export with as many columns as the grid must give the grid's text cell for cell.
    compareSheet(file, shown, grid->cols());
    // The window came from frmMain::instance(), and this test deletes it itself.
    delete w;
}

// Pictures, documents and other files renamed .xls are told to be no workbook.
void TestImportWeb::notWorkbook_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("file");   // a fixture, else the bytes are written

    // An 8×8 picture saved in two formats to in-memory buffers, so the files begin with real image
    // headers.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png, jpeg;
    QBuffer pngBuffer(&png), jpegBuffer(&jpeg);
    pngBuffer.open(QIODevice::WriteOnly);
    jpegBuffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&pngBuffer, "PNG"));
    QVERIFY(picture.save(&jpegBuffer, "JPG"));
    QByteArray pdf;
    {
        QBuffer pdfBuffer(&pdf);
        pdfBuffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&pdfBuffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("客户名称,简称"));
    }
    QTest::newRow("PNG") << png << QString();
    QTest::newRow("JPEG") << jpeg << QString();
    // The length is given explicitly because the bytes include NULs.
    QTest::newRow("GIF") << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;", 43)
                         << QString();
    QTest::newRow("PDF") << pdf << QString();
    QTest::newRow("PDF of text only") << QByteArray("%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                                    "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")
                                      << QString();
    // These rows name fixtures rather than bytes.
    QTest::newRow("Word 97 document") << QByteArray() << "word.doc";
    QTest::newRow("Word document") << QByteArray() << "word.docx";
    QByteArray binary;
    // Every byte value, repeated as i × 7 wraps past 255.
    for (int i = 0; i < 512; ++i) binary += char(i * 7);
    QTest::newRow("binary data") << binary << QString();
    // Control characters make it no text even though valid delimited text follows.
    QTest::newRow("control characters, no NUL") << QByteArray(300, '\x01') + "客户名称,简称\n" << QString();
    QTest::newRow("neither UTF-8 nor GB18030") << QByteArray("h1,h2\n\x80\xff\x80,x\n") << QString();
    // A UTF-16 byte-order mark over bytes that decode only to control characters.
    QTest::newRow("UTF-16 mark over binary data") << QByteArray("\xff\xfe\x00\x00\x01\x00\x02\x00\x03\x00", 10) << QString();
    QTest::newRow("XML of another kind") << QByteArray("<?xml version=\"1.0\"?>\n<root><a>1,2</a></root>\n") << QString();
    // LibreOffice too opens a file beginning with an element HTML 4 does not know as text.
    QTest::newRow("markup whose first element HTML 4 does not know")
        << QByteArray("<section><table><tr><td>客户名称<tr><td>甲公司</table></section>\n") << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
}

void TestImportWeb::notWorkbook()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, file);
    // An empty `file` means the row's bytes are written to renamed.xls.
    const QString path = file.isEmpty() ? written(m_dir.filePath(QStringLiteral("renamed.xls")), bytes) : fixture(file);
    QString message;
    try {
        Workbook::readActiveSheet(path, CustomerImport::Columns);
    } catch (const WorkbookError& e) {
        message = e.message();
    }
    // The message must end with the refusal naming the path opened.
    QVERIFY2(message.endsWith(QStringLiteral("“%1”不是EXCEL工作簿。").arg(path)), qPrintable(message));
}

// Customers from the exports, through the import window.
void TestImportWeb::importThroughWindow_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Rows>("customers");   // the twelve columns stored
    QTest::newRow("web page") << "web-gbk.xls" << WebCustomers;
    QTest::newRow("GB18030 text") << "text-gb18030.xls" << Rows{Qinghe, Yuanwang};
    QTest::newRow("data table in a page frame") << "web-layout.xls" << Rows{Qinghe, Yuanwang};
    QTest::newRow("vue-json-excel page") << "vue-json-excel.xls" << VueCustomers;
    QTest::newRow("vue-json-excel CSV") << "vue-json-excel.csv" << VueCsvCustomers;
    QTest::newRow("ASP.NET GridView page") << "aspnet-gridview.xls" << Rows{Qinghe, GridViewYuanwang};
}

void TestImportWeb::importThroughWindow()
{
    QFETCH(QString, file);
    QFETCH(Rows, customers);
    // The helper imports the fixture through the import window and compares the twelve stored
    // columns with `customers`.
    importedThroughWindow(fixture(file), customers);
}

void TestImportWeb::hostile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fragment");
    // Each kind names a file crafted by the helpers, with the fragment its refusal must contain.
    QTest::newRow("web page declaring nested entities") << "html-entities" << "网页的文档类型声明无效";
    QTest::newRow("web page with a 1 GB tag") << "html-long-line" << "文件中有超长的内容";
    QTest::newRow("web page with 120,000 attributes in a tag") << "html-attributes" << "文件中有超长的内容";
    // Ten million empty cells in a row pass the sheet's 16384 columns, and are refused for that
    // rather than read.
    QTest::newRow("web page of ten million empty cells") << "html-empty-cells" << "列号超出了工作表的最大列数16384";
    QTest::newRow("text of a 1 GB line") << "text-long-line" << "文件中有超长的内容";
    QTest::newRow("text of ten million empty fields") << "text-empty-cells" << "列号超出了工作表的最大列数16384";
}

void TestImportWeb::hostile()
{
    QFETCH(QString, kind);
    QFETCH(QString, fragment);
    // craftedRefusedEverywhere builds the file of `kind` at this path and checks the fragment in
    // each refusal.
    craftedRefusedEverywhere(kind, m_dir.filePath(kind + QStringLiteral(".xls")), fragment);
}

// One row more than a sheet holds: every row a sheet holds is read, then the file is refused;
// unless that row has no column A, which ends the list without counting against the sheet.
void TestImportWeb::rowLimit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("refused");
    QTest::newRow("text") << "text-rows" << true;
    QTest::newRow("web page") << "html-rows" << true;
    QTest::newRow("web page, then Excel's hidden row that sizes the columns") << "html-full-hidden-row" << false;
    QTest::newRow("web page, then a row of empty cells") << "html-full-empty-row" << false;
}

void TestImportWeb::rowLimit()
{
    QFETCH(QString, kind);
    QFETCH(bool, refused);
    // Crafts a file one row longer than Workbook::MaxRows, of the given kind.
    const QString path = craftWorkbook(kind, m_dir.filePath(kind + QStringLiteral(".xls")));
    int rows = 0;
    QString message;
    try {
        // One column is enough to count rows, and streamIsolated hands each on as read.
        Workbook::streamIsolated(path, 1, [&rows](const QStringList&) { ++rows; });
    } catch (const WorkbookError& e) {
        message = e.message();
    }
    // Refused files must give exactly the row-limit message for this path; the others must give
    // none.
    QCOMPARE(message, refused ? Workbook::beyondLimit(path, "行", Workbook::MaxRows).message() : QString());
    // Either way, every row the sheet holds is handed on before the refusal, and no more.
    QCOMPARE(rows, Workbook::MaxRows);
    // Removed at once, since the file is large and m_dir keeps it until the test ends.
    QFile::remove(path);
}

// Excel's page of 90,000 customers (70 MB) is read whole by a reader of 128 MiB, though a
// block of the file ends inside a quoted value of a tag.
void TestImportWeb::longExcelPageUnderMemoryCap()
{
    QFile f(fixture(QStringLiteral("excel-values.htm")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray sheet = f.readAll();
    // The rows start at the second tr, the first after the heading row closes, and end where the
    // block for misaligned columns begins. The fixture's two data rows are repeated 45,000 times.
    const qsizetype rowsStart = sheet.indexOf("<tr", sheet.indexOf("</tr>"));
    const qsizetype rowsEnd = sheet.indexOf(" <![if supportMisalignedColumns]>");
    const QByteArray rows = sheet.sliced(rowsStart, rowsEnd - rowsStart);
    const int repeats = 45000;
    QByteArray page = sheet.first(rowsStart) + rows.repeated(repeats) + sheet.sliced(rowsEnd);
    // A comment in the head moves the first block's end right after a value's opening quote.
    const qsizetype block = qsizetype(1) << 20;
    // `quote` is the offset just past the last `x:num="` that opens at or before block − 16.
    const qsizetype quote = page.lastIndexOf("x:num=\"", block - 16) + 7;
    const qsizetype body = page.indexOf("<body");
    // The comment is 4 + (block − quote − 7) + 3 = block − quote bytes, inserted before the body
    // and so before `quote`. It moves the value's first character to byte `block`, so `x:num="`
    // ends the first block.
    page.insert(body, "<!--" + QByteArray(block - quote - 7, 'x') + "-->");
    QCOMPARE(page.mid(block - 7, 7), QByteArray("x:num=\""));
    const QString path = written(m_dir.filePath(QStringLiteral("long-excel.xls")), page);
    // The 70 MB page is freed before reading, so it does not count toward this process's memory.
    page.clear();

    const Rows expected = excelValues();
    int read = 0;
    bool same = true;
    Workbook::ReadReport report;
    try {
        Workbook::streamIsolated(
            path, CustomerImport::Columns,
            [&](const QStringList& row) {
                // The first row is the heading, expected[0]. After it the rows alternate: read 1
                // gives 2 − 1 = 1, read 2 gives 2 − 0 = 2, read 3 gives 1 again.
                same = same && row == expected.at(read == 0 ? 0 : 2 - read % 2);
                ++read;
            },
            {}, Workbook::Limits{128, 60}, &report);
    } catch (const WorkbookError& e) {
        QFAIL(qPrintable(e.message()));
    }
    qInfo("read in %.2f s, peak %ld KiB", report.seconds, report.peakKiB);
    // The heading plus two rows per repeat, 90,001 rows in all.
    QCOMPARE(read, 1 + 2 * repeats);
    QVERIFY(same);
    QFile::remove(path);
}

// libxml2 (2.9) tells a buffer of its own it could not grow only on standard error, then
// reads no further: a page it gave up on is refused, not taken as ending at the rows read.
void TestImportWeb::parserOutOfMemory()
{
    // UTF-16: the first block is ASCII, half its size in UTF-8; the second Chinese, half
    // again its size, so the parser's input buffer must grow for it.
    QString page = QStringLiteral("<table><tr><td>客户名称</td></tr>");
    while (page.size() < 600'000) page += QLatin1String("<tr><td>a</td></tr>");
    // Rows of 200 copies of one CJK character make the second half of the page grow by half again
    // in UTF-8.
    const QString chinese = QStringLiteral("<tr><td>%1</td></tr>").arg(QString(200, QChar(0x7532)));
    while (page.size() < 1'200'000) page += chinese;
    const QString path = written(m_dir.filePath(QStringLiteral("parser-memory.xls")), encoded("UTF-16LE", QChar(0xFEFF) + page));

    // Once rows come, libxml2 gets no block of a megabyte, as under the reader's cap.
    static bool capped = false;
    // The destructor puts back the allocators saved from libxml2 when the slot ends, on a failing
    // check as well as at its end.
    struct Allocators {
        xmlFreeFunc free;
        xmlMallocFunc malloc;
        xmlReallocFunc realloc;
        xmlStrdupFunc strdup;
        ~Allocators() { xmlMemSetup(free, malloc, realloc, strdup); }
    } saved;
    xmlMemGet(&saved.free, &saved.malloc, &saved.realloc, &saved.strdup);
    capped = false;
    // xmlMemSetup takes free, malloc, realloc and strdup in that order. Only malloc and realloc
    // change, refusing any request of a mebibyte or more once `capped` is set.
    xmlMemSetup(
        saved.free, [](size_t size) { return capped && size >= (1 << 20) ? nullptr : std::malloc(size); },
        [](void* p, size_t size) { return capped && size >= (1 << 20) ? nullptr : std::realloc(p, size); }, saved.strdup);
    int rows = 0;
    // The first row handed on sets the cap, so the parser's buffer can no longer grow. The read
    // must end in std::bad_alloc, not return the rows read so far.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, Workbook::readActiveSheet(path, 1, [&rows](const QStringList&) {
        capped = true;
        ++rows;
    }));
    // More than the heading was handed on before the failure, so the cap hit part way through the
    // page.
    QVERIFY(rows > 1);
    QFile::remove(path);
}

// A noncharacter in a tag: libxml2 (2.9) reads on, but hands on no text after it, so the
// rows below would be empty or cut short.
void TestImportWeb::parserDropsText()
{
    // U+FFFF in the attribute is a noncharacter. The page must be refused with the unfinished-read
    // message rather than read with its later rows empty.
    const QString page = QStringLiteral("<table><tr><td>客户名称</td></tr><tr><td title=\"\uFFFF\">甲</td></tr><tr><td>乙</td></tr></table>");
    refusedEverywhere(written(m_dir.filePath(QStringLiteral("nonchar.xls")), page.toUtf8()), QStringLiteral("noncharacter"),
                      QStringLiteral("文件已损坏（网页未能读完）"));
}

// Because the Q_OBJECT class lives in this .cpp file, its meta-object code is included after it.
TKW_TEST_MAIN(TestImportWeb)
#include "test_import_web.moc"
