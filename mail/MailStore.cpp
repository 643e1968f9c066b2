/*
 * Reads and writes the mass-mail tables: sending accounts (T_SendSMTP), sender names (T_SendFSR),
 * tasks (T_SendTASK), their per-address log (T_SendLOG) and customer contact records
 * (T_CustomerJL). Queries go through Db::exec with ? parameters. Functions given a connection name
 * run on that connection, as the send run's worker does; the others use the default one. New rows
 * are owned by UserCode, and the lists are limited by VisibleUsersFilter on addren. A log row is
 * written with issuccess 0 and set to 1 by MarkAttemptSent.
 */
#include "MailStore.h"
#include "Db.h"
#include "Fmt.h"
#include "MailHtml.h"
#include "MailRules.h"
#include "Session.h"

#include <QDateTime>

namespace {

SqlDialect dialect(const QString& connectionName = QString()) { return SqlDialect::of(Db::connection(connectionName)); }

// This is the order in which smtpFrom reads the columns by position, so the two must change
// together.
const QString SmtpColumns = QStringLiteral("ID, email, username, pwd, smtp, port, sl, isqy, isok, addren");

SmtpAccount smtpFrom(const QSqlQuery& q)
{
    SmtpAccount a;
    a.id = q.value(0).toInt();
    a.email = q.value(1).toString();
    a.username = q.value(2).toString();
    a.pwd = q.value(3).toString();
    a.smtp = q.value(4).toString();
    a.port = q.value(5).toString();
    a.sl = q.value(6).toInt();
    a.isqy = q.value(7).toInt();
    a.isok = q.value(8).toString();
    a.addren = q.value(9).toString();
    return a;
}

QList<SmtpAccount> smtpAccounts(const SqlFilter& where)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT %1 FROM T_SendSMTP WHERE %2 ORDER BY ID").arg(SmtpColumns, where.clause),
                           where.values);
    QList<SmtpAccount> out;
    while (q.next()) out << smtpFrom(q);
    return out;
}

const QString TaskColumns = QStringLiteral("ID, title, content, senduser, reciveuser, fj, addren, iskhjl, issendsuccess");

MailTask taskFrom(const QSqlQuery& q)
{
    MailTask t;
    t.id = q.value(0).toInt();
    t.title = q.value(1).toString();
    t.content = q.value(2).toString();
    t.senduser = q.value(3).toString();
    t.reciveuser = q.value(4).toString();
    t.fj = q.value(5).toString();
    t.addren = q.value(6).toString();
    t.iskhjl = q.value(7).toInt() != 0;
    t.issendsuccess = q.value(8).toInt() != 0;
    return t;
}

std::optional<MailTask> firstTask(const QString& where, const QVariantList& values)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT %1 FROM T_SendTASK WHERE %2 ORDER BY ID").arg(TaskColumns, where), values);
    if (!q.next()) return std::nullopt;
    return taskFrom(q);
}

QList<SenderName> senderNames(const SqlFilter& where)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT ID, fjr FROM T_SendFSR WHERE %1 ORDER BY ID").arg(where.clause), where.values);
    QList<SenderName> out;
    while (q.next()) out << SenderName{q.value(0).toInt(), q.value(1).toString()};
    return out;
}

}

// ---- Sending accounts ----

QString SmtpAccountProblem(const QString& port, const QString& sl)
{
    bool ok = false;
    // Parsed as 64-bit, so a value such as 99999999999 fails the range test here instead of
    // wrapping.
    const qlonglong p = port.trimmed().toLongLong(&ok);
    if (!ok || p < 1 || p > 65535) return QStringLiteral("端口号必须是1到65535之间的数字。");
    const qlonglong n = sl.trimmed().toLongLong(&ok);
    if (!ok || n < 1 || n > 2147483647) return QStringLiteral("间隔轮循数必须是大于0的整数。");
    // A null text means both values pass.
    return QString();
}

int AddSmtpAccount(const SmtpAccount& a)
{
    return InsertOwnedRow(QStringLiteral("T_SendSMTP"),
                          {QStringLiteral("email"), QStringLiteral("username"), QStringLiteral("pwd"), QStringLiteral("port"),
                           QStringLiteral("smtp"), QStringLiteral("isqy"), QStringLiteral("sl"), QStringLiteral("addren"),
                           QStringLiteral("isok")},
                          {a.email.trimmed(), a.username.trimmed(), a.pwd.trimmed(), a.port.trimmed(), a.smtp.trimmed(),
                           a.isqy ? 1 : 0, a.sl, UserCode, QStringLiteral("未验证")});
}

