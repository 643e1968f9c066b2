// Accounts: the user list, the user dialog, delete, freeze, hand-over, the own password
// and the rights of an account.
#include "CommandHooks.h"
#include "Db.h"
#include "Fixture.h"
#include "ListGrid.h"
#include "Passwords.h"
#include "Pub_Common.h"
#include "Session.h"
#include "test_admin_dialogs.h"
#include "frmMain.h"
#include "frmMdyPwd.h"
#include "frmPactZP.h"
#include "frmPurViewStep.h"
#include "frmSysUserManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

// Clears the box and types the text key by key, so it passes through the box's key filter.
// setText, used elsewhere, bypasses that filter.
void type(QObject* parent, const char* name, const QString& text)
{
    auto* e = child<QLineEdit>(parent, name);
    e->clear();
    QTest::keyClicks(e, text);
}

// Reads the single value of the query as an int. It is used both for counts and for ID columns
// such as Dept_ID.
int count(const QString& sql, const QVariantList& values = {}) { return Db::scalar(sql, values).toInt(); }

// Reads the stored password text of an account, matched exactly. It is compared with
// VerifyPassword or with an earlier reading.
QString storedPassword(const QString& account)
{
    return Db::scalar(QStringLiteral("select Pwd from T_User where Zh = ?"), {account}).toString();
}

// Adds one remembered sign-in for the account, storing only the hash of a fresh token. The tests
// count these rows to see which actions revoke them.
void addToken(const QString& account)
{
    Db::insertWithNewID(QStringLiteral("T_LoginToken"), {QStringLiteral("User_ZH"), QStringLiteral("TokenHash"), QStringLiteral("AddTime")},
                        {account, HashLoginToken(NewLoginToken()), QDateTime::currentDateTime()});
}

// Counts the account's tokens regardless of case, so rows written as Bob or bob both count.
int tokens(const QString& account) { return count(QStringLiteral("select count(*) from T_LoginToken where lower(User_ZH) = lower(?)"), {account}); }

// A department users can be put in (the delivered one is reserved for Admin).
int addDept(const QString& name)
{
    // Returns the new department's ID, which addUser then receives.
    return Db::insertWithNewID(QStringLiteral("T_dept"), {QStringLiteral("mc"), QStringLiteral("addtime")}, {name, QDateTime::currentDateTime()});
}

// Signs Admin in and shows the user list.
frmMain* userList(Fixture& fx)
{
    fx.signIn(QStringLiteral("Admin"));
    frmMain* w = frmMain::instance();
    w->NavigateToNode(QStringLiteral("xtzh"));
    // Clearing here leaves only the messages of the action under test.
    fx.msgs().clear();
    return w;
}

// Finds the data row whose account column, index 3, equals the text exactly, and returns -1 when
// none does.
int rowOf(ListGrid* g, const QString& account)
{
    for (int r = g->fixedRows(); r < g->rows(); ++r)
        if (g->textMatrix(r, 3) == account) return r;
    return -1;
}

QStringList rowCells(ListGrid* g, int row)
{
    QStringList out;
    for (int c = 0; c < g->cols(); ++c) out << g->textMatrix(row, c);
    return out;
}

} // namespace

// Every slot creates its own Fixture and then Dialogs. Destruction in reverse order removes the
// main window before the fixture sweeps.
class TestAdminUsers : public QObject {
    Q_OBJECT
private slots:
    void userListHidesPasswords();
    void addUser_data();
    void addUser();
    void modifyUser();
    void departmentsOffered();
    void freezeAndUnfreeze();
    void deleteRefusals();
    void deleteRemovesEverything();
    void handOverMovesSixOwners();
    void handOverRefusalsAndFailure();
    void ownPassword_data();
    void ownPassword();
    void ownPasswordTwice();
    void rights();
    void rightsTickedAnywhereInTheCell();
    void rightsSaveFailingKeepsGrants();
};

// Three accounts are listed: Admin, frozen and boss. orphan is left out because no department row
// has ID 999.
void TestAdminUsers::userListHidesPasswords()
{
    Fixture fx;
    Dialogs dialogs;
    const int sales = addDept(QStringLiteral("销售部"));
    fx.addUser(QStringLiteral("frozen"), QStringLiteral("secret1"), false, 0, sales, QStringLiteral("冻结者"));
    fx.addUser(QStringLiteral("boss"), QStringLiteral("secret2"), true, 1, sales, QStringLiteral("主管"));
    // boss gets isuse NULL. Such an account is shown neither as frozen nor as struck out.
    Db::exec(QStringLiteral("update T_User set isuse = NULL where Zh = 'boss'"));
    // Without a department row an account is not listed.
    fx.addUser(QStringLiteral("orphan"), QStringLiteral("secret3"), false, 1, 999);
    frmMain* w = userList(fx);
    ListGrid* g = w->VS1;

    QCOMPARE(rowCells(g, 0), QStringList({"ID", "序号", "姓名", "帐号", "密码", "所在部门", "修改时间", "系统管理员"}));
    QCOMPARE(g->dataRows(), 3);
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：3"));
    const QStringList frozen = rowCells(g, rowOf(g, "frozen"));
    // frozen is the second row, and its password cell is empty like every other.
    QCOMPARE(frozen.mid(1, 4), QStringList({" 2", "冻结者", "frozen", ""}));
    QCOMPARE(frozen.mid(5, 1), QStringList{"销售部"});
    QCOMPARE(frozen.at(7), QStringLiteral("否"));
    QCOMPARE(rowCells(g, rowOf(g, "boss")).at(7), QStringLiteral("是"));
    // Column 0, the ID, is never struck. Every other column is struck exactly on the frozen row.
    for (int r = 1; r < g->rows(); ++r) {
        QVERIFY(g->textMatrix(r, 4).isEmpty());
        const bool struck = g->textMatrix(r, 3) == QLatin1String("frozen");
        QVERIFY(!g->cellStrikeOut(r, 0));
        for (int c = 1; c < g->cols(); ++c) QCOMPARE(g->cellStrikeOut(r, c), struck);
    }

    // Stored passwords are salted hashes; the export carries none either.
    for (const char* pw : {"secret1", "secret2", "secret3", Fixture::AdminPassword})
        QCOMPARE(count(QStringLiteral("select count(*) from T_User where Pwd like ?"), {QStringLiteral("%%1%").arg(pw)}), 0);
    // The loop above turns %%1% into %secret1% and so on, looking for any plain password anywhere
    // in Pwd. Here every stored password, Admin's included, must carry the pbkdf2-sha256$ prefix.
    QCOMPARE(count(QStringLiteral("select count(*) from T_User where Pwd not like 'pbkdf2-sha256$%'")), 0);
    const QString file = fx.home() + QStringLiteral("/users.xls");
    // The export is written to this path, which is read back below.
    fx.msgs().file(file);
    w->button(QStringLiteral("CurtButton5"))->click();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Skips the first two bytes and reads the rest as UTF-16 code units; (size - 2) / 2 is the
    // number of those units.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    QVERIFY(text.contains(QStringLiteral("frozen")));
    QVERIFY(!text.contains(QStringLiteral("secret")) && !text.contains(QStringLiteral("pbkdf2")));
}

