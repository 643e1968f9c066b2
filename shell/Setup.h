#pragma once
#include <QStringList>

// tkw --setup [--admin-password PASSWORD]: writes sys.ini ([systype] type=0) when it is
// missing and creates the database named there when it has no tables yet. The Admin
// password is the one given or a generated one, printed once.
int RunSetup(const QStringList& args);
