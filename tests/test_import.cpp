// Reading workbooks (.xls and .xlsx) and the customer import window.
#include "CommandHooks.h"
#include "Db.h"
#include "Fixture.h"
#include "Mod_Main.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "Workbook.h"
#include "WorkbookImport.h"
#include "frmInport.h"
#include "frmMain.h"
#include "ImportHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <ctime>
#include <sys/stat.h>

using namespace ImportTest;

namespace {

const QString Script = QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../data/Example/make_workbook.py"));

// Writes a workbook (format by the file's extension) with the make_workbook script.
QString makeWorkbook(const QString& path, const QList<QJsonArray>& sheets, int active = 0)
{
    QJsonArray list;
    for (int i = 0; i < sheets.size(); ++i)
        list.append(QJsonObject{{"name", QStringLiteral("Sheet%1").arg(i + 1)}, {"rows", sheets.at(i)}});
    const QString json = path + QStringLiteral(".json");
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(json));
    f.write(QJsonDocument(QJsonObject{{"active", active}, {"sheets", list}}).toJson());
    f.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {Script, json, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) qFatal("make_workbook failed: %s", p.readAllStandardError().constData());
    return path;
}

QString makeWorkbook(const QString& path, const QJsonArray& rows) { return makeWorkbook(path, QList<QJsonArray>{rows}); }

const QJsonArray Heading = {"客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"};

QJsonArray withHeading(const QList<QJsonArray>& rows)
{
    QJsonArray out{Heading};
    for (const QJsonArray& r : rows) out.append(r);
    return out;
}

QJsonObject date(const char* iso) { return QJsonObject{{"date", iso}}; }

} // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cellText_data();
    void cellText();
    void markInOtherForms_data();
    void markInOtherForms();
    void activeSheet_data();
    void activeSheet();
    void programWorkbooks_data();
    void programWorkbooks();
    void dateTimeValues_data();
    void dateTimeValues();
    void formulaOptionFlags_data();
    void formulaOptionFlags();
    void sampleAndTwin();
    void rows_data();
    void rows();
    void unreadable_data();
    void unreadable();
    void emptyPathAndBrowse();
    void browseStartsIn_data();
    void browseStartsIn();
    void sampleLink_data();
    void sampleLink();
    void sampleOpener_data();
    void sampleOpener();
    void markupShownAsText();
    void closingCancels();
    void panelButtonOpensImport();
    void hostile_data();
    void hostile();
    void fuzzFound_data();
    void fuzzFound();
    void readingHangs();
    void idTakenMeanwhile();
    void storedExactly();
    void storedWhileRead_data();
    void storedWhileRead();
    void statistics_data();
    void statistics();

private:
    QTemporaryDir m_dir;
    Workbook::Cells m_cells[2][2];   // .xls, .xlsx of the cell cases, read in the child and in this process
};

namespace {
struct CellCase {
    const char* name;
    QJsonValue cell;
    QString text;
};
const QList<CellCase>& cellCases()
{
    static const QList<CellCase> cases = {
        {"text", "上海青禾", "上海青禾"},
        {"whole number", 201108, "201108"},
        {"decimal", 3.25, "3.25"},
        {"negative", -12.5, "-12.5"},
        {"fifteen digits", 123456789012345.0, "123456789012345"},
        {"small", 0.000123, "0.000123"},
        {"date", date("2024-05-01"), "2024/5/1"},
        {"19-digit account as text", "6222021234567890123", "6222021234567890123"},
        {"telephone with leading zero", "01088886666", "01088886666"},
        {"inline string", QJsonObject{{"inline", "内联文字"}}, "内联文字"},
        {"text in runs", QJsonObject{{"rich", QJsonArray{"富", "文本"}}}, "富文本"},
        {"markup characters", "A&B <c> \"d\"", "A&B <c> \"d\""},
        {"empty", QJsonValue::Null, ""},
        // What a spreadsheet shows: 15 significant digits, then zeros.
        {"19-digit account number", 6.22202123456789E+18, "6222021234567890000"},
        {"18-digit identity number", 1.10105199001011E+17, "110105199001011000"},
        {"16 digits", 1234567890123456.0, "1234567890123460"},
        {"scientific format", QJsonObject{{"number", 12345}, {"format", "0.00E+00"}}, "12345"},
        {"date format in quotes", QJsonObject{{"number", 42}, {"format", "0\"dy\""}}, "42"},
        // Chinese weekdays (星期二, 二) are dates.
        {"weekday format", QJsonObject{{"number", 45356}, {"format", "[$-804]aaaa;@"}}, "2024/3/5"},
        {"short weekday format", QJsonObject{{"number", 45356}, {"format", "aaa;@"}}, "2024/3/5"},
        {"weekday letters in quotes", QJsonObject{{"number", 42}, {"format", "0\"aaa\""}}, "42"},
        {"negative time", QJsonObject{{"number", -0.25}, {"format", "h:mm"}}, "-0.25"},
        {"date format beyond year 9999", QJsonObject{{"number", 3000001}, {"format", "yyyy-mm-dd"}}, "3000001"},
        {"last second of year 9999", QJsonObject{{"number", 2958465.9999999}, {"format", "yyyy/m/d h:mm:ss"}}, "9999/12/31 23:59:59"},
        {"text formula", QJsonObject{{"formula", "\"abc\"&\"@x.cn\""}, {"result", "abc@x.cn"}}, "abc@x.cn"},
        {"number formula", QJsonObject{{"formula", "1+2"}, {"result", 3}}, "3"},
        {"boolean formula", QJsonObject{{"formula", "1=1"}, {"result", true}}, "TRUE"},
        {"true", true, "TRUE"},
        {"false", false, "FALSE"},
        // Kept as they stand, as every reader gives them (the store drops the NUL).
        {"leading byte-order mark", QStringLiteral("\uFEFF上海青禾"), QStringLiteral("\uFEFF上海青禾")},
        {"only a byte-order mark", QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF")},
        {"NUL inside", QString::fromUtf16(u"a\0b", 3), QString::fromUtf16(u"a\0b", 3)},
    };
    return cases;
}
}

void TestImport::initTestCase()
{
    QJsonArray values;
    for (const CellCase& c : cellCases()) values.append(c.cell);
    const QJsonArray rows{QJsonArray{"heading"}, values};
    const QString files[2] = {makeWorkbook(m_dir.filePath("cells.xls"), rows), makeWorkbook(m_dir.filePath("cells.xlsx"), rows)};
    for (int f = 0; f < 2; ++f) {
        m_cells[f][0] = Workbook::readIsolated(files[f], int(cellCases().size()));
        m_cells[f][1] = Workbook::readActiveSheet(files[f], int(cellCases().size()));
    }
}

void TestImport::cellText_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < cellCases().size(); ++i)
            QTest::addRow("%s %s", f ? "xlsx" : "xls", cellCases().at(i).name) << f << i << cellCases().at(i).text;
}

