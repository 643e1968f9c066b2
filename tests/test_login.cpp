// Sign-in: messages, frozen accounts, remembered sign-in, visible accounts, lock mode, keys.
#include "Db.h"
#include "Fixture.h"
#include "IniFile.h"
#include "Install.h"
#include "Mod_Main.h"
#include "Passwords.h"
#include "Session.h"
#include "frmLogin.h"
#include "frmMain.h"
#include "frmSysUserManager.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QTextStream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

frmLogin* typeAndSignIn(const QString& account, const QString& password, bool remember = false)
{
    frmLogin* w = frmLogin::showLogin();
    w->User->clear();
    w->pwd->clear();
    QTest::keyClicks(w->User, account);
    QTest::keyClicks(w->pwd, password);
    w->Check1->setChecked(remember);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    return w;
}

// --worker signin ACCOUNT PASSWORD REMEMBER(0|1): signs in through the window of the program
// folder in TKW_HOME; writes which window is open then ("main" or "login"), then every
// message, one a line.
int runWorker(const QStringList& args)
{
    ScriptedMessages msgs;
    AppTitle = QStringLiteral("TolvarLedgerwise");
    InstallSubsystems();
    if (!OpenDatabase()) return 100;
    typeAndSignIn(args.value(1), args.value(2), args.value(3) == QLatin1String("1"));
    QTextStream out(stdout);
    out << (frmMain::isLoaded() ? "main" : "login");
    for (const QString& text : msgs.texts()) out << '\n' << text;
    return 0;
}

}

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void signInFillsSession();
    void frozenAccount();
    void visibleAccountsOrder();
    void rememberedSignIn();
    void lockModeNeverPrefills();
    void keyHandling();
    void pastedAccountKeepsLettersAndDigits();
    void opensCentred();
    void passwordsStoredHashed();
    void closeBoxEndsProgram_data();
    void closeBoxEndsProgram();
    void rememberedOnTwoComputers();
    void frozenBeforeTokenRenewed();
    void settingPasswordRevokesTokens();
    void rememberedSignInNotStored();
    void fullDiskKeepsSysIni_data();
    void fullDiskKeepsSysIni();
    void sysIniOfAnyKind_data();
    void sysIniOfAnyKind();
};

void TestLogin::refusals_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty account") << "   " << "pw1" << QStringLiteral("帐号与密码不能为空！");
    QTest::newRow("empty password") << "wang" << "" << QStringLiteral("帐号与密码不能为空！");
    QTest::newRow("password of symbols only") << "wang" << QStringLiteral("！@#￥") << QStringLiteral("帐号与密码不能为空！");
    QTest::newRow("wrong password") << "wang" << "pw2" << QStringLiteral("密码错误！");
    QTest::newRow("unknown account") << "nobody" << "pw1" << QStringLiteral("密码错误！");
    QTest::newRow("pasted quote") << "wang' or '1'='1" << "pw1" << QStringLiteral("密码错误！");
    QTest::newRow("department missing") << "nodept" << "pw1" << QStringLiteral("密码错误！");
}

void TestLogin::refusals()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, message);
    Fixture fx;
    fx.addUser(QStringLiteral("wang"), QStringLiteral("pw1"));
    fx.addUser(QStringLiteral("nodept"), QStringLiteral("pw1"), false, 1, 99);
    frmLogin* w = frmLogin::showLogin();
    w->User->setText(account);   // as if pasted: the key filter does not see it
    w->pwd->setText(password);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList{message});
    QCOMPARE(fx.msgs().requests.first().style, int(Msg::Critical));
    QCOMPARE(fx.msgs().requests.first().title, QStringLiteral("TolvarLedgerwise"));
    QVERIFY(w->isVisible());
    QVERIFY(UserCode.isEmpty());
    QVERIFY(!frmMain::isLoaded());
}