void DeleteSmtpAccount(int id) { Db::exec(QStringLiteral("DELETE FROM T_SendSMTP WHERE ID = ?"), {id}); }

void SetSmtpAccountEnabled(int id, bool enabled)
{
    Db::exec(QStringLiteral("UPDATE T_SendSMTP SET isqy = ? WHERE ID = ?"), {enabled ? 1 : 0, id});
}

void SetSmtpAccountVerified(int id, bool passed)
{
    Db::exec(QStringLiteral("UPDATE T_SendSMTP SET isok = ? WHERE ID = ?"),
             {passed ? QStringLiteral("已通过") : QStringLiteral("未通过"), id});
}

std::optional<SmtpAccount> ReadSmtpAccount(int id)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT %1 FROM T_SendSMTP WHERE ID = ?").arg(SmtpColumns), {id});
    if (!q.next()) return std::nullopt;
    return smtpFrom(q);
}

QList<SmtpAccount> VisibleSmtpAccounts() { return smtpAccounts(VisibleUsersFilter(QStringLiteral("addren"))); }

QList<SmtpAccount> SendingPool()
{
    // Only enabled accounts whose check passed, among the visible users. The text compared is the
    // one SetSmtpAccountVerified writes on a pass.
    return smtpAccounts(SqlFilter(QStringLiteral("isqy = 1 AND isok = ?"), {QStringLiteral("已通过")})
                        && VisibleUsersFilter(QStringLiteral("addren")));
}

// ---- Sender names ----

QList<SenderName> OwnSenderNames()
{
    // The owner is matched to UserCode with case ignored.
    return senderNames(SqlFilter(dialect().equalsNoCase(QStringLiteral("addren")), {UserCode}));
}

QList<SenderName> VisibleSenderNames() { return senderNames(VisibleUsersFilter(QStringLiteral("addren"))); }

int AddSenderName(const QString& name)
{
    return InsertOwnedRow(QStringLiteral("T_SendFSR"), {QStringLiteral("fjr"), QStringLiteral("addren")},
                          {name.trimmed(), UserCode});
}

void DeleteSenderName(int id) { Db::exec(QStringLiteral("DELETE FROM T_SendFSR WHERE ID = ?"), {id}); }

// ---- Tasks and log ----

int SaveMailTask(const MailTask& t, const QString& connectionName)
{
    // issendsuccess is stored as 0; in this file only MarkTaskFinished sets it to 1.
    return InsertOwnedRow(QStringLiteral("T_SendTASK"),
                          {QStringLiteral("title"), QStringLiteral("content"), QStringLiteral("senduser"),
                           QStringLiteral("reciveuser"), QStringLiteral("fj"), QStringLiteral("addren"),
                           QStringLiteral("iskhjl"), QStringLiteral("issendsuccess"), QStringLiteral("addtime")},
                          {t.title, t.content, t.senduser, t.reciveuser, t.fj, UserCode, Db::flagValue(t.iskhjl), 0,
                           Db::dateTimeValue(QDateTime::currentDateTime())},
                          connectionName);
}

std::optional<MailTask> OldestUnfinishedTask()
{
    // The signed-in user's unfinished tasks. firstTask orders by ID, so the lowest ID is returned.
    return firstTask(dialect().equalsNoCase(QStringLiteral("addren")) + QStringLiteral(" AND issendsuccess = 0"), {UserCode});
}

std::optional<MailTask> ReadMailTask(int id) { return firstTask(QStringLiteral("ID = ?"), {id}); }

void MarkTaskFinished(int taskId, const QString& connectionName)
{
    Db::exec(QStringLiteral("UPDATE T_SendTASK SET issendsuccess = 1 WHERE ID = ?"), {taskId}, connectionName);
}

std::optional<bool> LoggedResult(int taskId, const QString& address, const QString& connectionName)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT issuccess FROM T_SendLOG WHERE taskID = ? AND %1 ORDER BY ID")
                               .arg(dialect(connectionName).equalsNoCase(QStringLiteral("reciveemail"))),
                           {taskId, address}, connectionName);
    if (!q.next()) return std::nullopt;
    return q.value(0).toInt() != 0;
}

