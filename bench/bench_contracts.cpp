// The contract list's page 1 and last page beside the time of the same page's SQL alone
// (totals with the count, page), on SQLite and, when TKW_TEST_PG names a server (with
// TKW_TEST_PG_USER and TKW_TEST_PG_PASSWORD), on PostgreSQL; with the plan each backend
// chooses for page 1.
//   QT_QPA_PLATFORM=offscreen bench_contracts [--runs N] [--sizes 10000,100000] [--customers N]
// The SQLite database is made in a fresh folder below TKW_HOME (or the system's temporary
// folder), so no existing program folder is touched.
#include "BenchUtil.h"
#include "DataGen.h"
#include "Db.h"
#include "ListGrid.h"
#include "PactList.h"
#include "PagingState.h"
#include "Passwords.h"
#include "Session.h"
#include "frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QTextStream>

using namespace Bench;

namespace {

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

bool benchBackend(const QString& backend, const QList<int>& sizes, int customers, int runs)
{
    return eachOnFreshSchema(backend, sizes, [&](int size) {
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
        signInAdminSeeingAll();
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
            const double loader = timeWarm(runs, [&] {
                PactListPage = page;
                FillPactGrid(where, w->VS1);
                rows = w->VS1->dataRows();
            });
            const double sql = timeWarm(runs, [&] { sqlAlone(where, page); });
            out() << backend << ", " << size << " contracts, page " << page << ": FillPactGrid " << ms1(loader)
                  << " ms (" << rows << " rows, \"" << w->Label2->text() << "\" \"" << w->Label21->text() << "\"); "
                  << besideSql(loader, sql, runs) << "\n";
            out().flush();
        }
        printPlan(backend, where);
        out().flush();
    });
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption runsOpt = runsOption(QStringLiteral("5"));
    const QCommandLineOption sizesOpt = sizesOption(QStringLiteral("Contract counts"), QStringLiteral("10000,100000"));
    const QCommandLineOption customersOpt(QStringLiteral("customers"), QStringLiteral("Customers (20000)."),
                                          QStringLiteral("N"), QStringLiteral("20000"));
    p.addOptions({runsOpt, sizesOpt, customersOpt});
    p.process(app);
    const int runs = qMax(1, p.value(runsOpt).toInt());
    const int customers = qMax(1, p.value(customersOpt).toInt());
    const QList<int> sizes = numberList(p.value(sizesOpt));

    const Home folder(QStringLiteral("bench_contracts"));
    if (!folder.isValid()) return 1;
    return runOnTestBackends(folder.path(),
                             [&](const QString& backend) { return benchBackend(backend, sizes, customers, runs); });
}
