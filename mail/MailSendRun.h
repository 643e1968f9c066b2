#pragma once
#include "HtmlMailSender.h"

#include <QString>
#include <QThread>
#include <functional>
#include <optional>

struct MailTask;

// The worker of one press of the send button: a thread with a database connection of its
// own, on which the task and each recipient's log rows are written and each message is sent.
// The window's thread waits for neither a disk sync nor a server, so its event loop keeps
// running. One commit per recipient: the "sent" mark of one recipient, and its contact
// record, go with the log row of the next (or with the run's end); a log row is always
// stored before its message goes out, so no address is tried twice, whatever ends the program.
class MailSendRun {
public:
    // Opens the worker's connection to the program's database; throws DbError.
    explicit MailSendRun(const HtmlMailSender& sender);
    // Stores a pending "sent" mark and contact record if it still can; never throws.
    ~MailSendRun();
    MailSendRun(const MailSendRun&) = delete;
    MailSendRun& operator=(const MailSendRun&) = delete;

    int saveTask(const MailTask& task);

    struct Step {
        std::optional<bool> logged;   // the address was logged before: its result; nothing sent
        bool sent = false;
    };
    // One recipient entry: its earlier result, or its log row and then, when a mail is given,
    // the message. Without a mail (it may not go out) the entry is logged as failed.
    Step attempt(int taskId, const QString& address, const std::optional<HtmlMail>& mail);
    // The mail's contact record for the customer with that address (see AddMailContactRecord),
    // stored with the next commit.
    void addContactRecord(const QString& address, const QString& subject, const QString& bodyHtml, const QString& name);
    // Stores the last "sent" mark and contact record, and the task's end when the whole list
    // was gone through.
    void finish(int taskId, bool taskFinished);

    // Any time, from the window's thread: the exchange in flight ends now (as failed) and no
    // other message goes out.
    void stop() { m_stop.request(); }

private:
    // Runs job on the worker while the calling thread's event loop keeps running; an
    // exception of the job is thrown here.
    void onWorker(const std::function<void()>& job);
    // On the worker, inside its transaction: what waits for the next commit.
    void storePending();

    HtmlMailSender m_sender;
    SendStop m_stop;
    QString m_conn;
    QThread m_thread;
    QObject* m_context = nullptr;
    int m_pendingSent = 0;   // log row of a message sent and not yet marked so
    struct ContactRecord {
        QString address, subject, bodyHtml, name;
    };
    std::optional<ContactRecord> m_pendingRecord;
    QString m_contactBodyHtml, m_contactBody;   // a body's HTML and its contact-record text
};
