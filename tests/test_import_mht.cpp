// Reading single-file web pages (MHT): Excel's single file web page of a sheet or a workbook and
// a browser's web archive of a web system's export, saved as .mht or .xls.
#include "Fixture.h"
#include "ImportHelpers.h"
#include "Workbook.h"
#include "WorkbookImport.h"
#include "frmInport.h"

#include <QStringEncoder>
#include <QUrl>

using namespace ImportTest;

namespace {

using Rows = QList<QStringList>;

// Expected first row of every two-customer fixture. The window tests expect the same files without
// it, so it is the heading row and not a customer.
const QStringList Heading = {"客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"};
// A customer with all twelve columns but two. A blank cell in the sheet is expected back as an
// empty string, not dropped, so the row keeps its twelve places.
const QStringList Qinghe = {"上海青禾机电设备有限公司", "青禾", "上海市闵行区虹梅南路1288号", "021-64305588", "", "201108", "陈喆",
                            "中国工商银行上海闵行支行", "6222021234567890123", "110105199001011234", "sales@qinghe.example.com", ""};
// A customer with only some columns filled. The trailing empty strings hold the places of blank
// cells up to the last column.
const QStringList Yuanwang = {"北京远望科技有限公司", "远望", "北京市海淀区中关村大街1号", "010-88886666", "", "100080", "李堃", "", "",
                              "", "", "www.yuanwang.example.com"};

// Twenty customers: name, short name and telephone.
Rows twenty()
{
    // Expected rows for the soft-break fixtures, four cells each, in the order the helpers
    // compare.
    Rows rows;
    // Each number is padded to two digits with zeros and the telephone to four. For i = 7 the row
    // is 客户07贸易有限公司, 客户07, an empty address, 021-64300007. For i = 20 the telephone is
    // 021-64300020.
    for (int i = 1; i <= 20; ++i)
        rows << QStringList{QStringLiteral("客户%1贸易有限公司").arg(i, 2, 10, QChar('0')), QStringLiteral("客户%1").arg(i, 2, 10, QChar('0')),
                            QString(), QStringLiteral("021-6430%1").arg(i, 4, 10, QChar('0'))};
    return rows;
}

// Top headers of a multipart/related message. The blank line ends the headers, and the boundary
// "b" is the one that part() and related() write.
const QByteArray Related = "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n";

// GB18030 gives GBK characters the same two-byte codes as GBK. This lets a page declared gb2312 or
// gbk carry Cell, whose characters GB2312 lacks, so those rows expect the reader to accept them.
QByteArray gb(const QString& text)
{
    // A fresh encoder per call, so no state carries from one text to the next.
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// Every byte beyond ASCII and '=' as =XX.
QByteArray quotedPrintable(const QByteArray& bytes)
{
    // Spaces, CR and LF pass through as they are, and no soft line breaks are added, so each line
    // stays as long as the input's.
    QByteArray out;
    for (const char c : bytes) {
        const auto u = uchar(c);
        // Only bytes of 127 and up, and '=' (0x3D), are escaped, so the hex is always two digits.
        // For example, byte 0xC2 becomes "=C2" and '=' becomes "=3D".
        out += u > 126 || u == '=' ? "=" + QByteArray::number(u, 16).toUpper() : QByteArray(1, c);
    }
    return out;
}

// A part of a multipart with the boundary "b".
QByteArray part(const QByteArray& headers, const QByteArray& content)
{
    // Each header in `headers` must end in CRLF. The CRLF added after them is the blank line that
    // ends the part's headers. The trailing CRLF comes before the next delimiter.
    return "--b\r\n" + headers + "\r\n" + content + "\r\n";
}

// Callers passing their own `head` must declare boundary b, as the start-parameter row does
// without quotes.
QByteArray related(const QList<QByteArray>& parts, const QByteArray& head = Related)
{
    // Parts are joined with nothing between, since each already ends in CRLF. "--b--" closes the
    // multipart.
    return head + parts.join() + "--b--\r\n";
}

const QString Cell = QStringLiteral("陈喆 堃");   // 喆 and 堃 are GBK, not GB2312
// The text goes into the cell unescaped, so it must hold no markup.
QString table(const QString& text) { return QStringLiteral("<table><tr><td>%1</td></tr></table>").arg(text); }

// A workbook's sheet page, `head` in its head, beside `parts`: a number under a class that only
// a style sheet defines, and a text.
QByteArray sheetLinking(const QByteArray& head, const QList<QByteArray>& parts)
{
    // The page's location puts it in book.files, so href=stylesheet.css resolves to percentSheet's
    // default location. The cell shows 4535600% under class p. Rows expect 45356 when the class's
    // percent format is found, and the shown text otherwise.
    return related(QList<QByteArray>{part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.files/sheet001.htm\r\n",
                                          "<html><head>" + head + "</head><body><table><tr><td class=p x:num=\"45356\">4535600%"
                                                                  "<td>客户</table></body></html>")} +
                   parts);
}
// A style sheet part at `location`, the class a percent, then `tail`.
const QByteArray PercentRule = ".p\r\n\t{mso-style-parent:style0;\r\n\tmso-number-format:0%;}\r\n";
// Each default matches what the plain link resolves to. The rows that refuse the sheet change one
// argument at a time.
QByteArray percentSheet(const QByteArray& headers = "Content-Type: text/css\r\n",
                        const QByteArray& location = "file:///C:/x/book.files/stylesheet.css", const QByteArray& tail = {})
{
    return part(headers + "Content-Location: " + location + "\r\n", PercentRule + tail);
}

} // namespace

