// Customer import speed as a user gets it: a workbook of 1,000 or 10,000 rows imported
// through the import window (the file chosen, 开始导入 clicked, the message answered and
// the customer list refreshed) into a database that already holds 20,000 customers, on
// SQLite and, when TKW_TEST_PG names a server (with TKW_TEST_PG_USER and
// TKW_TEST_PG_PASSWORD), on PostgreSQL. Beside it: the workbook read in the child alone (with
// the child's peak memory) and the rows stored alone from cells already read. Last, the
// program's own peak memory for a workbook of 1,048,575 rows imported the same way. Then the
// same rows as a web system's HTML export and as Excel's tab-separated text, both saved as
// .xls, and as Excel's own web page, through the window; with --excel-sheet-rows, Excel's web
// page of that many rows read alone in the child (its processor time and peak). The machine's
// load average is printed with each figure. With
// --saves-during, another user's saves (one every 200 ms, on a connection of their own) while
// a large workbook is imported: the longest a save waited and how many the database refused
// as busy. The importing user is a manager who sees every account, so the customer list
// refreshed at the end holds every customer.
//   QT_QPA_PLATFORM=offscreen bench_import [--runs N] [--sizes 1000,10000] [--peak-rows 1048575]
//                                          [--saves-during 400000] [--excel-sheet-rows 1048576]
// The workbooks are written by data/Example/make_workbook.py (Debian's python3 with xlwt),
// the large one by tests/hostile_workbooks.py; the XML Spreadsheet 2003 (.xml), the web
// page and the text here.
#include "BenchUtil.h"
#include "CustomerList.h"
#include "DataGen.h"
#include "Db.h"
#include "Install.h"
#include "ListGrid.h"
#include "MsgService.h"
#include "Passwords.h"
#include "Session.h"
#include "Workbook.h"
#include "WorkbookImport.h"
#include "frmInport.h"
#include "frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QStringEncoder>
#include <QTextStream>
#include <atomic>
#include <sys/resource.h>
#include <thread>

using namespace Bench;

namespace {

// A workbook of `rows` customers in the import layout, as the sample shows it.
bool makeWorkbooks(const QString& folder, int rows)
{
    QJsonArray sheet{QJsonArray{"客户名称", "简称", "地址", "电话", "传真", "邮编", "联系人", "开户行", "帐号", "税号", "邮箱", "网址"}};
    for (int i = 1; i <= rows; ++i) {
        sheet.append(QJsonArray{QStringLiteral("测试客户%1有限公司").arg(i), QStringLiteral("客户%1").arg(i),
                                QStringLiteral("上海市浦东新区世纪大道%1号").arg(i), QStringLiteral("021-%1").arg(60000000 + i),
                                QStringLiteral("021-%1").arg(70000000 + i), 200000 + i % 1000, QStringLiteral("联系人%1").arg(i),
                                QStringLiteral("中国银行上海分行"), QStringLiteral("62220212%1").arg(i, 11, 10, QLatin1Char('0')),
                                QStringLiteral("3101%1").arg(i, 11, 10, QLatin1Char('0')), QStringLiteral("c%1@example.com").arg(i),
                                QStringLiteral("www.c%1.example.com").arg(i)});
    }
    const QString json = QStringLiteral("%1/rows%2.json").arg(folder).arg(rows);
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(QJsonObject{{"sheets", QJsonArray{QJsonObject{{"name", "往来客户"}, {"rows", sheet}}}}}).toJson());
    f.close();
    const QString script = QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../data/Example/make_workbook.py"));
    for (const char* ext : {"xls", "xlsx"}) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {script, json, QStringLiteral("%1/rows%2.%3").arg(folder).arg(rows).arg(ext)});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            QTextStream(stderr) << "make_workbook failed: " << p.readAllStandardError() << "\n";
            return false;
        }
    }
    return true;
}

constexpr int Existing = 20000;

// This process's largest resident size in MiB since resetPeak().
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
long peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return 0;
}

