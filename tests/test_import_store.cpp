// The customer import against what the machine and other users do meanwhile: the reader's
// time limit, a program killed while it reads, a full disk, a server lost midway, another
// user's lock, and other users' saves while a workbook is read.
#include "Db.h"
#include "DbFailure.h"
#include "DbLater.h"
#include "Fixture.h"
#include "Mod_Main.h"
#include "OwnPgServer.h"
#include "RunCommand.h"
#include "Session.h"
#include "Workbook.h"
#include "WorkbookImport.h"
#include "ImportHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <optional>
#include <csignal>
#include <thread>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ImportTest;

namespace {

int customerCount() { return Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer")).toInt(); }

// --worker read PATH: reads the workbook (a pipe nobody writes to: for ever).
// --worker import PATH: opens the database of TKW_HOME as Admin, imports the workbook and
// prints what the user would read.
int runWorker(const QStringList& args)
{
    QTextStream out(stdout);
    if (args.value(0) == QLatin1String("read")) {
        Workbook::readIsolated(args.value(1), 3);
        return 0;
    }
    if (!OpenDatabase()) return 100;
    SetSession(ReadUserRow(QStringLiteral("Admin")), QString());
    try {
        const int imported = CustomerImport::importWorkbook(args.value(1));
        out << "imported " << imported;
    } catch (const std::exception& e) {
        out << ErrorText(e);
    }
    return 0;
}

// The process's children running the given program.
QList<pid_t> childrenNamed(pid_t parent, const QByteArray& name)
{
    QList<pid_t> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QByteArray comm = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (comm == name && after.value(1).toInt() == parent) out << entry.toInt();
    }
    return out;
}

// Gone, or a zombie nobody reaped yet.
bool ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    return text.isEmpty() || text.at(text.lastIndexOf(')') + 2) == 'Z';
}

bool endsWithin(pid_t pid, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!ended(pid)) {
        if (clock.elapsed() > ms) return false;
        QThread::msleep(10);
    }
    return true;
}

// Rows of the import sheet: the heading, then `count` customers.
Workbook::Cells sheetRows(int count)
{
    QList<QStringList> rows{{QStringLiteral("客户名称")}};
    for (int i = 0; i < count; ++i) rows << QStringList{QStringLiteral("客户%1").arg(i), QStringLiteral("简称%1").arg(i)};
    return padded(rows, CustomerImport::Columns);
}

// A thread that freezes the server once `query` finds a row (asked on a connection of its own
// every few milliseconds, for 20 s at most); `frozen` tells when it did.
std::thread freezeWhen(OwnPgServer& server, const QString& query, std::atomic<bool>* frozen = nullptr)
{
    return std::thread([&server, query, frozen] {
        const QString watcher = QStringLiteral("watcher");
        try {
            Db::openClone(watcher);
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 20000) {
                if (Db::hasRow(query, {}, watcher)) {
                    const bool done = server.freeze(true);
                    if (frozen) *frozen = done;
                    break;
                }
                QThread::msleep(5);
            }
        } catch (const DbError&) {
        }
        QSqlDatabase::removeDatabase(watcher);
    });
}

// A process that is gone: this run's own earlier child.
qint64 gonePid()
{
    QProcess gone;
    gone.start(QStringLiteral("true"));
    if (!gone.waitForStarted()) qFatal("true did not run");
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    return pid;
}

// While it lives, this thread meets the permissions of files and folders as their owner does,
// even as root (who otherwise passes every check): its effective set drops the overrides.
class OwnerPermissions {
public:
    OwnerPermissions()
    {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) qFatal("capget failed");
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        if (::syscall(SYS_capset, &m_header, reduced) != 0) qFatal("capset failed");
        m_dropped = true;
    }
    ~OwnerPermissions()
    {
        if (m_dropped) ::syscall(SYS_capset, &m_header, m_saved);
    }
    OwnerPermissions(const OwnerPermissions&) = delete;
    OwnerPermissions& operator=(const OwnerPermissions&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
};

// A second connection to the fixture's database: another user's program.
class OtherUser {
public:
    explicit OtherUser(const QString& options = QString())
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(QSqlDatabase::database(), Name);
        if (!options.isEmpty()) db.setConnectOptions(options);
        if (!db.open()) qFatal("the other user's connection did not open");
    }
    ~OtherUser() { QSqlDatabase::removeDatabase(Name); }
    void exec(const QString& sql, const QVariantList& values = {}) { Db::exec(sql, values, Name); }
    // A customer saved as the program saves one: a writing transaction of its own.
    void saveCustomer(const QString& name)
    {
        Db::Transaction tx(Name);
        Db::insertWithNewID(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name")}, {name}, Name);
        tx.commit();
    }
    static constexpr const char* Name = "other";
};

}