// Each test slot runs once per row of its _data slot. Written files go to m_dir, so every row's
// file is gone when the test object is destroyed.
class TestImportMht : public QObject {
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    void pages_data();
    void pages();
    void refused_data();
    void refused();
    void importThroughWindow_data();
    void importThroughWindow();
    void hostile_data();
    void hostile();

private:
    // Shared by all slots. pages and refused rewrite one file name per row, and pages_data writes
    // outside.css here before any row runs.
    QTemporaryDir m_dir;
};

void TestImportMht::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Rows>("rows");
    const Rows two{Heading, Qinghe, Yuanwang};
    QTest::newRow("Excel's single file web page, quoted-printable UTF-8") << "excel-sheet-utf8.mht" << two;
    QTest::newRow("IE's web archive, base64 GB2312, saved as .xls") << "ie-archive-gb2312.xls" << two;
    QTest::newRow("Excel workbook whose active sheet is its second page") << "excel-book-gb2312.mht" << two;
    QTest::newRow("Excel workbook whose sheet takes its number formats from the style sheet part")
        << "excel-values-book.mht" << excelValues();
    // Each run is longer than what GMime decodes at a time.
    QTest::newRow("5,000 soft line breaks after the tenth customer") << "excel-soft-breaks-in-table.mht" << Rows{Heading} + twenty();
    // Like the row before it, this expects every cell back whole. So decoding must join the long
    // run of soft breaks without splitting a cell or a row.
    QTest::newRow("5,000 soft line breaks before the table") << "excel-soft-breaks-before-table.mht" << Rows{Heading} + twenty();
    // A start is looked up within its own multipart: the inner one's first part opens.
    QTest::newRow("an archive and its inner multipart naming each other") << "ie-start-each-other.mht" << two;
}

void TestImportMht::fixtures()
{
    QFETCH(QString, file);
    QFETCH(Rows, rows);
    // Fixtures are compared over the customer import's full column count. The page rows use only
    // four.
    compareSheet(fixture(file), rows, CustomerImport::Columns);
}

