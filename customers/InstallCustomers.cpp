#include "CustomerList.h"
#include "Install.h"
#include "ViewLoaders.h"
#include "frmCustomer.h"

// Installs this part's loaders, editors, panel buttons and command-bar dialogs.
void installCustomers()
{
    Loaders::FillCustomerGrid = CustomerList::FillCustomerGrid;
    Loaders::setEditor(QStringLiteral("wlkh"), OpenCustomerForEdit);
    Install::panelButton(QStringLiteral("CurtButton10"), OpenCustomerForAdd);
    Install::panelButton(QStringLiteral("CurtButton20"), CustomerList::deleteCustomer);
    Install::panelButton(QStringLiteral("CurtButton25"), CustomerList::exportList);
    Install::panelButton(QStringLiteral("CurtButton26"), CustomerList::findCustomers);
}
