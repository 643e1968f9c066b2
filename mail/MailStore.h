#pragma once
#include <QList>
#include <QString>
#include <optional>

class SqlDialect;

// Storage of the mass e-mail: sending accounts, sender names, send tasks and their log.
// Every value is bound; no function here touches a widget.

// ---- Sending accounts (T_SendSMTP) ------------------------------------------------------

struct SmtpAccount {
    int id = 0;
    QString email, username, pwd, smtp, port;
    int sl = 1;
    int isqy = 1;
    QString isok;
    QString addren;
};

// Why an account cannot be saved; empty when it can. The dialog's own messages come first.
QString SmtpAccountProblem(const QString& port, const QString& sl);
// Adds an account of the signed-in user, "未验证". Values are stored trimmed.
int AddSmtpAccount(const SmtpAccount& account);
void DeleteSmtpAccount(int id);
void SetSmtpAccountEnabled(int id, bool enabled);
void SetSmtpAccountVerified(int id, bool passed);
std::optional<SmtpAccount> ReadSmtpAccount(int id);
// The accounts of the visible accounts, in ID order (the grid shows them).
QList<SmtpAccount> VisibleSmtpAccounts();
// Enabled, verified accounts of the visible accounts, in ID order: the sending pool.
QList<SmtpAccount> SendingPool();

// ---- Sender names (T_SendFSR) -----------------------------------------------------------

struct SenderName {
    int id = 0;
    QString fjr;
};
QList<SenderName> OwnSenderNames();
QList<SenderName> VisibleSenderNames();
int AddSenderName(const QString& name);
void DeleteSenderName(int id);

// ---- Send tasks and log (T_SendTASK, T_SendLOG) -----------------------------------------

struct MailTask {
    int id = 0;
    QString title, content, senduser, reciveuser, fj, addren;
    bool iskhjl = false;
    bool issendsuccess = false;
};
// The functions below that take a connection name run on that connection (the send loop's
// worker has its own); empty: the program's connection.

// Writes a new task of the signed-in user; its one ID is returned.
int SaveMailTask(const MailTask& task, const QString& connectionName = QString());
// The signed-in user's oldest unfinished task.
std::optional<MailTask> OldestUnfinishedTask();
std::optional<MailTask> ReadMailTask(int id);
void MarkTaskFinished(int taskId, const QString& connectionName = QString());
// The logged result of an address in a task (compared without regard to case), or none.
std::optional<bool> LoggedResult(int taskId, const QString& address, const QString& connectionName = QString());
// An attempt is logged as failed before the message goes out and marked sent when the
// server accepted it, so an address is never tried twice, even after a crash mid-send.
int LogAttempt(int taskId, const QString& address, const QString& connectionName = QString());
void MarkAttemptSent(int logId, const QString& connectionName = QString());
// A task and its log, together.
void DeleteMailTask(int taskId);

struct TaskRow {
    MailTask task;
    QString addtime;   // as shown
    int succeeded = 0;
    int failedCount = 0;
};
// The tasks of the visible accounts with their counts of sent and failed addresses.
QList<TaskRow> VisibleTaskRows();

struct LogLine {
    QString address;
    bool sent = false;
};
QList<LogLine> TaskLog(int taskId);

// ---- Contact records --------------------------------------------------------------------

// The customer of an address, without regard to case (bound with the address); the first
// by ID when several share it.
QString CustomerByAddressSql(const SqlDialect& dialect);
// Adds a contact record of the mail for the customer whose address it is (the first one
// found); false when no customer has that address. The subject as typed; the body as
// MailContactBody gives it, with its placeholder, which the record's text shows replaced by
// the name as typed (the mail itself carries the name escaped for HTML).
bool AddMailContactRecord(const QString& address, const QString& subject, const QString& contactBody, const QString& name,
                          const QString& connectionName = QString());
// A mail body's HTML reduced to the text its contact records hold, placeholder kept: reduced
// before the name goes in, so the name stays as typed, neither escaped nor stripped of blanks.
QString MailContactBody(const QString& bodyHtml);