void TestLogin::signInFillsSession()
{
    Fixture fx;
    fx.addUser(QStringLiteral("Wang"), QStringLiteral("Pw1"), true, 1, 1, QStringLiteral("王五"));
    // Account trimmed and compared without regard to case; the password loses what is not a letter or digit,
    // also inside it, and compares without regard to case.
    frmLogin* w = typeAndSignIn(QStringLiteral("  wANG "), QStringLiteral("p-w 1"));
    QVERIFY(fx.msgs().texts().isEmpty());
    QCOMPARE(UserCode, QStringLiteral("Wang"));
    QCOMPARE(UserName, QStringLiteral("王五"));
    QCOMPARE(UserPwd, QStringLiteral("pw1"));
    QCOMPARE(DeptName, QStringLiteral("管理员"));
    QCOMPARE(DeptID, QStringLiteral("1"));
    QVERIFY(IsManager);
    QVERIFY(frmMain::isLoaded());
    QVERIFY(frmMain::instance()->isVisible());
    QCOMPARE(frmMain::instance()->Label1->text(), QStringLiteral("当前用户：王五(Wang)  所在部门：管理员"));
    QVERIFY(!w->isVisible());
    QCOMPARE(frmLogin::current(), nullptr);
}

void TestLogin::frozenAccount()
{
    Fixture fx;
    fx.addUser(QStringLiteral("ice"), QStringLiteral("pw"), false, 0);
    fx.addUser(QStringLiteral("nullflag"), QStringLiteral("pw"), false, 1);
    Db::exec(QStringLiteral("update T_User set isuse = NULL where zh = 'nullflag'"));
    frmLogin* w = typeAndSignIn(QStringLiteral("ice"), QStringLiteral("pw"));
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("对不起，此帐户已被冻结！请与系统管理员联系。")});
    QVERIFY(w->isVisible());
    QCOMPARE(UserCode, QStringLiteral("ice"));   // the session already holds the frozen account
    QVERIFY(!frmMain::isLoaded());
    fx.msgs().clear();
    typeAndSignIn(QStringLiteral("nullflag"), QStringLiteral("pw"));   // an empty flag lets the user in
    QVERIFY(fx.msgs().texts().isEmpty());
    QVERIFY(frmMain::isLoaded());
}

