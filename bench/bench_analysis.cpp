// The money totals per user and the payment-plan analysis list, each beside the time of
// its own SQL alone (run and read through, no grid), on SQLite or (with --pg) PostgreSQL.
//   QT_QPA_PLATFORM=offscreen bench_analysis [--pg host:port --user U --password P]
//       [--users 20] [--contracts 10000,100000] [--runs 3]
// The signed-in user sees every generated account, so every generated row is in the lists.
// With --home DIR (a folder made by bench_gen; add --pg … for its PostgreSQL database) the
// four analysis lists (plan, settlement, change, execution) of that database are timed,
// opened as the program opens it:
//   QT_QPA_PLATFORM=offscreen bench_analysis --home DIR [--pg host:port --user U --password P] [--runs 5]
#include "Analysis.h"
#include "BenchUtil.h"
#include "DataGen.h"
#include "Db.h"
#include "ListGrid.h"
#include "Passwords.h"
#include "Session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Bench;

namespace {

// Runs the statements and reads every value of every row, as a loader would.
void sqlAlone(const QList<SqlFilter>& statements)
{
    // Each statement runs forward-only, and every column of every row is read, so the time covers
    // fetching and converting the values, not just starting the query.
    for (const SqlFilter& s : statements) {
        QSqlQuery q = Db::exec(s.clause, s.values);
        q.setForwardOnly(true);
        // The column count is taken once per statement, from the result record, before any row is
        // read.
        const int cols = q.record().count();
        while (q.next())
            for (int c = 0; c < cols; ++c) (void)q.value(c);
    }
}

// Example: 12.345 becomes "     12.3 ms": one decimal, right-aligned in nine characters, so the
// printed figures line up.
QString ms(double v) { return QString::number(v, 'f', 1).rightJustified(9) + QStringLiteral(" ms"); }

// Every row of each analysis list of a generated program folder, beside its SQL alone.
int listsOfFolder(const Server& server, const QString& folder, int runs)
{
    const QString conn = QString::fromLatin1(QSqlDatabase::defaultConnection);
    // If the folder's database cannot be opened, 1 is returned as the process exit code.
    if (!server.open(conn, folder, false)) return 1;
    out() << server.describe() << ", " << folder << ": "
          << Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Pact")).toLongLong() << " contracts\n";
    signInAdminSeeingAll();
    // The names are padded to one width so the printed lines align.
    const struct { Analysis::List list; const char* name; } lists[] = {
        {Analysis::List::Plan, "plan list      "}, {Analysis::List::Fact, "settlement list"},
        {Analysis::List::Vary, "change list    "}, {Analysis::List::Exec, "execution list "}};
    // The grid, status label and totals label are reused for every list. grid.dataRows() after
    // each timing reports the rows of the last fill.
    ListGrid grid;
    QLabel status, totals;
    PageView view;
    view.status = &status;
    view.totals = &totals;
    // "1=1" filters nothing, so each list holds every row.
    const SqlFilter all(QStringLiteral("1=1"));
    try {
        for (const auto& l : lists) {
            // The loader and its SQL alone get the same filter and run count, so the two figures
            // measure the same work.
            const double loader = timeWarm(runs, [&] { Analysis::fill(l.list, &grid, all, view); });
            const double sql = timeWarm(runs, [&] { sqlAlone({Analysis::listStatement(l.list, all)}); });
            out() << "  " << l.name << " (" << grid.dataRows() << " rows): loader " << ms1(loader) << " ms; "
                  << besideSql(loader, sql, runs) << "; goal <= 2x\n";
            out().flush();
        }
    } catch (const DbError& e) {
        QTextStream(stderr) << "failed: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const ServerOptions serverOpts;
    const QCommandLineOption usersOpt(QStringLiteral("users"), QStringLiteral("Generated users (20)."), QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption pactOpt(QStringLiteral("contracts"), QStringLiteral("Contract counts (10000,100000)."),
                                     QStringLiteral("N,N"), QStringLiteral("10000,100000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Runs per figure, median shown (3)."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("A program folder made by bench_gen."), QStringLiteral("DIR"));
    // The server options are added next to the benchmark's own four.
    p.addOptions(serverOpts.list() + QList<QCommandLineOption>{usersOpt, pactOpt, runsOpt, homeOpt});
    p.process(app);
    const Server server = serverOpts.read(p);
    // At least one run, even for --runs 0 or a non-number, since toInt gives 0 for both.
    const int runs = qMax(1, p.value(runsOpt).toInt());
    // --home skips generation, so only the server options and --runs apply in that mode.
    if (p.isSet(homeOpt)) return listsOfFolder(server, p.value(homeOpt), runs);

    // The temporary folder holds this run's sys.ini and is removed when home goes out of scope at
    // the end of main.
    QTemporaryDir home;
    server.writeIni(home.path() + QStringLiteral("/sys.ini"));
    const QString conn = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (!server.open(conn, home.path())) return 1;
    out() << "Backend: " << server.backend() << "; median of " << runs << " runs\n";

    const SqlFilter all(QStringLiteral("1=1"));
    // Both ranges cover one calendar year, one on plan dates and one on settlement dates, with the
    // two values bound to the two placeholders.
    const SqlFilter planRange(QStringLiteral("Plan_DateTime BETWEEN ? AND ?"), {QDate(2025, 1, 1), QDate(2025, 12, 31)});
    const SqlFilter factRange(QStringLiteral("Balance_DateTime BETWEEN ? AND ?"), {QDate(2025, 1, 1), QDate(2025, 12, 31)});
    // Each count in --contracts gives one pass, with its own schema and generated data.
    for (int contracts : numberList(p.value(pactOpt), 0)) {
        GenPlan plan;
        plan.users = qMax(1, p.value(usersOpt).toInt());
        plan.contracts = contracts;
        // One customer per ten contracts, but at least one. Example: 10000 contracts give 1000
        // customers, and 5 contracts give 1.
        plan.customers = qMax(1, plan.contracts / 10);
        plan.subRecordsPerContract = 1;
        plan.seed = 2026;
        // The generated accounts share a random password: the first 12 characters of a new login
        // token.
        plan.password = NewLoginToken().left(12);
        try {
            freshSchema(conn);
            QElapsedTimer t;
            // The timer starts after freshSchema, so the printed generation time covers only
            // Generate.
            t.start();
            Generate(plan, conn);
            out() << "\n" << plan.users << " users, " << plan.contracts << " contracts, "
                  << Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_PactBalancePlan")).toInt() << " plans, "
                  << Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_PactBalanceFact")).toInt() << " settlements (generated in "
                  << t.elapsed() << " ms)\n";

            UserCode = QStringLiteral("Admin");
            // VisibleUsers is rebuilt from T_User on every pass, since each pass generates its own
            // accounts.
            VisibleUsers.clear();
            QSqlQuery q = Db::exec(QStringLiteral("SELECT Zh FROM T_User ORDER BY ID"));
            while (q.next()) VisibleUsers << q.value(0).toString();

            ListGrid grid;
            QLabel status;
            // Each run starts from the same empty grid of nine columns and two fixed rows, so
            // every timing does a full fill from scratch.
            auto totals = [&](const SqlFilter& planWhere, const SqlFilter& factWhere) {
                grid.clear();
                grid.setCols(9);
                grid.setRows(2);
                grid.setFixedRows(2);
                Analysis::fillAmountByUser(&grid, planWhere, factWhere, &status);
            };
            const double tAll = timeRuns(runs, [&] { totals(all, all); });
            const double sAll = timeRuns(runs, [&] { sqlAlone(Analysis::amountByUserStatements(all, all)); });
            out() << "  totals per user, all dates      : loader " << ms(tAll) << ", its SQL alone " << ms(sAll)
                  << "  (" << grid.dataRows() << " rows)\n";
            const double tRange = timeRuns(runs, [&] { totals(planRange, factRange); });
            const double sRange = timeRuns(runs, [&] { sqlAlone(Analysis::amountByUserStatements(planRange, factRange)); });
            out() << "  totals per user, one year       : loader " << ms(tRange) << ", its SQL alone " << ms(sRange) << "\n";

            PageView view;
            // Only the status label is attached to the view here.
            view.status = &status;
            const double tPlan = timeRuns(runs, [&] { Analysis::fill(Analysis::List::Plan, &grid, all, view); });
            const double sPlan = timeRuns(runs, [&] { sqlAlone({Analysis::listStatement(Analysis::List::Plan, all)}); });
            out() << "  plan analysis list, all rows    : loader " << ms(tPlan) << ", its SQL alone " << ms(sPlan)
                  << "  (" << grid.dataRows() << " rows)\n";
            const double tPlanR = timeRuns(runs, [&] { Analysis::fill(Analysis::List::Plan, &grid, planRange, view); });
            const double sPlanR = timeRuns(runs, [&] { sqlAlone({Analysis::listStatement(Analysis::List::Plan, planRange)}); });
            out() << "  plan analysis list, one year    : loader " << ms(tPlanR) << ", its SQL alone " << ms(sPlanR)
                  << "  (" << grid.dataRows() << " rows)\n";
            out().flush();
        } catch (const DbError& e) {
            QTextStream(stderr) << "failed: " << e.message() << "\n";
            return 1;
        }
    }
    // Every pass finished without a database error.
    return 0;
}
