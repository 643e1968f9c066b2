// Mass e-mail: the HTML reduction, the recipient and turn rules, the message sender against
// a local SMTP server, the send window's loop (log, stop, resume, a killed run, contact
// records), sending accounts, sender names and the send log.
#include "CommandHooks.h"
#include "Db.h"
#include "Fixture.h"
#include "HtmlMailSender.h"
#include "ListGrid.h"
#include "MailBodyEdit.h"
#include "MailHtml.h"
#include "MailLoaders.h"
#include "MailRules.h"
#include "MailStore.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Pub_Common.h"
#include "Session.h"
#include "frmEmail.h"
#include "frmFSR.h"
#include "frmAddFSR.h"
#include "frmImg.h"
#include "frmMain.h"
#include "frmSendLog.h"
#include "frmSendMail.h"
#include "test_mail_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSqlRecord>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTcpServer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QTemporaryFile>

namespace {

// Shared password for the local server's login lists ("mailer:" + Pw and the like) and for the
// accounts; several tests check that it never shows up in error text or diagnostic output, so it
// must not occur there by chance.
const QString Pw = QStringLiteral("s3cret-Pw9");

// An account of the signed-in user on the local server, verified and enabled.
int addAccount(const QString& email, const QString& login, const QString& password, const QString& port, int sl = 1,
               const QString& isok = QStringLiteral("已通过"), int isqy = 1)
{
    SmtpAccount a;
    a.email = email;
    a.username = login;
    a.pwd = password;
    // The host is always loopback, which SmtpTransportFor treats as local (no TLS required, no
    // peer check), so these accounts can log in to the plain local server; failureReasonLogged
    // rewrites the host afterwards when it needs a remote address.
    a.smtp = QStringLiteral("127.0.0.1");
    a.port = port;
    a.sl = sl;
    a.isqy = isqy;
    const int id = AddSmtpAccount(a);
    // The verification state is overwritten by a direct UPDATE after AddSmtpAccount, so whatever
    // that call stores is replaced; the default is the state the send loop accepts, and
    // sendRefusals passes 未通过 to leave the user with no usable account.
    Db::exec(QStringLiteral("UPDATE T_SendSMTP SET isok = ? WHERE ID = ?"), {isok, id});
    return id;
}

int addCustomer(const QString& name, const QString& email)
{
    // The address is stored exactly as given, case included, which lets contactRecords and
    // customerLookupUsesIndex check that lookups ignore case; the row belongs to the signed-in
    // UserCode, so call it only after signing in.
    return Db::insertWithNewID(QStringLiteral("T_Customer"),
                               {QStringLiteral("Customer_Name"), QStringLiteral("Customer_Kind"), QStringLiteral("Office_Email"),
                                QStringLiteral("AddRen"), QStringLiteral("AddTime")},
                               {name, 1, email, UserCode, QDateTime::currentDateTime()});
}

// A send window filled for a send.
struct Window {
    // The window is built with the Window and destroyed with it; the constructor fills it, so
    // accounts and the session must exist before a Window is made.
    frmSendMail w;
    Window(const QString& recipients, const QString& subject = QStringLiteral("通知 ${name}"),
           const QString& body = QStringLiteral("<p>尊敬的${name}：您好</p>"), const QString& sender = QStringLiteral("销售部"))
    {
        // The account grid is filled from the database once, here; an account added after this
        // line is not in the grid unless FillSmtpGrid runs again, as accountButtons does.
        FillSmtpGrid(w.VS1);
        w.Combo1->setEditText(sender);
        w.Text2->setText(recipients);
        w.Text1->setText(subject);
        w.DHTMLEdit1->setDocumentHtml(body);
        w.show();
    }
    // Each click on Command2 runs the whole send loop; every test reads the log, the server and
    // the labels right after this call, so they depend on the loop having finished or stopped
    // before the click returns.
    void send() { QTest::mouseClick(w.Command2, Qt::LeftButton); }
};

QStringList logRows(int taskId)
{
    QStringList out;
    QSqlQuery q = Db::exec(QStringLiteral("SELECT reciveemail, issuccess FROM T_SendLOG WHERE taskID = ? ORDER BY ID"), {taskId});
    while (q.next()) out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    return out;
}

// A mouse click on the check box drawn in a grid cell.
void clickCheckBox(ListGrid* grid, int row, int col)
{
    // Grid rows count the header row at the top, model rows do not, so grid row 1 is model row 0.
    const QModelIndex index = grid->model()->index(row - grid->fixedRows(), col);
    QStyleOptionViewItem opt;
    opt.initFrom(grid->viewport());
    opt.rect = grid->visualRect(index);
    // The flag makes the style place the indicator as it would for a checkable item; the click
    // then lands on its center as a user's would, which is how the tests show that the box ignores
    // clicks.
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
}

// The newest task by ID; tests that save one task per send read it right after the send.
int lastTaskId() { return Db::scalar(QStringLiteral("SELECT MAX(ID) FROM T_SendTASK")).toInt(); }

QStringList recipientsOf(const QList<QJsonObject>& messages)
{
    QStringList out;
    // Every message in these tests goes to a single recipient, so the first rcpt_tos entry is
    // enough; the list keeps the server's arrival order.
    for (const QJsonObject& m : messages) out << m.value(QLatin1String("rcpt_tos")).toArray().at(0).toString();
    return out;
}

// The program's diagnostic output while it lives (the sender writes from its worker thread).
class WarningLog {
public:
    // A single static pointer serves the handler, so only one WarningLog may live at a time; the
    // previous handler is kept and put back by the destructor before the pointer is cleared.
    WarningLog() { s_log = this; m_previous = qInstallMessageHandler(handler); }
    ~WarningLog() { qInstallMessageHandler(m_previous); s_log = nullptr; }
    QString text() const
    {
        // The handler appends from the sender's worker thread while the test thread reads, so both
        // sides take the same mutex.
        const QMutexLocker lock(&m_mutex);
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Only warnings are kept; every message, warnings included, still goes on to the previous
        // handler so the normal output is unchanged.
        if (type == QtWarningMsg) {
            const QMutexLocker lock(&s_log->m_mutex);
            s_log->m_lines << message;
        }
        s_log->m_previous(type, context, message);
    }
    static inline WarningLog* s_log = nullptr;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// A server that stops answering: after taking a message (it records it and never replies),
// after the connection (it never sends its greeting), or before it (its queue of connections
// is full, so a new one is never completed).
enum class Hang { AfterMessage, NoGreeting, NoConnection };

struct HungServer {
    Hang hang;
    // No logins, and a DATA reply delay of 3600 seconds (the killed-run test uses the same
    // argument for a late DATA reply), so a message is taken but no answer arrives within any
    // bound used here.
    LocalSmtpServer smtp{{}, 3600};
    QTcpServer silent;
    int full = -1;        // the listening socket that never accepts
    QList<int> waiting;   // connections that fill its queue
    QElapsedTimer since;
    explicit HungServer(Hang h) : hang(h) {}
    ~HungServer()
    {
        for (int fd : std::as_const(waiting)) ::close(fd);
        if (full >= 0) ::close(full);
    }
    bool start()
    {
        // Started for every kind of hang; only NoConnection reads it, in holding(), because
        // nothing about a never-completed connection can be observed.
        since.start();
        if (hang == Hang::AfterMessage) return smtp.start();
        // The server listens but the test never reads or answers, so a connection is made and
        // stays pending without any greeting.
        if (hang == Hang::NoGreeting) return silent.listen(QHostAddress::LocalHost);
        // Zero-initialised, so the port is 0 and the kernel picks a free one; getsockname then
        // reads it back into the same struct.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        full = ::socket(AF_INET, SOCK_STREAM, 0);
        // A backlog of 0 keeps the accept queue as small as the system allows, and any failure of
        // bind, listen or getsockname makes start() report false so the test stops at
        // QVERIFY(run.started).
        if (::bind(full, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(full, 0) != 0
            || ::getsockname(full, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        // getsockname gives the port in network byte order, hence ntohs.
        m_port = ntohs(a.sin_port);
        // Two non-blocking connects that are never accepted take up the queue; their results are
        // ignored because a non-blocking connect returns before it completes, and the sockets stay
        // open until the destructor closes them.
        for (int i = 0; i < 2; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), len);
            waiting << c;
        }
        return true;
    }
    QString port() const
    {
        if (hang == Hang::AfterMessage) return smtp.portText();
        // NoGreeting reports the QTcpServer's port, NoConnection the port read back from
        // getsockname.
        return QString::number(hang == Hang::NoGreeting ? silent.serverPort() : m_port);
    }
    // An exchange is under way: the message reached the server, the connection is open, or
    // (nothing to see of a connection that never completes) the send has had time to begin.
    bool holding() const
    {
        if (hang == Hang::AfterMessage) return smtp.count() > 0;
        if (hang == Hang::NoGreeting) return silent.hasPendingConnections();
        // With no event to observe, half a second after start() counts as the send being under
        // way.
        return since.elapsed() > 500;
    }
private:
    int m_port = 0;
};

// Admin sends to a@x.cn and b@x.cn through a hung server, the diagnostic output recorded.
struct HungSend {
    Fixture fx;
    HungServer hung;
    bool started = false;
    int account = 0;
    std::optional<WarningLog> warnings;
    std::optional<Window> win;
    explicit HungSend(Hang h) : hung(h)
    {
        // Admin signs in before the account is added, because addAccount stores an account of
        // whoever is signed in.
        fx.signIn(QStringLiteral("Admin"));
        started = hung.start();
        // Empty login and password: the hung server is never asked to check a login.
        account = addAccount(QStringLiteral("from@x.cn"), QString(), QString(), hung.port());
        // The log is emplaced before the window and declared before it, so it captures everything
        // the send writes and, destroyed after the window, still holds the handler while the
        // window tears down.
        warnings.emplace();
        win.emplace(QStringLiteral("a@x.cn;b@x.cn"));
    }
    bool logged(const QString& text) const { return warnings->text().contains(text); }
};

// The child of the killed-run test: sends the task from the environment, is killed mid-way.
int runChildSend()
{
    AppTitle = QStringLiteral("TolvarLedgerwise");
    // Every message box gets the default reply at once, so nothing in the child waits for a user
    // while it sends.
    Msg::setResponder([](const Msg::Request&) { return Msg::Reply(); });
    // Exit code 3 marks a database that would not open; the parent does not read the exit code, it
    // only watches the server's message count.
    if (!OpenDatabase()) return 3;
    // The session is set straight from the Admin user row, with no sign-in dialog; the parent
    // passes its fixture home in TKW_HOME, so the child works on the same data.
    SetSession(ReadUserRow(QStringLiteral("Admin")), QString());
    VisibleUsers = BuildVisibleUsers(UserCode);
    // The recipient list comes from the parent; the account is the one the parent already stored.
    Window win(qEnvironmentVariable("TKW_MAIL_CHILD_RCPT"));
    win.send();
    // Reached only if the send ends before the parent kills the child, which the parent's checks
    // would then fail on.
    return 0;
}

} // namespace

// Lets Hang be a data column in the _data slots that QFETCH reads back.
Q_DECLARE_METATYPE(Hang)

class TestMail : public QObject {
    Q_OBJECT
private slots:
    // Each _data slot supplies rows for the slot with the same name without the suffix; QtTest
    // runs that slot once per row with a fresh local setup.
    void cleanMailHtml_data();
    void cleanMailHtml();
    void editorDocumentReducesToText();
    void recipientEntries_data();
    void recipientEntries();
    void accountTurns_data();
    void accountTurns();
    void transportRule_data();
    void transportRule();
    void headerWords_data();
    void headerWords();
    void messageArrivesDecoded_data();
    void messageArrivesDecoded();
    void loginRequiresTlsAwayFromThisMachine();
    void connectionLimitIsForTcpAlone();
    void loopLogsEveryAttempt_data();
    void loopLogsEveryAttempt();
    void rotationFollowsTurns();
    void stopAfterThirdAndOfferResume();
    void resumeSendsNeitherAgain();
    void longRecipientTextKeptWhole();
    void killedRunResumesWithoutDoubles();
    void contactRecords();
    void customerLookupUsesIndex();
    void contactRecordKeepsNameAsTyped_data();
    void contactRecordKeepsNameAsTyped();
    void hungServerLoopMovesOn_data();
    void hungServerLoopMovesOn();
    void stopEndsHungExchange_data();
    void stopEndsHungExchange();
    void failureReasonLogged_data();
    void failureReasonLogged();
    void databaseErrorStopsLoop();
    void workerConnectionRefused();
    void sendRefusals_data();
    void sendRefusals();
    void customerPanelHandsOverSelection();
    void commandBarOpensWindow();
    void editorTools();
    void accountDialog_data();
    void accountDialog();
    void accountButtons();
    void verifyAccount();
    void senderNames();
    void sendLog();
};

// ---- HTML reduction ----

void TestMail::cleanMailHtml_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Every space is removed, not just doubled ones: "a b  c" becomes "abc".
    QTest::newRow("blanks everywhere") << "a b  c" << "abc";
    // Numeric character references go and named ones stay: "&#20013;" and "<br>" are removed,
    // "&nbsp;" is kept.
    QTest::newRow("numeric ref gone, named stays") << "x&#20013;<br>y&nbsp;z" << "xy&nbsp;z";
    // The reference match runs to the last ';' before a tag: in "a&#1;b;c<p>d;" the span "&#1;b;"
    // goes, the <p> goes, and the "d;" after the tag stays, giving "acd;".
    QTest::newRow("numeric ref pattern is greedy up to a tag") << "a&#1;b;c<p>d;" << "acd;";
    QTest::newRow("upper-case tags") << "<P CLASS=x>t</P><TABLE><TR><TD>1</TD></TR></TABLE>" << "t1";
    // Tags are matched by name prefix, so <pre>, </pre>, <body>, <br/> and <input x> all go while
    // the text between them stays.
    QTest::newRow("name prefixes: pre, body, br, input") << "<pre>a</pre><body><br/><input x>" << "a";
    QTest::newRow("kept: headings, lists, style, comments") << "<h1>T</h1><ol><style>s</style><!--c-->"
                                                           << "<h1>T</h1><ol><style>s</style><!--c-->";
    QTest::newRow("script tags go, text stays") << "<script>go()</script>" << "go()";
    // Scheme names and the handler name are dropped together with the blanks: "javascript:x
    // onclick=y VBS:z" keeps only "x", "=y" and "z".
    QTest::newRow("script schemes and handlers") << "javascript:x onclick=y VBS:z" << "x=yz";
    // <xml a> and <\xml b> are removed whole; the processing instruction <?xml c?> survives and
    // only its blank is lost.
    QTest::newRow("xml tags with or without backslash") << "<xml a><\\xml b><?xml c?>" << "<?xmlc?>";
    // A one-letter namespace prefix (o:) is removed with its tag; st1:place is kept.
    QTest::newRow("namespace tags") << "<o:p>t</o:p><st1:place>" << "t<st1:place>";
    // The head block goes only when every line matches in case and ends in CR LF; the lower-case
    // <html> and a second <HTML> after it stay, and CR LF itself is not a removed blank.
    QTest::newRow("head lines need exact case and CR LF")
        << "<HTML>\r\n<HEAD>\r\n<META NAME=\"GENERATOR\" Content=\"Microsoft DHTML Editing Control\">\r\n<TITLE></TITLE>\r\n"
           "</HEAD>\r\n<html>\r\n<HTML>x"
        << "<html>\r\n<HTML>x";
}

void TestMail::cleanMailHtml()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QString body = in;
    QCOMPARE(CleanMailHtml(body), out);
    // The first check is on the return value, the second that the same text was written back into
    // the argument.
    QCOMPARE(body, out);   // written back into the caller's text
    QString none;
    // An empty body reduces to an empty, non-null string.
    QCOMPARE(CleanMailHtml(none), QString(""));
}

