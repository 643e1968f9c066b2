#pragma once
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Storage of the sub-records of a contract (plans, settlements, changes, execution
// records) as their dialogs save them. The saver becomes the record's owner: every save
// writes the current account into the adder column, edits included.
namespace AnalysisStore {

// The stored row of a sub-record; an empty record when the ID names none.
QSqlRecord load(const QString& table, const QString& idText);

// A new record of the contract with the link key, or the record with the ID when
// modifying. Returns the record's ID; 0 when the record to modify is gone (nothing is
// written then).
int save(const QString& table, bool modify, const QString& tag, const QStringList& columns, const QVariantList& values);

}