class TestImportStore : public QObject {
    Q_OBJECT
private slots:
    void storingIsNotReading();
    void readerEndsWithProgram_data();
    void readerEndsWithProgram();
    void fullDisk_data();
    void fullDisk();
    void serverLost_data();
    void serverLost();
    void serverFrozenAt_data();
    void serverFrozenAt();
    void lockHeldByAnotherUser();
    void folderRefusesNewFiles();
    void abandonedGatheringRemoved();
    void linkUnderGatheringNamePassedOver();
    void othersSaveWhileRead();
    void saveWaitsForMove();
    void committedImportSucceeds_data();
    void committedImportSucceeds();
    void commitAnswerLost_data();
    void commitAnswerLost();
    void statisticsMadeOnceFree_data();
    void statisticsMadeOnceFree();
    void importWithoutFileLocks();

private:
    QTemporaryDir m_dir;
};

// The time the program takes to store the rows is not the reading's: a quick reader whose
// rows are taken slowly ends well, beyond its limit in time.
void TestImportStore::storingIsNotReading()
{
    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("slow.xlsx")), 2000);
    Workbook::Limits limits;
    limits.seconds = 2;
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    try {
        Workbook::streamIsolated(path, CustomerImport::Columns, [&rows](const QStringList&) {
            ++rows;
            QThread::usleep(2000);
        }, {}, limits);
    } catch (const WorkbookError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(rows, 2000);
    QVERIFY(clock.elapsed() > 3000);
}

// The reader ends with the program that started it: when the program is killed, and when
// the program was gone before the reader ran.
void TestImportStore::readerEndsWithProgram_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("program killed while reading") << true;
    QTest::newRow("program gone before the reader ran") << false;
}

void TestImportStore::readerEndsWithProgram()
{
    QFETCH(bool, killed);
    const QString fifo = m_dir.filePath(QStringLiteral("never-%1.xls").arg(killed));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString reader = QCoreApplication::applicationDirPath() + QStringLiteral("/tkw-readbook");
    if (!killed) {
        // A parent that has ended: this run's own earlier child.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 goneId = gone.processId();
        QVERIFY(gone.waitForFinished());
        QProcess orphan;
        orphan.start(reader, {QStringLiteral("--columns"), QStringLiteral("3"), QStringLiteral("--parent"), QString::number(goneId),
                              QStringLiteral("--"), fifo});
        QVERIFY(orphan.waitForStarted());
        const bool done = orphan.waitForFinished(1000);
        if (!done) orphan.kill();
        QVERIFY2(done, "the reader went on without its program");
        return;
    }
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--worker"), QStringLiteral("read"), fifo});
    QVERIFY(program.waitForStarted());
    QList<pid_t> readers;
    QElapsedTimer clock;
    clock.start();
    while (readers.isEmpty() && clock.elapsed() < 20000) {
        QThread::msleep(20);
        readers = childrenNamed(pid_t(program.processId()), "tkw-readbook");
    }
    QCOMPARE(readers.size(), 1);
    ::kill(pid_t(program.processId()), SIGKILL);
    QVERIFY(program.waitForFinished());
    const bool done = endsWithin(readers.first(), 1000);
    if (!done) ::kill(readers.first(), SIGKILL);
    QVERIFY2(done, "the reader went on after its program was killed");
}

// The database's disk filling up during a large import: the program's own disk-full message,
// alone, and nothing stored. A full temporary folder (SQLite's) is not the database's disk,
// whose space the message asks for: the rows are gathered beside the database, and the import
// goes through.
void TestImportStore::fullDisk_data()
{
    QTest::addColumn<bool>("temporary");
    QTest::newRow("database file") << false;
    QTest::newRow("temporary folder") << true;
}

