// The catalogue lists of the administration: functions and permissions, contract kinds,
// departments and the code lists, with their dialogs and in-use tests.
#include "CommandHooks.h"
#include "Db.h"
#include "Fixture.h"
#include "ListGrid.h"
#include "Pub_Common.h"
#include "frmDept.h"
#include "frmFunction.h"
#include "frmMain.h"
#include "frmPactKind.h"
#include "frmPar.h"
#include "test_admin_dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>

namespace {

// Both read the single value Db::scalar returns for the query. count is also used to read plain
// integer columns such as upid, UpID and max(ID), not only count(*).
QString text(const QString& sql, const QVariantList& values = {}) { return Db::scalar(sql, values).toString(); }
int count(const QString& sql, const QVariantList& values = {}) { return Db::scalar(sql, values).toInt(); }

// Signs in as Admin before taking the main window, then opens the list under the given navigation
// key. It clears the recorded messages last, so each test compares only the messages its own
// clicks produce.
frmMain* openView(Fixture& fx, const QString& key)
{
    fx.signIn(QStringLiteral("Admin"));
    frmMain* w = frmMain::instance();
    w->NavigateToNode(key);
    fx.msgs().clear();
    return w;
}

// Collects the text of every column of one grid row. Row 0 is the header, so rowCells(g, 0) yields
// the column titles the lists compare against.
QStringList rowCells(ListGrid* g, int row)
{
    QStringList out;
    for (int c = 0; c < g->cols(); ++c) out << g->textMatrix(row, c);
    return out;
}

// Searches only the data rows, from fixedRows() on, for the row whose column 0 holds the ID in
// decimal, and returns -1 when no row has it. It is needed where fixture entries come first and
// the position of an inserted row is not fixed.
int rowOfId(ListGrid* g, qint64 id)
{
    for (int r = g->fixedRows(); r < g->rows(); ++r)
        if (g->textMatrix(r, 0) == QString::number(id)) return r;
    return -1;
}

// Stores one grant of a permission to an account in T_UserPurview, and lets Db::insertWithNewID
// choose the row ID.
void grant(int purview, const QString& account)
{
    Db::insertWithNewID(QStringLiteral("T_UserPurview"), {QStringLiteral("Purview_ID"), QStringLiteral("User_ZH")}, {purview, account});
}

} // namespace

// Each slot builds its own Fixture and Dialogs, so the database, the main window and the modal
// hook start afresh for every case. Dialogs is declared after Fixture so that it is destroyed
// first and deletes the main window before the fixture sweeps the windows.
class TestAdminCodes : public QObject {
    Q_OBJECT
private slots:
    void lists_data();
    void lists();
    void functionAddAndModify();
    void permissionsOfAFunction();
    void deletedPurviewsGrantNothing();
    void contractKinds();
    void contractKindDelete();
    void departments();
    void departmentDelete();
    void dictionaryEntries();
    void dictionaryInUse_data();
    void dictionaryInUse();
    void editingKeys();
};

// Each row names a navigation key, the expected header, the leading cells of row 1 and the number
// of data rows. When labels is not empty, it also holds Label3 and Label4 joined by a slash. The
// counts rest on the rows lists() inserts plus what the fixture holds. For departments, the one
// inserted row is the only one listed.
void TestAdminCodes::lists_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("firstRow");   // from column 0, without the time
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("labels");         // Label3/Label4 after a list that sets them

    QTest::newRow("functions") << "gnqx" << QStringList({"ID", "序号", "功能名称", "备注", "创建时间"})
                               << QStringList({"1", " 1", "客户管理", "往来客户的新增、修改、删除、打印与导出"}) << 2 << "0/功能名称";
    QTest::newRow("kinds") << "htlb" << QStringList({"ID", "序号", "合同类别", "备注", "创建时间"})
                           << QStringList({"3", " 1", "销售合同", "备注A"}) << 2 << "";
    QTest::newRow("departments") << "bmgl" << QStringList({"ID", "序号", "部门名称", "描述", "备注", "创建时间"})
                                 << QStringList({"2", " 1", "技术部", "研发", "二楼"}) << 1 << "";
    QTest::newRow("currencies") << "hblx" << QStringList({"ID", "序号", "货币类型", "备注", "创建时间"})
                                << QStringList({"21", " 1", "人民币", ""}) << 5 << "4/货币类型";
    QTest::newRow("importance") << "zycd" << QStringList({"ID", "序号", "重要程度", "备注", "创建时间"})
                                << QStringList({"56", " 1", "一般", ""}) << 3 << "37/重要程度";
}

