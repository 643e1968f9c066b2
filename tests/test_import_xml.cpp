// Reading Excel's XML Spreadsheet 2003 and the dates and formulas of .xlsx, and importing them.
#include "ImportHelpers.h"
#include "Session.h"

#include <QFile>
#include <QTemporaryDir>

using namespace ImportTest;

namespace {

const QString Namespaces = QStringLiteral(
    "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
    "xmlns:html=\"http://www.w3.org/TR/REC-html40\"");

// A workbook in Excel's form: `styles` inside <Styles>, `before` between the styles and the
// worksheets, then one worksheet per table body.
QByteArray book(const QStringList& tables, const QString& styles = {}, const QString& before = {})
{
    // CRLF line ends follow Excel's own output. The Default style always opens Styles, so that
    // element is never empty. `before` lands right after the root tag, which is where the
    // active-sheet cases put ExcelWorkbook and where the attribute case puts an XML comment.
    QString out = QStringLiteral("<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n<Workbook ") +
                  Namespaces + QStringLiteral(">\r\n") + before +
                  QStringLiteral("<Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"><NumberFormat/></Style>") + styles +
                  QStringLiteral("</Styles>\r\n");
    // Sheets are named Sheet1, Sheet2 and so on, one per entry. An empty list gives a workbook
    // with styles and no Worksheet, which the "no worksheet" case relies on.
    for (int i = 0; i < tables.size(); ++i)
        out += QStringLiteral("<Worksheet ss:Name=\"Sheet%1\"><Table>%2</Table></Worksheet>\r\n").arg(i + 1).arg(tables.at(i));
    // The declaration names no encoding, so the bytes are UTF-8, the XML default.
    return (out + QStringLiteral("</Workbook>\r\n")).toUtf8();
}

// Attributes go in verbatim after "<Cell", so each must start with a space. The multi-argument
// arg() substitutes in one pass, so a '%' inside a value is not read as a placeholder.
QString cell(const QString& type, const QString& value, const QString& attributes = {})
{
    return QStringLiteral("<Cell%1><Data ss:Type=\"%2\">%3</Data></Cell>").arg(attributes, type, value);
}
QString text(const QString& value, const QString& attributes = {}) { return cell(QStringLiteral("String"), value, attributes); }
// Cells are joined with nothing between them. The attribute rule is the same as for cell().
QString row(const QStringList& cells, const QString& attributes = {})
{
    return QStringLiteral("<Row%1>%2</Row>").arg(attributes, cells.join(QString()));
}

// Kept as text so these exact digits reach the file. Read back as a plain number it shows 15
// significant digits, 45356.5451388889.
const QString Serial = QStringLiteral("45356.545138888891");   // 2024-03-05 13:05:00

} // namespace

// Each xxx_data slot fills a table and its partner runs once per row. Files written for a test
// reuse one name, so every row overwrites the previous row's file.
class TestImportXml : public QObject {
    Q_OBJECT
private slots:
    void programWorkbooks_data();
    void programWorkbooks();
    void placement_data();
    void placement();
    void numberFormats_data();
    void numberFormats();
    void detection_data();
    void detection();
    void refused_data();
    void refused();
    void hostile_data();
    void hostile();
    void importedThroughWindow();

private:
    // Deleted with the test object, along with every file the tests write into it.
    QTemporaryDir m_dir;
};

// Workbooks as Excel, LibreOffice and the JavaScript library write them read as Excel shows
// them (see workbooks/README.md).
void TestImportXml::programWorkbooks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("rows");
    // Shared by the Excel and LibreOffice rows. A data row may hold fewer cells than the heading
    // because trailing empty cells are not listed.
    const QStringList heading = {"客户名称", "简称", "地址", "日期", "有效", "比例", "时间", "备注"};
    QTest::newRow("Excel 2003, second sheet active")
        << "excel-xml2003.xml"
        << QList<QStringList>{heading,
                              {"上海青禾机电", "青禾", "", "2024/3/5", "TRUE", "0.155", "13:05:00", "重要客户"},
                              {"北京远望", "远望", "", "2024/3/5", "FALSE", "", "8:30:00", "#N/A"},
                              {"广州南方", "", "", "2024/3/5 12:00:00", "TRUE", "0.5"}};
    // LibreOffice's reading of that sheet keeps no booleans and loses the cells it put under
    // the merge down; what it writes leaves the next row's cell after the merge unindexed.
    QTest::newRow("LibreOffice of the same sheet")
        << "lo-xml2003.xml"
        << QList<QStringList>{heading,
                              {"上海青禾机电", "青禾", "", "2024/3/5", "", "0.155", "13:05:00", "重要客户"},
                              {"北京远望", "远望", "", "2024/3/5", "", "", "8:30:00", "#N/A"},
                              {"广州南方", "", "", "0.5"}};
    // The heading's third column is empty, yet the rows still read up to column F.
    QTest::newRow("SheetJS xlml")
        << "sheetjs-xml2003.xml"
        << QList<QStringList>{{"客户名称", "简称", "", "日期", "有效", "比例"},
                              {"上海青禾机电", "青禾", "", "2024/3/5", "TRUE", "0.155"},
                              {"北京远望", "", "北京市", "2024/3/5 13:05:00", "FALSE", "1"}};
    QTest::newRow("xlsx ISO 8601 date cells")
        << "sheetjs-dates.xlsx"
        << QList<QStringList>{{"客户名称", "日期", "日期时间", "时间"}, {"上海青禾", "2024/3/5", "2024/3/5 13:05:00", "13:05:00"}};
    // No formula is computed: without a result in the file its cell is empty.
    QTest::newRow("xlsx formulas without results")
        << "openpyxl-formulas.xlsx" << QList<QStringList>{{"客户名称", "数量", "合计", "邮箱"}, {"上海青禾机电", "3", "", ""}};
    // The same date-time under date and time formats alike.
    QList<QStringList> ids{{"格式编号", "值"}};
    // Each ID gets its own row, and every row expects the full date and time, so no format listed
    // here may drop the day or the time.
    for (int id : {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 50, 51, 52, 53, 54, 55, 56, 57, 58})
        ids << QStringList{QString::number(id), "2024/3/5 13:05:00"};
    QTest::newRow("xlsx zh-CN built-in formats by ID") << "zh-format-ids.xlsx" << ids;
    // better-xlsx types every empty cell as a shared string without a value.
    QTest::newRow("xlsx empty cells typed as shared strings")
        << "better-xlsx-empty-cells.xlsx"
        << QList<QStringList>{{"客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行"},
                              {"上海青禾机电设备有限公司", "青禾", "", "021-64305588", "", "201108", "陈喆", ""},
                              {"北京远望科技有限公司", "", "北京市海淀区"}};
    // xlsx-stream-writer writes every empty cell as a shared string with an empty value.
    QTest::newRow("xlsx empty cells as shared strings with an empty value")
        << "xlsx-stream-writer-empty-cells.xlsx"
        << QList<QStringList>{{"客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行"},
                              {"上海青禾机电设备有限公司", "青禾", "", "021-64305588", "", "201108", "陈喆", ""},
                              {"北京远望科技有限公司", "", "北京市海淀区"}};
}

