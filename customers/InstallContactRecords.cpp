/*
 * Wires the contact-record list into the shared loaders and the main window's panel: its page
 * loader, the editor opened for a "khjl" row, buttons for add, delete, export, find and the
 * customer import, and the hook that opens a contact record for a customer. The local delete
 * command acts on the selected row of the main window's grid and marks it instead of reloading the
 * list.
 */
#include "ContactHooks.h"
#include "ContactRecords.h"
#include "Install.h"
#include "ListGrid.h"
#include "Mod_DataManager.h"
#include "MsgService.h"
#include "RunCommand.h"
#include "ViewLoaders.h"
#include "frmCustomerJL.h"
#include "frmInport.h"
#include "frmMain.h"
#include "frmSearchJl.h"

namespace {

// 删除交流信息: the row stays, marked, until the list is loaded again.
void deleteContactRecord()
{
    frmMain* w = frmMain::instance();
    ListGrid* grid = w->VS1;
    // An empty list gives no message at all; only a list with rows but no selection is told so.
    if (grid->dataRows() < 1) return;
    if (!HasGridSelection(grid)) {
        Msg::box(QStringLiteral("请选择要删除的记录。"), Msg::Critical, QString(), w);
        return;
    }
    // Anything but an explicit Yes leaves the record untouched.
    if (Msg::box(QStringLiteral("确定删除已选择的记录吗？"), Msg::YesNo, QString(), w) != Msg::Yes) return;
    const int row = grid->row();
    // Column 0 of the grid row holds the record's ID, so the deletion follows the selected row and
    // not any other state.
    ContactRecords::remove(grid->textMatrix(row, 0).toLongLong());
    // The mark is written up to the last list column, ListColumns - 1.
    MarkRowDeleted(grid, row, ContactRecords::ListColumns - 1);
}

} // namespace

// Installs this part's loaders, editors, panel buttons and command-bar dialogs.
void installContactRecords()
{
    Loaders::FillContactRecordPage = [](ListGrid* grid, SqlFilter& where) { ContactRecords::FillContactRecordPage(grid, where); };
    Loaders::setEditor(QStringLiteral("khjl"), OpenContactForEdit);
    Install::panelButton(QStringLiteral("CurtButton36"), OpenContactForAdd);
    Install::panelButton(QStringLiteral("CurtButton38"), deleteContactRecord);
    Install::panelButton(QStringLiteral("CurtButton39"), ExportGridToExcel);
    Install::panelButton(QStringLiteral("CurtButton40"), FindContactRecords);
    Install::panelButton(QStringLiteral("CurtButton27"), OpenCustomerImport);
    ContactHooks::OpenForCustomer = OpenContactForCustomer;
}
