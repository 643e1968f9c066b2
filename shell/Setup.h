#pragma once
#include <QStringList>
#include <optional>

// tkw --setup [--admin-password PASSWORD]: lays out the program's folder (the sample workbook
// Example/ExampleInport.xls and the backup folder databak/, when missing), writes sys.ini
// ([systype] type=0) when it is missing and creates the database named there when it has no tables yet (an existing one
// only gets the tables and indexes it lacks). The Admin password is the one given, stored
// as sign-in reduces it (a password with no letter or digit is refused and nothing is made),
// or a generated one, printed once.
int RunSetup(const QStringList& args);

// tkw --reset-password ACCOUNT [--password PASSWORD]: sets a new password for an account of
// the database named in sys.ini, for when no administrator can sign in any more. Run on the
// machine that holds sys.ini, so only someone who can reach the database already can use it.
// Without a password a new one is generated and printed once.
int RunResetPassword(const QStringList& args);

// What is wrong with the arguments (after the program's name): the first one that is neither
// an option of UsageText nor the value of one, or an option whose value is missing; none
// when all are understood.
std::optional<QString> CommandLineError(const QStringList& args);

// What `tkw --help` prints.
QString UsageText();
