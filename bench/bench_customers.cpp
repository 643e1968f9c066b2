// The customer list's load time beside the time of its own SQL alone, on SQLite and, when
// TKW_TEST_PG names a server (with TKW_TEST_PG_USER and TKW_TEST_PG_PASSWORD), on PostgreSQL.
//   QT_QPA_PLATFORM=offscreen bench_customers [--runs N] [--sizes 2000,20000]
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
    });
}

}

int main(int argc, char** argv)
{
    return sizedBenchMain(argc, argv, QStringLiteral("bench_customers"), QStringLiteral("5"), QStringLiteral("Customer counts"),
                          QStringLiteral("2000,20000"), benchBackend);
}