void TestMail::editorDocumentReducesToText()
{
    MailBodyEdit e;
    e.setDocumentHtml(QStringLiteral("<p>尊敬的客户：</p><p>您好 <b>欢迎</b></p><table><tr><td>单元</td></tr></table>"));
    const QString doc = e.documentHtml();
    // The editor writes the same head block that CleanMailHtml removes line by line, so the
    // reduction depends on this exact prefix and CR LF line ends.
    QVERIFY(doc.startsWith(QStringLiteral("<HTML>\r\n<HEAD>\r\n<META NAME=\"GENERATOR\"")));
    // None of the editor's own rich-text markers may reach the document, because CleanMailHtml
    // keeps <style> blocks and would pass them on.
    QVERIFY(!doc.contains(QStringLiteral("DOCTYPE")) && !doc.contains(QStringLiteral("<style")) && !doc.contains(QStringLiteral("qrichtext")));
    QString body = doc;
    const QString text = CleanMailHtml(body);
    QVERIFY2(!text.contains(QLatin1Char('<')), qPrintable(text));
    // Each paragraph and table cell ends up as its own CR LF line; "您好 <b>欢迎</b>" loses both tags
    // and the blank, giving "您好欢迎".
    QCOMPARE(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), QStringList({"尊敬的客户：", "您好欢迎", "单元"}));
    // The document read back gives the same document.
    MailBodyEdit again;
    again.setDocumentHtml(doc);
    // Loading the document it wrote and reading it again must give the same text, so a stored
    // task's body survives a resume unchanged.
    QCOMPARE(again.documentHtml(), doc);
}

// ---- rules ----

void TestMail::recipientEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("name and address") << "张三,zs@a.cn" << "张三" << "zs@a.cn";
    // With no comma the whole entry is the address and the name is the text before '@'.
    QTest::newRow("bare address") << "li.si@b.cn" << "li.si" << "li.si@b.cn";
    QTest::newRow("further fields ignored") << "王五,w@c.cn,x" << "王五" << "w@c.cn";
    QTest::newRow("empty name") << ",n@d.cn" << "" << "n@d.cn";
    // Neither part is trimmed: the leading blanks stay in both name and address.
    QTest::newRow("not trimmed") << " 赵, z@e.cn" << " 赵" << " z@e.cn";
    QTest::newRow("empty entry") << "" << "" << "";
}

void TestMail::recipientEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(QString, address);
    const RecipientEntry e = ParseRecipientEntry(entry);
    QCOMPARE(e.name, name);
    QCOMPARE(e.address, address);
    // The trailing ';' counts: three addresses plus the empty entry after the last ';' give 4.
    QCOMPARE(RecipientCount(QStringLiteral("a@b.c;d@e.f;g@h.i;")), 4);
    // Only the lower-case placeholder is replaced, and the name is HTML-escaped first: "<b>&"
    // becomes "&lt;b&gt;&amp;", while ${NAME} stays as typed.
    QCOMPARE(PersonalizeHtml(QStringLiteral("<p>${name}${NAME}</p>"), QStringLiteral("<b>&")), QStringLiteral("<p>&lt;b&gt;&amp;${NAME}</p>"));
}

void TestMail::accountTurns_data()
{
    QTest::addColumn<QList<int>>("perTurn");
    QTest::addColumn<QList<int>>("order");
    // With per-turn counts 2 and 3, account 0 takes two sends, account 1 takes three, then account
    // 0 again: 0,0,1,1,1,0,0,1.
    QTest::newRow("2 and 3") << QList<int>{2, 3} << QList<int>{0, 0, 1, 1, 1, 0, 0, 1};
    QTest::newRow("one account") << QList<int>{3} << QList<int>{0, 0, 0, 0};
    // Counts below 1 act as 1, so 0, -5 and 1 make each account send once in turn: 0,1,2,0.
    QTest::newRow("0 counts as 1") << QList<int>{0, -5, 1} << QList<int>{0, 1, 2, 0};
}

void TestMail::accountTurns()
{
    QFETCH(QList<int>, perTurn);
    QFETCH(QList<int>, order);
    AccountTurns t(perTurn);
    QList<int> got;
    for (int i = 0; i < order.size(); ++i) {
        // current() is read before advance(), so the first value is the starting account.
        got << t.current();
        t.advance();
    }
    QCOMPARE(got, order);
}

// ---- message sender ----

void TestMail::transportRule_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("user");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("tlsRequired");
    QTest::addColumn<bool>("verify");
    // A login to a remote host on port 25 must use STARTTLS with the certificate checked.
    QTest::newRow("login, remote, 25") << "smtp.example.com" << 25 << true << "smtp://smtp.example.com:25" << true << true;
    // Port 465 switches the scheme to smtps, still with TLS required and checked.
    QTest::newRow("login, remote, 465") << "smtp.example.com" << 465 << true << "smtps://smtp.example.com:465" << true << true;
    // Without a login TLS is not required, yet the peer is still checked if TLS is used.
    QTest::newRow("no login, remote") << "smtp.example.com" << 587 << false << "smtp://smtp.example.com:587" << false << true;
    // Loopback hosts, spelled in any case (LOCALHOST) or as IPv6 ::1 (bracketed in the URL), need
    // no TLS and skip the check even with a login.
    QTest::newRow("login, 127.0.0.1") << "127.0.0.1" << 25 << true << "smtp://127.0.0.1:25" << false << false;
    QTest::newRow("login, LOCALHOST") << "LOCALHOST" << 2525 << true << "smtp://LOCALHOST:2525" << false << false;
    QTest::newRow("login, ::1") << "::1" << 25 << true << "smtp://[::1]:25" << false << false;
    QTest::newRow("login, name that only looks local") << "127.0.0.1.example.com" << 25 << true
                                                       << "smtp://127.0.0.1.example.com:25" << true << true;
    QTest::newRow("login, LAN address") << "192.168.1.5" << 25 << true << "smtp://192.168.1.5:25" << true << true;
}

