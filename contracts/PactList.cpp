#include "PactList.h"

#include "ListGrid.h"
#include "frmMain.h"

void FillPactGrid(const SqlFilter& where, ListGrid* grid)
{
    frmMain* main = frmMain::isLoaded() ? frmMain::instance() : nullptr;
    PageView view;
    view.page = &PactListPage;
    view.status = main ? main->Label2 : nullptr;
    view.totals = main ? main->Label21 : nullptr;
    FillPactGrid(where, grid, view);
}

void FillPactGrid(const SqlFilter&, ListGrid*, const PageView&)
{
}

QString PactTotalsText(const QList<PactStyleSum>&)
{
    return QString();
}
