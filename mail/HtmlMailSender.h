#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

// One HTML message to one recipient, with at most one attached file.
struct HtmlMail {
    QString userName;        // SMTP login; empty: no authentication
    QString password;
    QString recipient;
    QString senderAddress;
    QString senderName;
    QString subject;
    QString body;            // HTML
    QString attachmentPath;  // empty: none
    QString server;
    QString port;
};

struct SendOutcome {
    bool sent = false;
    QString error;           // why not; never holds the password
};

// How a message reaches its server: a password never crosses the network unencrypted.
// Port 465 speaks TLS from the start, any other port upgrades with STARTTLS. With a user
// name TLS is required and the certificate verified, unless the server is this machine;
// without one (no password to protect) TLS is used when the server offers it.
struct SmtpTransport {
    enum TlsUse { TlsWhenOffered, TlsRequired };
    QByteArray url;          // smtp://host:port or smtps://host:port
    TlsUse tls = TlsWhenOffered;
    bool verifyPeer = true;
};
SmtpTransport SmtpTransportFor(const QString& server, int port, bool hasUserName);
// "localhost" or a loopback address literal; names are not resolved.
bool IsLocalServer(const QString& server);

// The character set of a message: GB2312 when every text has a GB2312 form, else GB18030,
// which holds every character (the encoder writes a substitute for a missing one silently,
// so each text is checked).
QByteArray MailCharset(const QStringList& texts);
bool FitsCharset(const QString& text, const QByteArray& charset);
// A header text as RFC 2047 encoded words ("=?charset?B?...?="), each at most 75
// characters, split between characters, joined by CR LF and a blank. Plain printable
// ASCII stays as it is.
QByteArray EncodeHeaderText(const QString& text, const QByteArray& charset);
// The whole message text with CR LF line ends. The attachment's bytes are given.
QByteArray BuildMimeMessage(const HtmlMail& mail, const QByteArray& attachment, const QDateTime& date);

// Ends an exchange in flight from another thread: the sender's sockets are shut down at
// once, so a wait for a server that does not answer ends now instead of at its time limit.
// Once requested, every later exchange through it fails at the start.
class SendStop {
public:
    void request();
    bool requested() const { return m_requested.load(); }

    // The sender's sockets (registered while they are open).
    void adopt(int socket);
    void release(int socket);
    void shutDownSockets();

private:
    std::atomic_bool m_requested{false};
    std::mutex m_mutex;
    QList<int> m_sockets;
};

// Sends one message, one SMTP exchange. Blocking: callers on the user-interface thread run
// it on a worker. Owns no window and touches no database.
class HtmlMailSender {
public:
    // The TCP connection alone.
    int connectTimeoutMs = 15000;
    // The whole exchange: connection, greeting, hello, STARTTLS, login, every reply and the closing QUIT; one more
    // second for every 50 kB of the message.
    int totalTimeoutMs = 60000;
    // A failure is also written to the diagnostic output with its reason (the server's
    // reply, or the connection or TLS error); never with the password.
    SendOutcome send(const HtmlMail& mail, SendStop* stop = nullptr) const;
};

// The message sender as the send loop and the account check call it.
bool SendHtmlMail(const QString& userName, const QString& password, const QString& recipient,
                  const QString& senderAddress, const QString& senderName, const QString& subject,
                  const QString& body, const QString& attachmentPath, const QString& server, const QString& port);

// Runs one send on a worker thread while the calling thread's event loop keeps running,
// so the window stays responsive; returns when the exchange is over.
SendOutcome SendOnWorker(const HtmlMail& mail);
