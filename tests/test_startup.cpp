// Start-up: sys.ini reading and writing, the database modes, the failure message.
#include "Db.h"
#include "Fixture.h"
#include "IniFile.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "OwnPgServer.h"
#include "Session.h"
#include "Setup.h"
#include "frmLogin.h"
#include "TkwApplication.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QPushButton>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>

// Signs Admin in through the login window; the messages it showed.
static QStringList signInAsAdmin(Fixture& fx, const QString& password)
{
    // Clearing first leaves only this attempt's messages in the result. The tests take an empty
    // list, together with UserCode, as a successful sign-in.
    fx.msgs().clear();
    frmLogin* w = frmLogin::showLogin();
    w->User->setText(QStringLiteral("Admin"));
    w->pwd->setText(password);
    // Clicking Command1 submits the account and password typed into the login window.
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    return fx.msgs().texts();
}

// A Qt Test case for start-up: ini handling, database modes, the set-up and password-reset command
// lines, and Qt's translated dialogs. Several tests run the tkw program as a child process through
// runTkw.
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
    void setupAdminPassword_data();
    void setupAdminPassword();
    void serverAddress_data();
    void serverAddress();
    void bracketedServerOpens();
    void helpAndSetupOutput();
    void unknownOption_data();
    void unknownOption();
    void setupMakesItsFolder_data();
    void setupMakesItsFolder();
    void setupLaysOutFolder();
    void setupOnFullDisk();
    void setupMakesServerDatabase();
    void resetPassword_data();
    void resetPassword();
    void qtDialogsTranslated();
    void fileDialogShowsItsColumns_data();
    void fileDialogShowsItsColumns();
};

// Section and key names match in any case, and blanks around "=" are trimmed, so "Type = 1" reads
// as "1". A missing file, section or key gives an empty value. A 300-character value comes back
// cut to 254 characters.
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

// Each write adds or changes one key and keeps all the other sections and keys. Writing an empty
// value keeps the key as "user=" ending in CR LF. A section written twice appears only once, under
// the lower-case header first written.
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
    // A value never leaves its line: no line break of it starts a section or a key of its own.
    QVERIFY(WriteIniValue(QStringLiteral("login"), QStringLiteral("user"),
                          QStringLiteral("a\r\n[systype]\ntype=1\x0b\u2028b"), f));
    QCOMPARE(ReadIniValue(QStringLiteral("systype"), QStringLiteral("type"), f), QStringLiteral("0"));
    // Carriage return, line feed, vertical tab and U+2028 are removed, not replaced. The value
    // therefore reads "a[systype]type=1b" on one line, and the real type stays "0".
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("user"), f), QStringLiteral("a[systype]type=1b"));
    // A folder that cannot be written reports failure.
    QVERIFY(!WriteIniValue(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), dir.path() + QStringLiteral("/missing/sys.ini")));
}

// Only the exact text "1" selects network mode. Any other number, even "1.5" or "-1", selects the
// embedded mode, and empty or non-numeric text fails.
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
    // Closing the default connection makes OpenDatabase open afresh from the rewritten ini.
    QSqlDatabase::database().close();
    const bool opened = OpenDatabase();
    // A valid type opens only when its mode matches the backend under test. For example, type "1"
    // on an embedded run expects failure, since no server is configured there.
    const int expected = result == 0 ? 0 : (result == 2) == pg ? 1 : 0;
    QCOMPARE(opened, expected == 1);
    // The window title also records which mode was opened.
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

// Three ways the start-up data can be missing. OpenDatabase must fail in each one, and without a
// database file it must not make an empty one.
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

// Both a wrong password and a server address with unreachable port 1 must make OpenDatabase fail.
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

