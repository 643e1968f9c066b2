#include "CommandHooks.h"
#include "Install.h"
#include "frmSendMail.h"

// Installs this part's loaders, editors, panel buttons and command-bar dialogs.
void installMail()
{
    CommandHooks::ShowSendMail = [] { frmSendMail::ShowFromCommandBar(); };
    Install::panelButton(QStringLiteral("CurtButton33"), [] { frmSendMail::ShowFromCustomerList(); });
}
