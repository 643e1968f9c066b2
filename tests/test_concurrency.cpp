// Several programs on one database at the same moment: the saves and imports of two
// programs all finish without a refusal and without an ID handed out twice, a hand-over
// moves what existed when it ran, and an account cannot be deleted while it gains records.
// The second program is this executable started again with --worker.
#include "AdminStore.h"
#include "AnalysisStore.h"
#include "ContactRecords.h"
#include "CustomerStore.h"
#include "Db.h"
#include "DbFailure.h"
#include "Fixture.h"
#include "MailStore.h"
#include "Mod_Main.h"
#include "PactStore.h"
#include "Pub_Common.h"
#include "RunCommand.h"
#include "Session.h"
#include "WorkbookImport.h"
#include "frmMain.h"
#include "ListGrid.h"

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

Q_DECLARE_METATYPE(std::function<void()>)

namespace {

int count(const QString& sql, const QVariantList& values = {}) { return Db::scalar(sql, values).toInt(); }

// ---- the second program

// A contract with a payment plan and an execution record, as three saves.
void saveContract(const QString& name, const std::function<void(const std::function<void()>&)>& attempt)
{
    PactRecord r;
    r.flag = NewGuidText();
    r.name = name;
    r.creatId = name;
    attempt([&] { SavePact(r, {}); });
    attempt([&] {
        AnalysisStore::save(QStringLiteral("T_PactBalancePlan"), false, r.flag,
                            {QStringLiteral("Plan_DateTime"), QStringLiteral("Balance_Money"), QStringLiteral("Balance_AddRen")},
                            {QDate::currentDate(), Db::moneyValue(QStringLiteral("100")), UserCode});
    });
    attempt([&] {
        AnalysisStore::save(QStringLiteral("T_PactExec"), false, r.flag,
                            {QStringLiteral("PactExec_Addtime"), QStringLiteral("PactExec_Exec"), QStringLiteral("PactExec_AddRen")},
                            {QDate::currentDate(), name, UserCode});
    });
}

// --worker pacts|import <count> <account> <tag>: opens the database of TKW_HOME as the
// account, says "ready", waits for a line on standard input, then saves <count> contracts
// or imports <count> customers in one import. Every refused operation is printed as
// "refused: <message>"; the exit code is 0 only when nothing was refused.
int runWorker(const QStringList& args)
{
    if (args.size() < 5 || !OpenDatabase()) return 100;
    const QString kind = args[1], account = args[3], tag = args[4];
    const int n = args[2].toInt();
    SetSession(ReadUserRow(account), QString());
    VisibleUsers = BuildVisibleUsers(UserCode);
    QTextStream out(stdout);
    out << "ready" << Qt::endl;
    QTextStream(stdin).readLine();
    int refused = 0;
    auto attempt = [&](const std::function<void()>& op) {
        try {
            op();
        } catch (const std::exception& e) {
            ++refused;
            out << "refused: " << ErrorText(e) << Qt::endl;
        }
    };
    if (kind == QLatin1String("pacts")) {
        for (int i = 0; i < n; ++i) saveContract(QStringLiteral("%1-%2").arg(tag).arg(i), attempt);
    } else if (kind == QLatin1String("import")) {
        Workbook::Cells cells{QStringList{QStringLiteral("客户名称")}};
        for (int i = 0; i < n; ++i) cells << QStringList{QStringLiteral("%1-%2").arg(tag).arg(i), QStringLiteral("简称")};
        attempt([&] { CustomerImport::importRows(cells); });
    }
    out << "done" << Qt::endl;
    return refused == 0 ? 0 : 1;
}

// A second program running a worker on the fixture's database.
class Worker {
public:
    Worker(const QString& kind, int n, const QString& account, const QString& tag)
    {
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--worker"), kind, QString::number(n), account, tag});
    }
    ~Worker()
    {
        if (m_p.state() == QProcess::NotRunning) return;
        m_p.kill();
        m_p.waitForFinished();
    }
    // Waits until the program has opened the database.
    bool ready()
    {
        while (!m_out.contains("ready\n")) {
            if (!m_p.waitForReadyRead(20000)) return false;
            m_out += m_p.readAllStandardOutput();
        }
        return true;
    }
    void go()
    {
        m_p.write("go\n");
        m_p.waitForBytesWritten();
    }
    // What the program printed after it was told to go; empty when it never ended.
    QString finish()
    {
        if (!m_p.waitForFinished(120000)) {
            m_p.kill();
            m_p.waitForFinished();
            return QString();
        }
        m_out += m_p.readAllStandardOutput();
        return QString::fromUtf8(m_out.mid(m_out.indexOf("ready\n") + 6));
    }
    int exitCode() const { return m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1; }
private:
    QProcess m_p;
    QByteArray m_out;
};

int addDept() { return Db::insertWithNewID(QStringLiteral("T_dept"), {QStringLiteral("mc")}, {QStringLiteral("技术部")}); }

// Admin (tag "a") and bob (tag "b") run the same worker in two programs at the same moment;
// each must finish with nothing refused.
void runTwoPrograms(Fixture& fx, const QString& kind, int n)
{
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept());
    Worker a(kind, n, QStringLiteral("Admin"), QStringLiteral("a"));
    Worker b(kind, n, QStringLiteral("bob"), QStringLiteral("b"));
    QVERIFY(a.ready() && b.ready());
    a.go();
    b.go();
    for (Worker* w : {&a, &b}) {
        QCOMPARE(w->finish(), QStringLiteral("done\n"));
        QCOMPARE(w->exitCode(), 0);
    }
}

