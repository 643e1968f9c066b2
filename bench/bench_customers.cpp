// The customer list's load time beside the time of its own SQL alone, on SQLite and, when
// TKW_TEST_PG names a server (with TKW_TEST_PG_USER and TKW_TEST_PG_PASSWORD), on PostgreSQL.
//   QT_QPA_PLATFORM=offscreen bench_customers [--runs N] [--sizes 2000,20000] [--stale-rows N]
// With --stale-rows, on PostgreSQL, N customers of an account Admin does not see are added after
// the statistics were made, as by an import whose statistics were put off (the server's
// autovacuum kept off the table meanwhile), and the list is timed again with those statistics
// and once more after the put-off refresh has made them.
// The SQLite database is made in a fresh folder below TKW_HOME (or the system's temporary
// folder), so no existing program folder is touched.
#include "BenchUtil.h"
#include "CustomerList.h"
#include "CustomerStore.h"
#include "Db.h"
#include "ListGrid.h"
#include "PagingState.h"
#include "frmMain.h"

#include <QLabel>
#include <QTextStream>

using namespace Bench;

namespace {

// What the loader asks of the database, read whole: the owner names, the count and the page.
int sqlAlone()
{
    int cells = CustomerList::ownerNames().size();
    CustomerStore::Page page = CustomerStore::page(SqlFilter(), 1, 20000);
    while (page.rows.next())
        for (int c = 0; c < 17; ++c) cells += page.rows.value(c).isNull() ? 0 : 1;
    return cells;
}

int staleRows = 0;

// The list timed with statistics that miss `staleRows` customers, and after they were made.
void benchStaleStatistics(const QString& backend, int size, int runs)
{
    if (staleRows <= 0 || !SqlDialect::of(Db::connection()).isPostgres()) return;
    Db::analyze({QStringLiteral("T_Customer")});
    Db::exec(QStringLiteral("ALTER TABLE T_Customer SET (autovacuum_enabled = off)"));
    Db::exec(QStringLiteral("INSERT INTO T_Customer (ID, Customer_Name, AddRen, FjFlag, Customer_Kind) "
                            "SELECT m + g, '导入客户' || g, 'outsider', md5(g::text), 14 FROM generate_series(1, ?) g, "
                            "(SELECT MAX(ID) AS m FROM T_Customer) x"),
             {staleRows});
    auto timed = [&](const char* statistics) {
        const double loader = timeWarm(runs, [] {
            CustomerListPage = 1;
            CustomerList::FillCustomerGrid(SqlFilter());
        });
        const QVariant known = Db::scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = 't_customer'::regclass"));
        out() << backend << ", " << size << " customers seen beside " << staleRows << " others, statistics " << statistics << " ("
              << known.toLongLong() << " rows): FillCustomerGrid " << ms1(loader) << " ms\n";
        out().flush();
    };
    timed("stale");
    Db::analyzeIfGrown(QStringLiteral("T_Customer"));   // what the put-off refresh runs
    timed("refreshed");
    Db::exec(QStringLiteral("ALTER TABLE T_Customer RESET (autovacuum_enabled)"));
}

bool benchBackend(const QString& backend, const QList<int>& sizes, int runs)
{
    return eachOnFreshSchema(backend, sizes, [&](int size) {
        customersSeenByAdmin(size);
        frmMain* w = frmMain::instance();

        int rows = 0;
        const double loader = timeWarm(runs, [&] {
            CustomerListPage = 1;
            CustomerList::FillCustomerGrid(SqlFilter());
            rows = w->VS1->dataRows();
        });
        const double sql = timeWarm(runs, [] { sqlAlone(); });
        out() << backend << ", " << size << " customers: FillCustomerGrid " << ms1(loader) << " ms (" << rows
              << " rows shown, \"" << w->Label2->text() << "\"); " << besideSql(loader, sql, runs) << "\n";
        out().flush();
        benchStaleStatistics(backend, size, runs);
    });
}

}

int main(int argc, char** argv)
{
    // --stale-rows N is this benchmark's own: taken out before the common options are read.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--stale-rows") != 0) continue;
        staleRows = atoi(argv[i + 1]);
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    return sizedBenchMain(argc, argv, QStringLiteral("bench_customers"), QStringLiteral("5"), QStringLiteral("Customer counts"),
                          QStringLiteral("2000,20000"), benchBackend);
}
