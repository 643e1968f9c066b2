#pragma once
#include "Db.h"
#include "PagingState.h"

#include <QHash>
#include <QList>
#include <QString>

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

inline constexpr int PactPageSize = 50;

// The statements of one page (the benchmark times them alone); the loader reads the page
// through PactPageStatement, which picks its IDs first.
struct PactPageSql {
    SqlFilter where;      // the caller's condition with the visible-accounts restriction
    QString totals;       // per business type: style, row count, amount (the count is their sum)
    QString page;         // every matching row newest first: the whole-row form a page of IDs must equal
    QString ids;          // their IDs, oldest first, without the direction
};
PactPageSql PactListSql(const SqlFilter& where);

// How a page is read: pages past the middle from the oldest end, reversed after reading, so
// no page skips more than half of the rows.
struct PactPageRead {
    bool fromEnd = false;
    int limit = 0;
    int offset = 0;
};
PactPageRead PactPageReadFor(int page, qint64 count);
// The statement that reads a page (bound with sql.where.values): the rows of `page`, or of
// the same oldest first when read.fromEnd, that the read's LIMIT gives, in that order.
QString PactPageStatement(const PactPageSql& sql, const PactPageRead& read, const SqlDialect& dialect);

// The totals line: "合同总金额:" total "(" " 收款合同:" receipt " 付款合同:" payment ")";
// business type 30 and any other type count in the total only.
struct PactStyleSum {
    QVariant style;   // Pact_Style (may be Null)
    QString money;    // decimal text, every digit
    qint64 rows = 0;
};
QString PactTotalsText(const QList<PactStyleSum>& sums);

// A grid with one header row, the given headers and widths (twips, -1 keeps the default)
// and rows of 280 twips; earlier rows go. A column with a sample holds it whole too.
struct GridColumn {
    const char* header;
    int width;
    const char* fits = nullptr;
};
void PrepareGrid(ListGrid* grid, const QList<GridColumn>& columns);

// Names of the dictionary entries, read once per load; "" for a code without an entry.
class DictNames {
public:
    DictNames();
    QString name(const QVariant& id) const;
private:
    QHash<qint64, QString> m_names;
};

// A money value as cell text: "" for Null, no binary noise.
QString MoneyText(const QVariant& v);
