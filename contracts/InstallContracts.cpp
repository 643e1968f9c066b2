#include "CommandHooks.h"
#include "Install.h"
#include "Mod_DataManager.h"
#include "PactList.h"
#include "PactListCommands.h"
#include "ViewLoaders.h"

// Installs this part's loaders, editors, panel buttons and command-bar dialogs.
void installContracts()
{
    Loaders::FillPactGrid = [](SqlFilter& filter, ListGrid* grid) { FillPactGrid(filter, grid); };
    Loaders::setEditor(QStringLiteral("contract"), OpenPactEditor);
    Install::panelButton(QStringLiteral("CurtButton28"), NewPactCommand);
    Install::panelButton(QStringLiteral("CurtButton30"), DeletePactCommand);
    Install::panelButton(QStringLiteral("CurtButton31"), [] { ExportGridToExcel(); });
    Install::panelButton(QStringLiteral("CurtButton32"), [] { CommandHooks::run(CommandHooks::ShowSearchHt); });
}
