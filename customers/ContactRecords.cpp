/*
 * Reads and writes customer contact records in T_CustomerJL and fills paged list grids with them.
 * load joins a record with its customer. add and update write the same five columns, the optional
 * reminder day, the contact time and the current account. fillPage counts the visible rows, clamps
 * the page and loads one page. It then swaps each recorder's account for a user name found in a
 * single query.
 */
#include "ContactRecords.h"
#include "CustomerList.h"
#include "CustomerStore.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "PagingState.h"
#include "Session.h"
#include "frmMain.h"

#include <QHash>
#include <QLabel>
#include <QSet>

namespace {

struct Column {
    const char* header;
    int width;
};
// The ten headers follow the order of the cells fillPage builds for each row; the ID column's
// width of -1 is skipped by prepareGrid, so that column keeps the width the grid gives it.
const Column Columns[ContactRecords::ListColumns] = {
    {"ID", -1},         {"序号", 600},         {"客户名称", 2500}, {"交流方式", 1500}, {"交流内容", 3500},
    {"重要度", 1500},   {"设置备忘提醒", 3000}, {"提醒日期", 2000}, {"交流日期", 2000}, {"交流人", 2000},
};

// Records whose customer's owner is a visible account; who recorded them does not matter.
const QString ListFrom = QStringLiteral(
    " FROM T_CustomerJL INNER JOIN T_Customer ON T_CustomerJL.Customer_ID = T_Customer.ID"
    " LEFT JOIN T_DataDictionary way ON way.ID = T_CustomerJL.JLStyle"
    " LEFT JOIN T_DataDictionary imp ON imp.ID = T_CustomerJL.JLZYD");

SqlFilter visibleRecords(const SqlFilter& where)
{
    return VisibleUsersFilter(QStringLiteral("T_Customer.addren")) && where;
}

void prepareGrid(ListGrid* grid)
{
    grid->clear();
    grid->setCols(ContactRecords::ListColumns);
    grid->setRows(1);
    grid->setFixedRows(1);
    for (int c = 0; c < ContactRecords::ListColumns; ++c) {
        grid->setTextMatrix(0, c, QString::fromUtf8(Columns[c].header));
        if (Columns[c].width >= 0) grid->setColWidth(c, Columns[c].width);
    }
    // Column 2 holds the customer name both in the headers and in the rows fillPage adds.
    grid->setNameCol(2);  // 客户名称
    grid->setRowHeightTwips(280);
}

// Names of the accounts that recorded the page's rows, in one query: account without regard
// to case -> name of its first user row.
QHash<QString, QString> recorderNames(const QSet<QString>& accounts)
{
    QHash<QString, QString> names;
    if (accounts.isEmpty()) return names;
    // The accounts arrive lower-cased and are compared with lower(zh), so case in T_User does not
    // matter.
    const SqlFilter f = SqlFilter::in(QStringLiteral("lower(zh)"), QStringList(accounts.begin(), accounts.end()));
    QSqlQuery q = Db::exec(QStringLiteral("SELECT zh, xm FROM T_User WHERE ") + f.clause + QStringLiteral(" ORDER BY ID"), f.values);
    while (q.next()) {
        const QString key = q.value(0).toString().toLower();
        // Rows arrive by ID, so the lower ID wins: "LI" at ID 3 and "li" at ID 7 both map to key
        // "li", and the name from ID 3 is kept.
        if (!names.contains(key)) names.insert(key, q.value(1).toString());
    }
    return names;
}

QVariantList recordValues(const ContactRecord& rec)
{
    // The values follow RecordColumns one for one, which both add and update rely on.
    return {rec.customerId, rec.way, rec.content, rec.importance, Db::flagValue(rec.remind)};
}

// The contact date, with the time of day it was stored with, so a save keeps a mail's send time.
QVariant contactValue(const ContactRecord& rec)
{
    // A time of exactly midnight counts as no time, so only the date is stored.
    if (!rec.contactTime.isValid() || rec.contactTime == QTime(0, 0)) return Db::dateValue(rec.contactDate);
    return Db::dateTimeValue(QDateTime(rec.contactDate, rec.contactTime));
}

const QStringList RecordColumns = {QStringLiteral("Customer_ID"), QStringLiteral("JLStyle"), QStringLiteral("JLContent"),
                                   QStringLiteral("JLZYD"), QStringLiteral("IsTX")};

} // namespace