void TestImportStore::fullDisk()
{
    if (TestEnv::postgres()) QSKIP("the disk of the embedded database");
    QFETCH(bool, temporary);
    Fixture fx;
    // Customers already there and rows whose e-mail addresses fall between theirs, as in real
    // data: the move changes many pages that were there before (SQLite keeps their old
    // content to undo the statement, in a temporary file past 64 kB).
    constexpr int Existing = 20000, Rows = 19999;
    {
        Db::Transaction tx;
        Db::NewIdInserter inserter(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name"), QStringLiteral("Office_Email")});
        for (int i = 0; i < Existing; ++i) inserter.add({QStringLiteral("已有%1").arg(i), QStringLiteral("c%1@example.com").arg(2 * i)});
        inserter.flush();
        tx.commit();
    }
    const QString path = m_dir.filePath(QStringLiteral("full.xls"));
    QByteArray sheet = "客户名称\t简称\t地址\t电话\t传真\t邮编\t联系人\t开户行\t帐号\t税号\t邮箱\t网址\n";
    for (int i = 0; i < Rows; ++i)
        sheet += QStringLiteral("导入客户%1\t\t上海市\t\t\t\t\t\t\t\tc%2@example.com\t\n").arg(i).arg(2 * i + 1).toUtf8();
    written(path, sheet);
    QDir(fx.home()).mkpath(QStringLiteral("tmp"));
    QTemporaryDir elsewhere;
    QProcessEnvironment env =
        fullDiskEnvironment(temporary ? fx.home() + QStringLiteral("/tmp/") : fx.home() + QStringLiteral("/PactDB"), 262144);
    QVERIFY2(!env.isEmpty(), "the full-disk shim was not built");
    env.insert(QStringLiteral("SQLITE_TMPDIR"), temporary ? fx.home() + QStringLiteral("/tmp") : elsewhere.path());
    QCOMPARE(runSelfAsWorker({QStringLiteral("import"), path}, env),
             temporary ? QStringLiteral("imported %1").arg(Rows) : Db::failureMessage(Db::Failure::DiskFull));
    QCOMPARE(customerCount(), temporary ? Existing + Rows : Existing);
    // Nothing of the gathering is left beside the database.
    QCOMPARE(QDir(fx.home()).entryList({QStringLiteral("PactDB.db-import-*")}), QStringList());
}

// A server lost while a workbook is read and stored, frozen or crashed: the reading stops at
// the first store that fails, and one message comes within the bounds of any other command.
void TestImportStore::serverLost_data()
{
    QTest::addColumn<bool>("crash");
    QTest::addColumn<int>("boundMs");
    QTest::newRow("frozen") << false << 15000;
    QTest::newRow("crashed") << true << 3000;
}

void TestImportStore::serverLost()
{
    if (!TestEnv::postgres()) QSKIP("a PostgreSQL server of the test's own is lost in the PostgreSQL run");
    QFETCH(bool, crash);
    QFETCH(int, boundMs);
    Fixture fx;
    OwnPgServer server;
    if (!server.running()) QSKIP("PostgreSQL could not be started for this test (scripts/pg-test-server.sh failed)");
    QVERIFY(useOwnServer(fx, server));
    // Long enough that reading the rest after the loss would take longer than the bounds.
    const QString path = m_dir.filePath(QStringLiteral("lost.xlsx"));
    if (!QFile::exists(path)) craftWorkbook(QStringLiteral("rows"), path, 600000);
    QElapsedTimer sinceFault;
    bool faulted = false;
    QTimer fault;
    fault.setSingleShot(true);
    connect(&fault, &QTimer::timeout, this, [&] {
        faulted = crash ? server.crash() : server.freeze(true);
        sinceFault.start();
    });
    fault.start(1500);
    LoaderSpy loader;
    frmInport dlg;
    runImport(dlg, path);
    const qint64 ms = sinceFault.isValid() ? sinceFault.elapsed() : -1;
    qInfo("the import ended %lld ms after the server was lost", ms);
    QVERIFY(faulted);
    QVERIFY2(ms >= 0 && ms <= boundMs, qPrintable(QString::number(ms)));
    const QStringList texts = fx.msgs().texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first() == Db::failureMessage(Db::Failure::ConnectionLost) || texts.first() == Db::failureMessage(Db::Failure::Timeout),
             qPrintable(texts.first()));
    QVERIFY(loader.calls.isEmpty());
    QVERIFY(dlg.Command1->isEnabled());
    if (!crash) {
        QVERIFY(server.freeze(false));
        int count = -1;
        RunCommand(nullptr, [&] { count = customerCount(); });
        QCOMPARE(count, 0);
    }
}

// A server that stops answering at any statement of the import ends it within the answer
// limit (shortened here from the moment of the freeze) with one message, nothing stored:
// before the first batch is stored (its statement is prepared then) and as the rows are moved
// in. A server thawed after a while lets a statement that was not watched finish instead.
void TestImportStore::serverFrozenAt_data()
{
    QTest::addColumn<int>("freezeAt");
    QTest::newRow("before the first batch is stored") << 1;
    QTest::newRow("as the rows are moved in") << 1000;
}