// An unreadable type makes StartUp fail. The responder stands in for the real message box and
// records the request, and whether the login window was visible just then. The hook records the
// exit code instead of ending the test process. The test expects a critical box with the fixed
// text and title, the login window visible, and code 1.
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
    // Removing the responder before checking means no later box in this process is swallowed.
    Msg::setResponder({});
    QCOMPARE(seen.text, QStringLiteral("数据库打开出错，请与系统管理员联系!"));
    QCOMPARE(seen.style, int(Msg::Critical));
    QCOMPARE(seen.title, QStringLiteral("TolvarLedgerwise"));
    QVERIFY(loginVisible);
    QCOMPARE(ended, 1);
    // Puts back a hook that does nothing, so later tests never end through the recorded lambda or
    // its captured locals.
    SetEndProgramHook([](int) {});
}

// The set-up reduces the given password to ASCII letters and digits, and sign-in reduces the typed
// password too and ignores case. So "Ab 1!" signs in both as typed and as "aB1", and "pw１２3" signs
// in as "pw3". If nothing is left, the set-up refuses.
void TestStartup::setupAdminPassword_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("typed");    // empty: the set-up refuses the password
    QTest::newRow("blank and symbol inside") << "Ab 1!" << "Ab 1!";
    QTest::newRow("typed reduced, other case") << "Ab 1!" << "aB1";
    QTest::newRow("full-width digits dropped") << QStringLiteral("pw１２3") << "pw3";
    QTest::newRow("nothing left") << QStringLiteral("！ ？") << "";
}

void TestStartup::setupAdminPassword()
{
    QFETCH(QString, given);
    QFETCH(QString, typed);
    Fixture fx;
    const QString dbFile = fx.home() + QStringLiteral("/PactDB.db");
    // In network mode the schema is dropped and in embedded mode the file is removed, so the
    // set-up starts from nothing.
    if (TestEnv::postgres()) Db::dropSchema();
    QSqlDatabase::database().close();
    QFile::remove(dbFile);

    const int rc = RunSetup({QStringLiteral("tkw"), QStringLiteral("--setup"), QStringLiteral("--admin-password"), given});
    if (typed.isEmpty()) {
        // Exit code 1 means the password was refused. Neither a database file nor an openable
        // database may remain.
        QCOMPARE(rc, 1);
        QVERIFY(!QFile::exists(dbFile));
        QVERIFY(!OpenDatabase());   // nothing was made
        return;
    }
    QCOMPARE(rc, 0);
    QVERIFY(OpenDatabase());
    QCOMPARE(signInAsAdmin(fx, typed), QStringList());
    QCOMPARE(UserCode, QStringLiteral("Admin"));
}

// Blanks are trimmed, and the port follows ':' or ','. Brackets may enclose an IPv6 or IPv4 host.
// A bare address with several colons is taken whole as the host, and -1 means no port. Empty
// input, a missing host, an unclosed bracket, text after ']', empty brackets, a non-numeric port,
// and ports 0 or 70000 are refused.
void TestStartup::serverAddress_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host") << "db.example" << true << "db.example" << -1;
    QTest::newRow("host and port") << " db.example:5433 " << true << "db.example" << 5433;
    QTest::newRow("host, port") << "10.0.0.5,1433" << true << "10.0.0.5" << 1433;
    QTest::newRow("v6 with port") << "[::1]:5432" << true << "::1" << 5432;
    QTest::newRow("v6 in brackets") << "[fe80::1]" << true << "fe80::1" << -1;
    QTest::newRow("bare v6") << "2001:db8::5" << true << "2001:db8::5" << -1;
    QTest::newRow("v4 in brackets") << "[127.0.0.1]:6000" << true << "127.0.0.1" << 6000;
    QTest::newRow("empty") << "  " << false << "" << -1;
    QTest::newRow("port only") << ":5432" << false << "" << -1;
    QTest::newRow("unclosed bracket") << "[::1:5432" << false << "" << -1;
    QTest::newRow("text after bracket") << "[::1]5432" << false << "" << -1;
    QTest::newRow("empty brackets") << "[]:5432" << false << "" << -1;
    QTest::newRow("port not a number") << "db:pg" << false << "" << -1;
    QTest::newRow("port zero") << "db:0" << false << "" << -1;
    QTest::newRow("port too large") << "[::1]:70000" << false << "" << -1;
}

