// The contract pages (first, middle and last; a manager and one account), the money totals
// per user (one account and a manager) and today's business reminders (a manager), each
// beside the time of its own SQL alone, with the ratio and the goal, on program folders
// made by bench_gen (the embedded file or a PostgreSQL server, as the folder's sys.ini says).
// The totals' SQL alone runs their four sums side by side on the warm read connections, as
// the loader does; the same statements one after another on the program's connection follow.
//   QT_QPA_PLATFORM=offscreen bench_contracts --home DIR[,DIR...] [--runs N] [--account ACCOUNT]
// The database is opened as the program opens it (and so gets what the program does on
// opening, nothing more). The manager is Admin, given every account to manage and every
// contract kind as an administrator would give them; the one account is an ordinary user.
#include "Analysis.h"
#include "BenchUtil.h"
#include "ContactRecords.h"
#include "Db.h"
#include "DbReaders.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PactList.h"
#include "PagingState.h"
#include "SearchRules.h"
#include "Session.h"
#include "frmYwTx.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlRecord>
#include <QTabWidget>
#include <ctime>

using namespace Bench;

namespace {

struct Goal {
    double ms100k, ms1m;   // the goal at 100,000 and at 1,000,000 contracts
    double ms1mServer = 0; // at 1,000,000 on PostgreSQL, when it differs
};

// Reads every value of every row, as a loader would.
int readAll(const QString& sql, const QVariantList& values, const QString& connectionName = QString())
{
    QSqlQuery q = Db::exec(sql, values, connectionName);
    int cells = 0;
    const int cols = q.record().count();
    while (q.next())
        for (int c = 0; c < cols; ++c) cells += q.value(c).isNull() ? 0 : 1;
    return cells;
}

// CPU time of this process: on a busy machine it shows what the embedded database itself
// costs, apart from waiting for a processor.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class Run {
public:
    Run(const QString& backend, qint64 contracts, int runs) : m_backend(backend), m_contracts(contracts), m_runs(runs) {}

    void line(const QString& screen, const std::function<QString()>& loader, const std::function<void()>& sqlAlone,
              const Goal& goal)
    {
        QString shows;
        QList<double> cpu;
        const double l = timeWarm(m_runs, [&] {
            const double c0 = cpuMs();
            shows = loader();
            cpu << cpuMs() - c0;
        });
        cpu.removeFirst();   // the warming run
        const double s = timeWarm(m_runs, sqlAlone);
        const double target = m_contracts <= 300000                              ? goal.ms100k
                              : m_backend == QLatin1String("PostgreSQL") && goal.ms1mServer > 0 ? goal.ms1mServer
                                                                                                 : goal.ms1m;
        out() << m_backend << ", " << m_contracts << " contracts, " << screen << ": " << ms1(l) << " ms (" << shows << "); "
              << besideSql(l, s, m_runs) << "; goal < " << target << " ms: " << (l < target ? "met" : "NOT met")
              << "; this process's CPU " << ms1(median(cpu)) << " ms; " << machineLoad() << "\n";
        out().flush();
    }

private:
    QString m_backend;
    qint64 m_contracts;
    int m_runs;
};

// Admin manages every account and holds every contract kind, as the rights dialogs store them.
void makeAdminSeeAll()
{
    Db::Transaction tx;
    Db::exec(QStringLiteral("INSERT INTO T_UserManager (ID, User_ZH, Xs_UserZH) SELECT u.ID + 1000000, 'Admin', u.Zh FROM T_User u"
                            " WHERE lower(u.Zh) <> 'admin' AND NOT EXISTS (SELECT 1 FROM T_UserManager m"
                            " WHERE lower(m.User_ZH) = 'admin' AND m.Xs_UserZH = u.Zh)"));
    Db::exec(QStringLiteral("INSERT INTO T_PactKindUser (ID, PactKind_ID, User_ZH) SELECT k.ID + 1000000, k.ID, 'Admin' FROM T_PactKind k"
                            " WHERE NOT EXISTS (SELECT 1 FROM T_PactKindUser g WHERE lower(g.User_ZH) = 'admin' AND g.PactKind_ID = k.ID)"));
    tx.commit();
}

// The session of an account as sign-in makes it.
void signIn(const QString& account)
{
    SetSession(ReadUserRow(account), QString());
    VisibleUsers = BuildVisibleUsers(account);
}

