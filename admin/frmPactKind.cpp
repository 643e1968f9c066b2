/*
 * Adds or modifies one contract kind, made of a name and a remark, and mirrors the result into the
 * list the dialog was opened from. The caption chooses the path. The modify caption updates the
 * kind whose ID is in SaveID and rewrites its grid row. Any other caption inserts a new kind and
 * appends a row. On the modify path, quotes and ASCII commas in the text are replaced before the
 * duplicate test and before storing.
 */
#include "frmPactKind.h"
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
#include <QTabWidget>

using namespace FormParts;

namespace {
// A modified name or remark keeps no ' and no ASCII comma.
QString modifiedText(const QString& t)
{
    QString s = t;
    // Example: "a,b'" becomes "a，b‘". The apostrophe turns into U+2018, the comma into the
    // full-width U+FF0C, and all other characters pass unchanged.
    return s.replace(QLatin1Char('\''), QChar(0x2018)).replace(QLatin1Char(','), QChar(0xFF0C));
}
}

frmPactKind::frmPactKind(QWidget* parent) : ListRowDialog(parent)
{
    setObjectName(QStringLiteral("frmPactKind"));
    setWindowTitle(QStringLiteral("新建合同类别"));
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto* page = new QWidget(SSTab1);
    auto* form = new QGridLayout(page);
    Label1 = label(page, "Label1", QStringLiteral("合同类别名称"));
    Text1 = lineBox(page, "Text1");
    Label4 = label(page, "Label4", QStringLiteral("备注"));
    Text2 = memoBox(page, "Text2", 100);
    form->addWidget(Label1, 0, 0);
    form->addWidget(Text1, 0, 1);
    form->addWidget(Label4, 1, 0, Qt::AlignTop);
    form->addWidget(Text2, 1, 1);
    form->setRowStretch(2, 1);
    SSTab1->addTab(page, QStringLiteral("常规"));
    // SaveID carries the ID of the kind being modified. Command1_Click reads it only when the
    // caption is the modify caption.
    SaveID = saveId(this);
    finish(this, SSTab1, Command1, Command2, [this] { Command1_Click(); });
    setMinimumWidth(420);
    // The first field a user types in, not the tab bar above it.
    Text1->setFocus();
}

void frmPactKind::Command1_Click()
{
    const QString name = Text1->text().trimmed();
    const QString memo = Text2->toPlainText().trimmed();
    if (name.isEmpty()) {
        Msg::box(QStringLiteral("合同类别名称不能为空。"), Msg::Critical, AppTitle, this);
        return;
    }
    // The caption is the only mode switch. A caller that opens the dialog to modify a kind must
    // set exactly this title and fill SaveID.
    if (windowTitle() == QStringLiteral("修改合同类别")) {
        const qint64 id = AdminStore::idValue(SaveID->text());
        // Tested as it will be stored, so "甲,类" cannot become a second "甲，类".
        if (AdminStore::kindNameTaken(modifiedText(name), id)) {
            Msg::box(QStringLiteral("合同类别名称不能重复。"), Msg::Critical, AppTitle, this);
            // In modify mode a duplicate name closes the dialog unchanged. In add mode it leaves
            // the dialog open so the user can retype.
            reject();
            return;
        }
        // A kind deleted meanwhile is not reported as saved.
        if (!AdminStore::updateKind(id, modifiedText(name), modifiedText(memo))) {
            Msg::box(QStringLiteral("未找到数据。"), Msg::Critical, AppTitle, this);
            reject();
            return;
        }
        // The grid row gets the texts as they stand in the boxes, without the replacement applied
        // to the stored values.
        AdminLists::rewriteRow(grid, gridRow, {Text1->text(), Text2->toPlainText()});
        Msg::box(QStringLiteral("修改成功！"), Msg::OkOnly, AppTitle, this);
    } else {
        // The add path tests and stores the trimmed name as typed, with no quote or comma
        // replacement.
        if (AdminStore::kindNameTaken(name)) {
            Msg::box(QStringLiteral("合同类别名称不能重复。"), Msg::Critical, AppTitle, this);
            return;
        }
        const QDateTime when = AdminStore::saveTime();
        const qint64 id = AdminStore::addKind(name, memo, when);
        // With no grid attached, only the store is written. Otherwise the new row holds ID, name,
        // remark and the save time.
        if (grid) AdminLists::appendRow(grid, {QString::number(id), name, memo, Fmt::cell(when)});
    }
    accept();
}
