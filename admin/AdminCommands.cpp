/*
 * Runs the administration commands of the main window's list grid: adding, editing and deleting
 * users, functions, contract kinds, departments and dictionary entries, plus the user freeze,
 * hand-over and rights commands and two command-bar dialogs. Each row command first calls
 * selectedRow, then reads the record ID from grid column 0 (and, for users, the account from
 * column 3). It then asks for confirmation, calls AdminStore, and marks the row deleted only after
 * the store call has gone through. Add and edit commands fill a dialog, some of its fields from
 * the selected grid row, and pass it the grid and row through show before running it modally.
 */
#include "AdminCommands.h"
#include "AdminStore.h"
#include "CommandHooks.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "RunCommand.h"
#include "frmDept.h"
#include "frmFileCopy.h"
#include "frmFunction.h"
#include "frmMain.h"
#include "frmMdyPwd.h"
#include "frmPactKind.h"
#include "frmPactZP.h"
#include "frmPar.h"
#include "frmPurViewStep.h"
#include "frmSysUserManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace AdminCommands {

namespace {

// Every command works on whatever list the main window's VS1 grid shows at the moment it runs.
frmMain* mainWindow() { return frmMain::instance(); }
ListGrid* grid() { return mainWindow()->VS1; }

// The row commands' selection test: nothing on an empty list, the refusal on the header
// row or a deleted row. The current row, or -1 when the command stops.
int selectedRow(const QString& refusal)
{
    ListGrid* g = grid();
    // An empty list, or no grid, ends the command with no message; only a missing selection gets
    // the refusal.
    if (!g || g->dataRows() < 1) return -1;
    if (!HasGridSelection(g)) {
        Msg::box(refusal, Msg::Critical, AppTitle, mainWindow());
        return -1;
    }
    return g->row();
}

const QString DeleteRefusal = QStringLiteral("请选择要删除的记录。");

// True only for a Yes answer; any other answer counts as no.
bool confirmDelete()
{
    return Msg::box(QStringLiteral("确定删除已选择的记录吗？"), Msg::YesNo, AppTitle, mainWindow()) == Msg::Yes;
}

void refuse(const QString& text) { Msg::box(text, Msg::Critical, AppTitle, mainWindow()); }

// The dialog type must expose public grid and gridRow members; adds pass row -1, edits the row the
// dialog was filled from.
template <typename Dialog>
void show(Dialog& dialog, int row)
{
    dialog.grid = grid();
    dialog.gridRow = row;
    CommandHooks::execModal(&dialog);
}

// Shows the refusal of a user delete; false when there is none.
bool refusedDelete(AdminStore::DeleteRefusal why)
{
    // Each real refusal shows its own message; None is the one case that returns false and lets
    // the delete go on.
    switch (why) {
    case AdminStore::DeleteRefusal::Admin: refuse(QStringLiteral("系统初始用户(Admin)不允许删除。")); return true;
    case AdminStore::DeleteRefusal::OwnsContracts:
        refuse(QStringLiteral("必须先删除此用户建立的合同信息后才可删除此帐户（或进行业务指派）。"));
        return true;
    case AdminStore::DeleteRefusal::OwnsCustomers:
        refuse(QStringLiteral("必须先删除此用户建立的客户信息后才可删除此帐户（或进行业务指派）。"));
        return true;
    case AdminStore::DeleteRefusal::None: break;
    }
    return false;
}

} // namespace

// ------------------------------------------------------------------ users

void addUser()
{
    frmSysUserManager dialog(mainWindow());
    dialog.setWindowTitle(QStringLiteral("新增用户"));
    dialog.fillDepartments(false, 0);
    show(dialog, -1);
}

void editUser(const QString& id, int row)
{
    frmSysUserManager dialog(mainWindow());
    // The ID text comes from the caller; idValue turns text that is not a number into 0, which
    // loadAccount then receives as it is.
    dialog.loadAccount(AdminStore::idValue(id));
    show(dialog, row);
}