void TestLogin::visibleAccountsOrder()
{
    Fixture fx;
    for (const char* a : {"a", "b", "c", "solo"}) fx.addUser(QString::fromLatin1(a), QStringLiteral("pw"));
    fx.addManaged(QStringLiteral("a"), QStringLiteral("b"));
    fx.addManaged(QStringLiteral("a"), QStringLiteral("c"));
    typeAndSignIn(QStringLiteral("a"), QStringLiteral("pw"));
    QCOMPARE(VisibleUsers, (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    QCOMPARE(VisibleUsersText(), QStringLiteral("'c','b','a'"));
    // Signing in again (as after a lock) gives the same list.
    frmLogin::showLocked(UserCode);
    QTest::keyClicks(frmLogin::current()->pwd, QStringLiteral("pw"));
    QTest::mouseClick(frmLogin::current()->Command1, Qt::LeftButton);
    QCOMPARE(VisibleUsersText(), QStringLiteral("'c','b','a'"));
    typeAndSignIn(QStringLiteral("solo"), QStringLiteral("pw"));
    QCOMPARE(VisibleUsersText(), QStringLiteral("'solo'"));
}

void TestLogin::rememberedSignIn()
{
    Fixture fx;
    fx.addUser(QStringLiteral("mem"), QStringLiteral("Secret42"));
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("Secret42"), true);
    QVERIFY(fx.msgs().texts().isEmpty());

    // Nothing stored gives the password back.
    QFile ini(fx.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray iniText = ini.readAll();
    QVERIFY(!iniText.contains("Secret42") && !iniText.toLower().contains("secret42"));
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("user"), fx.iniPath()), QStringLiteral("mem"));
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("pwd"), fx.iniPath()), QString());
    QSqlQuery q = Db::exec(QStringLiteral("select * from T_User"));
    while (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            QVERIFY(!q.value(i).toString().toLower().contains(QStringLiteral("secret42")));

    // The next start shows the account and the box ticked, and signs in without typing.
    UserCode.clear();
    frmLogin* w = frmLogin::showLogin();
    QCOMPARE(w->User->text(), QStringLiteral("mem"));
    QVERIFY(w->Check1->isChecked());
    QVERIFY(!w->pwd->text().isEmpty());
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(fx.msgs().texts().isEmpty());
    QCOMPARE(UserCode, QStringLiteral("mem"));

    // A stolen sys.ini is useless once the token changed: the next sign-in makes a new one.
    const QString oldToken = ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), fx.iniPath());
    QVERIFY(!oldToken.isEmpty());
    QVERIFY(ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), fx.iniPath()) != QString());

    // Unticking it empties both keys.
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("Secret42"), false);
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("user"), fx.iniPath()), QString());
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), fx.iniPath()), QString());
    QVERIFY(QFile(fx.iniPath()).open(QIODevice::ReadOnly));
    frmLogin* again = frmLogin::showLogin();
    QVERIFY(!again->Check1->isChecked());
    QVERIFY(again->User->text().isEmpty() && again->pwd->text().isEmpty());

    // An old token no longer signs in.
    WriteIniValue(QStringLiteral("login"), QStringLiteral("user"), QStringLiteral("mem"), fx.iniPath());
    WriteIniValue(QStringLiteral("login"), QStringLiteral("token"), oldToken, fx.iniPath());
    fx.msgs().clear();
    frmLogin* stale = frmLogin::showLogin();
    QTest::mouseClick(stale->Command1, Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("密码错误！")});
}

void TestLogin::lockModeNeverPrefills()
{
    Fixture fx;
    fx.addUser(QStringLiteral("mem"), QStringLiteral("Secret42"));
    fx.addUser(QStringLiteral("other"), QStringLiteral("pw"));
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("Secret42"), true);
    frmLogin* w = frmLogin::showLocked(UserCode);
    QCOMPARE(w->User->text(), QStringLiteral("mem"));
    QVERIFY(!w->User->isEnabled());
    QVERIFY(w->pwd->text().isEmpty());
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(fx.msgs().lastText(), QStringLiteral("帐号与密码不能为空！"));
    QTest::keyClicks(w->pwd, QStringLiteral("Secret42"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(UserCode, QStringLiteral("mem"));
    QVERIFY(!w->isVisible());
}

// An account pasted into the sign-in box or the user dialog keeps only what an account can
// hold: no line break, quote or NUL reaches the database or sys.ini.
void TestLogin::pastedAccountKeepsLettersAndDigits()
{
    Fixture fx;
    fx.addUser(QStringLiteral("abcde"), QStringLiteral("pw"));
    const QString pasted = QStringLiteral(" ab'c\r\n[login]|d") + QChar(0) + QStringLiteral("e\"");
    QApplication::clipboard()->setText(pasted);
    frmSysUserManager dialog;
    dialog.Text2->paste();
    QCOMPARE(dialog.Text2->text(), QStringLiteral("abcloginde"));

    frmLogin* w = frmLogin::showLogin();
    w->User->clear();
    w->User->paste();
    QCOMPARE(w->User->text(), QStringLiteral(" abcloginde"));
    // Pasted between typed letters, the cursor stays after what was pasted.
    w->User->setText(QStringLiteral("ab"));
    w->User->setCursorPosition(1);
    QApplication::clipboard()->setText(QStringLiteral("\nX\n"));
    w->User->paste();
    QCOMPARE(w->User->text(), QStringLiteral("aXb"));
    QCOMPARE(w->User->cursorPosition(), 2);
}

void TestLogin::keyHandling()
{
    Fixture fx;
    fx.addUser(QStringLiteral("keys"), QStringLiteral("pw"));
    frmLogin* w = frmLogin::showLogin();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->User->setFocus();
    QTest::keyClicks(w->User, QStringLiteral("ke'y|s"));
    QCOMPARE(w->User->text(), QStringLiteral("keys"));   // quote and bar are swallowed
    QTest::keyClick(w->User, Qt::Key_Return);
    QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->pwd));
    QTest::keyClicks(w->pwd, QStringLiteral("p'w"));
    QCOMPARE(w->pwd->text(), QStringLiteral("pw"));
    QTest::keyClick(w->pwd, Qt::Key_Return);   // signs in
    QVERIFY(fx.msgs().texts().isEmpty());
    QCOMPARE(UserCode, QStringLiteral("keys"));
}

