#pragma once
#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

class QCommandLineParser;

// What the benchmarks share: printing, timing, the command line and the database they run on.
namespace Bench {

// Standard output of the figures; flush after a line that should show at once.
QTextStream& out();

double median(QList<double> v);
// Median milliseconds of `runs` timed runs of f; `reset` runs untimed before each one.
double timeRuns(int runs, const std::function<void()>& f, const std::function<void()>& reset = {});
// The same after one untimed run of f that warms the caches.
double timeWarm(int runs, const std::function<void()>& f);

// Milliseconds with one decimal.
QString ms1(double ms);
// "load 3.2" from the one-minute load average, to print beside a figure.
QString machineLoad();
// The tail of a loader's line: "its SQL alone 1.2 ms; loader/SQL 1.50x (median of 5 runs)".
QString besideSql(double loaderMs, double sqlMs, int runs);
// The lines of the plan the backend chooses for a statement with its bound values.
QStringList queryPlan(QString statement, QVariantList values);

// "2000,20000" as numbers, none below `least`.
QList<int> numberList(const QString& text, int least = 1);
// --runs N, "Timed runs (N)."
QCommandLineOption runsOption(const QString& byDefault);
// --sizes N,N, "<what> (N,N)."
QCommandLineOption sizesOption(const QString& what, const QString& byDefault);

// The database a benchmark runs on: the embedded file of a program folder or a PostgreSQL server.
struct Server {
    bool network = false;
    QString address, login, password;

    // TKW_TEST_PG, TKW_TEST_PG_USER (tkw) and TKW_TEST_PG_PASSWORD.
    static Server fromTestEnvironment();
    static bool testServerNamed();

    QString backend() const;    // "SQLite" or "PostgreSQL"
    QString describe() const;   // the backend, with the server's address
    // False after printing why it cannot be opened.
    bool open(const QString& connectionName, const QString& folder, bool forSetup = true) const;
    void writeIni(const QString& iniFile) const;
};

// --pg host:port --user U --password P
struct ServerOptions {
    QCommandLineOption pg, user, password;
    ServerOptions();
    QList<QCommandLineOption> list() const { return {pg, user, password}; }
    Server read(const QCommandLineParser& p) const;
};

// Drops every table and makes the schema with its delivered rows afresh.
void freshSchema(const QString& connectionName = QString());
// Admin, a manager who sees every account: the widest visible-accounts list.
void signInAdminSeeingAll();
// Generates `customers` customers of 50 users (seed 2026) and signs Admin in seeing them all.
void customersSeenByAdmin(int customers);
void closeConnection(const QString& connectionName);
// Runs `one` for each size on a fresh schema, without a main window left from the size
// before; false after printing a database error. Drops the schema at the end.
bool eachOnFreshSchema(const QString& backend, const QList<int>& sizes, const std::function<void(int size)>& one);

// A fresh program folder below TKW_HOME (or the system's temporary folder), made TKW_HOME
// for this process, so no existing program folder is touched. Says why when it cannot be made.
class Home {
public:
    explicit Home(const QString& name);
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    static QString below(const QString& name);
    QTemporaryDir m_dir;
};

// Runs the benchmark on SQLite in the folder and, when TKW_TEST_PG names a server, on
// PostgreSQL, each on the default connection opened for set-up and closed after it.
// Message boxes get an empty answer. The exit code of the program.
int runOnTestBackends(const QString& folder, const std::function<bool(const QString& backend)>& bench);

// main() of a benchmark timed over --runs for each of --sizes on the test backends, in a
// fresh folder of the given name.
int sizedBenchMain(int argc, char** argv, const QString& name, const QString& runsByDefault,
                   const QString& sizesWhat, const QString& sizesByDefault,
                   const std::function<bool(const QString& backend, const QList<int>& sizes, int runs)>& bench);

} // namespace Bench