void TestImport::cellText()
{
    QFETCH(int, format);
    QFETCH(int, column);
    QFETCH(QString, expected);
    // Read by the child process, as the import reads, and in this process alike.
    for (const Workbook::Cells& cells : m_cells[format]) {
        QCOMPARE(cells.size(), 2);
        QCOMPARE(cells.at(1).size(), cellCases().size());
        QCOMPARE(cells.at(1).at(column), expected);
    }
}

// A cell that begins with a byte-order mark keeps it in the forms Excel also opens as sheets.
void TestImport::markInOtherForms_data()
{
    QTest::addColumn<QString>("file");
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?>"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"S\"><Table>"
        "<Row><Cell><Data ss:Type=\"String\">名称</Data></Cell><Cell><Data ss:Type=\"String\">b</Data></Cell></Row>"
        "<Row><Cell><Data ss:Type=\"String\">\uFEFF上海</Data></Cell><Cell><Data ss:Type=\"String\">x</Data></Cell></Row>"
        "</Table></Worksheet></Workbook>");
    QTest::newRow("web page") << QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>"
                                                "<tr><td>名称</td><td>b</td></tr><tr><td>\uFEFF上海</td><td>x</td></tr>"
                                                "</table></body></html>");
    QTest::newRow("comma-separated text") << QStringLiteral("名称,b\n\uFEFF上海,x\n");
    QTest::newRow("XML Spreadsheet 2003") << xml;
}

void TestImport::markInOtherForms()
{
    QFETCH(QString, file);
    const QString path = m_dir.filePath(QStringLiteral("mark.xls"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(file.toUtf8());
    f.close();
    const Workbook::Cells cells = Workbook::readIsolated(path, 2);
    QCOMPARE(cells, Workbook::Cells({{"名称", "b"}, {QStringLiteral("\uFEFF上海"), "x"}}));
}

void TestImport::activeSheet_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("active");
    QTest::newRow("xls first") << "a.xls" << 0;
    QTest::newRow("xls third") << "b.xls" << 2;
    QTest::newRow("xlsx first") << "a.xlsx" << 0;
    QTest::newRow("xlsx second") << "b.xlsx" << 1;
}

void TestImport::activeSheet()
{
    QFETCH(QString, file);
    QFETCH(int, active);
    const QList<QJsonArray> sheets = {QJsonArray{QJsonArray{"first"}}, QJsonArray{QJsonArray{"second"}},
                                      QJsonArray{QJsonArray{"third"}}};
    const Workbook::Cells cells = Workbook::readActiveSheet(makeWorkbook(m_dir.filePath(file), sheets, active), 3);
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells.at(0), QStringList({sheets.at(active).at(0).toArray().at(0).toString(), "", ""}));
}