// A new database holding 20,000 customers with their statistics, Admin signed in as a manager
// who sees every account's customers, and the main window on the customer list.
void withExistingCustomers()
{
    if (frmMain::isLoaded()) delete frmMain::instance();
    freshSchema();
    Generate(GenPlan{.users = 5, .customers = Existing, .seed = 2026, .password = NewLoginToken().left(12)});
    Db::analyze();
    signInAdminSeeingAll();
    frmMain::instance()->NavigateToNode(QStringLiteral("wlkh"));
}

// What the user met in an import through the window.
struct Seen {
    QString said;            // the message it ended with
    double messageMs = 0;    // from 开始导入 to the message
    double totalMs = 0;      // to the window closed, the customer list refreshed
    int listed = 0;          // rows of the refreshed list
};

// The import as the window runs it.
Seen throughWindow(const QString& path)
{
    Seen seen;
    QElapsedTimer clock;
    Msg::setResponder([&](const Msg::Request& r) {
        seen.said = r.text;
        seen.messageMs = clock.nsecsElapsed() / 1e6;
        return Msg::Reply{};
    });
    frmInport dlg(frmMain::instance());
    dlg.Text1->setText(path);
    clock.start();
    dlg.Command1_Click();
    seen.totalMs = clock.nsecsElapsed() / 1e6;
    seen.listed = frmMain::instance()->VS1->dataRows();
    Msg::setResponder([](const Msg::Request&) { return Msg::Reply{}; });
    return seen;
}

int customerCount() { return Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer")).toInt(); }

// Another user saving a customer every 200 ms on a connection of their own (opened as the
// program opens one) while the window imports the workbook: the longest a save waited, refused
// or not, and the saves the database refused, of those tried.
void savesDuring(const QString& backend, const QString& path, int rows)
{
    withExistingCustomers();
    std::atomic<bool> importing{true};
    int tried = 0, refused = 0;
    qint64 longest = 0;
    QString refusal;
    std::thread saver([&] {
        const QString conn = QStringLiteral("saver");
        {
            Db::openClone(conn);
            while (importing) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ++tried;
                QElapsedTimer wait;
                wait.start();
                try {
                    Db::Transaction tx(conn);
                    Db::insertWithNewID(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name"), QStringLiteral("AddRen")},
                                        {QStringLiteral("另一用户%1").arg(tried), QStringLiteral("Admin")}, conn);
                    tx.commit();
                } catch (const DbError& e) {
                    ++refused;
                    refusal = e.message();
                }
                longest = qMax(longest, wait.elapsed());
            }
        }
        QSqlDatabase::removeDatabase(conn);
    });
    const Seen seen = throughWindow(path);
    importing = false;
    saver.join();
    out() << backend << ", another user's saves during a " << rows << "-row import (message \"" << seen.said << "\" after "
          << ms1(seen.messageMs) << " ms, the list of " << seen.listed << " rows " << ms1(seen.totalMs - seen.messageMs)
          << " ms later): " << refused << " of " << tried << " refused, the longest wait " << longest << " ms"
          << (refusal.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(refusal.section(QLatin1Char('\n'), 0, 0)))
          << " (goal: 0 refused, <= 2500 ms); " << machineLoad() << "\n";
    out().flush();
}

// Runs `body` on the backend's database with the subsystems installed, then drops what it
// made; false, with the error on stderr, when it fails.
bool onBackend(const QString& backend, const std::function<void()>& body)
{
    try {
        InstallSubsystems();
        body();
        if (frmMain::isLoaded()) delete frmMain::instance();
        Db::dropSchema();
    } catch (const std::exception& e) {
        QTextStream(stderr) << backend << ": " << QString::fromUtf8(e.what()) << "\n";
        return false;
    }
    return true;
}