void TestImportXml::programWorkbooks()
{
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, rows);
    // The third argument bounds the columns read. Compare placement, where a cell at column 20
    // disappears under a bound of 5.
    compareSheet(fixture(file), rows, 8);
}

// Where each cell lands, as Excel places it.
void TestImportXml::placement_data()
{
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<QStringList>>("rows");
    // A four-column heading row that most placement cases start with.
    const QString h = row({text("名称"), text("b"), text("c"), text("d")});
    // ss:Index="4" puts 丁 in D, leaving B and C empty, and 戊 follows in E without an index of its
    // own.
    QTest::newRow("cell index gap")
        << QStringList{h + row({text("甲"), text("丁", " ss:Index=\"4\""), text("戊")})} << ""
        << QList<QStringList>{{"名称", "b", "c", "d"}, {"甲", "", "", "丁", "戊"}};
    // MergeAcross="2" covers B and C, so the next cell, 丁, lands in D.
    QTest::newRow("merge across leaves its cells empty")
        << QStringList{h + row({text("甲", " ss:MergeAcross=\"2\""), text("丁")})} << ""
        << QList<QStringList>{{"名称", "b", "c", "d"}, {"甲", "", "", "丁"}};
    // 乙 covers B–C on its own row and the two below. On row 3, 子 takes A and 卯 skips the covered
    // B–C to D. On row 4, 未 keeps its explicit index 3 and lands in C, with 申 in D. Row 5 is past
    // the merge and fills A–C.
    QTest::newRow("merge down moves the cells of the rows below")
        << QStringList{h + row({text("甲"), text("乙", " ss:MergeAcross=\"1\" ss:MergeDown=\"2\""), text("丁")}) +
                       row({text("子"), text("卯")}) + row({text("辰"), text("未", " ss:Index=\"3\""), text("申")}) +
                       row({text("酉"), text("戌"), text("亥")})}
        << ""
        << QList<QStringList>{{"名称", "b", "c", "d"}, {"甲", "乙", "", "丁"}, {"子", "", "", "卯"},
                              {"辰", "", "未", "申"}, {"酉", "戌", "亥"}};
    // The merge covers A on row 3. The expected list ends at row 2, so 丙 and 丁 are not returned.
    QTest::newRow("covered column A ends the list")
        << QStringList{h + row({text("甲", " ss:MergeDown=\"1\""), text("乙")}) + row({text("丙")}) + row({text("丁")})} << ""
        << QList<QStringList>{{"名称", "b", "c", "d"}, {"甲", "乙"}};
    // Index 4 skips row 3, and reading stops at that gap, dropping 丙.
    QTest::newRow("row gap ends the list")
        << QStringList{h + row({text("甲")}) + row({text("丙")}, " ss:Index=\"4\"")} << ""
        << QList<QStringList>{{"名称", "b", "c", "d"}, {"甲"}};
    // An index equal to the next row number is accepted like an unindexed row.
    QTest::newRow("row indexes without a gap")
        << QStringList{row({text("名称")}, " ss:Index=\"1\"") + row({text("甲")}, " ss:Index=\"2\"") + row({text("乙")})} << ""
        << QList<QStringList>{{"名称"}, {"甲"}, {"乙"}};
    // The first row sits at index 2, so row 1 comes back as an empty heading while the data rows
    // are still read.
    QTest::newRow("heading row missing")
        << QStringList{row({text("甲")}, " ss:Index=\"2\"") + row({text("乙")})} << ""
        << QList<QStringList>{{}, {"甲"}, {"乙"}};
    // Span="2" adds two copies, three rows of 甲/乙 in all, and 丙 follows them.
    QTest::newRow("row repeated by its span")
        << QStringList{h + row({text("甲"), text("乙")}, " ss:Span=\"2\"") + row({text("丙")})} << ""
        << QList<QStringList>{{"名称", "b", "c", "d"}, {"甲", "乙"}, {"甲", "乙"}, {"甲", "乙"}, {"丙"}};
    // Markup inside Data is reduced to its text, keeping the space after 红. The comment's text
    // stays out of the value. A formula with no Data and an empty Cell give "", while a formula
    // with a stored Number shows that result, 7.
    QTest::newRow("rich text, comment, formula, empty cells")
        << QStringList{h + row({QStringLiteral("<Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\">"
                                               "<B>粗</B><Font html:Color=\"#FF0000\">红 </Font>字</ss:Data>"
                                               "<Comment ss:Author=\"x\"><ss:Data xmlns=\"http://www.w3.org/TR/REC-html40\">"
                                               "<B>批注</B></ss:Data></Comment></Cell>"),
                                QStringLiteral("<Cell ss:Formula=\"=A1\"/>"), QStringLiteral("<Cell/>"),
                                cell("Number", "7", " ss:Formula=\"=3+4\"")})}
        << "" << QList<QStringList>{{"名称", "b", "c", "d"}, {"粗红 字", "", "", "7"}};
    // &amp; decodes and the surrounding spaces and newline stay. "1.50" shows as 1.5 and Booleans
    // show as FALSE/TRUE. Error text and the non-numeric "n/a" come through unchanged. A DateTime
    // with no date style shows its serial number.
    QTest::newRow("values of each type")
        << QStringList{h + row({text(" a&amp;b\n "), cell("Number", "1.50"), cell("Boolean", "0"), cell("Error", "#DIV/0!")}) +
                       row({text("x"), cell("Number", "n/a"), cell("Boolean", "1"), cell("DateTime", "2024-03-05T13:05:00.000")})}
        << ""
        << QList<QStringList>{{"名称", "b", "c", "d"}, {" a&b\n ", "1.5", "FALSE", "#DIV/0!"}, {"x", "n/a", "TRUE", "45356.5451388889"}};
    const QString first = row({text("第一张")});
    const QString second = row({text("第二张")});
    // ActiveSheet counts from zero, as the cases show: "1" selects the second sheet.
    auto active = [](const char* n) {
        return QStringLiteral("<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><ActiveSheet>%1</ActiveSheet>"
                              "</ExcelWorkbook>").arg(QLatin1String(n));
    };
    QTest::newRow("no active sheet named: the first") << QStringList{first, second} << "" << QList<QStringList>{{"第一张"}};
    QTest::newRow("active sheet 1: the second") << QStringList{first, second} << active("1") << QList<QStringList>{{"第二张"}};
    // An index past the two sheets falls back to the first sheet instead of failing.
    QTest::newRow("active sheet beyond the last: the first")
        << QStringList{first, second} << active("5") << QList<QStringList>{{"第一张"}};
    // What a tag may hold: an attribute counts by its '=' outside quoted values.
    QString many = QStringLiteral(" ss:Formula=\"=IF(RC[1]&gt;1,&quot;a=b&quot;,'x')\" x='a=\"b\">c'");
    // The two attributes above plus a2 to a255 make 256, and each of the added values is a bare
    // "=".
    for (int i = 2; i < 256; ++i) many += QStringLiteral(" a%1=\"=\"").arg(i);
    // The XML comment before the styles contains '=' too, and must not disturb reading.
    QTest::newRow("a cell of 256 attributes, '=', '>' and quotes in their values")
        << QStringList{h + row({text("甲", many), text("乙")})} << "<!-- a=1 b=2 -->"
        << QList<QStringList>{{"名称", "b", "c", "d"}, {"甲", "乙"}};
    // Columns past the bound (5 here) are dropped without an error; only out-of-sheet indexes are
    // refused.
    QTest::newRow("cells beyond the columns read") << QStringList{row({text("名称"), text("e", " ss:Index=\"20\"")})} << ""
                                                   << QList<QStringList>{{"名称"}};
}

