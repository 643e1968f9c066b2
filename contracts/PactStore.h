#pragma once
#include "CustomerServices.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// Storage of contracts and of the editor's sub-records, without widgets.

struct PactRecord {
    int id = 0;
    QString flag;          // link key of sub-records and attachments
    QString creatId;       // contract number
    QString userId;        // the user's own number
    int kind = 0;
    int style = 0;         // business type (group 7)
    QString name;
    qint64 customerId = 0;
    QString customerName;  // read with the contract; not stored in T_Pact
    bool customerFound = false;
    QString dsr, cbr, fzr; // other party, handler, person in charge
    QDate begin, end, signedOn;
    QString qdAddress, bd;
    int fkfs = 0, hblx = 0, sh = 0, statu = 0;
    QString money;         // as shown: "" for a Null amount
    QString content, memo;
    QString addRen;
    QDateTime addTime;
};

// The contract with its customer's name; nothing when there is no such contract.
std::optional<PactRecord> LoadPact(int id);

// Adds (id 0: a new ID is taken and written back) or updates the contract, makes the
// session's user its owner, stamps the time, and replaces its attachment rows by the
// files, all in one transaction: any failure (a file that cannot be read) rolls back and
// leaves the contract and its old attachments as they were. An empty amount is stored as
// 0. False when the contract to update no longer exists (nothing written).
bool SavePact(PactRecord& r, const QList<AttachmentFile>& files);

// Deletes the contract, its plans, settlements, changes, execution records and
// attachments in one transaction; false (nothing deleted) when it no longer exists.
bool DeletePact(int id);

// "ht" and the date and time as yyyyMMddHHmmss, whatever the locale.
QString NewContractNumber(const QDateTime& at);

// ---- the editor's sub-records --------------------------------------------------------

enum class SubKind { Plan, Fact, Vary, Exec };

// Cell texts of the four grids of one contract, in stored order, with running numbers.
struct PactSubRows {
    QString total;         // the contract amount as its cell shows it, "0" without a contract row
    QList<QStringList> exec, vary, fact, plan;
};
PactSubRows LoadPactSubRows(const QString& flag);

bool SubRecordExists(SubKind kind, const QString& id);
// False when nothing was deleted (the row was already gone or the ID is no number).
bool DeleteSubRecord(SubKind kind, const QString& id);

// Sum of the plan or settlement amounts of the contract, leaving out the record being
// modified (empty: none).
// As decimal text, every digit.
QString SettlementSum(SubKind kind, const QString& flag, const QString& excludeId = QString());

// The open amount: total (as the editor holds it; empty or no number counts as 0) minus
// the sum, as plain decimal text (may be negative).
QString OpenAmountText(const QString& totalText, const QString& sum);
