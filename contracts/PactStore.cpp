/*
 * Reads and writes contracts in T_Pact and their four sub-record tables, which hang on the
 * contract's Pact_Flag link key. LoadPact maps one row into a PactRecord plus its customer's name.
 * SavePact inserts or updates that row and rewrites its attachment rows in one transaction.
 * DeletePact removes sub-records and attachments before the contract itself. LoadPactSubRows
 * builds the editor's grid cells. SettlementSum and OpenAmountText give the settlement dialogs the
 * sum of the other records and the amount still open.
 */
#include "PactStore.h"

#include "AmountRules.h"
#include "Db.h"
#include "Fmt.h"
#include "PactList.h"
#include "Session.h"

namespace {

// table() indexes this array with int(kind), so the order here must follow SubKind's order.
// DeletePact clears all four tables.
const QString Tables[] = {QStringLiteral("T_PactBalancePlan"), QStringLiteral("T_PactBalanceFact"),
                          QStringLiteral("T_PactVary"), QStringLiteral("T_PactExec")};

QString table(SubKind kind) { return Tables[int(kind)]; }

// A record ID from a grid cell; nothing when the text is no whole number.
std::optional<qint64> recordId(const QString& text)
{
    bool ok = false;
    // Trimmed, so " 7" gives 7; "" or "7x" gives nothing, and callers then run no query.
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

QString text(const QSqlQuery& q, const char* column)
{
    const QVariant v = q.value(QString::fromLatin1(column));
    // A Null column becomes an empty string, not the text of a default value.
    return v.isNull() ? QString() : v.toString();
}

// A Null or non-numeric code reads as 0, as QVariant::toInt gives.
int code(const QSqlQuery& q, const char* column) { return q.value(QString::fromLatin1(column)).toInt(); }

QDate date(const QSqlQuery& q, const char* column)
{
    const QVariant v = q.value(QString::fromLatin1(column));
    if (v.isNull()) return {};
    // The driver may hand a date, a date-time or text; only text is parsed.
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return Fmt::parseDate(v.toString());
}

// The amount in the first column of the first row, read exactly; "0" when there is none.
QString moneyScalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery q = Db::exec(sql, values);
    Db::exactNumbers(q);
    // SUM over no rows gives Null, so a contract without records yields "0", not "".
    return q.next() && !q.value(0).isNull() ? Fmt::money(q.value(0)) : QStringLiteral("0");
}

QString percent(const QVariant& v)
{
    // A percentage is no amount: shown as the analysis lists show it, not cut to 4 places.
    return (v.isNull() ? QString() : Fmt::cell(v)) + QLatin1Char('%');
}

} // namespace

std::optional<PactRecord> LoadPact(int id)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT * FROM T_Pact WHERE ID = ?"), {id});
    Db::exactNumbers(q);
    if (!q.next()) return std::nullopt;
    PactRecord r;
    r.id = q.value(QStringLiteral("ID")).toInt();
    r.flag = text(q, "Pact_Flag");
    r.creatId = text(q, "Pact_CreatID");
    r.userId = text(q, "Pact_UserID");
    r.kind = code(q, "Pact_Kind");
    r.style = code(q, "Pact_Style");
    r.name = text(q, "Pact_Name");
    r.customerId = q.value(QStringLiteral("CustomerID")).toLongLong();
    r.dsr = text(q, "Your_PersonDSR");
    r.cbr = text(q, "Your_PersonCBR");
    r.fzr = text(q, "Your_PsersonFZR");
    r.begin = date(q, "Pact_BeginTime");
    r.end = date(q, "Pact_EndTime");
    r.signedOn = date(q, "Pact_QDTime");
    r.qdAddress = text(q, "Pact_QDAddress");
    r.bd = text(q, "Pact_BD");
    r.fkfs = code(q, "Pact_FKFS");
    r.hblx = code(q, "Pact_HBLX");
    r.sh = code(q, "Pact_SH");
    r.statu = code(q, "Pact_Statu");
    // Through MoneyText, a Null amount becomes "".
    r.money = MoneyText(q.value(QStringLiteral("Pact_Money")));
    r.content = text(q, "Pact_Content");
    r.memo = text(q, "Pact_MEMO");
    r.addRen = text(q, "Pact_AddRen");
    // The time goes through its cell text and is parsed back into a QDateTime.
    r.addTime = Fmt::parseDateTime(Fmt::cell(q.value(QStringLiteral("Pact_AddTime"))));
    QSqlQuery c = Db::exec(QStringLiteral("SELECT Customer_Name FROM T_Customer WHERE ID = ?"), {r.customerId});
    // customerFound and customerName are set only when the customer row exists; otherwise they
    // keep PactRecord's defaults.
    if (c.next()) {
        r.customerFound = true;
        r.customerName = c.value(0).isNull() ? QString() : c.value(0).toString();
    }
    return r;
}

