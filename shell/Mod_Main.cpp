#include "Mod_Main.h"
#include "Install.h"
#include "Db.h"
#include "DbFailure.h"
#include "DbLater.h"
#include "IniFile.h"
#include "MsgService.h"
#include "Fmt.h"
#include "frmLogin.h"
#include "Setup.h"
#include "TkwApplication.h"

#include <QApplication>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <cstdio>
#include <cstdlib>

QString AppTitle;
QString WindowTitle;
QString HomePageUrl;

namespace {
const char* const SiteRoot = "https://www.tolvar.example";
}

QString MakerSite::home() { return QString::fromLatin1(SiteRoot) + QLatin1Char('/'); }
QString MakerSite::help() { return QString::fromLatin1(SiteRoot) + QStringLiteral("/tkw/help.html"); }
QString MakerSite::feedback() { return QString::fromLatin1(SiteRoot) + QStringLiteral("/tkw/answer.html"); }

QString AppPath()
{
    const QString home = qEnvironmentVariable("TKW_HOME");
    if (!home.isEmpty()) return QDir(home).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString IniPath() { return AppPath() + QStringLiteral("/sys.ini"); }
QString SamplePath() { return AppPath() + QStringLiteral("/Example/ExampleInport.xls"); }
QString BackupFolder() { return AppPath() + QStringLiteral("/databak"); }

QString ReadIniValue(const QString& section, const QString& key, const QString& file)
{
    return IniFile::read(section, key, file);
}

bool WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file)
{
    return IniFile::write(section, key, value, file);
}

bool ReadDatabaseSettings(const QString& iniFile, DatabaseSettings* settings)
{
    double mode = 0;
    if (!Fmt::parseNumber(ReadIniValue(QStringLiteral("systype"), QStringLiteral("type"), iniFile), &mode)) return false;
    settings->network = mode == 1;
    settings->server = ReadIniValue(QStringLiteral("database"), QStringLiteral("server"), iniFile);
    settings->login = ReadIniValue(QStringLiteral("database"), QStringLiteral("login"), iniFile);
    settings->pwd = ReadIniValue(QStringLiteral("database"), QStringLiteral("pwd"), iniFile);
    return true;
}

QSqlDatabase Conn()
{
    return QSqlDatabase::database();
}

bool ParseServerAddress(const QString& server, QString* host, int* port)
{
    QString h = server.trimmed();
    QString portText;
    if (h.startsWith(QLatin1Char('['))) {
        const int close = h.indexOf(QLatin1Char(']'));
        if (close < 0) return false;
        const QString rest = h.mid(close + 1).trimmed();
        h = h.mid(1, close - 1).trimmed();
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')) && !rest.startsWith(QLatin1Char(','))) return false;
            portText = rest.mid(1);
        }
    } else {
        const int comma = h.lastIndexOf(QLatin1Char(','));
        // One colon separates the port; more than one is an IPv6 address without a port.
        const int colon = h.count(QLatin1Char(':')) == 1 ? h.indexOf(QLatin1Char(':')) : -1;
        const int sep = comma >= 0 ? comma : colon;
        if (sep >= 0) {
            portText = h.mid(sep + 1);
            h = h.left(sep).trimmed();
            if (comma >= 0 && h.count(QLatin1Char(':')) == 1) return false;
        }
    }
    int p = -1;
    if (!portText.isNull()) {
        bool ok = false;
        p = portText.trimmed().toInt(&ok);
        if (!ok || p < 1 || p > 65535) return false;
    }
    if (h.isEmpty()) return false;
    *host = h;
    *port = p;
    return true;
}