// The same three inserts run for every row of the table, so each view sees the same database and
// only the view that is opened changes.
void TestAdminCodes::lists()
{
    QFETCH(QString, view);
    QFETCH(QStringList, header);
    QFETCH(QStringList, firstRow);
    QFETCH(int, rows);
    QFETCH(QString, labels);

    Fixture fx;
    Dialogs dialogs;
    // Kind 3 gets a fixed time so the htlb case can compare its last column exactly. Month, day
    // and hour appear without a leading zero, while minutes and seconds keep theirs.
    Db::exec(QStringLiteral("insert into T_PactKind (ID, PactKind_Name, PactKindMemo, addtime) values (3, '销售合同', '备注A', ?)"),
             {QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7))});
    Db::exec(QStringLiteral("insert into T_PactKind (ID, PactKind_Name, addtime) values (4, '采购合同', ?)"), {QDateTime::currentDateTime()});
    Db::exec(QStringLiteral("insert into T_dept (ID, mc, Dept_ms, Memo, addtime) values (2, '技术部', '研发', '二楼', ?)"),
             {QDateTime::currentDateTime()});
    frmMain* w = openView(fx, view);
    ListGrid* g = w->VS1;
    QCOMPARE(rowCells(g, 0), header);
    QCOMPARE(g->dataRows(), rows);
    // Compares only as many leading cells as firstRow lists. This leaves out the creation time,
    // which for most rows is the current time.
    QCOMPARE(rowCells(g, 1).mid(0, firstRow.size()), firstRow);
    // The last column, the creation time, must be filled even where its value is not compared.
    QVERIFY(!g->textMatrix(1, g->cols() - 1).isEmpty());
    // Label2 shows the number of data rows, the same number dataRows() gives.
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：%1").arg(rows));
    if (!labels.isEmpty()) QCOMPARE(w->Label3->text() + QLatin1Char('/') + w->Label4->text(), labels);
    if (view == QLatin1String("htlb")) QCOMPARE(g->textMatrix(1, 4), QStringLiteral("2026/3/5 9:05:07"));
}

// Drives the function dialog through an add, a modify and a modify whose row vanished. After each,
// it checks the messages, the grid and T_Purview.
void TestAdminCodes::functionAddAndModify()
{
    Fixture fx;
    Dialogs dialogs;
    frmMain* w = openView(fx, QStringLiteral("gnqx"));
    ListGrid* g = w->VS1;

    // Add: the permission tab is off; a blank name is refused and the dialog stays.
    dialogs.step = [&](QDialog* d) {
        // The Dialogs hook calls this step in place of exec(). The first click, with a name of
        // blanks only, must leave the dialog unaccepted. The second click, with padded texts, must
        // accept it.
        auto* f = qobject_cast<frmFunction*>(d);
        QCOMPARE(f->windowTitle(), QStringLiteral("新增功能"));
        QVERIFY(!f->SSTab1->isTabEnabled(1));
        QCOMPARE(f->SSTab1->tabText(0), QStringLiteral("系统功能"));
        f->Text1->setText(QStringLiteral("   "));
        click(f, "Command1");
        QVERIFY(f->result() != QDialog::Accepted);
        f->Text1->setText(QStringLiteral("  报表  "));
        f->Text2->setPlainText(QStringLiteral(" 打印 "));
        click(f, "Command1");
        QCOMPARE(f->result(), int(QDialog::Accepted));
    };
    // Both the refusal and the success reach the message recorder, in that order, from one opening
    // of the dialog.
    w->button(QStringLiteral("CurtButton11"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"功能名称不能为空。", "新增成功。"}));
    QCOMPARE(g->dataRows(), 3);
    // The new function is appended as row 3 with sequence number 3 and the trimmed name and note.
    // Unlike loaded rows, its sequence cell has no leading blank.
    QCOMPARE(rowCells(g, 3).mid(1, 3), QStringList({"3", "报表", "打印"}));
    const qint64 id = g->textMatrix(3, 0).toLongLong();
    QCOMPARE(text(QStringLiteral("select mc from T_Purview where ID = ?"), {id}), QStringLiteral("报表"));
    // The new function reads back with upid 0. Permissions added under a function carry that
    // function's ID as upid, as permissionsOfAFunction checks.
    QCOMPARE(count(QStringLiteral("select upid from T_Purview where ID = ?"), {id}), 0);
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：3"));

    // Modify through a double click: trimmed texts stored, the row rewritten in place.
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        auto* f = qobject_cast<frmFunction*>(d);
        QCOMPARE(f->windowTitle(), QStringLiteral("修改功能"));
        QCOMPARE(f->SaveID->text(), QStringLiteral("1"));
        QCOMPARE(f->Text1->text(), QStringLiteral("客户管理"));
        f->Text1->setText(QStringLiteral(" 客户 "));
        click(f, "Command1");
    };
    // Row 1 holds function ID 1. The double click opens the same dialog in modify mode, with
    // SaveID carrying that ID.
    g->setRow(1);
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList{"修改成功。"});
    QCOMPARE(g->textMatrix(1, 2), QStringLiteral("客户"));
    // The row is rewritten in place: the name cell changes while the padded sequence number stays.
    QCOMPARE(g->textMatrix(1, 1), QStringLiteral(" 1"));
    QCOMPARE(text(QStringLiteral("select mc from T_Purview where ID = 1")), QStringLiteral("客户"));

    // A function gone meanwhile is not written back.
    fx.msgs().clear();
    // Deletes function 2 while its dialog is open, so the save finds no row. The dialog must stay
    // unaccepted, and the row must not be written back to the table.
    dialogs.step = [&](QDialog* d) {
        Db::exec(QStringLiteral("delete from T_Purview where ID = 2"));
        click(d, "Command1");
        QVERIFY(d->result() != QDialog::Accepted);
    };
    g->setRow(2);
    w->button(QStringLiteral("CurtButton12"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"没有找到数据。"});
    QCOMPARE(count(QStringLiteral("select count(*) from T_Purview where ID = 2")), 0);
}