// Workbooks as LibreOffice and gnumeric write them read as those programs show them.
void TestImport::programWorkbooks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("rows");   // the first columns of each row
    const QList<QStringList> customers = {{"客户名称", "数量"}, {"上海青禾机电", "3"}, {"北京远望", "5"}};
    for (const char* file : {"gnumeric-chart.xls", "lo-chart.xls", "gnumeric-chart-other-sheet.xls",
                             "lo-chart-other-sheet.xls", "lo-structure-protected.xls", "structure-protected-cryptoapi.xls"})
        QTest::newRow(file) << file << customers;
    const QStringList formatted = {"1234.5", "100022", "0.155", "2024/5/1"};
    const QList<QStringList> formats = {{"客户名称", "金额", "编号", "比例", "日期"}, QStringList{"上海青禾"} + formatted,
                                        QStringList{"北京远望"} + formatted};
    QTest::newRow("gnumeric formats 50-53, values and formulas") << "gnumeric-formats.xls" << formats;
    QTest::newRow("xlsx formats 50-53") << "gnumeric-formats-50.xlsx" << formats;
    QTest::newRow("rich text BIFF8") << "gnumeric-rich.xls"
                                     << QList<QStringList>{{"客户名称", "简称"}, {"上海青禾机电", "Müller GmbH"}};
    // gnumeric writes BIFF5 text in code page 1252: its Chinese is "?" in the file itself.
    QTest::newRow("rich text BIFF5") << "gnumeric-rich-biff5.xls"
                                     << QList<QStringList>{{"????", "??"}, {"??????", "Müller GmbH"}};
    // A number's kind comes from the file's own formats and cell styles: a time under a format
    // of gnumeric's numbered 50, and the zh-CN built-in IDs without a format of the file's.
    QTest::newRow("BIFF5 time under format 50") << "gnumeric-time-biff5.xls"
                                                << QList<QStringList>{{"Name", "Time", "Formula"}, {"Qinghe", "9:30:00", "9:30:00"}};
    // The same date-time under date and time formats alike.
    QList<QStringList> ids{{"格式编号", "值"}};
    for (int id : {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 50, 51, 52, 53, 54, 55, 56, 57, 58})
        ids << QStringList{QString::number(id), "2024/3/5 13:05:00"};
    QTest::newRow("zh-CN built-in formats by ID") << "zh-format-ids.xls" << ids;
    // A date-time is written whole whatever its format shows of it: a date with its time and a
    // midnight date under hh:mm, a time of day (day 0) under a date format, a day and a half
    // under [h]:mm; JExcelApi's time of day is on 1970-01-01 (see workbooks/README.md).
    const QStringList sheetjsTimes = {"上海青禾", "2024/3/5 14:30:00", "2024/3/5", "9:30:00", "1899/12/31 12:00:00", "13:05:00"};
    QTest::newRow("npm xlsx xls: date-times under time formats")
        << "sheetjs-date-times.xls"
        << QList<QStringList>{{"客户名称", "时间格式的日期时间", "时间格式的日期", "日期格式的时间", "累计时间", "时间"}, sheetjsTimes};
    QTest::newRow("npm xlsx xlsx: date-times under time formats")
        << "sheetjs-date-times.xlsx"
        << QList<QStringList>{{"客户名称", "时间格式的日期时间", "时间格式的日期", "日期格式的时间", "累计时间", "时间"}, sheetjsTimes};
    QTest::newRow("write-excel-file xlsx")
        << "write-excel-file-times.xlsx"
        << QList<QStringList>{{"客户名称", "时间格式的日期时间", "时间格式的日期", "时间格式的时间", "日期格式的时间", "累计时间", "公式"},
                              {"上海青禾", "2024/3/5 14:30:00", "2024/3/5", "1970/1/1 9:30:00", "9:30:00", "1899/12/31 12:00:00", ""}};
    QTest::newRow("js-export-excel xlsx: every date under format 14")
        << "js-export-excel-times.xlsx"
        << QList<QStringList>{{"客户名称", "日期", "日期时间", "时间"}, {"上海青禾", "2024/3/5", "2024/3/5 14:30:00", "9:30:00"}};
    // A workbook of the 1904 date system: its day 0 is 1904-01-01, a day like any other, so a
    // time of day there has that day too (openpyxl and xlwt).
    const QList<QStringList> date1904 = {{"客户名称", "第一天", "日期", "日期时间", "时间"},
                                         {"上海青禾机电", "1904/1/1", "2024/3/5", "2024/3/5 14:30:00", "1904/1/1 9:30:00"}};
    QTest::newRow("1904 date system xls") << "date1904.xls" << date1904;
    QTest::newRow("1904 date system xlsx") << "date1904.xlsx" << date1904;
    // JExcelApi writes every formula's result as 4, marked to be calculated on opening: no value.
    QTest::newRow("JExcelApi: date-times, formulas to be calculated on opening")
        << "jexcelapi.xls"
        << QList<QStringList>{{"客户名称", "时间格式的日期时间", "时间格式的日期", "时间格式的时间", "日期格式的时间",
                               "公式1+1", "日期公式", "文字公式", "数量"},
                              {"上海青禾", "2024/3/5 14:30:00", "2024/3/5", "1970/1/1 9:30:00", "9:30:00", "", "", "", "3"}};
    // Excel 2.1, 3.0 and 4.0 files: bare record streams (see workbooks/old_biff.py).
    QTest::newRow("Excel 2.1 worksheet") << "excel21.xls"
                                         << QList<QStringList>{{"Name", "Amount", "Date", "Time", "Flag", "Result"},
                                                               {"Müller GmbH", "1234.5", "2024/3/5", "9:30:00", "TRUE", "abc@x.cn"},
                                                               {"Café Zürich", "42", "2024/3/5", "3.25", "#N/A", "TRUE"}};
    const QList<QStringList> chinese = {{"客户名称", "金额", "日期", "时间", "标记", "结果"},
                                        {"上海青禾机电", "1234.5", "2024/3/5", "9:30:00", "TRUE", "青禾@x.cn"},
                                        {"北京远望", "42", "2024/3/5", "3.25", "#N/A", "TRUE"}};
    QTest::newRow("Excel 3.0 worksheet in code page 936") << "excel30.xls" << chinese;
    QTest::newRow("Excel 4.0 worksheet, a format of its own") << "excel40.xls" << chinese;
    QTest::newRow("Excel 4.0 workbook: its first worksheet") << "excel40-book.xls" << chinese;
    // npm's xlsx writes BIFF2 cell records after the BOF of a BIFF3 or BIFF4 file.
    const QList<QStringList> sheetjs = {{"Kehu mingcheng", "Jiancheng", "Dizhi", "Dianhua", "Youbian", "Youxiao"},
                                        {"Shanghai Qinghe Jidian", "Qinghe", "Hongmei Nanlu 1288", "021-64305588", "201108", "TRUE"},
                                        {"Beijing Yuanwang, Keji", "", "Zhongguancun 1", "3.25", "-12.5", "FALSE"},
                                        {"Hangzhou Xihu", "Xihu", "", "123456", "0.000123", ""}};
    QTest::newRow("npm xlsx biff3: BIFF2 cells") << "sheetjs-biff3.xls" << sheetjs;
    QTest::newRow("npm xlsx biff4: BIFF2 cells") << "sheetjs-biff4.xls" << sheetjs;
    QTest::newRow("BIFF8 and BIFF5 streams") << "gnumeric-dual.xls"
                                             << QList<QStringList>{{"客户名称", "联系人"},
                                                                   {"Ölfirma Köln 한국", "Jürgen Müller"},
                                                                   {"上海青禾", "陈立新"}};
}

void TestImport::programWorkbooks()
{
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, rows);
    qsizetype columns = 6;
    for (const QStringList& row : rows) columns = qMax(columns, row.size());
    compareSheet(fixture(file), rows, int(columns));
}