// Single-file pages read with four columns.
void TestImportMht::pages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("rows");
    // One cell holding Cell, whichever transfer encoding is used and wherever the charset is
    // stated.
    const Rows rows{{Cell}};
    QTest::newRow("charset in the part's header only, quoted-printable")
        << related({part("Content-Type: text/html; charset=\"gb2312\"\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                         quotedPrintable(gb(table(Cell))))})
        << rows;
    QTest::newRow("charset in the page only, base64")
        << related({part("Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n",
                         ("<meta http-equiv=Content-Type content=\"text/html; charset=gbk\">" + gb(table(Cell))).toBase64())})
        << rows;
    // The bytes are UTF-8. Reading them under the page's gb2312 would garble Cell, so the header's
    // charset has to win.
    QTest::newRow("the part's charset over the page's")
        << related({part("Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n",
                         "<meta charset=gb2312>" + table(Cell).toUtf8())})
        << rows;
    // A us-ascii header can't hold these bytes, so the page's own meta charset decides.
    QTest::newRow("a US-ASCII part leaves it to the page")
        << related({part("Content-Type: text/html; charset=\"us-ascii\"\r\n", "<meta charset=gb2312>" + gb(table(Cell)))})
        << rows;
    // start names the second part by its Content-ID, so "page" is read and the first text/html
    // part is passed over.
    QTest::newRow("the part the start parameter names")
        << related({part("Content-Type: text/html\r\nContent-ID: <other>\r\n", table("other").toUtf8()),
                    part("Content-Type: text/html\r\nContent-ID: <page>\r\n", table("page").toUtf8())},
                   "MIME-Version: 1.0\r\nContent-Type: multipart/related; type=\"text/html\"; start=\"<page>\"; boundary=b\r\n\r\n")
        << Rows{{"page"}};
    // The image part is skipped and the first text/html part after it is read.
    QTest::newRow("a picture first: the first page")
        << related({part("Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n", "R0lGODlhAQABAAAAACw="),
                    part("Content-Type: text/html\r\n", table("page").toUtf8())})
        << Rows{{"page"}};
    // The reader has to go into the inner multipart, with its own boundary c, to find the page.
    QTest::newRow("a page in a nested multipart")
        << related({part("Content-Type: multipart/alternative; boundary=c\r\n",
                         "--c\r\nContent-Type: text/html\r\n\r\n" + table("inner").toUtf8() + "\r\n--c--")})
        << Rows{{"inner"}};
    // The split after eight characters falls between base64 groups of four. The 10,000 CRLF pairs
    // inserted there must be skipped when decoding.
    const QByteArray encoded = gb(table(Cell)).toBase64();
    QTest::newRow("base64 with 10,000 empty lines in it")
        << related({part("Content-Type: text/html; charset=gbk\r\nContent-Transfer-Encoding: base64\r\n",
                         encoded.left(8) + QByteArray("\r\n").repeated(10000) + encoded.mid(8))})
        << rows;
    // Not a multipart: the top-level body is the page itself.
    QTest::newRow("a MIME page of one part")
        << QByteArray("MIME-Version: 1.0\r\nContent-Type: text/html; charset=gbk\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                      gb(table(Cell)).toBase64() + "\r\n")
        << rows;
    // The frame named frSheet points at sheet002, resolved against the frame page's location.
    // sheet002 is read even though sheet001 comes first.
    QTest::newRow("a frame page without workbook settings: the sheet frame")
        << related({part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.htm\r\n",
                         "<frameset rows=\"*,39\"><frame src=\"book.files/tabstrip.htm\" name=\"frTabs\">"
                         "<frame src=\"book.files/sheet002.htm\" name=\"frSheet\"></frameset>"),
                    part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.files/sheet001.htm\r\n", table("one").toUtf8()),
                    part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.files/sheet002.htm\r\n", table("two").toUtf8())})
        << Rows{{"two"}};
    // With workbook settings but no ActiveSheet, the first listed sheet is read. This holds even
    // though the frame names sheet002 and sheet002's part comes first.
    QTest::newRow("workbook settings without an active sheet: the first")
        << related({part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.htm\r\n",
                         "<meta name=\"Excel Workbook Frameset\"><!--[if gte mso 9]><xml><x:ExcelWorkbook><x:ExcelWorksheets>"
                         "<x:ExcelWorksheet><x:WorksheetSource HRef=\"book.files/sheet001.htm\"/></x:ExcelWorksheet>"
                         "<x:ExcelWorksheet><x:WorksheetSource HRef=\"book.files/sheet002.htm\"/></x:ExcelWorksheet>"
                         "</x:ExcelWorksheets></x:ExcelWorkbook></xml><![endif]--><frameset><frame src=\"book.files/sheet002.htm\""
                         " name=\"frSheet\"></frameset>"),
                    part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.files/sheet002.htm\r\n", table("two").toUtf8()),
                    part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.files/sheet001.htm\r\n", table("one").toUtf8())})
        << Rows{{"one"}};
    // Under Date1904, 45356 is shown as 2028/3/6, which is 1462 days after the 2024/3/5 it gives
    // in the 1900 system below. The cell without a number format stays 45356.
    QTest::newRow("a workbook of the 1904 date system, as its workbook settings say")
        << related({part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.htm\r\n",
                         "<meta name=\"Excel Workbook Frameset\"><!--[if gte mso 9]><xml>\r\n <x:ExcelWorkbook>\r\n  <x:ExcelWorksheets>"
                         "<x:ExcelWorksheet><x:WorksheetSource HRef=\"book.files/sheet001.htm\"/></x:ExcelWorksheet>"
                         "</x:ExcelWorksheets>\r\n  <x:Date1904/>\r\n  <x:ActiveSheet>0</x:ActiveSheet>\r\n </x:ExcelWorkbook>\r\n"
                         "</xml><![endif]-->"),
                    part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.files/sheet001.htm\r\n",
                         "<table><tr><td style='mso-number-format:\"Short Date\"' x:num=\"45356\">2028/3/6<td x:num=\"45356\">45356</table>")})
        << Rows{{"2028/3/6", "45356"}};

    // The number formats of a style sheet the page links to, from the file alone.
    const Rows formatted{{"45356", "客户"}}, shown{{"4535600%", "客户"}};
    // Resolves against book.files/sheet001.htm to the default location of percentSheet().
    const QByteArray link = "<link rel=Stylesheet href=stylesheet.css>";
    // The cid: address is matched against the part's Content-ID without its angle brackets. The
    // style sheet itself is base64.
    QTest::newRow("a linked style sheet by Content-ID, base64")
        << sheetLinking("<link rel=\"stylesheet\" type=\"text/css\" href=\"cid:css-0f3a@mhtml.blink\" />",
                        {part("Content-Type: text/css\r\nContent-ID: <css-0f3a@mhtml.blink>\r\nContent-Transfer-Encoding: base64\r\n",
                              QByteArray(".p{mso-number-format:\"0%\"}").toBase64())})
        << formatted;
    // The <style> rule comes before the link, yet its date format still decides. 45356 reads as
    // 2024/3/5.
    QTest::newRow("the page's own rule over a linked style sheet's, wherever the link stands")
        << sheetLinking("<style>.p{mso-number-format:\"yyyy\\/m\\/d\"}</style>" + link, {percentSheet()}) << Rows{{"2024/3/5", "客户"}};
    // The rule and a comment, `size` bytes in all.
    const auto padded = [](qsizetype size) { return "/*" + QByteArray(size - PercentRule.size() - 4, 'x') + "*/"; };
    QTest::newRow("a linked style sheet of 8 MiB")
        << sheetLinking(link, {percentSheet("Content-Type: text/css\r\n", "file:///C:/x/book.files/stylesheet.css", padded(8 << 20))})
        << formatted;
    // Any of these leaves the number as it is shown.
    QTest::newRow("a linked style sheet of 8 MiB and a byte")
        << sheetLinking(link, {percentSheet("Content-Type: text/css\r\n", "file:///C:/x/book.files/stylesheet.css", padded((8 << 20) + 1))})
        << shown;
    // styles.css names no part. The only style sheet present isn't used in its place.
    QTest::newRow("a link to a part that is not there")
        << sheetLinking("<link rel=Stylesheet href=styles.css>", {percentSheet()}) << shown;
    // Matched by the whole resolved location, not by file name alone.
    QTest::newRow("a link to a part of that name in another folder")
        << sheetLinking(link, {percentSheet("Content-Type: text/css\r\n", "file:///C:/y/stylesheet.css")}) << shown;
    // The location matches, but a text/plain part is not read as a style sheet.
    QTest::newRow("a link to a part that is no style sheet")
        << sheetLinking(link, {percentSheet("Content-Type: text/plain\r\n")}) << shown;
    // Only a stylesheet relation is followed. File-List at the same address isn't.
    QTest::newRow("a link that is no style sheet's")
        << sheetLinking("<link rel=File-List href=stylesheet.css>", {percentSheet()}) << shown;
    // A file on this disk with the rule, named by an absolute address and by one that climbs
    // out of the page's folder: never opened.
    const QString outside = written(m_dir.filePath(QStringLiteral("outside.css")), ".p{mso-number-format:\"0%\"}");
    // outside.css really exists and holds the percent rule. Expecting the shown text proves it
    // wasn't read.
    QTest::newRow("a link to a file on the disk")
        << sheetLinking("<link rel=stylesheet href=\"" + QUrl::fromLocalFile(outside).toEncoded() + "\">", {}) << shown;
    QTest::newRow("a link climbing out of the page's folder")
        << sheetLinking("<link rel=stylesheet href=\"../../../.." + QUrl::fromLocalFile(outside).toEncoded().mid(7) + "\">", {})
        << shown;
}

void TestImportMht::pages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, rows);
    // Named .xls though the bytes are MIME, like a web archive saved as .xls. Four columns cover
    // every expected row here.
    compareSheet(written(m_dir.filePath(QStringLiteral("page.xls")), bytes), rows, 4);
}

// MIME files the program cannot read a sheet from: a message saying why.
void TestImportMht::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    // Shared by the three rows in which no text/html part is found.
    const QString noPage = QStringLiteral("单个文件网页中没有网页。");
    // A boundary is declared but no delimiter follows, so there is no part at all.
    QTest::newRow("no parts") << QByteArray("MIME-Version: 1.0\r\nX-Document-Type: Workbook\r\nContent-Type: "
                                            "multipart/related; boundary=\"----=_NextPart\"\r\n\r\n")
                              << noPage;
    QTest::newRow("a picture only") << related({part("Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n",
                                                     "R0lGODlhAQABAAAAACw=")})
                                    << noPage;
    // A top-level text/plain body is not a page, even though it holds the heading text.
    QTest::newRow("text only") << QByteArray("MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n客户名称,简称\r\n") << noPage;
    // The charset is named in the message as the header gives it.
    QTest::newRow("a part's charset the page cannot be in")
        << related({part("Content-Type: text/html; charset=utf-32\r\n", table("x").toUtf8())})
        << QStringLiteral("不支持网页的字符集“utf-32”。");
    // The frame names sheet002 and only sheet001 is there. The file is refused rather than read
    // from another sheet, and the message quotes the href as written.
    QTest::newRow("the active sheet's page missing")
        << related({part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.htm\r\n",
                         "<frameset><frame src=\"book.files/sheet002.htm\" name=\"frSheet\"></frameset>"),
                    part("Content-Type: text/html\r\nContent-Location: file:///C:/x/book.files/sheet001.htm\r\n", table("one").toUtf8())})
        << QStringLiteral("单个文件网页中没有当前工作表的网页（book.files/sheet002.htm）。");
    // Both fixture files are expected to fail with this message rather than to read a sheet.
    const QString loop = QStringLiteral("文件已损坏（单个文件网页中的部分指向自身）。");
    QTest::newRow("an archive whose start names itself") << fileBytes(fixture("ie-start-self.mht")) << loop;
    QTest::newRow("an inner multipart whose start names itself") << fileBytes(fixture("ie-start-inner-self.mht")) << loop;
}