// Opens function 1 by double click and works its permission grid by adding, modifying and
// deleting. Each result is checked in the grid during the step and in T_Purview afterwards.
void TestAdminCodes::permissionsOfAFunction()
{
    Fixture fx;
    Dialogs dialogs;
    frmMain* w = openView(fx, QStringLiteral("gnqx"));
    w->VS1->setRow(1);   // 客户管理: permissions 14 to 18

    qint64 added = 0;
    // Nested frmSysQx dialogs pass through the same hook as the function dialog, so one step tells
    // them apart. The add form carries the bare caption as its title; any other title is the
    // modify form for the selected permission.
    dialogs.step = [&](QDialog* d) {
        if (auto* q = qobject_cast<frmSysQx*>(d)) {
            if (q->windowTitle() == QStringLiteral("权限")) {
                q->Text1->setText(QStringLiteral(" 导入客户 "));
                q->Text2->setPlainText(QStringLiteral("从Excel导入"));
            } else {
                QCOMPARE(q->Text1->text(), QStringLiteral("修改客户"));
                q->Text1->setText(QStringLiteral("编辑客户"));
            }
            click(q, "Command1");
            return;
        }
        auto* f = qobject_cast<frmFunction*>(d);
        ListGrid* p = f->VS1;
        QCOMPARE(rowCells(p, 0), QStringList({"ID", "权限ID号", "权限名称", "备注"}));
        QCOMPARE(p->dataRows(), 5);
        QCOMPARE(rowCells(p, 1).mid(0, 3), QStringList({"14", " 14", "新增客户"}));
        // Command3 adds a permission through a nested dialog. The new row 6 shows the new ID in
        // both of its first two columns, along with the trimmed name.
        click(f, "Command3");
        QCOMPARE(p->dataRows(), 6);
        added = p->textMatrix(6, 0).toLongLong();
        QCOMPARE(rowCells(p, 6), QStringList({QString::number(added), QString::number(added), "导入客户", "从Excel导入"}));
        // Row 2 is permission 15. Command5 modifies it through the nested dialog, and the grid
        // cell follows the change.
        p->setRow(2);
        click(f, "Command5");
        QCOMPARE(p->textMatrix(2, 2), QStringLiteral("编辑客户"));
        // Delete: No keeps it, Yes removes it and marks the row.
        p->setRow(3);
        fx.msgs().answer(Msg::No);
        click(f, "Command4");
        QCOMPARE(p->textMatrix(3, 0), QStringLiteral("16"));
        click(f, "Command4");
        QCOMPARE(rowCells(p, 3), QStringList({"", "已删除", "已删除", "已删除"}));
        // Command5 on a marked row asks for a selection instead of opening a dialog, which gives
        // the last expected message. Command2 then closes the function dialog.
        click(f, "Command5");
        click(f, "Command2");
    };
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList({"新增成功。", "修改成功。", "确定删除已选择的记录吗？", "确定删除已选择的记录吗？",
                                             "请选择要修改的记录。"}));
    // The added permission is stored under function 1 with upid 1 and its name trimmed. The
    // modified permission 15 keeps upid 1.
    QCOMPARE(count(QStringLiteral("select upid from T_Purview where ID = ?"), {added}), 1);
    QCOMPARE(text(QStringLiteral("select mc from T_Purview where ID = ?"), {added}), QStringLiteral("导入客户"));
    QCOMPARE(text(QStringLiteral("select mc from T_Purview where ID = 15")), QStringLiteral("编辑客户"));
    QCOMPARE(count(QStringLiteral("select upid from T_Purview where ID = 15")), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from T_Purview where ID = 16")), 0);
}

