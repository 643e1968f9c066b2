/*
 * Adds or modifies an account: name, department, account, the password twice and a manager flag.
 * After saving, it mirrors the change into the user list it came from. The ModifyCaption title
 * selects the path. loadAccount sets that title and fills the boxes from the store, while a dialog
 * left with any other title adds. When modifying, the account box is locked and empty password
 * boxes keep the stored password. For an administrator account the name, department and flag are
 * locked too. The department combo carries each department's ID as item data.
 */
#include "frmSysUserManager.h"
#include "AdminLists.h"
#include "AdminStore.h"
#include "EditKeys.h"
#include "Fmt.h"
#include "FormParts.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Passwords.h"
#include "RunCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Shared by loadAccount, which sets the caption, and Command1_Click, which compares against it to
// choose the path.
const QString ModifyCaption = QStringLiteral("修改用户");
}

using namespace FormParts;

frmSysUserManager::frmSysUserManager(QWidget* parent) : ListRowDialog(parent)
{
    setObjectName(QStringLiteral("frmSysUserManager"));
    Frame1 = new QGroupBox(QStringLiteral("新增帐户"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Text1 = lineBox(Frame1, "Text1", 20);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Text2 = lineBox(Frame1, "Text2", 20);
    Text4 = lineBox(Frame1, "Text4", 20, true);
    Text3 = lineBox(Frame1, "Text3", 20, true);
    Check1 = new QCheckBox(QStringLiteral("是否为系统管理员"), Frame1);
    Check1->setObjectName(QStringLiteral("Check1"));
    SaveID = saveId(this);

    auto* form = new QGridLayout(Frame1);
    const QList<QPair<const char*, QWidget*>> rows = {
        {"姓名", Text1}, {"所在部门", Combo1}, {"帐号", Text2}, {"密码", Text4}, {"确认密码", Text3}};
    for (int r = 0; r < rows.size(); ++r) {
        form->addWidget(new QLabel(QString::fromUtf8(rows[r].first), Frame1), r, 0);
        form->addWidget(rows[r].second, r, 1);
    }
    form->addWidget(Check1, rows.size(), 1);
    // The account and both password boxes accept only letters and digits, and the account box also
    // gets EditKeys::accountText.
    for (QLineEdit* e : {Text2, Text4, Text3}) EditKeys::lettersAndDigits(e);
    EditKeys::accountText(Text2);
    finish(this, Frame1, Command1, Command2, [this] { Command1_Click(); });
    setMinimumWidth(360);

    // Tab order runs down the form, then OK and Cancel, with the manager check box last.
    setTabOrder(Text1, Combo1);
    setTabOrder(Combo1, Text2);
    setTabOrder(Text2, Text4);
    setTabOrder(Text4, Text3);
    setTabOrder(Text3, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Check1);
}

void frmSysUserManager::fillDepartments(bool withReserved, qint64 selectId)
{
    // withReserved is passed through to the store. loadAccount passes true only for an
    // administrator account.
    for (const AdminStore::Dept& d : AdminStore::userDepartments(withReserved)) {
        Combo1->addItem(d.name, d.id);
        if (d.id == selectId) Combo1->setCurrentIndex(Combo1->count() - 1);
    }
    // Adding to an empty combo makes the first item current, so this check clears the selection
    // when selectId is 0 or matches no item. Example: items 3 and 7 with selectId 5 end at index
    // -1. Command1_Click reads that as department 0 and refuses it.
    if (selectId == 0 || Combo1->itemData(Combo1->currentIndex()).toLongLong() != selectId) Combo1->setCurrentIndex(-1);
}

bool frmSysUserManager::loadAccount(qint64 id)
{
    // The caption is set before the lookup, so the dialog is in modify mode even when the lookup
    // fails.
    setWindowTitle(ModifyCaption);
    const std::optional<AdminStore::User> u = AdminStore::loadUser(id);
    if (!u) return false;
    SaveID->setText(QString::number(u->id));
    Text1->setText(u->name);
    Text2->setText(u->account);
    // The account box is locked on this path. The save still runs accountTaken, with this ID
    // excluded.
    Text2->setEnabled(false);
    // The stored password is a hash: the boxes start empty, and left empty they keep it.
    Check1->setChecked(u->manager);
    const bool admin = AdminStore::isAdmin(u->account);
    if (admin) {
        Text1->setEnabled(false);
        Check1->setEnabled(false);
        Combo1->setEnabled(false);
    }
    // Runs after the locks. For an administrator the reserved departments are included, so the
    // stored department can still be selected.
    fillDepartments(admin, u->deptId);
    return true;
}

void frmSysUserManager::Command1_Click()
{
    const QString name = Text1->text().trimmed();
    const QString account = Text2->text().trimmed();
    // password is ReducedPassword applied to the confirmation box. The check below compares it
    // with Text4 as typed.
    const QString password = ReducedPassword(Text3->text());
    const bool modify = windowTitle() == ModifyCaption;
    // No selection counts as department 0, which is refused below.
    const qint64 deptId = Combo1->currentIndex() < 0 ? 0 : Combo1->currentData().toLongLong();

    auto refuse = [this](const QString& text, QWidget* focus) {
        Msg::box(text, Msg::Critical, AppTitle, this);
        if (focus) focus->setFocus();
    };
    if (name.isEmpty() || account.isEmpty()) return refuse(QStringLiteral("姓名、帐号都不能为空。"), Text1);
    // The stored password is kept only on the modify path with both boxes empty. If just one box
    // is filled, it is checked like a new password.
    const bool keepPassword = modify && Text3->text().isEmpty() && Text4->text().isEmpty();
    if (!keepPassword && (password.isEmpty() || password != Text4->text()))
        return refuse(QStringLiteral("密码不能为空，并且两次密码输入必须相同。"), Text3);
    // The checks run in the order name and account, password, department. Only the first failure
    // is shown, and focus moves to its box.
    if (deptId == 0) return refuse(QStringLiteral("部门不能为空。"), Combo1);

    const QDateTime when = AdminStore::saveTime();
    const QString manager = Check1->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    if (modify) {
        const qint64 id = AdminStore::idValue(SaveID->text());
        // The ID is excluded so that the account being modified does not count as its own
        // duplicate.
        if (AdminStore::accountTaken(account, id))
            return refuse(QStringLiteral("此帐号已存在，违反帐号唯一原则！"), nullptr);
        // When the password is kept, an empty string is passed in its place.
        if (!AdminStore::updateUser(id, name, deptId, Check1->isChecked(), keepPassword ? QString() : password, when))
            return refuse(QStringLiteral("未找到数据。"), nullptr);
        // Row cells: name, account, an empty third cell, department name, save time, and 是 or 否
        // for the manager flag.
        AdminLists::rewriteRow(grid, gridRow,
                               {Text1->text(), Text2->text(), QString(), Combo1->currentText(), Fmt::cell(when), manager});
        Msg::box(QStringLiteral("修改成功。"), Msg::OkOnly, AppTitle, this);
    } else {
        // The add path has no ID to exclude from the duplicate check, and on refusal focus returns
        // to the account box.
        if (AdminStore::accountTaken(account)) return refuse(QStringLiteral("此帐号已存在，违反帐号唯一原则！"), Text2);
        const qint64 id = AdminStore::addUser(name, account, password, deptId, Check1->isChecked(), when);
        // The manager cell stays empty until the list is loaded again.
        AdminLists::appendRowCounted(grid, {QString::number(id), name, account, QString(), Combo1->currentText(), Fmt::cell(when)});
        Msg::box(QStringLiteral("新增用户成功！"), Msg::OkOnly, AppTitle, this);
    }
    accept();
}