// The contract library view's condition, as selecting its node sets it.
SqlFilter libraryFilter()
{
    return GrantedKindsFilter(QStringLiteral("Pact_Kind")) && VisibleUsersFilter(QStringLiteral("Pact_AddRen"));
}

QString pactPageSqlAlone(const SqlFilter& where, int page)
{
    const PactPageSql sql = PactListSql(where);
    QSqlQuery t = Db::exec(sql.totals, sql.where.values);
    qint64 count = 0;
    while (t.next()) count += t.value(1).toLongLong();
    if (count == 0) return {};
    const qint64 pages = (count + PactPageSize - 1) / PactPageSize;
    const PactPageRead read = PactPageReadFor(int(qMin<qint64>(page, pages)), count);
    readAll(PactPageStatement(sql, read, SqlDialect::of(Db::connection())), sql.where.values);
    return {};
}

void printPlan(const QString& backend, const QString& what, const QString& statement, const QVariantList& values)
{
    out() << "  " << backend << " plan of " << what << ":\n";
    for (const QString& line : queryPlan(statement, values)) out() << "    " << line << "\n";
}

bool benchFolder(const QString& folder, int runs, const QString& account)
{
    qputenv("TKW_HOME", folder.toLocal8Bit());
    QElapsedTimer open;
    open.start();
    if (!OpenDatabase()) {
        QTextStream(stderr) << folder << ": the database does not open\n";
        return false;
    }
    const double openMs = open.nsecsElapsed() / 1e6;
    const QString backend = SqlDialect::of(Db::connection()).isPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    bool ok = true;
    try {
        const qint64 contracts = Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Pact")).toLongLong();
        out() << backend << ", " << contracts << " contracts (" << folder << "): opening as the program does "
              << ms1(openMs) << " ms\n";
        makeAdminSeeAll();
        Run run(backend, contracts, runs);
        ListGrid grid;
        QLabel status, totals;

        auto contractPages = [&](const QString& who, const QList<int>& pages, const Goal& goal) {
            const SqlFilter where = libraryFilter();
            for (int page : pages) {
                int p = page;
                run.line(QStringLiteral("contract page %1, %2").arg(page < 0 ? QStringLiteral("last") : QString::number(page), who),
                         [&] {
                             p = page < 0 ? 1 << 30 : page;
                             PageView view{&p, &status, &totals};
                             FillPactGrid(where, &grid, view);
                             return QStringLiteral("page %1, %2 rows, \"%3\" \"%4\"").arg(p).arg(grid.dataRows()).arg(status.text(), totals.text());
                         },
                         [&] { pactPageSqlAlone(where, page < 0 ? 1 << 30 : page); }, goal);
            }
        };

        signIn(QStringLiteral("Admin"));
        const qint64 seen = Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Pact INNER JOIN T_Customer ON T_Customer.ID = T_Pact.CustomerID")).toLongLong();
        const int middle = int((seen + PactPageSize - 1) / PactPageSize / 2);
        contractPages(QStringLiteral("manager"), {1, middle, -1}, {300, 2000, 1000});
        {
            const PactPageSql sql = PactListSql(libraryFilter());
            printPlan(backend, QStringLiteral("the totals and count, manager"), sql.totals, sql.where.values);
            printPlan(backend, QStringLiteral("page 1, manager"),
                      PactPageStatement(sql, PactPageReadFor(1, 1 << 30), SqlDialect::of(Db::connection())), sql.where.values);
        }

        auto totalsByUser = [&](const QString& who, const Goal& goal) {
            const SqlFilter all(QStringLiteral("1=1"));
            run.line(QStringLiteral("per-user totals, %1").arg(who),
                     [&] {
                         grid.clear();
                         grid.setCols(9);
                         grid.setRows(2);
                         Analysis::fillAmountByUser(&grid, all, all, &status);
                         return QStringLiteral("%1 rows, total row %2 %3 %4").arg(grid.rows()).arg(grid.textMatrix(grid.rows() - 1, 3),
                                                                                       grid.textMatrix(grid.rows() - 1, 4),
                                                                                       grid.textMatrix(grid.rows() - 1, 6));
                     },
                     [&] {
                         // The accounts on the program's connection, the four sums side by side
                         // on the read connections, warm as the loader finds them.
                         const QList<SqlFilter> st = Analysis::amountByUserStatements(all, all);
                         readAll(st[0].clause, st[0].values);
                         std::vector<Db::ReadJob> sums;
                         for (qsizetype i = 1; i < st.size(); ++i)
                             sums.push_back([&, i](const QString& reader) { readAll(st[i].clause, st[i].values, reader); });
                         Db::readApart(sums);
                     },
                     goal);
            const double inTurn = timeWarm(runs, [&] {
                for (const SqlFilter& s : Analysis::amountByUserStatements(all, all)) readAll(s.clause, s.values);
            });
            out() << "  the same statements one after another on the program's connection: " << ms1(inTurn) << " ms; "
                  << machineLoad() << "\n";
            out().flush();
        };
        totalsByUser(QStringLiteral("manager"), {500, 3000});
        {
            const QList<SqlFilter> st = Analysis::amountByUserStatements(SqlFilter(QStringLiteral("1=1")), SqlFilter(QStringLiteral("1=1")));
            printPlan(backend, QStringLiteral("planned receipts per user, manager"), st[1].clause, st[1].values);
        }

        // Today's reminders: the window's load fills its three lists.
        const QDate today = QDate::currentDate();
        run.line(QStringLiteral("today's reminders, manager"),
                 [&] {
                     frmYwTx w;
                     return QStringLiteral("%1 | %2 | %3").arg(w.SSTab1->tabText(0), w.SSTab1->tabText(1), w.SSTab1->tabText(2));
                 },
                 [&] {
                     const SqlFilter plans = Analysis::listStatement(Analysis::List::Plan,
                                                                     SearchRules::reminderPlanFilter(false, today, today, today));
                     readAll(plans.clause, plans.values);
                     pactPageSqlAlone(SearchRules::reminderContractFilter(false, today, today, today), 1);
                     QVariantList values;
                     const QString contacts = ContactRecords::pageSql(SearchRules::reminderContactFilter(false, today, today, today), 0, &values);
                     readAll(contacts, values);
                 },
                 {50, 300});
        {
            const SqlFilter plans = Analysis::listStatement(Analysis::List::Plan, SearchRules::reminderPlanFilter(false, today, today, today));
            printPlan(backend, QStringLiteral("today's plan reminders"), plans.clause, plans.values);
        }

        signIn(account);
        {
            const PactPageSql sql = PactListSql(libraryFilter());
            QSqlQuery t = Db::exec(sql.totals, sql.where.values);
            qint64 own = 0;
            while (t.next()) own += t.value(1).toLongLong();
            const int ownMiddle = int(qMax<qint64>(1, (own + PactPageSize - 1) / PactPageSize / 2));
            contractPages(QStringLiteral("one account (%1)").arg(account), {1, ownMiddle, -1}, {20, 50});
            printPlan(backend, QStringLiteral("middle page %1, one account").arg(ownMiddle),
                      PactPageStatement(sql, PactPageReadFor(ownMiddle, own), SqlDialect::of(Db::connection())), sql.where.values);
        }
        totalsByUser(QStringLiteral("one account (%1)").arg(account), {50, 100, 300});
    } catch (const DbError& e) {
        QTextStream(stderr) << backend << ": " << e.message() << "\n";
        ok = false;
    }
    closeConnection(QString::fromLatin1(QSqlDatabase::defaultConnection));
    return ok;
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption runsOpt = runsOption(QStringLiteral("5"));
    const QCommandLineOption homeOpt(QStringLiteral("home"), QStringLiteral("Program folders made by bench_gen."), QStringLiteral("DIR,DIR"));
    const QCommandLineOption accountOpt(QStringLiteral("account"), QStringLiteral("The one account (user050)."), QStringLiteral("ACCOUNT"),
                                        QStringLiteral("user050"));
    p.addOptions({runsOpt, homeOpt, accountOpt});
    p.process(app);
    if (!p.isSet(homeOpt)) {
        QTextStream(stderr) << "--home DIR is required (a program folder made by bench_gen)\n";
        return 2;
    }
    const int runs = qMax(1, p.value(runsOpt).toInt());
    Msg::setResponder([](const Msg::Request&) { return Msg::Reply{}; });
    bool ok = true;
    for (const QString& folder : p.value(homeOpt).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ok = benchFolder(folder, runs, p.value(accountOpt)) && ok;
    return ok ? 0 : 1;
}
