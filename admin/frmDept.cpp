/*
 * Department editor whose save runs through AdminStore, then mirrors the saved values into the
 * main window's list through grid and gridRow, which the caller sets before showing it. The SaveID
 * text decides between adding and modifying.
 */
#include "frmDept.h"
#include "AdminLists.h"
#include "AdminStore.h"
#include "EditKeys.h"
#include "Fmt.h"
#include "FormParts.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "RunCommand.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace FormParts;

frmDept::frmDept(QWidget* parent) : ListRowDialog(parent)
{
    setObjectName(QStringLiteral("frmDept"));
    setWindowTitle(QStringLiteral("部门"));
    auto* form = new QGridLayout;
    Label1 = label(this, "Label1", QStringLiteral("部门名称"));
    Text1 = lineBox(this, "Text1", 25);
    Label2 = label(this, "Label2", QStringLiteral("部门描述"));
    Text3 = memoBox(this, "Text3", 100);
    Label3 = label(this, "Label3", QStringLiteral("备注"));
    Text2 = memoBox(this, "Text2", 100);
    form->addWidget(Label1, 0, 0);
    form->addWidget(Text1, 0, 1);
    form->addWidget(Label2, 1, 0, Qt::AlignTop);
    form->addWidget(Text3, 1, 1);
    form->addWidget(Label3, 2, 0, Qt::AlignTop);
    form->addWidget(Text2, 2, 1);
    SaveID = saveId(this);
    // The dialog closes only when Command1_Click reaches accept at its end.
    finish(this, form, Command1, Command2, [this] { Command1_Click(); });
    setMinimumWidth(420);
    // Tab order follows the screen (name, description, remark), although the fields are numbered
    // Text1, Text3, Text2.
    setTabOrder(Text1, Text3);
    setTabOrder(Text3, Text2);
}

void frmDept::Command1_Click()
{
    // Each refusal returns before accept, leaving the dialog open for correction.
    auto refuse = [this](const QString& text) { Msg::box(text, Msg::Critical, AppTitle, this); };
    const QString name = Text1->text();
    if (name.trimmed().isEmpty()) return refuse(QStringLiteral("部门名称不能为空。"));
    const QDateTime when = AdminStore::saveTime();
    if (SaveID->text() != QLatin1String("SaveID")) {
        // A modification stores the texts as typed.
        const qint64 id = AdminStore::idValue(SaveID->text());
        // The modify path checks the untrimmed name together with the record's ID, whereas the add
        // path checks the trimmed name alone.
        if (AdminStore::deptNameTaken(name, id)) return refuse(QStringLiteral("部门名称不能重复。"));
        const QString description = Text3->toPlainText();
        const QString memo = Text2->toPlainText();
        // A false result refuses without touching the grid.
        if (!AdminStore::updateDept(id, name, description, memo, when)) return refuse(QStringLiteral("未找到数据"));
        // rewriteRow receives no ID cell, whereas appendRowCounted below gets the new ID first.
        AdminLists::rewriteRow(grid, gridRow, {name, description, memo, Fmt::cell(when)});
        Msg::box(QStringLiteral("修改成功。"), Msg::OkOnly, AppTitle, this);
    } else {
        // Added records are stored trimmed, e.g. "  Sales " becomes "Sales", unlike modified ones
        // above.
        const QString trimmed = name.trimmed();
        if (AdminStore::deptNameTaken(trimmed)) return refuse(QStringLiteral("部门名称不能重复。"));
        const QString description = Text3->toPlainText().trimmed();
        const QString memo = Text2->toPlainText().trimmed();
        const qint64 id = AdminStore::addDept(trimmed, description, memo, when);
        Msg::box(QStringLiteral("新增成功。"), Msg::OkOnly, AppTitle, this);
        AdminLists::appendRowCounted(grid, {QString::number(id), trimmed, description, memo, Fmt::cell(when)});
    }
    accept();
}