bool SavePact(PactRecord& r, const QList<AttachmentFile>& files)
{
    const QStringList columns = {
        QStringLiteral("Pact_CreatID"), QStringLiteral("Pact_UserID"), QStringLiteral("Pact_Kind"),
        QStringLiteral("Pact_Style"), QStringLiteral("Pact_Name"), QStringLiteral("CustomerID"),
        QStringLiteral("Your_PersonDSR"), QStringLiteral("Your_PersonCBR"), QStringLiteral("Your_PsersonFZR"),
        QStringLiteral("Pact_BeginTime"), QStringLiteral("Pact_EndTime"), QStringLiteral("Pact_QDTime"),
        QStringLiteral("Pact_QDAddress"), QStringLiteral("Pact_BD"), QStringLiteral("Pact_FKFS"),
        QStringLiteral("Pact_HBLX"), QStringLiteral("Pact_Money"), QStringLiteral("Pact_SH"),
        QStringLiteral("Pact_Statu"), QStringLiteral("Pact_Content"), QStringLiteral("Pact_MEMO"),
        QStringLiteral("Pact_AddRen"), QStringLiteral("Pact_AddTime"), QStringLiteral("Pact_Flag")};
    // The saver becomes the adder on every save, edits included.
    r.addRen = UserCode;
    r.addTime = QDateTime::currentDateTime();
    // Milliseconds are dropped: 10:15:30.250 becomes 10:15:30.000.
    r.addTime = r.addTime.addMSecs(-r.addTime.time().msec());
    // A blank amount is stored as 0.
    if (r.money.trimmed().isEmpty()) r.money = QStringLiteral("0");
    const QVariantList values = {
        r.creatId, r.userId, r.kind, r.style, r.name, r.customerId, r.dsr, r.cbr, r.fzr,
        Db::dateValue(r.begin), Db::dateValue(r.end), Db::dateValue(r.signedOn), r.qdAddress, r.bd, r.fkfs,
        r.hblx, Db::moneyValue(r.money), r.sh, r.statu, r.content, r.memo, r.addRen,
        Db::dateTimeValue(r.addTime), r.flag};

    Db::Transaction tx;
    HoldSignedInAccount();
    if (r.id == 0) {
        // r.id takes the new ID, so the caller's record now names the inserted row.
        r.id = Db::insertWithNewID(QStringLiteral("T_Pact"), columns, values);
    } else {
        // A contract deleted meanwhile returns false before any write and without commit; the
        // attachments are not touched.
        if (!Db::hasRow(QStringLiteral("SELECT ID FROM T_Pact WHERE ID = ?"), {r.id})) return false;
        QStringList sets;
        // Each column gets "= ?" in list order, matching values; the ID is bound last for the
        // WHERE.
        for (const QString& c : columns) sets << c + QStringLiteral(" = ?");
        Db::exec(QStringLiteral("UPDATE T_Pact SET %1 WHERE ID = ?").arg(sets.join(QLatin1String(", "))),
                 values + QVariantList{r.id});
    }
    // Attachments are rewritten under r.flag inside the same transaction, so they commit together
    // with the contract row.
    RewriteAttachmentRows(r.flag, files);
    tx.commit();
    return true;
}

bool DeletePact(int id)
{
    Db::Transaction tx;
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Pact_Flag FROM T_Pact WHERE ID = ?"), {id});
    if (!q.next()) return false;
    const QString flag = q.value(0).toString();
    // The query is finished before the deletes that follow run on the connection.
    q.finish();
    // Sub-records and attachments hang on the link key; an empty key names nothing.
    if (!flag.isEmpty()) {
        for (const QString& t : Tables)
            Db::exec(QStringLiteral("DELETE FROM %1 WHERE Pact_Flag = ?").arg(t), {flag});
        DeleteAttachmentRows(flag);
    }
    // Returns true once the contract existed, even when it had no sub-records.
    Db::exec(QStringLiteral("DELETE FROM T_Pact WHERE ID = ?"), {id});
    tx.commit();
    return true;
}

QString NewContractNumber(const QDateTime& at)
{
    // The number is to the second, "ht" plus 14 digits; two calls in the same second give the same
    // text.
    return QStringLiteral("ht") + at.toString(QStringLiteral("yyyyMMddHHmmss"));
}

