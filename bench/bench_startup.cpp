// Start-up, sign-in and new-ID insert figures, on SQLite or (with --pg) on PostgreSQL.
//   QT_QPA_PLATFORM=offscreen bench_startup [--pg host:port --user U --password P]
//       [--runs N] [--rows N] [--users N --customers N --contracts N]
// Each start-up and sign-in runs in a fresh process (this program again, with --child), so
// every run pays what a real start of the program pays.
#include "BenchUtil.h"
#include "DataGen.h"
#include "Db.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Passwords.h"
#include "Pub_Common.h"
#include "frmLogin.h"
#include "frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWindow>
#include <algorithm>
#include <functional>

using namespace Bench;

namespace {

// Runs the event loop until the condition holds; false after the timeout.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000)
{
    // The timeout is checked before each pass, so a condition that never holds returns false after
    // about timeoutMs. Each pass lets events run for at most 5 ms, which keeps the measured time
    // close to the moment the condition first holds.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A window counts as shown only once its native window is exposed, not merely when it is marked
// visible, so the timers stop when the window could actually be drawn; a null widget is never
// shown.
bool shown(QWidget* w)
{
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

// Types text key by key, so the window's key filters see it as from a keyboard.
void typeInto(QWidget* w, const QString& text)
{
    // Each character becomes a press and a release sent synchronously. The key code is the code of
    // the upper-cased character, and the event text carries the character itself, so 'a' goes out
    // as key 'A' with text "a".
    for (const QChar ch : text) {
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
}

// One start of the program: start-up to the login window, then sign-in to the main window.
int child()
{
    // Message boxes get an empty reply and their text goes to standard output, where runChildren
    // collects it as a note.
    Msg::setResponder([](const Msg::Request& rq) {
        out() << "message " << rq.text << "\n";
        return Msg::Reply{};
    });
    // An end of the program is reported the same way, as a line the parent keeps as a note.
    SetEndProgramHook([](int code) { out() << "ended " << code << "\n"; });

    // The start-up figure covers StartUp and every event until the login window is exposed.
    QElapsedTimer t;
    t.start();
    if (!StartUp()) return 1;
    if (!waitFor([] { return shown(frmLogin::current()); })) return 1;
    out() << "startup_ms " << t.nsecsElapsed() / 1e6 << "\n";

    frmLogin* login = frmLogin::current();
    // The fields are cleared first so that anything already in them does not end up in front of
    // the typed account or password.
    login->User->clear();
    login->pwd->clear();
    // The account and password come from the environment that runChildren gives each child.
    typeInto(login->User, qEnvironmentVariable("TKW_BENCH_ACCOUNT"));
    typeInto(login->pwd, qEnvironmentVariable("TKW_BENCH_PASSWORD"));
    // The timer is restarted just before the click, so the sign-in figure leaves out the typing.
    t.restart();
    login->Command1->click();
    if (!waitFor([] { return frmMain::isLoaded() && shown(frmMain::instance()); })) return 1;
    out() << "signin_ms " << t.nsecsElapsed() / 1e6 << "\n";
    out().flush();
    return 0;
}

// Holds one value per finished child for each figure, plus every other distinct line the children
// printed.
struct Figures { QList<double> startup, signin; QStringList notes; };

Figures runChildren(const QString& home, const QString& account, const QString& password, int runs)
{
    Figures f;
    // Children inherit this process's environment, with TKW_HOME pointing at the prepared folder
    // whose sys.ini names the backend.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TKW_HOME"), home);
    env.insert(QStringLiteral("TKW_BENCH_ACCOUNT"), account);
    env.insert(QStringLiteral("TKW_BENCH_PASSWORD"), password);
    // An explicit QT_QPA_PLATFORM from the caller is kept; otherwise the children run offscreen.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        // Each run is this same executable started with --child, which main sends straight to
        // child().
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        // A child still running after 120 s is killed and only noted; its figures are lost and the
        // loop goes on to the next run.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            f.notes << QStringLiteral("run %1 did not finish").arg(i + 1);
            continue;
        }
        // Lines look like "startup_ms 812.4", and the text after the first space, "812.4", is
        // parsed. A line starting with neither key is kept once, however many children print it.
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString value = line.section(QLatin1Char(' '), 1);
            if (line.startsWith(QLatin1String("startup_ms "))) f.startup << value.toDouble();
            else if (line.startsWith(QLatin1String("signin_ms "))) f.signin << value.toDouble();
            else if (!f.notes.contains(line)) f.notes << line;
        }
        // A failing child is noted, yet any figure it printed before failing stays in the lists.
        if (p.exitCode() != 0) f.notes << QStringLiteral("run %1 exited with %2").arg(i + 1).arg(p.exitCode());
    }
    return f;
}

void printFigure(const QString& what, const QList<double>& ms)
{
    // With no measurement nothing is averaged, which also keeps min_element and max_element away
    // from an empty list.
    if (ms.isEmpty()) {
        out() << what << ": no measurement\n";
        return;
    }
    // Example: 800, 900 and 1000 ms print as "900.0 ms average over 3 runs (min 800.0 ms, max
    // 1000.0 ms)".
    double sum = 0;
    for (double v : ms) sum += v;
    out() << what << ": " << QString::number(sum / ms.size(), 'f', 1) << " ms average over " << ms.size()
          << " runs (min " << QString::number(*std::min_element(ms.begin(), ms.end()), 'f', 1) << " ms, max "
          << QString::number(*std::max_element(ms.begin(), ms.end()), 'f', 1) << " ms)\n";
}

// Rows a second through Db::insertWithNewID into T_Customer, as the customer editor adds them.
double insertRate(const QString& conn, int rows, bool oneTransaction)
{
    // There are twelve columns and no ID; insertWithNewID supplies the ID, and that cost is part
    // of what this figure measures.
    const QStringList cols = {"Customer_Name", "Customer_Kind", "Customer_Province", "Customer_Address", "Office_Tel",
                              "Office_Person", "Office_Email", "Memo", "AddRen", "AddTime", "FjFlag", "sflag"};
    QElapsedTimer t;
    t.start();
    {
        // With oneTransaction false no transaction is opened, so each insert stands alone.
        // Otherwise the transaction lives in this block and is committed after the last row.
        std::optional<Db::Transaction> tx;
        if (oneTransaction) tx.emplace(conn);
        for (int i = 0; i < rows; ++i)
            Db::insertWithNewID(QStringLiteral("T_Customer"), cols,
                                {QStringLiteral("测试客户%1有限公司").arg(i + 1), 12, QStringLiteral("11"),
                                 QStringLiteral("北京市海淀区中关村大街%1号").arg(i + 1), QStringLiteral("010-62345678"),
                                 QStringLiteral("张伟"), QStringLiteral("bench%1@example.com").arg(i + 1), QString(),
                                 QStringLiteral("user001"), QDateTime::currentDateTime(), NewGuidText(), 0},
                                conn);
        if (tx) tx->commit();
    }
    // The rate covers the whole loop, commit included: 2000 rows in 0.5 s give 4000 rows a second.
    return rows / (t.nsecsElapsed() / 1e9);
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // This is checked before any option parsing, so a child never parses the benchmark's options.
    if (app.arguments().contains(QStringLiteral("--child"))) return child();

    QCommandLineParser p;
    p.addHelpOption();
    const ServerOptions serverOpts;
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Starts to average (5)."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption rowsOpt(QStringLiteral("rows"), QStringLiteral("Rows inserted (2000)."), QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption usersOpt(QStringLiteral("users"), QStringLiteral("Generated users (200)."), QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption custOpt(QStringLiteral("customers"), QStringLiteral("Generated customers (2000)."), QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption pactOpt(QStringLiteral("contracts"), QStringLiteral("Generated contracts (2000)."), QStringLiteral("N"), QStringLiteral("2000"));
    p.addOptions(serverOpts.list() + QList<QCommandLineOption>{runsOpt, rowsOpt, usersOpt, custOpt, pactOpt});
    p.process(app);
    const Server server = serverOpts.read(p);
    // Runs and rows are at least 1, so each figure rests on at least one run and one row.
    const int runs = qMax(1, p.value(runsOpt).toInt());
    const int rows = qMax(1, p.value(rowsOpt).toInt());

    QTemporaryDir home;
    // The children find the backend through this sys.ini in their TKW_HOME.
    server.writeIni(home.path() + QStringLiteral("/sys.ini"));

    GenPlan plan;
    // At least one user is generated, so the user001 account the children sign in with exists;
    // customers and contracts may be zero.
    plan.users = qMax(1, p.value(usersOpt).toInt());
    plan.customers = p.value(custOpt).toInt();
    plan.contracts = p.value(pactOpt).toInt();
    plan.subRecordsPerContract = 2;
    plan.attachmentsPerContract = 1;
    plan.contactRecords = plan.customers;
    // A fixed seed makes the generated data the same on every run of the benchmark.
    plan.seed = 2026;
    plan.password = NewLoginToken().left(12);   // made for this run, never stored in clear

    const QString conn = QStringLiteral("bench");
    if (!server.open(conn, home.path())) return 1;
    try {
        // The schema is dropped and made again before generating, so user numbering starts at
        // user001.
        freshSchema(conn);
        QElapsedTimer t;
        t.start();
        Generate(plan, conn);
        out() << "Backend: " << server.describe() << "; data: " << plan.users << " users, " << plan.customers
              << " customers, " << plan.contracts << " contracts (generated in " << t.elapsed() << " ms)\n";
    } catch (const DbError& e) {
        QTextStream(stderr) << "cannot prepare the database: " << e.message() << "\n";
        return 1;
    }
    closeConnection(conn);   // the children open it themselves
    out().flush();

    // The children sign in as user001 with the password the generator hashed for every generated
    // account.
    const Figures f = runChildren(home.path(), QStringLiteral("user001"), plan.password, runs);
    printFigure(QStringLiteral("Start-up to login window visible"), f.startup);
    printFigure(QStringLiteral("Sign-in (user001) to main window visible"), f.signin);
    for (const QString& n : f.notes) out() << "  note: " << n << "\n";
    out().flush();

    // The connection is reopened with forSetup false for the insert figures.
    if (!server.open(conn, home.path(), false)) return 1;
    try {
        const double each = insertRate(conn, rows, false);
        out() << "GetNewID + insert into T_Customer, each row on its own: " << QString::number(each, 'f', 0)
              << " rows/s (" << rows << " rows)\n";
        // The batched figure runs second, on a table that already holds the rows the first run
        // added.
        const double batched = insertRate(conn, rows, true);
        out() << "GetNewID + insert into T_Customer, in one transaction: " << QString::number(batched, 'f', 0)
              << " rows/s (" << rows << " rows)\n";
    } catch (const DbError& e) {
        QTextStream(stderr) << "insert failed: " << e.message() << "\n";
        return 1;
    }
    closeConnection(conn);
    return 0;
}
