// What the user reads when the database fails: a lost or restarted server, a read-only or
// full database. Never an empty box, SQL text or a driver's English alone.
#include "CustomerStore.h"
#include "Db.h"
#include "DbFailure.h"
#include "Fixture.h"
#include "Mod_Main.h"
#include "OwnPgServer.h"
#include "RunCommand.h"
#include "Session.h"
#include "frmPact.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>
#include <functional>
#include <thread>

namespace {

const QString LostSentence = QStringLiteral("与数据库的连接已断开");

// The messages a command showed, each checked for what a user must never see.
void verifyReadable(const QStringList& texts)
{
    for (const QString& t : texts) {
        QVERIFY2(!t.trimmed().isEmpty(), "an empty message box");
        QVERIFY2(!t.contains(QLatin1String("QPSQL")) && !t.contains(QLatin1String("QSQLITE")), qPrintable(t));
        QVERIFY2(!t.contains(QLatin1String("T_Customer"), Qt::CaseInsensitive) && !t.contains(QLatin1String(" from "), Qt::CaseInsensitive),
                 qPrintable(t));
        QVERIFY2(t.contains(QRegularExpression(QStringLiteral("^\\p{Han}"))), qPrintable(t));
    }
}

CustomerRecord customer(const QString& name)
{
    CustomerRecord c;
    c.name = name;
    return c;
}

int customerCount() { return Db::scalar(QStringLiteral("select count(*) from T_Customer")).toInt(); }

// A list, a customer save and a search with bound values.
QList<std::function<void()>> everydayCommands(const QString& name)
{
    return {
        [] { customerCount(); },
        [name] { CustomerRecord c = customer(name); CustomerStore::save(c, false, {}); },
        [name] { CustomerStore::page(CustomerStore::searchFilter(QStringLiteral("Customer_Name"), name), 1, 20); },
    };
}

// With the server back, a list and a save work at once, without a message.
void verifyWorksAgain(Fixture& f, int customers)
{
    f.msgs().clear();
    int count = -1;
    RunCommand(nullptr, [&] { count = customerCount(); });
    QCOMPARE(f.msgs().texts(), QStringList());
    QCOMPARE(count, customers);
    CustomerRecord after = customer(QStringLiteral("恢复后"));
    RunCommand(nullptr, [&] { CustomerStore::save(after, false, {}); });
    QCOMPARE(f.msgs().texts(), QStringList());
    QCOMPARE(customerCount(), customers + 1);
}

}

class TestDbErrors : public QObject {
    Q_OBJECT
private slots:
    void serverStoppedAndStarted();
    void slowStatementGivesUp();
    void silentServerGivesUp();
    void frozenServerBounds();
    void readOnlyOrFull_data();
    void readOnlyOrFull();
    void commitFailureTold_data();
    void commitFailureTold();
};

// The server goes away between two commands and comes back: every command in between says
// so in one sentence, and the first command after its return works again.
void TestDbErrors::serverStoppedAndStarted()
{
    if (!TestEnv::postgres()) QSKIP("a PostgreSQL server of the test's own is stopped in the PostgreSQL run");
    Fixture f;
    OwnPgServer server;
    if (!server.running()) QSKIP("PostgreSQL could not be started for this test (scripts/pg-test-server.sh failed)");
    QVERIFY(useOwnServer(f, server));
    CustomerRecord before = customer(QStringLiteral("停机前"));
    CustomerStore::save(before, false, {});

    QVERIFY(server.stop());
    for (const auto& command : everydayCommands(QStringLiteral("停机中"))) RunCommand(nullptr, command);
    const QStringList texts = f.msgs().texts();
    QCOMPARE(texts.size(), 3);
    verifyReadable(texts);
    for (const QString& t : texts) QVERIFY2(t.startsWith(LostSentence), qPrintable(t));

    QVERIFY(server.start());
    verifyWorksAgain(f, 1);
}

// A statement the server does not finish in time ends with a message, not a frozen window.
void TestDbErrors::slowStatementGivesUp()
{
    if (!TestEnv::postgres()) QSKIP("the statement timeout is the PostgreSQL server's");
    Fixture f;
    QCOMPARE(Db::scalar(QStringLiteral("show statement_timeout")).toString(), QStringLiteral("30s"));
    Db::exec(QStringLiteral("SET statement_timeout = 200"));
    RunCommand(nullptr, [] { Db::exec(QStringLiteral("select pg_sleep(5)")); });
    const QStringList texts = f.msgs().texts();
    QCOMPARE(texts.size(), 1);
    verifyReadable(texts);
    QVERIFY2(texts.first().startsWith(QStringLiteral("数据库服务器在规定的时间内没有响应")), qPrintable(texts.first()));
}