void TestImportStore::serverFrozenAt()
{
    if (!TestEnv::postgres()) QSKIP("a PostgreSQL server of the test's own is frozen in the PostgreSQL run");
    QFETCH(int, freezeAt);
    constexpr int Rows = 1000, LimitMs = 2500, ThawAfterMs = 30000;
    Fixture fx;
    OwnPgServer server;
    if (!server.running()) QSKIP("PostgreSQL could not be started for this test (scripts/pg-test-server.sh failed)");
    QVERIFY(useOwnServer(fx, server));
    const auto limit = qScopeGuard([] { Db::setAnswerLimit(Db::DefaultAnswerLimitMs); });
    QElapsedTimer sinceFreeze;
    bool frozen = false;
    std::atomic<bool> ended{false};
    std::thread thaw([&] {
        for (int ms = 0; ms < ThawAfterMs && !ended; ms += 50) QThread::msleep(50);
        server.freeze(false);
    });
    QString message;
    try {
        CustomerImport::importRows(sheetRows(Rows), [&](int stored) {
            if (stored == freezeAt && !sinceFreeze.isValid()) {
                Db::setAnswerLimit(LimitMs);
                frozen = server.freeze(true);
                sinceFreeze.start();
            }
            return true;
        }, 1);
    } catch (const ImportError& e) {
        message = e.message();
    }
    const qint64 ms = sinceFreeze.isValid() ? sinceFreeze.elapsed() : -1;
    ended = true;
    thaw.join();
    qInfo("the import ended %lld ms after the server froze", ms);
    QVERIFY(frozen);
    QVERIFY2(message == Db::failureMessage(Db::Failure::Timeout) || message == Db::failureMessage(Db::Failure::ConnectionLost),
             qPrintable(message));
    QVERIFY2(ms >= 0 && ms <= LimitMs + 5000, qPrintable(QString::number(ms)));
    int count = -1;
    RunCommand(nullptr, [&] { count = customerCount(); });
    QCOMPARE(count, 0);
}

// Another user's new customer, not yet committed, holds the ID the import would take (on
// SQLite: the write lock): one wait, the busy message without a row, nothing stored.
void TestImportStore::lockHeldByAnotherUser()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    constexpr int WaitMs = 2000;
    if (TestEnv::postgres()) {
        Db::exec(QStringLiteral("SET lock_timeout = %1").arg(WaitMs));
    } else {
        QSqlDatabase db = Db::connection();
        db.close();
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(WaitMs));
        QVERIFY(db.open());
    }
    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("locked.xlsx")), 4);
    OtherUser other;
    other.exec(QStringLiteral("BEGIN"));
    other.exec(QStringLiteral("INSERT INTO T_Customer (ID, Customer_Name) VALUES (?, ?)"), {Db::nextID(QStringLiteral("T_Customer")), QStringLiteral("未提交")});
    LoaderSpy loader;
    frmInport dlg;
    QElapsedTimer clock;
    clock.start();
    runImport(dlg, path);
    const qint64 ms = clock.elapsed();
    other.exec(QStringLiteral("ROLLBACK"));
    qInfo("the import waited %lld ms", ms);
    QCOMPARE(fx.msgs().texts(), QStringList({Db::failureMessage(Db::Failure::Busy)}));
    QVERIFY2(ms < 2 * WaitMs - 200, qPrintable(QString::number(ms)));
    QCOMPARE(customerCount(), 0);
    QVERIFY(loader.calls.isEmpty());
}

// A database folder that takes no new file (the database itself still writable): the import
// says the folder must let the program make a file there, naming it, and stores nothing.
void TestImportStore::folderRefusesNewFiles()
{
    if (TestEnv::postgres()) QSKIP("the folder of the embedded database");
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("refused.xlsx")), 11);
    const QByteArray home = QFile::encodeName(fx.home());
    QVERIFY(::chmod(home.constData(), 0555) == 0);
    const auto writable = qScopeGuard([&] { ::chmod(home.constData(), 0700); });
    LoaderSpy loader;
    frmInport dlg;
    {
        const OwnerPermissions asOwner;
        runImport(dlg, path);
    }
    QCOMPARE(fx.msgs().texts(), QStringList({QStringLiteral("导入失败：程序无法在数据库所在的文件夹中创建文件：%1\n请让该文件夹允许写入后重试。")
                                                 .arg(QDir::toNativeSeparators(fx.home()))}));
    QCOMPARE(customerCount(), 0);
    QVERIFY(loader.calls.isEmpty());
}

