#pragma once
#include "Db.h"
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The signed-in user, set by a successful sign-in and read everywhere.
extern QString UserCode;   // account
extern QString UserName;
extern QString UserPwd;    // password as typed, reduced to letters and digits (empty after a remembered sign-in)
extern QString DeptID;
extern QString DeptName;
extern bool IsManager;
// Accounts whose records the user sees: the managed accounts in reverse order of their
// rows, the own account last.
extern QStringList VisibleUsers;

// "column IN (?, ?, …)" over the visible accounts.
SqlFilter VisibleUsersFilter(const QString& column);
// "column IN (?, ?, …)" over the contract kinds granted to the signed-in user, read now: bound
// values give the planner the true number of kinds, which a subquery hides from it.
SqlFilter GrantedKindsFilter(const QString& column);
// The list as the old SQL text form 'c','b','a' (for display and logs only, never for SQL).
QString VisibleUsersText();

// Session values from a user row (keys in lower case: usercode, xm, deptid, bmmc, ismanager)
// and the password as typed, reduced.
void SetSession(const QVariantMap& userRow, const QString& reducedPassword);
// The visible-accounts list of an account, read afresh.
QStringList BuildVisibleUsers(const QString& account);
// The user row the session is made from, for an account (without regard to case); empty when none.
QVariantMap ReadUserRow(const QString& account);
// The select that ReadUserRow runs, with one bound account; rows in ID order.
QString UserRowSql();
// One row of that select as ReadUserRow gives it (keys in lower case).
QVariantMap UserRowValues(const QSqlRecord& record);

// True when the account (without regard to case) still exists. With `hold`, inside a
// transaction, its row is kept until the transaction ends: an administrator's delete of the
// account then waits and sees what the transaction stored, or came first and this gives false.
bool AccountExists(const QString& account, bool hold = false, const QString& connectionName = QString());
// What the signed-in user reads once the account has been deleted meanwhile.
QString AccountGoneText();
// Inside the transaction of a save that makes the signed-in account an owner, before it
// writes: holds the account, or throws DbError(AccountGoneText()) when it was deleted.
void HoldSignedInAccount(const QString& connectionName = QString());
// Db::insertWithNewID of a row owned by the signed-in account, in such a transaction.
int InsertOwnedRow(const QString& table, const QStringList& columns, const QVariantList& values,
                   const QString& connectionName = QString());
