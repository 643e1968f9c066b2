#include "Setup.h"
#include "Db.h"
#include "Mod_Main.h"
#include "Passwords.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTextStream>
#include <cstdio>

namespace {
QString optionValue(const QStringList& args, const QString& option)
{
    const int i = args.indexOf(option);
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

QString generatedPassword()
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString p;
    for (int i = 0; i < 12; ++i) p += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return p;
}
}

int RunSetup(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString password = optionValue(args, QStringLiteral("--admin-password"));
    if (password.isEmpty()) password = qEnvironmentVariable("TKW_ADMIN_PASSWORD");
    // Sign-in keeps only the letters and digits of what is typed: the stored password is
    // reduced the same way, and one with nothing left could never sign in.
    if (!password.isEmpty() && ReducedPassword(password).isEmpty()) {
        err << "The Admin password must contain letters or digits (only A-Z, a-z and 0-9 count); nothing was created.\n";
        return 1;
    }

    const QString ini = IniPath();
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
    const bool fileExisted = QFile::exists(dbFile);
    int result = 0;
    // A half-made database file must not stay behind to be opened later.
    auto dropNewFile = [&] {
        if (network || fileExisted) return;
        QSqlDatabase::database(conn).close();
        QSqlDatabase::removeDatabase(conn);
        QFile::remove(dbFile);
    };
    {
        QString error;
        if (!OpenConnection(conn, network, AppPath(), settings.server, settings.login, settings.pwd, &error, true)) {
            err << "cannot open the database: " << error << "\n";
            dropNewFile();
            return 1;
        }
        if (Db::hasTable(QStringLiteral("T_User"), conn)) {
            try {
                Db::upgradeSchema(conn);
                out << "The database already exists; its data is unchanged.\n";
            } catch (const DbError& e) {
                err << "cannot bring the database up to date: " << e.message() << "\n";
                result = 1;
            }
        } else {
            const bool generated = password.isEmpty();
            if (generated) password = generatedPassword();
            try {
                Db::createSchema(password, conn);
                Db::analyze({}, conn);
            } catch (const DbError& e) {
                err << "cannot create the database: " << e.message() << "\n";
                dropNewFile();
                return 1;
            }
            out << "Database created (" << (network ? QStringLiteral("PostgreSQL") : dbFile) << ").\n";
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
    if (account.isEmpty() || account.startsWith(QLatin1Char('-'))) {
        err << "usage: tkw --reset-password ACCOUNT [--password PASSWORD]\n";
        return 2;
    }
    QString password = optionValue(args, QStringLiteral("--password"));
    const bool generated = password.isEmpty();
    if (generated) password = generatedPassword();
    if (ReducedPassword(password).isEmpty()) {
        err << "The password must contain letters or digits (only A-Z, a-z and 0-9 count); nothing was changed.\n";
        return 1;
    }
    DatabaseSettings settings;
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
            const QString stored = Db::scalar(QStringLiteral("select Zh from T_User where %1").arg(d.equalsNoCase(QStringLiteral("Zh"))),
                                              {account}, conn).toString();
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

QString UsageText()
{
    return QStringLiteral(
        "Usage: tkw [OPTION]\n"
        "Without an option the program starts with its login window. Its folder (sys.ini, PactDB.db)\n"
        "is the executable's folder, or the one the environment variable TKW_HOME names.\n"
        "\n"
        "  --setup [--admin-password PASSWORD]\n"
        "        Writes sys.ini when it is missing and creates the database it names when that has no\n"
        "        tables yet; an existing database keeps its data and passwords. Without a password\n"
        "        (or TKW_ADMIN_PASSWORD) the Admin password is generated and printed once.\n"
        "  --reset-password ACCOUNT [--password PASSWORD]\n"
        "        Sets a new password for ACCOUNT in the database named in sys.ini, for when no\n"
        "        administrator can sign in. Without a password one is generated and printed once.\n"
        "  -h, --help\n"
        "        Prints this text and exits.\n");
}
