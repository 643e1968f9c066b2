#pragma once
// A local SMTP server (tests/smtp_server.py on Debian's Python with aiosmtpd) for the mail
// tests and the mail benchmark: started here, stopped when this object goes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

class LocalSmtpServer {
public:
    // users: "login:password" pairs the server accepts; with none it asks for no login.
    // delaySeconds: the wait before the reply to a message (a large one: no reply at all);
    // tls: STARTTLS on offer with a certificate no one trusts.
    explicit LocalSmtpServer(QStringList users = {}, double delaySeconds = 0, QString host = QStringLiteral("127.0.0.1"),
                             bool tls = false)
        : m_users(std::move(users)), m_delay(delaySeconds), m_host(std::move(host)), m_tls(tls) {}
    ~LocalSmtpServer() { stop(); }

    // The wait before a connection is greeted (set before start()).
    double greetingDelaySeconds = 0;

    static QString script() { return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/smtp_server.py"); }

    bool start()
    {
        QStringList args{script(), QStringLiteral("--outdir"), m_dir.path(), QStringLiteral("--host"), m_host};
        for (const QString& u : m_users) args << QStringLiteral("--user") << u;
        if (m_delay > 0) args << QStringLiteral("--delay") << QString::number(m_delay);
        if (m_tls) args << QStringLiteral("--tls");
        if (greetingDelaySeconds > 0) args << QStringLiteral("--greeting-delay") << QString::number(greetingDelaySeconds);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_proc.waitForStarted(5000)) return false;
        QByteArray line;
        while (!line.contains('\n')) {
            if (!m_proc.waitForReadyRead(10000)) return false;
            line += m_proc.readAll();
        }
        if (!line.startsWith("PORT ")) return false;
        m_port = line.mid(5).trimmed().toInt();
        return m_port > 0;
    }

    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning) return;
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }

    int port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }
    QString host() const { return m_host; }

    // The messages accepted so far, in order of arrival.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> out;
        const QStringList files = QDir(m_dir.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString& f : files) {
            QFile file(m_dir.filePath(f));
            if (file.open(QIODevice::ReadOnly)) out << QJsonDocument::fromJson(file.readAll()).object();
        }
        return out;
    }
    int count() const { return int(QDir(m_dir.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size()); }

private:
    QStringList m_users;
    double m_delay;
    QString m_host;
    bool m_tls;
    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_port = 0;
};
