#pragma once
#include "ContactServices.h"
#include "Db.h"

#include <QDate>
#include <QTime>
#include <QString>
#include <optional>

class ListGrid;

// One contact with a customer (T_CustomerJL).
struct ContactRecord {
    qint64 id = 0;
    qint64 customerId = 0;
    QString customerName;    // read with the record; not stored in T_CustomerJL
    bool customerFound = false; // the customer row exists
    int way = 0;             // dictionary group 32; 0 when none
    int importance = 0;      // dictionary group 37; 0 when none
    QString content;
    bool remind = false;
    QDate remindDay;         // invalid when not stored
    QDate contactDate;       // invalid when not stored
    QTime contactTime;       // the time of day the stored date carries (a mail's send time)
    QString addRen;
};

// Loads, saves and deletes of contact records and the contact list, without widgets.
namespace ContactRecords {

constexpr int PageSize = 50;
constexpr int ListColumns = 10;
constexpr int DictWay = 32;
constexpr int DictImportance = 37;

std::optional<ContactRecord> load(qint64 id);
// Adds the record with a new ID, recorded by the signed-in account; the reminder day is
// stored only when the reminder is on. Returns the new ID.
qint64 add(const ContactRecord& rec);
// Rewrites the stored record rec.id, recorded by the signed-in account; the reminder day
// only when the reminder is on, otherwise the stored one stays. False when it is gone.
bool update(const ContactRecord& rec);
void remove(qint64 id);

// The two search fields, in their order: caption and column.
struct SearchField {
    const char* caption;
    const char* column;
};
const QList<SearchField>& searchFields();
// "<column> contains <cleaned text>", without regard to case; empty for any other column.
SqlFilter searchFilter(const QString& column, const QString& text);

// One page of the visible contact records matching the filter into the grid; the page,
// clamped, in *view.page; the status text into view.status.
void fillPage(ListGrid* grid, const SqlFilter& where, const PageView& view);
// The page's select alone, as the list runs it (benchmarks).
QString pageSql(const SqlFilter& where, int offset, QVariantList* values);

// The main window's list: an empty filter becomes "(1=1)" for the caller too; page
// ContactListPage, status in the main window's Label2.
void FillContactRecordPage(ListGrid* grid, SqlFilter& where);

}
