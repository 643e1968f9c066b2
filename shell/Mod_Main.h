#pragma once
#include <QSqlDatabase>
#include <QString>
#include <functional>

// Program-wide state set at start-up and kept for the whole run.
extern QString AppTitle;      // title of every message box
extern QString WindowTitle;   // base of the main window's caption; empty until the database is open
extern QString HomePageUrl;   // the maker's home page

// The maker's web addresses, kept in one place.
namespace MakerSite {
QString home();
QString help();
QString feedback();
}

// The program's folder: the executable's folder unless TKW_HOME names another.
QString AppPath();
// AppPath() + "/sys.ini".
QString IniPath();
// The sample workbook of the customer import, in the folder Example of the program's folder.
QString SamplePath();
// The backup's suggested folder, databak in the program's folder; the set-up makes it.
QString BackupFolder();

QString ReadIniValue(const QString& section, const QString& key, const QString& file);
bool WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file);

// The database settings of sys.ini: [systype] type=1 is network mode, with [database]
// server, login and pwd; any other number is the embedded file.
struct DatabaseSettings {
    bool network = false;
    QString server, login, pwd;
};
// False when [systype] type is not a number.
bool ReadDatabaseSettings(const QString& iniFile, DatabaseSettings* settings);

// The one connection of the process.
QSqlDatabase Conn();
// Opens Conn as sys.ini says; sets WindowTitle on success.
bool OpenDatabase();

// [database] server: "host", "host:port" (also "host,port"), "[v6 address]" or
// "[v6 address]:port"; a bare IPv6 address has no port. *port is -1 when none is given.
// False for an empty host or a port that is not a number from 1 to 65535.
bool ParseServerAddress(const QString& server, QString* host, int* port);

// Opens a connection under the given name from explicit settings (the set-up, tests, tools).
// networkMode: PostgreSQL database PactDB at server (host or host:port); otherwise the
// file PactDB.db in folder. Returns false with *error set when it cannot be opened.
// forSetup: the file may be created and the tables need not exist yet.
bool OpenConnection(const QString& connectionName, bool networkMode, const QString& folder,
                    const QString& server, const QString& login, const QString& pwd, QString* error = nullptr,
                    bool forSetup = false);

// Title, login window, database; false (after the message) when the database cannot be opened.
bool StartUp();
// The process entry.
int Main(int argc, char** argv);

// Ends the program at once: every window goes without its close handlers. Tests replace
// the ending with a hook that records it.
void EndProgram(int code = 0);
void SetEndProgramHook(std::function<void(int)> hook);