// Deleting a function must also delete its permissions and every grant of them. Permissions added
// later must not inherit any grant.
void TestAdminCodes::deletedPurviewsGrantNothing()
{
    Fixture fx;
    Dialogs dialogs;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    // bob starts with four grants. Only those of the deleted function may disappear, which leaves
    // 14 and 15 for the final count of 2.
    for (int p : {13, 14, 15, 19}) grant(p, QStringLiteral("bob"));
    frmMain* w = openView(fx, QStringLiteral("gnqx"));
    ListGrid* g = w->VS1;

    // The function 合同管理 goes with its permissions 13 and 19 and their grants.
    g->setRow(2);
    fx.msgs().answer(Msg::No);
    w->button(QStringLiteral("CurtButton13"))->click();
    // The first delete is answered No, and grant 19 survives it. The second click is not refused
    // and deletes.
    QVERIFY(HasPurview(QStringLiteral("bob"), 19));
    w->button(QStringLiteral("CurtButton13"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"确定删除已选择的记录吗？", "确定删除已选择的记录吗？"}));
    // Both delete questions use the YesNo style.
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::YesNo));
    QCOMPARE(rowCells(g, 2), QStringList({"", "已删除", "已删除", "已删除", "已删除"}));
    QCOMPARE(count(QStringLiteral("select count(*) from T_Purview where ID in (2, 13, 19)")), 0);
    QVERIFY(!HasPurview(QStringLiteral("bob"), 13));
    QVERIFY(HasPurview(QStringLiteral("bob"), 14));

    // A new permission that takes a freed ID is granted to nobody.
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        if (auto* q = qobject_cast<frmSysQx*>(d)) {
            q->Text1->setText(QStringLiteral("新权限"));
            click(q, "Command1");
            return;
        }
        auto* f = qobject_cast<frmFunction*>(d);
        f->VS1->setRow(f->VS1->rows() - 1);   // 18, the largest ID left
        click(f, "Command4");
        click(f, "Command3");
        click(f, "Command3");
    };
    g->setRow(1);
    w->VS1_DblClick();
    // After 18 is deleted and two permissions are added, the highest ID is 19. bob holds a grant
    // on neither new permission and keeps only 14 and 15.
    QCOMPARE(count(QStringLiteral("select max(ID) from T_Purview")), 19);
    QVERIFY(!HasPurview(QStringLiteral("bob"), 18));
    QVERIFY(!HasPurview(QStringLiteral("bob"), 19));
    QCOMPARE(count(QStringLiteral("select count(*) from T_UserPurview where User_ZH = 'bob'")), 2);

    // Selection test: the marked row asks again.
    fx.msgs().clear();
    // Row 2 is still shown as deleted, and both delete and modify treat it as no selection.
    g->setRow(2);
    w->button(QStringLiteral("CurtButton13"))->click();
    w->button(QStringLiteral("CurtButton12"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"请选择要删除的记录。", "请选择要修改的记录。"}));
}