void deleteUser()
{
    const int row = selectedRow(DeleteRefusal);
    if (row < 0) return;
    const qint64 id = AdminStore::idValue(grid()->textMatrix(row, 0));
    // The stored account, should the list be older than a change of it.
    QString account = AdminStore::accountOf(id);
    // When the stored row is gone, accountOf gives an empty text, so the account falls back to the
    // list's column 3 for the refusal tests.
    if (account.isEmpty()) account = grid()->textMatrix(row, 3);
    // Refusals are tested before the question, so a refused delete is never asked about.
    if (refusedDelete(AdminStore::userDeleteRefusal(account))) return;
    if (Msg::box(QStringLiteral("确定删除此用户吗？"), Msg::YesNo | Msg::Question, AppTitle, mainWindow()) != Msg::Yes) return;
    // While the question was open the account may have gained contracts or customers.
    if (refusedDelete(AdminStore::deleteUser(id, account))) return;
    // Reached only when AdminStore::deleteUser reported None, meaning the rows were removed and
    // committed.
    MarkRowDeleted(grid(), row, 6);
}

void freezeUser()
{
    const int row = selectedRow(QStringLiteral("请选择要操作的记录。"));
    if (row < 0) return;
    // The built-in account is recognised from the list's account text, without regard to case.
    if (AdminStore::isAdmin(grid()->textMatrix(row, 3))) return refuse(QStringLiteral("系统初始用户(Admin)不允许冻结。"));
    const qint64 id = AdminStore::idValue(grid()->textMatrix(row, 0));
    // A never-switched account reads as false, so it is offered unfreezing. Example: isuse null
    // gives on = false, the "unfreeze" question, then setUserActive(id, true) and strike-out
    // cleared.
    const std::optional<bool> on = AdminStore::userSwitchedOn(id);
    if (!on) return refuse(QStringLiteral("未找到数据。"));
    const QString question = *on ? QStringLiteral("确定冻结吗？") : QStringLiteral("确定解冻吗？");
    if (Msg::box(question, Msg::YesNo, AppTitle, mainWindow()) != Msg::Yes) return;
    AdminStore::setUserActive(id, !*on);
    // Column 0 is left alone; freezing strikes out columns 1 to the last, and unfreezing clears
    // them, the same span FillUserGrid strikes for frozen rows.
    for (int c = 1; c < grid()->cols(); ++c) grid()->setCellStrikeOut(row, c, *on);
}

void handOver()
{
    const int row = selectedRow(QStringLiteral("请选择要业务指派的用户。"));
    if (row < 0) return;
    // The hand-over dialog gets the account text from column 3, not the ID.
    frmPactZP dialog(grid()->textMatrix(row, 3), mainWindow());
    CommandHooks::execModal(&dialog);
}

void rightsOfUser()
{
    const int row = selectedRow(QStringLiteral("请选择要设置权限的用户。"));
    if (row < 0) return;
    frmPurViewStep dialog(grid()->textMatrix(row, 3), mainWindow());
    CommandHooks::execModal(&dialog);
}

// ------------------------------------------------------------------ functions and permissions

void addFunction()
{
    frmFunction dialog(mainWindow());
    dialog.SSTab1->setTabEnabled(1, false);
    dialog.setWindowTitle(QStringLiteral("新增功能"));
    show(dialog, -1);
}

void editFunction(const QString& id, int row)
{
    frmFunction dialog(mainWindow());
    // The edit fields are copied from the list's columns 2 and 3, not re-read from the store; only
    // the permissions are loaded by ID.
    dialog.SaveID->setText(id);
    dialog.Text1->setText(grid()->textMatrix(row, 2));
    dialog.Text2->setPlainText(grid()->textMatrix(row, 3));
    dialog.loadPermissions(AdminStore::idValue(id));
    dialog.setWindowTitle(QStringLiteral("修改功能"));
    show(dialog, row);
}

void deleteFunction()
{
    const int row = selectedRow(DeleteRefusal);
    // Confirmation comes before anything else; a refused question leaves the row untouched.
    if (row < 0 || !confirmDelete()) return;
    AdminStore::deleteFunction(AdminStore::idValue(grid()->textMatrix(row, 0)));
    MarkRowDeleted(grid(), row, 4);
}

// ------------------------------------------------------------------ contract kinds

void addKind()
{
    frmPactKind dialog(mainWindow());
    dialog.setWindowTitle(QStringLiteral("新增合同类别"));
    show(dialog, -1);
}

