/*
 * Shared plumbing for the benchmarks: figures go to one stdout stream, timings are medians of
 * repeated runs, and the command line, program folder and database are set up the same way in
 * each. sizedBenchMain parses --runs and --sizes, makes a fresh program folder that becomes
 * TKW_HOME, and hands control to runOnTestBackends. That function opens SQLite and, when
 * TKW_TEST_PG is set, PostgreSQL on the default connection, and calls the benchmark once per
 * backend. A benchmark then usually calls eachOnFreshSchema, which rebuilds the schema and removes
 * any main window before each size.
 */
#include "BenchUtil.h"

#include "DataGen.h"
#include "Db.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Passwords.h"
#include "Session.h"
#include "frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>

namespace Bench {

QTextStream& out()
{
    // One stream serves the whole process, so text written by different helpers keeps its order
    // and shares one buffer.
    static QTextStream s(stdout);
    return s;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    // The copy is sorted and index size/2 is taken, which gives the upper middle value for an even
    // count: {4, 1, 3, 2} gives 3. An empty list gives 0.
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

double timeRuns(int runs, const std::function<void()>& f, const std::function<void()>& reset)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        // The reset runs outside the timed span.
        if (reset) reset();
        QElapsedTimer t;
        t.start();
        f();
        ms << t.nsecsElapsed() / 1e6;
    }
    return median(ms);
}

double timeWarm(int runs, const std::function<void()>& f)
{
    // The time of this warming run is discarded.
    f();
    return timeRuns(runs, f);
}

QString ms1(double ms)
{
    return QString::number(ms, 'f', 1);
}

QString machineLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    // Systems without /proc/loadavg get "load unknown" instead of a figure.
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("load unknown");
    return QStringLiteral("load ") + QString::fromLatin1(f.readLine().split(' ').value(0));
}