// Works the contract-kind dialog through add and modify. It covers the case-blind duplicate test,
// the comma and quote conversion on modify, and a kind deleted while its dialog is open.
void TestAdminCodes::contractKinds()
{
    Fixture fx;
    Dialogs dialogs;
    fx.addPactKind(3, QStringLiteral("销售合同"));
    fx.addPactKind(4, QStringLiteral("Purchase"));
    frmMain* w = openView(fx, QStringLiteral("htlb"));
    ListGrid* g = w->VS1;

    // Add: empty and taken names (case aside) leave it open; the row is appended untrimmed of nothing.
    dialogs.step = [&](QDialog* d) {
        auto* k = qobject_cast<frmPactKind*>(d);
        QCOMPARE(k->windowTitle(), QStringLiteral("新增合同类别"));
        QCOMPARE(k->SSTab1->tabText(0), QStringLiteral("常规"));
        // The first click has an empty name. The second has a padded, differently cased copy of an
        // existing name and is refused as a duplicate.
        click(k, "Command1");
        k->Text1->setText(QStringLiteral(" purchase "));
        click(k, "Command1");
        QVERIFY(k->result() != QDialog::Accepted);
        k->Text1->setText(QStringLiteral(" 服务,维护 "));
        k->Text2->setPlainText(QStringLiteral(" 年度 "));
        click(k, "Command1");
        QCOMPARE(k->result(), int(QDialog::Accepted));
    };
    w->button(QStringLiteral("CurtButton16"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"合同类别名称不能为空。", "合同类别名称不能重复。"}));
    // On add, the ASCII comma is stored as typed and only the surrounding blanks are removed.
    QCOMPARE(text(QStringLiteral("select PactKind_Name from T_PactKind where ID = 5")), QStringLiteral("服务,维护"));
    QCOMPARE(rowCells(g, 3).mid(0, 4), QStringList({"5", "3", "服务,维护", "年度"}));
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：2"));
    // Added kinds are granted to nobody.
    QCOMPARE(count(QStringLiteral("select count(*) from T_PactKindUser where PactKind_ID = 5")), 0);

    // Modify: its own name is accepted, a comma is stored full-width, the grid shows the typed text.
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        auto* k = qobject_cast<frmPactKind*>(d);
        QCOMPARE(k->windowTitle(), QStringLiteral("修改合同类别"));
        QCOMPARE(k->SaveID->text(), QStringLiteral("3"));
        k->Text1->setText(QStringLiteral("销售合同,国内 "));
        k->Text2->setPlainText(QStringLiteral("it's"));
        click(k, "Command1");
    };
    g->setRow(1);
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList{"修改成功！"});
    QCOMPARE(text(QStringLiteral("select PactKind_Name from T_PactKind where ID = 3")), QStringLiteral("销售合同，国内"));
    // The memo is converted in the same way: the typed apostrophe is stored as a left single
    // quotation mark.
    QCOMPARE(text(QStringLiteral("select PactKindMemo from T_PactKind where ID = 3")), QStringLiteral("it‘s"));
    QCOMPARE(g->textMatrix(1, 2), QStringLiteral("销售合同,国内 "));

    // Another kind's name closes the dialog without saving.
    fx.msgs().clear();
    // Still on kind 3, a name that differs from kind 4's only in case is refused. Unlike the
    // refusal on add, this closes the dialog rather than leaving it open.
    dialogs.step = [&](QDialog* d) {
        auto* k = qobject_cast<frmPactKind*>(d);
        k->Text1->setText(QStringLiteral("PURCHASE"));
        click(k, "Command1");
        QVERIFY(k->isHidden());
    };
    w->button(QStringLiteral("CurtButton17"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"合同类别名称不能重复。"});
    QCOMPARE(text(QStringLiteral("select PactKind_Name from T_PactKind where ID = 3")), QStringLiteral("销售合同，国内"));
    // The name is compared as it would be stored: its comma becomes the other kind's "，".
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        qobject_cast<frmPactKind*>(d)->Text1->setText(QStringLiteral("销售合同,国内"));
        click(d, "Command1");
    };
    // Row 2 is kind 4, opened here with the modify button rather than by a double click.
    g->setRow(2);
    w->button(QStringLiteral("CurtButton17"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"合同类别名称不能重复。"});
    QCOMPARE(count(QStringLiteral("select count(*) from T_PactKind where PactKind_Name = ?"), {QStringLiteral("销售合同，国内")}), 1);

    // A kind deleted meanwhile is not reported as saved, and neither the list nor the table gains it.
    fx.msgs().clear();
    // Kept to show that the grid row is left untouched when the save finds no row.
    const QStringList before = rowCells(g, 2);
    dialogs.step = [&](QDialog* d) {
        auto* k = qobject_cast<frmPactKind*>(d);
        Db::exec(QStringLiteral("delete from T_PactKind where ID = 4"));
        k->Text1->setText(QStringLiteral("采购"));
        click(k, "Command1");
        QVERIFY(k->result() != QDialog::Accepted);
    };
    g->setRow(2);
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList{"未找到数据。"});
    QCOMPARE(rowCells(g, 2), before);
    QCOMPARE(count(QStringLiteral("select count(*) from T_PactKind where PactKind_Name = ?"), {QStringLiteral("采购")}), 0);
}

// Delete always asks first, and is then refused while T_Pact holds a contract of that kind. A kind
// with a grant is deleted together with its T_PactKindUser rows.
void TestAdminCodes::contractKindDelete()
{
    Fixture fx;
    Dialogs dialogs;
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    fx.addPactKind(3, QStringLiteral("销售合同"));
    fx.addPactKind(4, QStringLiteral("采购合同"));
    fx.grantPactKind(4, QStringLiteral("bob"));
    Db::exec(QStringLiteral("insert into T_Pact (ID, Pact_Name, Pact_Kind) values (1, 'p', 3)"));
    frmMain* w = openView(fx, QStringLiteral("htlb"));
    ListGrid* g = w->VS1;

    // Asked first, refused afterwards while a contract is filed under the kind.
    g->setRow(1);
    w->button(QStringLiteral("CurtButton18"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"确定删除已选择的记录吗？", "必须去除该合同类别里的合同，才能进行该合同类别的删除操作。"}));
    QCOMPARE(count(QStringLiteral("select count(*) from T_PactKind where ID = 3")), 1);

    // A kind someone holds goes with its grants; a later kind on its ID is nobody's.
    fx.msgs().clear();
    g->setRow(2);
    w->button(QStringLiteral("CurtButton18"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"确定删除已选择的记录吗？"});
    QCOMPARE(rowCells(g, 2), QStringList({"", "已删除", "已删除", "已删除", "已删除"}));
    QCOMPARE(count(QStringLiteral("select count(*) from T_PactKindUser")), 0);
    dialogs.step = [&](QDialog* d) {
        qobject_cast<frmPactKind*>(d)->Text1->setText(QStringLiteral("新类别"));
        click(d, "Command1");
    };
    // The next kind added gets ID 4 again, as the select by ID shows, and no grant of the old kind
    // 4 applies to it.
    w->button(QStringLiteral("CurtButton16"))->click();
    QCOMPARE(text(QStringLiteral("select PactKind_Name from T_PactKind where ID = 4")), QStringLiteral("新类别"));
    QCOMPARE(count(QStringLiteral("select count(*) from T_PactKindUser where PactKind_ID = 4")), 0);
}