PactSubRows LoadPactSubRows(const QString& flag)
{
    PactSubRows rows;
    // The total is found by the link key, not the ID. Every plan and settlement row repeats this
    // same total text as one of its cells.
    rows.total = moneyScalar(QStringLiteral("SELECT Pact_Money FROM T_Pact WHERE Pact_Flag = ?"), {flag});
    const QString& total = rows.total;
    const DictNames dict;
    auto each = [&](SubKind kind, const std::function<QStringList(const QSqlQuery&, const QString&)>& cells) {
        QList<QStringList> out;
        QSqlQuery q = Db::exec(QStringLiteral("SELECT * FROM %1 WHERE Pact_Flag = ? ORDER BY ID").arg(table(kind)), {flag});
        Db::exactNumbers(q);
        int n = 1;
        while (q.next()) out << cells(q, QString::number(n++));
        return out;
    };
    auto v = [](const QSqlQuery& q, const char* c) { return q.value(QString::fromLatin1(c)); };
    auto cell = [&](const QSqlQuery& q, const char* c) { return Fmt::cell(v(q, c)); };
    rows.exec = each(SubKind::Exec, [&](const QSqlQuery& q, const QString& n) {
        return QStringList{cell(q, "ID"), n, cell(q, "PactExec_Addtime"), cell(q, "PactExec_Fzr"),
                           cell(q, "PactExec_Exec"), cell(q, "PactEXEC_Memo")};
    });
    rows.vary = each(SubKind::Vary, [&](const QSqlQuery& q, const QString& n) {
        return QStringList{cell(q, "ID"), n, dict.name(v(q, "PactVary_Kind")), cell(q, "PactVary_Reason"),
                           cell(q, "PactVary_Memo"), cell(q, "PactVary_By"), cell(q, "PactVary_DateTime"),
                           cell(q, "PactVary_PZR"), cell(q, "PactVary_FZR"), cell(q, "PactVary_Memo1")};
    });
    rows.fact = each(SubKind::Fact, [&](const QSqlQuery& q, const QString& n) {
        // Settlement cells: ID, number, method, nature, contract total, percentage, amount, date,
        // then the people and the remark.
        return QStringList{cell(q, "ID"), n, dict.name(v(q, "Balance_Style")), dict.name(v(q, "Balance_Kind")),
                           total, percent(v(q, "Balance_Bl")), MoneyText(v(q, "Balance_Money")),
                           cell(q, "Balance_DateTime"), cell(q, "Balance_YourJSR"), cell(q, "Balance_CBR"),
                           cell(q, "Balance_Fzr"), cell(q, "Balance_Memo")};
    });
    rows.plan = each(SubKind::Plan, [&](const QSqlQuery& q, const QString& n) {
        // Plan cells differ from settlements: Balance_Fzr comes before Plan_DateTime, and there
        // are fewer people columns.
        return QStringList{cell(q, "ID"), n, dict.name(v(q, "Balance_Style")), dict.name(v(q, "Balance_Kind")),
                           total, percent(v(q, "Balance_Bl")), MoneyText(v(q, "Balance_Money")),
                           cell(q, "Balance_Fzr"), cell(q, "Plan_DateTime"), cell(q, "Balance_Memo")};
    });
    return rows;
}

bool SubRecordExists(SubKind kind, const QString& id)
{
    const auto key = recordId(id);
    // A non-numeric ID gives false without a query.
    return key && Db::hasRow(QStringLiteral("SELECT ID FROM %1 WHERE ID = ?").arg(table(kind)), {*key});
}

bool DeleteSubRecord(SubKind kind, const QString& id)
{
    const auto key = recordId(id);
    if (!key) return false;
    // True only when a row was actually deleted.
    return Db::exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table(kind)), {*key}).numRowsAffected() > 0;
}

QString SettlementSum(SubKind kind, const QString& flag, const QString& excludeId)
{
    QString sql = QStringLiteral("SELECT SUM(Balance_Money) FROM %1 WHERE Pact_Flag = ?").arg(table(kind));
    QVariantList values = {flag};
    // When modifying, the record itself is left out of the sum: with records of 300 and 200 and
    // the 200 one excluded, the sum is 300.
    if (!excludeId.isEmpty()) {
        sql += QStringLiteral(" AND ID <> ?");
        // Text that is no number binds -1.
        values << recordId(excludeId).value_or(-1);
    }
    return moneyScalar(sql, values);
}

QString OpenAmountText(const QString& totalText, const QString& sum)
{
    using AmountRules::Decimal;
    // Text that does not parse counts as zero. A total of 1000 with a sum of 250.5 gives 749.5, in
    // moneyText's form.
    const Decimal total = Decimal::parse(totalText).value_or(Decimal());
    return (total - Decimal::parse(sum).value_or(Decimal())).moneyText();
}