// A second connection to the fixture's database, for the thread that stands for another program.
class OtherConnection {
public:
    OtherConnection(const QString& name, const QString& defaultConnection) : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(defaultConnection, name);
        if (!db.open()) qFatal("second connection: %s", qPrintable(db.lastError().text()));
    }
    ~OtherConnection()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    void exec(const QString& sql, const QVariantList& values = {}) { Db::exec(sql, values, m_name); }
private:
    QString m_name;
};

// Another program in the middle of a writing transaction: `work` runs in it on a connection
// of its own, in a thread, which then keeps the transaction open for a moment and commits.
class ProgramInFlight {
public:
    explicit ProgramInFlight(const std::function<void(OtherConnection&)>& work)
    {
        m_thread = std::thread([this, work] {
            const QString name = QStringLiteral("other");
            OtherConnection c(name, QString::fromLatin1(QSqlDatabase::defaultConnection));
            c.exec(SqlDialect::of(Db::connection(name)).beginWrite());
            work(c);
            m_started = true;
            QThread::msleep(400);
            c.exec(QStringLiteral("COMMIT"));
        });
        while (!m_started) QThread::msleep(1);
    }
    // Waits for the commit.
    ~ProgramInFlight() { m_thread.join(); }
private:
    std::atomic<bool> m_started{false};
    std::thread m_thread;
};

// The message of the DbError an operation throws; empty when it throws none.
QString refusalOf(const std::function<void()>& op)
{
    try {
        op();
    } catch (const DbError& e) {
        return e.message();
    }
    return QString();
}

// A new contract of the signed-in user.
void saveNewContract()
{
    PactRecord r;
    r.flag = NewGuidText();
    SavePact(r, {});
}

} // namespace

class TestConcurrency : public QObject {
    Q_OBJECT
private slots:
    void twoProgramsAtOnce_data();
    void twoProgramsAtOnce();
    void handOverDuringSaves();
    void deleteWhileQuestionOpen();
    void deleteWaitsForSaveInFlight();
    void saveWaitsForDeleteInFlight();
    void deletedAccountSaysSo_data();
    void deletedAccountSaysSo();
    void lockHeldTooLong();
};

void TestConcurrency::twoProgramsAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");     // a column no two rows share
    QTest::addColumn<QString>("owner");
    QTest::newRow("contracts with sub-records") << "pacts" << 200 << "T_Pact" << "Pact_Flag" << "Pact_AddRen";
    QTest::newRow("imports") << "import" << 1000 << "T_Customer" << "FjFlag" << "AddRen";
}

void TestConcurrency::twoProgramsAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(int, n);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, owner);
    Fixture fx;
    runTwoPrograms(fx, kind, n);
    QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(table)), 2 * n);
    QCOMPARE(count(QStringLiteral("select count(distinct %1) from %2").arg(key, table)), 2 * n);
    QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2 = 'bob'").arg(table, owner)), n);
    if (kind != QLatin1String("pacts")) return;
    // Every sub-record hangs on the contract it was saved for.
    for (const char* t : {"T_PactBalancePlan", "T_PactExec"}) {
        const QString sub = QString::fromLatin1(t);
        QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(sub)), 2 * n);
        QCOMPARE(count(QStringLiteral("select count(*) from %1 s join T_Pact p on p.Pact_Flag = s.Pact_Flag").arg(sub)), 2 * n);
    }
    QCOMPARE(count(QStringLiteral("select count(*) from T_PactExec s join T_Pact p on p.Pact_Flag = s.Pact_Flag "
                                  "where s.PactExec_Exec <> p.Pact_Name")), 0);
}