void TestMail::transportRule()
{
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(bool, user);
    const SmtpTransport t = SmtpTransportFor(server, port, user);
    // The URL is bytes, converted to compare with the expected text.
    QTEST(QString::fromUtf8(t.url), "url");
    QTEST(t.tls == SmtpTransport::TlsRequired, "tlsRequired");
    QTEST(t.verifyPeer, "verify");
}

void TestMail::headerWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("charset");
    // MailCharset picks GB2312 when every given text fits it and GB18030 otherwise; the charset
    // column gives that choice for each row.
    QTest::newRow("ascii stays") << "Hello" << "GB2312";
    QTest::newRow("short chinese") << "季度对账单" << "GB2312";
    // Sixty-two characters, too long for one encoded word, so the text must be split.
    QTest::newRow("long chinese") << QString(60, QChar(0x4E2D)) + QStringLiteral("a文") << "GB2312";
    QTest::newRow("extension code of the encoder") << QStringLiteral("二〇二六") << "GB18030";
    QTest::newRow("outside GB2312") << QStringLiteral("镕€😀") + QString(30, QChar(0x6587)) << "GB18030";
}

void TestMail::headerWords()
{
    QFETCH(QString, text);
    QFETCH(QString, charset);
    // The fixed "中文" entry fits GB2312, so the charset is decided by the row's text alone.
    QCOMPARE(QString::fromLatin1(MailCharset({QStringLiteral("中文"), text})), charset);
    const QByteArray words = EncodeHeaderText(text, charset.toLatin1());
    // Pure ASCII comes back as is, with no encoded word.
    if (text == QLatin1String("Hello")) {
        QCOMPARE(words, QByteArray("Hello"));
        return;
    }
    QString decoded;
    for (const QByteArray& w : words.split('\n')) {
        const QByteArray word = w.trimmed();
        // Encoded words are separated by '\n'; each one, trimmed, must stay within the
        // 75-character limit RFC 2047 sets for encoded words.
        QVERIFY2(word.size() <= 75, word.constData());
        const QByteArray prefix = "=?" + charset.toLatin1() + "?B?";
        QVERIFY(word.startsWith(prefix) && word.endsWith("?="));
        // Each word decodes on its own: the split falls between characters.
        QStringDecoder dec(charset.toLatin1().constData());
        // A new decoder for each word, given only the base64 between the "=?charset?B?" prefix and
        // the closing "?=", reports an error if a multi-byte character was cut between two words.
        decoded += dec(QByteArray::fromBase64(word.mid(prefix.size(), word.size() - prefix.size() - 2)));
        QVERIFY(!dec.hasError());
    }
    QCOMPARE(decoded, text);
}

void TestMail::messageArrivesDecoded_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("charset");
    QTest::newRow("GB2312") << "二零二六年度对账单与合同付款计划的详细说明（请查收并回复确认）" << "华东销售部"
                            << "<p>尊敬的张三：您好！附件是对账单。</p>" << "对账单.txt" << "gb2312";
    // 镕, € and the emoji fall outside GB2312, so both the subject and the sender name need
    // GB18030.
    QTest::newRow("GB18030") << "朱镕基 € 报价" << "销售部😀" << "<p>价格：100€ 镕</p>" << "报价单镕.txt" << "gb18030";
    // ASCII names with double quotes must reach the server with the quotes intact.
    QTest::newRow("quotes in ASCII names") << "Report" << "Sales \"East\"" << "<p>x</p>" << "a \"b\" c.txt" << "gb2312";
}

void TestMail::messageArrivesDecoded()
{
    QFETCH(QString, subject);
    QFETCH(QString, sender);
    QFETCH(QString, body);
    QFETCH(QString, fileName);
    Fixture fx;
    // The server accepts only the login "mailer" with Pw.
    LocalSmtpServer server({QStringLiteral("mailer:") + Pw});
    QVERIFY(server.start());
    QTemporaryDir dir;
    // The UTF-8 line followed by 3000 'x' bytes makes an attachment whose base64 spans many lines.
    const QByteArray bytes = QStringLiteral("附件内容 %1\r\n").arg(subject).toUtf8() + QByteArray(3000, 'x');
    QFile f(dir.filePath(fileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    QVERIFY(SendHtmlMail(QStringLiteral("mailer"), Pw, QStringLiteral("to@example.com"), QStringLiteral("from@example.com"),
                         sender, subject, body, f.fileName(), QStringLiteral("127.0.0.1"), server.portText()));
    const QList<QJsonObject> m = server.messages();
    QCOMPARE(m.size(), 1);
    QCOMPARE(m[0].value("login").toString(), QStringLiteral("mailer"));
    QCOMPARE(m[0].value("mail_from").toString(), QStringLiteral("from@example.com"));
    QCOMPARE(recipientsOf(m), QStringList{"to@example.com"});
    QCOMPARE(m[0].value("subject").toString(), subject);
    QCOMPARE(m[0].value("from_name").toString(), sender);
    // The server reports the charset in lower case, as in the data rows.
    QTEST(m[0].value("charset").toString(), "charset");
    // The body arrives unchanged apart from surrounding whitespace; it is not passed through
    // CleanMailHtml on the way.
    QCOMPARE(m[0].value("html").toString().trimmed(), body);
    const QJsonArray att = m[0].value("attachments").toArray();
    QCOMPARE(att.size(), 1);
    QCOMPARE(att[0].toObject().value("filename").toString(), fileName);
    // Decoded bytes must match the file exactly, so the attachment is sent as raw bytes and not as
    // text.
    QCOMPARE(QByteArray::fromBase64(att[0].toObject().value("data").toString().toLatin1()), bytes);
}

void TestMail::loginRequiresTlsAwayFromThisMachine()
{
    // A server reached by an address other than loopback counts as remote: with a login and
    // no STARTTLS on offer, nothing is sent (the password never goes out in clear).
    QString lan;
    // The first non-loopback IPv4 address of this machine; a server reached through it counts as
    // remote to SmtpTransportFor.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) { lan = a.toString(); break; }
    if (lan.isEmpty()) QSKIP("no non-loopback IPv4 address on this machine");
    // The third argument makes the server listen on that address instead of loopback.
    LocalSmtpServer server({QStringLiteral("mailer:") + Pw}, 0, lan);
    QVERIFY(server.start());
    HtmlMail mail{QStringLiteral("mailer"), Pw, QStringLiteral("to@example.com"), QStringLiteral("from@example.com"),
                  QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("<p>b</p>"), QString(), lan, server.portText()};
    // HtmlMailSender is used directly, without a window or database.
    const SendOutcome withLogin = HtmlMailSender().send(mail);
    QVERIFY(!withLogin.sent);
    QVERIFY2(!withLogin.error.contains(Pw), qPrintable(withLogin.error));
    // The server took no message at all: the send stops before any mail is handed over.
    QCOMPARE(server.count(), 0);
}

// The connection limit holds the TCP connection alone: a slow greeting (and the hello and
// login after it) counts in the message's limit, and a connection that never completes still
// ends at the connection limit.
void TestMail::connectionLimitIsForTcpAlone()
{
    LocalSmtpServer slow({QStringLiteral("mailer:") + Pw});
    // The greeting comes after 20 seconds, longer than the connect limit checked next, so the send
    // succeeds only if the limit ends once TCP is connected.
    slow.greetingDelaySeconds = 20;
    QVERIFY(slow.start());
    const HtmlMail mail{QStringLiteral("mailer"), Pw, QStringLiteral("to@example.com"), QStringLiteral("from@example.com"),
                        QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("<p>b</p>"), QString(),
                        QStringLiteral("127.0.0.1"), slow.portText()};
    const HtmlMailSender sender;
    QVERIFY(sender.connectTimeoutMs < 20000);
    const SendOutcome greetedLate = sender.send(mail);
    QVERIFY2(greetedLate.sent, qPrintable(greetedLate.error));
    QCOMPARE(recipientsOf(slow.messages()), QStringList{"to@example.com"});

    HungServer never(Hang::NoConnection);
    QVERIFY(never.start());
    HtmlMailSender shortConnect;
    // A one-second connect limit against a listener whose queue is full; the check below allows 5
    // seconds, so a failure here means the limit was not applied to the connect itself.
    shortConnect.connectTimeoutMs = 1000;
    QElapsedTimer clock;
    clock.start();
    HtmlMail unconnected = mail;
    unconnected.port = never.port();
    const SendOutcome notConnected = shortConnect.send(unconnected);
    QVERIFY(!notConnected.sent);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(notConnected.error.contains(QLatin1String("timed out")), qPrintable(notConnected.error));
}

// ---- the send loop ----

void TestMail::loopLogsEveryAttempt_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("delivered");
    // A name and address entry plus a bare address: both are sent and both logged as 1.
    QTest::newRow("sent") << Pw << true << "甲,a@x.cn;b@x.cn" << "s" << QStringList{"a@x.cn=1", "b@x.cn=1"}
                          << QStringList{"a@x.cn", "b@x.cn"};
    QTest::newRow("wrong password") << "wrong" << true << "a@x.cn" << "s" << QStringList{"a@x.cn=0"} << QStringList{};
    QTest::newRow("connection refused") << Pw << false << "a@x.cn" << "s" << QStringList{"a@x.cn=0"} << QStringList{};
    QTest::newRow("line feed in a name") << Pw << true << "甲\nBcc: c@x.cn,a@x.cn;b@x.cn" << "s"
                                         << QStringList{"a@x.cn=0", "b@x.cn=1"} << QStringList{"b@x.cn"};
    QTest::newRow("carriage return in an address") << Pw << true << "甲,a@x.cn\r;b@x.cn" << "s"
                                                   << QStringList{"a@x.cn\r=0", "b@x.cn=1"} << QStringList{"b@x.cn"};
    // The line break comes from the subject template itself, so the only recipient is refused and
    // nothing is delivered.
    QTest::newRow("line break in the subject") << Pw << true << "a@x.cn" << "s ${name}\r\nBcc: c@x.cn"
                                               << QStringList{"a@x.cn=0"} << QStringList{};
    // Empty entries and an entry with an empty address ("甲,") make no attempt and no log row.
    QTest::newRow("empty entries skipped") << Pw << true << ";a@x.cn;;甲," << "s" << QStringList{"a@x.cn=1"}
                                           << QStringList{"a@x.cn"};
    QTest::newRow("one attempt per address") << Pw << true << "a@x.cn;乙,A@X.CN" << "s" << QStringList{"a@x.cn=1"}
                                             << QStringList{"a@x.cn"};
}

void TestMail::loopLogsEveryAttempt()
{
    QFETCH(QString, password);
    QFETCH(bool, serverUp);
    QFETCH(QString, recipients);
    QFETCH(QString, subject);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LocalSmtpServer server({QStringLiteral("mailer:") + Pw});
    QVERIFY(server.start());
    // The port was taken and released, so the account points at a port where nothing listens and
    // the connection is refused.
    if (!serverUp) server.stop();
    addAccount(QStringLiteral("from@x.cn"), QStringLiteral("mailer"), password, server.portText());
    Window win(recipients, subject);
    win.send();
    QTEST(logRows(lastTaskId()), "log");
    QTEST(recipientsOf(server.messages()), "delivered");
    QCOMPARE(fx.msgs().lastText(), QStringLiteral("发送完毕。"));
    // The task counts as finished once the loop reaches its end, even when every attempt failed.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT issendsuccess FROM T_SendTASK WHERE ID = ?"), {lastTaskId()}).toInt(), 1);
    // After a run the window holds the saved task (flag "1" and its ID), stays open with the send
    // button enabled, and shows a full progress bar.
    QCOMPARE(win.w.txtFlag->text(), QStringLiteral("1"));
    QCOMPARE(win.w.txttaskID->text(), QString::number(lastTaskId()));
    QVERIFY(win.w.Command2->isEnabled());
    QVERIFY(win.w.isVisible());
    QCOMPARE(win.w.ProgressBar1->value(), win.w.ProgressBar1->maximum());
}

void TestMail::rotationFollowsTurns()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    // One server with two logins, so each message shows which account sent it.
    LocalSmtpServer server({QStringLiteral("one:") + Pw, QStringLiteral("two:") + Pw});
    QVERIFY(server.start());
    // Per-turn counts 2 and 3, the same as the first accountTurns row.
    addAccount(QStringLiteral("one@x.cn"), QStringLiteral("one"), Pw, server.portText(), 2);
    addAccount(QStringLiteral("two@x.cn"), QStringLiteral("two"), Pw, server.portText(), 3);
    // Neither disabled nor unverified accounts take part.
    addAccount(QStringLiteral("off@x.cn"), QStringLiteral("one"), Pw, server.portText(), 1, QStringLiteral("已通过"), 0);
    // Same login as the first account, so if either of these two took part the login sequence
    // below would differ.
    addAccount(QStringLiteral("new@x.cn"), QStringLiteral("one"), Pw, server.portText(), 1, QStringLiteral("未验证"));
    Window win(QStringLiteral("r1@x.cn;r2@x.cn;r3@x.cn;r4@x.cn;r5@x.cn;r6@x.cn;r7@x.cn"), QStringLiteral("标题 ${name}"),
               QStringLiteral("<p>${name}</p>"), QStringLiteral("张经理"));
    win.send();
    QStringList senders, subjects;
    for (const QJsonObject& m : server.messages()) {
        senders << m.value("login").toString();
        subjects << m.value("subject").toString();
        QCOMPARE(m.value("from_name").toString(), QStringLiteral("张经理"));
    }
    // Seven messages follow the turns 2 and 3: one, one, two, two, two, then one, one.
    QCOMPARE(senders, QStringList({"one", "one", "two", "two", "two", "one", "one"}));
    QCOMPARE(subjects.first(), QStringLiteral("标题 r1"));
    // The summary counts all seven recipients and every result.
    QCOMPARE(win.w.Label8->text(), QStringLiteral("共需发送 7 封邮件。成功数：7,失败数：0。"));
}