// The account is typed through the key filter, and the passwords are pasted. The rows expect the
// password box to be compared as pasted and the confirmation reduced to letters and digits. So pw
// with p-w is accepted, while p-w with p-w and -- with -- are refused.
void TestAdminUsers::addUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("account");     // typed through the key filter
    QTest::addColumn<QString>("password");    // pasted, so the filter does not apply
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<bool>("chooseDept");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");      // the account saved, empty when none

    const QString ok = QStringLiteral("新增用户成功！");
    const QString pwdText = QStringLiteral("密码不能为空，并且两次密码输入必须相同。");
    const QString taken = QStringLiteral("此帐号已存在，违反帐号唯一原则！");
    QTest::newRow("saved") << "张三" << "zhang3" << "abc123" << "abc123" << true << ok << "zhang3";
    QTest::newRow("symbols dropped from the account") << " 李四 " << "li-4!" << "pw" << "pw" << true << ok << "li4";
    QTest::newRow("no name") << "  " << "x1" << "pw" << "pw" << true << "姓名、帐号都不能为空。" << "";
    QTest::newRow("no account") << "王五" << "" << "pw" << "pw" << true << "姓名、帐号都不能为空。" << "";
    QTest::newRow("no password") << "王五" << "w5" << "" << "" << true << pwdText << "";
    QTest::newRow("boxes differ") << "王五" << "w5" << "pw1" << "pw2" << true << pwdText << "";
    QTest::newRow("symbol in the password box") << "王五" << "w5" << "p-w" << "p-w" << true << pwdText << "";
    QTest::newRow("symbol in the confirmation only") << "王五" << "w5" << "pw" << "p-w" << true << ok << "w5";
    QTest::newRow("symbols only") << "王五" << "w5" << "--" << "--" << true << pwdText << "";
    QTest::newRow("no department") << "王五" << "w5" << "pw" << "pw" << false << "部门不能为空。" << "";
    // Duplicates are found regardless of case: Bob collides with bob, and ADMIN with Admin.
    QTest::newRow("Bob beside bob") << "鲍勃" << "Bob" << "pw" << "pw" << true << taken << "";
    QTest::newRow("ADMIN beside Admin") << "管理" << "ADMIN" << "pw" << "pw" << true << taken << "";
}

void TestAdminUsers::addUser()
{
    QFETCH(QString, name);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(bool, chooseDept);
    QFETCH(QString, message);
    QFETCH(QString, stored);

    Fixture fx;
    Dialogs dialogs;
    addDept(QStringLiteral("销售部"));
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept(QStringLiteral("技术部")));
    frmMain* w = userList(fx);
    // Captured so a refusal can be checked to leave both the table and the grid as they were.
    const int rowsBefore = w->VS1->rows();
    const int usersBefore = count(QStringLiteral("select count(*) from T_User"));

    bool closed = false;
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmSysUserManager*>(d);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("新增用户"));
        QCOMPARE(dlg->Frame1->title(), QStringLiteral("新增帐户"));
        // The reserved department is not offered to a new user, and nothing is preselected, so
        // leaving Combo1 alone gives the department refusal.
        QCOMPARE(dlg->Combo1->findText(QStringLiteral("管理员")), -1);
        QCOMPARE(dlg->Combo1->currentIndex(), -1);
        dlg->Text1->setText(name);
        type(dlg, "Text2", account);
        dlg->Text4->setText(password);
        dlg->Text3->setText(confirm);
        // Both password boxes show one asterisk per character.
        for (QLineEdit* e : {dlg->Text4, dlg->Text3}) QCOMPARE(e->displayText(), QString(e->text().size(), QLatin1Char('*')));
        if (chooseDept) dlg->Combo1->setCurrentIndex(dlg->Combo1->findText(QStringLiteral("技术部")));
        // Ticking Check1 makes the stored IsManager 1, as checked below.
        dlg->Check1->setChecked(true);
        click(dlg, "Command1");
        closed = dlg->result() == QDialog::Accepted;
    };
    w->button(QStringLiteral("CurtButton1"))->click();
    QCOMPARE(dialogs.shown, QStringList{"frmSysUserManager"});
    QCOMPARE(fx.msgs().texts(), QStringList{message});
    // A refusal is shown as Critical, and the success with style 0.
    QCOMPARE(fx.msgs().requests.last().style, stored.isEmpty() ? int(Msg::Critical) : 0);
    QCOMPARE(closed, !stored.isEmpty());

    if (stored.isEmpty()) {
        QCOMPARE(count(QStringLiteral("select count(*) from T_User")), usersBefore);
        QCOMPARE(w->VS1->rows(), rowsBefore);
        return;
    }
    QSqlQuery q = Db::exec(QStringLiteral("select t.ID, t.Xm, t.Pwd, t.IsManager, t.isuse, d.mc from T_User t "
                                          "inner join T_dept d on t.Dept_ID = d.ID where t.Zh = ?"), {stored});
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), name.trimmed());
    // The stored hash verifies against the confirmation reduced to letters and digits. For the li4
    // row, that is pw.
    QVERIFY(VerifyPassword(KeepAlnum(confirm), q.value(2).toString()));
    QCOMPARE(q.value(3).toInt(), 1);
    // A new account gets isuse NULL.
    QVERIFY(q.value(4).isNull());
    QCOMPARE(q.value(5).toString(), QStringLiteral("技术部"));
    // Appended: running number = rows before it, password and manager cells empty.
    QCOMPARE(w->VS1->rows(), rowsBefore + 1);
    const QStringList cells = rowCells(w->VS1, rowsBefore);
    QCOMPARE(cells.at(0), q.value(0).toString());
    QCOMPARE(cells.mid(1, 6), QStringList({QString::number(rowsBefore), name.trimmed(), stored, "", "技术部",
                                           cells.at(6)}));
    QVERIFY(!cells.at(6).isEmpty());
    // The manager cell of the appended row is empty, rather than holding a yes or a no.
    QCOMPARE(cells.at(7), QString());
    // Label2 shows rowsBefore, which counts the header and so equals the number of data rows after
    // the append.
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：%1").arg(rowsBefore));
}

