// Sends a mass mail through the send window to a local SMTP server (aiosmtpd, started
// here) and prints messages per second for 100 and 1,000 recipients with one and with
// three sending accounts, the longest stall of the user-interface event loop while the
// window sends (and how many stalls passed 50 ms), and beside them the rate of the SMTP
// exchanges alone (no window, no database), the database work of one recipient alone, and
// the longest stall of an idle event loop (what the machine itself adds).
// The embedded database runs with full sync (every commit waits for the disk). A last run
// sends with "save as contact record" on to customers among 20,000, each looked up by address.
// Run: QT_QPA_PLATFORM=offscreen ./bench_mail [--pg host:port --user U --password P]
#include "../tests/test_mail_server.h"
#include "BenchUtil.h"
#include "DataGen.h"
#include "Db.h"
#include "HtmlMailSender.h"
#include "ListGrid.h"
#include "MailBodyEdit.h"
#include "MailLoaders.h"
#include "MailStore.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Session.h"
#include "frmSendMail.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace Bench;

namespace {

QString recipients(int n)
{
    QStringList r;
    for (int i = 0; i < n; ++i) r << QStringLiteral("客户%1,c%1@example.com").arg(i + 1);
    return r.join(QLatin1Char(';'));
}

const QString Body = QStringLiteral("<p>尊敬的${name}：</p><p>您好！本季度的对账单已经出来，请查收。</p><p>华东销售部</p>");

struct Run {
    double perSecond = 0;
    double longestStallMs = 0;
    int stallsOver50Ms = 0;
    int sent = 0;
};

// A timer that should fire every 5 ms: the widest gap between its ticks is the longest
// time the event loop was held up.
class StallMeter {
public:
    StallMeter()
    {
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last) {
                m_widest = qMax(m_widest, now - m_last);
                if (now - m_last > 50'000'000) ++m_over50;
            }
            m_last = now;
        });
        m_clock.start();
        m_tick.start();
    }
    double seconds() const { return m_clock.nsecsElapsed() / 1e9; }
    double widestMs() const { return m_widest / 1e6; }
    int over50Ms() const { return m_over50; }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0, m_widest = 0;
    int m_over50 = 0;
};

double idleStallMs(int ms)
{
    StallMeter meter;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return meter.widestMs();
}

Run sendThroughWindow(const QString& recipientText, int accounts, const QString& port, bool contactRecords = false)
{
    Db::exec(QStringLiteral("DELETE FROM T_SendLOG"));
    Db::exec(QStringLiteral("DELETE FROM T_SendTASK"));
    Db::exec(QStringLiteral("DELETE FROM T_SendSMTP"));
    for (int a = 0; a < accounts; ++a) {
        SmtpAccount acc;
        acc.email = QStringLiteral("sender%1@example.com").arg(a + 1);
        acc.username = QStringLiteral("sender%1").arg(a + 1);
        acc.pwd = QStringLiteral("bench-pw");
        acc.smtp = QStringLiteral("127.0.0.1");
        acc.port = port;
        acc.sl = 5;
        SetSmtpAccountVerified(AddSmtpAccount(acc), true);
    }
    frmSendMail w;
    FillSmtpGrid(w.VS1);
    w.Combo1->setEditText(QStringLiteral("华东销售部"));
    w.Text2->setText(recipientText);
    w.Check1->setChecked(contactRecords);
    w.Text1->setText(QStringLiteral("${name}，您的季度对账单"));
    w.DHTMLEdit1->setDocumentHtml(Body);
    w.show();

    StallMeter meter;
    w.Command2->click();
    Run r;
    r.sent = Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_SendLOG WHERE issuccess = 1")).toInt();
    r.perSecond = r.sent / meter.seconds();
    r.longestStallMs = meter.widestMs();
    r.stallsOver50Ms = meter.over50Ms();
    return r;
}

double senderAlone(int count, const QString& port)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i)
        HtmlMailSender().send({QStringLiteral("sender1"), QStringLiteral("bench-pw"), QStringLiteral("c%1@example.com").arg(i),
                               QStringLiteral("sender1@example.com"), QStringLiteral("华东销售部"),
                               QStringLiteral("客户，您的季度对账单"), Body, QString(), QStringLiteral("127.0.0.1"), port});
    return count / (t.nsecsElapsed() / 1e9);
}

struct DbWork {
    double averageMs = 0;
    double longestMs = 0;
};

