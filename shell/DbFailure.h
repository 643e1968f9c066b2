#pragma once
#include "Db.h"

class QSqlError;

// Turning a driver's failure into what the user reads. Every failed statement, open,
// begin or commit of the database layer passes through here, so a message never shows a
// driver's English text or code alone, nor SQL.
namespace Db {

class AnswerWatch;

// The name a connection is kept under (the default connection's own name for an empty one).
QString connectionKey(const QString& name);

// The longest a statement may run on the server before it is cancelled as not answering.
constexpr int StatementTimeoutMs = 30000;

Failure classify(const QSqlError& error, SqlDialect::Kind kind);
// The user's message for a failure: a Chinese sentence saying what happened and that the
// command's changes were not stored; the driver's own text follows on a second line where
// it tells an administrator more.
QString failureMessage(Failure failure, const QString& driverText = QString());
// The error to throw for a failed statement on a connection. A connection found lost is
// remembered, so the next command opens it again once before it runs.
DbError failure(const QSqlError& error, const QString& connectionName, const AnswerWatch* watch = nullptr);
// The longest the program waits for a PostgreSQL server's answer to one statement before it
// cuts the connection: a server whose process stopped still lets the network answer, so
// neither the statement timeout nor keep-alives end the wait. Tests shorten it.
constexpr int DefaultAnswerLimitMs = StatementTimeoutMs + 15000;
void setAnswerLimit(int ms);
// Watches one statement on a PostgreSQL connection for the answer limit (nothing on SQLite).
class AnswerWatch {
public:
    explicit AnswerWatch(const QSqlDatabase& db);
    ~AnswerWatch();
    // True when the limit ran out and the connection was cut.
    bool expired() const;
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;
private:
    quint64 m_ticket = 0;
};
// Opens a connection that was lost again; throws the lost-connection error when it cannot.
// Nothing happens for a connection that was not lost, and inside a transaction (whose work
// went with the old connection) the error is thrown at once.
void reconnectIfLost(const QString& connectionName);

}
