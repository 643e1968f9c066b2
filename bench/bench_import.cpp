// Customer import speed: rows per second from .xls and .xlsx workbooks of 1,000 and 10,000
// rows, on SQLite and, when TKW_TEST_PG names a server (with TKW_TEST_PG_USER and
// TKW_TEST_PG_PASSWORD), on PostgreSQL. The import is timed as the window runs it: the
// workbook read by the helper program in a child process, then the rows stored. Beside it:
// the workbook read in the child alone (with the child's peak memory), read in this process
// alone, and the rows stored alone (from cells already read).
//   QT_QPA_PLATFORM=offscreen bench_import [--runs N] [--sizes 1000,10000]
// The workbooks are written by data/Example/make_workbook.py (Debian's python3 with xlwt).
#include "BenchUtil.h"
#include "Db.h"
#include "Session.h"
#include "Workbook.h"
#include "WorkbookImport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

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

bool benchBackend(const QString& backend, const QString& folder, const QList<int>& sizes, int runs)
{
    try {
        // Each timed run starts from a new database: rows deleted by an earlier run would
        // leave dead entries behind on PostgreSQL that no real import meets.
        auto empty = [] {
            freshSchema();
            SetSession(ReadUserRow(QStringLiteral("Admin")), QString());
        };
        empty();
        for (int size : sizes) {
            for (const char* ext : {"xls", "xlsx"}) {
                const QString path = QStringLiteral("%1/rows%2.%3").arg(folder).arg(size).arg(ext);
                int imported = 0;
                const double total = timeRuns(runs, [&] { imported = CustomerImport::importWorkbook(path); }, empty);
                Workbook::Cells cells;
                Workbook::ReadReport child;
                const double isolated = timeRuns(runs, [&] {
                    cells = Workbook::readIsolated(path, CustomerImport::Columns, {}, {}, &child);
                });
                const double inProcess = timeRuns(runs, [&] { cells = Workbook::readActiveSheet(path, CustomerImport::Columns); });
                const double inserts = timeRuns(runs, [&] { CustomerImport::importRows(cells); }, empty);
                auto perSecond = [](int rows, double ms) { return QString::number(rows / (ms / 1000.0), 'f', 0); };
                out() << backend << ", " << size << " rows from ." << ext << ": import " << ms1(total) << " ms = "
                      << perSecond(imported, total) << " rows/s (goal >= 10000; " << imported << " stored); read in its own process "
                      << ms1(isolated) << " ms (peak " << child.peakKiB / 1024 << " MB), in this process " << ms1(inProcess)
                      << " ms; rows stored alone " << ms1(inserts) << " ms = " << perSecond(size, inserts)
                      << " rows/s (median of " << runs << " runs)\n";
                out().flush();
            }
        }
        Db::dropSchema();
    } catch (const std::exception& e) {
        QTextStream(stderr) << backend << ": " << QString::fromUtf8(e.what()) << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption runsOpt = runsOption(QStringLiteral("3"));
    const QCommandLineOption sizesOpt = sizesOption(QStringLiteral("Rows per workbook"), QStringLiteral("1000,10000"));
    p.addOptions({runsOpt, sizesOpt});
    p.process(app);
    const int runs = qMax(1, p.value(runsOpt).toInt());
    const QList<int> sizes = numberList(p.value(sizesOpt));

    const Home folder(QStringLiteral("bench_import"));
    if (!folder.isValid()) return 1;
    for (int size : sizes)
        if (!makeWorkbooks(folder.path(), size)) return 1;
    return runOnTestBackends(folder.path(),
                             [&](const QString& backend) { return benchBackend(backend, folder.path(), sizes, runs); });
}