QStringList queryPlan(QString statement, QVariantList values)
{
    const SqlDialect d = SqlDialect::of(Db::connection());
    if (d.isPostgres()) {
        // PostgreSQL cannot prepare an EXPLAIN: the values go in as literals written by the driver.
        for (const QVariant& v : values) {
            QSqlField f(QString(), v.metaType());
            f.setValue(d.bindable(v));
            // Each value replaces the first '?' still left, so the values must come in the order
            // of their marks.
            statement.replace(statement.indexOf(QLatin1Char('?')), 1, Db::connection().driver()->formatValue(f));
        }
        values.clear();
    }
    QSqlQuery q = Db::exec((d.isPostgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + statement, values);
    // For PostgreSQL the plan text is the single column; for SQLite's EXPLAIN QUERY PLAN it is
    // taken from the last column of each row.
    const int col = d.isPostgres() ? 0 : q.record().count() - 1;
    QStringList lines;
    while (q.next()) lines << q.value(col).toString();
    return lines;
}

QString besideSql(double loaderMs, double sqlMs, int runs)
{
    // A zero SQL time gives a ratio of 0 instead of a division by zero; 3.0 ms beside 2.0 ms
    // prints "1.50x".
    return QStringLiteral("its SQL alone %1 ms; loader/SQL %2x (median of %3 runs)")
        .arg(ms1(sqlMs), QString::number(sqlMs > 0 ? loaderMs / sqlMs : 0, 'f', 2))
        .arg(runs);
}

QList<int> numberList(const QString& text, int least)
{
    QList<int> numbers;
    // Empty pieces are skipped, and anything below least, including text that does not parse,
    // becomes least: "0,20000" gives 1 and 20000.
    for (const QString& s : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) numbers << qMax(least, s.toInt());
    return numbers;
}

QCommandLineOption runsOption(const QString& byDefault)
{
    return QCommandLineOption(QStringLiteral("runs"), QStringLiteral("Timed runs (%1).").arg(byDefault), QStringLiteral("N"),
                              byDefault);
}

QCommandLineOption sizesOption(const QString& what, const QString& byDefault)
{
    return QCommandLineOption(QStringLiteral("sizes"), QStringLiteral("%1 (%2).").arg(what, byDefault), QStringLiteral("N,N"),
                              byDefault);
}

Server Server::fromTestEnvironment()
{
    Server s;
    s.network = true;
    s.address = qEnvironmentVariable("TKW_TEST_PG");
    s.login = qEnvironmentVariable("TKW_TEST_PG_USER", QStringLiteral("tkw"));
    s.password = qEnvironmentVariable("TKW_TEST_PG_PASSWORD");
    return s;
}

bool Server::testServerNamed()
{
    return qEnvironmentVariableIsSet("TKW_TEST_PG");
}

QString Server::backend() const
{
    return network ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

QString Server::describe() const
{
    return network ? backend() + QLatin1Char(' ') + address : backend();
}

bool Server::open(const QString& connectionName, const QString& folder, bool forSetup) const
{
    QString error;
    // On failure the reason from OpenConnection is printed here, so callers only need to return.
    if (OpenConnection(connectionName, network, folder, address, login, password, &error, forSetup)) return true;
    QTextStream(stderr) << "cannot open the database: " << error << "\n";
    return false;
}

void Server::writeIni(const QString& iniFile) const
{
    WriteDatabaseIni(iniFile, network, address, login, password);
}

ServerOptions::ServerOptions()
    : pg(QStringLiteral("pg"), QStringLiteral("PostgreSQL server (network mode)."), QStringLiteral("host:port")),
      user(QStringLiteral("user"), QStringLiteral("PostgreSQL login."), QStringLiteral("U")),
      password(QStringLiteral("password"), QStringLiteral("PostgreSQL password."), QStringLiteral("P"))
{
}

Server ServerOptions::read(const QCommandLineParser& p) const
{
    Server s;
    // Network mode follows whether --pg was given, even when its address is empty.
    s.network = p.isSet(pg);
    s.address = p.value(pg);
    s.login = p.value(user);
    s.password = p.value(password);
    return s;
}

void freshSchema(const QString& connectionName)
{
    Db::dropSchema(connectionName);
    // Each fresh schema is made with a new 12-character token.
    Db::createSchema(NewLoginToken().left(12), connectionName);
}

void signInAdminSeeingAll()
{
    // Admin's session is set, then VisibleUsers is refilled with every account, newest ID first,
    // so lists filtered by visible accounts show every generated row.
    SetSession(ReadUserRow(QStringLiteral("Admin")), QString());
    VisibleUsers.clear();
    QSqlQuery q = Db::exec(QStringLiteral("SELECT zh FROM T_User ORDER BY ID DESC"));
    while (q.next()) VisibleUsers << q.value(0).toString();
}

void customersSeenByAdmin(int customers)
{
    GenPlan plan;
    plan.users = 50;
    plan.customers = customers;
    plan.seed = 2026;
    plan.password = NewLoginToken().left(12);
    Generate(plan);
    signInAdminSeeingAll();
}

void closeConnection(const QString& connectionName)
{
    // Unknown names are ignored, and the connection is closed before removeDatabase is called.
    if (!QSqlDatabase::contains(connectionName)) return;
    QSqlDatabase::database(connectionName).close();
    QSqlDatabase::removeDatabase(connectionName);
}

bool eachOnFreshSchema(const QString& backend, const QList<int>& sizes, const std::function<void(int size)>& one)
{
    try {
        for (int size : sizes) {
            // Deleting the main window before the schema is rebuilt makes the next size build a
            // new one against the new data.
            if (frmMain::isLoaded()) delete frmMain::instance();
            freshSchema();
            one(size);
        }
        if (frmMain::isLoaded()) delete frmMain::instance();
        // On a database error the loop stops at that size, and the schema is left as it is.
        Db::dropSchema();
    } catch (const DbError& e) {
        QTextStream(stderr) << backend << ": " << e.message() << "\n";
        return false;
    }
    return true;
}

QString Home::below(const QString& name)
{
    const QString base = qEnvironmentVariable("TKW_HOME", QDir::tempPath());
    QDir().mkpath(base);
    // QTemporaryDir fills in the XXXXXX, so each run gets its own folder below the base, which is
    // created first.
    return base + QLatin1Char('/') + name + QStringLiteral("-XXXXXX");
}

Home::Home(const QString& name) : m_dir(below(name))
{
    // Setting TKW_HOME lets later code in this process, and any child it starts, use the new
    // folder.
    if (m_dir.isValid()) qputenv("TKW_HOME", m_dir.path().toLocal8Bit());
    else QTextStream(stderr) << "cannot make a folder below " << qEnvironmentVariable("TKW_HOME", QDir::tempPath()) << "\n";
}

int runOnTestBackends(const QString& folder, const std::function<bool(const QString& backend)>& bench)
{
    auto runOn = [&](const Server& server) {
        if (!server.open(QString(), folder)) return false;
        const bool ok = bench(server.backend());
        // The backend was opened under the default connection name, so that is the one closed.
        closeConnection(QString::fromLatin1(QSqlDatabase::defaultConnection));
        return ok;
    };
    Msg::setResponder([](const Msg::Request&) { return Msg::Reply{}; });
    bool ok = runOn(Server());
    // The SQLite run goes first and its result is kept; PostgreSQL still runs when SQLite failed.
    if (Server::testServerNamed()) ok = runOn(Server::fromTestEnvironment()) && ok;
    else out() << "PostgreSQL: not measured (TKW_TEST_PG names no server)\n";
    return ok ? 0 : 1;
}

int sizedBenchMain(int argc, char** argv, const QString& name, const QString& runsByDefault,
                   const QString& sizesWhat, const QString& sizesByDefault,
                   const std::function<bool(const QString& backend, const QList<int>& sizes, int runs)>& bench)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption runsOpt = runsOption(runsByDefault);
    const QCommandLineOption sizesOpt = sizesOption(sizesWhat, sizesByDefault);
    p.addOptions({runsOpt, sizesOpt});
    p.process(app);
    const int runs = qMax(1, p.value(runsOpt).toInt());
    const QList<int> sizes = numberList(p.value(sizesOpt));

    const Home folder(name);
    if (!folder.isValid()) return 1;
    return runOnTestBackends(folder.path(), [&](const QString& backend) { return bench(backend, sizes, runs); });
}

} // namespace Bench
