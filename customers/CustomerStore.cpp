/*
 * Builds and runs the SQL for T_Customer. List reads join the data dictionary for the kind name,
 * and visibleCustomers restricts them to the rows whose AddRen the signed-in user may see. page
 * counts the matching rows, clamps the requested page and only then runs the select built by
 * pageSql. save and remove run inside one Db::Transaction, together with the attachment rows keyed
 * by FjFlag, so an exception before commit() leaves everything uncommitted.
 */
#include "CustomerStore.h"
#include "Fmt.h"
#include "Pub_Common.h"
#include "Session.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// An inner join, so a customer whose Customer_Kind has no dictionary row appears in neither the
// count nor the list.
const QString ListFrom = QStringLiteral(
    " FROM T_Customer INNER JOIN T_DataDictionary ON T_Customer.Customer_Kind = T_DataDictionary.ID");

// The select's column positions 0..16 are the indexes CustomerList::appendRows reads.
const QString ListColumns = QStringLiteral(
    "SELECT T_Customer.ID, T_Customer.Customer_Name, T_DataDictionary.Mc AS CusKind, T_Customer.Customer_JC,"
    " T_Customer.Customer_Address, T_Customer.Office_Tel, T_Customer.Office_Fax, T_Customer.Office_Zip,"
    " T_Customer.Office_Person, T_Customer.KHh, T_Customer.Zh, T_Customer.Swdjh, T_Customer.Office_Email,"
    " T_Customer.Web_Url, T_Customer.Memo, T_Customer.AddRen, T_Customer.AddTime");

// The editor's columns after ID, in the order of CustomerRecord's text fields.
const QStringList EditColumns = {
    QStringLiteral("Customer_Name"), QStringLiteral("Customer_Kind"), QStringLiteral("Customer_Province"),
    QStringLiteral("Customer_Address"), QStringLiteral("Customer_JC"), QStringLiteral("Office_Tel"),
    QStringLiteral("Office_Fax"), QStringLiteral("Office_Person"), QStringLiteral("Office_Zip"),
    QStringLiteral("Office_Email"), QStringLiteral("Web_Url"), QStringLiteral("KHh"), QStringLiteral("Zh"),
    QStringLiteral("Swdjh"), QStringLiteral("Memo"), QStringLiteral("AddTime"), QStringLiteral("FjFlag")};

// The values must follow EditColumns one for one. The update binds its "col = ?" list in that
// order and the insert pairs the two lists, so a shift in either list stores values under the
// wrong columns.
QVariantList editValues(const CustomerRecord& r)
{
    return {r.name, r.kind, r.province, r.address, r.shortName, r.tel, r.fax, r.person, r.zip, r.email,
            r.webUrl, r.bank, r.account, r.taxNo, r.memo, r.addTime, r.fjFlag};
}

// A null gives an invalid QDateTime. A native date-time is used as is, and any other value is
// parsed as text.
QDateTime toDateTime(const QVariant& v)
{
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    return Fmt::parseDateTime(v.toString());
}

SqlFilter visibleCustomers(const SqlFilter& where)
{
    // As a key list, so the newest-first order walks the key instead of sorting whole rows.
    const SqlFilter owners = VisibleUsersFilter(QStringLiteral("AddRen"));
    return where
        && SqlFilter(QStringLiteral("T_Customer.ID IN (SELECT ID FROM T_Customer WHERE %1)").arg(owners.clause), owners.values);
}

// Column 0 gives the shown text; column 1 gives both the integer data and its text as the key.
QList<ComboChoice> choices(const QString& sql)
{
    QList<ComboChoice> out;
    QSqlQuery q = Db::exec(sql);
    while (q.next()) out.append({q.value(0).toString(), q.value(1).toInt(), q.value(1).toString()});
    return out;
}

} // namespace

