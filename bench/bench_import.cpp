// Customer import speed: rows per second from .xls and .xlsx workbooks of 1,000 and 10,000
// rows, on SQLite and, when TKW_TEST_PG names a server (with TKW_TEST_PG_USER and
// TKW_TEST_PG_PASSWORD), on PostgreSQL. Beside each import: the workbook read alone and
// the inserts alone (the same new-ID inserts in one transaction, without the workbook).
//   QT_QPA_PLATFORM=offscreen bench_import [--runs N] [--sizes 1000,10000]
// The workbooks are written by data/Example/make_workbook.py (Debian's python3 with xlwt).
#include "Db.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Passwords.h"
#include "Pub_Common.h"
#include "Session.h"
#include "Workbook.h"
#include "WorkbookImport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Median milliseconds of the runs; `reset` runs untimed before each one.
double timeIt(int runs, const std::function<void()>& reset, const std::function<void()>& f)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        reset();
        QElapsedTimer t;
        t.start();
        f();
        ms << t.nsecsElapsed() / 1e6;
    }
    return median(ms);
}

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

// The import's inserts alone: the same values, new IDs and one transaction, no workbook.
void insertsAlone(const Workbook::Cells& cells)
{
    QStringList columns = {"Customer_Name", "Customer_JC", "Customer_Address", "Office_Tel", "Office_Fax", "Office_Zip",
                           "Office_Person", "KHh", "Zh", "Swdjh", "Office_Email", "Web_Url",
                           "AddRen", "AddTime", "FjFlag", "Customer_Kind", "Customer_Province"};
    Db::Transaction tx;
    for (int i = 1; i < cells.size(); ++i) {
        QVariantList values;
        for (const QString& v : cells.at(i)) values << v;
        values << UserCode << QDateTime::currentDateTime() << NewGuidText() << CustomerImport::CustomerKindImported << QString();
        Db::insertWithNewID(QStringLiteral("T_Customer"), columns, values);
    }
    tx.commit();
}

bool benchBackend(bool network, const QString& folder, const QList<int>& sizes, int runs)
{
    QString error;
    if (!OpenConnection(QString(), network, folder, network ? qEnvironmentVariable("TKW_TEST_PG") : QString(),
                        qEnvironmentVariable("TKW_TEST_PG_USER", QStringLiteral("tkw")),
                        qEnvironmentVariable("TKW_TEST_PG_PASSWORD"), &error, true)) {
        QTextStream(stderr) << "cannot open the database: " << error << "\n";
        return false;
    }
    const QString backend = network ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    try {
        // Each timed run starts from a new database: rows deleted by an earlier run would
        // leave dead entries behind on PostgreSQL that no real import meets.
        auto empty = [] {
            Db::dropSchema();
            Db::createSchema(NewLoginToken().left(12));
            SetSession(ReadUserRow(QStringLiteral("Admin")), QString());
        };
        empty();
        for (int size : sizes) {
            for (const char* ext : {"xls", "xlsx"}) {
                const QString path = QStringLiteral("%1/rows%2.%3").arg(folder).arg(size).arg(ext);
                int imported = 0;
                const double total = timeIt(runs, empty, [&] { imported = CustomerImport::importWorkbook(path); });
                Workbook::Cells cells;
                const double read = timeIt(runs, [] {}, [&] { cells = Workbook::readActiveSheet(path, CustomerImport::Columns); });
                const double inserts = timeIt(runs, empty, [&] { insertsAlone(cells); });
                out() << backend << ", " << size << " rows from ." << ext << ": import " << QString::number(total, 'f', 1)
                      << " ms = " << QString::number(imported / (total / 1000.0), 'f', 0) << " rows/s (" << imported
                      << " stored); workbook read alone " << QString::number(read, 'f', 1) << " ms; inserts alone "
                      << QString::number(inserts, 'f', 1) << " ms = " << QString::number(size / (inserts / 1000.0), 'f', 0)
                      << " rows/s (median of " << runs << " runs)\n";
                out().flush();
            }
        }
        Db::dropSchema();
    } catch (const std::exception& e) {
        QTextStream(stderr) << backend << ": " << QString::fromUtf8(e.what()) << "\n";
        return false;
    }
    const QString name = QSqlDatabase::database().connectionName();
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(name);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Timed runs (3)."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption sizesOpt(QStringLiteral("sizes"), QStringLiteral("Rows per workbook (1000,10000)."), QStringLiteral("N,N"),
                                      QStringLiteral("1000,10000"));
    p.addOptions({runsOpt, sizesOpt});
    p.process(app);
    const int runs = qMax(1, p.value(runsOpt).toInt());
    QList<int> sizes;
    for (const QString& s : p.value(sizesOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) sizes << qMax(1, s.toInt());

    const QString base = qEnvironmentVariable("TKW_HOME", QDir::tempPath());
    QDir().mkpath(base);
    QTemporaryDir folder(base + QStringLiteral("/bench_import-XXXXXX"));
    if (!folder.isValid()) {
        QTextStream(stderr) << "cannot make a folder below " << base << "\n";
        return 1;
    }
    qputenv("TKW_HOME", folder.path().toLocal8Bit());
    Msg::setResponder([](const Msg::Request&) { return Msg::Reply{}; });
    for (int size : sizes)
        if (!makeWorkbooks(folder.path(), size)) return 1;

    bool ok = benchBackend(false, folder.path(), sizes, runs);
    if (qEnvironmentVariableIsSet("TKW_TEST_PG")) ok = benchBackend(true, folder.path(), sizes, runs) && ok;
    else out() << "PostgreSQL: not measured (TKW_TEST_PG names no server)\n";
    return ok ? 0 : 1;
}
