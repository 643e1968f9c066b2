#include "DbFailure.h"

#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <atomic>
#include <libpq-fe.h>

namespace {

QString key(const QString& name) { return name.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : name; }

// Connections found lost; tests run connections on several threads.
QMutex lostMutex;
QSet<QString> lostConnections;
std::atomic<int> lostCount{0};

void setLost(const QString& name, bool lost)
{
    QMutexLocker lock(&lostMutex);
    if (lost) lostConnections.insert(key(name));
    else lostConnections.remove(key(name));
    lostCount = int(lostConnections.size());
}

bool isLost(const QString& name)
{
    if (lostCount.load() == 0) return false;
    QMutexLocker lock(&lostMutex);
    return lostConnections.contains(key(name));
}

// The PostgreSQL connection under a Qt connection, or null.
PGconn* pgConnection(const QSqlDatabase& db)
{
    if (!db.driver()) return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0)) return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

bool containsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive)) return true;
    return false;
}

}

Db::Failure Db::classify(const QSqlError& error, SqlDialect::Kind kind)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    if (kind == SqlDialect::Postgres) {
        // SQLSTATE: connection exceptions, and the server shutting down or starting up.
        if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
            || code == QLatin1String("57P03"))
            return Failure::ConnectionLost;
        if (code == QLatin1String("57014")) return Failure::Timeout;   // cancelled by the statement timeout
        if (code == QLatin1String("25006")) return Failure::ReadOnly;
        if (code == QLatin1String("53100")) return Failure::DiskFull;
        // libpq's own texts carry no SQLSTATE.
        if (containsAny(text, {"server closed the connection", "no connection to the server", "could not receive data",
                               "could not send data", "connection to server", "terminating connection",
                               "SSL SYSCALL", "Connection timed out", "Connection reset"}))
            return Failure::ConnectionLost;
        return Failure::Other;
    }
    bool ok = false;
    const int primary = code.toInt(&ok) & 0xff;   // extended result codes keep the primary one in the low byte
    if (ok && primary == 8) return Failure::ReadOnly;    // SQLITE_READONLY
    if (ok && primary == 13) return Failure::DiskFull;   // SQLITE_FULL
    if (containsAny(text, {"readonly database", "read-only"})) return Failure::ReadOnly;
    if (containsAny(text, {"database or disk is full"})) return Failure::DiskFull;
    return Failure::Other;
}

QString Db::failureMessage(Failure failure, const QString& driverText)
{
    QString sentence;
    bool withDriverText = true;
    switch (failure) {
    case Failure::ConnectionLost:
        sentence = QStringLiteral("与数据库的连接已断开，本次操作未能完成。请检查网络或数据库服务器后重试。");
        withDriverText = false;
        break;
    case Failure::Timeout:
        sentence = QStringLiteral("数据库服务器在规定的时间内没有响应，本次操作未能完成，所做的更改没有保存。请稍后重试。");
        withDriverText = false;
        break;
    case Failure::ReadOnly:
        sentence = QStringLiteral("数据库是只读的，无法写入，本次所做的更改没有保存。请检查数据库文件或帐户的写入权限。");
        break;
    case Failure::DiskFull:
        sentence = QStringLiteral("磁盘已满，数据库无法写入，本次所做的更改没有保存。请腾出磁盘空间后重试。");
        break;
    case Failure::Other:
        sentence = QStringLiteral("数据库操作出错，本次操作未能完成，所做的更改没有保存。");
        break;
    }
    const QString detail = driverText.trimmed();
    if (!withDriverText || detail.isEmpty()) return sentence;
    return sentence + QLatin1Char('\n') + detail;
}

DbError Db::failure(const QSqlError& error, const QString& connectionName)
{
    const QSqlDatabase db = connection(connectionName);
    const SqlDialect::Kind kind = SqlDialect::of(db).kind();
    Failure f = classify(error, kind);
    // Whatever the text says, a PostgreSQL connection that libpq reports broken is lost.
    if (f != Failure::ConnectionLost && kind == SqlDialect::Postgres) {
        const PGconn* pg = pgConnection(db);
        if (!pg || PQstatus(pg) == CONNECTION_BAD) f = Failure::ConnectionLost;
    }
    if (f == Failure::ConnectionLost) setLost(connectionName, true);
    // The server's own words; libpq's connection texts and Qt's "Unable to create query"
    // say nothing a user can act on.
    const QString detail = error.databaseText();
    qWarning("database error: %s", qPrintable(error.text()));
    return DbError(failureMessage(f, detail), f);
}

void Db::reconnectIfLost(const QString& connectionName)
{
    if (!isLost(connectionName)) return;
    if (!inTransaction(connectionName)) {
        QSqlDatabase db = connection(connectionName);
        db.close();
        if (db.open()) {
            setLost(connectionName, false);
            return;
        }
        qWarning("database not reopened: %s", qPrintable(db.lastError().text()));
    }
    throw DbError(failureMessage(Failure::ConnectionLost), Failure::ConnectionLost);
}
