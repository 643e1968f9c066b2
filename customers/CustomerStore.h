#pragma once
#include "CustomerServices.h"
#include "Db.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// Loads, saves, deletes and the list query of T_Customer, without widgets.

struct CustomerRecord {
    qint64 id = 0;
    QString name;
    int kind = 0;            // dictionary entry of group 2; 0 when none
    QString province;        // decimal text of a province code; empty when none
    QString address, shortName, tel, fax, person, zip, email, webUrl, bank, account, taxNo, memo;
    QString addRen;
    QDateTime addTime;
    QString fjFlag;
};

// An edited customer that is no longer stored.
class CustomerVanished : public std::runtime_error {
public:
    CustomerVanished() : std::runtime_error("customer vanished") {}
};

// A choice of a combo box: shown text and item data.
struct ComboChoice {
    QString text;
    int data = 0;
    QString key;   // the stored text the data stands for
};

// A field of the customer searches: caption and the column expression it stands for.
struct SearchField {
    const char* caption;
    const char* expression;
};

namespace CustomerStore {

std::optional<CustomerRecord> load(qint64 id);
// Dictionary group 2 and the provinces, in stored order.
QList<ComboChoice> kinds();
QList<ComboChoice> provinces();

// Adds (id 0) or updates the customer and rewrites its attachments, in one transaction that
// is committed only when everything was written. Add: new ID and link key, the signed-in
// owner, sflag 0. Edit: ID, link key and owner stay; CustomerVanished when the row is gone.
// Returns the customer's ID.
qint64 save(CustomerRecord& rec, bool edit, const QList<AttachmentFile>& files);

bool usedByContactRecords(qint64 id);
bool usedByContracts(qint64 id);
// Deletes the customer and its attachments in one transaction; false when it is not stored.
bool remove(qint64 id);

// The five search fields of the customer search and the picker, in their order.
const QList<SearchField>& searchFields();
// The search text without ",", "'", ".", "%" and blanks.
QString cleanSearchText(const QString& text);
// "<field> contains <cleaned text>", without regard to case, for the column expression of
// one of the search fields; any other expression gives an empty filter.
SqlFilter searchFilter(const QString& expression, const QString& text);

// One page of the customers the signed-in user may see that match the filter, newest first.
// Columns: ID, name, kind name, short name, address, tel, fax, zip, person, bank, account,
// tax number, e-mail, web address, memo, owner account, add time.
struct Page {
    int count = 0;
    int pageCount = 0;
    int page = 0;          // clamped: 1..pageCount, or 0 when nothing matched
    QSqlQuery rows;        // positioned before the page's first row
};
Page page(const SqlFilter& where, int requestedPage, int pageSize);
// The page's select alone, as the list runs it (benchmarks).
QString pageSql(const SqlFilter& where, int pageSize, int offset, QVariantList* values);

}
