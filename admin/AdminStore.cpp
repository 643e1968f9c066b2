/*
 * Holds the SQL of the administration tables behind the commands and dialogs. Statements go
 * through Db with bound values, and account and name matches use the connection dialect's
 * case-free comparison. Changes that span several statements run inside a Db::Transaction and are
 * made final only by its explicit commit, which every early return skips. Updates report a
 * vanished row through the affected-row count, and deletes of users, functions and kinds remove
 * the matching grant rows in the same transaction.
 */
#include "AdminStore.h"
#include "Db.h"
#include "Passwords.h"
#include "Session.h"

#include <QPair>
#include <QSqlQuery>

namespace AdminStore {

namespace {

// The condition it returns takes one bound value, as every caller's value list shows: the account
// or name comes first, before any ID.
QString noCase(const QString& column) { return SqlDialect::of(Db::connection()).equalsNoCase(column); }

// Returns the ID Db::insertWithNewID reports for the new row.
qint64 insert(const QString& table, const QStringList& columns, const QVariantList& values)
{
    return Db::insertWithNewID(table, columns, values);
}

// The rows a statement changed; an update of a vanished row changes none.
int affected(const QString& sql, const QVariantList& values) { return Db::exec(sql, values).numRowsAffected(); }

} // namespace

// Drops the milliseconds: 10:15:30.482 becomes 10:15:30.000.
QDateTime saveTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

// The text is trimmed first, so " 42 " gives 42; empty text, letters or a value too large for
// qint64 give 0.
qint64 idValue(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// ------------------------------------------------------------------ accounts

bool isAdmin(const QString& account) { return account.compare(QLatin1String("Admin"), Qt::CaseInsensitive) == 0; }

// exceptId keeps the row being edited out of the test; with the default 0, every row with a
// non-zero ID counts.
bool accountTaken(const QString& account, qint64 exceptId)
{
    return Db::hasRow(QStringLiteral("select ID from T_User where %1 and ID <> ?").arg(noCase(QStringLiteral("Zh"))),
                      {account, exceptId});
}

// The inner join means a user whose department row is gone is reported as not found.
std::optional<User> loadUser(qint64 id)
{
    QSqlQuery q = Db::exec(QStringLiteral("select t_User.ID, xm, zh, t_dept.ID, IsManager from T_User "
                                          "inner join t_dept on t_user.Dept_ID = t_dept.ID where t_user.ID = ?"),
                           {id});
    if (!q.next()) return std::nullopt;
    User u;
    u.id = q.value(0).toLongLong();
    u.name = q.value(1).toString();
    u.account = q.value(2).toString();
    u.deptId = q.value(3).toLongLong();
    u.manager = q.value(4).toInt() != 0;
    return u;
}

QString accountOf(qint64 id) { return Db::scalar(QStringLiteral("select Zh from T_User where ID = ?"), {id}).toString(); }

qint64 addUser(const QString& name, const QString& account, const QString& password, qint64 deptId, bool manager,
               const QDateTime& when)
{
    // The insert and the token revocation commit together or not at all.
    Db::Transaction tx;
    // isuse stays empty: a new account is active without having been switched on.
    const qint64 id = insert(QStringLiteral("T_User"),
                             {QStringLiteral("Xm"), QStringLiteral("Pwd"), QStringLiteral("Zh"), QStringLiteral("Dept_ID"),
                              QStringLiteral("AddTime"), QStringLiteral("IsManager")},
                             {name, HashPassword(ReducedPassword(password)), account, deptId, when, manager ? 1 : 0});
    // Whatever a former account of that name left behind signs nobody in.
    RevokeLoginTokens(account);
    tx.commit();
    return id;
}

bool updateUser(qint64 id, const QString& name, qint64 deptId, bool manager, const QString& password,
                const QDateTime& when)
{
    Db::Transaction tx;
    // No row changed means the user is gone; the return skips the commit.
    if (affected(QStringLiteral("update T_User set Xm = ?, Dept_ID = ?, IsManager = ?, AddTime = ? where ID = ?"),
                 {name, deptId, manager ? 1 : 0, when, id}) == 0)
        return false;
    // The account is re-read inside the transaction; a failed password set returns false before
    // the commit.
    if (!password.isEmpty() && !SetAccountPassword(accountOf(id), password)) return false;
    tx.commit();
    return true;
}

DeleteRefusal userDeleteRefusal(const QString& account)
{
    if (isAdmin(account)) return DeleteRefusal::Admin;
    // Tests run in order: built-in account, then contracts, then customers; the first hit is the
    // refusal returned.
    if (Db::hasRow(QStringLiteral("select ID from T_Pact where %1").arg(noCase(QStringLiteral("Pact_AddRen"))), {account}))
        return DeleteRefusal::OwnsContracts;
    if (Db::hasRow(QStringLiteral("select ID from T_Customer where %1").arg(noCase(QStringLiteral("AddRen"))), {account}))
        return DeleteRefusal::OwnsCustomers;
    return DeleteRefusal::None;
}

DeleteRefusal deleteUser(qint64 id, const QString& account)
{
    // The built-in account is refused before any transaction or lock is taken.
    if (isAdmin(account)) return DeleteRefusal::Admin;
    Db::Transaction tx;
    // Saves that make the account an owner hold its row until they commit (AccountExists):
    // taking it here waits for them, and those that come later find the account gone. The
    // tests are run again under that lock, so nothing gains this owner before the commit.
    Db::exec(QStringLiteral("select ID from T_User where ID = ?") + SqlDialect::of(Db::connection()).forUpdate(), {id});
    if (const DeleteRefusal r = userDeleteRefusal(account); r != DeleteRefusal::None) return r;
    // Grant rows are matched by account text without regard to case; T_UserManager loses the pairs
    // on either side.
    Db::exec(QStringLiteral("delete from T_UserPurview where %1").arg(noCase(QStringLiteral("User_ZH"))), {account});
    Db::exec(QStringLiteral("delete from T_UserManager where %1 or %2")
                 .arg(noCase(QStringLiteral("User_ZH")), noCase(QStringLiteral("Xs_UserZH"))),
             {account, account});
    Db::exec(QStringLiteral("delete from T_PactKindUser where %1").arg(noCase(QStringLiteral("User_ZH"))), {account});
    RevokeLoginTokens(account);
    // The user row goes last, after every row keyed by its account.
    Db::exec(QStringLiteral("delete from T_User where ID = ?"), {id});
    tx.commit();
    return DeleteRefusal::None;
}

std::optional<bool> userSwitchedOn(qint64 id)
{
    QSqlQuery q = Db::exec(QStringLiteral("select isuse from T_User where ID = ?"), {id});
    if (!q.next()) return std::nullopt;
    // A null isuse and an isuse of 0 both read false.
    return !q.value(0).isNull() && q.value(0).toInt() != 0;
}

void setUserActive(qint64 id, bool active)
{
    Db::exec(QStringLiteral("update T_User set isuse = ? where ID = ?"), {active ? 1 : 0, id});
}

QString reservedDepartment() { return QStringLiteral("管理员"); }

QList<Dept> userDepartments(bool withReserved)
{
    // Only the reserved department is filtered, by its exact name.
    QSqlQuery q = withReserved ? Db::exec(QStringLiteral("select ID, mc from T_dept order by ID"))
                               : Db::exec(QStringLiteral("select ID, mc from T_dept where mc <> ? order by ID"),
                                          {reservedDepartment()});
    QList<Dept> out;
    while (q.next()) out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

// ------------------------------------------------------------------ hand-over

QStringList otherAccounts(const QString& account)
{
    // Every account except the given one, compared without regard to case, in ID order.
    QSqlQuery q = Db::exec(QStringLiteral("select Zh from T_User where not (%1) order by ID").arg(noCase(QStringLiteral("Zh"))),
                           {account});
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
}

bool handOver(const QString& source, const QString& target)
{
    // Table and column names are fixed here, so they are formatted into the SQL text, while both
    // accounts are bound.
    static const QPair<const char*, const char*> owners[] = {
        {"T_Pact", "Pact_AddRen"},   {"T_Customer", "AddRen"}, {"T_CustomerJL", "AddRen"},
        {"T_SendTASK", "AddRen"},    {"T_SendSMTP", "AddRen"}, {"T_SendFSR", "AddRen"},
    };
    Db::Transaction tx;
    // The target is held like the owner of any save, so it cannot go before the commit.
    if (!AccountExists(target, true)) return false;
    for (const auto& [table, column] : owners) {
        const QString col = QString::fromLatin1(column);
        // Example: the first pair gives "update T_Pact set Pact_AddRen = ? where " plus the
        // case-free test of Pact_AddRen, bound to target then source.
        Db::exec(QStringLiteral("update %1 set %2 = ? where %3").arg(QString::fromLatin1(table), col, noCase(col)),
                 {target, source});
    }
    tx.commit();
    return true;
}

// ------------------------------------------------------------------ own password

bool passwordMatches(const QString& account, const QString& typed)
{
    // Stored passwords hold letters and digits only, so anything else typed cannot match.
    if (typed.isEmpty() || ReducedPassword(typed) != typed) return false;
    // Every row whose account matches without regard to case is tried; any verified hash counts as
    // a match.
    QSqlQuery q = Db::exec(QStringLiteral("select Pwd from T_User where %1").arg(noCase(QStringLiteral("Zh"))), {account});
    while (q.next())
        if (VerifyPassword(typed, q.value(0).toString())) return true;
    return false;
}

bool setPassword(const QString& account, const QString& password) { return SetAccountPassword(account, password); }

// ------------------------------------------------------------------ rights

Grants loadGrants(const QString& account)
{
    Grants g;
    QSqlQuery p = Db::exec(QStringLiteral("select Purview_ID from T_UserPurview where %1").arg(noCase(QStringLiteral("User_ZH"))),
                           {account});
    while (p.next()) g.purviews.insert(p.value(0).toLongLong());
    QSqlQuery k = Db::exec(QStringLiteral("select PactKind_ID from T_PactKindUser where %1").arg(noCase(QStringLiteral("User_ZH"))),
                           {account});
    while (k.next()) g.kinds.insert(k.value(0).toLongLong());
    QSqlQuery m = Db::exec(QStringLiteral("select Xs_UserZH from T_UserManager where %1").arg(noCase(QStringLiteral("User_ZH"))),
                           {account});
    while (m.next()) g.managed.insert(m.value(0).toString().toLower());
    return g;
}

void saveGrants(const QString& account, const QList<qint64>& purviews, const QList<qint64>& kinds,
                const QStringList& managed)
{
    // Each of the three grant tables is emptied for the account and refilled from the lists, so
    // the lists replace every earlier grant.
    const QString byAccount = noCase(QStringLiteral("User_ZH"));
    Db::Transaction tx;
    Db::exec(QStringLiteral("delete from T_UserPurview where %1").arg(byAccount), {account});
    for (qint64 id : purviews)
        insert(QStringLiteral("T_UserPurview"), {QStringLiteral("Purview_ID"), QStringLiteral("User_ZH")}, {id, account});
    Db::exec(QStringLiteral("delete from T_PactKindUser where %1").arg(byAccount), {account});
    for (qint64 id : kinds)
        insert(QStringLiteral("T_PactKindUser"), {QStringLiteral("PactKind_ID"), QStringLiteral("User_ZH")}, {id, account});
    Db::exec(QStringLiteral("delete from T_UserManager where %1").arg(byAccount), {account});
    for (const QString& m : managed)
        insert(QStringLiteral("T_UserManager"), {QStringLiteral("Xs_UserZH"), QStringLiteral("User_ZH")}, {m, account});
    tx.commit();
}

// ------------------------------------------------------------------ functions and permissions

qint64 addPurview(const QString& name, const QString& memo, qint64 upid, const QDateTime& when)
{
    return insert(QStringLiteral("T_Purview"),
                  {QStringLiteral("mc"), QStringLiteral("MemoValue"), QStringLiteral("addtime"), QStringLiteral("upid")},
                  {name, memo, when, upid});
}

bool updateFunction(qint64 id, const QString& name, const QString& memo, const QDateTime& when)
{
    // upid is forced back to 0, so an edited function never ends up under another function.
    return affected(QStringLiteral("update T_Purview set mc = ?, MemoValue = ?, addtime = ?, upid = 0 where ID = ?"),
                    {name, memo, when, id}) > 0;
}

bool updatePermission(qint64 id, const QString& name, const QString& memo, const QDateTime& when)
{
    return affected(QStringLiteral("update T_Purview set mc = ?, MemoValue = ?, addtime = ? where ID = ?"),
                    {name, memo, when, id}) > 0;
}

void deleteFunction(qint64 id)
{
    // A later row that takes a removed ID must not inherit its grants.
    Db::Transaction tx;
    // The grants go first because the subquery finds the function and its permissions (upid = id)
    // only while their T_Purview rows still exist.
    Db::exec(QStringLiteral("delete from T_UserPurview where Purview_ID in (select ID from T_Purview where ID = ? or upid = ?)"),
             {id, id});
    Db::exec(QStringLiteral("delete from T_Purview where ID = ? or upid = ?"), {id, id});
    tx.commit();
}

void deletePermission(qint64 id)
{
    Db::Transaction tx;
    // The grants of the permission go first, then the permission row itself.
    Db::exec(QStringLiteral("delete from T_UserPurview where Purview_ID = ?"), {id});
    Db::exec(QStringLiteral("delete from T_Purview where ID = ?"), {id});
    tx.commit();
}

// ------------------------------------------------------------------ contract kinds

bool kindNameTaken(const QString& name, qint64 exceptId)
{
    return Db::hasRow(QStringLiteral("select ID from T_PactKind where %1 and ID <> ?").arg(noCase(QStringLiteral("PactKind_Name"))),
                      {name, exceptId});
}

qint64 addKind(const QString& name, const QString& memo, const QDateTime& when)
{
    return insert(QStringLiteral("T_PactKind"), {QStringLiteral("PactKind_Name"), QStringLiteral("PactKindMemo"), QStringLiteral("addtime")},
                  {name, memo, when});
}

bool updateKind(qint64 id, const QString& name, const QString& memo)
{
    return affected(QStringLiteral("update T_PactKind set PactKind_Name = ?, PactKindMemo = ? where ID = ?"),
                    {name, memo, id}) > 0;
}

// A kind counts as in use as long as any contract row references its ID.
bool kindInUse(qint64 id) { return Db::hasRow(QStringLiteral("select ID from T_Pact where Pact_Kind = ?"), {id}); }

void deleteKind(qint64 id)
{
    // A later kind that takes this ID is granted to nobody.
    Db::Transaction tx;
    // Grant rows are removed before the kind, in the same transaction.
    Db::exec(QStringLiteral("delete from T_PactKindUser where PactKind_ID = ?"), {id});
    Db::exec(QStringLiteral("delete from T_PactKind where ID = ?"), {id});
    tx.commit();
}

// ------------------------------------------------------------------ departments

bool deptNameTaken(const QString& name, qint64 exceptId)
{
    return Db::hasRow(QStringLiteral("select ID from T_dept where %1 and ID <> ?").arg(noCase(QStringLiteral("mc"))),
                      {name, exceptId});
}

qint64 addDept(const QString& name, const QString& description, const QString& memo, const QDateTime& when)
{
    return insert(QStringLiteral("T_dept"),
                  {QStringLiteral("mc"), QStringLiteral("Dept_ms"), QStringLiteral("Memo"), QStringLiteral("addtime")},
                  {name, description, memo, when});
}

bool updateDept(qint64 id, const QString& name, const QString& description, const QString& memo,
                const QDateTime& when)
{
    return affected(QStringLiteral("update T_dept set mc = ?, Dept_ms = ?, Memo = ?, addtime = ? where ID = ?"),
                    {name, description, memo, when, id}) > 0;
}

bool deptHasUsers(qint64 id) { return Db::hasRow(QStringLiteral("select ID from T_User where Dept_ID = ?"), {id}); }

// A single statement; deleteDept in the commands tests deptHasUsers before calling it.
void deleteDept(qint64 id) { Db::exec(QStringLiteral("delete from T_dept where ID = ?"), {id}); }

// ------------------------------------------------------------------ data dictionary

qint64 addDictEntry(qint64 group, const QString& name, const QString& memo, const QDateTime& when)
{
    return insert(QStringLiteral("T_DataDictionary"),
                  {QStringLiteral("UpID"), QStringLiteral("mc"), QStringLiteral("MemoValue"), QStringLiteral("addtime")},
                  {group, name, memo, when});
}

bool updateDictEntry(qint64 id, const QString& name, const QString& memo, const QDateTime& when)
{
    return affected(QStringLiteral("update T_DataDictionary set mc = ?, MemoValue = ?, addtime = ? where ID = ?"),
                    {name, memo, when, id}) > 0;
}

QList<QPair<QString, QString>> dictUses(const QString& viewKey)
{
    // Maps each dictionary view key to the table and column pairs that store its entry IDs; two
    // keys list two tables each.
    static const QList<QPair<const char*, QList<QPair<QString, QString>>>> uses = {
        {"khlx", {{"T_Customer", "Customer_Kind"}}},
        {"fkfs", {{"T_Pact", "Pact_FKFS"}}},
        {"hblx", {{"T_Pact", "Pact_HBLX"}}},
        {"shbz", {{"T_Pact", "Pact_SH"}}},
        {"htzt", {{"T_Pact", "Pact_Statu"}}},
        {"bglx", {{"T_PactVary", "PactVary_Kind"}}},
        {"jsfs", {{"T_PactBalanceFact", "Balance_Style"}, {"T_PactBalancePlan", "Balance_Style"}}},
        {"jsxz", {{"T_PactBalanceFact", "Balance_Kind"}, {"T_PactBalancePlan", "Balance_Kind"}}},
        {"jlfs", {{"T_CustomerJL", "JLStyle"}}},
        {"zycd", {{"T_CustomerJL", "JLZYD"}}},
    };
    // A linear search by exact key; an unknown key gives an empty list, which dictEntryInUse
    // reports as not in use.
    for (const auto& [key, columns] : uses)
        if (viewKey == QLatin1String(key)) return columns;
    return {};
}

bool dictEntryInUse(const QString& viewKey, qint64 id)
{
    for (const auto& [table, column] : dictUses(viewKey)) {
        // Table and column names pass through Db::checkedTable and Db::checkedColumn before being
        // formatted into the SQL; the ID is bound, and the first table that matches ends the
        // search.
        if (Db::hasRow(QStringLiteral("select * from %1 where %2 = ?").arg(Db::checkedTable(table), Db::checkedColumn(column)), {id}))
            return true;
    }
    return false;
}

void deleteDictEntry(qint64 id) { Db::exec(QStringLiteral("delete from T_DataDictionary where ID = ?"), {id}); }

}
