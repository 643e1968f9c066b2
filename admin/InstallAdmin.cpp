/*
 * Hooks the administration screens into shared registries: grid fill functions into the loaders,
 * one editor per list keyed by a short code, panel buttons by object name, and two command-bar
 * dialogs. It only assigns and registers, so these take effect for uses that come after it runs.
 */
#include "Install.h"
#include "AdminCommands.h"
#include "AdminLists.h"
#include "CommandHooks.h"
#include "ViewLoaders.h"

// Installs this part's loaders, editors, panel buttons and command-bar dialogs.
void installAdmin()
{
    Loaders::FillUserGrid = AdminLists::FillUserGrid;
    Loaders::FillDeptGrid = AdminLists::FillDeptGrid;
    Loaders::FillPactKindGrid = AdminLists::FillPactKindGrid;
    Loaders::FillPurviewGrid = AdminLists::FillPurviewGrid;
    Loaders::FillDictGrid = AdminLists::FillDictGrid;

    // The key strings are used exactly as given; each selects the editor of one list.
    Loaders::setEditor(QStringLiteral("xtzh"), AdminCommands::editUser);
    Loaders::setEditor(QStringLiteral("gnqx"), AdminCommands::editFunction);
    Loaders::setEditor(QStringLiteral("htlb"), AdminCommands::editKind);
    Loaders::setEditor(QStringLiteral("bmgl"), AdminCommands::editDept);
    Loaders::setEditor(QStringLiteral("dict"), AdminCommands::editDictEntry);

    using namespace AdminCommands;
    // Buttons are matched by object name, so a panel button's name and the string here must agree.
    Install::panelButton(QStringLiteral("CurtButton1"), addUser);
    Install::panelButton(QStringLiteral("CurtButton3"), deleteUser);
    Install::panelButton(QStringLiteral("CurtButton4"), rightsOfUser);
    Install::panelButton(QStringLiteral("CurtButton34"), handOver);
    Install::panelButton(QStringLiteral("CurtButton35"), freezeUser);
    Install::panelButton(QStringLiteral("CurtButton11"), addFunction);
    Install::panelButton(QStringLiteral("CurtButton13"), deleteFunction);
    Install::panelButton(QStringLiteral("CurtButton16"), addKind);
    Install::panelButton(QStringLiteral("CurtButton18"), deleteKind);
    Install::panelButton(QStringLiteral("CurtButton21"), addDept);
    Install::panelButton(QStringLiteral("CurtButton23"), deleteDept);
    Install::panelButton(QStringLiteral("CurtButton6"), addDictEntry);
    Install::panelButton(QStringLiteral("CurtButton8"), deleteDictEntry);

    // Plain assignments: any later assignment to these hooks replaces these dialogs.
    CommandHooks::ShowMdyPwd = showMdyPwd;
    CommandHooks::ShowFileCopy = showFileCopy;
}
