#include "DbFailure.h"
#include "DbReaders.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QWaitCondition>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <libpq-fe.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// Connections found lost; tests run connections on several threads.
QMutex lostMutex;
QSet<QString> lostConnections;
std::atomic<int> lostCount{0};

void setLost(const QString& name, bool lost)
{
    QMutexLocker lock(&lostMutex);
    if (lost) lostConnections.insert(Db::connectionKey(name));
    else lostConnections.remove(Db::connectionKey(name));
    lostCount = int(lostConnections.size());
}

bool isLost(const QString& name)
{
    if (lostCount.load() == 0) return false;
    QMutexLocker lock(&lostMutex);
    return lostConnections.contains(Db::connectionKey(name));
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

namespace {

using Clock = std::chrono::steady_clock;

// A connection's settings as libpq took them, password included, for a connection of its own.
struct ConnSettings {
    std::vector<std::string> keys, values;
};

ConnSettings settingsOf(PGconn* pg)
{
    ConnSettings out;
    PQconninfoOption* options = PQconninfo(pg);
    if (!options) return out;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        out.keys.emplace_back(o->keyword);
        out.values.emplace_back(o->val);
    }
    PQconninfoFree(options);
    return out;
}

// Whether the server answers a new connection before the deadline: with the result of a
// trivial statement, or with a refusal of its own (too many connections, say), which also
// shows it at work. Only silence until the deadline counts as not answering. Nothing here
// blocks past it: the connection and the statement run without blocking.
bool serverAnswers(const ConnSettings& settings, Clock::time_point deadline)
{
    std::vector<const char*> keys, values;
    for (size_t i = 0; i < settings.keys.size(); ++i) {
        keys.push_back(settings.keys[i].c_str());
        values.push_back(settings.values[i].c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* c = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!c) return true;   // nothing learnt: the statement is not cut for it
    bool silent = false;
    auto ready = [&](bool forWriting) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (PQsocket(c) < 0) return false;
        pollfd p{PQsocket(c), short(forWriting ? POLLOUT : POLLIN), 0};
        if (left > 0 && ::poll(&p, 1, int(left)) != 0) return true;
        silent = true;
        return false;
    };
    PostgresPollingStatusType state = PQstatus(c) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while ((state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING) && ready(state == PGRES_POLLING_WRITING))
        state = PQconnectPoll(c);
    if (state == PGRES_POLLING_OK && PQsendQuery(c, "SELECT 1")) {
        while (PQconsumeInput(c) && PQisBusy(c) && ready(false)) {}
    }
    PQfinish(c);
    return !silent;
}

// One thread watches the statements that wait for a PostgreSQL server. A statement that runs
// long has the server asked on a connection of its own; when the server does not answer, or
// the statement's limit runs out, its socket is shut down, so libpq's wait ends with an error
// at once.
class Watchdog : public QThread {
public:
    static Watchdog& instance()
    {
        static Watchdog* w = [] {
            auto* d = new Watchdog;   // lives until the process ends
            d->start();
            return d;
        }();
        return *w;
    }
    quint64 arm(PGconn* pg, int limitMs)
    {
        QMutexLocker lock(&m_mutex);
        const quint64 ticket = ++m_next;
        const auto now = Clock::now();
        m_watched.insert(ticket, {pg, PQsocket(pg), now + std::chrono::milliseconds(limitMs),
                                  now + std::chrono::milliseconds(Db::ProbeAfterMs)});
        // A later deadline never comes before those watched already: wake only an idle thread.
        // A shorter limit (housekeeping) may.
        if (m_watched.size() == 1 || limitMs < m_limitMs.load()) m_wake.wakeAll();
        return ticket;
    }
    // The statement ended: the ticket is neither watched nor remembered as expired.
    void release(quint64 ticket)
    {
        QMutexLocker lock(&m_mutex);
        m_watched.remove(ticket);
        m_expired.remove(ticket);
    }
    bool expired(quint64 ticket) const
    {
        QMutexLocker lock(&m_mutex);
        return m_expired.contains(ticket);
    }
    std::atomic<int> m_limitMs{Db::DefaultAnswerLimitMs};

protected:
    void run() override
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            auto next = Clock::time_point::max();
            const auto now = Clock::now();
            for (auto it = m_watched.begin(); it != m_watched.end();) {
                if (it->deadline <= now) {
                    cut(it);
                    it = m_watched.erase(it);
                    continue;
                }
                if (it->probeAt <= now) probe(it.key(), *it);
                next = std::min({next, it->deadline, it->probeAt});
                ++it;
            }
            if (next == Clock::time_point::max()) m_wake.wait(&m_mutex);
            else m_wake.wait(&m_mutex, QDeadlineTimer(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
        }
    }

private:
    struct Watched {
        PGconn* pg;
        int socket;
        Clock::time_point deadline;
        Clock::time_point probeAt;   // never while a probe is out
    };

    void cut(QHash<quint64, Watched>::iterator it)
    {
        ::shutdown(it->socket, SHUT_RDWR);
        m_expired.insert(it.key());
    }

    // Asks the server on a thread of its own, so other statements' limits keep their time.
    // The settings are read now, while the statement holds its connection.
    void probe(quint64 ticket, Watched& w)
    {
        w.probeAt = Clock::time_point::max();
        const ConnSettings settings = settingsOf(w.pg);
        std::thread([this, ticket, settings] {
            const bool answered = serverAnswers(settings, Clock::now() + std::chrono::milliseconds(Db::ProbeTimeoutMs));
            QMutexLocker lock(&m_mutex);
            const auto it = m_watched.find(ticket);
            if (it == m_watched.end()) return;   // the statement ended meanwhile
            if (!answered) {
                qWarning("database server does not answer: the statement's connection is given up");
                cut(it);
                m_watched.erase(it);
                return;
            }
            it->probeAt = Clock::now() + std::chrono::milliseconds(Db::ProbeEveryMs);
            m_wake.wakeAll();
        }).detach();
    }

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    QHash<quint64, Watched> m_watched;
    QSet<quint64> m_expired;
    quint64 m_next = 0;
};

}