// A number under a date or a time format is the one date-time it stands for: the date alone
// at midnight, the time alone on 1899-12-30 (day 0 of the 1900 system), else both; rounded to
// the second; a number that is no date (before the first day, after 9999) as a number. An ISO
// date-time (XML Spreadsheet 2003, .xlsx t="d") on Excel's day 0, written 1899-12-31 or
// 1899-12-30, is a time of day.
void TestImport::dateTimeValues_data()
{
    QTest::addColumn<QVariant>("value");   // a serial, or ISO 8601 text
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");
    const int date = int(Workbook::ValueKind::Date), time = int(Workbook::ValueKind::Time);
    const double at1430 = 45356 + 14.5 / 24;
    QTest::newRow("date and time under a time format") << QVariant(at1430) << time << false << "2024/3/5 14:30:00";
    QTest::newRow("date and time under a date format") << QVariant(at1430) << date << false << "2024/3/5 14:30:00";
    QTest::newRow("midnight under a time format") << QVariant(45356.0) << time << false << "2024/3/5";
    QTest::newRow("time of day under a date format") << QVariant(9.5 / 24) << date << false << "9:30:00";
    QTest::newRow("time of day under a time format") << QVariant(9.5 / 24) << time << false << "9:30:00";
    QTest::newRow("1970-01-01 9:30 under a time format") << QVariant(25569 + 9.5 / 24) << time << false << "1970/1/1 9:30:00";
    QTest::newRow("[h]:mm of 1.5") << QVariant(1.5) << time << false << "1899/12/31 12:00:00";
    QTest::newRow("zero") << QVariant(0.0) << date << false << "0:00:00";
    QTest::newRow("a second short of midnight rounds up") << QVariant(45356.999999999) << time << false << "2024/3/6";
    QTest::newRow("a day 0 time rounding to day 1") << QVariant(0.999999999) << date << false << "1899/12/31";
    QTest::newRow("a float short of 9:30") << QVariant(0.3958333333321207) << date << false << "9:30:00";
    // In the 1904 system day 0 is 1904-01-01, a day: only 1899-12-30 is no day.
    QTest::newRow("1904: its day 0") << QVariant(0.0) << date << true << "1904/1/1";
    QTest::newRow("1904: time of day") << QVariant(0.5) << time << true << "1904/1/1 12:00:00";
    QTest::newRow("1904: day 1 at noon") << QVariant(1.5) << time << true << "1904/1/2 12:00:00";
    // A number that is no date a spreadsheet shows keeps its number.
    QTest::newRow("negative under a time format") << QVariant(-0.25) << time << false << "-0.25";
    QTest::newRow("negative under a date format") << QVariant(-1.0) << date << false << "-1";
    QTest::newRow("the day after 9999-12-31") << QVariant(2958466.0) << date << false << "2958466";
    QTest::newRow("beyond year 9999") << QVariant(3000001.0) << date << false << "3000001";
    QTest::newRow("largest double") << QVariant(1e308) << date << false << QString("1" + QString(308, u'0'));
    QTest::newRow("1904: the day after 9999-12-31") << QVariant(2957004.0) << date << true << "2957004";
    // Rounding to the second never passes the last day.
    QTest::newRow("just short of the end of 9999-12-31") << QVariant(2958465.9999999) << time << false << "9999/12/31 23:59:59";
    QTest::newRow("1904: just short of the end of 9999-12-31") << QVariant(2957003.9999999) << date << true << "9999/12/31 23:59:59";
    QTest::newRow("number") << QVariant(1.5) << int(Workbook::ValueKind::Number) << false << "1.5";
    QTest::newRow("ISO time on 1899-12-31 (Excel 2003 XML)") << QVariant("1899-12-31T13:05:00.000") << date << false << "13:05:00";
    QTest::newRow("ISO time on 1899-12-30 (SheetJS)") << QVariant("1899-12-30T13:05:00.000Z") << date << false << "13:05:00";
    QTest::newRow("ISO date and time") << QVariant("2024-03-05T13:05:00.000") << time << false << "2024/3/5 13:05:00";
    QTest::newRow("ISO 1900-01-01 stays a day") << QVariant("1900-01-01T00:00:00") << date << false << "1900/1/1";
    QTest::newRow("1904: ISO time on its day 0") << QVariant("1904-01-01T13:05:00") << date << true << "1904/1/1 13:05:00";
    QTest::newRow("ISO last millisecond of 9999") << QVariant("9999-12-31T23:59:59.999") << date << false << "9999/12/31 23:59:59";
    QTest::newRow("ISO with an offset") << QVariant("2024-03-05T13:05:00+08:00") << date << false << "2024/3/5 13:05:00";
    QTest::newRow("ISO date alone") << QVariant("2024-03-05") << date << false << "2024/3/5";
    // The hour a clock change skipped where the test runs (Sao Paulo, from midnight on
    // 2018-11-04) is still a time of the file.
    QTest::newRow("skipped hour") << QVariant(43408 + 0.5 / 24) << date << false << "2018/11/4 0:30:00";
    QTest::newRow("ISO skipped hour") << QVariant("2018-11-04T00:30:00") << date << false << "2018/11/4 0:30:00";
    QTest::newRow("ISO date whose midnight was skipped") << QVariant("2018-11-04") << date << false << "2018/11/4";
}

void TestImport::dateTimeValues()
{
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);
    // A zone whose clocks skipped an hour: no value depends on this machine's zone.
    const QByteArray zone = qgetenv("TZ");
    const auto back = qScopeGuard([zone] {
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    double serial = value.toDouble();
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        serial = Workbook::isoSerial(value.toString(), date1904, &ok);
        QVERIFY(ok);
    }
    QCOMPARE(Workbook::valueText(serial, Workbook::ValueKind(kind), date1904), expected);
}

// A FORMULA record's option flags: "calculate on open" (2) makes its result no value, as
// JExcelApi writes a placeholder so; "calculate always" (1, Excel's NOW()) keeps the result.
// gnumeric's formulas (flags 0) with their flags set as those writers set them.
void TestImport::formulaOptionFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("formulas");
    const QStringList results = {"北京远望", "1234.5", "100022", "0.155", "2024/5/1"};
    QTest::newRow("none") << 0x0000 << results;
    QTest::newRow("calculate always") << 0x0001 << results;
    QTest::newRow("calculate on open") << 0x0002 << QStringList{"北京远望", "", "", "", ""};
    QTest::newRow("calculate always and on open") << 0x0003 << QStringList{"北京远望", "", "", "", ""};
}

void TestImport::formulaOptionFlags()
{
    QFETCH(int, flags);
    QFETCH(QStringList, formulas);
    QFile in(fixture(QStringLiteral("gnumeric-formats.xls")));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // The Workbook stream lies in consecutive sectors: its records are walked from its BOF.
    qsizetype at = bytes.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06\x05\x00", 8));
    QVERIFY(at > 0);
    int patched = 0;
    while (at + 4 <= bytes.size()) {
        const int type = quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8;
        const int length = quint8(bytes.at(at + 2)) | quint8(bytes.at(at + 3)) << 8;
        if (type == 0 && length == 0) break;
        if (type == 0x0006) {
            bytes[at + 4 + 14] = char(flags & 0xFF);
            bytes[at + 4 + 15] = char(flags >> 8);
            ++patched;
        }
        at += 4 + length;
    }
    QCOMPARE(patched, 4);
    const QString path = m_dir.filePath(QStringLiteral("flags.xls"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();
    const Workbook::Cells cells = Workbook::readActiveSheet(path, 5);
    QCOMPARE(cells.size(), 3);
    QCOMPARE(cells.at(2), formulas);
}

// The sample beside the program and a .xlsx made from the same data import alike.
void TestImport::sampleAndTwin()
{
    const QString sample = QCoreApplication::applicationDirPath() + QStringLiteral("/Example/ExampleInport.xls");
    QVERIFY2(QFile::exists(sample), qPrintable(sample));
    const QString twinJson = QFileInfo(Script).dir().absoluteFilePath(QStringLiteral("ExampleInport.json"));
    const QString twin = m_dir.filePath(QStringLiteral("ExampleInport.xlsx"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {Script, twinJson, twin});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);

    QList<QStringList> imported[2];
    const QString files[2] = {sample, twin};
    for (int i = 0; i < 2; ++i) {
        Fixture fx;
        fx.signIn(QStringLiteral("Admin"));
        LoaderSpy loader;
        frmInport dlg;
        runImport(dlg, files[i]);
        QCOMPARE(fx.msgs().texts(), QStringList({"导入成功。"}));
        QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::Question));
        QCOMPARE(loader.calls, QStringList({QString()}));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        imported[i] = customers();
        // The province is empty text, not Null.
        QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer WHERE Customer_Province = ''")).toInt(), 4);
    }
    QCOMPARE(imported[0].size(), 4);
    QCOMPARE(imported[0].at(0).mid(0, 12),
             QStringList({"上海青禾机电设备有限公司", "青禾机电", "上海市闵行区虹梅南路1288号", "021-64305588", "021-64305589",
                          "201108", "陈立新", "中国工商银行上海闵行支行", "1001245609024567812", "310112766543210",
                          "sales@qinghe-jd.example.com", "www.qinghe-jd.example.com"}));
    QSet<QString> keys;
    for (int i = 0; i < 2; ++i) {
        for (const QStringList& c : imported[i]) {
            QCOMPARE(c.at(12), QStringLiteral("14"));
            QCOMPARE(c.at(13), QString());
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(c.at(14)).hasMatch(), qPrintable(c.at(14)));
            keys.insert(c.at(14));
            QCOMPARE(c.at(15), QStringLiteral("Admin"));
        }
    }
    QCOMPARE(keys.size(), 8);
    for (int r = 0; r < imported[0].size(); ++r) QCOMPARE(imported[1].at(r).mid(0, 14), imported[0].at(r).mid(0, 14));
}