void TestStartup::serverAddress()
{
    QFETCH(QString, server);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    QString h;
    // -2 is neither a port nor the -1 that means none, so a parser that never set the port would
    // fail the comparison.
    int p = -2;
    QCOMPARE(ParseServerAddress(server, &h, &p), valid);
    if (!valid) return;
    QCOMPARE(h, host);
    QCOMPARE(p, port);
}

// Writing the test server's own host and port in bracketed form must still connect.
void TestStartup::bracketedServerOpens()
{
    if (!TestEnv::postgres()) QSKIP("network mode only");
    Fixture fx;
    QString host;
    int port = -1;
    QVERIFY(ParseServerAddress(TestEnv::pgServer(), &host, &port));
    QSqlDatabase::database().close();
    WriteIniValue(QStringLiteral("database"), QStringLiteral("server"),
                  QStringLiteral("[%1]:%2").arg(host).arg(port), fx.iniPath());
    QVERIFY(OpenDatabase());
}

// The program itself, run as a user runs it from a shell.
static QProcess* runTkw(const QStringList& args, const QString& home,
                        QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    // Allocated on the heap. Every caller takes ownership through std::unique_ptr.
    auto* p = new QProcess;
    // TKW_HOME points the program at the given folder. Any inherited admin password is removed, so
    // only the arguments decide the password.
    env.insert(QStringLiteral("TKW_HOME"), home);
    env.remove(QStringLiteral("TKW_ADMIN_PASSWORD"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));   // --help and --setup need no display
    p->setProcessEnvironment(env);
    // Runs the tkw binary that sits next to the test executable, with up to 30 seconds to finish.
    p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/tkw"), args);
    p->waitForFinished(30000);
    return p;
}

