#include "SearchRules.h"
#include "Session.h"

#include <cmath>

namespace SearchRules {

namespace {

SqlDialect dialect() { return SqlDialect::of(Db::connection()); }

SqlFilter like(const QString& column, const QString& part)
{
    return SqlFilter(dialect().likeNoCase(column), {QLatin1Char('%') + part + QLatin1Char('%')});
}

SqlFilter between(const QString& column, const QDate& from, const QDate& to)
{
    return SqlFilter(QStringLiteral("%1 BETWEEN ? AND ?").arg(column), {from, to});
}

// from <= column <= to, as two conditions (the reminders' range).
SqlFilter inRange(const QString& column, const QDate& from, const QDate& to)
{
    return SqlFilter(QStringLiteral("%1 >= ? AND %1 <= ?").arg(column), {from, to});
}

const AnalysisSearch Searches[] = {
    {"allHTjsjh", "所有合同结算计划",
     {{"合同名称", "T_pact.Pact_Name", false}, {"增加人(帐号)", "Balance_AddRen", false}, {"计划结算时间", "Plan_DateTime", true}}},
    {"allHTjsmx", "所有合同结算明细",
     {{"合同名称", "T_pact.Pact_Name", false}, {"增加人(帐号)", "Balance_AddRen", false}, {"结算时间", "Balance_DateTime", true}}},
    {"allHTbgnr", "所有合同变更内容",
     {{"合同名称", "T_pact.Pact_Name", false}, {"增加人(帐号)", "PactVary_AddRen", false}, {"变更日期", "PactVary_DateTime", true}}},
    {"allHTzxqk", "所有合同执行情况",
     {{"合同名称", "T_pact.Pact_Name", false}, {"增加人(帐号)", "PactExec_AddRen", false}, {"执行日期", "PactExec_Addtime", true}}},
};

} // namespace

const AnalysisSearch* analysisSearch(const QString& viewKey)
{
    for (const AnalysisSearch& s : Searches)
        if (viewKey == QLatin1String(s.viewKey)) return &s;
    return nullptr;
}

bool isDateCaption(const QString& caption)
{
    for (const AnalysisSearch& s : Searches)
        if (caption == QString::fromUtf8(s.fields[2].caption)) return true;
    return false;
}

QString analysisSearchText(const QString& typed)
{
    QString t = typed;
    for (QChar c : {QLatin1Char(','), QLatin1Char('\''), QLatin1Char('.'), QLatin1Char('%'), QLatin1Char(' ')})
        t.remove(c);
    return t;
}

SqlFilter analysisFilter(const AnalysisField& field, const QString& typed, const QDate& from, const QDate& to)
{
    if (field.isDate) return between(QString::fromLatin1(field.column), from, to);
    return like(QString::fromLatin1(field.column), analysisSearchText(typed));
}

int businessType(const QString& text)
{
    if (text == QStringLiteral("收款业务")) return 10;
    if (text == QStringLiteral("付款业务")) return 11;
    if (text == QStringLiteral("其它")) return 30;
    return 0;
}

SqlFilter contractFilter(const ContractSearch& s)
{
    // A comma in a typed name reads as " and ", as it always has.
    auto typed = [](const QString& t) { return QString(t).replace(QLatin1Char(','), QStringLiteral(" and ")); };
    SqlFilter f;
    if (!s.name.isEmpty()) f = f && like(QStringLiteral("T_Pact.Pact_Name"), typed(s.name));
    if (!s.customer.isEmpty()) f = f && like(QStringLiteral("T_Customer.Customer_Name"), typed(s.customer));
    if (const int style = businessType(s.businessType))
        f = f && SqlFilter(QStringLiteral("T_Pact.Pact_Style = ?"), {style});
    if (!s.account.isEmpty() && s.account != QStringLiteral("所有人员"))
        f = f && SqlFilter(dialect().equalsNoCase(QStringLiteral("T_Pact.Pact_AddRen")), {s.account});
    if (s.signRange) f = f && between(QStringLiteral("T_Pact.Pact_QDTime"), s.signFrom, s.signTo);
    if (s.spanRange)
        f = f && SqlFilter(QStringLiteral("T_Pact.Pact_BeginTime >= ? AND T_Pact.Pact_EndTime <= ?"), {s.spanFrom, s.spanTo});
    if (f.isEmpty()) f = SqlFilter(QStringLiteral("1=1"));
    return f && VisibleUsersFilter(QStringLiteral("T_Pact.Pact_AddRen"));
}

SqlFilter totalsPlanFilter(const QDate& from, const QDate& to)
{
    return between(QStringLiteral("Plan_DateTime"), from, to);
}

SqlFilter totalsFactFilter(const QDate& from, const QDate& to)
{
    return between(QStringLiteral("Balance_DateTime"), from, to);
}

QDate firstOfMonth(const QDate& d)
{
    return QDate(d.year(), d.month(), 1);
}

SqlFilter reminderPlanFilter(bool range, const QDate& today, const QDate& from, const QDate& to)
{
    if (range) return inRange(QStringLiteral("Plan_DateTime"), from, to);
    // A plan without reminder days is never due.
    const SqlFilter due(QStringLiteral("TxDay IS NOT NULL AND %1 = ?")
                            .arg(dialect().addDays(QStringLiteral("Plan_DateTime"), QStringLiteral("-TxDay"))),
                        {today});
    // Every due date lies between today plus the fewest and today plus the most reminder days
    // of any plan: a range the due-date index serves, so the exact test runs on those rows only.
    QSqlQuery q = Db::exec(QStringLiteral("SELECT (SELECT MIN(TxDay) FROM T_PactBalancePlan),"
                                          " (SELECT MAX(TxDay) FROM T_PactBalancePlan)"));
    if (!q.next() || q.value(0).isNull() || q.value(1).isNull()) return due;
    const double fewest = std::floor(q.value(0).toDouble()), most = std::ceil(q.value(1).toDouble());
    // Beyond the years a date column holds the range would not be a date: the exact test alone.
    if (fewest < -3000000 || most > 3000000) return due;
    const QDate first = today.addDays(qint64(fewest)), afterLast = today.addDays(qint64(most) + 1);
    if (first.year() < 1 || afterLast.year() > 9999) return due;
    // Below the next day, so a due date held with a time of day is inside too.
    return SqlFilter(QStringLiteral("Plan_DateTime >= ? AND Plan_DateTime < ?"), {first, afterLast}) && due;
}

SqlFilter reminderContractFilter(bool range, const QDate& today, const QDate& from, const QDate& to)
{
    const SqlFilter when = range ? inRange(QStringLiteral("T_Pact.Pact_EndTime"), from, to)
                                 : SqlFilter(QStringLiteral("T_Pact.Pact_EndTime = ?"), {today});
    return when && VisibleUsersFilter(QStringLiteral("T_Pact.Pact_AddRen"));
}

SqlFilter reminderContactFilter(bool range, const QDate& today, const QDate& from, const QDate& to)
{
    // The reminder day is held with a time of day: a whole day runs up to the next one.
    const SqlFilter flag(QStringLiteral("IsTX <> 0"));
    const QDate first = range ? from : today;
    const QDate last = range ? to : today;
    return flag && SqlFilter(QStringLiteral("DayTx >= ? AND DayTx < ?"), {first, last.addDays(1)});
}

}