void TestLogin::opensCentred()
{
    Fixture fx;
    frmLogin* w = frmLogin::showLogin();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QPoint off = w->frameGeometry().center() - w->screen()->availableGeometry().center();
    // A few pixels of frame either way.
    QVERIFY2(qAbs(off.x()) <= 8 && qAbs(off.y()) <= 8, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->User));
}

void TestLogin::passwordsStoredHashed()
{
    Fixture fx;
    // The delivered Admin signs in with the set-up password; nothing stores it in the clear.
    typeAndSignIn(QStringLiteral("Admin"), QString::fromLatin1(Fixture::AdminPassword));
    QVERIFY(fx.msgs().texts().isEmpty());
    QCOMPARE(UserCode, QStringLiteral("Admin"));
    QVERIFY(IsManager);
    const QString stored = Db::scalar(QStringLiteral("select Pwd from T_User where zh = 'Admin'")).toString();
    QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
    QVERIFY(!stored.contains(QString::fromLatin1(Fixture::AdminPassword)));
}

void TestLogin::closeBoxEndsProgram_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("at start-up") << false;
    QTest::newRow("in lock mode") << true;
}

void TestLogin::closeBoxEndsProgram()
{
    QFETCH(bool, locked);
    Fixture fx;
    fx.addUser(QStringLiteral("wang"), QStringLiteral("pw"));
    int ended = -1;
    SetEndProgramHook([&](int code) { ended = code; });
    // Signing in and a window replaced by a new one do not end the program.
    typeAndSignIn(QStringLiteral("wang"), QStringLiteral("pw"));
    frmLogin::showLogin();
    QCOMPARE(ended, -1);
    if (locked) {
        Db::exec(QStringLiteral("insert into T_Customer (ID, Customer_Name, sflag) values (900, 'n', 0)"));
        frmMain::instance()->hide();
        frmLogin::showLocked(UserCode);
    }
    frmLogin::current()->close();
    SetEndProgramHook([](int) {});
    QCOMPARE(ended, 0);
    // In lock mode the exit routine ran: it marks the newest customers.
    if (locked) QCOMPARE(Db::scalar(QStringLiteral("select sflag from T_Customer where ID = 900")).toInt(), 1);
}

void TestLogin::rememberedOnTwoComputers()
{
    Fixture fx;
    fx.addUser(QStringLiteral("mem"), QStringLiteral("pw"));
    auto token = [&] { return ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), fx.iniPath()); };
    auto signInRemembered = [&](const QString& t) {
        WriteIniValue(QStringLiteral("login"), QStringLiteral("user"), QStringLiteral("mem"), fx.iniPath());
        WriteIniValue(QStringLiteral("login"), QStringLiteral("token"), t, fx.iniPath());
        UserCode.clear();
        fx.msgs().clear();
        QTest::mouseClick(frmLogin::showLogin()->Command1, Qt::LeftButton);
        return fx.msgs().texts().isEmpty() && UserCode == QLatin1String("mem");
    };
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("pw"), true);
    const QString first = token();
    // The second computer starts with its own empty sys.ini.
    WriteIniValue(QStringLiteral("login"), QStringLiteral("token"), QString(), fx.iniPath());
    typeAndSignIn(QStringLiteral("MEM"), QStringLiteral("pw"), true);
    const QString second = token();
    QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
    QVERIFY(signInRemembered(first));
    const QString firstRenewed = token();
    QVERIFY(signInRemembered(second));
    QVERIFY(signInRemembered(firstRenewed));
    // A used token was replaced by its renewal and no longer signs in.
    QVERIFY(!signInRemembered(first));
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("密码错误！")});
    // Only hashes are stored, one per remembered computer.
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from T_LoginToken")).toInt(), 2);
    QSqlQuery q = Db::exec(QStringLiteral("select TokenHash from T_LoginToken"));
    while (q.next()) QVERIFY(q.value(0).toString() != second && q.value(0).toString() != firstRenewed);
}