void TestImport::rows_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QJsonArray>("rows");
    QTest::addColumn<QStringList>("names");   // stored, in order
    QTest::addColumn<QString>("message");

    const QString tooLong = QString(201, QChar(u'名'));
    const QString longAccount = QString(101, QLatin1Char('9'));
    for (const char* ext : {"xls", "xlsx"}) {
        QTest::addRow("%s empty A2", ext) << ext << withHeading({QJsonArray{QJsonValue::Null, "b"}, QJsonArray{"later"}})
                                          << QStringList() << "导入成功。";
        QTest::addRow("%s empty A in the middle", ext)
            << ext << withHeading({QJsonArray{"one"}, QJsonArray{"two"}, QJsonArray{QJsonValue::Null, "x"}, QJsonArray{"four"}})
            << QStringList({"one", "two"}) << "导入成功。";
        QTest::addRow("%s name too long", ext) << ext << withHeading({QJsonArray{"fine"}, QJsonArray{tooLong}})
                                               << QStringList() << "第3行：A列“客户名称”的内容超过200个字符。" + NothingImported;
        QTest::addRow("%s account too long", ext)
            << ext << withHeading({QJsonArray{"a", "", "", "", "", "", "", "", longAccount}}) << QStringList()
            << "第2行：I列“帐号”的内容超过100个字符。" + NothingImported;
        QTest::addRow("%s name at its size", ext) << ext << withHeading({QJsonArray{QString(200, QChar(u'名'))}})
                                                  << QStringList({QString(200, QChar(u'名'))}) << "导入成功。";
    }
}

void TestImport::rows()
{
    QFETCH(QString, ext);
    QFETCH(QJsonArray, rows);
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LoaderSpy loader;
    frmInport dlg;
    runImport(dlg, makeWorkbook(m_dir.filePath(QStringLiteral("rows.") + ext), rows));
    QCOMPARE(fx.msgs().texts(), QStringList({message}));
    QCOMPARE(::names(), names);
    const bool ok = message == QStringLiteral("导入成功。");
    QCOMPARE(loader.calls.size(), ok ? 1 : 0);
    if (!ok) {
        // Back at rest, so the file can be corrected and imported again.
        QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::Critical));
        QVERIFY(dlg.Command1->isEnabled());
        QCOMPARE(dlg.Label4->text(), QString());
        QVERIFY(!dlg.importing());
    }
}

void TestImport::unreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("customersRead");   // the refusal came after customers were read
    QTest::newRow("corrupt xls") << "corrupt.xls" << "文件已损坏" << false;
    QTest::newRow("corrupt xlsx") << "corrupt.xlsx" << "文件已损坏" << false;
    QTest::newRow("Excel 2.1 worksheet cut in a cell of row 2") << "cut:excel21.xls" << "文件已损坏或格式无法识别" << false;
    QTest::newRow("binary data named xls") << "binary.xls" << "不是EXCEL工作簿" << false;
    QTest::newRow("missing file") << "missing.xls" << "无法打开文件" << false;
    QTest::newRow("xls with a password to open") << "fixture:lo-password.xls" << "工作簿设有密码" << false;
    QTest::newRow("xlsx with a password to open") << "fixture:password.xlsx" << "工作簿设有密码" << false;
    QTest::newRow("active chart sheet") << "fixture:gnumeric-chart-sheet.xls" << "当前工作表是图表，没有可导入的单元格" << false;
    QTest::newRow("web page damaged after two customers") << "damaged.xls" << "文件已损坏" << true;
}

void TestImport::unreadable()
{
    QFETCH(QString, kind);
    QFETCH(QString, fragment);
    QFETCH(bool, customersRead);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QString path = kind.startsWith(QLatin1String("fixture:")) ? fixture(kind.mid(8)) : m_dir.filePath(kind);
    if (kind.startsWith(QLatin1String("corrupt"))) {
        // A real workbook of many rows cut short.
        QJsonArray rows{Heading};
        for (int i = 0; i < 300; ++i) rows.append(QJsonArray{QStringLiteral("客户%1").arg(i), "简称", "地址"});
        const QString whole = makeWorkbook(m_dir.filePath(QStringLiteral("whole.") + QFileInfo(kind).suffix()), rows);
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.readAll().left(int(in.size() / 2)));
    } else if (kind.startsWith(QLatin1String("cut:"))) {
        // The record of the cell claims more bytes than are left.
        QFile in(fixture(kind.mid(4)));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        const qsizetype cell = whole.indexOf("M\xFCller");
        QVERIFY(cell > 0);
        written(path, whole.left(cell + 2));
    } else if (kind.startsWith(QLatin1String("binary"))) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("\x7f\x01\x02\x00客户名称\x00\x10\x11", 17));
    } else if (kind.startsWith(QLatin1String("damaged"))) {
        // Tags nested beyond what the page reader takes, after the rows of two customers.
        written(path, "<table><tr><td>客户名称<tr><td>青禾</tr><tr><td>远望</tr><tr><td>" + QByteArray("<b>").repeated(600));
    }
    LoaderSpy loader;
    frmInport dlg;
    runImport(dlg, path);
    QCOMPARE(fx.msgs().requests.size(), 1);
    QVERIFY2(fx.msgs().lastText().contains(fragment), qPrintable(fx.msgs().lastText()));
    QCOMPARE(fx.msgs().lastText().endsWith(NothingImported), customersRead);
    QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::Critical));
    QCOMPARE(::names(), QStringList());
    QVERIFY(loader.calls.isEmpty());
    QVERIFY(dlg.Command1->isEnabled());
    QCOMPARE(dlg.Label4->text(), QString());
}

