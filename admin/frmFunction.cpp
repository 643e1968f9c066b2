/*
 * Two linked editors. frmFunction edits a function's name and description on its first tab and
 * lists that function's permissions on the second. frmSysQx, opened only from a frmFunction, adds
 * or modifies one permission, reads the parent's SaveID as the owner, and writes straight into the
 * parent's grid VS1. Both choose between add and modify by comparing the window title with the
 * captions below, so a caller opening for modification must set the title exactly. Functions and
 * permissions both go through addPurview: functions with 0, permissions with their function's ID.
 */
#include "frmFunction.h"
#include "AdminLists.h"
#include "AdminStore.h"
#include "CommandHooks.h"
#include "Db.h"
#include "EditKeys.h"
#include "Fmt.h"
#include "FormParts.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Pub_Common.h"
#include "RunCommand.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace FormParts;

namespace {
// Compared with windowTitle(); any other caption, including the default one, adds.
const QString ModifyFunction = QStringLiteral("修改功能");
const QString ModifyPermission = QStringLiteral("修改权限");

// Name and description on a form; both dialogs of this file have them.
void nameAndMemo(QWidget* page, QGridLayout* form, QLabel*& l1, QLineEdit*& t1, const QString& c1, QLabel*& l2,
                 QPlainTextEdit*& t2, const QString& c2)
{
    l1 = label(page, "Label1", c1);
    t1 = lineBox(page, "Text1", 25);
    l2 = label(page, "Label2", c2);
    t2 = memoBox(page, "Text2", 100);
    form->addWidget(l1, 0, 0);
    form->addWidget(t1, 0, 1);
    form->addWidget(l2, 1, 0, Qt::AlignTop);
    form->addWidget(t2, 1, 1);
}

// Shows an error box only; callers return straight after, leaving the dialog open.
void refuse(QWidget* parent, const QString& text) { Msg::box(text, Msg::Critical, AppTitle, parent); }
}

frmFunction::frmFunction(QWidget* parent) : ListRowDialog(parent)
{
    setObjectName(QStringLiteral("frmFunction"));
    setWindowTitle(QStringLiteral("功能"));
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    auto* page0 = new QWidget(SSTab1);
    auto* form = new QGridLayout(page0);
    nameAndMemo(page0, form, Label1, Text1, QStringLiteral("功能名称"), Label2, Text2, QStringLiteral("描述"));
    // The empty third row takes the spare height, keeping both fields at the top of the page.
    form->setRowStretch(2, 1);
    SSTab1->addTab(page0, QStringLiteral("系统功能"));

    auto* page1 = new QWidget(SSTab1);
    VS1 = new ListGrid(page1);
    VS1->setObjectName(QStringLiteral("VS1"));
    Command3 = button(page1, "Command3", QStringLiteral("增加(&A)"));
    Command5 = button(page1, "Command5", QStringLiteral("修改(&M)"));
    Command4 = button(page1, "Command4", QStringLiteral("删除(&D)"));
    auto* list = new QVBoxLayout(page1);
    list->addWidget(VS1);
    list->addLayout(buttonRow({Command3, Command5, Command4}));
    SSTab1->addTab(page1, QStringLiteral("下属权限"));

    SaveID = saveId(this);
    finish(this, SSTab1, Command1, Command2, [this] { Command1_Click(); });
    resize(560, 360);
    // The first field a user types in, not the tab bar above it.
    Text1->setFocus();

    // The dialog filters focus on these two fields so their text is selected on entry (see
    // eventFilter).
    Text1->installEventFilter(this);
    Text2->installEventFilter(this);
    connect(Command3, &QPushButton::clicked, this, Guarded(this, [this] { Command3_Click(); }));
    connect(Command5, &QPushButton::clicked, this, Guarded(this, [this] { Command5_Click(); }));
    connect(Command4, &QPushButton::clicked, this, Guarded(this, [this] { Command4_Click(); }));
    // Double-clicking a permission row edits it, as the modify button does.
    connect(VS1, &ListGrid::rowDoubleClicked, this, Guarded(this, [this] { Command5_Click(); }));
}

void frmFunction::loadPermissions(qint64 functionId)
{
    // Headings and widths are reset on every load; the column order matters, since the other
    // methods read 0 as the ID, 2 as the name and 3 as the remark.
    AdminLists::prepare(VS1, {QStringLiteral("ID"), QStringLiteral("权限ID号"), QStringLiteral("权限名称"), QStringLiteral("备注")},
                        {-1, 800, 1800, 2300});
    QSqlQuery q = Db::exec(QStringLiteral("select ID, mc, MemoValue from T_Purview where upid = ? order by ID"), {functionId});
    VS1->beginUpdate();
    while (q.next()) {
        const QString id = Fmt::cell(q.value(0));
        // The second column repeats the ID after a space, e.g. ID 12 shows as " 12"; column 0
        // keeps the bare ID that modify and delete read back.
        VS1->addRow({id, QStringLiteral(" ") + id, q.value(1).toString(), q.value(2).toString()});
    }
    VS1->endUpdate();
}