void TestLogin::frozenBeforeTokenRenewed()
{
    Fixture fx;
    fx.addUser(QStringLiteral("mem"), QStringLiteral("pw"));
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("pw"), true);
    const QString before = ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), fx.iniPath());
    const QVariant storedBefore = Db::scalar(QStringLiteral("select TokenHash from T_LoginToken"));
    Db::exec(QStringLiteral("update T_User set isuse = 0 where zh = 'mem'"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        fx.msgs().clear();
        QTest::mouseClick(frmLogin::showLogin()->Command1, Qt::LeftButton);
        QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("对不起，此帐户已被冻结！请与系统管理员联系。")});
    }
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), fx.iniPath()), before);
    QCOMPARE(Db::scalar(QStringLiteral("select TokenHash from T_LoginToken")), storedBefore);
}

void TestLogin::settingPasswordRevokesTokens()
{
    Fixture fx;
    fx.addUser(QStringLiteral("mem"), QStringLiteral("old1"));
    fx.addUser(QStringLiteral("other"), QStringLiteral("pw"));
    typeAndSignIn(QStringLiteral("other"), QStringLiteral("pw"), true);
    WriteIniValue(QStringLiteral("login"), QStringLiteral("token"), QString(), fx.iniPath());   // another computer
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("old1"), true);

    // A password with nothing left after the reduction is refused and changes nothing.
    QVERIFY(!SetAccountPassword(QStringLiteral("mem"), QStringLiteral("！ ?")));
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from T_LoginToken")).toInt(), 2);
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("old1"), true);
    QCOMPARE(UserCode, QStringLiteral("mem"));
    QVERIFY(SetAccountPassword(QStringLiteral("MEM"), QStringLiteral("New Pass-9")));
    // The other account keeps its remembered sign-in; this one's is gone.
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from T_LoginToken")).toInt(), 1);
    fx.msgs().clear();
    QTest::mouseClick(frmLogin::showLogin()->Command1, Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("密码错误！")});
    for (const QString& typed : {QStringLiteral("newpass9"), QStringLiteral("New Pass-9")}) {
        UserCode.clear();
        fx.msgs().clear();
        typeAndSignIn(QStringLiteral("mem"), typed);
        QCOMPARE(fx.msgs().texts(), QStringList());
        QCOMPARE(UserCode, QStringLiteral("mem"));
    }
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("old1"));
    QCOMPARE(fx.msgs().lastText(), QStringLiteral("密码错误！"));

    // Deleting an account revokes its tokens.
    RevokeLoginTokens(QStringLiteral("Other"));
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from T_LoginToken")).toInt(), 0);
}