void TestImportXml::placement()
{
    QFETCH(QStringList, tables);
    QFETCH(QString, before);
    QFETCH(QList<QStringList>, rows);
    // Five columns are read, so rows such as {甲, "", "", 丁, 戊} come back at full width.
    compareSheet(written(m_dir.filePath(QStringLiteral("placement.xml")), book(tables, {}, before)), rows, 5);
}

// A style's number format, named or coded, its own or its parent's, decides date-time or
// number, as in the other formats: a date-time under a time format keeps its day.
void TestImportXml::numberFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    const QString date = QStringLiteral("2024/3/5 13:05:00");
    const QString number = QStringLiteral("45356.5451388889");
    // A name or code showing a date or time reads as the date and time. Number, currency, boolean,
    // percent, text ("@") and empty formats give the plain number. Quotes are escaped because the
    // format goes into an attribute value.
    const QList<std::pair<const char*, QString>> cases = {
        {"General", number}, {"General Number", number}, {"General Date", date}, {"Long Date", date},
        {"Medium Date", date}, {"Short Date", date}, {"Long Time", date}, {"Medium Time", date},
        {"Short Time", date}, {"Currency", number}, {"Euro Currency", number}, {"Fixed", number},
        {"Standard", number}, {"Percent", number}, {"Scientific", number}, {"Yes/No", number},
        {"True/False", number}, {"On/Off", number}, {"0", number}, {"0.00%", number}, {"@", number},
        {"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;", date}, {"h&quot;时&quot;mm&quot;分&quot;", date},
        {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", date}, {"[h]:mm:ss", date}, {"", number},
    };
    // Each row is named by its format, so the empty format gives an empty row name.
    for (const auto& [format, expected] : cases) QTest::newRow(format) << QString::fromUtf8(format) << expected;
}