// A gathering file is removed only when no program holds it: one left by a program that was
// killed goes with the next import; one that an import still gathers into is kept, whatever
// process its name tells (the import may run on another machine sharing the folder, or in
// another PID namespace), and goes once that import's program has ended.
void TestImportStore::abandonedGatheringRemoved()
{
    if (TestEnv::postgres()) QSKIP("a server's temporary table goes with its session");
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QString abandoned = fx.home() + QStringLiteral("/PactDB.db-import-%1").arg(gonePid());
    written(abandoned, QByteArray(4096, '\0'));
    // Another program's import that waits for its workbook (a pipe nobody writes to).
    const QString fifo = m_dir.filePath(QStringLiteral("never-ending.xls"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 || errno == EEXIST);
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--worker"), QStringLiteral("import"), fifo});
    QVERIFY(other.waitForStarted());
    const auto ends = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });
    const QString othersOwn = fx.home() + QStringLiteral("/PactDB.db-import-%1").arg(other.processId());
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(othersOwn) && clock.elapsed() < 20000) QThread::msleep(20);
    QVERIFY(QFile::exists(othersOwn));
    // As it looks from another machine: named after a process that does not run here.
    const QString running = fx.home() + QStringLiteral("/PactDB.db-import-%1").arg(gonePid());
    QVERIFY(QFile::rename(othersOwn, running));

    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("after-kill.xlsx")), 11);
    QCOMPARE(CustomerImport::importWorkbook(path), 10);
    QVERIFY(!QFile::exists(abandoned));
    QVERIFY(QFile::exists(running));

    ::kill(pid_t(other.processId()), SIGKILL);
    QVERIFY(other.waitForFinished());
    QCOMPARE(CustomerImport::importWorkbook(path), 10);
    QCOMPARE(QDir(fx.home()).entryList({QStringLiteral("PactDB.db-import-*")}), QStringList());
}

// A link under a gathering file's name is no import's file: passed over, neither followed
// (to a pipe nobody writes to, that would wait for ever) nor removed.
void TestImportStore::linkUnderGatheringNamePassedOver()
{
    if (TestEnv::postgres()) QSKIP("a server's temporary table goes with its session");
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const IdlePipe pipe(m_dir.filePath(QStringLiteral("idle-pipe")));
    QVERIFY(pipe.made());
    const QString link = fx.home() + QStringLiteral("/PactDB.db-import-%1").arg(gonePid());
    QVERIFY(::symlink(QFile::encodeName(m_dir.filePath(QStringLiteral("idle-pipe"))).constData(), QFile::encodeName(link).constData()) == 0);
    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("beside-link.xlsx")), 11);
    QCOMPARE(CustomerImport::importWorkbook(path), 10);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(fx.home()).entryList({QStringLiteral("PactDB.db-import-*")}, QDir::AllEntries | QDir::System), QStringList{QFileInfo(link).fileName()});
}

// While a workbook is read, another user's new customer goes through without waiting for the
// import (it would wait for the import's end on the ID it takes, or on SQLite's one writer),
// and the import still stores every row, with IDs after the other user's.
void TestImportStore::othersSaveWhileRead()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("shared.xlsx")), 3001);
    // A short wait: a save that had to wait for the import is refused.
    OtherUser other(TestEnv::postgres() ? QString() : QStringLiteral("QSQLITE_BUSY_TIMEOUT=300"));
    if (TestEnv::postgres()) other.exec(QStringLiteral("SET lock_timeout = 300"));
    QString refusal;
    int saved = 0;
    const int imported = CustomerImport::importWorkbook(path, [&](int stored) {
        // Past two batches of either backend, so rows were taken before the saves.
        if (stored >= 1000 && stored < 3000 && saved < 3) {
            try {
                other.saveCustomer(QStringLiteral("另一用户%1").arg(++saved));
            } catch (const DbError& e) {
                refusal = e.message();
            }
        }
        return true;
    }, 500);
    QCOMPARE(refusal, QString());
    QCOMPARE(saved, 3);
    QCOMPARE(imported, 3000);
    QCOMPARE(customerCount(), 3003);
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(DISTINCT ID) FROM T_Customer")).toInt(), 3003);
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer WHERE Customer_Name LIKE '上海%'")).toInt(), 3000);
    QCOMPARE(Db::scalar(QStringLiteral("SELECT MIN(ID) FROM T_Customer WHERE Customer_Name LIKE '上海%'")).toInt(), 4);
}

