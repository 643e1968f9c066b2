// The customer list's load time beside the time of its own SQL alone, on SQLite and, when
// TKW_TEST_PG names a server (with TKW_TEST_PG_USER and TKW_TEST_PG_PASSWORD), on PostgreSQL.
//   QT_QPA_PLATFORM=offscreen bench_customers [--runs N] [--sizes 2000,20000]
// The SQLite database is made in a fresh folder below TKW_HOME (or the system's temporary
// folder), so no existing program folder is touched.
#include "CustomerList.h"
#include "CustomerStore.h"
#include "DataGen.h"
#include "Db.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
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

// What the loader asks of the database, read whole: the owner names, the count and the page.
int sqlAlone()
{
    int cells = CustomerList::ownerNames().size();
    CustomerStore::Page page = CustomerStore::page(SqlFilter(), 1, 20000);
    while (page.rows.next())
        for (int c = 0; c < 17; ++c) cells += page.rows.value(c).isNull() ? 0 : 1;
    return cells;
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
    for (int size : sizes) {
        try {
            if (frmMain::isLoaded()) delete frmMain::instance();
            Db::dropSchema();
            Db::createSchema(NewLoginToken().left(12));
            GenPlan plan;
            plan.users = 50;
            plan.customers = size;
            plan.seed = 2026;
            plan.password = NewLoginToken().left(12);
            Generate(plan);

            // A manager who sees every account: the widest visible-accounts list.
            SetSession(ReadUserRow(QStringLiteral("Admin")), QString());
            VisibleUsers.clear();
            QSqlQuery q = Db::exec(QStringLiteral("SELECT zh FROM T_User ORDER BY ID DESC"));
            while (q.next()) VisibleUsers << q.value(0).toString();
            frmMain* w = frmMain::instance();

            int rows = 0;
            const double loader = timeIt(runs, [&] {
                CustomerListPage = 1;
                CustomerList::FillCustomerGrid(SqlFilter());
                rows = w->VS1->dataRows();
            });
            const double sql = timeIt(runs, [] { sqlAlone(); });
            out() << backend << ", " << size << " customers: FillCustomerGrid " << QString::number(loader, 'f', 1)
                  << " ms (" << rows << " rows shown, \"" << w->Label2->text() << "\"); its SQL alone "
                  << QString::number(sql, 'f', 1) << " ms; loader/SQL " << QString::number(sql > 0 ? loader / sql : 0, 'f', 2)
                  << "x (median of " << runs << " runs)\n";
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
    const QCommandLineOption sizesOpt(QStringLiteral("sizes"), QStringLiteral("Customer counts (2000,20000)."), QStringLiteral("N,N"),
                                      QStringLiteral("2000,20000"));
    p.addOptions({runsOpt, sizesOpt});
    p.process(app);
    const int runs = qMax(1, p.value(runsOpt).toInt());
    QList<int> sizes;
    for (const QString& s : p.value(sizesOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) sizes << qMax(1, s.toInt());

    const QString base = qEnvironmentVariable("TKW_HOME", QDir::tempPath());
    QDir().mkpath(base);
    QTemporaryDir folder(base + QStringLiteral("/bench_customers-XXXXXX"));
    if (!folder.isValid()) {
        QTextStream(stderr) << "cannot make a folder below " << base << "\n";
        return 1;
    }
    qputenv("TKW_HOME", folder.path().toLocal8Bit());
    Msg::setResponder([](const Msg::Request&) { return Msg::Reply{}; });

    bool ok = benchBackend(false, folder.path(), sizes, runs);
    if (qEnvironmentVariableIsSet("TKW_TEST_PG")) ok = benchBackend(true, folder.path(), sizes, runs) && ok;
    else out() << "PostgreSQL: not measured (TKW_TEST_PG names no server)\n";
    return ok ? 0 : 1;
}