// --help exits 0 and names every option and TKW_HOME, and the folder stays empty. A first set-up
// ends with "Account: Admin" and then "Password: " plus 12 characters, and a second set-up prints
// no password.
void TestStartup::helpAndSetupOutput()
{
    if (TestEnv::postgres()) QSKIP("the embedded database only");
    QTemporaryDir home;
    std::unique_ptr<QProcess> help(runTkw({QStringLiteral("--help")}, home.path()));
    QCOMPARE(help->exitStatus(), QProcess::NormalExit);
    QCOMPARE(help->exitCode(), 0);
    const QString usage = QString::fromLocal8Bit(help->readAllStandardOutput());
    for (const char* option : {"--setup", "--admin-password", "--reset-password", "--help", "TKW_HOME"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
    QVERIFY(QDir(home.path()).isEmpty());   // nothing started, nothing written

    // A first set-up ends with the generated password on lines of its own; a second changes nothing.
    Fixture fx;
    QSqlDatabase::database().close();
    QFile::remove(fx.home() + QStringLiteral("/PactDB.db"));
    std::unique_ptr<QProcess> setup(runTkw({QStringLiteral("--setup")}, fx.home()));
    QCOMPARE(setup->exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(setup->readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(lines.size() - 2).simplified(), QStringLiteral("Account: Admin"));
    QVERIFY(lines.last().trimmed().startsWith(QStringLiteral("Password: ")));
    // mid(10) skips "Password: ", which is 10 characters long.
    const QString password = lines.last().trimmed().mid(10);
    QCOMPARE(password.size(), 12);
    std::unique_ptr<QProcess> again(runTkw({QStringLiteral("--setup")}, fx.home()));
    QCOMPARE(again->exitCode(), 0);
    QVERIFY(!again->readAllStandardOutput().contains("Password"));

    // The printed password signs in.
    QVERIFY(OpenDatabase());
    QCOMPARE(signInAsAdmin(fx, password), QStringList());
    QCOMPARE(UserCode, QStringLiteral("Admin"));
}

// Rows for bad command lines. An option that needs a value fails when it comes last, when its
// value is empty, or when another option follows it, so "--setup" is never taken as a password.
void TestStartup::unknownOption_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("typo with its value") << QStringList{"--reset-pasword", "Admin"} << "option not understood: --reset-pasword";
    QTest::newRow("typo after set-up") << QStringList{"--setup", "--admin-pasword", "x1"} << "option not understood: --admin-pasword";
    QTest::newRow("stray word") << QStringList{"Admin"} << "option not understood: Admin";
    QTest::newRow("single dash") << QStringList{"-x"} << "option not understood: -x";
    // A password left out is not a password to generate, nor is the option after it.
    QTest::newRow("password missing at the end") << QStringList{"--setup", "--admin-password"} << "option --admin-password needs a value";
    QTest::newRow("password empty") << QStringList{"--setup", "--admin-password", ""} << "option --admin-password needs a value";
    QTest::newRow("option taken for the password") << QStringList{"--admin-password", "--setup"} << "option --admin-password needs a value";
    QTest::newRow("account missing") << QStringList{"--reset-password"} << "option --reset-password needs a value";
    QTest::newRow("new password missing") << QStringList{"--reset-password", "Admin", "--password"} << "option --password needs a value";
}

// Every bad command line exits with 2. Stderr begins "tkw: " with the error on its own line,
// followed by usage that names each option, and the folder stays untouched.
void TestStartup::unknownOption()
{
    if (TestEnv::postgres()) QSKIP("the embedded database only");
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QTemporaryDir home;
    std::unique_ptr<QProcess> p(runTkw(args, home.path()));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 2);
    const QString said = QString::fromLocal8Bit(p->readAllStandardError());
    QVERIFY2(said.startsWith(QStringLiteral("tkw: ") + error + QLatin1Char('\n')), qPrintable(said));
    for (const char* option : {"--setup", "--admin-password", "--reset-password", "--help"})
        QVERIFY2(said.contains(QLatin1String(option)), option);
    QVERIFY(QDir(home.path()).isEmpty());   // nothing started, nothing written
}

void TestStartup::setupMakesItsFolder_data()
{
    QTest::addColumn<QString>("folder");   // under a fresh temporary folder
    QTest::addColumn<bool>("made");
    QTest::newRow("new folder two levels down") << "new/home" << true;
    QTest::newRow("under a file") << "file/home" << false;
}

// The home folder is made with all its parents. When one part of the path is a file, the set-up
// exits with 1 and prints exactly one line naming the folder.
void TestStartup::setupMakesItsFolder()
{
    if (TestEnv::postgres()) QSKIP("the embedded database only");
    QFETCH(QString, folder);
    QFETCH(bool, made);
    QTemporaryDir top;
    QFile file(top.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString home = top.filePath(folder);
    std::unique_ptr<QProcess> p(runTkw({QStringLiteral("--setup"), QStringLiteral("--admin-password"), QStringLiteral("Start1")}, home));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    const QString said = QString::fromLocal8Bit(p->readAllStandardError());
    if (made) {
        QCOMPARE(p->exitCode(), 0);
        QCOMPARE(said, QString());
        QVERIFY(QFile::exists(home + QStringLiteral("/sys.ini")));
        QVERIFY(QFile::exists(home + QStringLiteral("/PactDB.db")));
    } else {
        QCOMPARE(p->exitCode(), 1);
        QCOMPARE(said, QStringLiteral("cannot create the program's folder %1\n").arg(home));
    }
}

// A new folder gets what an installed program's folder holds: the import's sample workbook and
// the backup's folder. A second set-up leaves them, and what the user put there, as they are.
void TestStartup::setupLaysOutFolder()
{
    if (TestEnv::postgres()) QSKIP("the embedded database only");
    QTemporaryDir top;
    const QString home = top.filePath(QStringLiteral("new home"));
    const QString sample = home + QStringLiteral("/Example/ExampleInport.xls");
    const QString databak = home + QStringLiteral("/databak");
    const QString wroteSample = QStringLiteral("Wrote the sample workbook %1.").arg(sample);
    const QString madeBackup = QStringLiteral("Made the backup folder %1.").arg(databak);
    auto said = [](QProcess& p) { return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')); };
    std::unique_ptr<QProcess> first(runTkw({QStringLiteral("--setup"), QStringLiteral("--admin-password"), QStringLiteral("Start1")}, home));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(first->readAllStandardError()), QString());
    const QStringList firstSaid = said(*first);
    QVERIFY2(firstSaid.contains(wroteSample) && firstSaid.contains(madeBackup), qPrintable(firstSaid.join(QLatin1Char('\n'))));
    // The shipped workbook is read from the data folder relative to this source file, so the copy
    // is compared with the one in the source tree.
    QFile shipped(QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../data/Example/ExampleInport.xls")));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray shippedBytes = shipped.readAll();
    QCOMPARE(fileBytes(sample), shippedBytes);
    QVERIFY(QFileInfo(sample).isWritable());   // the user's own copy, not a read-only resource
    QVERIFY(QFileInfo(databak).isDir());

    QFile edited(sample);
    QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("the user's own sample");
    edited.close();
    QFile kept(databak + QStringLiteral("/PactDB_2026-1-2.db"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("an earlier backup");
    kept.close();
    std::unique_ptr<QProcess> again(runTkw({QStringLiteral("--setup")}, home));
    QCOMPARE(again->exitCode(), 0);
    // After a line break split() leaves an empty last element, so this list says the second run
    // printed exactly one line.
    QCOMPARE(said(*again), (QStringList{QStringLiteral("The database already exists; its data is unchanged."), QString()}));
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(edited.readAll(), QByteArray("the user's own sample"));
    QCOMPARE(QDir(databak).entryList(QDir::Files), QStringList{QStringLiteral("PactDB_2026-1-2.db")});
    // Home holds exactly the two folders Example and databak, listed by name.
    QCOMPARE(QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), (QStringList{QStringLiteral("Example"), QStringLiteral("databak")}));

    // What has gone since is made again, and the set-up says so: the advice given where the
    // sample is missing visibly works.
    QVERIFY(QFile::remove(sample));
    QVERIFY(QDir(databak).removeRecursively());
    std::unique_ptr<QProcess> restored(runTkw({QStringLiteral("--setup")}, home));
    QCOMPARE(restored->exitCode(), 0);
    QCOMPARE(said(*restored), (QStringList{wroteSample, madeBackup, QStringLiteral("The database already exists; its data is unchanged."), QString()}));
    QCOMPARE(fileBytes(sample), shippedBytes);
    QVERIFY(QFileInfo(databak).isDir());
}

// The sample cannot be laid out on a full disk: the set-up says so and leaves no part of it.
void TestStartup::setupOnFullDisk()
{
    if (TestEnv::postgres()) QSKIP("the embedded database only");
    QTemporaryDir home;
    std::unique_ptr<QProcess> first(runTkw({QStringLiteral("--setup"), QStringLiteral("--admin-password"), QStringLiteral("Start1")}, home.path()));
    QCOMPARE(first->exitCode(), 0);
    const QString example = home.filePath(QStringLiteral("Example"));
    QVERIFY(QFile::remove(example + QStringLiteral("/ExampleInport.xls")));

    // Builds the environment for a run in which writes under Example fail as they would on a full
    // disk. An empty environment means that setup is unavailable, and the test fails instead of
    // running without it.
    const QProcessEnvironment env = fullDiskEnvironment(example + QLatin1Char('/'), 0);
    QVERIFY2(!env.isEmpty(), "the full-disk shim was not built");
    std::unique_ptr<QProcess> full(runTkw({QStringLiteral("--setup")}, home.path(), env));
    QCOMPARE(full->exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(full->readAllStandardError()),
             QStringLiteral("cannot write the sample workbook %1/ExampleInport.xls\n").arg(example));
    // Nothing may be left behind in Example, not even a partly written workbook.
    QCOMPARE(folderEntries(example), QStringList());
}

namespace {
// A PostgreSQL cluster of its own on 127.0.0.1, as a new server is: no database PactDB, a
// role that may create databases ("maker") and one that may not ("plain").
class NewServer {
public:
    // Does nothing unless the private cluster is running. m_ready is true only when dropping
    // PactDB and creating both roles all succeed, since && stops at the first failure.
    NewServer()
    {
        if (!m_cluster.running()) return;
        QSqlQuery q(connect(QStringLiteral("postgres"), QStringLiteral("postgres"), m_cluster.superPassword()));
        m_ready = q.exec(QStringLiteral("DROP DATABASE \"PactDB\""))
                  && q.exec(QStringLiteral("CREATE ROLE maker LOGIN CREATEDB PASSWORD 'maker1'"))
                  && q.exec(QStringLiteral("CREATE ROLE plain LOGIN PASSWORD 'plain1'"));
    }
    // Removes every connection this helper registered, all of which carry the "new-server-"
    // prefix.
    ~NewServer()
    {
        for (const QString& c : QSqlDatabase::connectionNames())
            if (c.startsWith(QLatin1String("new-server-"))) QSqlDatabase::removeDatabase(c);
    }
    // True when an initdb program is found in any version folder under /usr/lib/postgresql.
    bool installed() const
    {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return std::any_of(versions.begin(), versions.end(),
                           [](const QString& v) { return QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v)); });
    }
    bool ready() const { return m_ready; }
    QString server() const { return m_cluster.server(); }
    // An open connection (a closed one when it cannot be opened).
    QSqlDatabase connect(const QString& database, const QString& role, const QString& password)
    {
        const QString name = QStringLiteral("new-server-%1-%2").arg(database, role);
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(m_cluster.host);
        db.setPort(m_cluster.port.toInt());
        db.setDatabaseName(database);
        db.setUserName(role);
        db.setPassword(password);
        db.open();
        return db;
    }
    // Checks the cluster's catalogue as the superuser, so it works whether or not PactDB can be
    // opened.
    bool hasPactDB()
    {
        QSqlQuery q(connect(QStringLiteral("postgres"), QStringLiteral("postgres"), m_cluster.superPassword()));
        return q.exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = 'PactDB'")) && q.next();
    }

private:
    OwnPgServer m_cluster;
    bool m_ready = false;
};
}

// A role without CREATEDB makes the set-up exit with 1. It prints one line naming the SQL an
// administrator must run, with no raw server error, and creates no PactDB. A role with CREATEDB
// makes the database, lays out the folder and adds Admin, and a second run reports that the
// database already exists.
void TestStartup::setupMakesServerDatabase()
{
    if (!TestEnv::postgres()) QSKIP("network mode only");
    NewServer server;
    if (!server.installed()) QSKIP("no PostgreSQL server programs");
    QVERIFY(server.ready());
    QTemporaryDir home;
    const QString ini = home.filePath(QStringLiteral("sys.ini"));
    // Rewrites the ini with the mode, the server and the given role before each run. So each run
    // connects as that role.
    auto setupAs = [&](const QString& role, const QString& password) {
        WriteIniValue(QStringLiteral("systype"), QStringLiteral("type"), QStringLiteral("1"), ini);
        WriteIniValue(QStringLiteral("database"), QStringLiteral("server"), server.server(), ini);
        WriteIniValue(QStringLiteral("database"), QStringLiteral("login"), role, ini);
        WriteIniValue(QStringLiteral("database"), QStringLiteral("pwd"), password, ini);
        return std::unique_ptr<QProcess>(runTkw({QStringLiteral("--setup"), QStringLiteral("--admin-password"), QStringLiteral("Start2026")}, home.path()));
    };

    // A role that may not create databases: one sentence of what the administrator must do.
    std::unique_ptr<QProcess> refused = setupAs(QStringLiteral("plain"), QStringLiteral("plain1"));
    QCOMPARE(refused->exitCode(), 1);
    const QString said = QString::fromLocal8Bit(refused->readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("administrator must create it for that role (CREATE DATABASE \"PactDB\" OWNER \"plain\";)")), qPrintable(said));
    QCOMPARE(said.count(QLatin1Char('\n')), 1);
    QVERIFY2(!said.contains(QLatin1String("FATAL")), qPrintable(said));
    QVERIFY(!server.hasPactDB());

    // A role that may: the database is made, set up, and Admin is in it.
    std::unique_ptr<QProcess> made = setupAs(QStringLiteral("maker"), QStringLiteral("maker1"));
    const QString errors = QString::fromLocal8Bit(made->readAllStandardError());
    QCOMPARE(made->exitCode(), 0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));   // no Qt warning of a connection still in use either
    QVERIFY(made->readAllStandardOutput().contains("Created the database PactDB"));
    // The program's folder is laid out in network mode too: the import works there as well.
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("Example/ExampleInport.xls"))).isFile());
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("databak"))).isDir());
    QSqlQuery q(server.connect(QStringLiteral("PactDB"), QStringLiteral("maker"), QStringLiteral("maker1")));
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM T_User WHERE Zh = 'Admin'")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    // Assigning an empty QSqlQuery drops the result held on the maker connection before the set-up
    // runs again.
    q = QSqlQuery();
    std::unique_ptr<QProcess> again = setupAs(QStringLiteral("maker"), QStringLiteral("maker1"));
    QCOMPARE(again->exitCode(), 0);
    QVERIFY(again->readAllStandardOutput().contains("already exists"));
}