void TestConcurrency::handOverDuringSaves()
{
    Fixture fx;
    const int dept = addDept();
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, dept);
    fx.addUser(QStringLiteral("carol"), QStringLiteral("pw"), false, 1, dept);
    const int n = 150;
    Worker bob(QStringLiteral("pacts"), n, QStringLiteral("bob"), QStringLiteral("b"));
    QVERIFY(bob.ready());
    bob.go();
    // Once some contracts are stored, hand bob's business to carol while he goes on saving.
    while (count(QStringLiteral("select count(*) from T_Pact")) < n / 3) QThread::msleep(5);
    QVERIFY(AdminStore::handOver(QStringLiteral("bob"), QStringLiteral("carol")));
    const QString movedUpTo = Db::scalar(QStringLiteral("select max(ID) from T_Pact where Pact_AddRen = 'carol'")).toString();
    QCOMPARE(bob.finish(), QStringLiteral("done\n"));
    QVERIFY(movedUpTo.toInt() >= n / 3);
    // Everything that existed at the hand-over moved; what came later is bob's.
    QCOMPARE(count(QStringLiteral("select count(*) from T_Pact where Pact_AddRen = 'bob' and ID <= ?"), {movedUpTo}), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from T_Pact where Pact_AddRen = 'carol' and ID > ?"), {movedUpTo}), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from T_Pact")), n);
    // A target that is gone by the time the hand-over runs takes nothing.
    QVERIFY(!AdminStore::handOver(QStringLiteral("bob"), QStringLiteral("dave")));
    QCOMPARE(count(QStringLiteral("select count(*) from T_Pact where Pact_AddRen = 'bob'")), n - movedUpTo.toInt());
}

void TestConcurrency::deleteWhileQuestionOpen()
{
    Fixture fx;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept());
    fx.signIn(QStringLiteral("Admin"));
    frmMain* w = frmMain::instance();
    w->NavigateToNode(QStringLiteral("xtzh"));
    ListGrid* g = w->VS1;
    for (int r = g->fixedRows(); r < g->rows(); ++r)
        if (g->textMatrix(r, 3) == QLatin1String("bob")) g->setRow(r);
    // While the question is open, bob saves a contract in his own program.
    QStringList asked;
    Msg::setResponder([&](const Msg::Request& rq) {
        asked << rq.text;
        if (rq.text == QStringLiteral("确定删除此用户吗？")) {
            Worker bob(QStringLiteral("pacts"), 1, QStringLiteral("bob"), QStringLiteral("b"));
            if (bob.ready()) bob.go();
            bob.finish();
        }
        Msg::Reply r;
        r.answer = Msg::Yes;
        return r;
    });
    w->button(QStringLiteral("CurtButton3"))->click();
    QCOMPARE(asked, QStringList({"确定删除此用户吗？", "必须先删除此用户建立的合同信息后才可删除此帐户（或进行业务指派）。"}));
    QCOMPARE(count(QStringLiteral("select count(*) from T_User where Zh = 'bob'")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from T_Pact where Pact_AddRen = 'bob'")), 1);
    QCOMPARE(g->textMatrix(g->row(), 3), QStringLiteral("bob"));
}

void TestConcurrency::deleteWaitsForSaveInFlight()
{
    Fixture fx;
    const int bob = fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept());
    AdminStore::DeleteRefusal why;
    {
        // Another program is in the middle of a save that makes bob an owner.
        ProgramInFlight save([](OtherConnection& c) {
            if (!AccountExists(QStringLiteral("bob"), true, QStringLiteral("other"))) qFatal("bob is missing");
            c.exec(QStringLiteral("insert into T_Customer (ID, Customer_Name, AddRen) values (1, 'c', 'bob')"));
        });
        why = AdminStore::deleteUser(bob, QStringLiteral("bob"));
    }
    QCOMPARE(int(why), int(AdminStore::DeleteRefusal::OwnsCustomers));
    QCOMPARE(count(QStringLiteral("select count(*) from T_User where Zh = 'bob'")), 1);
}

