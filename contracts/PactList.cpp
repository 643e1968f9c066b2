#include "PactList.h"

#include "AmountRules.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Session.h"
#include "frmMain.h"

#include <QLabel>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

const QString FromJoin = QStringLiteral(
    " FROM T_Customer INNER JOIN T_Pact ON T_Customer.ID = T_Pact.CustomerID WHERE ");

const QString PactColumnsSql = QStringLiteral(
    "SELECT T_Pact.ID, T_Pact.Pact_UserID, T_Pact.Pact_Name, T_Customer.Customer_Name,"
    " T_Pact.Pact_Style, T_Pact.Pact_Money, T_Pact.Pact_HBLX, T_Pact.Pact_BeginTime,"
    " T_Pact.Pact_EndTime, T_Pact.Pact_QDTime, T_Pact.Pact_FKFS, T_Pact.Pact_SH,"
    " T_Pact.Pact_Statu, T_Pact.Pact_QDAddress, T_Pact.Pact_BD, T_Pact.Pact_Content,"
    " T_Pact.Pact_MEMO, T_Pact.Pact_AddRen, T_Pact.Pact_AddTime");

const QList<GridColumn> PactColumns = {
    {"ID", -1},          {"序号", 600},      {"合同自编号", 1000}, {"合同名称", 3000},
    {"客户名称", 3000},  {"业务类型", 1000}, {"合同金额", 1500, GridAmountSample},   {"货币类型", 1500},
    {"开始时间", 1000},  {"结束时间", 1000}, {"签订日期", 1000},   {"付款方式", 1500},
    {"审核标志", 1500},  {"合同状态", 1500}, {"签订地点", 2000},   {"合同标的", 3000},
    {"内容简介", 3000},  {"备注", 1200},     {"增加人", 1700},     {"增加时间", 1700},
};

// Names of the users among the given accounts, keyed by the account in lower case
// (accounts compare without regard to case); the first user by ID wins.
QHash<QString, QString> userNames(const QSet<QString>& accounts)
{
    QHash<QString, QString> names;
    if (accounts.isEmpty()) return names;
    QStringList marks;
    QVariantList values;
    for (const QString& a : accounts) {
        marks << QStringLiteral("lower(?)");
        values << a;
    }
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Zh, Xm FROM T_User WHERE lower(Zh) IN (%1) ORDER BY ID")
                               .arg(marks.join(QLatin1String(", "))),
                           values);
    while (q.next()) {
        const QString key = q.value(0).toString().toLower();
        if (!names.contains(key)) names.insert(key, q.value(1).toString());
    }
    return names;
}

// True when every bracket of the condition closes within it (quoted text aside), so
// nothing in it can reach past the brackets it is put in.
bool bracketsBalanced(const QString& clause)
{
    int depth = 0;
    bool quoted = false;
    for (const QChar c : clause) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        else if (quoted) continue;
        else if (c == QLatin1Char('(')) ++depth;
        else if (c == QLatin1Char(')') && --depth < 0) return false;
    }
    return depth == 0 && !quoted && !clause.contains(QLatin1String("--"));
}

// True when the condition is "(A) AND (restriction)" with the restriction's own values last,
// as the views, the search and the reminders hand it in: the restriction holds already.
bool endsWithRestriction(const SqlFilter& where, const SqlFilter& restriction)
{
    const QString tail = QStringLiteral(") AND (") + restriction.clause + QLatin1Char(')');
    if (!where.clause.startsWith(QLatin1Char('(')) || !where.clause.endsWith(tail)) return false;
    const QString first = where.clause.mid(1, where.clause.size() - tail.size() - 1);
    const qsizetype n = restriction.values.size();
    return bracketsBalanced(first) && where.values.size() >= n && where.values.mid(where.values.size() - n) == restriction.values;
}

} // namespace

void PrepareGrid(ListGrid* grid, const QList<GridColumn>& columns)
{
    grid->clear();
    grid->setCols(int(columns.size()));
    grid->setRows(1);
    grid->setFixedRows(1);
    grid->setRowHeightTwips(280);
    for (int c = 0; c < columns.size(); ++c) {
        grid->setTextMatrix(0, c, QString::fromUtf8(columns[c].header));
        if (columns[c].width >= 0) grid->setColWidth(c, columns[c].width);
        if (columns[c].fits) grid->setColFitText(c, QString::fromUtf8(columns[c].fits));
    }
}

DictNames::DictNames()
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT ID, mc FROM T_DataDictionary"));
    while (q.next()) m_names.insert(q.value(0).toLongLong(), q.value(1).toString());
}

QString DictNames::name(const QVariant& id) const
{
    if (id.isNull() || !id.isValid()) return {};
    bool ok = false;
    const qint64 key = id.toLongLong(&ok);
    return ok ? m_names.value(key) : QString();
}

QString MoneyText(const QVariant& v) { return Fmt::money(v); }

QString PactTotalsText(const QList<PactStyleSum>& sums)
{
    using AmountRules::Decimal;
    Decimal total;
    QString split;
    for (const PactStyleSum& s : sums) {
        const Decimal money = Decimal::parse(s.money).value_or(Decimal());
        total = total + money;
        const int style = s.style.isNull() ? -1 : s.style.toInt();
        if (style == 10)
            split += QStringLiteral(" 收款合同:") + money.moneyText();
        else if (style == 11)
            split += QStringLiteral(" 付款合同:") + money.moneyText();
    }
    return QStringLiteral("合同总金额:") + total.moneyText() + QLatin1Char('(') + split + QLatin1Char(')');
}