// bob's token lets the test see that a save without a password keeps remembered sign-ins, while a
// new password removes them.
void TestAdminUsers::modifyUser()
{
    Fixture fx;
    Dialogs dialogs;
    const int tech = addDept(QStringLiteral("技术部"));
    const int sales = addDept(QStringLiteral("销售部"));
    fx.addUser(QStringLiteral("bob"), QStringLiteral("old1"), false, 1, tech, QStringLiteral("鲍勃"));
    fx.addUser(QStringLiteral("carol"), QStringLiteral("pw"), false, 1, tech);
    addToken(QStringLiteral("bob"));
    frmMain* w = userList(fx);
    const int row = rowOf(w->VS1, "bob");

    // Both boxes left empty keep the password; the other fields are saved and shown.
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmSysUserManager*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("修改用户"));
        QCOMPARE(dlg->Text2->text(), QStringLiteral("bob"));
        // In modify mode the account box is disabled, while name, manager flag and department stay
        // editable.
        QVERIFY(!dlg->Text2->isEnabled());
        QVERIFY(dlg->Text1->isEnabled() && dlg->Check1->isEnabled() && dlg->Combo1->isEnabled());
        QVERIFY(dlg->Text3->text().isEmpty() && dlg->Text4->text().isEmpty());
        QCOMPARE(dlg->Combo1->currentText(), QStringLiteral("技术部"));
        dlg->Text1->setText(QStringLiteral("鲍勃二"));
        dlg->Combo1->setCurrentIndex(dlg->Combo1->findText(QStringLiteral("销售部")));
        dlg->Check1->setChecked(true);
        click(dlg, "Command1");
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    };
    w->VS1->setRow(row);
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList{"修改成功。"});
    QVERIFY(VerifyPassword(QStringLiteral("old1"), storedPassword("bob")));
    // The token survives a save that does not change the password.
    QCOMPARE(tokens("bob"), 1);
    QCOMPARE(count(QStringLiteral("select Dept_ID from T_User where Zh = 'bob'")), sales);
    QCOMPARE(count(QStringLiteral("select IsManager from T_User where Zh = 'bob'")), 1);
    const QStringList cells = rowCells(w->VS1, row);
    QCOMPARE(cells.mid(2, 4), QStringList({"鲍勃二", "bob", "", "销售部"}));
    QCOMPARE(cells.at(7), QStringLiteral("是"));

    // A typed password is stored reduced and revokes the remembered sign-ins; another
    // account's text is refused, case aside.
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmSysUserManager*>(d);
        type(dlg, "Text4", QStringLiteral("new2"));
        type(dlg, "Text3", QStringLiteral("new2"));
        click(dlg, "Command1");
    };
    w->button(QStringLiteral("CurtButton2"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"修改成功。"});
    QVERIFY(VerifyPassword(QStringLiteral("new2"), storedPassword("bob")));
    QVERIFY(!VerifyPassword(QStringLiteral("old1"), storedPassword("bob")));
    QCOMPARE(tokens("bob"), 0);
    QVERIFY(w->VS1->textMatrix(row, 4).isEmpty());

    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmSysUserManager*>(d);
        // setText still reaches the disabled account box. The save must refuse CAROL as carol's
        // account and report Rejected, which leaves one carol.
        dlg->Text2->setText(QStringLiteral("CAROL"));
        click(dlg, "Command1");
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
    };
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList{"此帐号已存在，违反帐号唯一原则！"});
    QCOMPARE(count(QStringLiteral("select count(*) from T_User where lower(Zh) = 'carol'")), 1);
}

// Only Admin is offered the reserved department 1. Any other account in it sees no department and
// must choose one.
void TestAdminUsers::departmentsOffered()
{
    Fixture fx;
    Dialogs dialogs;
    addDept(QStringLiteral("技术部"));
    fx.addUser(QStringLiteral("inreserved"), QStringLiteral("pw"), false, 1, 1);
    frmMain* w = userList(fx);

    // Admin: name, manager flag and department switched off, the reserved department offered.
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmSysUserManager*>(d);
        // Admin's name, manager flag and department cannot be changed in the dialog. Saving with
        // empty boxes keeps the password, as the check against the fixture's Admin password shows.
        QVERIFY(!dlg->Text1->isEnabled() && !dlg->Check1->isEnabled() && !dlg->Combo1->isEnabled());
        QCOMPARE(dlg->Combo1->currentText(), QStringLiteral("管理员"));
        QVERIFY(dlg->Check1->isChecked());
        click(dlg, "Command1");
    };
    w->VS1->setRow(rowOf(w->VS1, "Admin"));
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList{"修改成功。"});
    QVERIFY(VerifyPassword(QString::fromLatin1(Fixture::AdminPassword), storedPassword("Admin")));

    // Anyone else in the reserved department shows none and cannot be saved until one is chosen.
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmSysUserManager*>(d);
        QCOMPARE(dlg->Combo1->findText(QStringLiteral("管理员")), -1);
        QCOMPARE(dlg->Combo1->currentIndex(), -1);
        click(dlg, "Command1");
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
    };
    w->VS1->setRow(rowOf(w->VS1, "inreserved"));
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList{"部门不能为空。"});
}

