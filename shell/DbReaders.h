#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Statements that only read, run side by side on connections of their own beside the
// program's: PostgreSQL works on them at once, and so do readers of the embedded file in its
// write-ahead log mode. The connections stay open between calls, each on a thread of its own
// that alone uses it, so a call pays neither the opening (tens of milliseconds on a server)
// nor, on the file, a page cache that starts empty. They hold no transaction between
// statements, so each statement sees what was committed before it began.
//
// They follow the program's connection: closed when it is closed for good (removed, as a
// change of database does), and opened again after it was opened again, so none reads a
// database the session has left or holds a connection to a server that was lost.
namespace Db {

// A job reads on the connection whose name it is given. It may run twice: a kept connection
// found lost when the job began is opened again and the job run once more, so a job sets
// its results only at its end.
using ReadJob = std::function<void(const QString& connectionName)>;

// Runs each job on a read connection of its own, all at once, and waits for them all; the
// first failure in the jobs' order is thrown. The program's connection is opened first when
// it was lost or closed, as for any statement.
void readApart(const std::vector<ReadJob>& jobs);

// The names of the read connections open now.
QStringList readConnections();

// The program's connection was opened again: the read connections are opened again too
// before their next job.
void followReopenedConnection(const QString& connectionName);

}
