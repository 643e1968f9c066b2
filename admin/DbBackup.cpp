#include "DbBackup.h"
#include "Db.h"
#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QThread>
#include <sqlite3.h>
#include <stdexcept>

namespace DbBackup {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

sqlite3* openHandle()
{
    const QVariant v = Db::connection().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// Copies the whole database in one step, so the copy is one consistent state of it even
// while other connections write; a busy source is waited for a while. SQLite's result code of
// what failed (SQLITE_OK when the copy is whole) and its text.
int copyDatabase(sqlite3* source, const QString& path, QString& error)
{
    sqlite3* target = nullptr;
    const QByteArray file = QFile::encodeName(path);
    int rc = sqlite3_open_v2(file.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        if (!backup) {
            rc = sqlite3_errcode(target);
        } else {
            for (int tries = 0;; ++tries) {
                rc = sqlite3_backup_step(backup, -1);
                if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || tries >= 200) break;
                QThread::msleep(25);
            }
            sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE) rc = sqlite3_errcode(target);
            // The copy stands alone: no write-ahead log beside it.
            if (rc == SQLITE_OK) rc = sqlite3_exec(target, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        }
    }
    if (rc != SQLITE_OK)
        error = QString::fromUtf8(target && sqlite3_errcode(target) == rc ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
    const int closed = sqlite3_close(target);
    if (rc == SQLITE_OK && closed != SQLITE_OK) {
        rc = closed;
        error = QString::fromUtf8(sqlite3_errstr(closed));
    }
    return rc;
}

} // namespace

QString fileName(const QDate& day)
{
    return QStringLiteral("PactDB_%1-%2-%3.db").arg(day.year()).arg(day.month()).arg(day.day());
}

bool embedded() { return openHandle() != nullptr; }

QString backupTo(const QString& folder, const QDate& day)
{
    sqlite3* source = openHandle();
    if (!source) fail(QStringLiteral("此备份仅用于单机版。"));
    const QFileInfo dir(folder);
    if (folder.trimmed().isEmpty() || !dir.isDir())
        fail(QStringLiteral("找不到路径：%1").arg(QDir::toNativeSeparators(folder)));
    const QString target = QDir(folder).filePath(fileName(day));
    const QString shown = QDir::toNativeSeparators(target);
    const QString cannot = QStringLiteral("备份失败：无法写入 %1").arg(shown);
    StagedFile staged(target);
    if (!staged.isValid()) fail(cannot);
    // SQLite's own files beside the copy (a journal left by a write the disk refused) go
    // with it whatever the outcome.
    const auto besides = qScopeGuard([copy = staged.path()] {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(copy + QLatin1String(suffix));
    });
    QString error;
    const int rc = copyDatabase(source, staged.path(), error);
    if ((rc & 0xff) == SQLITE_FULL) fail(QStringLiteral("备份失败：磁盘已满，无法写入 %1。请腾出磁盘空间后重试。").arg(shown));
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        fail(QStringLiteral("备份失败：数据库正被其他用户使用，请稍后再试。"));
    // SQLite's own words go to the log, not to the user.
    if (rc != SQLITE_OK) {
        qWarning("backup: %s", qPrintable(error));
        fail(cannot);
    }
    // An older copy of the day is replaced in one step.
    if (!staged.commit()) fail(cannot);
    return target;
}

}
