/*
 * Session state for the signed-in user, plus the queries that fill it and keep it honest.
 * ReadUserRow (through UserRowSql and UserRowValues) yields the row SetSession copies into the
 * globals, and BuildVisibleUsers makes VisibleUsers. VisibleUsersFilter and GrantedKindsFilter
 * turn that state into bound SQL filters. AccountExists, HoldSignedInAccount and InsertOwnedRow
 * keep the signed-in account in place while a save writes rows it owns.
 */
#include "Session.h"

QString UserCode;
QString UserName;
QString UserPwd;
QString DeptID;
QString DeptName;
bool IsManager = false;
QStringList VisibleUsers;

SqlFilter VisibleUsersFilter(const QString& column)
{
    // Accounts compare without regard to case.
    if (VisibleUsers.isEmpty()) return SqlFilter(QStringLiteral("1=0"));
    QStringList marks;
    QVariantList values;
    for (const QString& a : VisibleUsers) {
        marks << QStringLiteral("lower(?)");
        values << a;
    }
    // Each account is a separate bound value, lowered on both sides; two accounts give "lower(col)
    // IN (lower(?), lower(?))".
    return SqlFilter(QStringLiteral("lower(%1) IN (%2)").arg(column, marks.join(QLatin1String(", "))), values);
}

SqlFilter GrantedKindsFilter(const QString& column)
{
    const SqlDialect d = SqlDialect::of(Db::connection());
    // Kinds are read with the same case-insensitive account test, without nulls or duplicates, in
    // ID order.
    QSqlQuery q = Db::exec(QStringLiteral("select distinct PactKind_ID from T_PactKindUser where %1 and PactKind_ID is not null"
                                          " order by PactKind_ID")
                               .arg(d.equalsNoCase(QStringLiteral("user_zh"))),
                           {UserCode});
    QVariantList kinds;
    while (q.next()) kinds << q.value(0);
    return SqlFilter::in(column, kinds);
}

QString VisibleUsersText()
{
    QStringList q;
    // Each account is put in single quotes and joined without spaces: a, b gives 'a','b'.
    for (const QString& a : VisibleUsers) q << QLatin1Char('\'') + a + QLatin1Char('\'');
    return q.join(QLatin1Char(','));
}

void SetSession(const QVariantMap& userRow, const QString& reducedPassword)
{
    UserCode = userRow.value(QStringLiteral("usercode")).toString();
    UserName = userRow.value(QStringLiteral("xm")).toString();
    // Keys must be lower case, as UserRowValues makes them; a missing key reads as an empty
    // string.
    DeptID = userRow.value(QStringLiteral("deptid")).toString();
    DeptName = userRow.value(QStringLiteral("bmmc")).toString();
    // An empty manager flag counts as no manager.
    IsManager = userRow.value(QStringLiteral("ismanager")).toInt() != 0;
    UserPwd = reducedPassword;
}

QStringList BuildVisibleUsers(const QString& account)
{
    const SqlDialect d = SqlDialect::of(Db::connection());
    QSqlQuery q = Db::exec(QStringLiteral("select Xs_UserZH from T_UserManager where %1 order by ID").arg(d.equalsNoCase(QStringLiteral("User_ZH"))),
                           {account});
    QStringList visible;
    while (q.next()) visible.prepend(q.value(0).toString());
    visible.append(account);
    return visible;
}

QString UserRowSql()
{
    // The inner join drops a user whose Dept_id matches no t_dept row, so such an account reads as
    // having no row.
    return QStringLiteral("select t_user.ID as userid, t_user.zh as usercode, t_user.xm as xm, t_user.pwd as pwd, "
                          "t_dept.id as DeptID, t_dept.mc as bmmc, "
                          "t_user.ismanager as ismanager, t_user.isuse as isuse "
                          "from T_User inner join t_dept on T_user.Dept_id = t_dept.id where %1 order by t_user.ID")
        .arg(SqlDialect::of(Db::connection()).equalsNoCase(QStringLiteral("t_user.zh")));
}

QVariantMap UserRowValues(const QSqlRecord& record)
{
    QVariantMap row;
    // Drivers can report the alias case differently (DeptID); lowering every field name makes the
    // keys match what SetSession looks up.
    for (int i = 0; i < record.count(); ++i) row.insert(record.fieldName(i).toLower(), record.value(i));
    return row;
}

QVariantMap ReadUserRow(const QString& account)
{
    QSqlQuery q = Db::exec(UserRowSql(), {account});
    // Only the first row is used; with accounts differing only in case, the lowest ID wins.
    return q.next() ? UserRowValues(q.record()) : QVariantMap();
}

bool AccountExists(const QString& account, bool hold, const QString& connectionName)
{
    const SqlDialect d = SqlDialect::of(Db::connection(connectionName));
    // The dialect's forKeyShare text is appended only when hold is set; the account is always
    // bound.
    return Db::hasRow(QStringLiteral("select ID from T_User where %1%2")
                          .arg(d.equalsNoCase(QStringLiteral("Zh")), hold ? d.forKeyShare() : QString()),
                      {account}, connectionName);
}

QString AccountGoneText() { return QStringLiteral("你的帐户已不存在（已被系统管理员删除），请与系统管理员联系。"); }

void HoldSignedInAccount(const QString& connectionName)
{
    // A DbError is thrown, so an error boundary shows AccountGoneText as the message.
    if (!AccountExists(UserCode, true, connectionName)) throw DbError(AccountGoneText());
}

int InsertOwnedRow(const QString& table, const QStringList& columns, const QVariantList& values,
                   const QString& connectionName)
{
    Db::Transaction tx(connectionName);
    // The account is held before the insert, so a concurrent delete of the account is ordered
    // against this row.
    HoldSignedInAccount(connectionName);
    const int id = Db::insertWithNewID(table, columns, values, connectionName);
    // Reached only when neither the hold nor the insert threw.
    tx.commit();
    return id;
}