// Works the department dialog. It covers the trimmed duplicate test and the reserved name on add,
// exact storing on modify, and a department deleted while its dialog is open.
void TestAdminCodes::departments()
{
    Fixture fx;
    Dialogs dialogs;
    // Two departments are inserted, and the list counts just these two.
    Db::exec(QStringLiteral("insert into T_dept (ID, mc, addtime) values (2, '技术部', ?)"), {QDateTime::currentDateTime()});
    Db::exec(QStringLiteral("insert into T_dept (ID, mc, addtime) values (3, '销售部', ?)"), {QDateTime::currentDateTime()});
    frmMain* w = openView(fx, QStringLiteral("bmgl"));
    ListGrid* g = w->VS1;
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：2"));

    // Add: trimmed, so a name with blanks around another's is taken; the reserved one too.
    dialogs.step = [&](QDialog* d) {
        auto* f = qobject_cast<frmDept*>(d);
        QCOMPARE(f->windowTitle(), QStringLiteral("新增部门"));
        // In add mode, SaveID holds the literal text SaveID rather than an ID.
        QCOMPARE(f->SaveID->text(), QStringLiteral("SaveID"));
        click(f, "Command1");
        f->Text1->setText(QStringLiteral(" 技术部 "));
        click(f, "Command1");
        f->Text1->setText(QStringLiteral("管理员"));
        click(f, "Command1");
        f->Text1->setText(QStringLiteral(" 财务部 "));
        f->Text3->setPlainText(QStringLiteral(" 账务 "));
        f->Text2->setPlainText(QStringLiteral("三楼"));
        click(f, "Command1");
    };
    w->button(QStringLiteral("CurtButton21"))->click();
    // Four clicks in one opening give four messages: empty, duplicate after trimming, the reserved
    // name, and then success.
    QCOMPARE(fx.msgs().texts(), QStringList({"部门名称不能为空。", "部门名称不能重复。", "部门名称不能重复。", "新增成功。"}));
    // The new department takes ID 4 and sequence 3. Its name and description are trimmed, and the
    // note is kept as typed.
    QCOMPARE(rowCells(g, 3).mid(0, 5), QStringList({"4", "3", "财务部", "账务", "三楼"}));
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：3"));

    // Modify: its own name accepted, stored as typed; another's refused and the dialog stays.
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        auto* f = qobject_cast<frmDept*>(d);
        QCOMPARE(f->windowTitle(), QStringLiteral("修改部门"));
        QCOMPARE(f->Text1->text(), QStringLiteral("技术部"));
        f->Text1->setText(QStringLiteral("销售部"));
        click(f, "Command1");
        QVERIFY(f->result() != QDialog::Accepted);
        f->Text1->setText(QStringLiteral(" 技术部 "));
        click(f, "Command1");
    };
    g->setRow(1);
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts(), QStringList({"部门名称不能重复。", "修改成功。"}));
    QCOMPARE(text(QStringLiteral("select mc from T_dept where ID = 2")), QStringLiteral(" 技术部 "));
    QCOMPARE(g->textMatrix(1, 2), QStringLiteral(" 技术部 "));

    // Gone meanwhile: refused, the dialog stays.
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        Db::exec(QStringLiteral("delete from T_dept where ID = 3"));
        click(d, "Command1");
        QVERIFY(d->result() != QDialog::Accepted);
    };
    g->setRow(2);
    w->button(QStringLiteral("CurtButton22"))->click();
    // This not-found message has no full stop, unlike the contract-kind one, so it is compared
    // exactly.
    QCOMPARE(fx.msgs().texts(), QStringList{"未找到数据"});
}