// rc is 0 on success and 1 when refused, either for an unknown account or for a password that
// reduces to nothing. It is 2 for a bad command line. The account name matches in any case.
void TestStartup::resetPassword_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("signsIn");   // the password Admin signs in with afterwards
    const QString old = QString::fromLatin1(Fixture::AdminPassword);
    QTest::newRow("account in other case") << QStringList{"--reset-password", "admin", "--password", "Fresh2027"} << 0 << "Fresh2027";
    QTest::newRow("unknown account") << QStringList{"--reset-password", "nobody", "--password", "Fresh2027"} << 1 << old;
    QTest::newRow("no account") << QStringList{"--reset-password"} << 2 << old;
    QTest::newRow("password of symbols") << QStringList{"--reset-password", "Admin", "--password", "!!"} << 1 << old;
}

void TestStartup::resetPassword()
{
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, signsIn);
    Fixture fx;
    // The list is handed on like a full argv, so the program name goes first.
    args.prepend(QStringLiteral("tkw"));
    QCOMPARE(RunResetPassword(args), rc);
    // Both passwords are tried. Only the expected one signs in, and the other must produce the
    // wrong-password message.
    for (const QString& password : {QString::fromLatin1(Fixture::AdminPassword), QStringLiteral("Fresh2027")})
        QCOMPARE(signInAsAdmin(fx, password), password == signsIn ? QStringList() : QStringList{QStringLiteral("密码错误！")});
}