bool benchBackend(const QString& backend, const QString& folder, const QList<int>& sizes, int runs, int peakRows, int savesRows)
{
    return onBackend(backend, [&] {
        // Each timed run starts from a new database: rows deleted by an earlier run would
        // leave dead entries behind on PostgreSQL that no real import meets.
        for (int size : sizes) {
            for (const char* ext : {"xls", "xlsx", "xml"}) {
                const QString path = QStringLiteral("%1/rows%2.%3").arg(folder).arg(size).arg(ext);
                const int goal = QByteArray(ext) == "xls" ? 20000 : 15000;
                Seen seen;
                int imported = 0;
                const double total = timeRuns(runs, [&] {
                    seen = throughWindow(path);
                    imported = customerCount();
                }, withExistingCustomers);
                const QString loadThen = machineLoad();
                imported -= Existing;
                Workbook::Cells cells;
                Workbook::ReadReport child;
                const double isolated = timeRuns(runs, [&] {
                    cells = Workbook::readIsolated(path, CustomerImport::Columns, {}, {}, &child);
                });
                const double inserts = timeRuns(runs, [&] { CustomerImport::importRows(cells); }, withExistingCustomers);
                auto perSecond = [](int rows, double ms) { return QString::number(rows / (ms / 1000.0), 'f', 0); };
                out() << backend << ", " << size << " rows from ." << ext << " through the window into " << Existing
                      << " customers: " << ms1(total) << " ms = " << perSecond(imported, total) << " rows/s (goal >= " << goal
                      << "; " << imported << " stored, \"" << seen.said << "\" after " << ms1(seen.messageMs) << " ms, the list of "
                      << seen.listed << " rows " << ms1(seen.totalMs - seen.messageMs) << " ms later; " << loadThen
                      << "); read in its own process "
                      << ms1(isolated) << " ms (peak " << child.peakKiB / 1024 << " MB); rows stored alone " << ms1(inserts)
                      << " ms = " << perSecond(size, inserts) << " rows/s (median of " << runs << " runs)\n";
                out().flush();
            }
        }
        if (peakRows > 0) {
            const QString path = QStringLiteral("%1/most-rows.xlsx").arg(folder);
            withExistingCustomers();
            resetPeak();
            const long before = peakMiB();
            const Seen seen = throughWindow(path);
            const double ms = seen.totalMs;
            const long peak = peakMiB();
            const int imported = customerCount() - Existing;
            out() << backend << ", " << peakRows << " rows from .xlsx (" << QFileInfo(path).size() / 1024
                  << " KB) through the window: program peak " << peak << " MB (goal < 300 MB; " << before
                  << " MB before) in " << ms1(ms) << " ms = " << QString::number(imported / (ms / 1000.0), 'f', 0)
                  << " rows/s; " << imported << " stored, \"" << seen.said << "\" after " << ms1(seen.messageMs) << " ms; "
                  << machineLoad() << "\n";
            out().flush();
        }
        if (savesRows > 0) savesDuring(backend, QStringLiteral("%1/saves-during.xlsx").arg(folder), savesRows);
    });
}