void TestImportXml::numberFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // s1 holds the format under test. s2 inherits it through Parent while changing only the font.
    // s3 inherits too, but its empty NumberFormat clears the format.
    const QString styles = QStringLiteral("<Style ss:ID=\"s1\"><NumberFormat ss:Format=\"%1\"/></Style>"
                                          "<Style ss:ID=\"s2\" ss:Parent=\"s1\"><Font ss:Bold=\"1\"/></Style>"
                                          "<Style ss:ID=\"s3\" ss:Parent=\"s1\"><NumberFormat/></Style>").arg(format);
    // Cells of their own style, their parent's format, a style that clears it, then the
    // column's style and the row's (which comes first).
    const QString tables = QStringLiteral("<Column ss:Index=\"4\" ss:Span=\"2\" ss:StyleID=\"s1\"/>") + row({text("名称")}) +
                           row({text("甲"), cell("Number", Serial, " ss:StyleID=\"s1\""), cell("Number", Serial, " ss:StyleID=\"s2\""),
                                cell("Number", Serial, " ss:StyleID=\"s3\""), cell("Number", Serial), cell("Number", Serial)}) +
                           row({text("乙"), cell("Number", Serial), cell("Number", Serial), cell("Number", Serial),
                                cell("Number", Serial, " ss:StyleID=\"s3\""), cell("Number", Serial)}, " ss:StyleID=\"s1\"");
    // Reads the written file directly with a bound of 7 columns.
    const QString path = written(m_dir.filePath(QStringLiteral("formats.xml")), book({tables}, styles));
    const Workbook::Cells cells = Workbook::readActiveSheet(path, 7);
    // What the s3 cells show, whatever the format is.
    const QString plain = QStringLiteral("45356.5451388889");
    // The heading plus the two data rows.
    QCOMPARE(cells.size(), 3);
    // For 甲: B uses s1, C inherits through s2, and D's own s3 overrides the column style. E and F
    // take s1 from the column, whose Span of 2 covers D to F. G is outside every style and every
    // cell, so it is empty.
    QCOMPARE(cells.at(1), QStringList({"甲", expected, expected, plain, expected, expected, ""}));
    // For 乙: the row's s1 formats B–D and F, while E's own s3 clears it.
    QCOMPARE(cells.at(2), QStringList({"乙", expected, expected, expected, plain, expected, ""}));
}