int LogAttempt(int taskId, const QString& address, const QString& connectionName)
{
    // Logged as failed. The row only becomes successful through MarkAttemptSent, so a send whose
    // mark is never committed stays failed.
    return Db::insertWithNewID(QStringLiteral("T_SendLOG"),
                               {QStringLiteral("taskID"), QStringLiteral("reciveemail"), QStringLiteral("issuccess"),
                                QStringLiteral("addtime")},
                               {taskId, address, 0, Db::dateTimeValue(QDateTime::currentDateTime())}, connectionName);
}

void MarkAttemptSent(int logId, const QString& connectionName)
{
    Db::exec(QStringLiteral("UPDATE T_SendLOG SET issuccess = 1 WHERE ID = ?"), {logId}, connectionName);
}

void DeleteMailTask(int taskId)
{
    // One transaction, so a task and its log rows are deleted together or not at all.
    Db::Transaction tx;
    Db::exec(QStringLiteral("DELETE FROM T_SendTASK WHERE ID = ?"), {taskId});
    Db::exec(QStringLiteral("DELETE FROM T_SendLOG WHERE taskID = ?"), {taskId});
    tx.commit();
}

QList<TaskRow> VisibleTaskRows()
{
    const SqlFilter where = VisibleUsersFilter(QStringLiteral("t.addren"));
    // The subquery counts each task's log rows by result. The LEFT JOIN keeps tasks that have no
    // log rows, and COALESCE gives them 0 and 0. Columns 0 to 8 follow TaskColumns, so taskFrom
    // can read them by position.
    QSqlQuery q = Db::exec(
        QStringLiteral("SELECT t.ID, t.title, t.content, t.senduser, t.reciveuser, t.fj, t.addren, t.iskhjl, t.issendsuccess,"
                       " t.addtime, COALESCE(s.ok, 0), COALESCE(s.bad, 0) FROM T_SendTASK t LEFT JOIN"
                       " (SELECT taskID, SUM(CASE WHEN issuccess = 1 THEN 1 ELSE 0 END) AS ok,"
                       " SUM(CASE WHEN issuccess = 0 THEN 1 ELSE 0 END) AS bad FROM T_SendLOG GROUP BY taskID) s"
                       " ON s.taskID = t.ID WHERE %1 ORDER BY t.ID")
            .arg(where.clause),
        where.values);
    QList<TaskRow> out;
    while (q.next()) {
        TaskRow r;
        r.task = taskFrom(q);
        r.addtime = Fmt::cell(q.value(9));
        r.succeeded = q.value(10).toInt();
        r.failedCount = q.value(11).toInt();
        out << r;
    }
    return out;
}

QList<LogLine> TaskLog(int taskId)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT reciveemail, issuccess FROM T_SendLOG WHERE taskID = ? ORDER BY ID"), {taskId});
    QList<LogLine> out;
    while (q.next()) out << LogLine{q.value(0).toString(), !q.value(1).isNull() && q.value(1).toInt() != 0};
    return out;
}

// ---- Contact records ----

QString CustomerByAddressSql(const SqlDialect& dialect)
{
    // Office_Email is compared with case ignored; ORDER BY ID puts the oldest matching customer
    // first.
    return QStringLiteral("SELECT ID FROM T_Customer WHERE %1 ORDER BY ID").arg(dialect.equalsNoCase(QStringLiteral("Office_Email")));
}

QString MailContactBody(const QString& bodyHtml)
{
    QString body = bodyHtml;
    return CleanMailHtml(body);
}

bool AddMailContactRecord(const QString& address, const QString& subject, const QString& contactBody, const QString& name,
                          const QString& connectionName)
{
    const QVariant customer = Db::scalar(CustomerByAddressSql(dialect(connectionName)), {address}, connectionName);
    // When no customer has that address, nothing is written and the function returns false.
    if (!customer.isValid()) return false;
    // The contact body is reduced text rather than HTML, so the name goes in unescaped.
    const QString body = PersonalizeText(contactBody, name);
    const QVariant now = Db::dateTimeValue(QDateTime::currentDateTime());
    InsertOwnedRow(QStringLiteral("T_CustomerJL"),
                   {QStringLiteral("Customer_ID"), QStringLiteral("JLStyle"), QStringLiteral("JLContent"),
                    QStringLiteral("JLZYD"), QStringLiteral("IsTX"), QStringLiteral("DayTx"), QStringLiteral("addtime"),
                    QStringLiteral("addren")},
                   {customer.toInt(), 0, MailContactText(subject, body), 0, Db::flagValue(false), now, now, UserCode},
                   connectionName);
    return true;
}