void TestImport::emptyPathAndBrowse()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    frmInport dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("导入往来客户"));
    QCOMPARE(dlg.Label1->text(), QStringLiteral("请选择EXCEL文件"));
    QCOMPARE(dlg.Label2->text(), QStringLiteral("往来客户的导入文件请按范例文件创建"));
    QCOMPARE(dlg.Label3->text(), QStringLiteral("打开范例文件"));
    QTest::mouseClick(dlg.Command1, Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList({"请选择要导入的文件。"}));
    QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::Critical));
    QVERIFY(dlg.Command1->isEnabled());

    fx.msgs().clear();
    fx.msgs().file(QStringLiteral("/data/客户.xlsx"));
    QTest::mouseClick(dlg.CurtButton1, Qt::LeftButton);
    QCOMPARE(dlg.Text1->text(), QStringLiteral("/data/客户.xlsx"));
    QCOMPARE(fx.msgs().requests.at(0).kind, Msg::Kind::OpenFile);
    QCOMPARE(fx.msgs().requests.at(0).text, QStringLiteral("请选择需要导入的EXCEL文件"));
    // Every name the import reads a workbook under, and any other for a workbook renamed.
    QCOMPARE(fx.msgs().requests.at(0).filter,
             QStringLiteral("EXCEL文件|*.xls;*.xlsx;*.xml;*.mht;*.mhtml;*.htm;*.html;*.csv;*.txt|所有文件|*"));
    fx.msgs().file(QString());   // cancelled: the path stays
    QTest::mouseClick(dlg.CurtButton1, Qt::LeftButton);
    QCOMPARE(dlg.Text1->text(), QStringLiteral("/data/客户.xlsx"));
}

void TestImport::browseStartsIn_data()
{
    QTest::addColumn<QString>("made");    // folders made in the program's folder
    QTest::addColumn<QString>("named");   // the box's text, under the program's folder ("" = empty)
    QTest::addColumn<QString>("start");   // the folder the dialog opens in, under the program's folder
    QTest::newRow("the sample's folder") << "Example" << "" << "Example";
    QTest::newRow("no sample folder: the program's") << "" << "" << "";
    QTest::newRow("the folder of the file named") << "Example,in" << "in/客户.xls" << "in";
    QTest::newRow("a file named in a folder gone") << "Example" << "gone/deeper/客户.xls" << "";
    QTest::newRow("only blanks named") << "Example" << " " << "Example";
}

// The dialog opens where the sample is, not in the folder the program was started from.
void TestImport::browseStartsIn()
{
    QFETCH(QString, made);
    QFETCH(QString, named);
    QFETCH(QString, start);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    for (const QString& folder : made.split(QLatin1Char(','), Qt::SkipEmptyParts))
        QVERIFY(QDir(fx.home()).mkpath(folder));
    frmInport dlg;
    if (!named.isEmpty()) dlg.Text1->setText(named.trimmed().isEmpty() ? named : fx.home() + QLatin1Char('/') + named);
    QTest::mouseClick(dlg.CurtButton1, Qt::LeftButton);
    QCOMPARE(fx.msgs().requests.size(), 1);
    QCOMPARE(fx.msgs().requests.at(0).dir, QDir::cleanPath(fx.home() + QLatin1Char('/') + start));
}

void TestImport::sampleLink_data()
{
    QTest::addColumn<QString>("there");   // what the program's folder holds under the sample's name
    QTest::addColumn<bool>("opens");      // whether the desktop has a program for it
    QTest::addColumn<QString>("said");    // the message's first words, before the path
    QTest::newRow("the sample") << "file" << true << "";
    QTest::newRow("nothing opens it") << "file" << false << "无法打开范例文件：";
    QTest::newRow("nothing") << "" << true << "找不到范例文件：";
    QTest::newRow("a folder") << "folder" << true << "找不到范例文件：";
}

// The link opens the sample in the program's folder; a sample that is not there, or that
// nothing opens, is named with its place instead of a click that does nothing.
void TestImport::sampleLink()
{
    QFETCH(QString, there);
    QFETCH(bool, opens);
    QFETCH(QString, said);
    Fixture fx;
    const QString sample = AppPath() + QStringLiteral("/Example/ExampleInport.xls");
    if (there == QLatin1String("folder")) QVERIFY(QDir().mkpath(sample));
    if (there == QLatin1String("file")) {
        QVERIFY(QDir().mkpath(AppPath() + QStringLiteral("/Example")));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Example/ExampleInport.xls"), sample));
    }
    QList<Msg::Request> asked;
    Msg::setResponder([&](const Msg::Request& rq) {
        asked << rq;
        Msg::Reply r;
        r.accepted = rq.kind != Msg::Kind::OpenUrl || opens;
        return r;
    });
    frmInport dlg;
    QTest::mouseClick(dlg.Label3, Qt::LeftButton);
    QList<Msg::Kind> kinds;
    for (const Msg::Request& rq : asked) kinds << rq.kind;
    QList<Msg::Kind> expected;
    if (there == QLatin1String("file")) expected << Msg::Kind::OpenUrl;
    if (!said.isEmpty()) expected << Msg::Kind::MessageBox;
    QCOMPARE(kinds, expected);
    if (there == QLatin1String("file")) QCOMPARE(asked.first().text, sample);
    if (!said.isEmpty())
        QVERIFY2(asked.last().text.startsWith(said + QDir::toNativeSeparators(sample) + QLatin1Char('\n')), qPrintable(asked.last().text));
    QCOMPARE(dlg.cursor().shape(), Qt::ArrowCursor);
}

void TestImport::sampleOpener_data()
{
    QTest::addColumn<int>("seconds");   // how long the opener runs
    QTest::addColumn<int>("status");    // and how it ends
    QTest::addColumn<bool>("said");
    QTest::newRow("no program for .xls") << 0 << 3 << true;
    QTest::newRow("the program failed") << 0 << 4 << true;
    QTest::newRow("opened") << 0 << 0 << false;
    QTest::newRow("opened, the program still running") << 1 << 0 << false;
    QTest::newRow("no program, told after a while") << 1 << 3 << true;
}

