#include "HtmlMailSender.h"
#include "MailRules.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <QUuid>
#include <curl/curl.h>
#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <mutex>

bool IsLocalServer(const QString& server)
{
    if (server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress a(server);
    return !a.isNull() && a.isLoopback();
}

SmtpTransport SmtpTransportFor(const QString& server, int port, bool hasUserName)
{
    SmtpTransport t;
    const bool local = IsLocalServer(server);
    const QString host = server.contains(QLatin1Char(':')) ? QLatin1Char('[') + server + QLatin1Char(']') : server;
    t.url = (port == 465 ? QByteArray("smtps://") : QByteArray("smtp://")) + host.toUtf8() + ':' + QByteArray::number(port);
    t.tls = hasUserName && !local ? SmtpTransport::TlsRequired : SmtpTransport::TlsWhenOffered;
    // A local relay is reached without crossing the network; it often has a certificate of its own.
    t.verifyPeer = !local;
    return t;
}

namespace {
// EUC-CN: ASCII, or two bytes each in A1..FE (the encoder also writes extension codes).
bool isGb2312Bytes(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar lead = uchar(bytes.at(i));
        if (lead < 0x80) continue;
        if (i + 1 >= bytes.size()) return false;
        const uchar trail = uchar(bytes.at(++i));
        if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return false;
    }
    return true;
}
}

bool FitsCharset(const QString& text, const QByteArray& charset)
{
    QStringEncoder enc(charset.constData());
    const QByteArray bytes = enc(text);
    if (enc.hasError()) return false;
    if (charset == "GB2312" && !isGb2312Bytes(bytes)) return false;
    QStringDecoder dec(charset.constData());
    const QString back = dec(bytes);
    return !dec.hasError() && back == text;
}

QByteArray MailCharset(const QStringList& texts)
{
    for (const QString& t : texts)
        if (!FitsCharset(t, "GB2312")) return "GB18030";
    return "GB2312";
}

namespace {

bool isPlainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

QByteArray encoded(const QString& text, const QByteArray& charset)
{
    QStringEncoder enc(charset.constData());
    return enc(text);
}

// Base64 in lines of 76 characters, each ending in CR LF.
QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray b = bytes.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + "\r\n";
    return out;
}

// Plain ASCII as a quoted string, its backslashes and double quotes escaped.
QByteArray quotedAscii(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + q.toLatin1() + '"';
}

// A display name: quoted when it is plain ASCII, else encoded words.
QByteArray displayName(const QString& name, const QByteArray& charset)
{
    return isPlainAscii(name) ? quotedAscii(name) : EncodeHeaderText(name, charset);
}

}

QByteArray EncodeHeaderText(const QString& text, const QByteArray& charset)
{
    if (isPlainAscii(text)) return text.toLatin1();
    const QByteArray prefix = "=?" + charset + "?B?";
    const int room = 75 - int(prefix.size()) - 2;   // characters left for the base64 text
    const int maxBytes = room / 4 * 3;
    QList<QByteArray> words;
    QByteArray chunk;
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        const QByteArray one = encoded(QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1), charset);
        if (!chunk.isEmpty() && chunk.size() + one.size() > maxBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += one;
    }
    if (!chunk.isEmpty()) words << chunk;
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty()) out += "\r\n ";
        out += prefix + w.toBase64() + "?=";
    }
    return out;
}

QByteArray BuildMimeMessage(const HtmlMail& mail, const QByteArray& attachment, const QDateTime& date)
{
    const QString fileName = mail.attachmentPath.isEmpty() ? QString() : QFileInfo(mail.attachmentPath).fileName();
    const QByteArray cs = MailCharset({mail.subject, mail.senderName, mail.body, fileName});
    const QByteArray domain = mail.senderAddress.section(QLatin1Char('@'), 1).toUtf8();

    QByteArray head;
    head += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    head += "From: " + displayName(mail.senderName, cs) + " <" + mail.senderAddress.toUtf8() + ">\r\n";
    head += "To: <" + mail.recipient.toUtf8() + ">\r\n";
    head += "Subject: " + EncodeHeaderText(mail.subject, cs) + "\r\n";
    head += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@'
            + (domain.isEmpty() ? QByteArray("localhost") : domain) + ">\r\n";
    head += "MIME-Version: 1.0\r\n";

    const QByteArray htmlPart = "Content-Type: text/html; charset=\"" + cs + "\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n"
                                + base64Lines(encoded(mail.body, cs));
    if (mail.attachmentPath.isEmpty()) return head + htmlPart;

    const QByteArray boundary = "----=_TKW_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    const QByteArray name = isPlainAscii(fileName) ? quotedAscii(fileName) : '"' + EncodeHeaderText(fileName, cs) + '"';
    QByteArray out = head;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n\r\n";
    out += "--" + boundary + "\r\n" + htmlPart;
    out += "--" + boundary + "\r\n";
    out += "Content-Type: application/octet-stream; name=" + name + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=" + name + "\r\n\r\n";
    out += base64Lines(attachment);
    out += "--" + boundary + "--\r\n";
    return out;
}