void Db::setAnswerLimit(int ms) { Watchdog::instance().m_limitMs = ms; }

namespace {
// Shorter answer limits of connections, while they do housekeeping (per thread, as connections).
QHash<QString, int>& shorterAnswerLimits()
{
    thread_local QHash<QString, int> limits;
    return limits;
}
}

Db::AnswerWatch::AnswerWatch(const QSqlDatabase& db)
{
    PGconn* pg = pgConnection(db);
    if (!pg || PQstatus(pg) != CONNECTION_OK || PQsocket(pg) < 0) return;
    Watchdog& watchdog = Watchdog::instance();
    m_ticket = watchdog.arm(pg, shorterAnswerLimits().value(db.connectionName(), watchdog.m_limitMs.load()));
}

Db::AnswerWatch::~AnswerWatch()
{
    if (!m_ticket) return;
    Watchdog::instance().release(m_ticket);
}

bool Db::AnswerWatch::expired() const { return m_ticket && Watchdog::instance().expired(m_ticket); }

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
        if (code == QLatin1String("55P03")) return Failure::Busy;      // another user's lock held past the lock timeout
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
    // SQLITE_BUSY, SQLITE_LOCKED: another program kept the lock past the connection's wait.
    if (ok && (primary == 5 || primary == 6)) return Failure::Busy;
    if (ok && primary == 8) return Failure::ReadOnly;    // SQLITE_READONLY
    if (ok && primary == 13) return Failure::DiskFull;   // SQLITE_FULL
    if (containsAny(text, {"readonly database", "read-only"})) return Failure::ReadOnly;
    if (containsAny(text, {"database or disk is full"})) return Failure::DiskFull;
    return Failure::Other;
}

QString Db::connectionKey(const QString& name)
{
    return name.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : name;
}

namespace {

// A failure's message in three parts: what happened, what became of the command's work, and
// what the user can do.
struct FailureWords {
    const char* cause;
    const char* changeLost;
    const char* advice;
    bool withDriverText;
};

FailureWords wordsFor(Db::Failure failure)
{
    switch (failure) {
    case Db::Failure::ConnectionLost:
        return {"与数据库的连接已断开，", "本次操作未能完成。", "请检查网络或数据库服务器后重试。", false};
    case Db::Failure::Timeout:
        return {"数据库服务器在规定的时间内没有响应，", "本次操作未能完成，所做的更改没有保存。", "请稍后重试。", false};
    case Db::Failure::ReadOnly:
        return {"数据库是只读的，", "无法写入，本次所做的更改没有保存。", "请检查数据库文件或帐户的写入权限。", true};
    case Db::Failure::DiskFull:
        return {"磁盘已满，", "数据库无法写入，本次所做的更改没有保存。", "请腾出磁盘空间后重试。", true};
    case Db::Failure::Busy:
        return {"数据库正被其他用户使用，", "本次操作未能完成，所做的更改没有保存。", "请稍后再试。", false};
    case Db::Failure::Other:
        break;
    }
    return {"数据库操作出错，", "本次操作未能完成，所做的更改没有保存。", "", true};
}

QString composed(const FailureWords& words, const char* outcome, const QString& driverText)
{
    const QString sentence = QString::fromUtf8(words.cause) + QString::fromUtf8(outcome) + QString::fromUtf8(words.advice);
    const QString detail = driverText.trimmed();
    if (!words.withDriverText || detail.isEmpty()) return sentence;
    return sentence + QLatin1Char('\n') + detail;
}

}

QString Db::failureMessage(Failure failure, const QString& driverText)
{
    const FailureWords words = wordsFor(failure);
    return composed(words, words.changeLost, driverText);
}

QString Db::unknownOutcomeMessage(Failure failure)
{
    FailureWords words = wordsFor(failure);
    words.advice = "请先查看数据是否已经更改，再决定是否重试。";
    return composed(words, "无法确定所做的更改是否已经保存。", QString());
}

