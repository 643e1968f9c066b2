#pragma once
#include <QString>
#include <functional>

// Housekeeping that could not be done when its command ended (another user held what it
// needs: a VACUUM or ANALYZE of the table, another program's write to the embedded file),
// done as soon as it goes through, out of the user's way: on a connection of its own, made
// from the program's, on a thread of its own that alone uses it.
namespace Db {

// How long put-off work is tried before it is left to the next chance (the server's own
// autovacuum, the next start of the embedded database).
constexpr int PutOffForMs = 10 * 60 * 1000;

// Runs `work` with the name of that connection until it goes through: an attempt that waited
// for another user's lock, or met a lost server, is made again (a lost server after a pause),
// any other failure ends it. `thenOnMain` (may be empty) then runs on the program's thread.
// Work of a `key` that is still waiting is not queued twice.
void putOff(const QString& key, const std::function<void(const QString& connectionName)>& work,
            const std::function<void()>& thenOnMain = {});

// analyzeIfGrown of `table`, put off; the program's connection then reads the new statistics.
void analyzeWhenFree(const QString& table);

// Ends the put-off work at once, whatever it waits for (the program's end; a test's), and
// forgets what is left. A server's statement is cut; on SQLite an attempt ends within its
// short wait for the lock.
void endPutOffWork();

}