// Before loading, translate returns the source text unchanged. After loading the Chinese
// translations, each listed string from Qt's own dialogs must differ from its source and contain
// Han characters.
void TestStartup::qtDialogsTranslated()
{
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    QVERIFY(LoadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    for (const auto& [context, text] : {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "Save As"},
                                        std::pair{"QPlatformTheme", "Cancel"}, std::pair{"QPrintDialog", "Print"},
                                        std::pair{"QPageSetupWidget", "Paper"}}) {
        const QString translated = QCoreApplication::translate(context, text);
        QVERIFY2(translated != QLatin1String(text), text);
        QVERIFY2(translated.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), text);
    }
}

void TestStartup::fileDialogShowsItsColumns_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("save") << int(Msg::Kind::SaveFile);
    QTest::newRow("open") << int(Msg::Kind::OpenFile);
    QTest::newRow("folder") << int(Msg::Kind::Folder);
    // -1 opens Qt's save dialog directly, without going through Msg.
    QTest::newRow("opened by Qt itself") << -1;   // as the print dialog's browse button does
}

// Qt's file dialog as the program shows it, or Qt on its behalf: every entry's size, type and
// date are whole, and a folder's type is Chinese.
void TestStartup::fileDialogShowsItsColumns()
{
    QFETCH(int, kind);
    QVERIFY(LoadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
    // Called before any dialog opens, so each of the four cases, Qt's own included, goes through
    // it.
    Msg::fitFileDialogs();
    // The dialog keeps its column widths in the user's settings: each case starts as a first run.
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("往来客户资料")));
    QFile file(dir.filePath(QStringLiteral("客户名单.xls")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();

    bool opened = false, whole = false;
    QString folderType, cut;
    // Fires once the modal dialog's event loop is running. qWaitFor then keeps handling events for
    // up to 5 seconds while the model loads the entries' details.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        opened = true;
        dlg->setDirectory(dir.path());
        auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = dlg->findChild<QFileSystemModel*>();
        const QModelIndex root = model->index(dir.path());
        // A folder dialog lists only directories, so only the new folder. The others also list the
        // 3000-byte workbook.
        const int entries = kind == int(Msg::Kind::Folder) ? 1 : 2;
        // Allows the focus frame's margin plus one pixel on each side of the cell. Text counts as
        // shown only when its width plus this margin fits the column.
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        // The details of the entries arrive after the entries, and the columns follow them.
        whole = QTest::qWaitFor([&] {
            cut.clear();
            if (model->rowCount(root) != entries) return false;
            for (int r = 0; r < entries; ++r) {
                const bool folder = model->isDir(model->index(r, 0, root));
                // Columns 1 to 3 of QFileSystemModel hold size, type and date modified.
                for (int c = 1; c < 4; ++c) {
                    const QString text = model->index(r, c, root).data().toString();
                    if (folder && c == 2) folderType = text;
                    // Empty text is accepted only as a folder's size. Any other empty cell counts
                    // as cut.
                    const bool shown = text.isEmpty() ? folder && c == 1   // a folder has no size
                                                      : view->fontMetrics().horizontalAdvance(text) + margin <= view->header()->sectionSize(c);
                    if (!shown) cut += text + QLatin1Char(' ');
                }
            }
            return cut.isEmpty();
        }, 5000);
        // Rejecting the dialog lets the call below return.
        dlg->reject();
    });
    if (kind == int(Msg::Kind::Folder)) Msg::folder(QStringLiteral("选择文件夹"));
    else if (kind == int(Msg::Kind::SaveFile)) Msg::saveFile(QStringLiteral("Excel文档|*.xls"), QStringLiteral("导出"));
    else if (kind == int(Msg::Kind::OpenFile)) Msg::openFile(QStringLiteral("Excel文档|*.xls"), QStringLiteral("导入客户"));
    else QFileDialog::getSaveFileName(nullptr, QString(), dir.path());

    QVERIFY2(opened, "no file dialog");
    // The folder's type column must show the Chinese word, not Qt's English text.
    QCOMPARE(folderType, QStringLiteral("文件夹"));
    QVERIFY2(whole, qPrintable(QStringLiteral("cut: ") + cut));
}

TKW_TEST_MAIN(TestStartup)
#include "test_startup.moc"