// Another program's import moves its rows in (here: holds the customer table as the move does)
// for longer than SQLite's old 5 s busy wait: a save meanwhile waits for it, as for a lock on
// PostgreSQL, and goes through when it ends.
void TestImportStore::saveWaitsForMove()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    constexpr int HeldMs = 6000;
    std::atomic<bool> held{false};
    QString otherError;
    std::thread importer([&] {
        const QString conn = QStringLiteral("importer");
        try {
            Db::openClone(conn);
            Db::Transaction tx(conn);
            if (TestEnv::postgres()) Db::exec(QStringLiteral("LOCK TABLE T_Customer IN SHARE ROW EXCLUSIVE MODE"), {}, conn);
            Db::exec(QStringLiteral("INSERT INTO T_Customer (ID, Customer_Name) VALUES (1, '导入')"), {}, conn);
            held = true;
            QThread::msleep(HeldMs);
            tx.commit();
        } catch (const DbError& e) {
            otherError = e.message();
        }
        held = true;
        QSqlDatabase::removeDatabase(conn);
    });
    while (!held) QThread::msleep(10);
    QElapsedTimer clock;
    clock.start();
    QString refusal;
    int id = 0;
    try {
        id = InsertOwnedRow(QStringLiteral("T_Customer"), {QStringLiteral("Customer_Name")}, {QStringLiteral("另一用户")});
    } catch (const DbError& e) {
        refusal = e.message();
    }
    const qint64 waited = clock.elapsed();
    importer.join();
    qInfo("the save waited %lld ms", waited);
    QCOMPARE(otherError, QString());
    QCOMPARE(refusal, QString());
    QVERIFY2(waited > HeldMs - 1000, qPrintable(QString::number(waited)));
    QCOMPARE(id, 2);
    QCOMPARE(customerCount(), 2);
}

// Once the rows are committed the import has succeeded, whatever happens after the commit:
// another user's lock (SQLite: another program's save) held as the statistics are made, a
// server that stops answering right after the commit or while its statistics wait for a lock.
// "导入成功。" comes within a short wait, the list that cannot be read then says so and not
// that changes were lost, the window closes, and the rows are stored once.
void TestImportStore::committedImportSucceeds_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("another user's lock as the statistics are made") << "lock";
    QTest::newRow("server frozen right after the commit") << "frozen";
    QTest::newRow("server frozen while the statistics wait") << "frozen in statistics";
}

void TestImportStore::committedImportSucceeds()
{
    QFETCH(QString, fault);
    const bool frozen = fault.startsWith(QLatin1String("frozen"));
    if (frozen && !TestEnv::postgres()) QSKIP("a PostgreSQL server of the test's own is frozen in the PostgreSQL run");
    constexpr int Rows = 1500;   // enough that the import makes statistics
    Fixture fx;
    std::optional<OwnPgServer> server;
    if (frozen) {
        server.emplace();
        if (!server->running()) QSKIP("PostgreSQL could not be started for this test (scripts/pg-test-server.sh failed)");
        QVERIFY(useOwnServer(fx, *server));
    } else {
        fx.signIn(QStringLiteral("Admin"));
    }
    const QString path = m_dir.filePath(QStringLiteral("committed.xlsx"));
    if (!QFile::exists(path)) craftWorkbook(QStringLiteral("rows"), path, Rows + 1);
    OtherUser other;
    // What the other user's lock blocks: the statistics' writes, not the list's reading.
    const QString lock = TestEnv::postgres() ? QStringLiteral("LOCK TABLE T_Customer IN SHARE UPDATE EXCLUSIVE MODE") : QString();
    std::thread freezer;
    QElapsedTimer sinceCommit;
    CustomerImport::afterCommit = [&] {
        sinceCommit.start();
        if (fault == QLatin1String("frozen")) {
            QVERIFY(server->freeze(true));
            return;
        }
        other.exec(TestEnv::postgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        if (!lock.isEmpty()) other.exec(lock);
        if (fault == QLatin1String("lock")) return;
        // Frozen once the statistics wait for the lock.
        freezer = freezeWhen(*server, QStringLiteral("SELECT 1 FROM pg_locks WHERE NOT granted AND relation = 't_customer'::regclass"));
    };
    const auto cleared = qScopeGuard([&] {
        CustomerImport::afterCommit = nullptr;
        if (freezer.joinable()) freezer.join();
        if (server) server->freeze(false);
    });
    qint64 housekeepingMs = -1;
    int listed = -1;
    const auto saved = Loaders::FillCustomerGrid;
    const auto loaderBack = qScopeGuard([&] { Loaders::FillCustomerGrid = saved; });
    Loaders::FillCustomerGrid = [&](const SqlFilter&) {
        housekeepingMs = sinceCommit.elapsed();
        listed = customerCount();
    };
    frmInport dlg;
    runImport(dlg, path);
    if (freezer.joinable()) freezer.join();
    qInfo("the success came %lld ms after the commit", housekeepingMs);
    QVERIFY2(housekeepingMs >= 0 && housekeepingMs <= Db::HousekeepingMs + 3000, qPrintable(QString::number(housekeepingMs)));
    if (frozen) {
        QCOMPARE(fx.msgs().texts(), QStringList({QStringLiteral("导入成功。"),
                                                 QStringLiteral("与数据库的连接已断开，未能读出列表。请检查网络或数据库服务器后重试。")}));
        QCOMPARE(fx.msgs().requests.at(1).style, int(Msg::Critical));
    } else {
        QCOMPARE(fx.msgs().texts(), QStringList({QStringLiteral("导入成功。")}));
        QCOMPARE(listed, Rows);
    }
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.Command1->isEnabled());
    if (frozen) QVERIFY(server->freeze(false));
    else other.exec(QStringLiteral("ROLLBACK"));
    int count = -1;
    RunCommand(nullptr, [&] { count = customerCount(); });
    QCOMPARE(count, Rows);
    QCOMPARE(QDir(fx.home()).entryList({QStringLiteral("PactDB.db-import-*")}), QStringList());
}