bool OpenConnection(const QString& connectionName, bool networkMode, const QString& folder,
                    const QString& server, const QString& login, const QString& pwd, QString* error, bool forSetup)
{
    const QString name = connectionName.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : connectionName;
    if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        QSqlDatabase::removeDatabase(name);
        return false;
    };
    auto open = [&](QSqlDatabase& db) {
        if (db.open()) return true;
        const QString why = db.lastError().text();
        db = QSqlDatabase();   // let go of it before the connection is removed
        return fail(why);
    };
    if (!networkMode) {
        const QString file = folder + QStringLiteral("/PactDB.db");
        // A missing file is an error, never a new empty database.
        if (!forSetup && !QFile::exists(file)) return fail(QStringLiteral("%1 不存在").arg(file));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Another program's write (an import's move, say) is waited for as long as a lock on
        // the server is, and ends with the same busy message when it takes longer.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Db::LockTimeoutMs));
        if (!open(db)) return false;
        // Write-ahead log: a commit costs one sync of the log instead of several of the
        // journal and the file (still durable), and readers do not wait for a writer.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // A page cache that holds the contract and settlement indexes of a large database
        // (the driver leaves SQLite's 2 MB).
        QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size=-65536"));
    } else {
        QString host;
        int port = -1;
        if (server.trimmed().isEmpty()) return fail(QStringLiteral("未设置服务器"));
        if (!ParseServerAddress(server, &host, &port)) return fail(QStringLiteral("服务器地址无效"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host);
        if (port > 0) db.setPort(port);
        db.setUserName(login);
        db.setPassword(pwd);
        db.setDatabaseName(QStringLiteral("PactDB"));
        // A server that stops answering is given up within a bounded time: the connection
        // attempt, an unanswered network (keep-alives, unacknowledged data) and a statement.
        // A wait for another user's lock ends first, with its own message.
        const QStringList options{QStringLiteral("connect_timeout=%1").arg(Db::ConnectTimeoutSeconds), QStringLiteral("keepalives=1"),
                                  QStringLiteral("keepalives_idle=10"), QStringLiteral("keepalives_interval=5"),
                                  QStringLiteral("keepalives_count=3"), QStringLiteral("tcp_user_timeout=30000"),
                                  QStringLiteral("options='-c statement_timeout=%1 -c lock_timeout=%2'")
                                      .arg(Db::StatementTimeoutMs).arg(Db::LockTimeoutMs)};
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!open(db)) return false;
    }
    if (forSetup) return true;
    // The file or catalog must really hold the program's tables.
    try {
        Db::scalar(QStringLiteral("select count(*) from T_User"), {}, connectionName);
    } catch (const DbError& e) {
        return fail(e.message());
    }
    // Tables and indexes added since the database was made. An account without the right
    // to add them still works with what is there.
    try {
        Db::upgradeSchema(connectionName);
        Db::refreshStatistics(connectionName);
    } catch (const DbError& e) {
        qWarning("database not brought up to date: %s", qPrintable(e.message()));
    }
    return true;
}

bool OpenDatabase()
{
    DatabaseSettings db;
    if (!ReadDatabaseSettings(IniPath(), &db)) return false;
    if (!OpenConnection(QString(), db.network, AppPath(), db.server, db.login, db.pwd)) return false;
    WindowTitle = db.network ? QStringLiteral("TolvarLedgerwise(TKW2011) 网络版") : QStringLiteral("TolvarLedgerwise(TKW2011) 单机版");
    return true;
}

int Main(int argc, char** argv)
{
    // The command-line tasks need no display, and neither does a mistyped option.
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> error = CommandLineError(args)) {
        const QString text = QStringLiteral("tkw: %1\n\n").arg(*error) + UsageText();
        fputs(text.toLocal8Bit().constData(), stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            fputs(UsageText().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--setup") == 0) {
            QCoreApplication core(argc, argv);
            return RunSetup(core.arguments());
        }
        if (qstrcmp(argv[i], "--reset-password") == 0) {
            QCoreApplication core(argc, argv);
            return RunResetPassword(core.arguments());
        }
    }
    TkwApplication app(argc, argv);

    if (!StartUp()) return 1;
    const int rc = app.exec();
    Db::endPutOffWork();
    try {
        Db::optimizeOnClose();
    } catch (const DbError&) {
        // Statistics are an aid; a database that went away keeps the exit code.
    }
    return rc;
}

bool StartUp()
{
    AppTitle = QStringLiteral("TolvarLedgerwise");
    HomePageUrl = MakerSite::home();
    InstallSubsystems();
    frmLogin::showLogin();
    if (!OpenDatabase()) {
        Msg::box(QStringLiteral("数据库打开出错，请与系统管理员联系!"), Msg::Critical);
        EndProgram(1);
        return false;
    }
    return true;
}

namespace {
std::function<void(int)>& endHook()
{
    static std::function<void(int)> hook;
    return hook;
}
}

void SetEndProgramHook(std::function<void(int)> hook) { endHook() = std::move(hook); }

void EndProgram(int code)
{
    if (endHook()) { endHook()(code); return; }
    // Windows go without their close handlers; before the event loop runs, Main returns.
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    QCoreApplication::exit(code);
}