// An isuse of NULL reads as frozen to the toggle, so the first click asks to unfreeze. Each Yes
// flips isuse between 1 and 0 and updates the strike-out of the row.
void TestAdminUsers::freezeAndUnfreeze()
{
    Fixture fx;
    Dialogs dialogs;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept(QStringLiteral("技术部")));
    Db::exec(QStringLiteral("update T_User set isuse = NULL where Zh = 'bob'"));
    frmMain* w = userList(fx);
    ListGrid* g = w->VS1;
    const int row = rowOf(g, "bob");
    // Reads the raw value, so NULL can be told apart from 0.
    auto isuse = [] { return Db::scalar(QStringLiteral("select isuse from T_User where Zh = 'bob'")); };
    // True when every column but the ID is struck and the ID is not.
    auto struck = [&] {
        for (int c = 1; c < g->cols(); ++c)
            if (!g->cellStrikeOut(row, c)) return false;
        return !g->cellStrikeOut(row, 0);
    };

    g->setRow(row);
    QVERIFY(!g->cellStrikeOut(row, 2));
    // Never switched: the first toggle unfreezes; No changes nothing.
    fx.msgs().answer(Msg::No);
    w->button(QStringLiteral("CurtButton35"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"确定解冻吗？"});
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::YesNo));
    QVERIFY(isuse().isNull());
    // This second click is not refused, so isuse becomes 1 and the row stays unstruck.
    w->button(QStringLiteral("CurtButton35"))->click();
    QCOMPARE(isuse().toInt(), 1);
    QVERIFY(!g->cellStrikeOut(row, 2));
    fx.msgs().clear();
    w->button(QStringLiteral("CurtButton35"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"确定冻结吗？"});
    QCOMPARE(isuse().toInt(), 0);
    QVERIFY(struck());
    w->button(QStringLiteral("CurtButton35"))->click();
    QCOMPARE(isuse().toInt(), 1);
    QVERIFY(!g->cellStrikeOut(row, 2));

    fx.msgs().clear();
    g->setRow(rowOf(g, "Admin"));
    w->button(QStringLiteral("CurtButton35"))->click();
    // Admin cannot be frozen. The refusal is Critical, comes without a question, and leaves isuse
    // at 1.
    QCOMPARE(fx.msgs().texts(), QStringList{"系统初始用户(Admin)不允许冻结。"});
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    QCOMPARE(count(QStringLiteral("select isuse from T_User where Zh = 'Admin'")), 1);
}

// Each refusal comes without a question: contracts first, then customers, then Admin and the
// header row. All four messages are Critical.
void TestAdminUsers::deleteRefusals()
{
    Fixture fx;
    Dialogs dialogs;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept(QStringLiteral("技术部")));
    // A contract owned by BOB still blocks bob, so the ownership test ignores case.
    Db::exec(QStringLiteral("insert into T_Pact (ID, Pact_Name, Pact_AddRen) values (1, 'p', 'BOB')"));
    Db::exec(QStringLiteral("insert into T_Customer (ID, Customer_Name, AddRen) values (1, 'c', 'bob')"));
    frmMain* w = userList(fx);
    ListGrid* g = w->VS1;
    QPushButton* del = w->button(QStringLiteral("CurtButton3"));

    g->setRow(rowOf(g, "bob"));
    del->click();
    // With the contracts gone, the customer row blocks the second try.
    Db::exec(QStringLiteral("delete from T_Pact"));
    del->click();
    g->setRow(rowOf(g, "Admin"));
    del->click();
    g->setRow(0);
    del->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"必须先删除此用户建立的合同信息后才可删除此帐户（或进行业务指派）。",
                                             "必须先删除此用户建立的客户信息后才可删除此帐户（或进行业务指派）。",
                                             "系统初始用户(Admin)不允许删除。", "请选择要删除的记录。"}));
    for (const Msg::Request& r : fx.msgs().requests) QCOMPARE(r.style, int(Msg::Critical));
    // Only Admin and bob remain.
    QCOMPARE(count(QStringLiteral("select count(*) from T_User")), 2);
}

