/*
 * Runs one send on a thread of its own. Each database call and each send goes through onWorker,
 * which posts a job to m_context (living on m_thread) and runs a local event loop until the job
 * ends. attempt commits the previous recipient's pending sent mark and contact record together
 * with the new log row, and only then sends. finish and the destructor commit whatever is still
 * pending.
 */
#include "MailSendRun.h"
#include "Db.h"
#include "MailStore.h"

#include <QEventLoop>
#include <atomic>
#include <exception>

MailSendRun::MailSendRun(const HtmlMailSender& sender) : m_sender(sender)
{
    static std::atomic_int runs{0};
    // A fresh name per run gives each run's worker a connection of its own.
    m_conn = QStringLiteral("mail-send-%1").arg(++runs);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();

    try {
        onWorker([&] { Db::openClone(m_conn); });
    } catch (...) {
        // A constructor that throws runs no destructor, so the connection, thread and context are
        // released here. The removal runs on the worker.
        QMetaObject::invokeMethod(m_context, [this] { QSqlDatabase::removeDatabase(m_conn); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
        throw;
    }
}

MailSendRun::~MailSendRun()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            try {
                // One transaction, so the sent mark and the contact record are stored together or
                // not at all.
                if (m_pendingSent || m_pendingRecord) {
                    Db::Transaction tx(m_conn);
                    storePending();
                    tx.commit();
                }
            } catch (const DbError&) {
                // The message stays logged as failed: it is never sent again.
            }
            // Closed and removed on the worker, which owns the connection, before the thread is
            // stopped.
            Db::connection(m_conn).close();
            QSqlDatabase::removeDatabase(m_conn);
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void MailSendRun::onWorker(const std::function<void()>& job)
{
    QEventLoop loop;
    std::exception_ptr error;
    QMetaObject::invokeMethod(m_context, [&] {
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // The quit is queued to the loop, so it is still handled when the job ends before exec
        // starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The exception is carried across the threads as an exception_ptr and thrown again here. The
    // references the job captured stay alive because onWorker waits for it.
    if (error) std::rethrow_exception(error);
}

int MailSendRun::saveTask(const MailTask& task)
{
    int id = 0;
    onWorker([&] { id = SaveMailTask(task, m_conn); });
    return id;
}

void MailSendRun::addContactRecord(const QString& address, const QString& subject, const QString& bodyHtml,
                                   const QString& name)
{
    // Its own commit would double the disk syncs of a recipient.
    onWorker([&] { m_pendingRecord = ContactRecord{address, subject, bodyHtml, name}; });
}

void MailSendRun::storePending()
{
    if (m_pendingSent) MarkAttemptSent(m_pendingSent, m_conn);
    if (m_pendingRecord) {
        const ContactRecord& r = *m_pendingRecord;
        // Every recipient's record has the same body until the text is edited: reduced once.
        if (m_contactBody.isNull() || r.bodyHtml != m_contactBodyHtml) {
            m_contactBodyHtml = r.bodyHtml;
            m_contactBody = MailContactBody(r.bodyHtml);
        }
        AddMailContactRecord(r.address, r.subject, m_contactBody, r.name, m_conn);
    }
}

MailSendRun::Step MailSendRun::attempt(int taskId, const QString& address, const std::optional<HtmlMail>& mail)
{
    Step step;
    onWorker([&] {
        int logId = 0;
        {
            Db::Transaction tx(m_conn);
            storePending();
            step.logged = LoggedResult(taskId, address, m_conn);
            if (!step.logged) logId = LogAttempt(taskId, address, m_conn);
            // Committed before the send, so the row marked as failed is stored first. If the
            // commit throws, the pending mark and record are kept for the destructor.
            tx.commit();
        }
        m_pendingSent = 0;
        m_pendingRecord.reset();
        if (step.logged || !mail) return;
        step.sent = m_sender.send(*mail, &m_stop).sent;
        if (step.sent) m_pendingSent = logId;
    });
    return step;
}

void MailSendRun::finish(int taskId, bool taskFinished)
{
    onWorker([&] {
        Db::Transaction tx(m_conn);
        storePending();
        if (taskFinished) MarkTaskFinished(taskId, m_conn);
        tx.commit();
        m_pendingSent = 0;
        m_pendingRecord.reset();
    });
}