namespace ContactRecords {

std::optional<ContactRecord> load(qint64 id)
{
    QSqlQuery q = Db::exec(QStringLiteral(
                               "SELECT T_CustomerJL.ID, T_CustomerJL.Customer_ID, T_Customer.Customer_Name, T_CustomerJL.JLStyle,"
                               " T_CustomerJL.JLZYD, T_CustomerJL.JLContent, T_CustomerJL.IsTX, T_CustomerJL.DayTx,"
                               " T_CustomerJL.addtime, T_CustomerJL.addren, T_Customer.ID"
                               " FROM T_CustomerJL LEFT JOIN T_Customer ON T_Customer.ID = T_CustomerJL.Customer_ID"
                               " WHERE T_CustomerJL.ID = ?"),
                           {id});
    // An unknown ID gives no record; a record whose customer row is gone still loads, with
    // customerFound false.
    if (!q.next()) return std::nullopt;
    ContactRecord r;
    r.id = q.value(0).toLongLong();
    r.customerId = q.value(1).toLongLong();
    r.customerName = q.value(2).toString();
    r.way = q.value(3).toInt();
    r.importance = q.value(4).toInt();
    r.content = q.value(5).toString();
    r.remind = q.value(6).toInt() != 0;
    r.remindDay = Fmt::parseDate(Fmt::cell(q.value(7)));
    // The stored contact value is split into date and time, which contactValue puts back together
    // on the next save.
    const QDateTime contact = Fmt::parseDateTime(Fmt::cell(q.value(8)));
    r.contactDate = contact.date();
    r.contactTime = contact.time();
    r.addRen = q.value(9).toString();
    r.customerFound = !q.value(10).isNull();
    return r;
}

qint64 add(const ContactRecord& rec)
{
    QStringList cols = RecordColumns;
    QVariantList values = recordValues(rec);
    // Without a reminder, DayTx is left out of the insert, so the column takes whatever the table
    // gives it.
    if (rec.remind) {
        cols << QStringLiteral("DayTx");
        values << Db::dateValue(rec.remindDay);
    }
    cols << QStringLiteral("addtime") << QStringLiteral("addren");
    values << contactValue(rec) << UserCode;
    return InsertOwnedRow(QStringLiteral("T_CustomerJL"), cols, values);
}

bool update(const ContactRecord& rec)
{
    Db::Transaction tx;
    HoldSignedInAccount();
    // The existence check runs inside the transaction; a missing row returns false before the
    // commit.
    if (!Db::hasRow(QStringLiteral("SELECT ID FROM T_CustomerJL WHERE ID = ?"), {rec.id})) return false;
    QStringList sets;
    for (const QString& c : RecordColumns) sets << c + QStringLiteral(" = ?");
    QVariantList values = recordValues(rec);
    // When the reminder is off, DayTx is not in the SET list, so a reminder day stored earlier
    // stays in the row.
    if (rec.remind) {
        sets << QStringLiteral("DayTx = ?");
        values << Db::dateValue(rec.remindDay);
    }
    sets << QStringLiteral("addtime = ?") << QStringLiteral("addren = ?");
    // The ID goes last to match the WHERE placeholder; addren is rewritten with the current
    // account, so an edit makes the editor the recorder.
    values << contactValue(rec) << UserCode << rec.id;
    Db::exec(QStringLiteral("UPDATE T_CustomerJL SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ID = ?"), values);
    tx.commit();
    return true;
}

void remove(qint64 id)
{
    Db::exec(QStringLiteral("DELETE FROM T_CustomerJL WHERE ID = ?"), {id});
}

const QList<SearchField>& searchFields()
{
    static const QList<SearchField> fields = {{"客户名称", "T_Customer.Customer_Name"}, {"增加人员(帐号)", "T_CustomerJL.addren"}};
    return fields;
}

SqlFilter searchFilter(const QString& column, const QString& text)
{
    for (const SearchField& f : searchFields()) {
        // Only the listed columns can be searched; any other column gives an empty filter.
        if (column != QLatin1String(f.column)) continue;
        const SqlDialect d = SqlDialect::of(Db::connection());
        // The cleaned text is wrapped in %, so "abc" (if cleaning leaves it as it is) becomes
        // "%abc%", matched without regard to case.
        return SqlFilter(d.likeNoCase(column), {QStringLiteral("%") + CustomerStore::cleanSearchText(text) + QStringLiteral("%")});
    }
    return {};
}

QString pageSql(const SqlFilter& where, int offset, QVariantList* values)
{
    const SqlFilter f = visibleRecords(where);
    // The values come back combined with the visibility filter's values, in the order the clause
    // uses them.
    if (values) *values = f.values;
    return QStringLiteral("SELECT T_CustomerJL.ID, T_Customer.Customer_Name, way.mc, T_CustomerJL.JLContent, imp.mc,"
                          " T_CustomerJL.IsTX, T_CustomerJL.DayTx, T_CustomerJL.addtime, T_CustomerJL.addren") +
           ListFrom + QStringLiteral(" WHERE ") + f.clause + QStringLiteral(" ORDER BY T_CustomerJL.ID DESC") +
           SqlDialect::of(Db::connection()).limit(PageSize, offset);
}

void fillPage(ListGrid* grid, const SqlFilter& where, const PageView& view)
{
    prepareGrid(grid);
    // Without a page pointer the first page is loaded and no page is written back.
    int page = view.page ? *view.page : 0;
    // 0 stands for the first page; so does a negative page.
    if (page < 1) page = 1;
    if (view.page) *view.page = page;

    const SqlFilter f = visibleRecords(where);
    const int count = Db::scalar(QStringLiteral("SELECT COUNT(*)") + ListFrom + QStringLiteral(" WHERE ") + f.clause, f.values).toInt();
    if (count == 0) return;   // header only; page and status as they were
    // Rounded up: 45 rows with a PageSize of 20 give pageCount 3, and a requested page 5 is
    // clamped to 3.
    const int pageCount = (count + PageSize - 1) / PageSize;
    if (page > pageCount) page = pageCount;
    if (view.page) *view.page = page;

    QVariantList values;
    QSqlQuery q = Db::exec(pageSql(where, (page - 1) * PageSize, &values), values);
    QList<QStringList> rows;
    QStringList accounts;
    // Row numbers run on across pages: page 3 with a PageSize of 20 starts at 41.
    int number = (page - 1) * PageSize + 1;
    while (q.next()) {
        const QString account = q.value(8).toString();
        rows << QStringList{Fmt::cell(q.value(0)),
                            QString::number(number++),
                            q.value(1).toString(),
                            q.value(2).toString(),
                            q.value(3).toString(),
                            q.value(4).toString(),
                            q.value(5).toInt() != 0 ? QStringLiteral("提醒") : QStringLiteral("不提醒"),
                            Fmt::cell(q.value(6)),
                            Fmt::cell(q.value(7)),
                            account};
        accounts << account.toLower();
    }
    const QHash<QString, QString> names = recorderNames(QSet<QString>(accounts.begin(), accounts.end()));
    grid->beginUpdate();
    for (QStringList& cells : rows) {
        // The account cell becomes the user's name, or stays as the account when no user row
        // matches.
        cells[9] = names.value(cells[9].toLower(), cells[9]);
        // Cells one by one, so a tab in the content stays in its cell.
        grid->addRow(cells);
    }
    grid->endUpdate();
    if (view.status) view.status->setText(CustomerList::statusText(count, page, pageCount));
}

void FillContactRecordPage(ListGrid* grid, SqlFilter& where)
{
    // The empty filter is replaced in the caller's own object, so the caller holds "(1=1)"
    // afterwards.
    if (where.isEmpty()) where = SqlFilter(QStringLiteral("(1=1)"));
    // This form pages with the shared ContactListPage and reports its status in the main window's
    // Label2.
    fillPage(grid, where, PageView{&ContactListPage, frmMain::instance()->Label2, nullptr});
}

}

void FillContactRecordGrid(ListGrid* grid, const SqlFilter& where, const PageView& view)
{
    // Lets callers outside the namespace choose the PageView, for example a dialog that keeps its
    // own page counter.
    ContactRecords::fillPage(grid, where, view);
}
