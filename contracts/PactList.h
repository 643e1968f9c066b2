#pragma once
#include "Db.h"
#include "PagingState.h"

class ListGrid;

// The contract list: one 50-row page of T_Customer INNER JOIN T_Pact rows that match the
// condition, newest first, 20 columns, with the page text and the totals line by business
// type. The list always keeps to the accounts the user may see (bound IN list), whatever
// condition it is handed. An empty result keeps only the header row, stores page 0 and
// leaves the texts as they were.

// The main window's form: page PactListPage, texts into frmMain's Label2 and Label21.
void FillPactGrid(const SqlFilter& where, ListGrid* grid);
// Another window's grid with its own page and labels (null labels are not written).
void FillPactGrid(const SqlFilter& where, ListGrid* grid, const PageView& view);

// The totals line: "合同总金额:" total "(" " 收款合同:" receipt " 付款合同:" payment ")";
// business type 30 and any other type count in the total only.
struct PactStyleSum {
    QVariant style;   // Pact_Style (may be Null)
    double money = 0;
};
QString PactTotalsText(const QList<PactStyleSum>& sums);
