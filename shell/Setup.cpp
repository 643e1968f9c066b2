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
    QString password;
    const int i = args.indexOf(QStringLiteral("--admin-password"));
    if (i >= 0 && i + 1 < args.size()) password = args.at(i + 1);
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
            } catch (const DbError& e) {
                err << "cannot create the database: " << e.message() << "\n";
                dropNewFile();
                return 1;
            }
            out << "Database created (" << (network ? QStringLiteral("PostgreSQL") : dbFile) << ").\n";
            if (generated) out << "Admin password: " << password << "\n";
        }
    }
    QSqlDatabase::database(conn).close();
    QSqlDatabase::removeDatabase(conn);
    return result;
}
