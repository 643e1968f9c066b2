#include "Analysis.h"

#include "AmountRules.h"
#include "DbReaders.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Session.h"
#include "frmMain.h"

#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <vector>

namespace Analysis {

namespace {

using AmountRules::Decimal;

// Text is shown as stored; Plain values (dates, numbers) go through the formatting helper.
enum class Kind { Plain, Text, Percent, Code, Money };

struct Column {
    const char* header;
    int width;
    const char* column;   // of the sub-record table
    Kind kind = Kind::Plain;
};

struct Member {
    const char* table;
    const char* summaryPrefix;   // null: no totals
    int amountColumn;            // index into columns of the amount that is added up; -1 none
    QList<Column> columns;       // grid columns 6 and on
};

const Member& member(List list)
{
    static const Member plan{"T_PactBalancePlan", "合同结算计划总金额为：", 1,
                             {{"结算比例", 1000, "Balance_Bl", Kind::Percent},
                              {"结算金额", 1000, "Balance_Money", Kind::Money},
                              {"计划日期", 1000, "Plan_DateTime"},
                              {"结算方式", 1000, "Balance_Style", Kind::Code},
                              {"结算性质", 1000, "Balance_Kind", Kind::Code},
                              {"负责人", 1500, "Balance_Fzr", Kind::Text},
                              {"填写人", 2000, "Balance_AddRen", Kind::Text},
                              {"填写时间", 2000, "AddTime"},
                              {"备注", 2500, "Balance_Memo", Kind::Text}}};
    static const Member fact{"T_PactBalanceFact", "合同结算明细总金额为：", 1,
                             {{"结算比例", 1000, "Balance_Bl", Kind::Percent},
                              {"结算金额", 1000, "Balance_Money", Kind::Money},
                              {"结算日期", 1000, "Balance_DateTime"},
                              {"结算方式", 1000, "Balance_Style", Kind::Code},
                              {"结算性质", 1000, "Balance_Kind", Kind::Code},
                              {"负责人", 1500, "Balance_Fzr", Kind::Text},
                              {"填写人", 2000, "Balance_AddRen", Kind::Text},
                              {"承办人", 2000, "Balance_CBR", Kind::Text},
                              {"对方经手人", 2000, "Balance_YourJSR", Kind::Text},
                              {"填写时间", 2000, "AddTime"},
                              {"备注", 2500, "Balance_Memo", Kind::Text}}};
    static const Member vary{"T_PactVary", nullptr, -1,
                             {{"变更日期", 1000, "PactVary_DateTime"},
                              {"变更类型", 2500, "PactVary_Kind", Kind::Code},
                              {"变更原因", 2500, "PactVary_Reason", Kind::Text},
                              {"变更说明", 2500, "PactVary_Memo", Kind::Text},
                              {"变更依据", 2500, "PactVary_By", Kind::Text},
                              {"批准人", 1500, "PactVary_PZR", Kind::Text},
                              {"负责人", 1500, "PactVary_FZR", Kind::Text},
                              {"填写人", 1500, "PactVary_AddRen", Kind::Text},
                              {"填写时间", 1500, "AddTime"}}};
    static const Member exec{"T_PactExec", nullptr, -1,
                             {{"执行日期", 1000, "PactExec_Addtime"},
                              {"执行描述", 2500, "PactExec_Exec", Kind::Text},
                              {"负责人", 2500, "PactExec_Fzr", Kind::Text},
                              {"填写人", 2500, "PactExec_AddRen", Kind::Text},
                              {"填写时间", 2500, "AddTime"},
                              {"备注", 1500, "PactEXEC_Memo", Kind::Text}}};
    switch (list) {
    case List::Plan: return plan;
    case List::Fact: return fact;
    case List::Vary: return vary;
    case List::Exec: break;
    }
    return exec;
}

void prepareGrid(ListGrid* grid, const Member& m)
{
    static const Column common[] = {{"ID", -1, ""}, {"序号", 600, ""}, {"合同名称", 2500, ""},
                                    {"客户名称", 2500, ""}, {"业务类型", 1000, ""}, {"合同金额", 800, ""}};
    QList<Column> all(std::begin(common), std::end(common));
    all += m.columns;
    grid->clear();
    grid->setCols(int(all.size()));
    grid->setRows(1);
    grid->setFixedRows(1);
    grid->setRowHeightTwips(280);
    for (int c = 0; c < all.size(); ++c) {
        grid->setTextMatrix(0, c, QString::fromUtf8(all[c].header));
        if (all[c].width > 0) grid->setColWidth(c, all[c].width);
    }
    grid->setNameCol(2);  // 合同名称
    // The contract's amount and the amount added up hold a whole amount.
    grid->setColFitText(5, QString::fromLatin1(GridAmountSample));
    if (m.amountColumn >= 0) grid->setColFitText(6 + m.amountColumn, QString::fromLatin1(GridAmountSample));
}

// Adds an amount text to a total that may still be empty (it prints empty until then).
void addTo(std::optional<Decimal>& total, const QString& amount)
{
    const Decimal a = Decimal::parse(amount).value_or(Decimal());   // Null counts 0
    total = total ? *total + a : a;
}

QString text(const std::optional<Decimal>& d) { return d ? d->moneyText() : QString(); }

// Sums by account in lower case, as one statement of the totals gives them (rows of one
// account added up).
QHash<QString, Decimal> sumsOf(const SqlFilter& statement, const QString& connectionName = QString())
{
    QHash<QString, Decimal> sums;
    QSqlQuery q = Db::exec(statement.clause, statement.values, connectionName);
    Db::exactNumbers(q);
    while (q.next()) {
        Decimal& sum = sums[q.value(0).toString()];
        sum = sum + Decimal::parse(Fmt::money(q.value(1))).value_or(Decimal());
    }
    return sums;
}

// The sum statements, each into its block, side by side on the read connections kept
// beside the program's. Inside a transaction they stay on the program's connection, which
// alone sees its changes, and so do they on a database that is no file.
void readSums(const QList<SqlFilter>& statements, QHash<QString, Decimal>* blocks)
{
    const QSqlDatabase main = Db::connection();
    if (Db::inTransaction() || statements.size() < 2
        || (!SqlDialect::of(main).isPostgres() && !QFileInfo(main.databaseName()).isFile())) {
        for (int b = 0; b < statements.size(); ++b) blocks[b] = sumsOf(statements[b]);
        return;
    }
    std::vector<Db::ReadJob> jobs;
    for (int b = 0; b < statements.size(); ++b)
        jobs.push_back([&, b](const QString& connection) { blocks[b] = sumsOf(statements[b], connection); });
    Db::readApart(jobs);
}

} // namespace

SqlFilter listStatement(List list, const SqlFilter& where)
{
    const Member& m = member(list);
    const QString t = QString::fromLatin1(m.table);
    // The condition is applied where only the sub-record and its contract are in scope, so
    // the joins added for names below make none of its column names ambiguous.
    QStringList inner = {t + QStringLiteral(".ID AS rec_id"), QStringLiteral("T_Pact.Pact_Name AS pact_name"),
                         QStringLiteral("T_Pact.CustomerID AS cust_id"), QStringLiteral("T_Pact.Pact_Style AS pact_style"),
                         QStringLiteral("T_Pact.Pact_Money AS pact_money")};
    QStringList outer = {QStringLiteral("x.rec_id"), QStringLiteral("x.pact_name"), QStringLiteral("c.Customer_Name"),
                         QStringLiteral("ds.mc"), QStringLiteral("x.pact_money")};
    QString joins = QStringLiteral(" LEFT JOIN T_Customer c ON c.ID = x.cust_id"
                                   " LEFT JOIN T_DataDictionary ds ON ds.ID = x.pact_style");
    for (int i = 0; i < m.columns.size(); ++i) {
        const QString alias = QStringLiteral("v%1").arg(i);
        inner << QStringLiteral("%1.%2 AS %3").arg(t, QString::fromLatin1(m.columns[i].column), alias);
        if (m.columns[i].kind == Kind::Code) {
            const QString d = QStringLiteral("d%1").arg(i);
            joins += QStringLiteral(" LEFT JOIN T_DataDictionary %1 ON %1.ID = x.%2").arg(d, alias);
            outer << d + QStringLiteral(".mc");
        } else {
            outer << QStringLiteral("x.") + alias;
        }
    }
    const SqlFilter cond = VisibleUsersFilter(QStringLiteral("T_Pact.Pact_AddRen")) && where;
    const QString sql = QStringLiteral("SELECT %1 FROM (SELECT %2 FROM %3 INNER JOIN T_Pact ON %3.Pact_Flag = T_Pact.Pact_Flag"
                                       " WHERE %4) x%5 ORDER BY x.rec_id DESC")
                            .arg(outer.join(QLatin1String(", ")), inner.join(QLatin1String(", ")), t, cond.clause, joins);
    return SqlFilter(sql, cond.values);
}

QString summaryText(List list, const QString& receipt, const QString& payment, const QString& other)
{
    const Member& m = member(list);
    if (!m.summaryPrefix) return QString();
    const Decimal all = AmountRules::leadingNumber(receipt) + AmountRules::leadingNumber(payment) +
                        AmountRules::leadingNumber(other);
    return QString::fromUtf8(m.summaryPrefix) + all.moneyText() + QStringLiteral(" 其中收款业务：") + receipt +
           QStringLiteral(" 付款业务：") + payment + QStringLiteral(" 其它：") + other;
}

void fill(List list, ListGrid* grid, const SqlFilter& where, const PageView& view)
{
    const Member& m = member(list);
    const SqlFilter st = listStatement(list, where);
    // A failing condition leaves the header only, and the labels as they were.
    prepareGrid(grid, m);
    QSqlQuery q = Db::exec(st.clause, st.values);
    Db::exactNumbers(q);
    std::optional<Decimal> receipt, payment;
    std::optional<Decimal> other = Decimal();
    const int fixed = 5;   // rec_id, pact_name, customer, business type, contract money
    int n = 0;
    grid->beginUpdate();
    QStringList cells;
    while (q.next()) {
        ++n;
        cells.clear();
        cells << Fmt::cell(q.value(0)) << QString::number(n) << q.value(1).toString() << q.value(2).toString()
              << q.value(3).toString() << Fmt::money(q.value(4));
        for (int i = 0; i < m.columns.size(); ++i) {
            const QVariant v = q.value(fixed + i);
            switch (m.columns[i].kind) {
            case Kind::Text: case Kind::Code: cells << v.toString(); break;
            case Kind::Percent: cells << Fmt::cell(v) + QLatin1Char('%'); break;
            case Kind::Plain: cells << Fmt::cell(v); break;
            case Kind::Money: cells << Fmt::money(v); break;
            }
        }
        if (m.amountColumn >= 0) {
            // The business type by its entry text, as the totals always went.
            const QString type = cells.at(4);
            const QString amount = cells.at(6 + m.amountColumn);
            if (type == QStringLiteral("收款业务")) addTo(receipt, amount);
            else if (type == QStringLiteral("付款业务")) addTo(payment, amount);
            else if (type == QStringLiteral("其它")) addTo(other, amount);
        }
        grid->addRow(cells);
    }
    grid->endUpdate();

    if (view.totals) view.totals->setText(summaryText(list, text(receipt), text(payment), text(other)));
    if (view.status) view.status->setText(QStringLiteral("共有记录数：") + QString::number(n));
}

void fillForMain(List list, ListGrid* grid, const SqlFilter& where)
{
    frmMain* main = frmMain::isLoaded() ? frmMain::instance() : nullptr;
    PageView view;
    if (main) {
        view.status = main->Label2;
        view.totals = main->Label17;
    }
    fill(list, grid, where, view);
    if (main) main->Label17->resize(main->PicHtFx->width(), main->Label17->height());
}

QList<SqlFilter> amountByUserStatements(const SqlFilter& planWhere, const SqlFilter& factWhere)
{
    QList<SqlFilter> out;
    const SqlFilter visible = VisibleUsersFilter(QStringLiteral("Zh"));
    out << SqlFilter(QStringLiteral("SELECT ID, Zh, Xm FROM T_User WHERE %1 ORDER BY ID").arg(visible.clause), visible.values);
    // A settlement counts for the account that entered it, once, when its contract has the
    // business type: a semi-join, so contracts sharing a link key never count it twice.
    // For a few accounts each of their settlements looks up its own contracts; for many the
    // link keys of the type's contracts are gathered once, a cost that does not grow with
    // the accounts. Both find the same rows.
    QSqlQuery counts = Db::exec(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN %1 THEN 1 ELSE 0 END) FROM T_User")
                                    .arg(visible.clause), visible.values);
    counts.next();
    const qint64 accounts = counts.value(0).toLongLong();
    const bool few = VisibleUsers.size() * 4 <= accounts;
    // Only the visible accounts' sums are shown; when every account is visible, testing each
    // settlement's adder against the list costs a third of the time and removes nothing shown.
    const bool seesAll = !few && counts.value(1).toLongLong() == accounts;
    // The file groups by the collation that ignores case: the same groups as lower(), both
    // folding ASCII letters alone, without a lower() per settlement row, whose allocations
    // readers side by side wait on each other for.
    const QString groups = SqlDialect::of(Db::connection()).isPostgres() ? QStringLiteral("lower(Balance_AddRen)")
                                                                          : QStringLiteral("Balance_AddRen COLLATE NOCASE");
    auto sums = [few, seesAll, groups](const QString& table, const SqlFilter& where, int style) {
        const QString ofType = few ? QStringLiteral("EXISTS (SELECT 1 FROM T_Pact WHERE T_Pact.Pact_Style = ?"
                                                    " AND T_Pact.Pact_Flag = %1.Pact_Flag)").arg(table)
                                   : QStringLiteral("Pact_Flag IN (SELECT Pact_Flag FROM T_Pact WHERE Pact_Style = ?)");
        const SqlFilter cond = where && (seesAll ? SqlFilter() : VisibleUsersFilter(QStringLiteral("Balance_AddRen")))
                               && SqlFilter(ofType, {style});
        return SqlFilter(QStringLiteral("SELECT lower(Balance_AddRen), SUM(Balance_Money) FROM %1 WHERE %2 GROUP BY %3")
                             .arg(table, cond.clause, groups),
                         cond.values);
    };
    out << sums(QStringLiteral("T_PactBalancePlan"), planWhere, 10) << sums(QStringLiteral("T_PactBalanceFact"), factWhere, 10)
        << sums(QStringLiteral("T_PactBalancePlan"), planWhere, 11) << sums(QStringLiteral("T_PactBalanceFact"), factWhere, 11);
    return out;
}

