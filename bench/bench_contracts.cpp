// The contract list's page 1 and last page beside the time of the same page's SQL alone
// (totals with the count, page), on SQLite and, when TKW_TEST_PG names a server (with
// TKW_TEST_PG_USER and TKW_TEST_PG_PASSWORD), on PostgreSQL; with the plan each backend
// chooses for page 1.
//   QT_QPA_PLATFORM=offscreen bench_contracts [--runs N] [--sizes 10000,100000] [--customers N]
// The SQLite database is made in a fresh folder below TKW_HOME (or the system's temporary
// folder), so no existing program folder is touched.
#include "DataGen.h"
#include "Db.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PactList.h"
#include "PagingState.h"
#include "Passwords.h"
#include "Session.h"
#include "frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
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

// Median milliseconds of runs of the function, after one run that warms the caches.
double timeIt(int runs, const std::function<void()>& f)
{
    f();
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms << t.nsecsElapsed() / 1e6;
    }
    return median(ms);
}

// The contract library's condition, as its view sets it.
SqlFilter libraryFilter()
{
    const SqlDialect d = SqlDialect::of(Db::connection());
    return SqlFilter(QStringLiteral("Pact_Kind IN (select PactKind_ID from T_PactKindUser where %1)")
                         .arg(d.equalsNoCase(QStringLiteral("user_zh"))),
                     {UserCode}) &&
           VisibleUsersFilter(QStringLiteral("Pact_AddRen"));
}

// The page's statements alone, every value read.
int sqlAlone(const SqlFilter& where, int page)
{
    const PactPageSql sql = PactListSql(where);
    const SqlDialect d = SqlDialect::of(Db::connection());
    int cells = 0;
    QSqlQuery t = Db::exec(sql.totals, sql.where.values);
    while (t.next()) cells += t.value(1).toInt() > 0 ? 1 : 0;
    QSqlQuery q = Db::exec(sql.page + d.limit(PactPageSize, (page - 1) * PactPageSize), sql.where.values);
    while (q.next())
        for (int c = 0; c < 19; ++c) cells += q.value(c).isNull() ? 0 : 1;
    return cells;
}

void printPlan(const QString& backend, const SqlFilter& where)
{
    const PactPageSql sql = PactListSql(where);
    const SqlDialect d = SqlDialect::of(Db::connection());
    const QString explain = d.isPostgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ");
    auto show = [&](const QString& what, QString statement) {
        out() << "  " << backend << " plan of the " << what << ":\n";
        QVariantList values = sql.where.values;
        if (d.isPostgres()) {
            // PostgreSQL cannot prepare an EXPLAIN: the benchmark's own generated values go in
            // as literals written by the driver.
            for (const QVariant& v : values) {
                QSqlField f(QString(), v.metaType());
                f.setValue(v);
                statement.replace(statement.indexOf(QLatin1Char('?')), 1, Db::connection().driver()->formatValue(f));
            }
            values.clear();
        }
        QSqlQuery q = Db::exec(explain + statement, values);
        const int col = d.isPostgres() ? 0 : q.record().count() - 1;
        while (q.next()) out() << "    " << q.value(col).toString() << "\n";
    };
    show(QStringLiteral("page 1"), sql.page + d.limit(PactPageSize, 0));
    show(QStringLiteral("totals and count"), sql.totals);
}