// A server whose processes stopped still takes the network's packets: the command gives up
// after the answer limit, the next one after the connection timeout, both with a message.
void TestDbErrors::silentServerGivesUp()
{
    if (!TestEnv::postgres()) QSKIP("a PostgreSQL server of the test's own is stopped in the PostgreSQL run");
    Fixture f;
    OwnPgServer server;
    if (!server.running()) QSKIP("PostgreSQL could not be started for this test (scripts/pg-test-server.sh failed)");
    QVERIFY(useOwnServer(f, server));
    Db::setAnswerLimit(1500);
    QVERIFY(server.freeze(true));
    RunCommand(nullptr, [] { customerCount(); });
    RunCommand(nullptr, [] { CustomerRecord c = customer(QStringLiteral("无应答")); CustomerStore::save(c, false, {}); });
    QVERIFY(server.freeze(false));
    Db::setAnswerLimit(Db::DefaultAnswerLimitMs);
    const QStringList texts = f.msgs().texts();
    QCOMPARE(texts.size(), 2);
    verifyReadable(texts);
    QVERIFY2(texts.at(0).startsWith(QStringLiteral("数据库服务器在规定的时间内没有响应")), qPrintable(texts.at(0)));
    QVERIFY2(texts.at(1).startsWith(LostSentence), qPrintable(texts.at(1)));

    f.msgs().clear();
    int count = -1;
    RunCommand(nullptr, [&] { count = customerCount(); });
    QCOMPARE(f.msgs().texts(), QStringList());
    QCOMPARE(count, 0);
}

// A server whose processes all stopped (the network still answers) is told from one that is
// at work by asking it: a statement that runs long on a working server is left to finish; on
// a frozen one the first command ends within 15 s, each later one within 5 s (one connection
// attempt), each with one message; once the server runs again, the next command works.
void TestDbErrors::frozenServerBounds()
{
    if (!TestEnv::postgres()) QSKIP("a PostgreSQL server of the test's own is frozen in the PostgreSQL run");
    Fixture f;
    OwnPgServer server;
    if (!server.running()) QSKIP("PostgreSQL could not be started for this test (scripts/pg-test-server.sh failed)");
    QVERIFY(useOwnServer(f, server));
    f.addPactKind(12, QStringLiteral("销售合同"));
    f.grantPactKind(12, QStringLiteral("Admin"));
    CustomerRecord buyer = customer(QStringLiteral("买方"));
    CustomerStore::save(buyer, false, {});
    QElapsedTimer clock;

    // Working, and slower than a frozen server is given.
    bool finished = false;
    clock.start();
    RunCommand(nullptr, [&] { Db::exec(QStringLiteral("SELECT pg_sleep(20)")); finished = true; });
    QCOMPARE(f.msgs().texts(), QStringList());
    QVERIFY(finished);
    QVERIFY(clock.elapsed() >= 20000);

    // A contract save freezes midway: it waits behind another program's new contract when
    // the server stops.
    const QString other = QStringLiteral("other");
    {
        QSqlDatabase o = QSqlDatabase::cloneDatabase(QSqlDatabase::database(), other);
        QVERIFY(o.open());
    }
    Db::exec(QStringLiteral("BEGIN"), {}, other);
    Db::exec(QStringLiteral("INSERT INTO T_Pact (ID, Pact_Flag) VALUES (?, ?)"), {Db::nextID(QStringLiteral("T_Pact")), QStringLiteral("x")}, other);
    frmPact editor;
    editor.PrepareNew(QStringLiteral("$12"));
    editor.Combo2->setCurrentIndex(0);
    editor.Text4->setText(QStringLiteral("合同"));
    editor.Text3->setText(buyer.name);
    editor.Text3->setProperty("Tag", QString::number(buyer.id));
    bool frozen = false;
    std::thread freezer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        frozen = server.freeze(true);
    });
    clock.restart();
    editor.Command1->click();
    const qint64 first = clock.elapsed();
    qInfo("the first command on the frozen server ended after %lld ms", first);
    freezer.join();
    QVERIFY(frozen);
    QVERIFY2(first > 1500 && first <= 15000, qPrintable(QString::number(first) + f.msgs().texts().join(QLatin1Char('|'))));
    QCOMPARE(f.msgs().texts().size(), 1);
    verifyReadable(f.msgs().texts());

    // Each later command: one attempt to connect, one message.
    for (const auto& command : everydayCommands(QStringLiteral("冻结中"))) {
        f.msgs().clear();
        clock.restart();
        RunCommand(nullptr, command);
        qInfo("a later command ended after %lld ms", clock.elapsed());
        QVERIFY2(clock.elapsed() <= 5000, qPrintable(QString::number(clock.elapsed())));
        const QStringList texts = f.msgs().texts();
        QCOMPARE(texts.size(), 1);
        verifyReadable(texts);
        QVERIFY2(texts.first().startsWith(LostSentence), qPrintable(texts.first()));
    }

    QVERIFY(server.freeze(false));
    QSqlDatabase::database(other).close();
    QSqlDatabase::removeDatabase(other);
    verifyWorksAgain(f, 1);
}

