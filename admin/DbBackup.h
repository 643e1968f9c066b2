#pragma once
#include <QDate>
#include <QString>

// Backup of the embedded database.
namespace DbBackup {
// "PactDB_2026-3-5.db": a date form a file name can hold.
QString fileName(const QDate& day);
// True when the open database is the embedded file (network mode has nothing to copy here).
bool embedded();
// A consistent copy of the open database into folder/fileName(today), written under a
// temporary name and renamed only when complete. The folder is not created. Throws
// std::runtime_error with the text to show; a failure leaves no file under the final name
// (an older backup of that name stays).
QString backupTo(const QString& folder, const QDate& day = QDate::currentDate());
}