namespace CustomerStore {

std::optional<CustomerRecord> load(qint64 id)
{
    // Result positions: 0 is ID, 1..17 are EditColumns in order, 18 is AddRen. So name is 1, kind
    // 2, province 3, address..memo 4..15, AddTime 16 and FjFlag 17.
    QSqlQuery q = Db::exec(QStringLiteral("SELECT ID, ") + EditColumns.join(QLatin1String(", "))
                               + QStringLiteral(", AddRen FROM T_Customer WHERE ID = ?"),
                           {id});
    if (!q.next()) return std::nullopt;
    CustomerRecord r;
    r.id = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.kind = q.value(2).toInt();
    r.province = q.value(3).toString();
    QString* texts[] = {&r.address, &r.shortName, &r.tel, &r.fax, &r.person, &r.zip, &r.email,
                        &r.webUrl, &r.bank, &r.account, &r.taxNo, &r.memo};
    for (int i = 0; i < 12; ++i) *texts[i] = q.value(4 + i).toString();
    r.addTime = toDateTime(q.value(16));
    r.fjFlag = q.value(17).toString();
    r.addRen = q.value(18).toString();
    return r;
}

QList<ComboChoice> kinds()
{
    return choices(QStringLiteral("SELECT mc, ID FROM T_DataDictionary WHERE UpID = 2 ORDER BY ID"));
}

QList<ComboChoice> provinces()
{
    // The code is carried as a whole number; a code that is none gives 0.
    QList<ComboChoice> out;
    QSqlQuery q = Db::exec(QStringLiteral("SELECT mc, code FROM T_address WHERE upcode = '0' ORDER BY ID"));
    while (q.next()) {
        const QString code = q.value(1).toString();
        // For example, a code of " 11 " gives data 11 and keeps " 11 " as the key; a non-numeric
        // code gives data 0.
        out.append({q.value(0).toString(), code.trimmed().toInt(), code});
    }
    return out;
}

qint64 save(CustomerRecord& rec, bool edit, const QList<AttachmentFile>& files)
{
    Db::Transaction tx;
    rec.addTime = QDateTime::currentDateTime();
    // Drops the milliseconds, so 10:15:30.742 is stored as 10:15:30.000.
    rec.addTime = rec.addTime.addMSecs(-rec.addTime.time().msec());
    if (edit) {
        {
            // The inner block ends this query before the UPDATE runs. On an edit, the caller's
            // fjFlag and addRen are replaced by the stored ones.
            QSqlQuery q = Db::exec(QStringLiteral("SELECT FjFlag, AddRen FROM T_Customer WHERE ID = ?"), {rec.id});
            if (!q.next()) throw CustomerVanished();
            rec.fjFlag = q.value(0).toString();
            rec.addRen = q.value(1).toString();
        }
        // A customer stored without a link key gets one, so its files are never kept
        // under the empty key that other keyless rows share.
        if (rec.fjFlag.isEmpty()) rec.fjFlag = NewGuidText();
        QStringList sets;
        for (const QString& c : EditColumns) sets << c + QStringLiteral(" = ?");
        // The values are bound in EditColumns order and the ID last for the WHERE. AddRen is not
        // among the set columns, so the owner never changes on an edit.
        Db::exec(QStringLiteral("UPDATE T_Customer SET ") + sets.join(QLatin1String(", ")) + QStringLiteral(" WHERE ID = ?"),
                 editValues(rec) << rec.id);
    } else {
        rec.fjFlag = NewGuidText();
        rec.addRen = UserCode;
        rec.id = InsertOwnedRow(QStringLiteral("T_Customer"),
                                EditColumns + QStringList{QStringLiteral("AddRen"), QStringLiteral("sflag")},
                                editValues(rec) << rec.addRen << 0);
    }
    // Runs after the row write, with the key just settled, so a new customer's files go under its
    // fresh key.
    RewriteAttachmentRows(rec.fjFlag, files);
    tx.commit();
    return rec.id;
}

bool usedByContactRecords(qint64 id)
{
    return Db::hasRow(QStringLiteral("SELECT ID FROM T_CustomerJL WHERE Customer_ID = ?"), {id});
}

bool usedByContracts(qint64 id)
{
    return Db::hasRow(QStringLiteral("SELECT ID FROM T_Pact WHERE CustomerID = ?"), {id});
}

bool remove(qint64 id)
{
    Db::Transaction tx;
    // No row gives an invalid scalar; returning without commit() leaves the transaction
    // uncommitted.
    const QVariant stored = Db::scalar(QStringLiteral("SELECT FjFlag FROM T_Customer WHERE ID = ?"), {id});
    if (!stored.isValid()) return false;
    const QString key = stored.toString();
    // The key had to be read first, because once the row is deleted nothing holds it.
    Db::exec(QStringLiteral("DELETE FROM T_Customer WHERE ID = ?"), {id});
    DeleteAttachmentRows(key);
    tx.commit();
    return true;
}

const QList<SearchField>& searchFields()
{
    static const QList<SearchField> fields = {
        {"客户名称", "Customer_Name"},
        {"客户类型", "T_DataDictionary.Mc"},
        {"简称", "Customer_JC"},
        {"地址", "Customer_Address"},
        {"联系人", "Office_Person"},
    };
    return fields;
}

QString cleanSearchText(const QString& text)
{
    // Each listed character is removed wherever it occurs, so "a,b 'c'%" becomes "abc".
    static const QRegularExpression removed(QStringLiteral("[,'.% ]"));
    return QString(text).remove(removed);
}

SqlFilter searchFilter(const QString& expression, const QString& text)
{
    // Only the known expressions reach the SQL text.
    auto known = std::find_if(searchFields().begin(), searchFields().end(),
                              [&](const SearchField& f) { return expression == QLatin1String(f.expression); });
    // Only exact matches with a listed expression go on; anything else gives an empty filter and
    // no SQL text.
    if (known == searchFields().end()) return {};
    QString column = QString::fromLatin1(known->expression);
    // An unqualified column gets the table name: "Customer_Name" becomes
    // "T_Customer.Customer_Name", while "T_DataDictionary.Mc" stays as it is.
    if (!column.contains(QLatin1Char('.'))) column = QStringLiteral("T_Customer.") + column;
    const SqlDialect d = SqlDialect::of(Db::connection());
    // The cleaned text is bound as a value, never spliced into the SQL; for example, "ACME co."
    // becomes the pattern "%ACMEco%".
    return SqlFilter(d.likeNoCase(column), {QStringLiteral("%") + cleanSearchText(text) + QStringLiteral("%")});
}

QString pageSql(const SqlFilter& where, int pageSize, int offset, QVariantList* values)
{
    const SqlFilter f = visibleCustomers(where);
    if (values) *values = f.values;
    // Ordered by ID, highest first, so the newest customers lead.
    return ListColumns + ListFrom + QStringLiteral(" WHERE ") + f.clause + QStringLiteral(" ORDER BY T_Customer.ID DESC")
        + SqlDialect::of(Db::connection()).limit(pageSize, offset);
}

Page page(const SqlFilter& where, int requestedPage, int pageSize)
{
    Page p;
    const SqlFilter f = visibleCustomers(where);
    p.count = Db::scalar(QStringLiteral("SELECT COUNT(*)") + ListFrom + QStringLiteral(" WHERE ") + f.clause, f.values).toInt();
    // Rounds up: 45 rows at 20 per page give 3 pages, and 0 rows give 0 pages.
    p.pageCount = (p.count + pageSize - 1) / pageSize;
    // Below 1 becomes 1 and above pageCount becomes pageCount. A request for page 5 of 3 gives 3;
    // with no rows the page ends at 0.
    p.page = qMax(requestedPage, 1);
    if (p.page > p.pageCount) p.page = p.pageCount;
    // With no match the select is skipped and rows stays a default query.
    if (p.count == 0) return p;
    QVariantList values;
    // Page 3 at 20 per page reads from offset 40.
    const QString sql = pageSql(where, pageSize, (p.page - 1) * pageSize, &values);
    p.rows = Db::exec(sql, values);
    return p;
}

} // namespace CustomerStore
