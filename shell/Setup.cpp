/*
 * Command-line maintenance that runs without the login window. RunSetup lays out the program
 * folder, writes a default sys.ini and opens or creates the database it names, creating PactDB on
 * a PostgreSQL server first when allowed. RunResetPassword sets a new password for one account.
 * Both open a connection under their own name and close and remove it before returning.
 * CommandLineError checks the arguments for both and for a plain start, and UsageText describes
 * them.
 */
#include "Setup.h"
#include "Db.h"
#include "Mod_Main.h"
#include "Passwords.h"
#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>

namespace {
QString optionValue(const QStringList& args, const QString& option)
{
    const int i = args.indexOf(option);
    // Only the first occurrence counts; an option given last, with nothing after it, yields an
    // empty value.
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

// Printed last, on lines of its own, so it is seen after any build output above it.
void printPassword(QTextStream& out, const QString& account, const QString& password)
{
    out << "Sign in with the password below. It is shown only this once; if it is lost, see\n"
        << "\"Lost password\" in README.md.\n\n"
        << "    Account:  " << account << "\n"
        << "    Password: " << password << "\n\n";
    out.flush();
}

enum class ServerDatabase { Unknown, Created, Refused };

// A new server has no database PactDB yet. It is made with the set-up's own role, through the
// server's maintenance database, when the role may create databases; otherwise *why says what
// the server's administrator must do. Unknown when the server cannot tell (or PactDB exists),
// so the first failure to open stands.
ServerDatabase createServerDatabase(const DatabaseSettings& settings, QString* why)
{
    QString host;
    // -1 means no port was given, so the driver's default port is kept.
    int port = -1;
    // An address that cannot be parsed leaves the decision to the first open's failure.
    if (!ParseServerAddress(settings.server, &host, &port)) return ServerDatabase::Unknown;
    // A connection name of its own keeps this from clashing with the set-up's "tkw-setup"
    // connection.
    const QString name = QStringLiteral("tkw-setup-maintenance");
    ServerDatabase result = ServerDatabase::Unknown;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host);
        if (port > 0) db.setPort(port);
        db.setUserName(settings.login);
        db.setPassword(settings.pwd);
        db.setDatabaseName(QStringLiteral("postgres"));
        // connect_timeout=5 limits each connection attempt to five seconds, so an unreachable
        // server fails quickly.
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select 1 from pg_database where datname = ?"));
            q.addBindValue(QStringLiteral("PactDB"));
            // A failed query counts as "not missing", so an unanswerable server gives Unknown
            // rather than Refused.
            const bool missing = q.exec() && !q.next();
            q.prepare(QStringLiteral("select rolcreatedb or rolsuper from pg_roles where rolname = current_user"));
            // Any failure to read the role's rights counts as not allowed.
            const bool mayCreate = q.exec() && q.next() && q.value(0).toBool();
            // When PactDB already exists, neither branch runs and the result stays Unknown.
            if (missing && mayCreate) {
                // The name is fixed, so the statement is too.
                if (q.exec(QStringLiteral("CREATE DATABASE \"PactDB\""))) {
                    result = ServerDatabase::Created;
                } else {
                    *why = QStringLiteral("The server refused to create the database PactDB (%1); nothing was created.")
                               .arg(q.lastError().text().trimmed());
                    result = ServerDatabase::Refused;
                }
            } else if (missing) {
                // The login is quoted as an SQL identifier with inner quotes doubled: a"b becomes
                // "a""b". %1 shows it plainly, and %2 goes into both statements.
                const QString role = QLatin1Char('"') + QString(settings.login).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
                *why = QStringLiteral("The server has no database PactDB and the role %1 may not create one: the server's "
                                      "administrator must create it for that role (CREATE DATABASE \"PactDB\" OWNER %2;) "
                                      "or let the role create databases (ALTER ROLE %2 CREATEDB;), and then run "
                                      "tkw --setup again; nothing was created.")
                           .arg(settings.login, role);
                result = ServerDatabase::Refused;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Lays out the program's folder as an installed program's is: the customer import's sample
// workbook (carried in the program, so any TKW_HOME gets it) and the backup's suggested
// folder, which the program itself never makes. What is there already is left as it is; what
// is made is said, so that a set-up run again visibly restores what had gone.
bool layOutProgramFolder(QTextStream& out, QTextStream& err)
{
    const QString sample = SamplePath();
    // The sample is written only when absent, from the copy held in the program's resources.
    if (!QFileInfo::exists(sample)) {
        QFile source(QStringLiteral(":/data/Example/ExampleInport.xls"));
        if (!QDir().mkpath(QFileInfo(sample).absolutePath()) || !source.open(QIODevice::ReadOnly)
            || !StagedFile::writeFile(sample, source.readAll())) {
            err << "cannot write the sample workbook " << QDir::toNativeSeparators(sample) << "\n";
            return false;
        }
        out << "Wrote the sample workbook " << QDir::toNativeSeparators(sample) << ".\n";
    }
    const QString backup = BackupFolder();
    // isDir rather than exists: a file by that name makes mkpath fail and is reported.
    if (!QFileInfo(backup).isDir()) {
        if (!QDir().mkpath(backup)) {
            err << "cannot create the backup folder " << QDir::toNativeSeparators(backup) << "\n";
            return false;
        }
        out << "Made the backup folder " << QDir::toNativeSeparators(backup) << ".\n";
    }
    return true;
}

QString generatedPassword()
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString p;
    // 56 characters, with l, o, I, O, 0 and 1 left out; sizeof counts the closing NUL, hence -1.
    // bounded(n) yields 0..n-1.
    for (int i = 0; i < 12; ++i) p += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return p;
}
}

int RunSetup(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString password = optionValue(args, QStringLiteral("--admin-password"));
    // The command-line option wins; the environment variable is read only when the option gave
    // nothing.
    if (password.isEmpty()) password = qEnvironmentVariable("TKW_ADMIN_PASSWORD");
    // Sign-in keeps only the letters and digits of what is typed: the stored password is
    // reduced the same way, and one with nothing left could never sign in.
    if (!password.isEmpty() && ReducedPassword(password).isEmpty()) {
        err << "The Admin password must contain letters or digits (only A-Z, a-z and 0-9 count); nothing was created.\n";
        return 1;
    }

    // A TKW_HOME that names a new folder is made, as the files in it are.
    if (!QDir().mkpath(AppPath())) {
        err << "cannot create the program's folder " << QDir::toNativeSeparators(AppPath()) << "\n";
        return 1;
    }
    if (!layOutProgramFolder(out, err)) return 1;
    const QString ini = IniPath();
    // An existing sys.ini is never rewritten; a missing one gets type 0.
    if (!QFile::exists(ini) && !WriteIniValue(QStringLiteral("systype"), QStringLiteral("type"), QStringLiteral("0"), ini)) {
        err << "cannot write " << ini << "\n";
        return 1;
    }
    DatabaseSettings settings;
    if (!ReadDatabaseSettings(ini, &settings)) {
        err << "sys.ini: [systype] type is not a number\n";
        return 1;
    }
    const bool network = settings.network;
    const QString conn = QStringLiteral("tkw-setup");
    const QString dbFile = AppPath() + QStringLiteral("/PactDB.db");
    // Measured before opening, so dropNewFile deletes only a file this run created.
    const bool fileExisted = QFile::exists(dbFile);
    int result = 0;
    // A half-made database file must not stay behind to be opened later.
    auto dropNewFile = [&] {
        // A server database, or a file that was there before, is never removed.
        if (network || fileExisted) return;
        QSqlDatabase::database(conn).close();
        QSqlDatabase::removeDatabase(conn);
        QFile::remove(dbFile);
    };
    {
        QString error;
        // error receives the reason for a failed open; a second call after creating PactDB
        // overwrites it.
        auto open = [&] { return OpenConnection(conn, network, AppPath(), settings.server, settings.login, settings.pwd, &error, true); };
        bool opened = open();
        // Only a server connection can be missing its database; a failed open of a local file is
        // final.
        if (!opened && network) {
            QString why;
            switch (createServerDatabase(settings, &why)) {
            case ServerDatabase::Created:
                out << "Created the database PactDB on the server, owned by the role " << settings.login << ".\n";
                opened = open();
                break;
            case ServerDatabase::Refused:
                err << why << "\n";
                // Refused ends the run at once with the server's reason.
                return 1;
            case ServerDatabase::Unknown:
                break;
            }
        }
        if (!opened) {
            err << "cannot open the database: " << error << "\n";
            dropNewFile();
            return 1;
        }
        // The presence of T_User decides between upgrading an existing database and creating a new
        // one.
        if (Db::hasTable(QStringLiteral("T_User"), conn)) {
            try {
                Db::upgradeSchema(conn);
                out << "The database already exists; its data is unchanged.\n";
            } catch (const DbError& e) {
                err << "cannot bring the database up to date: " << e.message() << "\n";
                // A failed upgrade still reaches the cleanup below and keeps the database file,
                // which held data before.
                result = 1;
            }
        } else {
            // Only a new database uses the password; for an existing one a given password goes
            // unused, and existing passwords stay.
            const bool generated = password.isEmpty();
            if (generated) password = generatedPassword();
            try {
                Db::createSchema(password, conn);
                // Analyze runs only after a successful create; failure of either removes a new
                // file.
                Db::analyze({}, conn);
            } catch (const DbError& e) {
                err << "cannot create the database: " << e.message() << "\n";
                dropNewFile();
                return 1;
            }
            out << "Database created (" << (network ? QStringLiteral("PostgreSQL") : dbFile) << ").\n";
            // Printed last, after the creation messages, as printPassword's comment requires.
            if (generated) printPassword(out, QStringLiteral("Admin"), password);
        }
    }
    QSqlDatabase::database(conn).close();
    QSqlDatabase::removeDatabase(conn);
    return result;
}

int RunResetPassword(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString account = optionValue(args, QStringLiteral("--reset-password")).trimmed();
    // A value starting with '-' is taken as a misplaced option, so exit code 2 shows the usage.
    if (account.isEmpty() || account.startsWith(QLatin1Char('-'))) {
        err << "usage: tkw --reset-password ACCOUNT [--password PASSWORD]\n";
        return 2;
    }
    QString password = optionValue(args, QStringLiteral("--password"));
    const bool generated = password.isEmpty();
    if (generated) password = generatedPassword();
    // A generated password always passes, being built from letters and digits; this guards a
    // supplied one.
    if (ReducedPassword(password).isEmpty()) {
        err << "The password must contain letters or digits (only A-Z, a-z and 0-9 count); nothing was changed.\n";
        return 1;
    }
    DatabaseSettings settings;
    // Unlike --setup, a missing sys.ini is not created here; it is an error.
    if (!ReadDatabaseSettings(IniPath(), &settings)) {
        err << IniPath() << ": [systype] type is missing or not a number\n";
        return 1;
    }
    const QString conn = QStringLiteral("tkw-reset");
    int result = 0;
    {
        QString error;
        if (!OpenConnection(conn, settings.network, AppPath(), settings.server, settings.login, settings.pwd, &error)) {
            err << "cannot open the database: " << error << "\n";
            return 1;
        }
        try {
            const SqlDialect d = SqlDialect::of(Db::connection(conn));
            // The stored spelling is fetched, so typing "admin" finds and changes "Admin".
            const QString stored = Db::scalar(QStringLiteral("select Zh from T_User where %1").arg(d.equalsNoCase(QStringLiteral("Zh"))),
                                              {account}, conn).toString();
            // An empty result counts as no such account, and nothing is changed.
            if (stored.isEmpty()) {
                err << "There is no account " << account << "; nothing was changed.\n";
                result = 1;
            } else {
                SetAccountPassword(stored, password, conn);
                out << "The password of " << stored << " is changed; its remembered sign-ins are forgotten.\n";
                if (generated) printPassword(out, stored, password);
            }
        } catch (const DbError& e) {
            err << "cannot change the password: " << e.message() << "\n";
            result = 1;
        }
    }
    QSqlDatabase::database(conn).close();
    QSqlDatabase::removeDatabase(conn);
    return result;
}

std::optional<QString> CommandLineError(const QStringList& args)
{
    static const QStringList flags = {QStringLiteral("--setup"), QStringLiteral("--help"), QStringLiteral("-h")};
    static const QStringList withValue = {QStringLiteral("--admin-password"), QStringLiteral("--reset-password"),
                                          QStringLiteral("--password")};
    // args[0] is the program itself and is skipped; anything not listed, positional words
    // included, is refused.
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (withValue.contains(arg)) {
            // A forgotten value must not turn the next option into a password, nor let the
            // set-up quietly generate one.
            const bool missing = i + 1 >= args.size() || args.at(i + 1).isEmpty() || flags.contains(args.at(i + 1))
                                 || withValue.contains(args.at(i + 1));
            // For "--setup --admin-password --help" this gives "option --admin-password needs a
            // value"; a value such as "-x" that names no option is accepted.
            if (missing) return QStringLiteral("option %1 needs a value").arg(arg);
            // The value is consumed, so it is not checked as an option itself.
            ++i;
        } else if (!flags.contains(arg)) {
            return QStringLiteral("option not understood: %1").arg(arg);
        }
    }
    return std::nullopt;
}

QString UsageText()
{
    // The options listed here are the ones CommandLineError accepts.
    return QStringLiteral(
        "Usage: tkw [OPTION]\n"
        "Without an option the program starts with its login window. Its folder (sys.ini, PactDB.db)\n"
        "is the executable's folder, or the one the environment variable TKW_HOME names.\n"
        "\n"
        "  --setup [--admin-password PASSWORD]\n"
        "        Writes sys.ini, the sample workbook Example/ExampleInport.xls and the backup folder\n"
        "        databak/ when they are missing and creates the database sys.ini names when that has no\n"
        "        tables yet; an existing database keeps its data and passwords. Without a password\n"
        "        (or TKW_ADMIN_PASSWORD) the Admin password is generated and printed once.\n"
        "  --reset-password ACCOUNT [--password PASSWORD]\n"
        "        Sets a new password for ACCOUNT in the database named in sys.ini, for when no\n"
        "        administrator can sign in. Without a password one is generated and printed once.\n"
        "  -h, --help\n"
        "        Prints this text and exits.\n");
}