void TestImportXml::detection_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("xml");
    const QByteArray root = "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">";
    // The declaration and the mso-application mark suffice even with a root that has no namespace.
    QTest::newRow("declaration and mark") << QByteArray("<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n<Workbook>") << true;
    // A BOM, spaces and line breaks are skipped before the root; the spreadsheet namespace on
    // Workbook is enough without the mark.
    QTest::newRow("root only, after a BOM and blanks") << QByteArray("\xEF\xBB\xBF \r\n<?xml version=\"1.0\"?>") + root << true;
    QTest::newRow("prefixed root") << QByteArray("<ss:Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">") << true;
    // The root is ASCII, so twice its byte count is the length of its UTF-16 form behind the FF FE
    // mark.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(root).utf16()), root.size() * 2) << true;
    // The namespace strings appear in each of these heads, but never on a Workbook root at the
    // start.
    QTest::newRow("web page of Excel") << QByteArray("<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><table>") << false;
    QTest::newRow("other XML") << QByteArray("<?xml version=\"1.0\"?><note>urn:schemas-microsoft-com:office:spreadsheet</note>") << false;
    QTest::newRow("text mentioning it") << QByteArray("名称\t<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">") << false;
}

void TestImportXml::detection()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, xml);
    QCOMPARE(Workbook::looksLikeXml2003(head), xml);
}