// The program's folder fills up: the sign-in goes on with the Part's words, and sys.ini is
// the earlier file byte for byte, with the database's settings in it.
// The database takes no remembered sign-in (read-only for the moment): the sign-in goes on
// as without the tick, and sys.ini remembers nothing either.
void TestLogin::rememberedSignInNotStored()
{
    Fixture fx;
    fx.addUser(QStringLiteral("mem"), QStringLiteral("Secret42"));
    const QString readOnly = TestEnv::postgres() ? QStringLiteral("SET default_transaction_read_only = %1") : QStringLiteral("PRAGMA query_only = %1");
    Db::exec(readOnly.arg(QStringLiteral("on")));
    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("Secret42"), true);
    Db::exec(readOnly.arg(QStringLiteral("off")));
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("写密码出错！")});
    QVERIFY(frmMain::isLoaded());
    QCOMPARE(UserCode, QStringLiteral("mem"));
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("user"), fx.iniPath()), QString());
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), fx.iniPath()), QString());
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from T_LoginToken")).toInt(), 0);
    QVERIFY(!frmLogin::showLogin()->Check1->isChecked());
}

// With the embedded database on the same disk, a remembered sign-in cannot be stored either:
// it is not remembered, and the sign-in goes on as without the tick.
void TestLogin::fullDiskKeepsSysIni_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("databaseElsewhere");
    QTest::newRow("remembered sign-in off") << false << true;
    QTest::newRow("remembered sign-in on") << true << true;
    QTest::newRow("remembered sign-in on, the database on the full disk") << true << false;
}

void TestLogin::fullDiskKeepsSysIni()
{
    QFETCH(bool, remember);
    QFETCH(bool, databaseElsewhere);
    if (!databaseElsewhere && TestEnv::postgres()) QSKIP("the server's database is never on the program folder's disk");
    QTemporaryDir elsewhere;
    Fixture fx;
    fx.addUser(QStringLiteral("mem"), QStringLiteral("Secret42"));
    WriteIniValue(QStringLiteral("login"), QStringLiteral("user"), QStringLiteral("earlier"), fx.iniPath());
    const QByteArray before = fileBytes(fx.iniPath());
    QVERIFY(before.contains("[systype]"));
    if (!TestEnv::postgres() && databaseElsewhere) {
        // The database lives on another disk, a link in the folder pointing at it: the full
        // disk is sys.ini's alone.
        QSqlDatabase::database().close();
        const QString db = fx.home() + QStringLiteral("/PactDB.db");
        const QString moved = elsewhere.filePath(QStringLiteral("PactDB.db"));
        QVERIFY(QFile::rename(db, moved));
        QVERIFY(::symlink(QFile::encodeName(moved).constData(), QFile::encodeName(db).constData()) == 0);
    }
    const QStringList entries = folderEntries(fx.home());

    const QProcessEnvironment env = fullDiskEnvironment(fx.home() + QLatin1Char('/'), 0);
    QVERIFY2(!env.isEmpty(), "the full-disk shim was not built");
    const QString shown = runSelfAsWorker(
        {QStringLiteral("signin"), QStringLiteral("mem"), QStringLiteral("Secret42"), remember ? QStringLiteral("1") : QStringLiteral("0")}, env);
    QCOMPARE(shown, QStringLiteral("main\n写帐号信息出错！\n写密码出错！"));
    QCOMPARE(fileBytes(fx.iniPath()), before);
    QCOMPARE(folderEntries(fx.home()), entries);
    if (!databaseElsewhere)
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from T_LoginToken")).toInt(), 0);
}

// sys.ini is read only when it is a regular file of a size settings have, and written only
// when its owner may write it; otherwise the sign-in goes on with the Part's words and the
// file is left as it was. A link to a file of the longest name the folder takes is followed.
void TestLogin::sysIniOfAnyKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("made read-only") << "read-only" << false;
    QTest::newRow("a pipe nobody writes to") << "pipe" << false;
    QTest::newRow("a link to a device") << "device" << false;
    QTest::newRow("larger than settings are") << "large" << false;
    QTest::newRow("a write would make it larger than settings are") << "just under" << false;
    QTest::newRow("a link to a name of 253 bytes") << "long name" << true;
}