void TestConcurrency::saveWaitsForDeleteInFlight()
{
    Fixture fx;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept());
    fx.signIn(QStringLiteral("bob"));
    QString refusal;
    {
        // Another program is deleting bob while he saves.
        ProgramInFlight remove([](OtherConnection& c) { c.exec(QStringLiteral("delete from T_User where Zh = 'bob'")); });
        refusal = refusalOf(saveNewContract);
    }
    QCOMPARE(refusal, AccountGoneText());
    QCOMPARE(count(QStringLiteral("select count(*) from T_Pact")), 0);
}

void TestConcurrency::deletedAccountSaysSo_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<std::function<void()>>("save");
    QTest::newRow("contract") << "T_Pact" << std::function<void()>(saveNewContract);
    QTest::newRow("sub-record") << "T_PactExec" << std::function<void()>([] {
        AnalysisStore::save(QStringLiteral("T_PactExec"), false, QStringLiteral("F"), {QStringLiteral("PactExec_Exec")},
                            {QStringLiteral("x")});
    });
    QTest::newRow("customer") << "T_Customer" << std::function<void()>([] {
        CustomerRecord c;
        c.name = QStringLiteral("c");
        CustomerStore::save(c, false, {});
    });
    QTest::newRow("import") << "T_Customer" << std::function<void()>([] {
        CustomerImport::importRows({QStringList{QStringLiteral("客户名称")}, QStringList{QStringLiteral("c")}});
    });
    QTest::newRow("contact record") << "T_CustomerJL" << std::function<void()>([] {
        ContactRecord c;
        c.customerId = 1;
        ContactRecords::add(c);
    });
    QTest::newRow("sender name") << "T_SendFSR" << std::function<void()>([] { AddSenderName(QStringLiteral("f")); });
    QTest::newRow("mail task") << "T_SendTASK" << std::function<void()>([] { SaveMailTask(MailTask{}); });
}

void TestConcurrency::deletedAccountSaysSo()
{
    QFETCH(QString, table);
    QFETCH(std::function<void()>, save);
    Fixture fx;
    const int bob = fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept());
    fx.signIn(QStringLiteral("bob"));
    QCOMPARE(int(AdminStore::deleteUser(bob, QStringLiteral("bob"))), int(AdminStore::DeleteRefusal::None));
    QCOMPARE(refusalOf(save), AccountGoneText());
    QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(table)), 0);
    // A command that tests a right says so too.
    QCOMPARE(NoPurviewText(), AccountGoneText());
}

// Another program holds what a save needs for longer than any statement may take: the save
// ends with the busy message on both backends, not one that blames the server.
void TestConcurrency::lockHeldTooLong()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    QSqlDatabase db = Db::connection();
    OtherConnection other(QStringLiteral("other"), QString::fromLatin1(QSqlDatabase::defaultConnection));
    if (TestEnv::postgres()) {
        // The lock wait gives up before the statement timeout would.
        const auto ms = [](const QString& setting) {
            const QString v = Db::scalar(QStringLiteral("SHOW %1").arg(setting)).toString();
            return v.endsWith(QLatin1String("ms")) ? v.chopped(2).toInt() : v.chopped(1).toInt() * 1000;
        };
        QVERIFY2(ms(QStringLiteral("lock_timeout")) > 20000, qPrintable(Db::scalar(QStringLiteral("SHOW lock_timeout")).toString()));
        QVERIFY(ms(QStringLiteral("lock_timeout")) < ms(QStringLiteral("statement_timeout")));
        // A long import's transaction already holds the contract ID the save will take.
        other.exec(QStringLiteral("BEGIN"));
        other.exec(QStringLiteral("INSERT INTO T_Pact (ID, Pact_Flag) VALUES (?, ?)"),
                   {Db::nextID(QStringLiteral("T_Pact")), NewGuidText()});
    } else {
        // A short wait, so the test need not sit out the program's.
        db.close();
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=300"));
        QVERIFY(db.open());
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    const QString refusal = refusalOf(saveNewContract);
    other.exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(refusal, Db::failureMessage(Db::Failure::Busy));
    QCOMPARE(count(QStringLiteral("select count(*) from T_Pact")), 0);
    // Once the other program is done, a save goes through.
    saveNewContract();
    QCOMPARE(count(QStringLiteral("select count(*) from T_Pact")), 1);
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0) {
        QCoreApplication app(argc, argv);
        return runWorker(app.arguments().mid(1));
    }
    QApplication app(argc, argv);
    TestConcurrency tc;
    return RunTkwTest(argc, argv, &tc);
}

#include "test_concurrency.moc"