// Deleting bob must remove every row that names bob, in any case. That covers users, grants, kind
// grants, manager pairs in either direction, and tokens. Nothing of carol's may go.
void TestAdminUsers::deleteRemovesEverything()
{
    Fixture fx;
    Dialogs dialogs;
    const int tech = addDept(QStringLiteral("技术部"));
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, tech);
    fx.addUser(QStringLiteral("carol"), QStringLiteral("pw"), false, 1, tech);
    fx.addPactKind(5, QStringLiteral("采购"));
    // Grants, kind grants and tokens written as Bob must go with bob. carol gets the same set to
    // show that hers stay.
    for (const QString& who : {QStringLiteral("Bob"), QStringLiteral("carol")}) {
        Db::insertWithNewID(QStringLiteral("T_UserPurview"), {QStringLiteral("Purview_ID"), QStringLiteral("User_ZH")}, {14, who});
        fx.grantPactKind(5, who);
        addToken(who);
    }
    fx.addManaged(QStringLiteral("BOB"), QStringLiteral("carol"));
    fx.addManaged(QStringLiteral("carol"), QStringLiteral("bob"));
    fx.addManaged(QStringLiteral("carol"), QStringLiteral("Admin"));
    // Contact records stay with their owner, deleted or not.
    Db::exec(QStringLiteral("insert into T_CustomerJL (ID, Customer_ID, addren) values (1, 1, 'bob')"));
    frmMain* w = userList(fx);
    ListGrid* g = w->VS1;
    const int row = rowOf(g, "bob");
    g->setRow(row);
    const QString account = QStringLiteral("bob");
    // Sums bob's rows in five places, comparing lower-cased account texts.
    auto left = [&] {
        return count(QStringLiteral("select count(*) from T_User where lower(Zh) = ?"), {account}) +
               count(QStringLiteral("select count(*) from T_UserPurview where lower(User_ZH) = ?"), {account}) +
               count(QStringLiteral("select count(*) from T_PactKindUser where lower(User_ZH) = ?"), {account}) +
               count(QStringLiteral("select count(*) from T_UserManager where lower(User_ZH) = ? or lower(Xs_UserZH) = ?"),
                     {account, account}) +
               tokens(account);
    };
    const int before = left();

    fx.msgs().answer(Msg::No);
    w->button(QStringLiteral("CurtButton3"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"确定删除此用户吗？"});
    // The question combines the YesNo and Question styles.
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::YesNo | Msg::Question));
    QCOMPARE(left(), before);

    fx.msgs().clear();
    w->button(QStringLiteral("CurtButton3"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"确定删除此用户吗？"});
    QCOMPARE(left(), 0);
    // The marked row blanks the ID, marks six columns, and shows no in the manager column.
    QCOMPARE(rowCells(g, row), QStringList({"", "已删除", "已删除", "已删除", "已删除", "已删除", "已删除", "否"}));
    // Carol keeps what is hers.
    QCOMPARE(count(QStringLiteral("select count(*) from T_UserPurview where User_ZH = 'carol'")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from T_PactKindUser where User_ZH = 'carol'")), 1);
    // Only the carol-Admin pair survives; both pairs with bob on either side are gone.
    QCOMPARE(count(QStringLiteral("select count(*) from T_UserManager")), 1);
    QCOMPARE(tokens(QStringLiteral("carol")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from T_CustomerJL where addren = 'bob'")), 1);
    // The marked row still counts: Label2 shows 3, for Admin, bob and carol.
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：3"));

    // The marked row asks for a selection.
    fx.msgs().clear();
    w->button(QStringLiteral("CurtButton3"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"请选择要删除的记录。"});
}

namespace {
// One row owned by each account in every table the hand-over touches, and in some it must not.
void ownedRows()
{
    // Row IDs 1 to 3 belong to bob, BOB and carol in that order. The Pact_Flag values F1 to F3 tie
    // the plan and exec rows to the contracts. bob also gets grant 14.
    int id = 1;
    for (const char* who : {"bob", "BOB", "carol"}) {
        const QString w = QString::fromLatin1(who);
        Db::exec(QStringLiteral("insert into T_Pact (ID, Pact_Flag, Pact_Name, Pact_AddRen) values (?, ?, 'p', ?)"),
                 {id, QStringLiteral("F%1").arg(id), w});
        Db::exec(QStringLiteral("insert into T_Customer (ID, Customer_Name, AddRen) values (?, 'c', ?)"), {id, w});
        Db::exec(QStringLiteral("insert into T_CustomerJL (ID, Customer_ID, addren) values (?, ?, ?)"), {id, id, w});
        Db::exec(QStringLiteral("insert into T_SendTASK (ID, title, addren) values (?, 't', ?)"), {id, w});
        Db::exec(QStringLiteral("insert into T_SendSMTP (ID, email, addren) values (?, 'a@b.c', ?)"), {id, w});
        Db::exec(QStringLiteral("insert into T_SendFSR (ID, fjr, addren) values (?, 'f', ?)"), {id, w});
        Db::exec(QStringLiteral("insert into T_PactBalancePlan (ID, Pact_Flag, Balance_AddRen) values (?, ?, ?)"),
                 {id, QStringLiteral("F%1").arg(id), w});
        Db::exec(QStringLiteral("insert into T_PactExec (ID, Pact_Flag, PactExec_AddRen) values (?, ?, ?)"),
                 {id, QStringLiteral("F%1").arg(id), w});
        ++id;
    }
    Db::insertWithNewID(QStringLiteral("T_UserPurview"), {QStringLiteral("Purview_ID"), QStringLiteral("User_ZH")}, {14, QStringLiteral("bob")});
}

// Owner of every row of the six moved and two unmoved columns, in ID order.
QStringList owners()
{
    QStringList out;
    for (const char* spec : {"T_Pact.Pact_AddRen", "T_Customer.AddRen", "T_CustomerJL.addren", "T_SendTASK.addren",
                             "T_SendSMTP.addren", "T_SendFSR.addren", "T_PactBalancePlan.Balance_AddRen",
                             "T_PactExec.PactExec_AddRen", "T_UserPurview.User_ZH"}) {
        const QStringList parts = QString::fromLatin1(spec).split(QLatin1Char('.'));
        // Builds table=owner,owner,... for each column with IDs ascending, so a comparison shows
        // both which rows moved and their order.
        QSqlQuery q = Db::exec(QStringLiteral("select %2 from %1 order by ID").arg(parts[0], parts[1]));
        QStringList col;
        while (q.next()) col << q.value(0).toString();
        out << parts[0] + QLatin1Char('=') + col.join(QLatin1Char(','));
    }
    return out;
}
}

// Handing bob's business over to carol moves the rows owned by bob, in any case, in six tables.
// The plan, exec and grant rows stay as they were.
void TestAdminUsers::handOverMovesSixOwners()
{
    Fixture fx;
    Dialogs dialogs;
    const int tech = addDept(QStringLiteral("技术部"));
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, tech);
    fx.addUser(QStringLiteral("carol"), QStringLiteral("pw"), false, 0, tech);
    ownedRows();
    frmMain* w = userList(fx);
    w->VS1->setRow(rowOf(w->VS1, "bob"));

    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmPactZP*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("业务指派"));
        QCOMPARE(dlg->Label3->text(), QStringLiteral("bob"));
        QStringList items;
        for (int i = 0; i < dlg->Combo1->count(); ++i) items << dlg->Combo1->itemText(i);
        // Frozen accounts and Admin are offered; the source is not.
        QCOMPARE(items, QStringList({"Admin", "carol"}));
        // No keeps the dialog open and usable.
        dlg->Combo1->setCurrentIndex(1);
        // Index 1 is carol, who is frozen in this test. The first question is answered No.
        fx.msgs().answer(Msg::No);
        click(dlg, "Command1");
        QVERIFY(dlg->Command1->isEnabled() && dlg->result() != QDialog::Accepted);
        click(dlg, "Command1");
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    };
    w->button(QStringLiteral("CurtButton34"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"确定指派吗？", "确定指派吗？", "指派成功！"}));
    // BOB's rows moved too, so the owner match ignores case. T_PactBalancePlan, T_PactExec and
    // T_UserPurview keep bob and BOB.
    QCOMPARE(owners(), QStringList({"T_Pact=carol,carol,carol", "T_Customer=carol,carol,carol",
                                    "T_CustomerJL=carol,carol,carol", "T_SendTASK=carol,carol,carol",
                                    "T_SendSMTP=carol,carol,carol", "T_SendFSR=carol,carol,carol",
                                    "T_PactBalancePlan=bob,BOB,carol", "T_PactExec=bob,BOB,carol",
                                    "T_UserPurview=Admin,Admin,Admin,Admin,Admin,Admin,Admin,bob"}));
}

