#include "DbLater.h"
#include "Db.h"
#include "DbFailure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace {

// The program's connection as it is set, for a connection of the worker's own.
struct Settings {
    QString driver, database, host, user, password, options;
    int port = -1;
};

struct Job {
    QString key;
    Settings settings;
    std::function<void(const QString&)> work;
    std::function<void()> thenOnMain;
};

// A server lost or silent is asked again after this pause.
constexpr int PauseAfterLossMs = 5000;
// One attempt's wait for another program's lock of the embedded file: short, so that the
// program's end waits little for it (a server's statement is cut instead).
constexpr int FileLockWaitMs = 500;

// One thread and its connection, alone in using it, for every piece of put-off work in turn.
class Worker {
public:
    static Worker& instance()
    {
        static Worker worker;
        return worker;
    }
    ~Worker() { end(); }

    void add(Job job)
    {
        {
            std::unique_lock lock(m_mutex);
            if (m_thread.joinable() && m_driver != job.settings.driver) {
                lock.unlock();
                end();
                lock.lock();
            }
            for (Job& waiting : m_jobs) {
                if (waiting.key != job.key) continue;
                waiting = std::move(job);
                return;
            }
            m_jobs.push_back(std::move(job));
            if (m_thread.joinable()) {
                m_wake.notify_one();
                return;
            }
            m_stop = false;
            m_driver = m_jobs.back().settings.driver;
        }
        // The worker names its connection while this thread waits: Qt 6.4's list of connections
        // must not change while other threads wait on it (see DbReaders.cpp).
        std::latch named(1);
        m_thread = std::thread([this, driver = m_driver, &named] { run(driver, &named); });
        named.wait();
        qAddPostRoutine([] { Db::endPutOffWork(); });
    }

    void end()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_jobs.clear();
            if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void run(const QString& driver, std::latch* named)
    {
        loop(QSqlDatabase::addDatabase(driver, m_name), named);
        // Removed while the thread that ended the work waits for this one.
        QSqlDatabase::removeDatabase(m_name);
    }

    void loop(const QSqlDatabase& db, std::latch* named)
    {
        // The work runs at any time: its connection is found without Qt's list of connections.
        const Db::ThreadConnection own(m_name, db);
        named->count_down();
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop) break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            if (!perform(job) || !job.thenOnMain || stopping()) continue;
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, job.thenOnMain, Qt::QueuedConnection);
        }
    }

    // True when the work went through.
    bool perform(const Job& job)
    {
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        while (!done && !stopping()) {
            try {
                open(job.settings);
                job.work(m_name);
                done = true;
            } catch (const DbError& e) {
                if (stopping()) break;
                if (clock.elapsed() > Db::PutOffForMs) {
                    qWarning("put-off work given up: %s", qPrintable(e.message()));
                    break;
                }
                // The wait for the lock paced the attempt; a lost server is given a pause.
                const bool lost = e.failure() == Db::Failure::ConnectionLost || e.failure() == Db::Failure::Timeout;
                if (e.failure() != Db::Failure::Busy && !lost) {
                    qWarning("put-off work failed: %s", qPrintable(e.message()));
                    break;
                }
                if (lost) close();
                if (!pause(lost ? PauseAfterLossMs : 100)) break;
            } catch (const std::exception& e) {
                qWarning("put-off work failed: %s", e.what());
                break;
            }
        }
        close();
        return done;
    }

    void open(const Settings& s)
    {
        {
            QSqlDatabase db = Db::connection(m_name);
            if (db.isOpen()) return;
            db.setDatabaseName(s.database);
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(s.user);
            db.setPassword(s.password);
            db.setConnectOptions(s.options);
        }
        Db::reconnectIfLost(m_name);
        const QSqlDatabase db = Db::connection(m_name);
        if (!SqlDialect::of(db).isPostgres()) Db::exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(FileLockWaitMs), {}, m_name);
        std::lock_guard lock(m_mutex);
        m_socket = Db::serverSocket(db);
        if (m_stop && m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
    }

    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_socket = -1;
        }
        Db::connection(m_name).close();
    }

    bool stopping()
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    // False when the work is to end.
    bool pause(int ms)
    {
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
    }

    const QString m_name = QStringLiteral("tkw-put-off");
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    int m_socket = -1;   // the server connection's, while open: cut to end the work at once
    // The thread that puts work off alone:
    QString m_driver;
    std::thread m_thread;
};

}

void Db::putOff(const QString& key, const std::function<void(const QString&)>& work, const std::function<void()>& thenOnMain)
{
    const QSqlDatabase db = connection();
    if (!db.isValid()) return;
    Settings s{db.driverName(), db.databaseName(), db.hostName(), db.userName(), db.password(), db.connectOptions(), db.port()};
    Worker::instance().add({key, s, work, thenOnMain});
}

void Db::analyzeWhenFree(const QString& table)
{
    const QString name = checkedTable(table);
    putOff(QStringLiteral("statistics of %1").arg(name), [name](const QString& conn) { analyzeIfGrown(name, conn); },
           [] { reloadStatistics(); });
}

void Db::endPutOffWork() { Worker::instance().end(); }