QString Db::readFailureMessage(const DbError& error)
{
    // The words after the sentence are the driver's; the program's own error is all words.
    const QString sentence = failureMessage(error.failure());
    const QString message = error.message();
    const QString detail = message.startsWith(sentence) ? message.mid(sentence.size()) : message;
    return composed(wordsFor(error.failure()), "未能读出列表。", detail);
}

DbError Db::failure(const QSqlError& error, const QString& connectionName, const AnswerWatch* watch)
{
    const QSqlDatabase db = connection(connectionName);
    const SqlDialect::Kind kind = SqlDialect::of(db).kind();
    if (watch && watch->expired()) {
        setLost(connectionName, true);
        qWarning("database error: no answer within the limit");
        return DbError(failureMessage(Failure::Timeout), Failure::Timeout);
    }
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

namespace {
// The server process of each connection's last commit whose answer was lost.
QHash<QString, int>& unansweredCommits()
{
    thread_local QHash<QString, int> processes;
    return processes;
}
}

int Db::serverProcess(const QSqlDatabase& db)
{
    const PGconn* pg = pgConnection(db);
    return pg ? PQbackendPID(pg) : 0;
}

int Db::serverSocket(const QSqlDatabase& db)
{
    const PGconn* pg = pgConnection(db);
    return pg ? PQsocket(pg) : -1;
}

DbError Db::commitFailure(const QSqlError& error, const QString& connectionName, const AnswerWatch& watch, int serverProcess)
{
    const DbError err = failure(error, connectionName, &watch);
    if (serverProcess == 0 || !(watch.expired() || err.failure() == Failure::ConnectionLost)) return err;
    unansweredCommits().insert(connectionKey(connectionName), serverProcess);
    return DbError(unknownOutcomeMessage(err.failure()), err.failure(), true);
}

bool Db::housekeeping(const std::function<void()>& work, const QString& connectionName)
{
    const QString key = connectionKey(connectionName);
    const QSqlDatabase db = connection(connectionName);
    if (isLost(connectionName) || !db.isOpen()) return false;
    // A lock waited for ends first, with the busy failure; a server that answers cancels a
    // statement itself before its answer is given up, and keeps the connection.
    shorterAnswerLimits().insert(key, HousekeepingMs + 1500);
    const auto back = qScopeGuard([&] { shorterAnswerLimits().remove(key); });
    try {
        if (SqlDialect::of(db).isPostgres()) {
            Transaction tx(connectionName);
            exec(QStringLiteral("SET LOCAL statement_timeout = %1").arg(HousekeepingMs + 500), {}, connectionName);
            exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(HousekeepingMs), {}, connectionName);
            work();
            tx.commit();
        } else {
            const int wait = scalar(QStringLiteral("PRAGMA busy_timeout"), {}, connectionName).toInt();
            exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(HousekeepingMs), {}, connectionName);
            const auto waitAgain = qScopeGuard([&] {
                try {
                    exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait), {}, connectionName);
                } catch (const DbError&) {
                }
            });
            work();
        }
        return true;
    } catch (const DbError& e) {
        qWarning("left for a later time: %s", qPrintable(e.message()));
        return false;
    }
}

Db::Outcome Db::commitOutcome(const QString& sql, const QVariantList& values, const QString& connectionName)
{
    const int process = unansweredCommits().take(connectionKey(connectionName));
    if (process == 0) return Outcome::Unknown;
    const QString name = connectionKey(connectionName) + QStringLiteral("-outcome");
    Outcome outcome = Outcome::Unknown;
    try {
        openClone(name, connectionName);
        shorterAnswerLimits().insert(name, HousekeepingMs + 1500);
        const auto back = qScopeGuard([&] { shorterAnswerLimits().remove(name); });
        exec(QStringLiteral("SET statement_timeout = %1").arg(HousekeepingMs + 500), {}, name);
        // Each look outside a transaction: within one, the server shows the processes as they
        // were at its first look.
        QElapsedTimer waited;
        waited.start();
        bool running = true;
        while ((running = hasRow(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = ?"), {process}, name))
               && waited.elapsed() < HousekeepingMs)
            QThread::msleep(50);
        if (!running) outcome = hasRow(sql, values, name) ? Outcome::Stored : Outcome::NotStored;
        else qWarning("the commit still runs on the server: its outcome is not known");
    } catch (const DbError& e) {
        qWarning("the outcome of the commit was not found: %s", qPrintable(e.message()));
    }
    QSqlDatabase::removeDatabase(name);
    return outcome;
}

void Db::reconnectIfLost(const QString& connectionName)
{
    QSqlDatabase db = connection(connectionName);
    if (!isLost(connectionName) && (db.isOpen() || !db.isValid())) return;
    if (!inTransaction(connectionName)) {
        db.close();
        if (db.open()) {
            setLost(connectionName, false);
            followReopenedConnection(connectionName);
            return;
        }
        qWarning("database not reopened: %s", qPrintable(db.lastError().text()));
    }
    throw DbError(failureMessage(Failure::ConnectionLost), Failure::ConnectionLost);
}
