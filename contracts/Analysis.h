#pragma once
#include "Db.h"
#include "PagingState.h"

#include <QList>
#include <QString>

class ListGrid;
class QLabel;

// The analysis lists: every plan, settlement, change or execution record of the contracts
// whose owner the user may see, joined with its contract, newest first, with names taken
// from joins (customer, business type, codes). The settlement lists add the amounts up by
// business type into a summary line. The per-user totals: planned and actual settlements
// of receipt and payment contracts for each visible account, and a total row.
namespace Analysis {

enum class List { Plan, Fact, Vary, Exec };

// Fills the grid; writes "共有记录数：" & rows into view.status and the summary line (or
// empty text) into view.totals. The page of the view is not used: these lists are not paged.
// A condition names the sub-record's columns plainly and the contract's as T_pact.Column.
void fill(List list, ListGrid* grid, const SqlFilter& where, const PageView& view);
// The main window's form: VS1 or any grid, texts into frmMain's Label2 and Label17.
void fillForMain(List list, ListGrid* grid, const SqlFilter& where);

// The one statement a list load runs (for measuring it alone).
SqlFilter listStatement(List list, const SqlFilter& where);

// The summary line of a settlement list; an empty receipt or payment total prints empty.
QString summaryText(List list, const QString& receipt, const QString& payment, const QString& other);

// Rows under the grid's two header rows: one per visible user, then "Total". Writes
// "共有记录数：" & users into status (when not null).
void fillAmountByUser(ListGrid* grid, const SqlFilter& planWhere, const SqlFilter& factWhere, QLabel* status);
// The statements the totals run: the users, then planned and actual sums for business
// types 10 and 11.
QList<SqlFilter> amountByUserStatements(const SqlFilter& planWhere, const SqlFilter& factWhere);

}
