/*
 * Edits one entry of a dictionary group, a name plus a remark, for both adding and modifying.
 * Callers fill hidden labels before showing the dialog. Label1's text names the field and
 * reappears in the empty-name message. Label3 holds the group number for adds, and Label4 holds
 * the entry ID for modifications. The caption picks which path Command1_Click takes. Either path
 * writes the store first and then mirrors the row into the grid.
 */
#include "frmPar.h"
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

frmPar::frmPar(QWidget* parent) : ListRowDialog(parent)
{
    setObjectName(QStringLiteral("frmPar"));
    setWindowTitle(QStringLiteral("参数"));
    auto* form = new QGridLayout;
    Label1 = label(this, "Label1", QString());
    Text1 = lineBox(this, "Text1", 25);
    Label2 = label(this, "Label2", QStringLiteral("备注"));
    Text2 = memoBox(this, "Text2", 100);
    form->addWidget(Label1, 0, 0);
    form->addWidget(Text1, 0, 1);
    form->addWidget(Label2, 1, 0, Qt::AlignTop);
    form->addWidget(Text2, 1, 1);
    // Hidden. A caller adding an entry must replace its text with the group number, which idValue
    // reads on save.
    Label3 = label(this, "Label3", QStringLiteral("SaveID"));
    Label3->hide();
    Label4 = label(this, "Label4", QString());
    Label4->hide();
    finish(this, form, Command1, Command2, [this] { Command1_Click(); });
    setMinimumWidth(400);
}

void frmPar::Command1_Click()
{
    const QString name = Text1->text().trimmed();
    const QString memo = Text2->toPlainText().trimmed();
    if (name.isEmpty()) {
        // Example: with Label1 showing a group caption X, the message reads X followed by "must
        // not be empty".
        Msg::box(Label1->text() + QStringLiteral("不能为空。"), Msg::Critical, AppTitle, this);
        return;
    }
    // One timestamp serves both the store and the grid cell, so the list shows exactly the saved
    // time.
    const QDateTime when = AdminStore::saveTime();
    if (windowTitle() == QStringLiteral("修改参数")) {
        // False means no entry has the ID in Label4. The message is shown, and the dialog still
        // closes below.
        if (!AdminStore::updateDictEntry(AdminStore::idValue(Label4->text()), name, memo, when)) {
            Msg::box(QStringLiteral("未找到数据。"), Msg::Critical, AppTitle, this);
        } else {
            AdminLists::rewriteRow(grid, gridRow, {name, memo, Fmt::cell(when)});
            Msg::box(QStringLiteral("参数修改成功。"), Msg::OkOnly, AppTitle, this);
        }
    } else {
        // An added entry keeps its text as typed; the list shows it trimmed.
        const qint64 id = AdminStore::addDictEntry(AdminStore::idValue(Label3->text()), Text1->text(),
                                                   Text2->toPlainText(), when);
        Msg::box(QStringLiteral("新增成功。"), Msg::OkOnly, AppTitle, this);
        // The grid row gets the trimmed texts, the ID returned by addDictEntry and the save time.
        AdminLists::appendRowCounted(grid, {QString::number(id), name, memo, Fmt::cell(when)});
    }
    accept();
}