namespace {

struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* u = static_cast<Upload*>(user);
    const size_t n = std::min<size_t>(size * count, size_t(u->data.size() - u->offset));
    memcpy(buffer, u->data.constData() + u->offset, n);
    u->offset += qsizetype(n);
    return n;
}

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

SendOutcome failed(const QString& why) { return {false, why}; }

// The slowest upload the time limit of an exchange allows for.
constexpr qint64 MinUploadBytesPerSecond = 50'000;

// One exchange as libcurl's callbacks see it.
struct Exchange {
    SendStop* stop = nullptr;
    CURL* curl = nullptr;
    QElapsedTimer clock;
    qint64 limitMs = 0;
    qint64 connectLimitMs = 0;   // the TCP connection alone
    bool connected = false;
    bool timedOut = false;
    bool connectTimedOut = false;
    QByteArray reply;     // the server's last complete reply
    QByteArray refusal;   // its first refusal (4xx or 5xx), which the QUIT's reply must not hide
    QByteArray lines;     // the reply being read
    QByteArray pending;   // an unfinished line
};

curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* x = static_cast<Exchange*>(user);
    if (x->stop->requested()) return CURL_SOCKET_BAD;
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s != CURL_SOCKET_BAD) x->stop->adopt(s);
    return s;
}

int closeSocket(void* user, curl_socket_t s)
{
    static_cast<Exchange*>(user)->stop->release(s);
    return ::close(s);
}

// Called at least once a second in every phase, also while the connection waits for its
// QUIT reply; a non-zero result ends the exchange.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* x = static_cast<Exchange*>(user);
    if (x->stop->requested()) return 1;
    // libcurl's connection timeout would also cover the greeting, hello, STARTTLS and login,
    // which belong to the message's limit: the TCP connection's own limit is kept here.
    if (!x->connected) {
        curl_off_t connectedAfter = 0;
        x->connected = curl_easy_getinfo(x->curl, CURLINFO_CONNECT_TIME_T, &connectedAfter) == CURLE_OK && connectedAfter > 0;
        if (!x->connected && x->clock.hasExpired(x->connectLimitMs)) x->connectTimedOut = true;
    }
    if (x->connectTimedOut || x->clock.hasExpired(x->limitMs)) {
        x->timedOut = true;
        // A dead socket ends the polite QUIT at once instead of after another wait.
        x->stop->shutDownSockets();
        return 1;
    }
    return 0;
}

// Keeps the server's replies ("250-..." lines continue one, "250 ..." ends it). Only what the
// server sends is looked at: what goes out holds the login.
int traceReplies(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* x = static_cast<Exchange*>(user);
    x->pending += QByteArray(data, qsizetype(size));
    qsizetype nl;
    while ((nl = x->pending.indexOf('\n')) >= 0) {
        const QByteArray line = x->pending.left(nl).trimmed();
        x->pending.remove(0, nl + 1);
        if (!x->lines.isEmpty()) x->lines += " / ";
        x->lines += line.left(300);
        if (line.size() < 4 || line.at(3) != '-') {
            x->reply = x->lines;
            if (x->refusal.isEmpty() && (line.startsWith('4') || line.startsWith('5'))) x->refusal = x->reply;
            x->lines.clear();
        }
    }
    return 0;
}

// A text for one log line: control characters become blanks, the password never appears.
QString loggable(QString text, const QString& password)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    if (!password.isEmpty()) text.replace(password, QLatin1String("******"));
    return text;
}