// Three refusals come in one opening: no target chosen, a target renamed away before the save, and
// a hand-over whose T_SendFSR update fails after the question. The last shows a Critical message
// and moves nothing.
void TestAdminUsers::handOverRefusalsAndFailure()
{
    Fixture fx;
    Dialogs dialogs;
    const int tech = addDept(QStringLiteral("技术部"));
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, tech);
    fx.addUser(QStringLiteral("carol"), QStringLiteral("pw"), false, 1, tech);
    ownedRows();
    const QStringList before = owners();
    frmMain* w = userList(fx);
    w->VS1->setRow(rowOf(w->VS1, "bob"));

    // No target, a target gone meanwhile, then a statement failing half-way: nothing moves.
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmPactZP*>(d);
        click(dlg, "Command1");
        dlg->Combo1->setCurrentIndex(dlg->Combo1->findText(QStringLiteral("carol")));
        // Renaming carol's account makes the chosen target disappear between choosing and saving.
        Db::exec(QStringLiteral("update T_User set Zh = 'carol2' where Zh = 'carol'"));
        click(dlg, "Command1");
        Db::exec(QStringLiteral("update T_User set Zh = 'carol' where Zh = 'carol2'"));
        // Dropping T_SendFSR makes the hand-over fail after the question. The owners check below
        // shows that none of the other tables changed either.
        Db::exec(QStringLiteral("drop table T_SendFSR"));
        click(dlg, "Command1");
        QVERIFY(dlg->Command1->isEnabled());
        QVERIFY(dlg->result() != QDialog::Accepted);
    };
    w->button(QStringLiteral("CurtButton34"))->click();
    const QStringList texts = fx.msgs().texts();
    // The fourth message is the failure report, whose text is not compared.
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts.mid(0, 3), QStringList({"请选择接收业务的帐户。", "帐户“carol”已不存在，请重新选择。", "确定指派吗？"}));
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    Db::exec(QStringLiteral("create table T_SendFSR (ID INTEGER PRIMARY KEY, fjr TEXT, addren TEXT)"));
    QStringList after = owners();
    after[5] = before[5];   // the table was made again empty
    QCOMPARE(after, before);

    // Selection test of the button.
    fx.msgs().clear();
    dialogs.shown.clear();
    // With the header row selected, the button refuses before any dialog opens, so shown stays
    // empty.
    w->VS1->setRow(0);
    w->button(QStringLiteral("CurtButton34"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"请选择要业务指派的用户。"});
    QVERIFY(dialogs.shown.isEmpty());
}

// The cases fix the order of the checks. An empty repetition is reported as empty before the wrong
// old password. Blanks around the new password are dropped, but blanks in the old one are not. A
// new password of symbols only counts as empty.
void TestAdminUsers::ownPassword_data()
{
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");

    const QString empty = QStringLiteral("密码不能为空。");
    const QString wrong = QStringLiteral("原始密码错误，请重新输入。");
    QTest::newRow("changed") << "pw1" << "new1" << "new1" << "密码修改成功。";
    QTest::newRow("blanks around the new one") << "pw1" << " new1 " << "new1" << "密码修改成功。";
    QTest::newRow("old empty") << "" << "new1" << "new1" << empty;
    QTest::newRow("old blanks") << "   " << "new1" << "new1" << empty;
    QTest::newRow("repetition empty, old wrong") << "bad" << "new1" << "" << empty;
    QTest::newRow("old wrong") << "bad" << "new1" << "new1" << wrong;
    QTest::newRow("old with a blank") << "pw1 " << "new1" << "new1" << wrong;
    QTest::newRow("new ones differ") << "pw1" << "new1" << "new2" << "两次密码输入不匹配。";
    QTest::newRow("symbols only") << "pw1" << "-*-" << "-*-" << empty;
}