// The desktop's opener (xdg-open) tells only by its exit status that nothing opens the file:
// the sample's place is then named. The link does not wait for it.
void TestImport::sampleOpener()
{
    QFETCH(int, seconds);
    QFETCH(int, status);
    QFETCH(bool, said);
    QTemporaryDir bin;
    const QString opener = written(bin.filePath(QStringLiteral("xdg-open")),
                                   QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"%1/args\"\nsleep %2\n"
                                                  "touch \"%1/ended\"\nexit %3\n")
                                       .arg(bin.path()).arg(seconds).arg(status).toUtf8());
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
    Fixture fx;
    const QString sample = AppPath() + QStringLiteral("/Example/ExampleInport.xls");
    QVERIFY(QDir().mkpath(AppPath() + QStringLiteral("/Example")));
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Example/ExampleInport.xls"), sample));
    QStringList shown;
    Msg::setResponder([&](const Msg::Request& rq) {
        if (rq.kind == Msg::Kind::MessageBox) shown << rq.text;
        Msg::Reply r;
        r.real = rq.kind == Msg::Kind::OpenUrl;
        return r;
    });
    frmInport dlg;
    QTest::mouseClick(dlg.Label3, Qt::LeftButton);
    if (seconds > 0) QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("ended"))));
    QCOMPARE(dlg.cursor().shape(), Qt::ArrowCursor);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin.filePath(QStringLiteral("ended"))), 10000);
    QCOMPARE(fileBytes(bin.filePath(QStringLiteral("args"))), "1\n" + QFile::encodeName(sample) + '\n');
    if (said) {
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
        QCOMPARE(shown.first(), QStringLiteral("无法打开范例文件：%1\n请用电子表格程序打开它。").arg(QDir::toNativeSeparators(sample)));
    } else {
        QTest::qWait(500);
        QCOMPARE(shown, QStringList());
    }
}

// A refusal quoting a page's text (here the sheet link of a workbook's frame page) shows it as
// it stands: no large red text, no link to follow.
void TestImport::markupShownAsText()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QByteArray markup = "<font color=red size=6>x</font><a href=http://example.com>y</a>";
    const QString path = written(
        m_dir.filePath(QStringLiteral("markup.htm")),
        "<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n<head>\r\n<meta name=\"Excel Workbook Frameset\">\r\n"
        "<!--[if gte mso 9]><xml>\r\n <x:ExcelWorkbook>\r\n  <x:ExcelWorksheets>\r\n   <x:ExcelWorksheet>\r\n"
        "    <x:Name>Sheet1</x:Name>\r\n    <x:WorksheetSource HRef=\"" + markup + "\"/>\r\n   </x:ExcelWorksheet>\r\n"
        "  </x:ExcelWorksheets>\r\n </x:ExcelWorkbook>\r\n</xml><![endif]-->\r\n</head>\r\n</html>\r\n");
    Msg::setResponder({});   // the real message box
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool seen = false;
    QTimer look;
    connect(&look, &QTimer::timeout, &look, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen = label != nullptr;
        if (label) {
            text = label->text();
            format = label->textFormat();
        }
        box->accept();
    });
    look.start(20);
    frmInport dlg;
    runImport(dlg, path);
    QVERIFY(seen);
    QVERIFY2(text.contains(QString::fromLatin1(markup)), qPrintable(text));
    QCOMPARE(format, Qt::PlainText);
}

void TestImport::closingCancels()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    QJsonArray rows{Heading};
    for (int i = 0; i < frmInport::ProgressEvery * 2 + 50; ++i) rows.append(QJsonArray{QStringLiteral("客户%1").arg(i)});
    const QString path = makeWorkbook(m_dir.filePath(QStringLiteral("many.xls")), rows);
    LoaderSpy loader;
    frmInport dlg;
    dlg.show();
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.close(); });
    runImport(dlg, path);
    QCOMPARE(::names(), QStringList());
    QCOMPARE(fx.msgs().requests.size(), 0);
    QVERIFY(loader.calls.isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
    QVERIFY(!Db::inTransaction());
}

void TestImport::panelButtonOpensImport()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    frmMain* w = frmMain::instance();
    w->NavigateToNode(QStringLiteral("wlkh"));
    QString shown;
    CommandHooks::ExecModal = [&](QDialog* d) {
        shown = d->objectName() + QLatin1Char('/') + d->windowTitle();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(w->button(QStringLiteral("CurtButton27")), Qt::LeftButton);
    CommandHooks::ExecModal = {};
    QCOMPARE(shown, QStringLiteral("frmInport/导入往来客户"));
    delete w;
}

// Crafted workbooks end in a message naming the file, quickly and under a bounded memory;
// the program goes on and nothing is stored.
void TestImport::hostile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("cell in row 2,000,000,000") << "far-row" << "far.xlsx" << "行号超出了工作表的最大行数1048576";
    QTest::newRow("sheet of 1 GB of blanks") << "blanks" << "blanks.xlsx" << "中有超长的内容";
    QTest::newRow("very long column reference") << "long-column" << "column.xlsx" << "列号超出了工作表的最大列数16384";
    QTest::newRow("DIFAT sector pointing at itself") << "difat-loop" << "difat.xls" << "文件已损坏";
    QTest::newRow("shared string beyond the table") << "sst-index" << "sst.xls" << "文件已损坏或格式无法识别。";
    QTest::newRow("xlsx with a chart sheet active") << "chart-sheet" << "chart.xlsx" << "当前工作表是图表，没有可导入的单元格";
    QTest::newRow("one long text in every cell") << "repeated" << "repeated.xlsx" << "工作表中的内容超过512 MB";
    QTest::newRow("1 MB text in 1.2 million cells") << "one-string" << "one-string.xlsx" << "工作表中的内容超过512 MB";
}

void TestImport::hostile()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, fragment);
    craftedRefusedEverywhere(kind, m_dir.filePath(file), fragment);
}

// Damaged workbooks that made a reader fault (found by fuzzing, see workbooks/README.md):
// each is read or refused with a message naming it, alike in this process and in the child.
// The sanitizer build (scripts/test.sh) makes any fault here fail.
void TestImport::fuzzFound_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(fixture(QStringLiteral("fuzz"))).entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString& f : files) QTest::newRow(qPrintable(f)) << fixture(QStringLiteral("fuzz/") + f);
}

void TestImport::fuzzFound()
{
    QFETCH(QString, file);
    auto read = [&file](bool isolated) {
        try {
            return isolated ? Workbook::readIsolated(file, CustomerImport::Columns)
                            : Workbook::readActiveSheet(file, CustomerImport::Columns);
        } catch (const WorkbookError& e) {
            return Workbook::Cells{{e.message()}};
        }
    };
    const Workbook::Cells here = read(false);
    if (here.size() == 1 && here.at(0).size() == 1) QVERIFY2(here.at(0).at(0).contains(file), qPrintable(here.at(0).at(0)));
    QCOMPARE(read(true), here);
}