// The rows makeWorkbooks wrote to rowsN.json, heading first.
QJsonArray workbookRows(const QString& folder, int rows)
{
    QFile json(QStringLiteral("%1/rows%2.json").arg(folder).arg(rows));
    if (!json.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(json.readAll())["sheets"][0]["rows"].toArray();
}

// The same rows as an XML Spreadsheet 2003 in Excel's form, rowsN.xml.
bool makeXml2003(const QString& folder, int rows)
{
    const QJsonArray sheet = workbookRows(folder, rows);
    if (sheet.isEmpty()) return false;
    QString book = QStringLiteral("<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n"
                                  "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
                                  " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
                                  " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\r\n"
                                  " <Styles>\r\n  <Style ss:ID=\"Default\" ss:Name=\"Normal\">\r\n   <NumberFormat/>\r\n"
                                  "  </Style>\r\n </Styles>\r\n <Worksheet ss:Name=\"往来客户\">\r\n  <Table>\r\n");
    for (const QJsonValue& row : sheet) {
        book += QLatin1String("   <Row>\r\n");
        for (const QJsonValue& v : row.toArray())
            book += v.isDouble() ? QStringLiteral("    <Cell><Data ss:Type=\"Number\">%1</Data></Cell>\r\n").arg(v.toInt())
                                 : QStringLiteral("    <Cell><Data ss:Type=\"String\">%1</Data></Cell>\r\n").arg(v.toString().toHtmlEscaped());
        book += QLatin1String("   </Row>\r\n");
    }
    book += QLatin1String("  </Table>\r\n </Worksheet>\r\n</Workbook>\r\n");
    QFile out(QStringLiteral("%1/rows%2.xml").arg(folder).arg(rows));
    return out.open(QIODevice::WriteOnly) && out.write(book.toUtf8()) > 0;
}

// A web system's "Excel" export: the rows of rowsN.json as an HTML table saved as .xls.

QString webPagePath(const QString& folder, int rows) { return QStringLiteral("%1/web%2.xls").arg(folder).arg(rows); }

// The page in the common form: a GB2312 label over GBK text, long digit strings marked as text.
bool makeWebPage(const QString& folder, int rows)
{
    const QJsonArray sheet = workbookRows(folder, rows);
    if (sheet.isEmpty()) return false;
    QString page = QStringLiteral("<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><head><meta http-equiv=\"Content-Type\" "
                                  "content=\"text/html; charset=GB2312\"></head><body><table border=\"1\">\n");
    for (const QJsonValue& row : sheet) {
        page += QLatin1String("<tr>");
        for (const QJsonValue& v : row.toArray())
            page += v.isDouble() ? QStringLiteral("<td>%1</td>").arg(v.toInt())
                                 : QStringLiteral("<td x:str>%1</td>").arg(v.toString().toHtmlEscaped());
        page += QLatin1String("</tr>\n");
    }
    page += QLatin1String("</table></body></html>\n");
    QFile out(webPagePath(folder, rows));
    if (!out.open(QIODevice::WriteOnly)) return false;
    QStringEncoder gbk("GB18030");
    out.write(gbk.encode(page));
    return true;
}

// Excel's own web page of N rows (excelN.htm): the form of tests/workbooks/excel-values.htm
// scaled up by tests/hostile_workbooks.py, x:num values under the number formats of its classes.

QString excelPagePath(const QString& folder, int rows) { return QStringLiteral("%1/excel%2.htm").arg(folder).arg(rows); }

// A full sheet of Excel's web page read alone in the child: its processor time and peak.
bool benchExcelSheet(const QString& path)
{
    rusage before{}, after{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    Workbook::ReadReport child;
    int rows = 0;
    try {
        Workbook::streamIsolated(path, CustomerImport::Columns, [&rows](const QStringList&) { ++rows; }, {}, {}, &child);
    } catch (const WorkbookError& e) {
        out() << "Excel's web page of a full sheet: " << e.message() << "\n";
        return false;
    }
    ::getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const rusage& u) {
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    out() << "Excel's web page of " << rows << " rows (" << QFileInfo(path).size() / (1 << 20) << " MB) read in its own process: "
          << QString::number(seconds(after) - seconds(before), 'f', 2) << " s of processor time, " << ms1(child.seconds * 1000)
          << " ms, peak " << child.peakKiB / 1024 << " MB (" << machineLoad() << ")\n";
    out().flush();
    return true;
}

// Excel's "Unicode text" (tab-separated, UTF-16 LE with its mark) of rowsN.json, saved as .xls.

QString textPath(const QString& folder, int rows) { return QStringLiteral("%1/text%2.xls").arg(folder).arg(rows); }

bool makeText(const QString& folder, int rows)
{
    const QJsonArray sheet = workbookRows(folder, rows);
    if (sheet.isEmpty()) return false;
    QString text = QStringLiteral("\uFEFF");
    for (const QJsonValue& row : sheet) {
        QStringList fields;
        for (const QJsonValue& v : row.toArray()) fields << (v.isDouble() ? QString::number(v.toInt()) : v.toString());
        text += fields.join(u'\t') + QLatin1String("\r\n");
    }
    QFile out(textPath(folder, rows));
    QStringEncoder utf16(QStringConverter::Utf16LE);
    return out.open(QIODevice::WriteOnly) && out.write(utf16.encode(text)) > 0;
}

// The web page's or the text's rows (`what`) through the window, and read alone.
bool benchPage(const QString& backend, const QString& folder, const QList<int>& sizes, int runs, const char* what,
               QString (*path)(const QString&, int))
{
    return onBackend(backend, [&] {
        for (int size : sizes) {
            Seen seen;
            int imported = 0;
            const double total = timeRuns(runs, [&] {
                seen = throughWindow(path(folder, size));
                imported = customerCount();
            }, withExistingCustomers);
            imported -= Existing;
            const QString loadThen = machineLoad();
            Workbook::ReadReport child;
            const double isolated = timeRuns(runs, [&] {
                Workbook::readIsolated(path(folder, size), CustomerImport::Columns, {}, {}, &child);
            });
            out() << backend << ", " << size << " rows from " << what << " through the window into " << Existing
                  << " customers: " << ms1(total) << " ms = " << QString::number(imported / (total / 1000.0), 'f', 0)
                  << " rows/s (goal >= 15000; " << imported << " stored, \"" << seen.said << "\"; " << loadThen
                  << "); read in its own process " << ms1(isolated) << " ms (peak " << child.peakKiB / 1024
                  << " MB) (median of " << runs << " runs)\n";
            out().flush();
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption runsOpt = runsOption(QStringLiteral("3"));
    const QCommandLineOption sizesOpt = sizesOption(QStringLiteral("Rows per workbook"), QStringLiteral("1000,10000"));
    const QCommandLineOption peakOpt(QStringLiteral("peak-rows"),
                                     QStringLiteral("Rows of the workbook the program's peak memory is measured with, 0 for none (1048575)."),
                                     QStringLiteral("N"), QStringLiteral("1048575"));
    const QCommandLineOption excelOpt(QStringLiteral("excel-sheet-rows"),
                                      QStringLiteral("Rows of Excel's web page read alone in the child, 0 for none (0)."),
                                      QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption savesOpt(QStringLiteral("saves-during"),
                                      QStringLiteral("Rows of the workbook imported while another user saves, 0 for none (0)."),
                                      QStringLiteral("N"), QStringLiteral("0"));
    p.addOptions({runsOpt, sizesOpt, peakOpt, savesOpt, excelOpt});
    p.process(app);
    const int runs = qMax(1, p.value(runsOpt).toInt());
    const QList<int> sizes = numberList(p.value(sizesOpt));
    const int peakRows = qBound(0, p.value(peakOpt).toInt(), Workbook::MaxRows - 1);
    const int savesRows = qBound(0, p.value(savesOpt).toInt(), Workbook::MaxRows - 1);
    const int excelRows = qBound(0, p.value(excelOpt).toInt(), Workbook::MaxRows);

    const Home folder(QStringLiteral("bench_import"));
    if (!folder.isValid()) return 1;
    for (int size : sizes)
        if (!makeWorkbooks(folder.path(), size) || !makeXml2003(folder.path(), size) || !makeWebPage(folder.path(), size) ||
            !makeText(folder.path(), size))
            return 1;
    const QString script = QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../tests/hostile_workbooks.py"));
    auto largeWorkbook = [&](const QString& name, int rows, const QString& kind = QStringLiteral("rows")) {
        if (rows <= 0) return true;
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {script, kind, folder.path() + name, QString::number(rows)});
        if (p.waitForFinished(300000) && p.exitCode() == 0) return true;
        QTextStream(stderr) << "hostile_workbooks failed: " << p.readAllStandardError() << "\n";
        return false;
    };
    if (!largeWorkbook(QStringLiteral("/most-rows.xlsx"), peakRows) || !largeWorkbook(QStringLiteral("/saves-during.xlsx"), savesRows))
        return 1;
    for (int size : sizes)
        if (!largeWorkbook(QFileInfo(excelPagePath(folder.path(), size)).fileName().prepend(u'/'), size + 1, QStringLiteral("excel-page")))
            return 1;
    if (excelRows > 0) {
        const QString sheet = folder.path() + QStringLiteral("/excel-sheet.htm");
        if (!largeWorkbook(QStringLiteral("/excel-sheet.htm"), excelRows, QStringLiteral("excel-page")) || !benchExcelSheet(sheet))
            return 1;
        QFile::remove(sheet);
    }
    return runOnTestBackends(folder.path(), [&](const QString& backend) {
        return benchBackend(backend, folder.path(), sizes, runs, peakRows, savesRows) &&
               benchPage(backend, folder.path(), sizes, runs, "an HTML .xls", webPagePath) &&
               benchPage(backend, folder.path(), sizes, runs, "Excel's web page (.htm)", excelPagePath) &&
               benchPage(backend, folder.path(), sizes, runs, "tab-separated text .xls", textPath);
    });
}
