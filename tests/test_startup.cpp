// Start-up: sys.ini reading and writing, the database modes, the failure message.
#include "Fixture.h"
#include "IniFile.h"
#include "Mod_Main.h"
#include "frmLogin.h"

#include <QFile>
#include <QSqlDatabase>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void iniSemantics();
    void iniWriteKeepsOthers();
    void typeValues_data();
    void typeValues();
    void missingIniOrDatabase_data();
    void missingIniOrDatabase();
    void wrongServerPassword();
    void failureShowsMessageWithLoginVisible();
};

void TestStartup::iniSemantics()
{
    QTemporaryDir dir;
    const QString f = dir.path() + QStringLiteral("/sys.ini");
    QCOMPARE(ReadIniValue(QStringLiteral("systype"), QStringLiteral("type"), f), QString());   // no file
    QFile out(f);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("[SysType]\r\nType = 1\r\n[database]\r\nserver=db:5432\r\nlong=" + QByteArray(300, 'x') + "\r\n");
    out.close();
    QCOMPARE(ReadIniValue(QStringLiteral("systype"), QStringLiteral("type"), f), QStringLiteral("1"));  // names ignore case
    QCOMPARE(ReadIniValue(QStringLiteral("database"), QStringLiteral("server"), f), QStringLiteral("db:5432"));
    QCOMPARE(ReadIniValue(QStringLiteral("database"), QStringLiteral("login"), f), QString());
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("user"), f), QString());
    QCOMPARE(ReadIniValue(QStringLiteral("database"), QStringLiteral("long"), f).size(), 254);
}

void TestStartup::iniWriteKeepsOthers()
{
    QTemporaryDir dir;
    const QString f = dir.path() + QStringLiteral("/sys.ini");
    QVERIFY(WriteIniValue(QStringLiteral("systype"), QStringLiteral("type"), QStringLiteral("0"), f));
    QVERIFY(WriteIniValue(QStringLiteral("database"), QStringLiteral("server"), QStringLiteral("h"), f));
    QVERIFY(WriteIniValue(QStringLiteral("login"), QStringLiteral("user"), QStringLiteral("张三"), f));
    QVERIFY(WriteIniValue(QStringLiteral("systype"), QStringLiteral("note"), QStringLiteral("n"), f));
    QVERIFY(WriteIniValue(QStringLiteral("login"), QStringLiteral("user"), QString(), f));
    QCOMPARE(ReadIniValue(QStringLiteral("systype"), QStringLiteral("type"), f), QStringLiteral("0"));
    QCOMPARE(ReadIniValue(QStringLiteral("systype"), QStringLiteral("note"), f), QStringLiteral("n"));
    QCOMPARE(ReadIniValue(QStringLiteral("database"), QStringLiteral("server"), f), QStringLiteral("h"));
    QFile in(f);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    QVERIFY(text.contains(QStringLiteral("user=\r\n")));   // the key stays, empty
    QCOMPARE(text.count(QStringLiteral("[systype]")), 1);
    // A folder that cannot be written reports failure.
    QVERIFY(!WriteIniValue(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), dir.path() + QStringLiteral("/missing/sys.ini")));
}

void TestStartup::typeValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("result");   // 0 fails, 1 embedded, 2 network
    QTest::newRow("1 is network") << "1" << 2;
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("2") << "2" << 1;
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("1.5") << "1.5" << 1;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "abc" << 0;
}

void TestStartup::typeValues()
{
    QFETCH(QString, type);
    QFETCH(int, result);
    Fixture fx;
    const bool pg = TestEnv::postgres();
    // The fixture's database is the one the backend under test offers; the other mode's
    // database is missing, so opening it fails.
    Fixture::writeDatabaseIni(fx.iniPath(), type);
    QSqlDatabase::database().close();
    const bool opened = OpenDatabase();
    const int expected = result == 0 ? 0 : (result == 2) == pg ? 1 : 0;
    QCOMPARE(opened, expected == 1);
    if (opened)
        QCOMPARE(WindowTitle, pg ? QStringLiteral("TolvarLedgerwise(TKW2011) 网络版") : QStringLiteral("TolvarLedgerwise(TKW2011) 单机版"));
}

void TestStartup::missingIniOrDatabase_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("no sys.ini") << "ini";
    QTest::newRow("no database file") << "db";
    QTest::newRow("not a database") << "junk";
}

void TestStartup::missingIniOrDatabase()
{
    QFETCH(QString, what);
    Fixture fx;
    QSqlDatabase::database().close();
    if (what == QLatin1String("ini")) {
        QFile::remove(fx.iniPath());
    } else {
        Fixture::writeDatabaseIni(fx.iniPath(), QStringLiteral("0"));
        QFile::remove(fx.home() + QStringLiteral("/PactDB.db"));
        if (what == QLatin1String("junk")) {
            QFile f(fx.home() + QStringLiteral("/PactDB.db"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a database at all");
        }
    }
    QVERIFY(!OpenDatabase());
    if (what == QLatin1String("db")) QVERIFY(!QFile::exists(fx.home() + QStringLiteral("/PactDB.db")));   // never created silently
}

void TestStartup::wrongServerPassword()
{
    if (!TestEnv::postgres()) QSKIP("network mode only");
    Fixture fx;
    QSqlDatabase::database().close();
    WriteIniValue(QStringLiteral("database"), QStringLiteral("pwd"), QStringLiteral("wrong"), fx.iniPath());
    QVERIFY(!OpenDatabase());
    WriteIniValue(QStringLiteral("database"), QStringLiteral("pwd"), TestEnv::pgPassword(), fx.iniPath());
    WriteIniValue(QStringLiteral("database"), QStringLiteral("server"), QStringLiteral("127.0.0.1:1"), fx.iniPath());
    QVERIFY(!OpenDatabase());
}

void TestStartup::failureShowsMessageWithLoginVisible()
{
    Fixture fx;
    QSqlDatabase::database().close();
    Fixture::writeDatabaseIni(fx.iniPath(), QStringLiteral("x"));
    bool loginVisible = false;
    int ended = -1;
    SetEndProgramHook([&](int code) { ended = code; });
    Msg::Request seen;
    Msg::setResponder([&](const Msg::Request& rq) -> Msg::Reply {
        if (rq.kind == Msg::Kind::MessageBox) {
            loginVisible = frmLogin::current() && frmLogin::current()->isVisible();
            seen = rq;
        }
        return Msg::Reply();
    });
    QVERIFY(!StartUp());
    Msg::setResponder({});
    QCOMPARE(seen.text, QStringLiteral("数据库打开出错，请与系统管理员联系!"));
    QCOMPARE(seen.style, int(Msg::Critical));
    QCOMPARE(seen.title, QStringLiteral("TolvarLedgerwise"));
    QVERIFY(loginVisible);
    QCOMPARE(ended, 1);
    SetEndProgramHook([](int) {});
}

TKW_TEST_MAIN(TestStartup)
#include "test_startup.moc"
