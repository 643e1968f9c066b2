/*
 * Connects the contract module to the application's hook points at start-up. The contract list
 * loader, the editor dispatch and the panel buttons go to the list and command functions. The four
 * analysis grid loaders go to Analysis with their list kind. The four sub-record requests each get
 * a dialog built for that one request. The search and reminder windows open modally over the main
 * window. Nothing here runs a query itself; the functions installed do, whenever the hooks are
 * later called.
 */
#include "Analysis.h"
#include "CommandHooks.h"
#include "Install.h"
#include "Mod_DataManager.h"
#include "PactList.h"
#include "PactListCommands.h"
#include "SubRecordDialogs.h"
#include "ViewLoaders.h"
#include "frmMain.h"
#include "frmPactBalanceFact.h"
#include "frmPactBalancePlan.h"
#include "frmPactExec.h"
#include "frmPactVary.h"
#include "frmSearchHt.h"
#include "frmSearchJS.h"
#include "frmSearchTotalMoney.h"
#include "frmYwTx.h"

namespace {

// A sub-record dialog made fresh for each opening, filled for the request, shown modally.
template <class Dialog>
SubRecordDialogs::Hook subRecordHook()
{
    // The lambda captures nothing. Each request builds its own stack dialog, parented to the
    // requesting editor. prepare runs before execModal, so the dialog shows filled.
    return [](const SubRecordDialogs::Request& r) {
        Dialog d(r.editor);
        d.prepare(r);
        CommandHooks::execModal(&d);
    };
}

template <class Dialog>
void showModal()
{
    // With no loaded main window, the dialog opens without a parent.
    Dialog d(frmMain::isLoaded() ? frmMain::instance() : nullptr);
    CommandHooks::execModal(&d);
}

} // namespace

// Installs the contract lists, the editor, the analysis lists and totals, the sub-record
// dialogs, the searches and the reminders.
void installContracts()
{
    Loaders::FillPactGrid = [](SqlFilter& filter, ListGrid* grid) { FillPactGrid(filter, grid); };
    Loaders::setEditor(QStringLiteral("contract"), OpenPactEditor);
    Install::panelButton(QStringLiteral("CurtButton28"), NewPactCommand);
    Install::panelButton(QStringLiteral("CurtButton30"), DeletePactCommand);
    Install::panelButton(QStringLiteral("CurtButton31"), [] { ExportGridToExcel(); });
    Install::panelButton(QStringLiteral("CurtButton32"), [] { CommandHooks::run(CommandHooks::ShowSearchHt); });

    using Analysis::List;
    // Each list kind has its own loader, so one grid never gets another kind's rows.
    Loaders::FillBalancePlanGrid = [](ListGrid* g, const SqlFilter& w) { Analysis::fillForMain(List::Plan, g, w); };
    Loaders::FillBalanceFactGrid = [](ListGrid* g, const SqlFilter& w) { Analysis::fillForMain(List::Fact, g, w); };
    Loaders::FillPactVaryGrid = [](ListGrid* g, const SqlFilter& w) { Analysis::fillForMain(List::Vary, g, w); };
    Loaders::FillPactExecGrid = [](ListGrid* g, const SqlFilter& w) { Analysis::fillForMain(List::Exec, g, w); };
    Loaders::FillPactAmountByUser = [](ListGrid* g, const SqlFilter& plan, const SqlFilter& fact) {
        // The status label is passed only while the main window exists; otherwise null.
        Analysis::fillAmountByUser(g, plan, fact, frmMain::isLoaded() ? frmMain::instance()->Label2 : nullptr);
    };

    SubRecordDialogs::Plan = subRecordHook<frmPactBalancePlan>();
    SubRecordDialogs::Fact = subRecordHook<frmPactBalanceFact>();
    SubRecordDialogs::Vary = subRecordHook<frmPactVary>();
    SubRecordDialogs::Exec = subRecordHook<frmPactExec>();

    // The analysis panel's search, prepared for the view shown.
    Install::panelButton(QStringLiteral("CurtButton41"), [] {
        frmSearchJS d(frmMain::instance());
        // The dialog is shown only when prepareFor accepts the selected view key; otherwise the
        // button does nothing.
        if (d.prepareFor(frmMain::instance()->selectedKey())) CommandHooks::execModal(&d);
    });
    Install::panelButton(QStringLiteral("CurtButton42"), [] { showModal<frmSearchTotalMoney>(); });

    // The contract search and the reminders are hooks rather than buttons, so other code can open
    // them through CommandHooks.
    CommandHooks::ShowSearchHt = [] { showModal<frmSearchHt>(); };
    CommandHooks::ShowYwTx = [] { showModal<frmYwTx>(); };
}