void TestDbErrors::readOnlyOrFull_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("read-only") << QStringLiteral("readonly") << QStringLiteral("数据库是只读的");
    QTest::newRow("full") << QStringLiteral("full") << QStringLiteral("磁盘已满");
}

// A save into a database that cannot take it says why in Chinese, that nothing was stored,
// and keeps the database's own words for an administrator.
void TestDbErrors::readOnlyOrFull()
{
    QFETCH(QString, kind);
    QFETCH(QString, sentence);
    Fixture f;
    f.signIn(QStringLiteral("Admin"));
    const int before = customerCount();
    QSqlDatabase db = QSqlDatabase::database();
    if (kind == QLatin1String("readonly")) {
        if (TestEnv::postgres()) {
            Db::exec(QStringLiteral("SET default_transaction_read_only = on"));
        } else {
            db.close();
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(db.open());
        }
    } else {
        if (TestEnv::postgres()) QSKIP("a full disk is not made on the shared PostgreSQL server");
        // No page beyond those in use: the next row does not fit.
        const int pages = Db::scalar(QStringLiteral("PRAGMA page_count")).toInt();
        Db::exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    }
    const QString bigText(4000, QLatin1Char('x'));
    RunCommand(nullptr, [&] {
        for (int i = 0; i < 20; ++i) {
            CustomerRecord c = customer(QStringLiteral("写不进 %1").arg(i));
            c.memo = bigText;
            CustomerStore::save(c, false, {});
        }
    });
    const QStringList texts = f.msgs().texts();
    QCOMPARE(texts.size(), 1);
    verifyReadable(texts);
    QVERIFY2(texts.first().startsWith(sentence), qPrintable(texts.first()));
    QVERIFY2(texts.first().contains(QStringLiteral("没有保存")), qPrintable(texts.first()));
    QVERIFY2(texts.first().contains(QStringLiteral("\n")), "the database's own text follows");
    if (kind == QLatin1String("readonly") && TestEnv::postgres()) Db::exec(QStringLiteral("SET default_transaction_read_only = off"));
    QCOMPARE(customerCount(), before);
}

void TestDbErrors::commitFailureTold_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("refused by the server") << true;
    QTest::newRow("answer lost while the server commits") << false;
}

// A save whose commit the server refuses says that nothing was stored. One whose commit's
// answer was lost (the answer limit, shortened here, ran out while the server committed
// slowly) may be stored: it says so, and never that nothing was.
void TestDbErrors::commitFailureTold()
{
    if (!TestEnv::postgres()) QSKIP("a PostgreSQL server of the test's own commits slowly in the PostgreSQL run");
    QFETCH(bool, answered);
    Fixture f;
    OwnPgServer server;
    if (!server.running()) QSKIP("PostgreSQL could not be started for this test (scripts/pg-test-server.sh failed)");
    QVERIFY(useOwnServer(f, server));
    slowCommits(QStringLiteral("T_Customer"), answered ? 0 : 2, answered);
    Db::setAnswerLimit(1000);
    RunCommand(nullptr, [] { CustomerRecord c = customer(QStringLiteral("提交中")); CustomerStore::save(c, false, {}); });
    Db::setAnswerLimit(Db::DefaultAnswerLimitMs);
    const QStringList texts = f.msgs().texts();
    QCOMPARE(texts.size(), 1);
    verifyReadable(texts);
    if (answered) {
        QVERIFY2(texts.first().contains(QStringLiteral("没有保存")), qPrintable(texts.first()));
        return;
    }
    QCOMPARE(texts.first(), QStringLiteral("数据库服务器在规定的时间内没有响应，无法确定所做的更改是否已经保存。请先查看数据是否已经更改，再决定是否重试。"));
    // And it was: the server went on to commit.
    QThread::sleep(2);
    int count = -1;
    RunCommand(nullptr, [&] { count = customerCount(); });
    QCOMPARE(count, 1);
}

TKW_TEST_MAIN(TestDbErrors)
#include "test_dberrors.moc"