void TestLogin::sysIniOfAnyKind()
{
    QFETCH(QString, kind);
    QFETCH(bool, written);
    Fixture fx;
    fx.addUser(QStringLiteral("mem"), QStringLiteral("Secret42"));
    const QByteArray ini = QFile::encodeName(fx.iniPath());
    // 83 Chinese characters of three bytes and ".ini".
    const QString longName = fx.home() + QLatin1Char('/') + QString(83, QChar(0x8bbe)) + QStringLiteral(".ini");
    std::unique_ptr<IdlePipe> pipe;
    if (kind == QLatin1String("read-only")) {
        QVERIFY(::chmod(ini.constData(), 0444) == 0);
    } else if (kind == QLatin1String("pipe")) {
        QVERIFY(QFile::remove(fx.iniPath()));
        pipe = std::make_unique<IdlePipe>(fx.iniPath());
        QVERIFY(pipe->made());
    } else if (kind == QLatin1String("device")) {
        QVERIFY(QFile::remove(fx.iniPath()));
        QVERIFY(::symlink("/dev/zero", ini.constData()) == 0);
    } else if (kind == QLatin1String("large")) {
        QFile f(fx.iniPath());
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray("[login]\r\nuser=mem\r\n") + QByteArray(2 << 20, ';'));
    } else if (kind == QLatin1String("just under")) {
        // Comment lines ending in LF alone, up to the last byte settings have: written back
        // with CR LF, the file would grow past it.
        QByteArray settings = fileBytes(fx.iniPath()) + "[login]\r\nuser=earlier\r\n";
        const qint64 lines = (IniFile::MaxFileSize - settings.size() - 1) / 80;
        settings += (QByteArray(79, ';') + '\n').repeated(lines);
        settings += QByteArray(IniFile::MaxFileSize - settings.size() - 1, ';') + '\n';
        QCOMPARE(settings.size(), IniFile::MaxFileSize);
        QFile f(fx.iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(settings), settings.size());
    } else {
        QVERIFY(QFile::rename(fx.iniPath(), longName));
        QCOMPARE(QFile::encodeName(QFileInfo(longName).fileName()).size(), 253);
        QVERIFY(::symlink(QFile::encodeName(longName).constData(), ini.constData()) == 0);
    }
    const QStringList entries = folderEntries(fx.home());
    const QByteArray before = kind == QLatin1String("pipe") || kind == QLatin1String("device") ? QByteArray() : fileBytes(fx.iniPath());

    typeAndSignIn(QStringLiteral("mem"), QStringLiteral("Secret42"), true);
    QVERIFY(frmMain::isLoaded());
    QCOMPARE(folderEntries(fx.home()), entries);
    if (!written) {
        QCOMPARE(fx.msgs().texts(), QStringList({QStringLiteral("写帐号信息出错！"), QStringLiteral("写密码出错！")}));
        if (!before.isEmpty()) QVERIFY(fileBytes(fx.iniPath()) == before);
        struct stat st = {};
        QVERIFY(::lstat(ini.constData(), &st) == 0);
        QVERIFY(kind == QLatin1String("pipe") ? S_ISFIFO(st.st_mode) : kind == QLatin1String("device") ? S_ISLNK(st.st_mode) : S_ISREG(st.st_mode));
        // What is not settings is not read either: the next window starts empty; settings the
        // write would have made unreadable are read as before.
        QCOMPARE(frmLogin::showLogin()->User->text(), kind == QLatin1String("just under") ? QStringLiteral("earlier") : QString());
        return;
    }
    QCOMPARE(fx.msgs().texts(), QStringList());
    QVERIFY(QFileInfo(fx.iniPath()).isSymLink());
    QCOMPARE(ReadIniValue(QStringLiteral("login"), QStringLiteral("user"), longName), QStringLiteral("mem"));
    QVERIFY(!ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), longName).isEmpty());
}

TKW_TEST_MAIN_WITH_WORKER(TestLogin, runWorker)
#include "test_login.moc"