PactPageSql PactListSql(const SqlFilter& where)
{
    PactPageSql s;
    if (!bracketsBalanced(where.clause)) throw DbError(QStringLiteral("合同查询条件有误：%1").arg(where.clause));
    // The caller's condition in brackets, so an OR inside it cannot escape the restriction;
    // a condition that ends in the restriction already is not given it twice.
    s.where = SqlFilter(where.isEmpty() ? QStringLiteral("1=1") : where.clause, where.values);
    bool restricted = false;
    for (const char* column : {"T_Pact.Pact_AddRen", "Pact_AddRen"})
        restricted = restricted || endsWithRestriction(s.where, VisibleUsersFilter(QString::fromLatin1(column)));
    if (!restricted) s.where = s.where && VisibleUsersFilter(QStringLiteral("T_Pact.Pact_AddRen"));
    s.page = PactColumnsSql + FromJoin + s.where.clause + QStringLiteral(" ORDER BY T_Pact.ID DESC");
    s.ids = QStringLiteral("SELECT T_Pact.ID") + FromJoin + s.where.clause + QStringLiteral(" ORDER BY T_Pact.ID");
    s.totals = QStringLiteral("SELECT T_Pact.Pact_Style, COUNT(*), SUM(T_Pact.Pact_Money)") + FromJoin + s.where.clause +
               QStringLiteral(" GROUP BY T_Pact.Pact_Style ORDER BY T_Pact.Pact_Style");
    return s;
}

QString PactPageStatement(const PactPageSql& sql, const PactPageRead& read, const SqlDialect& dialect)
{
    // The page's IDs are chosen first and only their rows are read whole: skipping rows by
    // sorting and passing over every column of them costs most of a page deep in the list.
    const QString order = read.fromEnd ? QString() : QStringLiteral(" DESC");
    return PactColumnsSql + FromJoin + QStringLiteral("T_Pact.ID IN (") + sql.ids + order +
           dialect.limit(read.limit, read.offset) + QStringLiteral(") ORDER BY T_Pact.ID") + order;
}

PactPageRead PactPageReadFor(int page, qint64 count)
{
    // Rows (page - 1) * 50 up to page * 50 of the newest-first order; from the oldest end
    // the same rows are the ones before the last (page - 1) * 50.
    const qint64 first = qint64(page - 1) * PactPageSize;
    const qint64 end = qMin(first + PactPageSize, count);
    if (first <= count - end) return {false, PactPageSize, int(first)};
    return {true, int(qMax<qint64>(0, end - first)), int(count - end)};
}

void FillPactGrid(const SqlFilter& where, ListGrid* grid)
{
    frmMain* main = frmMain::isLoaded() ? frmMain::instance() : nullptr;
    PageView view;
    view.page = &PactListPage;
    view.status = main ? main->Label2 : nullptr;
    view.totals = main ? main->Label21 : nullptr;
    FillPactGrid(where, grid, view);
}

void FillPactGrid(const SqlFilter& where, ListGrid* grid, const PageView& view)
{
    int localPage = 0;
    int& page = view.page ? *view.page : localPage;
    if (page < 1) page = 1;   // 0 is the first page; a negative typed page too

    const PactPageSql sql = PactListSql(where);
    // One pass gives the totals line and the record count.
    QList<PactStyleSum> sums;
    qint64 count = 0;
    QSqlQuery t = Db::exec(sql.totals, sql.where.values);
    Db::exactNumbers(t);
    while (t.next()) {
        const QVariant m = t.value(2);
        sums << PactStyleSum{t.value(0), m.isNull() ? QStringLiteral("0") : Fmt::money(m), t.value(1).toLongLong()};
        count += sums.last().rows;
    }

    PrepareGrid(grid, PactColumns);
    grid->setNameCol(3);  // 合同名称

    const qint64 pages = (count + PactPageSize - 1) / PactPageSize;
    if (page > pages) page = int(pages);
    if (count == 0) return;

    const PactPageRead read = PactPageReadFor(page, count);
    QSqlQuery q = Db::exec(PactPageStatement(sql, read, SqlDialect::of(Db::connection())), sql.where.values);
    Db::exactNumbers(q);
    QList<QVariantList> rows;
    QSet<QString> accounts;
    while (q.next()) {
        QVariantList v;
        for (int c = 0; c < 19; ++c) v << q.value(c);
        if (!v[17].isNull()) accounts.insert(v[17].toString());
        rows << v;
    }
    if (read.fromEnd) std::reverse(rows.begin(), rows.end());
    const DictNames dict;
    const QHash<QString, QString> users = userNames(accounts);

    grid->beginUpdate();
    qint64 number = qint64(page - 1) * PactPageSize + 1;
    for (const QVariantList& v : rows) {
        const QString account = v[17].isNull() ? QString() : v[17].toString();
        const QString adder = users.value(account.toLower(), account);
        grid->addRow({
            Fmt::cell(v[0]), QString::number(number++), Fmt::cell(v[1]), Fmt::cell(v[2]), Fmt::cell(v[3]),
            dict.name(v[4]), MoneyText(v[5]), dict.name(v[6]), Fmt::cell(v[7]), Fmt::cell(v[8]),
            Fmt::cell(v[9]), dict.name(v[10]), dict.name(v[11]), dict.name(v[12]), Fmt::cell(v[13]),
            Fmt::cell(v[14]), Fmt::cell(v[15]), Fmt::cell(v[16]), adder, Fmt::cell(v[18]),
        });
    }
    grid->endUpdate();
    grid->fitColToCells(2);  // 合同自编号: staff find a contract by its code, so it shows whole

    if (view.totals) view.totals->setText(PactTotalsText(sums));
    if (view.status)
        view.status->setText(QStringLiteral("共有%1条记录,%2/%3页。").arg(count).arg(page).arg(pages));
}
