#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <map>
#include <memory>
#include <stdexcept>

namespace Db {
// Why a statement failed, as far as the user is concerned (see DbFailure.h).
enum class Failure { Other, ConnectionLost, Timeout, ReadOnly, DiskFull, Busy };
}

// A failed statement. Thrown by every helper here; the application's event filter turns
// an uncaught one into a message box, so a database error ends the command, not the program.
// message() is the text for the user. outcomeUnknown(): a commit whose answer was lost, so
// the server may have stored the change or not.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, Db::Failure failure = Db::Failure::Other, bool outcomeUnknown = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_failure(failure), m_outcomeUnknown(outcomeUnknown) {}
    QString message() const { return m_message; }
    Db::Failure failure() const { return m_failure; }
    bool outcomeUnknown() const { return m_outcomeUnknown; }
private:
    QString m_message;
    Db::Failure m_failure;
    bool m_outcomeUnknown;
};

// The few places where SQLite and PostgreSQL differ. Nothing else branches on the backend.
class SqlDialect {
public:
    enum Kind { SQLite, Postgres };
    explicit SqlDialect(Kind k = SQLite) : m_kind(k) {}
    static SqlDialect of(const QSqlDatabase& db);
    Kind kind() const { return m_kind; }
    bool isPostgres() const { return m_kind == Postgres; }

    // "col = ?" without regard to case.
    QString equalsNoCase(const QString& column) const;
    // "col LIKE ?" without regard to case; % and _ are wildcards, a backslash is a plain character.
    QString likeNoCase(const QString& column) const;
    // " LIMIT n OFFSET m" (appended to a select).
    QString limit(int count, int offset = 0) const;
    // An expression that adds a whole number of days (an SQL expression) to a date column.
    QString addDays(const QString& dateExpr, const QString& daysExpr) const;
    // Column type in DDL for a type name of data/schema.json.
    QString columnType(const QString& type, int size) const;
    // Value as it is bound: booleans as 1 or 0 and dates with a time as their wall-clock
    // text on both; dates go as ISO text into SQLite; text without NUL characters.
    QVariant bindable(const QVariant& v) const;
    // A select whose first column lists the names of the database's indexes.
    QString indexNamesQuery() const;
    // Starts a transaction that will write. SQLite: as a writer at once, so a second program
    // waits for the lock instead of failing when its reading transaction turns to writing.
    QString beginWrite() const;
    // Appended to a select inside a transaction, to hold the rows it finds until the end:
    // against their deletion (forKeyShare; other key-sharers and plain updates go on), or
    // against every other lock (forUpdate). SQLite needs neither: a writing transaction
    // there shuts out every other writer.
    QString forKeyShare() const;
    QString forUpdate() const;
    // A statement that shuts out other writers of one table until the transaction ends,
    // while readers go on; empty on SQLite, whose writing transaction already does.
    QString lockAgainstWriters(const QString& table) const;

private:
    Kind m_kind;
};

// A condition kept between calls: clause text with '?' placeholders plus its bound values.
struct SqlFilter {
    QString clause;
    QVariantList values;

    SqlFilter() = default;
    SqlFilter(const QString& c, const QVariantList& v = {}) : clause(c), values(v) {}
    bool isEmpty() const { return clause.trimmed().isEmpty(); }
    // this AND other (either side may be empty).
    SqlFilter operator&&(const SqlFilter& other) const;
    bool operator==(const SqlFilter& o) const { return clause == o.clause && values == o.values; }
    // "col IN (?, ?, ...)" for a list of values; an empty list gives a condition that is never true.
    static SqlFilter in(const QString& column, const QVariantList& list);
    static SqlFilter in(const QString& column, const QStringList& list);
};