void TestMail::stopAfterThirdAndOfferResume()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LocalSmtpServer server;
    QVERIFY(server.start());
    addAccount(QStringLiteral("from@x.cn"), QString(), QString(), server.portText());
    Window win(QStringLiteral("r1@x.cn;r2@x.cn;r3@x.cn;r4@x.cn;r5@x.cn"));
    // The bar moves up by one as each message finishes, so the handler acts at exactly the first
    // and third messages.
    QObject::connect(win.w.ProgressBar1, &QProgressBar::valueChanged, &win.w, [&](int v) {
        if (v == 1) {
            // The queued No answers the question that close() asks; the window must stay open and
            // the loop go on.
            fx.msgs().answer(Msg::No);
            win.w.close();                                                // the close box asks too
            QVERIFY(win.w.isVisible());
        }
        // With nothing queued the stop question gets its default answer.
        if (v == 3) QTest::mouseClick(win.w.Command3, Qt::LeftButton);   // answered Yes
    });
    win.send();
    const QString question = QStringLiteral("还有信件正在发送，确定需要中断吗？（中断后下次可以接着继续发送）");
    // The same question appears for the close box and for Command3, then the stop message.
    QCOMPARE(fx.msgs().texts(), QStringList({question, question, "发送已停止。"}));
    // Only three attempts are logged: the stop takes effect before the fourth address is tried.
    QCOMPARE(logRows(lastTaskId()), QStringList({"r1@x.cn=1", "r2@x.cn=1", "r3@x.cn=1"}));
    QCOMPARE(Db::scalar(QStringLiteral("SELECT issendsuccess FROM T_SendTASK")).toInt(), 0);
    QVERIFY(!win.w.isVisible());

    // The customer panel's button offers the unfinished task; Yes fills the window from it.
    fx.msgs().clear();
    int shown = 0;
    // The hook stands in for modal exec; it returns 0 for any other dialog so the customer panel
    // goes on.
    CommandHooks::ExecModal = [&](QDialog* d) {
        auto* w = qobject_cast<frmSendMail*>(d);
        if (!w) return 0;
        ++shown;
        // Wrapped in a lambda because QCOMPARE returns from the function it is in on failure, and
        // the outer lambda must return an int.
        [&] {
            QCOMPARE(w->txtFlag->text(), QStringLiteral("1"));
            QCOMPARE(w->txttaskID->text(), QString::number(lastTaskId()));
            QCOMPARE(w->Text2->text(), QStringLiteral("r1@x.cn;r2@x.cn;r3@x.cn;r4@x.cn;r5@x.cn"));
            QCOMPARE(w->Combo1->currentText(), QStringLiteral("销售部"));
            QCOMPARE(w->Text1->text(), QStringLiteral("通知 ${name}"));
            QCOMPARE(w->VS1->dataRows(), 1);
            w->show();
            QTest::mouseClick(w->Command2, Qt::LeftButton);
        }();
        return 0;
    };
    // The unfinished-task question gets its default answer, so the saved task is loaded into the
    // window and sent from the hook.
    frmSendMail::ShowFromCustomerList();
    CommandHooks::ExecModal = {};
    QCOMPARE(shown, 1);
    QCOMPARE(fx.msgs().texts(), QStringList({"系统检测到您有未完成的邮件群发任务。是否继续发送（已发送的邮箱将不会重复发送）？", "发送完毕。"}));
    // All five addresses once each: r1 to r3 from the stopped run, r4 and r5 now.
    QCOMPARE(recipientsOf(server.messages()), QStringList({"r1@x.cn", "r2@x.cn", "r3@x.cn", "r4@x.cn", "r5@x.cn"}));
    // The same task row is now marked finished; no second task was made.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT issendsuccess FROM T_SendTASK")).toInt(), 1);
}

void TestMail::resumeSendsNeitherAgain()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LocalSmtpServer server;
    QVERIFY(server.start());
    addAccount(QStringLiteral("from@x.cn"), QString(), QString(), server.portText());
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("attached");
    file.close();
    MailTask t;
    t.title = QStringLiteral("续发");
    // MailDocument gives the stored body the same document form the editor writes.
    t.content = MailDocument(QStringLiteral("<p>正文 ${name}</p>"));
    t.senduser = QStringLiteral("销售部");
    t.reciveuser = QStringLiteral("ok@x.cn;bad@x.cn;new@x.cn");
    t.fj = file.fileName();
    const int id = SaveMailTask(t);
    MarkAttemptSent(LogAttempt(id, QStringLiteral("ok@x.cn")));
    LogAttempt(id, QStringLiteral("bad@x.cn"));

    frmSendMail w;
    // The stored task fills every field, the attachment path included.
    w.loadTask(*ReadMailTask(id));
    QCOMPARE(w.Text3->text(), file.fileName());
    w.show();
    QTest::mouseClick(w.Command2, Qt::LeftButton);
    QCOMPARE(recipientsOf(server.messages()), QStringList{"new@x.cn"});
    QCOMPARE(server.messages()[0].value("attachments").toArray().size(), 1);
    // The summary counts the earlier attempts too: three recipients, two sent (ok and new), one
    // failed (bad).
    QCOMPARE(w.Label8->text(), QStringLiteral("共需发送 3 封邮件。成功数：2,失败数：1。"));
    QCOMPARE(logRows(id), QStringList({"ok@x.cn=1", "bad@x.cn=0", "new@x.cn=1"}));
    QCOMPARE(fx.msgs().lastText(), QStringLiteral("发送完毕。"));
    QCOMPARE(ReadMailTask(id)->issendsuccess, true);
    // Resuming reuses the task; no new task row is written.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_SendTASK")).toInt(), 1);
}

void TestMail::longRecipientTextKeptWhole()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    QStringList entries;
    // 2000 entries, each well over 20 characters, making more than 40000 characters in all.
    for (int i = 0; i < 2000; ++i) entries << QStringLiteral("客户%1,customer%1@example.cn").arg(i);
    MailTask t;
    t.title = QStringLiteral("长名单");
    t.content = MailDocument(QStringLiteral("<p>x</p>"));
    t.senduser = QStringLiteral("销售部");
    t.reciveuser = entries.join(QLatin1Char(';'));
    QVERIFY(t.reciveuser.size() > 40000);
    frmSendMail w;
    w.loadTask(*ReadMailTask(SaveMailTask(t)));
    // The full text reaches the window, so neither the stored field nor the edit cuts it short.
    QCOMPARE(w.Text2->text().size(), t.reciveuser.size());
    QVERIFY(w.Text2->text() == t.reciveuser);
}