// bob signs in by token, so UserPwd is empty and the old password can only be checked against the
// stored hash.
void TestAdminUsers::ownPassword()
{
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, again);
    QFETCH(QString, message);

    Fixture fx;
    Dialogs dialogs;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw1"));
    addToken(QStringLiteral("bob"));
    // Signed in by a remembered token: no password typed at sign-in.
    fx.signIn(QStringLiteral("bob"));
    QVERIFY(UserPwd.isEmpty());
    const QString storedBefore = storedPassword("bob");
    const bool changes = message == QStringLiteral("密码修改成功。");

    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmMdyPwd*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("修改密码"));
        for (QLineEdit* e : {dlg->Text1, dlg->Text2, dlg->Text3}) {
            QCOMPARE(e->echoMode(), QLineEdit::Password);
            // All three boxes hide their input and take at most 25 characters.
            QCOMPARE(e->maxLength(), 25);
        }
        dlg->Text1->setText(oldText);
        dlg->Text2->setText(newText);
        dlg->Text3->setText(again);
        for (QLineEdit* e : {dlg->Text1, dlg->Text2, dlg->Text3})
            QCOMPARE(e->displayText(), QString(e->text().size(), QLatin1Char('*')));
        click(dlg, "Command1");
        QCOMPARE(dlg->result() == QDialog::Accepted, changes);
    };
    CommandHooks::ShowMdyPwd();
    QCOMPARE(fx.msgs().texts(), QStringList{message});
    // Success is shown with OkOnly|Question, and each refusal as Critical.
    QCOMPARE(fx.msgs().requests.last().style, changes ? int(Msg::OkOnly | Msg::Question) : int(Msg::Critical));
    if (changes) {
        QVERIFY(VerifyPassword(QStringLiteral("new1"), storedPassword("bob")));
        // The session copy in UserPwd follows the change.
        QCOMPARE(UserPwd, QStringLiteral("new1"));
        // Changing one's own password revokes bob's remembered sign-ins.
        QCOMPARE(tokens("bob"), 0);
    } else {
        QCOMPARE(storedPassword("bob"), storedBefore);
        QCOMPARE(tokens("bob"), 1);
    }
}

// Three openings run in a row. The second still gives the first old password and is refused, so
// each opening checks against the password stored at that moment.
void TestAdminUsers::ownPasswordTwice()
{
    Fixture fx;
    Dialogs dialogs;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw1"));
    fx.signIn(QStringLiteral("bob"));
    QStringList olds = {"pw1", "pw1", "second"};
    QStringList news = {"second", "third", "third"};
    int i = 0;
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmMdyPwd*>(d);
        // Typed: the boxes drop what is not a letter or digit.
        type(dlg, "Text1", olds[i]);
        // The trailing ! typed into Text2 is dropped, so Text2 matches Text3.
        type(dlg, "Text2", news[i] + QStringLiteral("!"));
        type(dlg, "Text3", news[i]);
        QCOMPARE(dlg->Text2->text(), news[i]);
        click(dlg, "Command1");
    };
    for (i = 0; i < 3; ++i) CommandHooks::ShowMdyPwd();
    QCOMPARE(fx.msgs().texts(), QStringList({"密码修改成功。", "原始密码错误，请重新输入。", "密码修改成功。"}));
    QVERIFY(VerifyPassword(QStringLiteral("third"), storedPassword("bob")));
}

// Reads and writes an account's permissions, kind grants and managed accounts through
// frmPurViewStep. Grants stored under another case show as ticked, and a save replaces each of the
// three sets with what is ticked.
void TestAdminUsers::rights()
{
    Fixture fx;
    Dialogs dialogs;
    const int tech = addDept(QStringLiteral("技术部"));
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, tech, QStringLiteral("鲍勃"));
    fx.addUser(QStringLiteral("carol"), QStringLiteral("pw"), false, 0, tech, QStringLiteral("卡萝"));
    fx.addPactKind(5, QStringLiteral("采购"));
    fx.addPactKind(6, QStringLiteral("销售"));
    // Grants written with another case of the account still count.
    Db::insertWithNewID(QStringLiteral("T_UserPurview"), {QStringLiteral("Purview_ID"), QStringLiteral("User_ZH")}, {15, QStringLiteral("BOB")});
    // Grant 99 names no listed permission, and the save removes it too.
    Db::insertWithNewID(QStringLiteral("T_UserPurview"), {QStringLiteral("Purview_ID"), QStringLiteral("User_ZH")}, {99, QStringLiteral("bob")});
    fx.grantPactKind(6, QStringLiteral("Bob"));
    fx.addManaged(QStringLiteral("bob"), QStringLiteral("CAROL"));
    frmMain* w = userList(fx);
    w->VS1->setRow(rowOf(w->VS1, "bob"));

    // Lists each data row as its ID, followed by + when column 1 is checked and - otherwise.
    auto ticks = [](ListGrid* g) {
        QStringList out;
        for (int r = g->fixedRows(); r < g->rows(); ++r)
            out << g->textMatrix(r, 0) + (g->isCellChecked(r, 1) ? QStringLiteral("+") : QStringLiteral("-"));
        return out;
    };
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmPurViewStep*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("为帐号[bob]设置权限"));
        QCOMPARE(dlg->SSTab1->tabText(0), QStringLiteral("用户权限"));
        QCOMPARE(rowCells(dlg->VS1, 0), QStringList({"ID", "选择", "用户权限", "备注"}));
        QCOMPARE(rowCells(dlg->Vs2, 0), QStringList({"ID", "选择", "合同库名称", "合同库描述"}));
        QCOMPARE(rowCells(dlg->Vs3, 0), QStringList({"ID", "选择", "用户姓名", "帐号"}));
        // Permissions only, never functions; the account itself is not offered.
        QCOMPARE(ticks(dlg->VS1), QStringList({"13-", "14-", "15+", "16-", "17-", "18-", "19-"}));
        QCOMPARE(ticks(dlg->Vs2), QStringList({"5-", "6+"}));
        // Vs3 row 1 is Admin. carol follows and is ticked because of the CAROL pair.
        QCOMPARE(rowCells(dlg->Vs3, 1).mid(2), QStringList({"系统管理员", "Admin"}));
        QCOMPARE(ticks(dlg->Vs3).size(), 2);
        QCOMPARE(ticks(dlg->Vs3).at(1).right(1), QStringLiteral("+"));
        // The name column of the permission grid cannot be edited.
        QVERIFY(!(dlg->VS1->model()->flags(dlg->VS1->model()->index(0, 2)) & Qt::ItemIsEditable));
        // A click on the box ticks it.
        const QRect cell = dlg->VS1->visualRect(dlg->VS1->model()->index(0, 1));
        QStyleOptionViewItem opt;
        opt.initFrom(dlg->VS1);
        opt.rect = cell;
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        // The rectangle of the check indicator is asked of the style for that cell, so the click
        // lands on the box whatever style draws it.
        const QRect box = dlg->VS1->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, dlg->VS1);
        QTest::mouseClick(dlg->VS1->viewport(), Qt::LeftButton, {}, box.center());
        QVERIFY(dlg->VS1->isCellChecked(1, 1));   // 13
        dlg->VS1->setCellChecked(3, 1, false);   // 15
        dlg->Vs2->setCellChecked(1, 1, true);    // 5
        dlg->Vs3->setCellChecked(1, 1, true);    // Admin
        click(dlg, "Command1");
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    };
    w->button(QStringLiteral("CurtButton4"))->click();
    // A successful save shows no message.
    QCOMPARE(fx.msgs().texts(), QStringList());
    auto set = [](const QString& sql) {
        QSqlQuery q = Db::exec(sql);
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        out.sort();
        return out;
    };
    // Only 13 is left: 15 was unticked, and 99, never listed, is removed as well.
    QCOMPARE(set(QStringLiteral("select Purview_ID from T_UserPurview where lower(User_ZH) = 'bob'")), QStringList{"13"});
    QCOMPARE(set(QStringLiteral("select PactKind_ID from T_PactKindUser where lower(User_ZH) = 'bob'")), QStringList({"5", "6"}));
    // The pair stored as CAROL is written again as carol, next to the newly ticked Admin.
    QCOMPARE(set(QStringLiteral("select Xs_UserZH from T_UserManager where lower(User_ZH) = 'bob'")), QStringList({"Admin", "carol"}));
    QVERIFY(HasPurview(QStringLiteral("bob"), 13));
    QVERIFY(!HasPurview(QStringLiteral("bob"), 15));

    // Cancel writes nothing; the selection test refuses the header row.
    dialogs.step = [&](QDialog* d) {
        // Unticking 13 and then cancelling leaves the grant in place.
        qobject_cast<frmPurViewStep*>(d)->VS1->setCellChecked(1, 1, false);
        click(d, "Command2");
    };
    w->button(QStringLiteral("CurtButton4"))->click();
    QVERIFY(HasPurview(QStringLiteral("bob"), 13));
    w->VS1->setRow(0);
    w->button(QStringLiteral("CurtButton4"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"请选择要设置权限的用户。"});
}