namespace Db {

// The default connection (Conn) unless another connection name is given.
QSqlDatabase connection(const QString& name = QString());
// While it lives, `db` (named `name`) is the calling thread's own: found by its name without a
// look into Qt's list of connections, which a thread must not wait on while another changes it
// (see DbReaders.cpp), for a thread that works at any time, out of step with the others.
class ThreadConnection {
public:
    ThreadConnection(const QString& name, const QSqlDatabase& db);
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;
};
// Opens a connection named `name` with the settings of connection `from` (the program's
// unless named), for the calling thread: a connection serves only the thread that opened
// it. Throws DbError with the user's message; the caller removes the connection.
QSqlDatabase openClone(const QString& name, const QString& from = QString());

// Runs a statement with bound values; throws DbError on failure.
QSqlQuery exec(const QString& sql, const QVariantList& values = {}, const QString& connectionName = QString());
// First column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QString& sql, const QVariantList& values = {}, const QString& connectionName = QString());
bool hasRow(const QString& sql, const QVariantList& values = {}, const QString& connectionName = QString());

// Typed column values to bind: an invalid date or time gives a Null of its type; money is
// decimal text rounded to 4 places (an empty text or a non-number gives 0); a flag is 1 or 0.
// A date column takes only a date: a date and time given to dateValue loses its time of day,
// so equality and ranges on the column find the same rows on both backends. A date-time
// keeps whole seconds.
QVariant dateValue(const QDate& d);
QVariant dateValue(const QDateTime& dt);
QVariant dateTimeValue(const QDateTime& dt);
QVariant moneyValue(double v);
QVariant moneyValue(const QString& text);
// Money read back as the column holds it: PostgreSQL then hands NUMERIC values over as
// exact decimal text instead of a double (its driver converts each value as it is read);
// Fmt::money shows either form. Call it on a query before reading its rows.
void exactNumbers(QSqlQuery& q);
QVariant flagValue(bool on);

// A table name from the schema, checked so it can be put into SQL text; throws on anything else.
QString checkedTable(const QString& table);
// A column name, alone or after its table ("T_pact.Pact_Name"): letters, digits and underscore
// only; throws on anything else.
QString checkedColumn(const QString& column);

// The "largest + 1" ID of a table; 1 for an empty table.
int nextID(const QString& table, const QString& connectionName = QString());
// Inserts one row with a new "largest + 1" ID. When another client took that ID first,
// the insert is retried with the next one, so no ID is handed out twice and no insert is lost.
int insertWithNewID(const QString& table, const QStringList& columns, const QVariantList& values,
                    const QString& connectionName = QString());

// Rows as JSON for json_populate_recordset on PostgreSQL, whose driver would otherwise write
// every value of a many-row statement into its text for the server to parse again.
// The keys of the columns, as the function matches them.
QStringList jsonKeys(const QStringList& columns);
// One row appended to the batch `[...]` being written: the first key takes `number`, the
// others `values` in order (numbers as numbers, Null as null, anything else as text).
void appendJsonRow(QString& batch, const QStringList& keys, qint64 number, const QVariantList& values, const SqlDialect& d);

// A statement prepared once and run any number of times. On PostgreSQL preparing it, each run
// (its rows read whole) and letting it go are round trips to the server: each is under the
// answer watch, so a server that stops answering ends any of them within its bound.
class Statement {
public:
    // Prepares `sql`; throws DbError.
    explicit Statement(const QString& sql, const QString& connectionName = QString());
    ~Statement();
    void bindValue(int position, const QVariant& value) { m_query->bindValue(position, value); }
    // Runs it with the values bound; throws DbError.
    QSqlQuery& exec();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

private:
    QString m_conn;
    std::unique_ptr<QSqlQuery> m_query;
};

// Many rows of one table with new "largest + 1" IDs, inside the caller's transaction: one
// prepared statement stores a batch of rows, and the next ID is kept here instead of asked
// for per row. The primary key still decides: a row whose ID another client took meanwhile
// is not inserted (ON CONFLICT DO NOTHING) and is stored again with a fresh ID, so no ID is
// handed out twice and no row is lost.
class NewIdInserter {
public:
    static constexpr int Batch = 100;
    NewIdInserter(const QString& table, const QStringList& columns, const QString& connectionName = QString());
    // Queues a row (values in the order of the columns); a full batch is stored at once.
    void add(const QVariantList& values);
    // Stores what is queued. Throws DbError; failedRow() is then the failing row's number
    // in the order of add() (0 first), or -1 when no single row failed.
    void flush();
    int stored() const { return m_stored; }
    // Rows stored together: more on PostgreSQL, where a batch is one value.
    int batch() const { return m_jsonKeys.isEmpty() ? Batch : 5 * Batch; }
    int failedRow() const { return m_failedRow; }

private:
    Statement& statement(int rows);
    QString m_table, m_conn, m_columns, m_rowMarks;
    QStringList m_jsonKeys;   // "id": and each column's key, on PostgreSQL
    int m_width = 0;
    int m_nextId = 0;
    int m_stored = 0;
    int m_failedRow = -1;
    QList<QVariantList> m_queued;
    std::map<int, std::unique_ptr<Statement>> m_statements;   // by the rows they store
};

// Statements that belong together. Rolls back unless commit() was called. Scopes nest on one
// connection: an inner scope that ends without commit() dooms the whole transaction, whose
// outer commit() then rolls everything back and throws. A commit a server took but never
// answered (the answer limit ran out, the connection broke) throws an error whose
// outcomeUnknown() is true: its message says the change may have been stored.
class Transaction {
public:
    explicit Transaction(const QString& connectionName = QString());
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
private:
    QString m_conn;
    bool m_done = false;
};
bool inTransaction(const QString& connectionName = QString());

// Schema and delivered rows from data/schema.json and data/seed.json.
QStringList tableNames();
// True when the database holds the table (names compare without regard to case).
bool hasTable(const QString& table, const QString& connectionName = QString());
// Creates every table and fills the delivered rows. adminPassword is reduced as sign-in
// reduces what is typed and hashed before it is stored; one with nothing left is refused.
void createSchema(const QString& adminPassword, const QString& connectionName = QString());
// Drops every table of the schema that exists (tests and re-initialisation).
void dropSchema(const QString& connectionName = QString());
// Brings a database made by an earlier version up to the schema: creates the tables and the
// indexes it lacks (no delivered rows). Run by set-up and whenever the database is opened.
void upgradeSchema(const QString& connectionName = QString());
// The names of the indexes the schema declares.
QStringList indexNames();

// Planner statistics of the named tables (every table when none is named), on either backend.
void analyze(const QStringList& tables = {}, const QString& connectionName = QString());
// Statistics of one table made again only when it grew well past the rows its statistics
// were made from (or has none): a plan changes with the table's order of size, and on a
// large table ANALYZE costs more than the rows it follows. True when they were made.
bool analyzeIfGrown(const QString& table, const QString& connectionName = QString());
// On opening the embedded database: statistics made when there are none yet, and for tables
// that grew well past what the statistics hold (rows added outside the program's import).
// PostgreSQL keeps its own.
void refreshStatistics(const QString& connectionName = QString());
// The embedded database's statistics that another connection made, read by this one (SQLite
// reads them with the schema only); a server's are its own. Bounded as housekeeping is.
void reloadStatistics(const QString& connectionName = QString());
// On closing the embedded database: lets SQLite refresh what the session's queries showed stale.
void optimizeOnClose(const QString& connectionName = QString());

}