void TestMail::killedRunResumesWithoutDoubles()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    // Each reply to DATA comes late, so the kill falls after the server took a message
    // and before the sender heard so.
    LocalSmtpServer server({}, 0.4);
    QVERIFY(server.start());
    addAccount(QStringLiteral("from@x.cn"), QString(), QString(), server.portText());
    const QString rcpt = QStringLiteral("r1@x.cn;r2@x.cn;r3@x.cn;r4@x.cn;r5@x.cn;r6@x.cn");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TKW_MAIL_CHILD_RCPT"), rcpt);
    env.insert(QStringLiteral("TKW_HOME"), fx.home());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child is this same test binary; main sees TKW_MAIL_CHILD_RCPT and runs runChildSend
    // instead of the tests.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // Wait for the third message to arrive, up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(server.count() >= 3, 20000);
    child.kill();
    QVERIFY(child.waitForFinished());
    // Exactly three messages were taken before the kill.
    QCOMPARE(server.count(), 3);

    // The killed run left its task unfinished, and this is how the resume finds it.
    const std::optional<MailTask> task = OldestUnfinishedTask();
    QVERIFY(task);
    frmSendMail w;
    w.loadTask(*task);
    w.show();
    QTest::mouseClick(w.Command2, Qt::LeftButton);
    QStringList got = recipientsOf(server.messages());
    got.sort();
    // Sorted, the delivered list equals the six addresses once each: r3 was delivered by the child
    // and is not sent again.
    QCOMPARE(got, rcpt.split(QLatin1Char(';')));   // each address once
    // The message in flight when the run died counts as failed: its outcome was unknown.
    QCOMPARE(logRows(task->id), QStringList({"r1@x.cn=1", "r2@x.cn=1", "r3@x.cn=0", "r4@x.cn=1", "r5@x.cn=1", "r6@x.cn=1"}));
}

void TestMail::contactRecords()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LocalSmtpServer server;
    QVERIFY(server.start());
    addAccount(QStringLiteral("from@x.cn"), QString(), QString(), server.portText());
    // The first customer's address has a capital letter and the second's does not; the record must
    // go to the first one added.
    const int zhang = addCustomer(QStringLiteral("张三公司"), QStringLiteral("Zhang@x.cn"));
    addCustomer(QStringLiteral("后来的"), QStringLiteral("zhang@x.cn"));
    Window win(QStringLiteral("张三,zhang@x.cn;nobody@x.cn"), QStringLiteral("报价 ${name}"),
               QStringLiteral("<p>尊敬的 ${name}：</p><p>价格 <b>100</b> 元</p>"));
    // Check1 turns on contact records for this send.
    win.w.Check1->setChecked(true);
    win.send();
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Customer_ID, JLStyle, JLContent, JLZYD, IsTX, addren FROM T_CustomerJL"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), zhang);
    QCOMPARE(q.value(1).toInt(), 0);
    // The record holds the subject as typed, with ${name} unreplaced, and the body reduced as by
    // CleanMailHtml with the name put in: "尊敬的 ${name}：" becomes "尊敬的张三：" and "价格 <b>100</b> 元"
    // becomes "价格100元".
    QCOMPARE(q.value(2).toString(),
             QStringLiteral("邮件交流\r\n----------------------------\r\n邮件标题：报价 ${name}\r\n----------------------------\r\n"
                            "正文：\r\n\r\n尊敬的张三：\r\n价格100元\r\n\r\n"));
    QCOMPARE(q.value(3).toInt(), 0);
    QCOMPARE(q.value(4).toInt(), 0);
    QCOMPARE(q.value(5).toString(), QStringLiteral("Admin"));
    QVERIFY(!q.next());

    // A second press sends nothing more, but writes the records again.
    win.send();
    // Both addresses already have log rows, so the server still holds only the two messages from
    // the first press.
    QCOMPARE(server.count(), 2);
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_CustomerJL")).toInt(), 2);
}

// Each recipient's customer is found through the index of the addresses in lower case on
// both backends, not by reading every customer.
void TestMail::customerLookupUsesIndex()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    // 300 customers whose addresses have a capital letter, so the lookup must ignore case to find
    // any.
    for (int i = 0; i < 300; ++i) addCustomer(QStringLiteral("客户%1").arg(i), QStringLiteral("Kehu%1@x.cn").arg(i));
    // Fresh statistics, so the planner's choice reflects the table's real size.
    Db::analyze({QStringLiteral("T_Customer")});
    const SqlDialect d = SqlDialect::of(Db::connection());
    QString sql = CustomerByAddressSql(d);
    QVariantList values{QStringLiteral("KEHU7@X.CN")};
    // The upper-case address finds Kehu7, the eighth customer added, whose ID is seven above the
    // smallest.
    QCOMPARE(Db::scalar(sql, values).toInt(), Db::scalar(QStringLiteral("SELECT MIN(ID) FROM T_Customer")).toInt() + 7);
    if (d.isPostgres()) {
        // A table this small is read whole by choice; with that ruled out only a usable index
        // gives another plan. EXPLAIN is not prepared: the address goes in as a literal.
        Db::exec(QStringLiteral("SET enable_seqscan = off"));
        sql.replace(QLatin1Char('?'), QStringLiteral("'KEHU7@X.CN'"));
        values.clear();
    }
    // Each backend has its own plan statement: EXPLAIN on Postgres, EXPLAIN QUERY PLAN on SQLite.
    QSqlQuery q = Db::exec((d.isPostgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql, values);
    QString plan;
    while (q.next()) plan += q.value(q.record().count() - 1).toString() + QLatin1Char('\n');
    // Reset before the check, so a failing check does not leave sequential scans off for the rest
    // of the connection.
    if (d.isPostgres()) Db::exec(QStringLiteral("RESET enable_seqscan"));
    // The plan must name the lower-case address index.
    QVERIFY2(plan.contains(QLatin1String("office_email_lower"), Qt::CaseInsensitive), qPrintable(plan));
}

void TestMail::contactRecordKeepsNameAsTyped_data()
{
    QTest::addColumn<QString>("name");
    // HTML characters are escaped in the mail but kept raw in the record.
    QTest::newRow("HTML characters") << "A&B<C>";
    // The blank in the name survives in the record even though the body's own blanks are removed,
    // so the name is put in after the reduction.
    QTest::newRow("blank") << "张 三";
}

void TestMail::contactRecordKeepsNameAsTyped()
{
    QFETCH(QString, name);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LocalSmtpServer server;
    QVERIFY(server.start());
    addAccount(QStringLiteral("from@x.cn"), QString(), QString(), server.portText());
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("ab@x.cn"));
    Window win(name + QStringLiteral(",ab@x.cn"), QStringLiteral("报价"), QStringLiteral("<p>尊敬的${name}：</p>"));
    win.w.Check1->setChecked(true);
    win.send();
    // The mail carries the name escaped for its HTML; the record is plain text.
    QVERIFY(server.messages().value(0).value("html").toString().contains(name.toHtmlEscaped()));
    QCOMPARE(Db::scalar(QStringLiteral("SELECT JLContent FROM T_CustomerJL")).toString(),
             QStringLiteral("邮件交流\r\n----------------------------\r\n邮件标题：报价\r\n----------------------------\r\n"
                            "正文：\r\n\r\n尊敬的%1：\r\n\r\n").arg(name));
}

void TestMail::hungServerLoopMovesOn_data()
{
    QTest::addColumn<Hang>("hang");
    QTest::newRow("no reply to the message") << Hang::AfterMessage;
    QTest::newRow("no greeting") << Hang::NoGreeting;
    QTest::newRow("no connection") << Hang::NoConnection;
}

void TestMail::hungServerLoopMovesOn()
{
    QFETCH(Hang, hang);
    HungSend run(hang);
    const bool tookMessages = hang == Hang::AfterMessage;
    QVERIFY(run.started);
    // Each message gets 1.5 seconds in all, so the whole exchange, greeting or DATA reply
    // included, is cut off by this bound.
    run.win->w.mailSender.totalTimeoutMs = 1500;
    QElapsedTimer clock;
    clock.start();
    run.win->send();
    // Each exchange ends at its bound, the closing QUIT included.
    QVERIFY2(clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(logRows(lastTaskId()), QStringList({"a@x.cn=0", "b@x.cn=0"}));
    QCOMPARE(run.win->w.Label8->text(), QStringLiteral("共需发送 2 封邮件。成功数：0,失败数：2。"));
    QCOMPARE(run.fx.msgs().texts(), QStringList{"发送完毕。"});
    QVERIFY2(run.logged(QStringLiteral("a@x.cn through 127.0.0.1:") + run.hung.port() + QStringLiteral(" not sent: timed out")),
             qPrintable(run.warnings->text()));
    // The AfterMessage server took both messages even though both are logged as failed, since no
    // reply came.
    if (tookMessages) QCOMPARE(recipientsOf(run.hung.smtp.messages()), QStringList({"a@x.cn", "b@x.cn"}));

    // Pressed again: both are logged, neither goes out again.
    run.win->send();
    // Both addresses already have log rows, so the second press adds no rows and sends nothing.
    QCOMPARE(logRows(lastTaskId()), QStringList({"a@x.cn=0", "b@x.cn=0"}));
    if (tookMessages) QCOMPARE(run.hung.smtp.count(), 2);
}

// Runs the same three kinds of hang as hungServerLoopMovesOn.
void TestMail::stopEndsHungExchange_data() { hungServerLoopMovesOn_data(); }

void TestMail::stopEndsHungExchange()
{
    QFETCH(Hang, hang);
    HungSend run(hang);
    const bool tookMessages = hang == Hang::AfterMessage;
    QVERIFY(run.started);
    frmSendMail& w = run.win->w;
    // The full bound: only the stop can end the exchange in time.
    QElapsedTimer sinceStop;
    QTimer watch;
    watch.setInterval(20);
    // Polled every 20 ms; once the exchange is under way the stop is pressed exactly once, and
    // sinceStop marks when.
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        if (sinceStop.isValid() || !run.hung.holding()) return;
        sinceStop.start();
        QTest::mouseClick(w.Command3, Qt::LeftButton);   // answered Yes
    });
    watch.start();
    run.win->send();
    watch.stop();
    QVERIFY(sinceStop.isValid());
    qInfo("send ended %lld ms after the stop", sinceStop.elapsed());
    // The send ends within 3 seconds of the stop, while the default per-message bound would run
    // much longer.
    QVERIFY2(sinceStop.elapsed() < 3000, qPrintable(QString::number(sinceStop.elapsed())));
    QCOMPARE(run.fx.msgs().texts(), QStringList({"还有信件正在发送，确定需要中断吗？（中断后下次可以接着继续发送）", "发送已停止。"}));
    // A confirmed stop hides the window.
    QVERIFY(!w.isVisible());
    const int task = lastTaskId();
    QCOMPARE(logRows(task), QStringList{"a@x.cn=0"});   // the interrupted message counts as failed
    QCOMPARE(ReadMailTask(task)->issendsuccess, false);
    // The diagnostic output says the attempt was stopped by the user and not a server failure.
    QVERIFY2(run.logged(QStringLiteral("stopped by the user")), qPrintable(run.warnings->text()));

    // Resumed through a server that answers: the interrupted address is not tried again.
    LocalSmtpServer good;
    QVERIFY(good.start());
    // The same account now points at a working server, so the resume uses it unchanged otherwise.
    Db::exec(QStringLiteral("UPDATE T_SendSMTP SET port = ? WHERE ID = ?"), {good.portText(), run.account});
    frmSendMail again;
    again.loadTask(*OldestUnfinishedTask());
    again.show();
    QTest::mouseClick(again.Command2, Qt::LeftButton);
    QCOMPARE(recipientsOf(good.messages()), QStringList{"b@x.cn"});
    QCOMPARE(logRows(task), QStringList({"a@x.cn=0", "b@x.cn=1"}));
    // The hung server got nothing more after the stop.
    if (tookMessages) QCOMPARE(run.hung.smtp.count(), 1);
}

