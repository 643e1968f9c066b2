#pragma once
#include "Workbook.h"

#include <functional>
#include <stdexcept>

// A row of the import that cannot be stored; message() is "第N行：" and the reason.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }
private:
    QString m_message;
};

// The rows' commit went unanswered and the server could not tell afterwards whether it
// stored them: they may be stored, and the file is not to be imported again before the user
// has looked. message() says so.
class ImportMayBeStored : public ImportError {
public:
    using ImportError::ImportError;
};

// Customers from the rows of an import workbook: columns A to L are the name, short name,
// address, telephone, fax, postcode, contact person, bank, account number, tax number,
// e-mail and web address.
namespace CustomerImport {
constexpr int Columns = 12;
// The kind every imported customer gets (dictionary group 2).
constexpr int CustomerKindImported = 14;

// Adds one customer per row from row 2 until the first row whose column A is empty, all
// or nothing, owned by the signed-in account: the rows are gathered apart (a file beside the
// embedded database, a temporary table on a server) and moved in by one short transaction at
// the end, with IDs after the largest then, so other users' saves wait at most for the move.
// `progress` (may be empty) is called with the number of rows taken so far
// every `progressEvery` rows; when it returns false the import stops and nothing is stored
// (ImportCancelled). A value longer than its column throws ImportError naming the sheet row
// and saying that no customer of the file was stored, and nothing is; a lock held too long, a
// lost server or a full disk throws ImportError with the program's own message for it,
// without a row.
// A commit whose answer was lost is settled by looking for the first row on a connection of
// its own: found, the import has succeeded; not found, the lost server's message is thrown;
// not to be told, ImportMayBeStored.
// Once the rows are committed the import has succeeded: the statistics and the clean-up that
// follow are bounded, and their failure is left for a later time, never thrown.
// Returns the number of customers added.
int importRows(const Workbook::Cells& cells, const std::function<bool(int stored)>& progress = {},
               int progressEvery = 200);

// Reads the workbook's active sheet in a child process and imports its rows as they arrive,
// in the same way; `progress` is also called (with the rows taken so far) while the child
// reads. A workbook that cannot be read throws WorkbookError even when a row before the fault
// could not be stored for its content (saying that none was stored when customers came before
// the fault); a store that fails ends the reading at once.
int importWorkbook(const QString& path, const std::function<bool(int stored)>& progress = {},
                   int progressEvery = 200);

// Run as soon as an import's rows are committed, before what follows; tests stop a server or
// take a lock there.
extern std::function<void()> afterCommit;
}
