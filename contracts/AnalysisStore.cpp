/*
 * Loads and saves contract sub-records by table name; the name passes Db::checkedTable before it
 * enters any statement. A new record gets the tag as Pact_Flag ahead of the given columns and a
 * fresh ID from Db::insertWithNewID. A modify reads the tag as the record's ID and updates only
 * the listed columns. Both writes run in one transaction, after HoldSignedInAccount.
 */
#include "AnalysisStore.h"
#include "Db.h"
#include "Session.h"

namespace AnalysisStore {

namespace {
// The ID of a record as the grid holds it; 0 for anything that is not one.
int idOf(const QString& idText)
{
    bool ok = false;
    // Trimmed, so " 12 " gives 12; text such as "" or "1.5" gives 0.
    const int id = idText.trimmed().toInt(&ok);
    return ok ? id : 0;
}
}

QSqlRecord load(const QString& table, const QString& idText)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(Db::checkedTable(table)), {idOf(idText)});
    Db::exactNumbers(q);
    return q.next() ? q.record() : QSqlRecord();
}

int save(const QString& table, bool modify, const QString& tag, const QStringList& columns, const QVariantList& values)
{
    const QString t = Db::checkedTable(table);
    Db::Transaction tx;
    HoldSignedInAccount();
    if (!modify) {
        const int id = Db::insertWithNewID(t, QStringList{QStringLiteral("Pact_Flag")} + columns, QVariantList{tag} + values);
        tx.commit();
        return id;
    }
    // When modifying, the tag is the record's ID text. A vanished record returns 0 before any
    // UPDATE or commit.
    const int id = idOf(tag);
    if (!Db::hasRow(QStringLiteral("SELECT ID FROM %1 WHERE ID = ?").arg(t), {id})) return 0;
    QStringList sets;
    for (const QString& c : columns) sets << Db::checkedColumn(c) + QStringLiteral(" = ?");
    // The ID is bound last, after the column values, to match the WHERE placeholder.
    Db::exec(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(t, sets.join(QLatin1String(", "))), values + QVariantList{id});
    tx.commit();
    return id;
}

}