void TestMail::failureReasonLogged_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("reason");
    // Each row names a recipient the local server answers in a particular way and the text that
    // must appear in the warning for it.
    QTest::newRow("recipient refused") << Pw << "refuse@x.cn" << true << false << "550 5.1.1 <refuse@x.cn>: Recipient address rejected";
    QTest::newRow("message refused") << Pw << "later@x.cn" << true << false << "451 4.3.0 Mailbox busy";
    QTest::newRow("connection dropped") << Pw << "drop@x.cn" << true << false << "SMTP error";
    // Pw + "x" is a wrong password, which the server refuses with a 535 reply.
    QTest::newRow("wrong password") << QString(Pw + "x") << "a@x.cn" << true << false << "535";
    QTest::newRow("no server") << Pw << "a@x.cn" << false << false << "Failed to connect";
    // The server offers TLS with a certificate the client does not trust; it is checked only on a
    // remote host, hence the LAN address.
    QTest::newRow("untrusted certificate") << Pw << "a@x.cn" << true << true << "SSL certificate problem";
}

void TestMail::failureReasonLogged()
{
    QFETCH(QString, password);
    QFETCH(QString, recipient);
    QFETCH(bool, serverUp);
    QFETCH(bool, tls);
    QFETCH(QString, reason);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    // A certificate is checked only away from this machine.
    QString host = QStringLiteral("127.0.0.1");
    if (tls) {
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) { host = a.toString(); break; }
        if (host == QStringLiteral("127.0.0.1")) QSKIP("no non-loopback IPv4 address on this machine");
    }
    // The fourth argument turns TLS on for the tls row.
    LocalSmtpServer server({QStringLiteral("mailer:") + Pw}, 0, host, tls);
    QVERIFY(server.start());
    if (!serverUp) server.stop();
    const int account = addAccount(QStringLiteral("from@x.cn"), QStringLiteral("mailer"), password, server.portText());
    Db::exec(QStringLiteral("UPDATE T_SendSMTP SET smtp = ? WHERE ID = ?"), {host, account});
    WarningLog warnings;
    Window win(recipient);
    win.send();
    // Logged and counted once, no retry, and the windows say no more than before.
    QCOMPARE(logRows(lastTaskId()), QStringList{recipient + "=0"});
    QCOMPARE(win.w.Label8->text(), QStringLiteral("共需发送 1 封邮件。成功数：0,失败数：1。"));
    QCOMPARE(fx.msgs().texts(), QStringList{"发送完毕。"});
    // Every row ends with no message accepted by the server.
    QCOMPARE(server.count(), 0);
    // The diagnostic output says why, and never shows the password.
    const QString log = warnings.text();
    QVERIFY2(log.contains(recipient) && log.contains(reason), qPrintable(log));
    QVERIFY2(!log.contains(Pw), qPrintable(log));
}

void TestMail::databaseErrorStopsLoop()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LocalSmtpServer server;
    QVERIFY(server.start());
    addAccount(QStringLiteral("from@x.cn"), QString(), QString(), server.portText());
    // Without the log table the first attempt cannot write its row.
    Db::exec(QStringLiteral("DROP TABLE T_SendLOG"));
    Window win(QStringLiteral("a@x.cn;b@x.cn"));
    win.send();
    // Without its log row nothing goes out: the loop stops and says why.
    QCOMPARE(server.count(), 0);
    // The user sees exactly one message, a critical one.
    QCOMPARE(fx.msgs().requests.size(), 1);
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    QVERIFY(win.w.isVisible() && win.w.Command2->isEnabled());
    QCOMPARE(win.w.txtFlag->text(), QStringLiteral("1"));   // the task was saved: a new press continues it
    // The task stays unfinished, so it can be resumed.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT issendsuccess FROM T_SendTASK")).toInt(), 0);
}

// The run's own connection cannot be opened: nothing goes out, and the user reads why in
// Chinese, not the driver's text.
void TestMail::workerConnectionRefused()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LocalSmtpServer server;
    QVERIFY(server.start());
    addAccount(QStringLiteral("from@x.cn"), QString(), QString(), server.portText());
    // The open connection keeps working; a clone of it gets the missing database.
    QSqlDatabase main = Db::connection();
    const QString database = main.databaseName();
    // The host or database name points at something that does not exist; only the connection
    // opened for the run uses the changed name.
    main.setDatabaseName(SqlDialect::of(main).isPostgres() ? QStringLiteral("tkw_no_such_database")
                                                           : fx.home() + QStringLiteral("/no-such-folder/PactDB.db"));
    Window win(QStringLiteral("a@x.cn"));
    win.send();
    // The name is put back before the checks, so later queries use the real database.
    main.setDatabaseName(database);
    QCOMPARE(server.count(), 0);
    QCOMPARE(fx.msgs().requests.size(), 1);
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    // The message starts with a Han character, so it is the program's own text and not the
    // driver's.
    QVERIFY2(fx.msgs().lastText().contains(QRegularExpression(QStringLiteral("^\\p{Han}"))), qPrintable(fx.msgs().lastText()));
    QVERIFY(win.w.Command2->isEnabled());
}

void TestMail::sendRefusals_data()
{
    QTest::addColumn<bool>("account");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");
    const QString empty = QStringLiteral("【信件主题、信件正文、发件人、收件人】不能为空。");
    QTest::newRow("no usable account") << false << "s" << "n" << "没有可用的发送帐号，请配置好发送帐号。";
    QTest::newRow("empty subject") << true << "" << "n" << empty;
    QTest::newRow("empty sender") << true << "s" << "" << empty;
}

void TestMail::sendRefusals()
{
    QFETCH(bool, account);
    QFETCH(QString, subject);
    QFETCH(QString, sender);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    // Port 25 is never contacted: each row is refused before any sending starts.
    addAccount(QStringLiteral("from@x.cn"), QString(), QString(), QStringLiteral("25"), 1,
               account ? QStringLiteral("已通过") : QStringLiteral("未通过"));
    Window win(QStringLiteral("a@x.cn"), subject, QStringLiteral("<p>b</p>"), sender);
    win.send();
    QTEST(fx.msgs().lastText(), "message");
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    // No task is saved when the send is refused.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_SendTASK")).toInt(), 0);
    QVERIFY(win.w.Command2->isEnabled());
    // The flag stays "0": nothing was saved, so the next press starts over.
    QCOMPARE(win.w.txtFlag->text(), QStringLiteral("0"));

    // An empty body counts as empty too.
    Window blank(QStringLiteral("a@x.cn"), QStringLiteral("s"), QString(), QStringLiteral("n"));
    blank.send();
    // With no usable account the account message still comes last even though the body is empty
    // too; otherwise the empty-field message does.
    QVERIFY(fx.msgs().lastText().endsWith(account ? QStringLiteral("不能为空。") : QStringLiteral("发送帐号。")));
}

void TestMail::customerPanelHandsOverSelection()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    frmMain* main = frmMain::instance();
    main->NavigateToNode(QStringLiteral("wlkh"));
    ListGrid* g = main->VS1;
    // 18 columns, with the contact in column 9 and the address in column 13.
    QCOMPARE(g->cols(), 18);
    QCOMPARE(g->textMatrix(0, 9), QStringLiteral("联系人"));
    QCOMPARE(g->textMatrix(0, 13), QStringLiteral("邮箱"));
    // One row leaves only the header, so the rows added next are the only data rows.
    g->setRows(1);
    auto row = [](const QString& person, const QString& mail) {
        QStringList cells(18);
        cells[0] = QStringLiteral("1");
        cells[9] = person;
        cells[13] = mail;
        return cells;
    };
    g->addRow(row(QStringLiteral("张三"), QStringLiteral("zs@x.cn")));
    g->addRow(row(QStringLiteral("未选"), QStringLiteral("no@x.cn")));
    g->addRow(row(QString(), QStringLiteral("li.si@x.cn")));
    g->addRow(row(QStringLiteral("空"), QString()));
    g->setSelectionMode(QAbstractItemView::MultiSelection);
    // Model rows 3, 0 and 2 are 空 (no address), 张三 and the nameless li.si row; 未选 stays
    // unselected.
    for (int r : {3, 0, 2}) g->selectRow(r);

    QString recipients;
    CommandHooks::ExecModal = [&](QDialog* d) {
        if (auto* w = qobject_cast<frmSendMail*>(d)) recipients = w->Text2->text();
        return 0;
    };
    QPushButton* button = main->button(QStringLiteral("CurtButton33"));
    QVERIFY(button);
    fx.msgs().clear();
    button->click();
    CommandHooks::ExecModal = {};
    // Rows are listed in grid order, not selection order; a row with no address is skipped, and a
    // missing name is replaced by the part before '@'.
    QCOMPARE(recipients, QStringLiteral("张三,zs@x.cn;li.si,li.si@x.cn"));
    // No message appears; the selection goes straight into the window.
    QVERIFY(fx.msgs().texts().isEmpty());
}

void TestMail::commandBarOpensWindow()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    addAccount(QStringLiteral("a1@x.cn"), QStringLiteral("a1"), Pw, QStringLiteral("25"));
    AddSenderName(QStringLiteral("销售部"));
    MailTask t;
    t.reciveuser = QStringLiteral("x@x.cn");
    // This task would trigger the customer panel's offer; the command bar must not ask.
    SaveMailTask(t);   // unfinished, but the command bar makes no offer
    QStringList seen;
    CommandHooks::ExecModal = [&](QDialog* d) {
        if (auto* w = qobject_cast<frmSendMail*>(d))
            seen << w->windowTitle() << w->Text2->text() << w->Combo1->itemText(0) << w->VS1->textMatrix(1, 2)
                 << w->txtFlag->text();
        return 0;
    };
    CommandHooks::run(CommandHooks::ShowSendMail);
    CommandHooks::ExecModal = {};
    // Title, an empty recipient box, the sender name as the combo's first item, the account
    // address in grid row 1 column 2, and flag "0" for a new task.
    QCOMPARE(seen, QStringList({"群发邮件", "", "销售部", "a1@x.cn", "0"}));
    QVERIFY(fx.msgs().texts().isEmpty());
}

