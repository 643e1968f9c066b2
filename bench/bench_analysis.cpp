// The money totals per user and the payment-plan analysis list, each beside the time of
// its own SQL alone (run and read through, no grid), on SQLite or (with --pg) PostgreSQL.
//   QT_QPA_PLATFORM=offscreen bench_analysis [--pg host:port --user U --password P]
//       [--users 20] [--contracts 10000,100000] [--runs 3]
// The signed-in user sees every generated account, so every generated row is in the lists.
#include "Analysis.h"
#include "DataGen.h"
#include "Db.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "Passwords.h"
#include "Session.h"

#include <QApplication>
#include <QCommandLineParser>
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

// Median of the runs, in milliseconds.
double median(int runs, const std::function<void()>& f)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return ms.at(ms.size() / 2);
}

// Runs the statements and reads every value of every row, as a loader would.
void sqlAlone(const QList<SqlFilter>& statements)
{
    for (const SqlFilter& s : statements) {
        QSqlQuery q = Db::exec(s.clause, s.values);
        q.setForwardOnly(true);
        const int cols = q.record().count();
        while (q.next())
            for (int c = 0; c < cols; ++c) (void)q.value(c);
    }
}

QString ms(double v) { return QString::number(v, 'f', 1).rightJustified(9) + QStringLiteral(" ms"); }

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption pg(QStringLiteral("pg"), QStringLiteral("PostgreSQL server (network mode)."), QStringLiteral("host:port"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("PostgreSQL login."), QStringLiteral("U"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("PostgreSQL password."), QStringLiteral("P"));
    const QCommandLineOption usersOpt(QStringLiteral("users"), QStringLiteral("Generated users (20)."), QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption pactOpt(QStringLiteral("contracts"), QStringLiteral("Contract counts (10000,100000)."),
                                     QStringLiteral("N,N"), QStringLiteral("10000,100000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Runs per figure, median shown (3)."), QStringLiteral("N"), QStringLiteral("3"));
    p.addOptions({pg, user, password, usersOpt, pactOpt, runsOpt});
    p.process(app);
    const bool network = p.isSet(pg);
    const int runs = qMax(1, p.value(runsOpt).toInt());

    QTemporaryDir home;
    WriteDatabaseIni(home.path() + QStringLiteral("/sys.ini"), network, p.value(pg), p.value(user), p.value(password));
    const QString conn = QString::fromLatin1(QSqlDatabase::defaultConnection);
    QString error;
    if (!OpenConnection(conn, network, home.path(), p.value(pg), p.value(user), p.value(password), &error, true)) {
        QTextStream(stderr) << "cannot open the database: " << error << "\n";
        return 1;
    }
    out() << "Backend: " << (network ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")) << "; median of " << runs
          << " runs\n";

    const SqlFilter all(QStringLiteral("1=1"));
    const SqlFilter planRange(QStringLiteral("Plan_DateTime BETWEEN ? AND ?"), {QDate(2025, 1, 1), QDate(2025, 12, 31)});
    const SqlFilter factRange(QStringLiteral("Balance_DateTime BETWEEN ? AND ?"), {QDate(2025, 1, 1), QDate(2025, 12, 31)});
    for (const QString& countText : p.value(pactOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        GenPlan plan;
        plan.users = qMax(1, p.value(usersOpt).toInt());
        plan.contracts = countText.toInt();
        plan.customers = qMax(1, plan.contracts / 10);
        plan.subRecordsPerContract = 1;
        plan.seed = 2026;
        plan.password = NewLoginToken().left(12);
        try {
            Db::dropSchema(conn);
            Db::createSchema(NewLoginToken().left(12), conn);
            QElapsedTimer t;
            t.start();
            Generate(plan, conn);
            out() << "\n" << plan.users << " users, " << plan.contracts << " contracts, "
                  << Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_PactBalancePlan")).toInt() << " plans, "
                  << Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_PactBalanceFact")).toInt() << " settlements (generated in "
                  << t.elapsed() << " ms)\n";

            UserCode = QStringLiteral("Admin");
            VisibleUsers.clear();
            QSqlQuery q = Db::exec(QStringLiteral("SELECT Zh FROM T_User ORDER BY ID"));
            while (q.next()) VisibleUsers << q.value(0).toString();

            ListGrid grid;
            QLabel status;
            auto totals = [&](const SqlFilter& planWhere, const SqlFilter& factWhere) {
                grid.clear();
                grid.setCols(9);
                grid.setRows(2);
                grid.setFixedRows(2);
                Analysis::fillAmountByUser(&grid, planWhere, factWhere, &status);
            };
            const double tAll = median(runs, [&] { totals(all, all); });
            const double sAll = median(runs, [&] { sqlAlone(Analysis::amountByUserStatements(all, all)); });
            out() << "  totals per user, all dates      : loader " << ms(tAll) << ", its SQL alone " << ms(sAll)
                  << "  (" << grid.dataRows() << " rows)\n";
            const double tRange = median(runs, [&] { totals(planRange, factRange); });
            const double sRange = median(runs, [&] { sqlAlone(Analysis::amountByUserStatements(planRange, factRange)); });
            out() << "  totals per user, one year       : loader " << ms(tRange) << ", its SQL alone " << ms(sRange) << "\n";

            PageView view;
            view.status = &status;
            const double tPlan = median(runs, [&] { Analysis::fill(Analysis::List::Plan, &grid, all, view); });
            const double sPlan = median(runs, [&] { sqlAlone({Analysis::listStatement(Analysis::List::Plan, all)}); });
            out() << "  plan analysis list, all rows    : loader " << ms(tPlan) << ", its SQL alone " << ms(sPlan)
                  << "  (" << grid.dataRows() << " rows)\n";
            const double tPlanR = median(runs, [&] { Analysis::fill(Analysis::List::Plan, &grid, planRange, view); });
            const double sPlanR = median(runs, [&] { sqlAlone({Analysis::listStatement(Analysis::List::Plan, planRange)}); });
            out() << "  plan analysis list, one year    : loader " << ms(tPlanR) << ", its SQL alone " << ms(sPlanR)
                  << "  (" << grid.dataRows() << " rows)\n";
            out().flush();
        } catch (const DbError& e) {
            QTextStream(stderr) << "failed: " << e.message() << "\n";
            return 1;
        }
    }
    return 0;
}
