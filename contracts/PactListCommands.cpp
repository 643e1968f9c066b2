/*
 * Commands of the main window's contract list: a new contract, deleting the selected one, and
 * opening the editor for a list row. New and delete first pass a permission check that shows an
 * error and refuses when the user lacks it. Delete and open both read the contract ID from column
 * 0 of the list row.
 */
#include "PactListCommands.h"

#include "CommandHooks.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PactStore.h"
#include "Pub_Common.h"
#include "Purview.h"
#include "RunCommand.h"
#include "Session.h"
#include "frmMain.h"
#include "frmPact.h"

#include <QLabel>


namespace {

bool mayEditContracts(QWidget* parent)
{
    // Permission is checked for the signed-in UserCode on each call, not cached.
    if (HasPurview(UserCode, PurviewEditContract)) return true;
    Msg::box(NoPurviewText(), Msg::Critical, AppTitle, parent);
    return false;
}

} // namespace

void NewPactCommand()
{
    frmMain* w = frmMain::instance();
    if (!mayEditContracts(w)) return;
    frmPact editor(w);
    editor.PrepareNew(w->selectedKey());
    CommandHooks::execModal(&editor);
}

void DeletePactCommand()
{
    frmMain* w = frmMain::instance();
    if (!mayEditContracts(w)) return;
    ListGrid* g = w->VS1;
    // Nothing happens when the grid is missing or holds only its header row.
    if (!g || g->dataRows() < 1) return;
    if (!HasGridSelection(g)) {
        Msg::box(QStringLiteral("请选择要删除的记录。"), Msg::Critical, AppTitle, w);
        return;
    }
    if (Msg::box(QStringLiteral("确定删除已选择的记录吗？"), Msg::YesNo, AppTitle, w) != Msg::Yes) return;
    const int row = g->row();
    bool ok = false;
    // Text that is not a number, and a contract already gone, both get the same "not found"
    // message.
    const int id = g->textMatrix(row, 0).toInt(&ok);
    if (!ok || !DeletePact(id)) {
        Msg::box(QStringLiteral("对不起，没有找到此记录。"), Msg::Critical, AppTitle, w);
        return;
    }
    // The row is marked in place rather than the list being refilled, so the page and the other
    // rows stay as they were.
    MarkRowDeleted(g, row, 19);
}

void OpenPactEditor(const QString& id, int row)
{
    frmMain* w = frmMain::instance();
    bool ok = false;
    const int pactId = id.toInt(&ok);
    frmPact editor(w);
    // A missing contract is not opened: nothing could be saved over it.
    if (!ok || !editor.LoadPactForm(pactId)) {
        // Only a non-numeric ID gets a message here; a false LoadPactForm returns silently.
        if (!ok) Msg::box(QStringLiteral("对不起，没有找到此数据。"), Msg::Critical, AppTitle, w);
        return;
    }
    // Runs after LoadPactForm, so Pact_Flag already holds the loaded contract's link key.
    editor.LoadPactSubGrids(editor.Pact_Flag->text());
    // Column 3 of the list holds the contract name.
    editor.setWindowTitle(QStringLiteral("设置合同属性 [") + w->VS1->textMatrix(row, 3) + QLatin1Char(']'));
    editor.setGridRow(row);
    CommandHooks::execModal(&editor);
}