// Files that claim more than a sheet holds, or are damaged, end in a message naming the file.
void TestImportXml::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fragment");
    const QString h = row({text("名称")});
    // One past the 1048576 rows that the message names.
    QTest::newRow("row beyond the last") << book({h + row({text("甲")}, " ss:Index=\"1048577\"")}) << "行号超出了工作表的最大行数1048576";
    // Row 2 plus 1048575 repeats ends at row 1048577, one past the limit.
    QTest::newRow("span beyond the last row") << book({h + row({text("甲")}, " ss:Span=\"1048575\"")}) << "行号超出了工作表的最大行数1048576";
    QTest::newRow("cell beyond the last column") << book({row({text("名称"), text("x", " ss:Index=\"16385\"")})})
                                                 << "列号超出了工作表的最大列数16384";
    // Starting at 16380 and merging 10 further reaches 16390.
    QTest::newRow("merge across past the last column")
        << book({row({text("名称", " ss:Index=\"16380\" ss:MergeAcross=\"10\""), text("x")})}) << "列号超出了工作表的最大列数16384";
    // 16380 with five more columns reaches 16385.
    QTest::newRow("column beyond the last") << book({QStringLiteral("<Column ss:Index=\"16380\" ss:Span=\"5\"/>") + h})
                                            << "列号超出了工作表的最大列数16384";
    // Each row index must exceed the previous one, so a second row 2 is refused.
    QTest::newRow("rows out of order") << book({h + row({text("甲")}, " ss:Index=\"2\"") + row({text("乙")}, " ss:Index=\"2\"")})
                                       << "文件已损坏（行号2无效）";
    // Only the first 400 bytes are kept, so the closing tags are missing.
    QTest::newRow("cut short") << book({h + row({text("甲")})}).left(400) << "文件已损坏";
    QTest::newRow("entity declarations")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE Workbook [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>\n") +
               book({row({text("&b;")})}).mid(22)
        << "文件含有文档类型定义（DTD），不予读取";
    QTest::newRow("another root") << QByteArray("<?mso-application progid=\"Excel.Sheet\"?><Other/>") << "不是EXCEL工作簿";
    QTest::newRow("no worksheet") << book({}) << "工作簿中没有工作表";
}

void TestImportXml::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fragment);
    const QString path = written(m_dir.filePath(QStringLiteral("refused.xls")), bytes);
    QString message;
    try {
        // Three columns are enough, since every case fails before or while reading rows.
        Workbook::readActiveSheet(path, 3);
    } catch (const WorkbookError& e) {
        message = e.message();
    }
    // With no exception the message stays empty and the check fails, printing what was caught or
    // nothing.
    QVERIFY2(message.contains(fragment) && message.contains(path), qPrintable(message));
}

// Crafted files, large ones made here, are refused within the limits of the reading child.
void TestImportXml::hostile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("nested entity definitions") << "xml-entities" << "文件含有文档类型定义（DTD），不予读取";
    QTest::newRow("1 GB line without a tag end") << "xml-long-line" << "文件已损坏（有超长的内容）";
    QTest::newRow("ten million empty cells") << "xml-empty-cells" << "列号超出了工作表的最大列数16384";
    QTest::newRow("90,000 attributes in a cell") << "xml-attributes" << "文件中有超长的内容";
    QTest::newRow("rich text of 2,000,001 characters") << "xml-rich-text" << "文件中有超长的内容";
}

void TestImportXml::hostile()
{
    QFETCH(QString, kind);
    QFETCH(QString, fragment);
    // The helper receives the kind, a .xls path in the temporary directory and the expected
    // message fragment.
    craftedRefusedEverywhere(kind, m_dir.filePath(kind + QStringLiteral(".xls")), fragment);
}

// An XML workbook imports through the window like any other: the active sheet's rows, each
// value as Excel shows it.
void TestImportXml::importedThroughWindow()
{
    Fixture fx;
    // The signed-in name is what each stored row must carry at column 15.
    fx.signIn(QStringLiteral("Admin"));
    LoaderSpy loader;
    frmInport dlg;
    runImport(dlg, fixture(QStringLiteral("excel-xml2003.xml")));
    // Exactly one message, success, with no warning beforehand.
    QCOMPARE(fx.msgs().texts(), QStringList({"导入成功。"}));
    // The loader is called once, with an empty string.
    QCOMPARE(loader.calls, QStringList({QString()}));
    const QList<QStringList> stored = customers();
    // Only the three data rows are stored, not the heading.
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(0).mid(0, 8),
             QStringList({"上海青禾机电", "青禾", "", "2024/3/5", "TRUE", "0.155", "13:05:00", "重要客户"}));
    QCOMPARE(stored.at(2).mid(0, 4), QStringList({"广州南方", "", "", "2024/3/5 12:00:00"}));
    // Every stored row carries "14" at column 12 and the importing user at column 15.
    for (const QStringList& c : stored) {
        QCOMPARE(c.at(12), QStringLiteral("14"));
        QCOMPARE(c.at(15), QStringLiteral("Admin"));
    }
}

// Q_OBJECT is declared in this .cpp, so the moc output is included at the end of the file.
TKW_TEST_MAIN(TestImportXml)
#include "test_import_xml.moc"