// A reading that never ends (a pipe nobody writes to) is stopped at the time limit.
void TestImport::readingHangs()
{
    const QString path = m_dir.filePath(QStringLiteral("hang.xls"));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    Workbook::Limits limits;
    limits.seconds = 1;
    int looks = 0;
    QVERIFY_THROWS_EXCEPTION(WorkbookError, Workbook::readIsolated(path, 3, [&looks] { return ++looks > 0; }, limits));
    QVERIFY(looks >= 5);
    try {
        Workbook::readIsolated(path, 3, {}, limits);
    } catch (const WorkbookError& e) {
        QCOMPARE(e.message(), QStringLiteral("文件“%1”无法读取：读取超过1秒仍未完成。").arg(path));
    }
    // Stopped by the user while waiting.
    QVERIFY_THROWS_EXCEPTION(ImportCancelled, Workbook::readIsolated(path, 3, [] { return false; }, limits));
}

// An ID another client took meanwhile is skipped: every row is stored, each ID once.
void TestImport::idTakenMeanwhile()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    Db::Transaction tx;
    Db::NewIdInserter inserter(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name")});
    const int batch = inserter.batch();
    for (int i = 0; i < batch; ++i) inserter.add({QStringLiteral("a%1").arg(i)});
    // The inserter's next IDs, taken by someone else.
    for (int id = batch + 1; id <= batch + 3; ++id)
        Db::exec(QStringLiteral("INSERT INTO T_Customer (ID, Customer_Name) VALUES (?, ?)"), {id, QStringLiteral("other")});
    for (int i = 0; i < batch + 10; ++i) inserter.add({QStringLiteral("b%1").arg(i)});
    inserter.flush();
    tx.commit();
    QCOMPARE(inserter.stored(), 2 * batch + 10);
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer")).toInt(), 2 * batch + 13);
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(DISTINCT ID) FROM T_Customer")).toInt(), 2 * batch + 13);
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer WHERE Customer_Name = 'other'")).toInt(), 3);
}

// Every value of an imported row is stored as the sheet has it, whole batches and the last
// short one alike, characters that need escaping included.
void TestImport::storedExactly()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QStringList awkward = {QStringLiteral("引号\"与\\反斜杠"), QStringLiteral("tab\there"), QStringLiteral("two\nlines"),
                                 QStringLiteral("\u0001\u001f control"), QStringLiteral("😀 outside the BMP"),
                                 QStringLiteral("{\"json\": [1]}"), QStringLiteral("'; DROP TABLE T_Customer; --"),
                                 QStringLiteral("null"), QString(), QStringLiteral("12"), QStringLiteral("1e5"), QStringLiteral("末")};
    Workbook::Cells cells{QStringList(CustomerImport::Columns, QStringLiteral("heading"))};
    // Enough rows for several batches and a short one on either backend.
    for (int i = 0; i < 1234; ++i) {
        QStringList row;
        for (int c = 0; c < CustomerImport::Columns; ++c) row << awkward.at((i + c) % awkward.size());
        row[0] = QStringLiteral("客户%1 ").arg(i) + row.at(0);
        cells << row;
    }
    QCOMPARE(CustomerImport::importRows(cells), 1234);
    const QList<QStringList> stored = customers();
    QCOMPARE(stored.size(), 1234);
    for (int i = 0; i < stored.size(); ++i) QCOMPARE(stored.at(i).mid(0, CustomerImport::Columns), cells.at(i + 1));
}

// Rows are taken as they arrive, while the workbook is still read, and gathered apart: the
// customer table holds none of them until the move at the end, on both backends. A fault found
// late in the file still stores nothing, and a file that cannot be read is told as such even
// when a row before the fault could not be stored.
void TestImport::storedWhileRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("storedEarly");
    QTest::newRow("fault after 3,000 rows") << "rows-fault" << 3000 << "行的顺序错误" << true;
    QTest::newRow("all 3,000 rows") << "rows" << 3000 << "" << true;
    // Every name too long, and the same fault after the rows: the file's fault is told.
    QTest::newRow("names too long, then a fault") << "long-fault" << 3000 << "行的顺序错误" << false;
}

void TestImport::storedWhileRead()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(QString, fragment);
    QFETCH(bool, storedEarly);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QString path = craftWorkbook(kind, m_dir.filePath(kind + QStringLiteral(".xlsx")), rows);
    // The rows taken while the import goes on, and what this connection sees of them.
    int taken = 0, seen = 0;
    QString message;
    int imported = -1;
    try {
        imported = CustomerImport::importWorkbook(path, [&](int stored) {
            if (stored > 0 && stored < rows - 1) {
                taken = qMax(taken, stored);
                seen = qMax(seen, Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer")).toInt());
            }
            return true;
        }, 500);
    } catch (const WorkbookError& e) {
        message = e.message();
    }
    QCOMPARE(taken > 0, storedEarly);
    QCOMPARE(seen, 0);
    QVERIFY2(message.contains(fragment), qPrintable(message));
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer")).toInt(), fragment.isEmpty() ? rows - 1 : 0);
    QCOMPARE(imported, fragment.isEmpty() ? rows - 1 : -1);
    QVERIFY(!Db::inTransaction());
}

// Statistics are made again after an import only when the table grew well past them.
void TestImport::statistics_data()
{
    QTest::addColumn<int>("before");     // customers stored before the import, with statistics
    QTest::addColumn<int>("imported");
    QTest::addColumn<bool>("made");
    QTest::newRow("a few rows into 2,000") << 2000 << 20 << false;
    QTest::newRow("1,500 rows into none") << 0 << 1500 << true;
}

void TestImport::statistics()
{
    QFETCH(int, before);
    QFETCH(int, imported);
    QFETCH(bool, made);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    {
        Db::Transaction tx;
        Db::NewIdInserter inserter(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name")});
        for (int i = 0; i < before; ++i) inserter.add({QStringLiteral("c%1").arg(i)});
        inserter.flush();
        tx.commit();
    }
    Db::analyze({QStringLiteral("T_Customer")});
    const bool pg = SqlDialect::of(Db::connection()).isPostgres();
    auto known = [pg] {
        return pg ? Db::scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = to_regclass('T_Customer')")).toLongLong()
                  : Db::scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = 'T_Customer' LIMIT 1"))
                        .toString().section(QLatin1Char(' '), 0, 0).toLongLong();
    };
    QCOMPARE(known(), qint64(before));
    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("stats.xlsx")), imported + 1);
    QCOMPARE(CustomerImport::importWorkbook(path), imported);
    QCOMPARE(known(), qint64(made ? before + imported : before));
}

TKW_TEST_MAIN(TestImport)
#include "test_import.moc"