void TestImportMht::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    const QString path = written(m_dir.filePath(QStringLiteral("page.mht")), bytes);
    // Stays empty if reading throws nothing, so a file that reads without error fails the
    // comparison.
    QString message;
    try {
        Workbook::readActiveSheet(path, CustomerImport::Columns);
    } catch (const WorkbookError& e) {
        message = e.message();
    }
    // The whole message is compared: the prefix with the path as written, then the reason.
    QCOMPARE(message, QStringLiteral("无法读取EXCEL文件“%1”：%2").arg(path, why));
}

// Customers from the single-file pages, through the import window.
void TestImportMht::importThroughWindow_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Rows>("rows");
    // Only customers are expected here. The heading row that fixtures expects from the same file
    // does not come through the window.
    QTest::newRow("web archive saved as .xls") << "ie-archive-gb2312.xls" << Rows{Qinghe, Yuanwang};
    QTest::newRow("Excel workbook") << "excel-book-gb2312.mht" << Rows{Qinghe, Yuanwang};
    QTest::newRow("soft line breaks in the table") << "excel-soft-breaks-in-table.mht" << twenty();
}

void TestImportMht::importThroughWindow()
{
    QFETCH(QString, file);
    QFETCH(Rows, rows);
    importedThroughWindow(fixture(file), rows);
}

void TestImportMht::hostile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fragment");
    // Each kind names a crafted file, and the fragment is part of the refusal expected for it. The
    // row names exceed the limits the fragments state: 200,000 parts against 100000, and 300 MB
    // against 256 MB.
    QTest::newRow("200,000 parts") << "mht-parts" << "单个文件网页中的部分超过100000个";
    QTest::newRow("200,000 headers in a part") << "mht-headers" << "单个文件网页的头部过长";
    QTest::newRow("a page part of 300 MB") << "mht-huge-part" << "单个文件网页超过256 MB";
}

void TestImportMht::hostile()
{
    QFETCH(QString, kind);
    QFETCH(QString, fragment);
    // The file name comes from the kind, so each row writes its own file in m_dir.
    craftedRefusedEverywhere(kind, m_dir.filePath(kind + QStringLiteral(".mht")), fragment);
}

TKW_TEST_MAIN(TestImportMht)
#include "test_import_mht.moc"