// As the send loop's worker does it: one commit per recipient, holding the "sent" mark of
// the one before, the look-up and the log row.
DbWork databaseWorkPerRecipient(int count)
{
    const int task = SaveMailTask(MailTask{});
    QElapsedTimer all, one;
    DbWork w;
    all.start();
    int pending = 0;
    for (int i = 0; i < count; ++i) {
        one.start();
        const QString address = QStringLiteral("db%1@example.com").arg(i);
        Db::Transaction tx;
        if (pending) MarkAttemptSent(pending);
        pending = LoggedResult(task, address) ? 0 : LogAttempt(task, address);
        tx.commit();
        w.longestMs = qMax(w.longestMs, one.nsecsElapsed() / 1e6);
    }
    w.averageMs = all.nsecsElapsed() / 1e6 / count;
    Db::exec(QStringLiteral("DELETE FROM T_SendLOG"));
    return w;
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const ServerOptions serverOpts;
    p.addOptions(serverOpts.list());
    p.process(app);
    const Server database = serverOpts.read(p);

    QTemporaryDir home;
    qputenv("TKW_HOME", home.path().toUtf8());
    AppTitle = QStringLiteral("TolvarLedgerwise");
    database.writeIni(home.path() + QStringLiteral("/sys.ini"));
    const QString setup = QStringLiteral("bench-setup");
    if (!database.open(setup, home.path())) return 1;
    freshSchema(setup);
    closeConnection(setup);
    if (!OpenDatabase()) return 1;
    SetSession(ReadUserRow(QStringLiteral("Admin")), QString());
    VisibleUsers = BuildVisibleUsers(UserCode);
    Msg::setResponder([](const Msg::Request&) { return Msg::Reply(); });

    // The test server writes every message it accepts to a file: in memory when it can, not
    // on the disk whose syncs the database waits for (a real mail server is another machine).
    const QByteArray tmpDir = qgetenv("TMPDIR");
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) qputenv("TMPDIR", "/dev/shm");
    LocalSmtpServer server({QStringLiteral("sender1:bench-pw"), QStringLiteral("sender2:bench-pw"),
                            QStringLiteral("sender3:bench-pw")});
    if (tmpDir.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", tmpDir);
    if (!server.start()) {
        QTextStream(stderr) << "cannot start the SMTP server (/usr/bin/python3 with aiosmtpd)\n";
        return 1;
    }
    QString sync;
    if (!database.network) {
        Db::exec(QStringLiteral("PRAGMA synchronous=FULL"));
        sync = QStringLiteral(", synchronous=") + Db::scalar(QStringLiteral("PRAGMA synchronous")).toString()
               + QStringLiteral(" (2 = FULL)");
    }
    out() << "Backend: " << database.describe() << sync << "; local aiosmtpd on port " << server.port() << ", AUTH, one connection per message\n";
    out() << "SMTP exchanges alone (no window, no database), 100 messages: "
          << QString::number(senderAlone(100, server.portText()), 'f', 1) << " messages/s\n";
    const DbWork db = databaseWorkPerRecipient(1000);
    out() << "Idle event loop for 3 s (no work at all): longest stall " << QString::number(idleStallMs(3000), 'f', 1)
          << " ms\n";
    out() << "Database work of one recipient alone (one commit: the mark sent before, look-up, log row), 1000 recipients: "
          << QString::number(db.averageMs, 'f', 2) << " ms on average, " << QString::number(db.longestMs, 'f', 1)
          << " ms at the longest\n";
    out().flush();
    for (int count : {100, 1000}) {
        for (int accounts : {1, 3}) {
            const Run r = sendThroughWindow(recipients(count), accounts, server.portText());
            out() << "Send window, " << count << " recipients, " << accounts << (accounts == 1 ? " account: " : " accounts: ")
                  << QString::number(r.perSecond, 'f', 1) << " messages/s (" << r.sent << " sent), longest event-loop stall "
                  << QString::number(r.longestStallMs, 'f', 1) << " ms (" << r.stallsOver50Ms << " over 50 ms); "
                  << machineLoad() << "\n";
            out().flush();
        }
    }

    // "Save as contact record": each recipient's customer is looked up by address among
    // 20,000; the addresses are typed in capitals, as the lookup ignores case.
    GenPlan plan;
    plan.users = 50;
    plan.customers = 20000;
    plan.password = QStringLiteral("bench-user-pw");
    Generate(plan);
    Db::analyze();
    QStringList customers;
    {
        QSqlQuery q = Db::exec(QStringLiteral("SELECT Customer_Name, Office_Email FROM T_Customer ORDER BY ID DESC"));
        while (q.next() && customers.size() < 1000) customers << q.value(0).toString() + QLatin1Char(',') + q.value(1).toString().toUpper();
    }
    // The lookup of one recipient's customer, as the server plans it.
    out() << "Plan of the customer lookup by address:\n";
    for (const QString& line : queryPlan(CustomerByAddressSql(SqlDialect::of(Db::connection())),
                                         {customers.value(0).section(QLatin1Char(','), 1)}))
        out() << "    " << line << "\n";
    for (int accounts : {1, 3}) {
        const qint64 before = Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_CustomerJL")).toLongLong();
        const Run r = sendThroughWindow(customers.join(QLatin1Char(';')), accounts, server.portText(), true);
        const qint64 records = Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_CustomerJL")).toLongLong() - before;
        out() << "Send window with contact records, 20000 customers, " << customers.size() << " recipients, " << accounts
              << (accounts == 1 ? " account: " : " accounts: ") << QString::number(r.perSecond, 'f', 1) << " messages/s ("
              << r.sent << " sent, " << records << " contact records; goal >= 150), longest event-loop stall "
              << QString::number(r.longestStallMs, 'f', 1) << " ms (" << r.stallsOver50Ms << " over 50 ms; goal <= 50 ms); "
              << machineLoad() << "\n";
        out().flush();
    }
    return 0;
}