// bob is placed in department 2, so deleting it is refused before any question. Department 3 is
// asked about first.
void TestAdminCodes::departmentDelete()
{
    Fixture fx;
    Dialogs dialogs;
    Db::exec(QStringLiteral("insert into T_dept (ID, mc, addtime) values (2, '技术部', ?)"), {QDateTime::currentDateTime()});
    Db::exec(QStringLiteral("insert into T_dept (ID, mc, addtime) values (3, '销售部', ?)"), {QDateTime::currentDateTime()});
    fx.addUser(QStringLiteral("bob"), QStringLiteral("pw"), false, 1, 2);
    frmMain* w = openView(fx, QStringLiteral("bmgl"));
    ListGrid* g = w->VS1;

    // Tested before the question.
    g->setRow(1);
    w->button(QStringLiteral("CurtButton23"))->click();
    g->setRow(2);
    fx.msgs().answer(Msg::No);
    w->button(QStringLiteral("CurtButton23"))->click();
    // Three rows remain after the No: the two inserted departments plus one the list never shows.
    QCOMPARE(count(QStringLiteral("select count(*) from T_dept")), 3);
    w->button(QStringLiteral("CurtButton23"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"必须先删除此部门下的用户才可以删除此部门！", "确定删除已选择的记录吗？",
                                             "确定删除已选择的记录吗？"}));
    QCOMPARE(count(QStringLiteral("select count(*) from T_dept where ID = 3")), 0);
    // The Yes deletes department 3. Its row blanks the ID cell and marks the other five columns.
    QCOMPARE(rowCells(g, 2), QStringList({"", "已删除", "已删除", "已删除", "已删除", "已删除"}));
}

// Works the dictionary-entry dialog for the khlx group. Add keeps blanks in the stored name,
// modify trims them, and an entry deleted while open closes the dialog.
void TestAdminCodes::dictionaryEntries()
{
    Fixture fx;
    Dialogs dialogs;
    frmMain* w = openView(fx, QStringLiteral("khlx"));
    ListGrid* g = w->VS1;
    // rows counts the header too. So it is both the index the appended row will take and the
    // data-row count afterwards.
    const int rows = g->rows();

    // Add: the group's caption names the field; blanks around the name are stored.
    dialogs.step = [&](QDialog* d) {
        auto* p = qobject_cast<frmPar*>(d);
        QCOMPARE(p->windowTitle(), QStringLiteral("参数"));
        QCOMPARE(p->Label1->text(), QStringLiteral("客户类型"));
        // Label3 carries the group, 2, which the new entry gets as its UpID.
        QCOMPARE(p->Label3->text(), QStringLiteral("2"));
        p->Text1->setText(QStringLiteral("  "));
        click(p, "Command1");
        QVERIFY(p->result() != QDialog::Accepted);
        p->Text1->setText(QStringLiteral(" 企业客户 "));
        p->Text2->setPlainText(QStringLiteral(" 同名 "));
        click(p, "Command1");
    };
    w->button(QStringLiteral("CurtButton6"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"客户类型不能为空。", "新增成功。"}));
    const qint64 id = g->textMatrix(rows, 0).toLongLong();
    // The grid shows the name and note trimmed, although the stored name keeps its blanks.
    QCOMPARE(rowCells(g, rows).mid(1, 3), QStringList({QString::number(rows), "企业客户", "同名"}));
    QCOMPARE(text(QStringLiteral("select mc from T_DataDictionary where ID = ?"), {id}), QStringLiteral(" 企业客户 "));
    QCOMPARE(count(QStringLiteral("select UpID from T_DataDictionary where ID = ?"), {id}), 2);
    QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：%1").arg(rows));

    // Modify: trimmed; a vanished entry says so and closes.
    fx.msgs().clear();
    dialogs.step = [&](QDialog* d) {
        auto* p = qobject_cast<frmPar*>(d);
        QCOMPARE(p->windowTitle(), QStringLiteral("修改参数"));
        // In modify mode, Label4 carries the entry's ID.
        QCOMPARE(p->Label4->text(), QString::number(id));
        QCOMPARE(p->Text1->text(), QStringLiteral("企业客户"));
        p->Text1->setText(QStringLiteral(" 大客户 "));
        click(p, "Command1");
    };
    g->setRow(rows);
    w->VS1_DblClick();
    QCOMPARE(text(QStringLiteral("select mc from T_DataDictionary where ID = ?"), {id}), QStringLiteral("大客户"));
    QCOMPARE(g->textMatrix(rows, 2), QStringLiteral("大客户"));
    // Deletes the entry during the second modify. The dialog must close, and the messages hold the
    // earlier success followed by this not-found one.
    dialogs.step = [&](QDialog* d) {
        Db::exec(QStringLiteral("delete from T_DataDictionary where ID = ?"), {id});
        click(d, "Command1");
        QVERIFY(d->isHidden());
    };
    w->button(QStringLiteral("CurtButton7"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"参数修改成功。", "未找到数据。"}));
}