void editKind(const QString& id, int row)
{
    frmPactKind dialog(mainWindow());
    dialog.SaveID->setText(id);
    dialog.Text1->setText(grid()->textMatrix(row, 2));
    dialog.Text2->setPlainText(grid()->textMatrix(row, 3));
    dialog.setWindowTitle(QStringLiteral("修改合同类别"));
    show(dialog, row);
}

void deleteKind()
{
    const int row = selectedRow(DeleteRefusal);
    if (row < 0 || !confirmDelete()) return;
    const qint64 id = AdminStore::idValue(grid()->textMatrix(row, 0));
    // Here the in-use test follows the question, so a user may answer yes and still be refused.
    if (AdminStore::kindInUse(id))
        return refuse(QStringLiteral("必须去除该合同类别里的合同，才能进行该合同类别的删除操作。"));
    AdminStore::deleteKind(id);
    MarkRowDeleted(grid(), row, 4);
}

// ------------------------------------------------------------------ departments

void addDept()
{
    frmDept dialog(mainWindow());
    dialog.setWindowTitle(QStringLiteral("新增部门"));
    show(dialog, -1);
}

void editDept(const QString& id, int row)
{
    frmDept dialog(mainWindow());
    dialog.SaveID->setText(id);
    dialog.Text1->setText(grid()->textMatrix(row, 2));
    // Columns 3 and 4 hold the description and memo, in the order FillDeptGrid selects them, which
    // is why Text3 is filled before Text2.
    dialog.Text3->setPlainText(grid()->textMatrix(row, 3));
    dialog.Text2->setPlainText(grid()->textMatrix(row, 4));
    dialog.setWindowTitle(QStringLiteral("修改部门"));
    show(dialog, row);
}

void deleteDept()
{
    const int row = selectedRow(DeleteRefusal);
    if (row < 0) return;
    const qint64 id = AdminStore::idValue(grid()->textMatrix(row, 0));
    // Departments are tested before the question, so a department with users is never asked about.
    if (AdminStore::deptHasUsers(id)) return refuse(QStringLiteral("必须先删除此部门下的用户才可以删除此部门！"));
    if (!confirmDelete()) return;
    AdminStore::deleteDept(id);
    MarkRowDeleted(grid(), row, 5);
}

// ------------------------------------------------------------------ dictionary

void addDictEntry()
{
    frmPar dialog(mainWindow());
    // Label4 and Label3 of the main window hold the caption and group that FillPurviewGrid or
    // FillDictGrid last set, so the new entry goes to the list shown.
    dialog.Label1->setText(mainWindow()->Label4->text());
    dialog.Label3->setText(mainWindow()->Label3->text());
    show(dialog, -1);
}

void editDictEntry(const QString& id, int row)
{
    frmPar dialog(mainWindow());
    dialog.Label1->setText(mainWindow()->Label4->text());
    dialog.Label3->setText(mainWindow()->Label3->text());
    dialog.Text1->setText(grid()->textMatrix(row, 2));
    dialog.Text2->setPlainText(grid()->textMatrix(row, 3));
    // The dialog's Label4 carries the record ID of the entry being edited.
    dialog.Label4->setText(id);
    dialog.setWindowTitle(QStringLiteral("修改参数"));
    show(dialog, row);
}

void deleteDictEntry()
{
    const int row = selectedRow(DeleteRefusal);
    if (row < 0) return;
    const qint64 id = AdminStore::idValue(grid()->textMatrix(row, 0));
    // The in-use test is chosen by the main window's selected view key; a key with no listed
    // columns counts as not in use.
    if (AdminStore::dictEntryInUse(mainWindow()->selectedKey(), id))
        return refuse(QStringLiteral("此记录已被引用，不允许删除。"));
    if (!confirmDelete()) return;
    AdminStore::deleteDictEntry(id);
    MarkRowDeleted(grid(), row, 4);
    Msg::box(QStringLiteral("删除成功。"), Msg::OkOnly, AppTitle, mainWindow());
}

// ------------------------------------------------------------------ command bar

void showMdyPwd()
{
    // Without a loaded main window the dialog has no parent.
    frmMdyPwd dialog(frmMain::isLoaded() ? mainWindow() : nullptr);
    CommandHooks::execModal(&dialog);
}

void showFileCopy()
{
    frmFileCopy dialog(frmMain::isLoaded() ? mainWindow() : nullptr);
    CommandHooks::execModal(&dialog);
}

}
