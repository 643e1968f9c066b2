// Makes a program folder with sys.ini and a database full of generated business data.
//   bench_gen --home DIR [--pg host:port --user U --password P] [--replace]
//             [--users N --customers N --contracts N --sub N --attachments N --contacts N --seed S]
//             [--admin-password P] [--user-password P]
#include "BenchUtil.h"
#include "DataGen.h"
#include "Db.h"
#include "Mod_Main.h"
#include "Passwords.h"
#include "Setup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

// Exit codes: 2 for a missing or bad option, 1 when the folder, the connection, the set-up or the
// data fails, or when tables already exist without --replace, and 0 once the data is generated and
// the row counts are printed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Creates a TKW program folder and database with generated business data."));
    p.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Program folder to create."), QStringLiteral("DIR"));
    const Bench::ServerOptions serverOpts;
    const QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("Replace a database that already exists."));
    const QCommandLineOption adminPw(QStringLiteral("admin-password"), QStringLiteral("Password of Admin."), QStringLiteral("P"));
    const QCommandLineOption userPw(QStringLiteral("user-password"), QStringLiteral("Password of every generated user."), QStringLiteral("P"));
    // Each count option is paired with its default, and the order of this list fixes the index
    // into `value` used below: 0 users, 1 customers, 2 contracts, 3 sub, 4 attachments, 5
    // contacts, 6 seed.
    struct Count { QCommandLineOption opt; int def; };
    const QList<Count> counts = {
        {{QStringLiteral("users"), QStringLiteral("Users."), QStringLiteral("N")}, 50},
        {{QStringLiteral("customers"), QStringLiteral("Customers."), QStringLiteral("N")}, 20000},
        {{QStringLiteral("contracts"), QStringLiteral("Contracts."), QStringLiteral("N")}, 20000},
        {{QStringLiteral("sub"), QStringLiteral("Sub-records of each kind per contract."), QStringLiteral("N")}, 2},
        {{QStringLiteral("attachments"), QStringLiteral("Attachments per contract."), QStringLiteral("N")}, 1},
        {{QStringLiteral("contacts"), QStringLiteral("Contact records."), QStringLiteral("N")}, 20000},
        {{QStringLiteral("seed"), QStringLiteral("Seed of the generator."), QStringLiteral("S")}, 1}};
    p.addOption(home);
    p.addOptions(serverOpts.list());
    p.addOptions({replace, adminPw, userPw});
    for (const Count& c : counts) p.addOption(c.opt);
    p.process(app);

    if (!p.isSet(home)) {
        err << "--home DIR is required\n";
        return 2;
    }
    // One slot per entry of `counts`, so a new count option needs this array to grow with it.
    int value[7];
    for (int i = 0; i < counts.size(); ++i) {
        bool ok = true;
        // An unset option takes its default; a set one must parse as an int, e.g. "--users abc"
        // clears ok and "--users -3" is negative, and both end with exit code 2.
        value[i] = p.isSet(counts[i].opt) ? p.value(counts[i].opt).toInt(&ok) : counts[i].def;
        if (!ok || value[i] < 0) {
            err << "--" << counts[i].opt.names().first() << " needs a whole number\n";
            return 2;
        }
    }
    GenPlan plan;
    plan.users = value[0];
    plan.customers = value[1];
    plan.contracts = value[2];
    plan.subRecordsPerContract = value[3];
    plan.attachmentsPerContract = value[4];
    plan.contactRecords = value[5];
    plan.seed = quint64(value[6]);

    const Bench::Server server = serverOpts.read(p);
    const QString dir = QDir(p.value(home)).absolutePath();
    if (!QDir().mkpath(dir)) {
        err << "cannot create " << dir << "\n";
        return 1;
    }
    // From here on, TKW_HOME names the new folder for the rest of the process, including the
    // IniPath() call and the set-up run that follow.
    qputenv("TKW_HOME", dir.toUtf8());
    server.writeIni(IniPath());

    const QString conn = QStringLiteral("bench-gen");
    if (!server.open(conn, dir)) return 1;
    int rc = 0;
    try {
        // A T_User table marks a database that was already made; with --replace the whole schema
        // is dropped so set-up starts from nothing.
        if (Db::hasTable(QStringLiteral("T_User"), conn)) {
            if (!p.isSet(replace)) {
                err << "the database already holds tables; --replace drops them\n";
                return 1;
            }
            Db::dropSchema(conn);
        }
        // The generator's connection stays closed while the program's own set-up runs and is
        // opened again before Generate.
        Bench::closeConnection(conn);

        // The program's own set-up makes the schema and Admin (given, from the environment, or printed).
        QElapsedTimer t;
        t.start();
        QStringList setupArgs;
        if (p.isSet(adminPw)) setupArgs << QStringLiteral("--admin-password") << p.value(adminPw);
        out.flush();
        if (RunSetup(setupArgs) != 0) return 1;
        // restart() returns the time so far and starts again, so schemaMs covers only the set-up,
        // and the second restart after reopening keeps the reconnect out of genMs.
        const qint64 schemaMs = t.restart();

        plan.password = p.value(userPw);
        // With no --user-password, every generated user gets the first 12 characters of a new
        // login token, printed below since it is known nowhere else.
        const bool userGenerated = plan.password.isEmpty();
        if (userGenerated) plan.password = NewLoginToken().left(12);
        if (!server.open(conn, dir)) return 1;
        t.restart();
        Generate(plan, conn);
        const qint64 genMs = t.elapsed();

        out << "Program folder: " << dir << "\n";
        if (userGenerated) out << "Password of the generated users: " << plan.password << "\n";
        out << "Rows:\n";
        for (const auto& [table, n] : TableCounts(conn)) out << "  " << table << ": " << n << "\n";
        out << "Schema and delivered rows: " << schemaMs << " ms\n"
            << "Generated data: " << genMs << " ms (seed " << plan.seed << ")\n";
    } catch (const DbError& e) {
        err << "failed: " << e.message() << "\n";
        rc = 1;
    }
    Bench::closeConnection(conn);
    return rc;
}
