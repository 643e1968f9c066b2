#include "DbReaders.h"
#include "Db.h"
#include "DbFailure.h"

#include <QPointer>
#include <QSqlDriver>
#include <QSqlError>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Bumped whenever the program's connection was opened again: read connections opened
// before belong to the old one.
std::atomic<quint64> mainOpenings{1};

// One read connection and the thread that alone opens, uses and closes it.
//
// Adding and removing a connection name locks Qt's list of connections for writing; a
// thread that waits on that lock while others take and give it up can hang in Qt 6.4's
// lock. So the readers change the list only one at a time, while nothing else waits on it,
// and never while the program's connection is being removed (which holds it).
class Reader {
public:
    explicit Reader(int number) : m_name(QStringLiteral("tkw-read-%1").arg(number)), m_thread([this] { loop(); }) {}
    ~Reader()
    {
        post([this] {
            close(nullptr);
            giveUpName();
            m_stop = true;
        });
        m_thread.join();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const QString& name() const { return m_name; }
    bool isOpen() const { return m_open; }

    // Runs f on the reader's thread, after what was posted before.
    void post(std::function<void()> f)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(f));
        }
        m_wake.notify_one();
    }

    // The rest on the reader's thread.

    // Makes the connection for the program's connection as it is now unless it is open for
    // it: the list of connections changes here, one reader at a time.
    void prepare(quint64 opening)
    {
        if (m_open && m_opening == opening) return;
        close(nullptr);
        giveUpName();
        m_db = QSqlDatabase::cloneDatabase(Db::connectionKey(QString()), m_name);
        m_named = true;
        m_opening = opening;
    }

    // Opens what prepare() made, side by side with the other readers; true when it was
    // opened just now.
    bool open(int cacheSize)
    {
        if (m_open) return false;
        if (!m_db.open()) {
            const QSqlError error = m_db.lastError();
            qWarning("database not opened: %s", qPrintable(error.text()));
            const Db::Failure f = Db::classify(error, SqlDialect::of(m_db).kind());
            throw DbError(Db::failureMessage(f), f);
        }
        m_open = true;
        // The program's page cache, set after it opened, is no setting a clone takes along.
        if (cacheSize != 0) Db::exec(QStringLiteral("PRAGMA cache_size = %1").arg(cacheSize), {}, m_name);
        return true;
    }

    // Closes the connection but keeps its name; `closed` is told once it is closed.
    void close(std::latch* closed)
    {
        m_db.close();
        m_open = false;
        if (closed) closed->count_down();
    }

    void giveUpName()
    {
        m_db = QSqlDatabase();
        if (m_named) QSqlDatabase::removeDatabase(m_name);
        m_named = false;
    }

private:
    void loop()
    {
        while (!m_stop) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    const QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::atomic<bool> m_open{false};
    // The reader's thread alone:
    bool m_stop = false;
    bool m_named = false;
    QSqlDatabase m_db;
    quint64 m_opening = 0;
    std::thread m_thread;   // last: it starts once the rest is made
};

class ReadPool {
public:
    static ReadPool& instance()
    {
        static ReadPool pool;
        return pool;
    }
    ~ReadPool() { QObject::disconnect(m_watch); }

    void run(const std::vector<Db::ReadJob>& jobs)
    {
        std::lock_guard lock(m_mutex);
        Db::reconnectIfLost(QString());
        const QSqlDatabase main = Db::connection();
        if (!main.isOpen()) throw DbError(Db::failureMessage(Db::Failure::ConnectionLost), Db::Failure::ConnectionLost);
        follow(main);
        const quint64 opening = mainOpenings;
        const int cacheSize =
            SqlDialect::of(main).isPostgres() ? 0 : Db::scalar(QStringLiteral("PRAGMA cache_size")).toInt();
        while (m_readers.size() < jobs.size()) m_readers.push_back(std::make_unique<Reader>(int(m_readers.size()) + 1));
        for (size_t i = 0; i < jobs.size(); ++i) each(m_readers[i].get(), [opening](Reader* r) { r->prepare(opening); });

        std::vector<std::exception_ptr> errors(jobs.size());
        std::latch done(std::ptrdiff_t(jobs.size()));
        for (size_t i = 0; i < jobs.size(); ++i) {
            Reader* r = m_readers[i].get();
            r->post([&, r, i] {
                try {
                    const bool fresh = r->open(cacheSize);
                    bool again = false;
                    try {
                        jobs[i](r->name());
                    } catch (const DbError& e) {
                        // Lost while it waited for this job (a server restarted, an idle
                        // connection cut): the statement opens it again first.
                        if (fresh || e.failure() != Db::Failure::ConnectionLost) throw;
                        again = true;
                    }
                    if (again) jobs[i](r->name());
                } catch (...) {
                    errors[i] = std::current_exception();
                }
                done.count_down();
            });
        }
        done.wait();
        for (const std::exception_ptr& e : errors)
            if (e) std::rethrow_exception(e);
    }

    // Closes the open connections. Their names are given up too unless the program's
    // connection is being removed just now (see Reader).
    void closeAll(bool giveUpNames)
    {
        std::lock_guard lock(m_mutex);
        std::vector<Reader*> open;
        for (const std::unique_ptr<Reader>& r : m_readers)
            if (r->isOpen()) open.push_back(r.get());
        if (!open.empty()) {
            std::latch closed(std::ptrdiff_t(open.size()));
            for (Reader* r : open) r->post([r, &closed] { r->close(&closed); });
            closed.wait();
        }
        if (giveUpNames)
            for (const std::unique_ptr<Reader>& r : m_readers) each(r.get(), [](Reader* x) { x->giveUpName(); });
    }

    QStringList openNames()
    {
        std::lock_guard lock(m_mutex);
        QStringList names;
        for (const std::unique_ptr<Reader>& r : m_readers)
            if (r->isOpen()) names << r->name();
        return names;
    }

private:
    // Runs f on the reader's thread and waits for it; its failure is thrown here.
    static void each(Reader* r, const std::function<void(Reader*)>& f)
    {
        std::exception_ptr error;
        std::latch done(1);
        r->post([&] {
            try {
                f(r);
            } catch (...) {
                error = std::current_exception();
            }
            done.count_down();
        });
        done.wait();
        if (error) std::rethrow_exception(error);
    }

    // A program's connection other than the one the readers were opened for (the database
    // changed) closes them; removing the one they follow closes them at once.
    void follow(const QSqlDatabase& main)
    {
        if (m_driver && m_driver == main.driver()) return;
        closeAll(true);
        ++mainOpenings;
        QObject::disconnect(m_watch);
        m_driver = main.driver();
        m_watch = QObject::connect(main.driver(), &QObject::destroyed, [this] { closeAll(false); });
    }

    std::recursive_mutex m_mutex;   // one call at a time; a removal inside a call closes them too
    std::vector<std::unique_ptr<Reader>> m_readers;
    QPointer<QSqlDriver> m_driver;
    QMetaObject::Connection m_watch;
};

}

void Db::readApart(const std::vector<ReadJob>& jobs)
{
    if (jobs.empty()) return;
    ReadPool::instance().run(jobs);
}

QStringList Db::readConnections() { return ReadPool::instance().openNames(); }

void Db::followReopenedConnection(const QString& connectionName)
{
    if (connectionKey(connectionName) == connectionKey(QString())) ++mainOpenings;
}