void frmFunction::Command1_Click()
{
    const QString name = Text1->text().trimmed();
    const QString memo = Text2->toPlainText().trimmed();
    if (name.isEmpty()) return refuse(this, QStringLiteral("功能名称不能为空。"));
    const QDateTime when = AdminStore::saveTime();
    if (windowTitle() == ModifyFunction) {
        // A false result refuses, and the main list is left as it was.
        if (!AdminStore::updateFunction(AdminStore::idValue(SaveID->text()), name, memo, when))
            return refuse(this, QStringLiteral("没有找到数据。"));
        Msg::box(QStringLiteral("修改成功。"), Msg::OkOnly, AppTitle, this);
        AdminLists::rewriteRow(grid, gridRow, {name, memo, Fmt::cell(when)});
    } else {
        const qint64 id = AdminStore::addPurview(name, memo, 0, when);
        Msg::box(QStringLiteral("新增成功。"), Msg::OkOnly, AppTitle, this);
        AdminLists::appendRowCounted(grid, {QString::number(id), name, memo, Fmt::cell(when)});
    }
    accept();
}

void frmFunction::Command3_Click()
{
    // Parented to this dialog, with the title left at "权限", so its save adds under this function.
    frmSysQx permission(this);
    CommandHooks::execModal(&permission);
}

void frmFunction::Command5_Click()
{
    // Nothing opens without a selection, so the row read below is always a chosen one.
    if (!HasGridSelection(VS1)) return refuse(this, QStringLiteral("请选择要修改的记录。"));
    const int row = VS1->row();
    frmSysQx permission(this);
    permission.setWindowTitle(ModifyPermission);
    // The grid's columns 0, 2 and 3 hold what the permission dialog needs: ID, name and remark.
    permission.SaveID->setText(VS1->textMatrix(row, 0));
    permission.Text1->setText(VS1->textMatrix(row, 2));
    permission.Text2->setPlainText(VS1->textMatrix(row, 3));
    CommandHooks::execModal(&permission);
}

void frmFunction::Command4_Click()
{
    if (!HasGridSelection(VS1)) return refuse(this, QStringLiteral("请选择要删除的记录。"));
    const int row = VS1->row();
    if (Msg::box(QStringLiteral("确定删除已选择的记录吗？"), Msg::YesNo, AppTitle, this) != Msg::Yes) return;
    // The store delete runs first; if it throws, MarkRowDeleted is never reached and the grid row
    // stays as it was.
    AdminStore::deletePermission(AdminStore::idValue(VS1->textMatrix(row, 0)));
    MarkRowDeleted(VS1, row, 3);
}

bool frmFunction::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor.
        auto* w = static_cast<QWidget*>(watched);
        // The field, as the timer's context, drops the pending call if it is destroyed before the
        // timer fires.
        QTimer::singleShot(0, w, [w] { SelectAllText(w); });
    }
    // The event is never consumed here, so focus still reaches the field as usual.
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------------ frmSysQx

frmSysQx::frmSysQx(frmFunction* function) : QDialog(function), m_function(function)
{
    setObjectName(QStringLiteral("frmSysQx"));
    setWindowTitle(QStringLiteral("权限"));
    auto* form = new QGridLayout;
    nameAndMemo(this, form, Label1, Text1, QStringLiteral("权限名称"), Label2, Text2, QStringLiteral("权限描述"));
    SaveID = saveId(this);
    finish(this, form, Command1, Command2, [this] { Command1_Click(); });
    setMinimumWidth(380);
}

void frmSysQx::Command1_Click()
{
    const QString name = Text1->text().trimmed();
    const QString memo = Text2->toPlainText().trimmed();
    if (name.isEmpty()) return refuse(this, QStringLiteral("功能名称不能为空。"));
    const QDateTime when = AdminStore::saveTime();
    // Writes go straight into the parent's grid; the parent outlives this modal dialog, whose
    // callers create it on the stack as the parent's child.
    ListGrid* list = m_function->VS1;
    if (windowTitle() == ModifyPermission) {
        if (!AdminStore::updatePermission(AdminStore::idValue(SaveID->text()), name, memo, when))
            return refuse(this, QStringLiteral("没有找到数据。"));
        Msg::box(QStringLiteral("修改成功。"), Msg::OkOnly, AppTitle, this);
        const int row = list->row();
        // Only a data row is rewritten, never a heading row, and the ID column is left unchanged.
        if (row >= list->fixedRows()) {
            list->setTextMatrix(row, 2, name);
            list->setTextMatrix(row, 3, memo);
        }
    } else {
        // The owner is the function whose ID sits in the parent's SaveID.
        const qint64 id = AdminStore::addPurview(name, memo, AdminStore::idValue(m_function->SaveID->text()), when);
        Msg::box(QStringLiteral("新增成功。"), Msg::OkOnly, AppTitle, this);
        // New rows carry the bare ID in both ID columns, without the leading space that
        // loadPermissions adds to column 1.
        list->addRow({QString::number(id), QString::number(id), name, memo});
    }
    accept();
}