bool benchBackend(bool network, const QString& folder, const QList<int>& sizes, int customers, int runs)
{
    QString error;
    if (!OpenConnection(QString(), network, folder, network ? qEnvironmentVariable("TKW_TEST_PG") : QString(),
                        qEnvironmentVariable("TKW_TEST_PG_USER", QStringLiteral("tkw")),
                        qEnvironmentVariable("TKW_TEST_PG_PASSWORD"), &error, true)) {
        QTextStream(stderr) << "cannot open the database: " << error << "\n";
        return false;
    }
    const QString backend = network ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    for (int size : sizes) {
        try {
            if (frmMain::isLoaded()) delete frmMain::instance();
            Db::dropSchema();
            Db::createSchema(NewLoginToken().left(12));
            GenPlan plan;
            plan.users = 50;
            plan.customers = customers;
            plan.contracts = size;
            plan.subRecordsPerContract = 1;
            plan.seed = 2026;
            plan.password = NewLoginToken().left(12);
            QElapsedTimer gen;
            gen.start();
            Generate(plan);
            out() << backend << ": generated " << size << " contracts, " << customers << " customers and a record of each "
                  << "sub-record kind per contract in " << QString::number(gen.elapsed() / 1000.0, 'f', 1) << " s\n";

            // A manager who sees every account and holds every kind: the whole library.
            SetSession(ReadUserRow(QStringLiteral("Admin")), QString());
            VisibleUsers.clear();
            QSqlQuery q = Db::exec(QStringLiteral("SELECT zh FROM T_User ORDER BY ID DESC"));
            while (q.next()) VisibleUsers << q.value(0).toString();
            Db::exec(QStringLiteral("INSERT INTO T_PactKindUser (ID, PactKind_ID, User_ZH) "
                                    "SELECT ID + 100000, ID, 'Admin' FROM T_PactKind"));
            for (const char* table : {"T_Pact", "T_Customer", "T_PactKindUser", "T_User", "T_DataDictionary"})
                Db::exec(QStringLiteral("ANALYZE %1").arg(QLatin1String(table)));
            frmMain* w = frmMain::instance();
            const SqlFilter where = libraryFilter();

            const int total = Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Pact")).toInt();
            const int last = (total + PactPageSize - 1) / PactPageSize;
            for (int page : {1, last}) {
                int rows = 0;
                const double loader = timeIt(runs, [&] {
                    PactListPage = page;
                    FillPactGrid(where, w->VS1);
                    rows = w->VS1->dataRows();
                });
                const double sql = timeIt(runs, [&] { sqlAlone(where, page); });
                out() << backend << ", " << size << " contracts, page " << page << ": FillPactGrid "
                      << QString::number(loader, 'f', 1) << " ms (" << rows << " rows, \"" << w->Label2->text() << "\" \""
                      << w->Label21->text() << "\"); its SQL alone " << QString::number(sql, 'f', 1)
                      << " ms; loader/SQL " << QString::number(sql > 0 ? loader / sql : 0, 'f', 2) << "x (median of "
                      << runs << " runs)\n";
                out().flush();
            }
            printPlan(backend, where);
            out().flush();
        } catch (const DbError& e) {
            QTextStream(stderr) << backend << ": " << e.message() << "\n";
            return false;
        }
    }
    if (frmMain::isLoaded()) delete frmMain::instance();
    Db::dropSchema();
    const QString name = QSqlDatabase::database().connectionName();
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(name);
    return true;
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Timed runs (5)."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption sizesOpt(QStringLiteral("sizes"), QStringLiteral("Contract counts (10000,100000)."),
                                      QStringLiteral("N,N"), QStringLiteral("10000,100000"));
    const QCommandLineOption customersOpt(QStringLiteral("customers"), QStringLiteral("Customers (20000)."),
                                          QStringLiteral("N"), QStringLiteral("20000"));
    p.addOptions({runsOpt, sizesOpt, customersOpt});
    p.process(app);
    const int runs = qMax(1, p.value(runsOpt).toInt());
    const int customers = qMax(1, p.value(customersOpt).toInt());
    QList<int> sizes;
    for (const QString& s : p.value(sizesOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) sizes << qMax(1, s.toInt());

    const QString base = qEnvironmentVariable("TKW_HOME", QDir::tempPath());
    QDir().mkpath(base);
    QTemporaryDir folder(base + QStringLiteral("/bench_contracts-XXXXXX"));
    if (!folder.isValid()) {
        QTextStream(stderr) << "cannot make a folder below " << base << "\n";
        return 1;
    }
    qputenv("TKW_HOME", folder.path().toLocal8Bit());
    Msg::setResponder([](const Msg::Request&) { return Msg::Reply{}; });

    bool ok = benchBackend(false, folder.path(), sizes, customers, runs);
    if (qEnvironmentVariableIsSet("TKW_TEST_PG")) ok = benchBackend(true, folder.path(), sizes, customers, runs) && ok;
    else out() << "PostgreSQL: not measured (TKW_TEST_PG names no server)\n";
    return ok ? 0 : 1;
}