void fillAmountByUser(ListGrid* grid, const SqlFilter& planWhere, const SqlFilter& factWhere, QLabel* status)
{
    const QList<SqlFilter> st = amountByUserStatements(planWhere, factWhere);
    struct User { QString id, account, name; };
    QList<User> users;
    {
        QSqlQuery q = Db::exec(st[0].clause, st[0].values);
        while (q.next()) users.append({Fmt::cell(q.value(0)), q.value(1).toString().toLower(), q.value(2).toString()});
    }
    // Per block (planned receipts, actual receipts, planned payments, actual payments):
    // account in lower case -> sum.
    QHash<QString, Decimal> blocks[4];
    readSums(st.mid(1), blocks);

    grid->setRows(2);
    grid->beginUpdate();
    Decimal totals[6];
    int k = 1;
    for (const User& u : users) {
        const Decimal pr = blocks[0].value(u.account), ar = blocks[1].value(u.account);
        const Decimal pp = blocks[2].value(u.account), ap = blocks[3].value(u.account);
        const Decimal amounts[6] = {pr, ar, pr - ar, pp, ap, pp - ap};
        QStringList cells = {u.id, QString::number(k), u.name};
        for (int i = 0; i < 6; ++i) {
            cells << amounts[i].moneyText();
            totals[i] = totals[i] + amounts[i];
        }
        grid->addRow(cells);
        ++k;
    }
    QStringList last = {QStringLiteral("Total"), QString::number(k), QStringLiteral("合计")};
    for (const Decimal& t : totals) last << t.moneyText();
    grid->addRow(last);
    grid->endUpdate();
    if (status) status->setText(QStringLiteral("共有记录数：") + QString::number(users.size()));
}

}