void TestMail::editorTools()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    frmSendMail w;
    w.show();
    w.DHTMLEdit1->setDocumentHtml(QStringLiteral("<p>您好</p>"));
    w.DHTMLEdit1->moveCursor(QTextCursor::End);
    // This click, with no hook set, is what puts the ${name} in the result checked below.
    QTest::mouseClick(w.CurtButton4, Qt::LeftButton);
    CommandHooks::ExecModal = [&](QDialog* d) {
        auto* img = qobject_cast<frmImg*>(d);
        if (!img) return 0;
        // An empty address: the dialog must stay open and not accept.
        QTest::mouseClick(img->Command1, Qt::LeftButton);   // empty: stays
        // If the empty address was accepted, -1 ends the hook before a second click.
        if (!img->isVisible() && img->result() == QDialog::Accepted) return -1;
        // The leading blank and the '&' are kept in the src attribute, with '&' written as &amp;.
        img->Text1->setText(QStringLiteral(" http://img.example.com/a.png?x=1&y=2"));
        QTest::mouseClick(img->Command1, Qt::LeftButton);
        return img->result();
    };
    QTest::mouseClick(w.CurtButton1, Qt::LeftButton);
    CommandHooks::ExecModal = {};
    const QString doc = w.DHTMLEdit1->documentHtml();
    QVERIFY2(doc.contains(QStringLiteral("您好${name}<img src=\" http://img.example.com/a.png?x=1&amp;y=2\" />")), qPrintable(doc));

    // Source view and back: text changed there reaches the editor.
    QTest::mouseClick(w.CurtButton2, Qt::LeftButton);
    QCOMPARE(w.CurtButton2->text(), QStringLiteral("设计"));
    QVERIFY(w.Text4->isVisible() && !w.DHTMLEdit1->isVisible());
    // The source box shows the document with CR LF turned into LF.
    QCOMPARE(w.Text4->toPlainText(), QString(doc).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    w.Text4->setPlainText(QStringLiteral("<p>改过</p>"));
    QTest::mouseClick(w.CurtButton2, Qt::LeftButton);
    QCOMPARE(w.CurtButton2->text(), QStringLiteral("源码"));
    QVERIFY(!w.Text4->isVisible() && w.DHTMLEdit1->isVisible());
    // Text edited in the source view replaces the editor's document when switching back.
    QCOMPARE(w.DHTMLEdit1->toPlainText(), QStringLiteral("改过"));

    // The attachment box, and the close box while idle.
    fx.msgs().file(QStringLiteral("/tmp/a file.txt"));
    QTest::mouseClick(w.CurtButton5, Qt::LeftButton);
    QCOMPARE(w.Text3->text(), QStringLiteral("/tmp/a file.txt"));
    QCOMPARE(fx.msgs().requests.last().text, QStringLiteral("打开"));
    QCOMPARE(fx.msgs().requests.last().filter, QStringLiteral("所有文件|*.*"));
    // CurtButton11 empties the attachment box.
    QTest::mouseClick(w.CurtButton11, Qt::LeftButton);
    QCOMPARE(w.Text3->text(), QString());
    // While no send is running, Command3 closes the window without asking.
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

// ---- sending accounts ----

void TestMail::accountDialog_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("sl");
    QTest::addColumn<QString>("message");
    // With an empty address the format message comes first, before the password check.
    QTest::newRow("empty address: format first") << "" << "" << "25" << "1" << EmailFormatText();
    QTest::newRow("empty password") << "a@x.cn" << "" << "25" << "1" << "*为必填项。";
    QTest::newRow("count 0") << "a@x.cn" << "p" << "25" << "0" << "间隔轮循数必须是大于0的整数。";
    QTest::newRow("port 0") << "a@x.cn" << "p" << "0" << "1" << "端口号必须是1到65535之间的数字。";
    QTest::newRow("port 65536") << "a@x.cn" << "p" << "65536" << "1" << "端口号必须是1到65535之间的数字。";
    // The address with blanks and words around it is accepted; it and the password are saved
    // trimmed.
    QTest::newRow("saved, address with words around") << " 地址 a@x.cn " << "p w " << "587" << "3" << "新增成功。";
}

void TestMail::accountDialog()
{
    QFETCH(QString, email);
    QFETCH(QString, pwd);
    QFETCH(QString, port);
    QFETCH(QString, sl);
    QFETCH(QString, message);
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    ListGrid grid;
    // The dialog gets the grid to refill after a save.
    frmEmail dlg(&grid);
    dlg.show();
    QCOMPARE(dlg.pwd->echoMode(), QLineEdit::Password);
    QCOMPARE(dlg.pwd->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, dlg.pwd), int('*'));
    // The port starts at 25.
    QCOMPARE(dlg.port->text(), QStringLiteral("25"));
    dlg.email->setText(email);
    dlg.username->setText(QStringLiteral("user"));
    dlg.pwd->setText(pwd);
    dlg.smtp->setText(QStringLiteral(" smtp.x.cn "));
    dlg.port->setText(port);
    dlg.sl->setText(sl);
    QTest::mouseClick(dlg.Command2, Qt::LeftButton);
    QCOMPARE(fx.msgs().lastText(), message);
    const bool saved = message == QStringLiteral("新增成功。");
    // The dialog closes only on a successful save.
    QCOMPARE(dlg.isVisible(), !saved);
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_SendSMTP")).toInt(), saved ? 1 : 0);
    if (!saved) return;
    QSqlQuery q = Db::exec(QStringLiteral("SELECT email, pwd, smtp, port, sl, isqy, isok, addren FROM T_SendSMTP"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("地址 a@x.cn"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("p w"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("smtp.x.cn"));
    QCOMPARE(q.value(4).toInt(), 3);
    QCOMPARE(q.value(5).toInt(), 1);
    // A new account is enabled but not yet verified.
    QCOMPARE(q.value(6).toString(), QStringLiteral("未验证"));
    QCOMPARE(q.value(7).toString(), QStringLiteral("Admin"));
    // The grid shows the account, never its password.
    QCOMPARE(grid.dataRows(), 1);
    QCOMPARE(grid.textMatrix(0, 4), QStringLiteral("密码"));
    // Column 4 is the password column; it stays empty and the grid's text export never contains
    // the password.
    QCOMPARE(grid.textMatrix(1, 4), QString());
    QVERIFY(!grid.toTabText(true).contains(QStringLiteral("p w")));
    // Column 1 shows the account's enabled state as a check box.
    QVERIFY(grid.isCellChecked(1, 1));

    // Only digits can be typed into the port.
    frmEmail again(&grid);
    again.show();
    again.port->clear();
    QTest::keyClicks(again.port, QStringLiteral("2a5 -"));
    QTest::keyClick(again.port, Qt::Key_Backspace);
    // Letters, the blank and the minus do not appear in the port box.
    QCOMPARE(again.port->text(), QStringLiteral("25"));
}

void TestMail::accountButtons()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    frmSendMail w;
    w.show();
    FillSmtpGrid(w.VS1);
    // With no account none of the row buttons says anything.
    for (QPushButton* b : {w.CurtButton8, w.CurtButton9, w.CurtButton10}) QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(fx.msgs().texts().isEmpty());

    addAccount(QStringLiteral("a@x.cn"), QStringLiteral("u"), Pw, QStringLiteral("25"));
    FillSmtpGrid(w.VS1);
    // Row -1 means no row is selected; each of the two buttons then asks for one.
    w.VS1->setRow(-1);
    QTest::mouseClick(w.CurtButton10, Qt::LeftButton);
    QTest::mouseClick(w.CurtButton8, Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList({"请选择要操作的帐号。", "请选择要删除的记录。"}));
    fx.msgs().clear();

    w.VS1->setRow(1);
    // CurtButton10 turns the enabled state over: the first click disables the account, the second
    // enables it again.
    QTest::mouseClick(w.CurtButton10, Qt::LeftButton);
    QVERIFY(!w.VS1->isCellChecked(1, 1));
    // ID 1 is the only account in the fresh database.
    QCOMPARE(ReadSmtpAccount(1)->isqy, 0);
    w.VS1->setRow(1);
    QTest::mouseClick(w.CurtButton10, Qt::LeftButton);
    QVERIFY(w.VS1->isCellChecked(1, 1));
    QCOMPARE(fx.msgs().texts(), QStringList({"操作成功。", "操作成功。"}));
    // The box only shows the state: a click on it changes nothing.
    w.SSTab1->setCurrentIndex(1);
    clickCheckBox(w.VS1, 1, 1);
    QVERIFY(w.VS1->isCellChecked(1, 1));

    w.VS1->setRow(1);
    // Answering No keeps the row.
    fx.msgs().answer(Msg::No);
    QTest::mouseClick(w.CurtButton8, Qt::LeftButton);
    QCOMPARE(w.VS1->dataRows(), 1);
    w.VS1->setRow(1);
    // With nothing queued the delete question gets its default answer, and the row goes.
    QTest::mouseClick(w.CurtButton8, Qt::LeftButton);
    QCOMPARE(w.VS1->dataRows(), 0);
    QCOMPARE(fx.msgs().lastText(), QStringLiteral("删除成功。"));
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_SendSMTP")).toInt(), 0);

    // The help links open the maker's articles.
    fx.msgs().clear();
    QTest::mouseClick(w.CurtButton12, Qt::LeftButton);
    QTest::mouseClick(w.CurtButton13, Qt::LeftButton);
    // Each help button makes one URL request.
    QCOMPARE(fx.msgs().requests.size(), 2);
    QCOMPARE(fx.msgs().requests[0].kind, Msg::Kind::OpenUrl);
    QVERIFY(fx.msgs().requests[0].text.endsWith(QStringLiteral("/tkw/article/201009/32.html")));
    QVERIFY(fx.msgs().requests[1].text.endsWith(QStringLiteral("/tkw/article/201009/34.html")));

    // A manager sees the accounts of the users he manages.
    fx.addUser(QStringLiteral("boss"), QStringLiteral("pw1"));
    fx.addManaged(QStringLiteral("boss"), QStringLiteral("Admin"));
    addAccount(QStringLiteral("b@x.cn"), QStringLiteral("u"), Pw, QStringLiteral("25"));
    fx.signIn(QStringLiteral("boss"));
    FillSmtpGrid(w.VS1);
    QCOMPARE(w.VS1->dataRows(), 1);
    QCOMPARE(SendingPool().size(), 1);
}

void TestMail::verifyAccount()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    LocalSmtpServer server({QStringLiteral("good:") + Pw});
    QVERIFY(server.start());
    // good is disabled and unverified; verifying it must work anyway.
    const int good = addAccount(QStringLiteral("good@x.cn"), QStringLiteral("good"), Pw, server.portText(), 1,
                                QStringLiteral("未验证"), 0);
    // bad has the same login with a wrong password and starts out verified.
    const int bad = addAccount(QStringLiteral("bad@x.cn"), QStringLiteral("good"), QStringLiteral("nope"), server.portText(), 1,
                               QStringLiteral("已通过"));
    frmSendMail w;
    w.show();
    FillSmtpGrid(w.VS1);
    // The grid's cells are not what is sent: the account is read by its ID.
    w.VS1->setTextMatrix(1, 5, QStringLiteral("elsewhere.invalid"));
    w.VS1->setRow(1);
    QTest::mouseClick(w.CurtButton9, Qt::LeftButton);
    w.VS1->setRow(2);
    QTest::mouseClick(w.CurtButton9, Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList({"验证通过。", "验证未通过。"}));
    QCOMPARE(ReadSmtpAccount(good)->isok, QStringLiteral("已通过"));
    // Verification does not enable the account.
    QCOMPARE(ReadSmtpAccount(good)->isqy, 0);
    QCOMPARE(ReadSmtpAccount(bad)->isok, QStringLiteral("未通过"));
    // The grid shows the new state.
    QCOMPARE(w.VS1->textMatrix(1, 7), QStringLiteral("已通过"));
    const QList<QJsonObject> m = server.messages();
    QCOMPARE(m.size(), 1);
    // Only good's verification mail arrived, sent from its own address to itself.
    QCOMPARE(m[0].value("subject").toString(), QStringLiteral("验证帐号-TolvarLedgerwise"));
    QCOMPARE(m[0].value("mail_from").toString(), QStringLiteral("good@x.cn"));
    QCOMPARE(recipientsOf(m), QStringList{"good@x.cn"});
    // The wait cursor is gone after both verifications.
    QVERIFY(!QApplication::overrideCursor());
}

