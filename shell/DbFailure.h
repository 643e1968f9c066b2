#pragma once
#include "Db.h"

#include <functional>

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
// The longest a statement waits for another user's lock, on both backends (SQLite's busy
// timeout): shorter than the statement timeout, so the wait ends with the busy message instead
// of blaming the server.
constexpr int LockTimeoutMs = 25000;
// The longest one attempt to open a PostgreSQL connection takes, in libpq's whole seconds
// (it waits between one second less and this).
constexpr int ConnectTimeoutSeconds = 4;

Failure classify(const QSqlError& error, SqlDialect::Kind kind);
// The user's message for a failure: a Chinese sentence saying what happened and that the
// command's changes were not stored; the driver's own text follows on a second line where
// it tells an administrator more.
QString failureMessage(Failure failure, const QString& driverText = QString());
// The user's message for a commit whose answer was lost (DbError::outcomeUnknown()): what
// happened, that it is not known whether the change was stored, and to look before doing it
// again, which could store it twice.
QString unknownOutcomeMessage(Failure failure);
// The user's message for a read that failed after its command's change was stored (a list
// loaded again): what happened and that the list could not be read, the driver's own text
// as failureMessage gives it; nothing is said to be lost.
QString readFailureMessage(const DbError& error);
// The error to throw for a failed statement on a connection. A connection found lost is
// remembered, so the next command opens it again once before it runs.
DbError failure(const QSqlError& error, const QString& connectionName, const AnswerWatch* watch = nullptr);
// The server process of a PostgreSQL connection (0 on SQLite), read where it is kept on this
// side: no round trip.
int serverProcess(const QSqlDatabase& db);
// The socket of a PostgreSQL connection (-1 on SQLite or when closed): shut down from another
// thread, it ends the statement waiting on it at once.
int serverSocket(const QSqlDatabase& db);
// The error to throw for a failed commit on a connection whose server process was
// `serverProcess` as the commit was sent: one whose outcomeUnknown() is true when a server
// took the commit and its answer was lost (the watch ran out, the connection broke); a refusal
// a server answered, or SQLite's (at hand), leaves nothing stored.
DbError commitFailure(const QSqlError& error, const QString& connectionName, const AnswerWatch& watch, int serverProcess);
// The longest the program waits for a PostgreSQL server's answer to one statement before it
// cuts the connection: a server whose process stopped still lets the network answer, so
// neither the statement timeout nor keep-alives end the wait. Tests shorten it.
constexpr int DefaultAnswerLimitMs = StatementTimeoutMs + 15000;
void setAnswerLimit(int ms);
// A statement still waiting after ProbeAfterMs has the server asked, on a connection of its
// own, whether it still answers (again every ProbeEveryMs): a server that does not within
// ProbeTimeoutMs has stopped, and the statement's connection is cut; one that does is at work,
// and the statement runs on.
constexpr int ProbeAfterMs = 3000;
constexpr int ProbeTimeoutMs = 6000;
constexpr int ProbeEveryMs = 5000;
// Watches one statement on a PostgreSQL connection (nothing on SQLite): the server is asked
// while it runs long, and the answer limit bounds it in any case.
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
// Work that can be left for a later time, once a command's change is stored (statistics,
// removing what the command gathered), run outside a transaction: a wait for another user's
// lock, a statement's run and a server's answer each end after about HousekeepingMs, a
// connection found lost is not opened again for it, and a failure is only logged. True when
// it was done.
constexpr int HousekeepingMs = 2000;
bool housekeeping(const std::function<void()>& work, const QString& connectionName = QString());
// What became of the last commit on a connection whose answer was lost (commitFailure), asked
// before the connection commits again: on a connection of its own, once the server process that ran the
// commit has ended (till then its transaction may still end either way, and its rows are not
// seen), whether `sql` with `values` finds a row the transaction wrote. Each step is bounded
// as housekeeping is; a server that still does not answer, or a commit still running after
// HousekeepingMs, leaves it Unknown.
enum class Outcome { Stored, NotStored, Unknown };
Outcome commitOutcome(const QString& sql, const QVariantList& values, const QString& connectionName = QString());
// Opens a connection that was lost (or closed) again, with one attempt; throws the
// lost-connection error when it cannot. Nothing happens for a connection that is open, and
// inside a transaction (whose work went with the old connection) the error is thrown at once.
void reconnectIfLost(const QString& connectionName);

}