// Pairs each dictionary view and its group (UpID) with a table column that stores entry IDs. The
// settlement views appear twice because two tables refer to their entries.
void TestAdminCodes::dictionaryInUse_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");

    QTest::newRow("customer kind") << "khlx" << 2 << "T_Customer" << "Customer_Kind";
    QTest::newRow("payment method") << "fkfs" << 3 << "T_Pact" << "Pact_FKFS";
    QTest::newRow("currency") << "hblx" << 4 << "T_Pact" << "Pact_HBLX";
    QTest::newRow("audit flag") << "shbz" << 5 << "T_Pact" << "Pact_SH";
    QTest::newRow("contract status") << "htzt" << 6 << "T_Pact" << "Pact_Statu";
    QTest::newRow("change type") << "bglx" << 24 << "T_PactVary" << "PactVary_Kind";
    QTest::newRow("settlement method, fact") << "jsfs" << 25 << "T_PactBalanceFact" << "Balance_Style";
    QTest::newRow("settlement method, plan") << "jsfs" << 25 << "T_PactBalancePlan" << "Balance_Style";
    QTest::newRow("settlement nature, fact") << "jsxz" << 26 << "T_PactBalanceFact" << "Balance_Kind";
    QTest::newRow("settlement nature, plan") << "jsxz" << 26 << "T_PactBalancePlan" << "Balance_Kind";
    QTest::newRow("contact way") << "jlfs" << 32 << "T_CustomerJL" << "JLStyle";
    QTest::newRow("importance") << "zycd" << 37 << "T_CustomerJL" << "JLZYD";
}

// An entry that a row of its column refers to cannot be deleted and gets a Critical message. An
// entry no row refers to is asked about and then deleted.
void TestAdminCodes::dictionaryInUse()
{
    QFETCH(QString, view);
    QFETCH(int, group);
    QFETCH(QString, table);
    QFETCH(QString, column);

    Fixture fx;
    Dialogs dialogs;
    // IDs past the 16-bit range, and one that only agrees with the used one in its low 16 bits.
    const qint64 used = 40000, free = 40000 + 65536;
    // used is 40000 and free is 105536. Subtracting 65536 from free gives 40000, so both share
    // their low 16 bits, and only a comparison of the whole ID tells them apart.
    for (qint64 id : {used, free})
        Db::exec(QStringLiteral("insert into T_DataDictionary (ID, UpID, mc, addtime) values (?, ?, 'x', ?)"),
                 {id, group, QDateTime::currentDateTime()});
    // Only used is written into the referring table's column.
    Db::exec(QStringLiteral("insert into %1 (ID, %2) values (1, ?)").arg(table, column), {used});
    frmMain* w = openView(fx, view);
    ListGrid* g = w->VS1;

    // rowOfId is needed because the group's fixture entries are listed first.
    g->setRow(rowOfId(g, used));
    w->button(QStringLiteral("CurtButton8"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{"此记录已被引用，不允许删除。"});
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    QCOMPARE(count(QStringLiteral("select count(*) from T_DataDictionary where ID = ?"), {used}), 1);

    fx.msgs().clear();
    const int row = rowOfId(g, free);
    g->setRow(row);
    w->button(QStringLiteral("CurtButton8"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList({"确定删除已选择的记录吗？", "删除成功。"}));
    QCOMPARE(count(QStringLiteral("select count(*) from T_DataDictionary where ID = ?"), {free}), 0);
    QCOMPARE(rowCells(g, row), QStringList({"", "已删除", "已删除", "已删除", "已删除"}));
}

// Runs frmPar outside the Dialogs hook, shown and activated directly so the key clicks reach its
// boxes. Label1 and Label3 are set as an add for group 2 would set them.
void TestAdminCodes::editingKeys()
{
    Fixture fx;
    frmPar p;
    p.Label1->setText(QStringLiteral("客户类型"));
    p.Label3->setText(QStringLiteral("2"));
    p.show();
    QApplication::setActiveWindow(&p);
    p.Text1->setFocus();
    // ' and | are swallowed; Enter moves on to the next field, and presses a focused button.
    QTest::keyClicks(p.Text1, QStringLiteral("a'b|c"));
    QCOMPARE(p.Text1->text(), QStringLiteral("abc"));
    QTest::keyClick(p.Text1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.Text2));
    QTest::keyClicks(p.Text2, QStringLiteral("x|y'"));
    QCOMPARE(p.Text2->toPlainText(), QStringLiteral("xy"));
    QTest::keyClick(p.Text2, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.Command1));
    // setPlainText with 150 characters still leaves only 100, so the limit also holds for text
    // that is not typed.
    p.Text2->setPlainText(QString(150, QLatin1Char('m')));
    QCOMPARE(p.Text2->toPlainText().size(), 100);
    // Return on the focused Command1 saves, and the success message is the only one recorded.
    QTest::keyClick(p.Command1, Qt::Key_Return);
    QCOMPARE(fx.msgs().texts(), QStringList{"新增成功。"});
}

TKW_TEST_MAIN(TestAdminCodes)
#include "test_admin_codes.moc"