SendOutcome exchange(const HtmlMail& mail, SendStop& stop, int connectTimeoutMs, int totalTimeoutMs)
{
    // Nothing with a line break may reach a header or an SMTP command.
    for (const QString* t : {&mail.userName, &mail.recipient, &mail.senderAddress, &mail.senderName, &mail.subject,
                             &mail.server, &mail.port})
        if (HasLineBreak(*t)) return failed(QStringLiteral("line break in a header value"));
    if (mail.recipient.isEmpty() || mail.senderAddress.isEmpty()) return failed(QStringLiteral("no address"));
    if (mail.server.trimmed().isEmpty()) return failed(QStringLiteral("no SMTP server"));
    bool portOk = false;
    const int port = mail.port.trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) return failed(QStringLiteral("invalid port"));
    if (stop.requested()) return failed(QStringLiteral("stopped by the user"));

    QByteArray attachment;
    if (!mail.attachmentPath.isEmpty()) {
        QFile f(mail.attachmentPath);
        if (!f.open(QIODevice::ReadOnly)) return failed(QStringLiteral("cannot read the attachment: ") + f.errorString());
        attachment = f.readAll();
    }
    Upload upload{BuildMimeMessage(mail, attachment, QDateTime::currentDateTime()), 0};

    initCurl();
    CURL* curl = curl_easy_init();
    if (!curl) return failed(QStringLiteral("curl_easy_init failed"));
    const SmtpTransport t = SmtpTransportFor(mail.server.trimmed(), port, !mail.userName.isEmpty());
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray from = '<' + mail.senderAddress.toUtf8() + '>';
    const QByteArray to = '<' + mail.recipient.toUtf8() + '>';
    const QByteArray user = mail.userName.toUtf8();
    QByteArray pass = mail.password.toUtf8();
    curl_slist* rcpt = curl_slist_append(nullptr, to.constData());
    Exchange x;
    x.stop = &stop;
    // A large attachment still gets the time it needs on a slow line: the bound is for a
    // server that stopped answering.
    x.limitMs = totalTimeoutMs + upload.data.size() * 1000 / MinUploadBytesPerSecond;

    curl_easy_setopt(curl, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    x.curl = curl;
    x.connectLimitMs = std::min<qint64>(connectTimeoutMs, x.limitMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(x.limitMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(x.limitMs));
    // The wait for each reply, also the QUIT's after the transfer, which the total above
    // does not cover; the progress callback holds that one to the total as well.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((x.limitMs + 999) / 1000));
    // The connection closes inside the exchange, where the callbacks still run, not later
    // in a clean-up that waits on its own.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &x);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &x);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceReplies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &x);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(t.tls == SmtpTransport::TlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, t.verifyPeer ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, t.verifyPeer ? 2L : 0L);
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);

    x.clock.start();
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    pass.fill('\0');
    if (rc == CURLE_OK) return {true, QString()};
    const QString curlText = errbuf[0] ? QString::fromUtf8(errbuf).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
    QString why;
    if (stop.requested())
        why = QStringLiteral("stopped by the user");
    else if (x.connectTimedOut)
        why = QStringLiteral("timed out: no connection within %1 s").arg(x.connectLimitMs / 1000.0, 0, 'f', 1);
    else if (x.timedOut)
        why = QStringLiteral("timed out: no complete exchange within %1 s").arg(x.limitMs / 1000.0, 0, 'f', 1);
    else if (rc == CURLE_OPERATION_TIMEDOUT)
        why = QStringLiteral("timed out: ") + curlText;
    else
        why = QStringLiteral("SMTP error %1: %2").arg(int(rc)).arg(curlText);
    if (!x.refusal.isEmpty())
        why += QStringLiteral("; server replied: ") + QString::fromUtf8(x.refusal);
    else if (!x.reply.isEmpty())
        why += QStringLiteral("; last server reply: ") + QString::fromUtf8(x.reply);
    return failed(why);
}

}

void SendStop::request()
{
    m_requested = true;
    shutDownSockets();
}

void SendStop::adopt(int socket)
{
    const std::lock_guard lock(m_mutex);
    m_sockets << socket;
}

void SendStop::release(int socket)
{
    const std::lock_guard lock(m_mutex);
    m_sockets.removeOne(socket);
}

void SendStop::shutDownSockets()
{
    // A socket is closed only after it has left the list, so none here is closed yet.
    const std::lock_guard lock(m_mutex);
    for (int s : std::as_const(m_sockets)) ::shutdown(s, SHUT_RDWR);
}

SendOutcome HtmlMailSender::send(const HtmlMail& mail, SendStop* stop) const
{
    SendStop own;
    SendOutcome outcome = exchange(mail, stop ? *stop : own, connectTimeoutMs, totalTimeoutMs);
    if (!outcome.sent) {
        outcome.error = loggable(outcome.error, mail.password);
        qWarning("mail to %s through %s:%s not sent: %s", qPrintable(loggable(mail.recipient, mail.password)),
                 qPrintable(loggable(mail.server, mail.password)), qPrintable(loggable(mail.port, mail.password)),
                 qPrintable(outcome.error));
    }
    return outcome;
}

bool SendHtmlMail(const QString& userName, const QString& password, const QString& recipient,
                  const QString& senderAddress, const QString& senderName, const QString& subject,
                  const QString& body, const QString& attachmentPath, const QString& server, const QString& port)
{
    return HtmlMailSender().send({userName, password, recipient, senderAddress, senderName, subject, body,
                                  attachmentPath, server, port}).sent;
}

SendOutcome SendOnWorker(const HtmlMail& mail)
{
    SendOutcome outcome;
    QEventLoop loop;
    QThread* worker = QThread::create([&outcome, mail] { outcome = HtmlMailSender().send(mail); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    return outcome;
}