// The check column toggles on a click anywhere in its cell and on the space bar, while a click in
// another column only selects.
void TestAdminUsers::rightsTickedAnywhereInTheCell()
{
    Fixture fx;
    Dialogs dialogs;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept(QStringLiteral("技术部")));
    frmMain* w = userList(fx);
    w->VS1->setRow(rowOf(w->VS1, "bob"));
    dialogs.step = [&](QDialog* d) {
        ListGrid* g = qobject_cast<frmPurViewStep*>(d)->VS1;
        // Grid row r maps to model row r - 1, because the model leaves out the header row that the
        // grid counts.
        const auto cell = [g](int row, int col) { return g->visualRect(g->model()->index(row - 1, col)); };
        // 13: a click in the 选择 cell at its right edge, away from the box.
        const QRect tick = cell(1, 1);
        // The click lands two pixels inside the right edge of the cell, away from the indicator.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(tick.right() - 2, tick.center().y()));
        // 14: a click on the name only selects the row.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell(2, 2).center());
        // 15: the space bar on its 选择 cell, reached from the name with the arrow key.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell(3, 2).center());
        // Left moves the current cell from the name to the check column of the same row.
        QTest::keyClick(g, Qt::Key_Left);
        QTest::keyClick(g, Qt::Key_Space);
        click(d, "Command1");
    };
    w->button(QStringLiteral("CurtButton4"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList());
    QSqlQuery q = Db::exec(QStringLiteral("select Purview_ID from T_UserPurview where User_ZH = 'bob' order by Purview_ID"));
    QStringList stored;
    while (q.next()) stored << q.value(0).toString();
    QCOMPARE(stored, QStringList({"13", "15"}));
}

// When the manager pairs cannot be written, the permission grants stay as they were before the
// save.
void TestAdminUsers::rightsSaveFailingKeepsGrants()
{
    Fixture fx;
    Dialogs dialogs;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, addDept(QStringLiteral("技术部")));
    Db::insertWithNewID(QStringLiteral("T_UserPurview"), {QStringLiteral("Purview_ID"), QStringLiteral("User_ZH")}, {14, QStringLiteral("bob")});
    frmMain* w = userList(fx);
    w->VS1->setRow(rowOf(w->VS1, "bob"));
    dialogs.step = [&](QDialog* d) {
        auto* dlg = qobject_cast<frmPurViewStep*>(d);
        for (int r = 1; r < dlg->VS1->rows(); ++r) dlg->VS1->setCellChecked(r, 1, true);
        // The last of the three sets cannot be written.
        Db::exec(QStringLiteral("drop table T_UserManager"));
        click(dlg, "Command1");
        QVERIFY(dlg->result() != QDialog::Accepted);
    };
    w->button(QStringLiteral("CurtButton4"))->click();
    // One Critical message is shown, and afterwards bob still holds only grant 14.
    QCOMPARE(fx.msgs().texts().size(), 1);
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    QCOMPARE(count(QStringLiteral("select count(*) from T_UserPurview where User_ZH = 'bob'")), 1);
    QVERIFY(HasPurview(QStringLiteral("bob"), 14));
    QVERIFY(!HasPurview(QStringLiteral("bob"), 13));
}

TKW_TEST_MAIN(TestAdminUsers)
#include "test_admin_users.moc"