// ---- sender names ----

void TestMail::senderNames()
{
    Fixture fx;
    // boss is added with the third argument true and then made manager of clerk.
    fx.addUser(QStringLiteral("boss"), QStringLiteral("pw1"), true);
    fx.addUser(QStringLiteral("clerk"), QStringLiteral("pw2"));
    fx.addManaged(QStringLiteral("boss"), QStringLiteral("clerk"));
    fx.signIn(QStringLiteral("clerk"));
    AddSenderName(QStringLiteral("职员名"));
    fx.signIn(QStringLiteral("boss"));

    QComboBox combo;
    combo.setEditable(true);
    // boss has no names of his own yet, so his combo starts empty.
    FillSenderCombo(&combo);
    QCOMPARE(combo.count(), 0);
    frmFSR fsr(&combo);
    fsr.show();
    CommandHooks::ExecModal = [&](QDialog* d) {
        auto* add = qobject_cast<frmAddFSR*>(d);
        if (!add) return 0;
        add->show();
        // The empty name is refused with the required-field message and the dialog stays open.
        QTest::mouseClick(add->Command1, Qt::LeftButton);        // empty: stays
        // The blanks around the name are trimmed away when it is saved.
        add->Text1->setText(QStringLiteral(" 经理 "));
        QTest::mouseClick(add->Command1, Qt::LeftButton);
        return add->result();
    };
    // Both clicks add the same name; neither is refused as a duplicate.
    for (int i = 0; i < 2; ++i) QTest::mouseClick(fsr.CurtButton7, Qt::LeftButton);   // the same name twice
    CommandHooks::ExecModal = {};
    QCOMPARE(fx.msgs().texts(), QStringList({"*为必填项。", "新增成功。", "*为必填项。", "新增成功。"}));
    // boss's list shows the clerk's name and his own two entries.
    QCOMPARE(fsr.VS1->dataRows(), 3);
    QCOMPARE(fsr.VS1->textMatrix(0, 1), QStringLiteral("发件人"));
    QCOMPARE(fsr.VS1->textMatrix(1, 1), QStringLiteral("职员名"));
    QCOMPARE(fsr.VS1->textMatrix(2, 1), QStringLiteral("经理"));
    // The combo holds the own names only, each once.
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
    // The combo lists only boss's own two entries, not the clerk's name.
    QCOMPARE(items, QStringList({"经理", "经理"}));

    // Enter in the list presses no button of the window.
    fsr.VS1->setFocus();
    // Enter in the grid adds nothing.
    QTest::keyClick(fsr.VS1, Qt::Key_Return);
    QCOMPARE(fsr.VS1->dataRows(), 3);

    // The manager deletes the clerk's name.
    fx.msgs().clear();
    fsr.VS1->setRow(1);
    // A manager may delete a name added by a user he manages.
    QTest::mouseClick(fsr.CurtButton8, Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList({"确定删除已选择的记录吗？", "删除成功。"}));
    QCOMPARE(fsr.VS1->dataRows(), 2);
    // The deleted name was the clerk's, so boss's combo keeps its two entries.
    QCOMPARE(combo.count(), 2);
    fx.signIn(QStringLiteral("clerk"));
    // The clerk has no names left.
    QCOMPARE(OwnSenderNames().size(), 0);
}

// ---- send log ----

void TestMail::sendLog()
{
    Fixture fx;
    fx.signIn(QStringLiteral("Admin"));
    MailTask t;
    t.title = QStringLiteral("季度通知");
    t.content = MailDocument(QStringLiteral("<p>各位 好</p>"));
    // The trailing ';' counts as a fourth entry in the list's count column.
    t.reciveuser = QStringLiteral("a@x.cn;b@x.cn;c@x.cn;");
    t.iskhjl = true;
    const int first = SaveMailTask(t);
    MarkAttemptSent(LogAttempt(first, QStringLiteral("a@x.cn")));
    LogAttempt(first, QStringLiteral("b@x.cn"));
    // A third log row written with only two columns: issuccess keeps its default, and the details
    // show it as failed.
    Db::insertWithNewID(QStringLiteral("T_SendLOG"), {QStringLiteral("taskID"), QStringLiteral("reciveemail")},
                        {first, QStringLiteral("c@x.cn")});
    t.title = QStringLiteral("空任务");
    t.iskhjl = false;
    const int second = SaveMailTask(t);
    // The second task is marked finished without any attempts.
    MarkTaskFinished(second);

    // The send window's "发送记录" button opens the list filled.
    int listed = -1;
    CommandHooks::ExecModal = [&](QDialog* d) {
        if (auto* log = qobject_cast<frmSendLog*>(d)) listed = log->VS1->dataRows();
        return 0;
    };
    frmSendMail sendWindow;
    // Command1 opens the list already filled with both tasks.
    QTest::mouseClick(sendWindow.Command1, Qt::LeftButton);
    CommandHooks::ExecModal = {};
    QCOMPARE(listed, 2);

    frmSendLog dlg;
    FillSendTaskGrid(dlg.VS1);
    dlg.show();
    QCOMPARE(dlg.VS1->dataRows(), 2);
    QStringList first6;
    for (int c = 0; c < 10; ++c) first6 << dlg.VS1->textMatrix(1, c);
    // The first task's row: its ID, the title, the recipient count 4 from the trailing ';', and
    // Admin as the one who added it.
    QCOMPARE(first6.mid(0, 8), QStringList({QString::number(first), "1", "季度通知", "", "4", "1", "1", "Admin"}));
    // Column 3 shows the task as finished (checked only for the second) and column 8 the
    // contact-record setting (checked only for the first).
    QVERIFY(!dlg.VS1->isCellChecked(1, 3) && dlg.VS1->isCellChecked(1, 8));
    QVERIFY(dlg.VS1->isCellChecked(2, 3) && !dlg.VS1->isCellChecked(2, 8));
    QCOMPARE(dlg.VS1->textMatrix(2, 5), QStringLiteral("0"));
    clickCheckBox(dlg.VS1, 2, 3);
    // A click on the finished box leaves it as it was.
    QVERIFY(dlg.VS1->isCellChecked(2, 3));

    // Enter in the list presses no button of the window.
    dlg.activateWindow();
    dlg.VS1->setFocus();
    dlg.VS1->setRow(1);
    QTest::keyClick(dlg.VS1, Qt::Key_Return);
    // Enter in the grid shows no message.
    QVERIFY(fx.msgs().texts().isEmpty());

    const QString rule(22, QChar(0x2014));
    dlg.VS1->setRow(1);
    dlg.VS1_Click();
    QCOMPARE(dlg.Text1->toPlainText().replace(QLatin1Char('\n'), QLatin1String("|")),
             QStringLiteral("邮件主题：季度通知|邮件正文:|各位好|||") + rule
                 + QStringLiteral("|发送至:a@x.cn 发送成功。|发送至:b@x.cn 发送失败。|发送至:c@x.cn 发送失败。"));
    dlg.VS1->setRow(2);
    dlg.VS1_Click();
    // The second task has no attempts, so its details end with the rule.
    QVERIFY(dlg.Text1->toPlainText().endsWith(rule));

    fx.msgs().answer(Msg::Yes);
    dlg.VS1->setRow(1);
    // With Yes queued, deleting the first task removes its row and its log rows.
    QTest::mouseClick(dlg.CurtButton8, Qt::LeftButton);
    QCOMPARE(fx.msgs().lastText(), QStringLiteral("删除成功！"));
    QCOMPARE(dlg.VS1->dataRows(), 1);
    // The details box is emptied after the delete.
    QCOMPARE(dlg.Text1->toPlainText(), QString());
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_SendLOG")).toInt(), 0);
    // Details of a task deleted elsewhere: the log alone (here nothing).
    QCOMPARE(SendTaskDetails(first), QString());
}

int main(int argc, char** argv)
{
    // Widgets need a QApplication, and the killed-run child uses the send window too.
    QApplication app(argc, argv);
    // The killed-run test starts this binary with the variable set, so that process runs the send
    // and none of the tests.
    if (qEnvironmentVariableIsSet("TKW_MAIL_CHILD_RCPT")) return runChildSend();
    TestMail tc;
    return RunTkwTest(argc, argv, &tc);
}

#include "test_mail.moc"
