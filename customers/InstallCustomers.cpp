/*
 * Wires both customer lists into the shared loaders and the panel: the customer grid and the
 * contact-record page each get their loader, an editor keyed by the list's code ("wlkh" or
 * "khjl"), and panel buttons for add, delete, export and find. The import button and the hook that
 * opens a contact record for a customer are set here as well.
 */
#include "ContactHooks.h"
#include "ContactRecords.h"
#include "CustomerList.h"
#include "Install.h"
#include "ListGrid.h"
#include "Mod_DataManager.h"
#include "ViewLoaders.h"
#include "frmCustomer.h"
#include "frmCustomerJL.h"
#include "frmInport.h"
#include "frmSearchJl.h"

// Installs the customer and contact-record lists, their editors, panel buttons and the import.
void installCustomers()
{
    Loaders::FillCustomerGrid = CustomerList::FillCustomerGrid;
    Loaders::setEditor(QStringLiteral("wlkh"), OpenCustomerForEdit);
    Install::panelButton(QStringLiteral("CurtButton10"), OpenCustomerForAdd);
    Install::panelButton(QStringLiteral("CurtButton20"), CustomerList::deleteCustomer);
    Install::panelButton(QStringLiteral("CurtButton25"), CustomerList::exportList);
    Install::panelButton(QStringLiteral("CurtButton26"), CustomerList::findCustomers);
    Install::panelButton(QStringLiteral("CurtButton27"), OpenCustomerImport);

    // The contact loader is assigned through a lambda that forwards the grid and the filter
    // unchanged.
    Loaders::FillContactRecordPage = [](ListGrid* grid, SqlFilter& where) { ContactRecords::FillContactRecordPage(grid, where); };
    Loaders::setEditor(QStringLiteral("khjl"), OpenContactForEdit);
    Install::panelButton(QStringLiteral("CurtButton36"), OpenContactForAdd);
    // Here the contact delete button runs DeleteContactRecordCommand.
    Install::panelButton(QStringLiteral("CurtButton38"), DeleteContactRecordCommand);
    Install::panelButton(QStringLiteral("CurtButton39"), ExportGridToExcel);
    Install::panelButton(QStringLiteral("CurtButton40"), FindContactRecords);
    ContactHooks::OpenForCustomer = OpenContactForCustomer;
}