// A commit the server took but whose answer was lost (the answer limit, shortened here, ran
// out while the server committed slowly): the import looks for its first row on a connection
// of its own before it says anything. Stored: "导入成功。" as after any import, the rows once.
// Refused: the lost server's message, nothing stored, and the file can be imported again. Not
// to be told, the server frozen as it commits: a message that the customers may be stored,
// within the bound of a command on a frozen server, and 开始导入 stays off for that file; once
// the server runs again, the rows are there once.
void TestImportStore::commitAnswerLost_data()
{
    QTest::addColumn<QString>("commit");
    QTest::newRow("stored") << "stored";
    QTest::newRow("refused") << "refused";
    QTest::newRow("server frozen as it commits") << "frozen";
}

void TestImportStore::commitAnswerLost()
{
    if (!TestEnv::postgres()) QSKIP("a PostgreSQL server of the test's own commits slowly in the PostgreSQL run");
    QFETCH(QString, commit);
    constexpr int Rows = 20, LimitMs = 1200;
    Fixture fx;
    OwnPgServer server;
    if (!server.running()) QSKIP("PostgreSQL could not be started for this test (scripts/pg-test-server.sh failed)");
    QVERIFY(useOwnServer(fx, server));
    slowCommits(QStringLiteral("T_Customer"), 2, commit == QLatin1String("refused"));
    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("unanswered.xlsx")), Rows + 1);
    std::atomic<bool> frozen{false};
    std::thread freezer;
    if (commit == QLatin1String("frozen"))
        freezer = freezeWhen(server, QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE state = 'active' AND query = 'COMMIT'"), &frozen);
    Db::setAnswerLimit(LimitMs);
    const auto back = qScopeGuard([&] {
        Db::setAnswerLimit(Db::DefaultAnswerLimitMs);
        if (freezer.joinable()) freezer.join();
        server.freeze(false);
    });
    LoaderSpy loader;
    frmInport dlg;
    QElapsedTimer clock;
    clock.start();
    runImport(dlg, path);
    const qint64 ms = clock.elapsed();
    Db::setAnswerLimit(Db::DefaultAnswerLimitMs);
    if (freezer.joinable()) freezer.join();
    qInfo("the import ended after %lld ms", ms);
    QVERIFY2(ms <= 15000, qPrintable(QString::number(ms)));
    const QStringList texts = fx.msgs().texts();
    if (commit == QLatin1String("stored")) {
        QCOMPARE(texts, QStringList({QStringLiteral("导入成功。")}));
        QCOMPARE(loader.calls.size(), 1);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    } else if (commit == QLatin1String("refused")) {
        QCOMPARE(texts, QStringList({Db::failureMessage(Db::Failure::Timeout)}));
        QVERIFY(loader.calls.isEmpty());
        QVERIFY(dlg.Command1->isEnabled());
    } else {
        QVERIFY(frozen);
        QCOMPARE(texts, QStringList({QStringLiteral("数据库服务器没有响应，无法确定本次导入是否已经完成：文件中的客户可能已经保存。"
                                                    "请先查看往来客户列表，确认没有这些客户后再重新导入此文件。")}));
        QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::Exclamation));
        QVERIFY(loader.calls.isEmpty());
        QVERIFY(!dlg.Command1->isEnabled());
        dlg.Text1->setText(m_dir.filePath(QStringLiteral("another.xlsx")));
        QVERIFY(dlg.Command1->isEnabled());
        dlg.Text1->setText(QStringLiteral(" %1 ").arg(path));
        QVERIFY(!dlg.Command1->isEnabled());
        QVERIFY(server.freeze(false));
    }
    // A commit the server still runs ends meanwhile.
    const int expected = commit == QLatin1String("refused") ? 0 : Rows;
    int count = -1;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        RunCommand(nullptr, [&] { count = customerCount(); });
        if (count == expected || waited.elapsed() > 10000) break;
        QThread::msleep(100);
    }
    QCOMPARE(count, expected);
}

