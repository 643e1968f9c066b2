#pragma once
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Loads, saves, deletes and in-use tests of the administration tables, without widgets.
// Accounts and names compare without regard to case; every save is one transaction.
namespace AdminStore {

// The time a save stamps on a row, to the second, as the lists show it after a reload.
QDateTime saveTime();
// A record ID typed or read from a grid cell; 0 when it is none.
qint64 idValue(const QString& text);

// ---- accounts
// The built-in account, which can be neither deleted, frozen nor renamed.
bool isAdmin(const QString& account);
bool accountTaken(const QString& account, qint64 exceptId = 0);
struct User {
    qint64 id = 0;
    QString name, account;
    qint64 deptId = 0;
    bool manager = false;
};
std::optional<User> loadUser(qint64 id);
// The account text of a user ID; empty when the row is gone.
QString accountOf(qint64 id);
qint64 addUser(const QString& name, const QString& account, const QString& password, qint64 deptId, bool manager,
               const QDateTime& when);
// An empty password keeps the stored one. False when the row is gone.
bool updateUser(qint64 id, const QString& name, qint64 deptId, bool manager, const QString& password,
                const QDateTime& when);
enum class DeleteRefusal { None, Admin, OwnsContracts, OwnsCustomers };
DeleteRefusal userDeleteRefusal(const QString& account);
// The account with its grants, its managed-user pairs on both sides and its remembered
// sign-ins, after the refusal tests have been made again under a lock that keeps saves
// from giving it new contracts or customers before the commit; on a refusal nothing is
// deleted.
DeleteRefusal deleteUser(qint64 id, const QString& account);
// True when the account was switched on (isuse true); false when frozen or never switched
// (a new account, which signs in all the same); nothing when the row is gone.
std::optional<bool> userSwitchedOn(qint64 id);
void setUserActive(qint64 id, bool active);
struct Dept {
    qint64 id = 0;
    QString name;
};
// The departments a user may be put in; the reserved one only for the built-in account.
QList<Dept> userDepartments(bool withReserved);
QString reservedDepartment();

// ---- hand-over
QStringList otherAccounts(const QString& account);
// Moves the six owner columns from one account to another, all or nothing. False (nothing
// moved) when the target account no longer exists.
bool handOver(const QString& source, const QString& target);

// ---- own password
bool passwordMatches(const QString& account, const QString& typed);
// False when nothing is left of the password after reduction.
bool setPassword(const QString& account, const QString& password);

// ---- rights of an account
struct Grants {
    QSet<qint64> purviews;
    QSet<qint64> kinds;
    QSet<QString> managed;   // accounts in lower case
};
Grants loadGrants(const QString& account);
void saveGrants(const QString& account, const QList<qint64>& purviews, const QList<qint64>& kinds,
                const QStringList& managed);

// ---- functions and permissions
qint64 addPurview(const QString& name, const QString& memo, qint64 upid, const QDateTime& when);
// A function stays a function (upid 0); a permission stays under its function. False when gone.
bool updateFunction(qint64 id, const QString& name, const QString& memo, const QDateTime& when);
bool updatePermission(qint64 id, const QString& name, const QString& memo, const QDateTime& when);
// A function goes with its permissions; the grants of everything removed go too.
void deleteFunction(qint64 id);
void deletePermission(qint64 id);

// ---- contract kinds
bool kindNameTaken(const QString& name, qint64 exceptId = 0);
qint64 addKind(const QString& name, const QString& memo, const QDateTime& when);
// False when the kind is gone.
bool updateKind(qint64 id, const QString& name, const QString& memo);
bool kindInUse(qint64 id);
// The kind and its grants.
void deleteKind(qint64 id);

// ---- departments
bool deptNameTaken(const QString& name, qint64 exceptId = 0);
qint64 addDept(const QString& name, const QString& description, const QString& memo, const QDateTime& when);
bool updateDept(qint64 id, const QString& name, const QString& description, const QString& memo,
                const QDateTime& when);
bool deptHasUsers(qint64 id);
void deleteDept(qint64 id);

// ---- data dictionary
qint64 addDictEntry(qint64 group, const QString& name, const QString& memo, const QDateTime& when);
bool updateDictEntry(qint64 id, const QString& name, const QString& memo, const QDateTime& when);
// The columns that store the entries of a dictionary view, tested in this order.
QList<QPair<QString, QString>> dictUses(const QString& viewKey);
bool dictEntryInUse(const QString& viewKey, qint64 id);
void deleteDictEntry(qint64 id);

}