// Statistics the import had to leave (another user held the table as a VACUUM or ANALYZE
// does; SQLite: another program's write) are made once the table is free, without a further
// command, while "导入成功。" still comes at once. The program's end ends the waiting at once.
void TestImportStore::statisticsMadeOnceFree_data()
{
    QTest::addColumn<bool>("programEnds");
    QTest::newRow("the table freed") << false;
    QTest::newRow("the program ending first") << true;
}

void TestImportStore::statisticsMadeOnceFree()
{
    QFETCH(bool, programEnds);
    constexpr int Rows = 1500;   // enough that the import makes statistics
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QString path = m_dir.filePath(QStringLiteral("committed.xlsx"));
    if (!QFile::exists(path)) craftWorkbook(QStringLiteral("rows"), path, Rows + 1);
    OtherUser other;
    CustomerImport::afterCommit = [&] {
        other.exec(TestEnv::postgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        if (TestEnv::postgres()) other.exec(QStringLiteral("LOCK TABLE T_Customer IN SHARE UPDATE EXCLUSIVE MODE"));
    };
    const auto cleared = qScopeGuard([] { CustomerImport::afterCommit = nullptr; });
    // The rows the customer table's statistics count, as the planner reads them.
    auto known = [] {
        const QVariant rows = TestEnv::postgres()
            ? Db::scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = 't_customer'::regclass"))
            : Db::scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = 'T_Customer' LIMIT 1"));
        return qMax(0, rows.toString().section(QLatin1Char(' '), 0, 0).toInt());
    };
    LoaderSpy loader;
    frmInport dlg;
    QElapsedTimer clock;
    clock.start();
    runImport(dlg, path);
    qInfo("the import ended after %lld ms", clock.elapsed());
    QCOMPARE(fx.msgs().texts(), QStringList({QStringLiteral("导入成功。")}));
    QVERIFY2(clock.elapsed() <= Db::HousekeepingMs + 5000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(1000);
    QCOMPARE(known(), 0);
    if (programEnds) {
        QElapsedTimer ending;
        ending.start();
        Db::endPutOffWork();
        qInfo("the put-off work ended after %lld ms", ending.elapsed());
        QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
        other.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    other.exec(QStringLiteral("ROLLBACK"));
    QElapsedTimer freed;
    freed.start();
    while (known() != Rows && freed.elapsed() < 10000) QTest::qWait(20);
    qInfo("the statistics were made %lld ms after the table was freed", freed.elapsed());
    QCOMPARE(known(), Rows);
}

// A file system that takes no lock of an open file (a network share whose lock service is
// down): the import goes through without telling leftovers from other programs' gatherings,
// leaves none of its own files, and leaves the file it cannot tell where it is.
void TestImportStore::importWithoutFileLocks()
{
    if (TestEnv::postgres()) QSKIP("the folder of the embedded database");
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    const QString untold = QStringLiteral("PactDB.db-import-%1").arg(gonePid());
    written(fx.home() + QLatin1Char('/') + untold, QByteArray(4096, '\0'));
    const QString path = craftWorkbook(QStringLiteral("rows"), m_dir.filePath(QStringLiteral("unlocked.xlsx")), 11);
    const QProcessEnvironment env = noFileLocksEnvironment();
    QVERIFY2(!env.isEmpty(), "the lock shim was not built");
    QCOMPARE(runSelfAsWorker({QStringLiteral("import"), path}, env), QStringLiteral("imported 10"));
    QCOMPARE(customerCount(), 10);
    QCOMPARE(QDir(fx.home()).entryList({QStringLiteral("PactDB.db-import-*")}), QStringList{untold});
}

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--worker") == 0) {
        QCoreApplication app(argc, argv);
        return runWorker(app.arguments().mid(2));
    }
    QApplication app(argc, argv);
    TestImportStore tc;
    return RunTkwTest(argc, argv, &tc);
}

#include "test_import_store.moc"
