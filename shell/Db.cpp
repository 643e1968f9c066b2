/*
 * Runs all database work on SQLite or PostgreSQL through Qt SQL. SqlDialect turns the two
 * backends' differences into SQL text and bound values, and SqlFilter composes WHERE clauses whose
 * values follow the order of their ? marks. Statements run through exec, Statement and firstRow,
 * which build their errors through failure() under an AnswerWatch; exec also reopens a lost
 * connection first. Transaction scopes nest through a per-thread depth for each connection: only
 * the outermost begins and ends the real transaction, and an inner scope left uncommitted makes
 * the outer commit roll back.
 */
#include "Db.h"
#include "DbFailure.h"
#include "Fmt.h"
#include "Passwords.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <optional>

// The schema lives in a resource of the static core library, which nothing else references.
static void initDataResources()
{
    // The function-local static runs Q_INIT_RESOURCE once per process, on the first schema read;
    // C++ guarantees a single initialisation even across threads.
    static const bool done = [] { Q_INIT_RESOURCE(data); return true; }();
    Q_UNUSED(done);
}

SqlDialect SqlDialect::of(const QSqlDatabase& db)
{
    return SqlDialect(db.driverName() == QLatin1String("QPSQL") ? Postgres : SQLite);
}

QString SqlDialect::equalsNoCase(const QString& column) const
{
    // Both sides go through lower(), so 'smith' matches 'Smith'. The value is bound to the ? mark.
    return QStringLiteral("lower(%1) = lower(?)").arg(column);
}

QString SqlDialect::likeNoCase(const QString& column) const
{
    // SQLite's LIKE ignores the case of ASCII letters already; lower() covers the rest.
    // PostgreSQL would read a backslash as its escape character; SQLite has none.
    return m_kind == Postgres ? QStringLiteral("%1 ILIKE ? ESCAPE ''").arg(column)
                              : QStringLiteral("lower(%1) LIKE lower(?)").arg(column);
}

// The numbers are written into the text rather than bound. limit(20, 40) gives " LIMIT 20 OFFSET
// 40", with a leading space so it can be appended.
QString SqlDialect::limit(int count, int offset) const
{
    return QStringLiteral(" LIMIT %1 OFFSET %2").arg(count).arg(offset);
}

QString SqlDialect::addDays(const QString& dateExpr, const QString& daysExpr) const
{
    // Both backends: a Null day count gives Null, a fraction is cut towards zero.
    if (m_kind == Postgres)
        return QStringLiteral("(CAST(%1 AS date) + CAST(trunc(CAST(%2 AS numeric)) AS integer))").arg(dateExpr, daysExpr);
    // A day count of 2.7 gives date(x, '2 days'), and -2.7 gives '-2 days', because CAST truncates
    // towards zero.
    return QStringLiteral("date(%1, CAST(%2 AS INTEGER) || ' days')").arg(dateExpr, daysExpr);
}

// Maps the schema's type names. Text of size 50 is VARCHAR(50) on PostgreSQL and TEXT on SQLite,
// and it is TEXT on both without a size. bool is stored as INTEGER, matching the 1 or 0 that
// bindable sends. An unknown type throws, which ends createTable and the transaction around it.
QString SqlDialect::columnType(const QString& type, int size) const
{
    const bool pg = m_kind == Postgres;
    if (type == QLatin1String("int") || type == QLatin1String("bool")) return QStringLiteral("INTEGER");
    if (type == QLatin1String("text"))
        return pg ? (size > 0 ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("TEXT")) : QStringLiteral("TEXT");
    if (type == QLatin1String("memo")) return QStringLiteral("TEXT");
    if (type == QLatin1String("money")) return pg ? QStringLiteral("NUMERIC(19,4)") : QStringLiteral("NUMERIC");
    if (type == QLatin1String("float")) return pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    if (type == QLatin1String("date")) return pg ? QStringLiteral("DATE") : QStringLiteral("TEXT");
    if (type == QLatin1String("datetime")) return pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("TEXT");
    if (type == QLatin1String("blob")) return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    throw DbError(QStringLiteral("unknown column type %1").arg(type));
}

QVariant SqlDialect::bindable(const QVariant& v) const
{
    // A null is returned first and unchanged, so typed nulls such as dateValue's invalid date stay
    // NULL instead of being formatted.
    if (v.isNull()) return v;
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    // A pasted NUL character: PostgreSQL refuses it in text, SQLite would keep it. Dropped on both.
    if (v.typeId() == QMetaType::QString && v.toString().contains(QChar(0))) return QString(v.toString()).remove(QChar(0));
    // A date and time goes as the wall-clock text on both backends: the PostgreSQL driver
    // would turn it into UTC, and a timestamp column would keep the shifted time.
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // PostgreSQL takes dates as they are. SQLite has no date type, so a date goes as yyyy-MM-dd
    // text, matching the TEXT column columnType gives it.
    if (m_kind == Postgres) return v;
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
    return v;
}

QString SqlDialect::indexNamesQuery() const
{
    // These are the existing index names that createMissingIndexes reads; on PostgreSQL only those
    // of the current schema are listed.
    if (m_kind == Postgres) return QStringLiteral("select indexname from pg_indexes where schemaname = current_schema()");
    return QStringLiteral("select name from sqlite_master where type = 'index'");
}

QString SqlDialect::beginWrite() const
{
    // BEGIN IMMEDIATE takes SQLite's write lock at the start, so a second writer waits or fails at
    // BEGIN rather than partway through its changes.
    return m_kind == Postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
}

// Row locks exist only on PostgreSQL. On SQLite the lock taken by BEGIN IMMEDIATE already covers
// the whole database, so the clause is empty.
QString SqlDialect::forKeyShare() const { return m_kind == Postgres ? QStringLiteral(" FOR KEY SHARE") : QString(); }

QString SqlDialect::forUpdate() const { return m_kind == Postgres ? QStringLiteral(" FOR UPDATE") : QString(); }

QString SqlDialect::lockAgainstWriters(const QString& table) const
{
    // The table name is checked against the schema because it is written into the statement.
    // SQLite gets an empty string.
    return m_kind == Postgres ? QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(Db::checkedTable(table)) : QString();
}

SqlFilter SqlFilter::operator&&(const SqlFilter& other) const
{
    // An empty side yields the other unchanged. Otherwise both clauses are parenthesised so an OR
    // inside either keeps its meaning, and the values are joined in the order of their marks.
    if (isEmpty()) return other;
    if (other.isEmpty()) return *this;
    return SqlFilter(QStringLiteral("(%1) AND (%2)").arg(clause, other.clause), values + other.values);
}

SqlFilter SqlFilter::in(const QString& column, const QVariantList& list)
{
    // IN () is not valid SQL, so an empty list becomes 1=0, which matches no row. Three values
    // give column IN (?, ?, ?).
    if (list.isEmpty()) return SqlFilter(QStringLiteral("1=0"));
    QStringList marks;
    for (int i = 0; i < list.size(); ++i) marks << QStringLiteral("?");
    return SqlFilter(QStringLiteral("%1 IN (%2)").arg(column, marks.join(QLatin1String(", "))), list);
}

SqlFilter SqlFilter::in(const QString& column, const QStringList& list)
{
    QVariantList v;
    for (const QString& s : list) v << s;
    return in(column, v);
}

namespace {

// One column of schema.json. A size of 0 means no size was given, and pk adds PRIMARY KEY.
struct ColumnDef { QString name, type; int size = 0; bool pk = false; };
struct TableDef { QString name; QList<ColumnDef> columns; };
// An index; with lower set, each column is indexed as lower(column), for comparisons without case;
// a column written "lower(Column)" is indexed so on its own.
struct IndexDef { QString name, table; QStringList columns; bool lower = false; };

QJsonObject loadJson(const QString& path)
{
    initDataResources();
    QFile f(path);
    // An unreadable resource or malformed JSON throws DbError naming the path. A document whose
    // top level is not an object gives an empty object.
    if (!f.open(QIODevice::ReadOnly)) throw DbError(QStringLiteral("cannot read %1").arg(path));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (doc.isNull()) throw DbError(QStringLiteral("%1: %2").arg(path, err.errorString()));
    return doc.object();
}

const QList<TableDef>& schema()
{
    // Parsed once, on first use. If loadJson throws, the static stays uninitialised and the next
    // call tries again.
    static const QList<TableDef> tables = [] {
        QList<TableDef> out;
        const QJsonArray arr = loadJson(QStringLiteral(":/data/schema.json")).value(QLatin1String("tables")).toArray();
        for (const QJsonValue& tv : arr) {
            const QJsonObject t = tv.toObject();
            TableDef td;
            td.name = t.value(QLatin1String("name")).toString();
            for (const QJsonValue& cv : t.value(QLatin1String("columns")).toArray()) {
                const QJsonObject c = cv.toObject();
                td.columns.append({c.value(QLatin1String("name")).toString(), c.value(QLatin1String("type")).toString(),
                                   c.value(QLatin1String("size")).toInt(), c.value(QLatin1String("pk")).toBool()});
            }
            out.append(td);
        }
        return out;
    }();
    return tables;
}

const QList<IndexDef>& schemaIndexes()
{
    static const QList<IndexDef> indexes = [] {
        QList<IndexDef> out;
        const QJsonArray arr = loadJson(QStringLiteral(":/data/schema.json")).value(QLatin1String("indexes")).toArray();
        for (const QJsonValue& iv : arr) {
            const QJsonObject i = iv.toObject();
            IndexDef d;
            d.name = i.value(QLatin1String("name")).toString();
            d.table = i.value(QLatin1String("table")).toString();
            for (const QJsonValue& c : i.value(QLatin1String("columns")).toArray()) d.columns << c.toString();
            d.lower = i.value(QLatin1String("lower")).toBool();
            out.append(d);
        }
        return out;
    }();
    return indexes;
}

const TableDef* findTable(const QString& name)
{
    // Names match ignoring case. The pointer points into the static list and stays valid for the
    // whole run.
    for (const TableDef& t : schema())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// Per thread: a connection is used only by the thread that made it.
QHash<QString, int>& transactionDepth()
{
    thread_local QHash<QString, int> depth;
    return depth;
}

// Connections whose open transaction lost an inner scope that ended without commit().
QSet<QString>& abandonedTransactions()
{
    // The mark is cleared when an outermost scope begins a transaction or ends one.
    thread_local QSet<QString> conns;
    return conns;
}

void createTable(const TableDef& t, const QString& connectionName)
{
    const SqlDialect d = SqlDialect::of(Db::connection(connectionName));
    QStringList cols;
    // Columns keep the schema's order; a column {ID, int, pk} becomes "ID INTEGER PRIMARY KEY".
    for (const ColumnDef& c : t.columns) {
        QString def = c.name + QLatin1Char(' ') + d.columnType(c.type, c.size);
        if (c.pk) def += QStringLiteral(" PRIMARY KEY");
        cols << def;
    }
    Db::exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QLatin1String(", "))), {}, connectionName);
}

// Creates the declared indexes the database lacks; returns the tables that got one.
QStringList createMissingIndexes(const QString& connectionName)
{
    const SqlDialect d = SqlDialect::of(Db::connection(connectionName));
    QStringList existing;
    QSqlQuery q = Db::exec(d.indexNamesQuery(), {}, connectionName);
    while (q.next()) existing << q.value(0).toString();
    QStringList tables;
    for (const IndexDef& i : schemaIndexes()) {
        // Compared ignoring case, because PostgreSQL reports unquoted names in lower case.
        if (existing.contains(i.name, Qt::CaseInsensitive)) continue;
        // Each table is listed once, in the order its first missing index is met, so that
        // upgradeSchema can analyse it.
        if (!tables.contains(i.table)) tables << i.table;
        QStringList cols;
        for (const QString& c : i.columns) {
            // "lower(Column)" indexes that one column without regard to case.
            const bool lowerOne = c.startsWith(QLatin1String("lower(")) && c.endsWith(QLatin1Char(')'));
            // For "lower(Email)", mid(6, 12 − 7) takes the five characters "Email", which must
            // still pass checkedColumn. With the index's lower flag, every column becomes
            // lower(column) instead.
            const QString column = Db::checkedColumn(lowerOne ? c.mid(6, c.size() - 7) : c);
            cols << (i.lower || lowerOne ? QStringLiteral("lower(%1)").arg(column) : column);
        }
        Db::exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                     .arg(Db::checkedColumn(i.name), Db::checkedTable(i.table), cols.join(QLatin1String(", "))),
                 {}, connectionName);
    }
    return tables;
}

}

namespace {

// The one connection a thread has handed in through ThreadConnection, together with the registry
// key it answers for.
struct HeldConnection {
    QString key;
    QSqlDatabase db;
};

std::optional<HeldConnection>& heldConnection()
{
    thread_local std::optional<HeldConnection> held;
    return held;
}

}

Db::ThreadConnection::ThreadConnection(const QString& name, const QSqlDatabase& db)
{
    // While this object lives, connection(name) on this thread returns db instead of the
    // registry's connection of that name. The destructor empties the slot.
    heldConnection() = HeldConnection{connectionKey(name), db};
}

Db::ThreadConnection::~ThreadConnection() { heldConnection().reset(); }

QSqlDatabase Db::connection(const QString& name)
{
    // The held connection is used only when its key matches; every other name goes to Qt's
    // registry.
    if (const std::optional<HeldConnection>& held = heldConnection(); held && held->key == connectionKey(name)) return held->db;
    // Never opened here: a lost connection is opened again once, by the next command
    // (reconnectIfLost), not by every look at it.
    return QSqlDatabase::database(connectionKey(name), false);
}

QSqlDatabase Db::openClone(const QString& name, const QString& from)
{
    // The clone gets its own registry name. If it cannot be opened, the driver error is classified
    // and thrown with its message.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(connectionKey(from), name);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        qWarning("database not opened: %s", qPrintable(error.text()));
        const Failure f = classify(error, SqlDialect::of(db).kind());
        throw DbError(failureMessage(f), f);
    }
    return db;
}

QSqlQuery Db::exec(const QString& sql, const QVariantList& values, const QString& connectionName)
{
    reconnectIfLost(connectionName);
    QSqlDatabase db = connection(connectionName);
    const SqlDialect d = SqlDialect::of(db);
    QSqlQuery q(db);
    // Forward-only, because callers read each answer once from front to back, which lets the
    // driver avoid keeping rows.
    q.setForwardOnly(true);
    const AnswerWatch watch(db);
    // Without values nothing is bound; PostgreSQL cannot prepare DDL anyway.
    if (values.isEmpty()) {
        if (!q.exec(sql)) throw failure(q.lastError(), connectionName, &watch);
        return q;
    }
    if (!q.prepare(sql)) throw failure(q.lastError(), connectionName, &watch);
    // Each value goes through bindable first, in the order of the ? marks.
    for (const QVariant& v : values) q.addBindValue(d.bindable(v));
    if (!q.exec()) throw failure(q.lastError(), connectionName, &watch);
    return q;
}

namespace {

// The first row of a statement's answer. Reading it, the rest of the answer and letting go of
// the prepared statement are round trips on PostgreSQL too, so they are watched as well.
template <class Read>
auto firstRow(const QString& sql, const QVariantList& values, const QString& connectionName, Read read)
{
    std::optional<QSqlQuery> q(Db::exec(sql, values, connectionName));
    const Db::AnswerWatch watch(Db::connection(connectionName));
    const auto result = read(*q);
    // The query is destroyed here while watch still lives. Left to scope exit it would outlive
    // watch, since locals are destroyed in reverse order of declaration.
    q.reset();
    return result;
}

}

QVariant Db::scalar(const QString& sql, const QVariantList& values, const QString& connectionName)
{
    // No row gives an invalid QVariant, and an SQL NULL gives a null one. isNull() is true for
    // both, and nextID relies on that.
    return firstRow(sql, values, connectionName, [](QSqlQuery& q) { return q.next() ? q.value(0) : QVariant(); });
}

bool Db::hasRow(const QString& sql, const QVariantList& values, const QString& connectionName)
{
    return firstRow(sql, values, connectionName, [](QSqlQuery& q) { return q.next(); });
}

// Prepares once for repeated use: the caller binds values and calls exec as often as needed.
// Unlike Db::exec, it does not reopen a lost connection.
Db::Statement::Statement(const QString& sql, const QString& connectionName)
    : m_conn(connectionName), m_query(std::make_unique<QSqlQuery>(connection(connectionName)))
{
    const AnswerWatch watch(connection(m_conn));
    if (m_query->prepare(sql)) return;
    const DbError error = failure(m_query->lastError(), m_conn, &watch);
    // The error is taken before the query is dropped. The query is dropped here because a
    // constructor that throws never runs the destructor, whose watch would otherwise cover the
    // release.
    m_query.reset();
    throw error;
}

Db::Statement::~Statement()
{
    const AnswerWatch watch(connection(m_conn));
    m_query.reset();
}

QSqlQuery& Db::Statement::exec()
{
    const AnswerWatch watch(connection(m_conn));
    if (!m_query->exec()) throw failure(m_query->lastError(), m_conn, &watch);
    return *m_query;
}

QString Db::checkedTable(const QString& table)
{
    const TableDef* t = findTable(table);
    if (!t) throw DbError(QStringLiteral("没有数据表 %1").arg(table));
    // Once the schema knows the name under any case, it is returned as given; only such names are
    // written into SQL text.
    return table;
}

QString Db::checkedColumn(const QString& column)
{
    static const QRegularExpression re(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*\\.)?[A-Za-z_][A-Za-z0-9_]*$"));
    // "Name" and "c.Name" pass, while "lower(Name)" or "Name; x" throw, which is why
    // createMissingIndexes strips lower( first.
    if (!re.match(column).hasMatch()) throw DbError(QStringLiteral("无效的字段名 %1").arg(column));
    return column;
}

int Db::nextID(const QString& table, const QString& connectionName)
{
    // Takes MAX(id) + 1: 41 gives 42, and an empty table (NULL) gives 1. Two writers can read the
    // same value, so insertWithNewID and NewIdInserter retry.
    const QVariant maxId = scalar(QStringLiteral("SELECT MAX(id) AS mmid FROM %1").arg(checkedTable(table)), {}, connectionName);
    return maxId.isNull() ? 1 : maxId.toInt() + 1;
}

int Db::insertWithNewID(const QString& table, const QStringList& columns, const QVariantList& values,
                        const QString& connectionName)
{
    checkedTable(table);
    QStringList cols{QStringLiteral("ID")};
    QStringList marks{QStringLiteral("?")};
    for (const QString& c : columns) { cols << checkedColumn(c); marks << QStringLiteral("?"); }
    // A clash on the ID inserts nothing instead of failing, so an enclosing transaction
    // stays usable and the next ID can be tried.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (ID) DO NOTHING")
                            .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    // Makes up to 51 tries. When another writer took the ID, no row is affected, so the loop waits
    // 1, 2, 3, 4, 5, 1, … milliseconds and reads MAX(id) again; the 51st miss throws.
    for (int attempt = 0;; ++attempt) {
        const int id = nextID(table, connectionName);
        if (exec(sql, QVariantList{id} + values, connectionName).numRowsAffected() == 1) return id;
        if (attempt >= 50) throw DbError(QStringLiteral("无法为 %1 取得新的编号").arg(table));
        QThread::usleep(1000 * (attempt % 5 + 1));
    }
}

// Queues rows with add and inserts them in batches under consecutive IDs, one statement per batch.
// Rows short of a full batch stay queued until flush is called.
Db::NewIdInserter::NewIdInserter(const QString& table, const QStringList& columns, const QString& connectionName)
    : m_table(checkedTable(table)), m_conn(connectionName), m_width(int(columns.size()) + 1)
{
    QStringList cols{QStringLiteral("ID")};
    for (const QString& c : columns) cols << checkedColumn(c);
    m_columns = cols.join(QLatin1Char(','));
    m_rowMarks = QStringLiteral("(%1)").arg(QStringList(m_width, QStringLiteral("?")).join(QLatin1Char(',')));
    // PostgreSQL takes a batch as one JSON value.
    if (SqlDialect::of(connection(m_conn)).isPostgres()) m_jsonKeys = jsonKeys(cols);
}

namespace {

void appendJson(QString& out, const QVariant& v)
{
    // Writes one value as JSON: null, whole numbers bare, and finite doubles with 17 significant
    // digits so they read back unchanged. NaN, infinities and everything else become strings.
    switch (v.isNull() ? QMetaType::UnknownType : QMetaType::Type(v.typeId())) {
    case QMetaType::UnknownType: out += QLatin1String("null"); return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: out += v.toString(); return;
    case QMetaType::Double:
        if (std::isfinite(v.toDouble())) {
            out += QString::number(v.toDouble(), 'g', 17);
            return;
        }
        break;
    default: break;
    }
    const QString text = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '"' || u == '\\') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (u < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += QLatin1Char('"');
}

} // namespace

// Keys are lower-cased because json_populate_recordset matches them to column names, which
// PostgreSQL stores in lower case when unquoted. "CustName" gives "\"custname\":".
QStringList Db::jsonKeys(const QStringList& columns)
{
    QStringList keys;
    for (const QString& c : columns) keys << QStringLiteral("\"%1\":").arg(c.toLower());
    return keys;
}

void Db::appendJsonRow(QString& batch, const QStringList& keys, qint64 number, const QVariantList& values, const SqlDialect& d)
{
    // The batch starts as "[", so a size above 1 means a row is already in it and this one needs a
    // comma.
    batch += batch.size() > 1 ? QLatin1String(",{") : QLatin1String("{");
    // keys holds the ID key first, so it must have one entry more than values.
    batch += keys.at(0);
    batch += QString::number(number);
    for (qsizetype c = 0; c < values.size(); ++c) {
        batch += QLatin1Char(',');
        batch += keys.at(c + 1);
        appendJson(batch, d.bindable(values.at(c)));
    }
    batch += QLatin1Char('}');
}

Db::Statement& Db::NewIdInserter::statement(int rows)
{
    // On PostgreSQL one JSON statement serves every batch size and is cached under 0. The VALUES
    // form depends on the row count and is cached per count. A single row always uses VALUES.
    const bool json = !m_jsonKeys.isEmpty() && rows > 1;
    std::unique_ptr<Statement>& q = m_statements[json ? 0 : rows];
    if (q) return *q;
    // RETURNING names the rows that went in; the others met an ID taken meanwhile.
    const QString sql =
        json ? QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM json_populate_recordset(NULL::%1, ?) "
                              "ON CONFLICT (ID) DO NOTHING RETURNING ID")
                   .arg(m_table, m_columns)
             : QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (ID) DO NOTHING RETURNING ID")
                   .arg(m_table, m_columns, QStringList(rows, m_rowMarks).join(QLatin1Char(',')));
    q = std::make_unique<Statement>(sql, m_conn);
    return *q;
}

void Db::NewIdInserter::add(const QVariantList& values)
{
    m_queued << values;
    if (m_queued.size() >= batch()) flush();
}

void Db::NewIdInserter::flush()
{
    if (m_queued.isEmpty()) return;
    const SqlDialect d = SqlDialect::of(connection(m_conn));
    // Each row keeps its number in the order of add(), for the message when it fails.
    QList<int> rows;
    // Row numbers continue across flushes: after 100 stored rows, the next three are 100, 101 and
    // 102, and that number is what m_failedRow reports.
    for (int i = 0; i < m_queued.size(); ++i) rows << m_stored + i;
    const QList<QVariantList> queued = m_queued;
    // The queue is emptied before any insert, so a throw from here on discards these rows and
    // leaves m_stored unchanged.
    m_queued.clear();
    for (int attempt = 0; !rows.isEmpty(); ++attempt) {
        if (attempt >= 50) throw DbError(QStringLiteral("无法为 %1 取得新的编号").arg(m_table));
        // MAX(id) is read on the first flush and after each miss. Otherwise IDs follow on from the
        // previous flush without a query, and qMax never lets them go back.
        if (attempt > 0 || m_nextId == 0) m_nextId = qMax(m_nextId, nextID(m_table, m_conn));
        // The savepoint lets a failed batch be undone without ending the enclosing transaction.
        exec(QStringLiteral("SAVEPOINT new_ids"), {}, m_conn);
        Statement& q = statement(int(rows.size()));
        QHash<int, int> rowOfId;
        // On PostgreSQL a batch of several rows is bound as one JSON array. Otherwise each row
        // binds its ID and then its values, in mark order.
        if (!m_jsonKeys.isEmpty() && rows.size() > 1) {
            QString batch = QStringLiteral("[");
            for (int row : rows) {
                rowOfId.insert(m_nextId, row);
                appendJsonRow(batch, m_jsonKeys, m_nextId++, queued.at(row - m_stored), d);
            }
            batch += QLatin1Char(']');
            q.bindValue(0, batch);
        } else {
            int at = 0;
            for (int row : rows) {
                rowOfId.insert(m_nextId, row);
                q.bindValue(at++, m_nextId++);
                for (const QVariant& v : queued.at(row - m_stored)) q.bindValue(at++, d.bindable(v));
            }
        }
        QSqlQuery* inserted = nullptr;
        try {
            inserted = &q.exec();
        } catch (const DbError& error) {
            // A wait for a lock, a lost server or a full disk is no fault of a row: asking the
            // rows one by one would only wait again. SQLite may have rolled the whole
            // transaction back by then, the savepoint with it.
            if (error.failure() != Failure::Other) throw;
            try {
                // If the rollback itself fails, the batch's error is thrown, not the rollback's.
                exec(QStringLiteral("ROLLBACK TO SAVEPOINT new_ids"), {}, m_conn);
            } catch (const DbError&) {
                throw error;
            }
            // Find the row at fault: the same rows one by one, up to the first that fails.
            for (int row : rows) {
                // Each probe takes a fresh ID from MAX(id), and rows before the failing one are
                // inserted as the loop goes. If none fails, the batch's error is thrown after all.
                Statement& one = statement(1);
                one.bindValue(0, nextID(m_table, m_conn));
                int i = 1;
                for (const QVariant& v : queued.at(row - m_stored)) one.bindValue(i++, d.bindable(v));
                try {
                    one.exec().finish();
                } catch (const DbError&) {
                    m_failedRow = row;
                    throw;
                }
            }
            throw;
        }
        while (inserted->next()) rowOfId.remove(inserted->value(0).toInt());
        inserted->finish();
        exec(QStringLiteral("RELEASE SAVEPOINT new_ids"), {}, m_conn);
        rows = rowOfId.values();
        // Sorted so the retried rows keep the order of add().
        std::sort(rows.begin(), rows.end());
    }
    m_stored += int(queued.size());
}

Db::Transaction::Transaction(const QString& connectionName) : m_conn(connectionName)
{
    QSqlDatabase db = connection(connectionName);
    // operator[] creates the entry at 0. depth rises only after BEGIN succeeds, so a failed BEGIN
    // leaves it at 0; because the constructor threw, no destructor runs.
    int& depth = transactionDepth()[connectionKey(connectionName)];
    if (depth == 0) {
        reconnectIfLost(connectionName);
        const AnswerWatch watch(db);
        QSqlQuery begin(db);
        if (!begin.exec(SqlDialect::of(db).beginWrite())) throw failure(begin.lastError(), connectionName, &watch);
        abandonedTransactions().remove(connectionKey(connectionName));
    }
    ++depth;
}

Db::Transaction::~Transaction()
{
    if (m_done) return;
    const QString key = connectionKey(m_conn);
    int& depth = transactionDepth()[key];
    // Take an outer scope and an inner one left without commit. The inner destructor takes depth
    // from 2 to 1 and marks the connection, and the outer commit then rolls back and throws.
    if (--depth == 0) {
        QSqlDatabase db = connection(m_conn);
        const AnswerWatch watch(db);   // a round trip too, after a failure as much as any
        db.rollback();
        abandonedTransactions().remove(key);
    } else {
        // Part of the change is missing: the outer scope must not commit the rest.
        abandonedTransactions().insert(key);
    }
}

void Db::Transaction::commit()
{
    if (m_done) return;
    // Set first, so the destructor does nothing even when this commit throws.
    m_done = true;
    const QString key = connectionKey(m_conn);
    int& depth = transactionDepth()[key];
    // An inner commit only lowers the depth; the outermost commit commits the real transaction.
    if (--depth == 0) {
        QSqlDatabase db = connection(m_conn);
        if (abandonedTransactions().contains(key)) {
            abandonedTransactions().remove(key);
            db.rollback();
            throw DbError(QStringLiteral("操作未能全部完成，所做的更改已全部撤销。"));
        }
        const int process = serverProcess(db);   // read first: a connection that broke is closed
        const AnswerWatch watch(db);
        if (!db.commit()) {
            // The error is built before the rollback, from the commit's failure and the process
            // read beforehand.
            const DbError err = commitFailure(db.lastError(), m_conn, watch, process);
            db.rollback();
            throw err;
        }
    }
}

bool Db::inTransaction(const QString& connectionName)
{
    return transactionDepth().value(connectionKey(connectionName)) > 0;
}

QStringList Db::tableNames()
{
    QStringList out;
    for (const TableDef& t : schema()) out << t.name;
    return out;
}

bool Db::hasTable(const QString& table, const QString& connectionName)
{
    return connection(connectionName).tables().contains(table, Qt::CaseInsensitive);
}

void Db::createSchema(const QString& adminPassword, const QString& connectionName)
{
    // One transaction covers tables, indexes and seed rows. A failure at any step, such as an
    // Admin password with no letters or digits, rolls all of it back.
    Transaction tx(connectionName);
    for (const TableDef& t : schema()) createTable(t, connectionName);
    createMissingIndexes(connectionName);
    const QJsonArray seed = loadJson(QStringLiteral(":/data/seed.json")).value(QLatin1String("seed")).toArray();
    const QDateTime now = QDateTime::currentDateTime();
    // Stored as sign-in will compare it.
    const QString reducedAdmin = ReducedPassword(adminPassword);
    if (reducedAdmin.isEmpty()) throw DbError(QStringLiteral("the Admin password needs letters or digits"));
    const QString adminHash = HashPassword(reducedAdmin);
    for (const QJsonValue& sv : seed) {
        const QJsonObject s = sv.toObject();
        const QString table = checkedTable(s.value(QLatin1String("table")).toString());
        QStringList cols, marks;
        for (const QJsonValue& c : s.value(QLatin1String("columns")).toArray()) {
            cols << checkedColumn(c.toString());
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        for (const QJsonValue& rv : s.value(QLatin1String("rows")).toArray()) {
            QVariantList values;
            for (const QJsonValue& v : rv.toArray()) {
                // In the seed, "$NOW" becomes the current date and time and "$ADMIN_PWD" the
                // password hash. JSON numbers are all doubles, so a whole number such as 3.0 is
                // bound as 3, while 2.5 stays a double.
                if (v.toString() == QLatin1String("$NOW")) values << now;
                else if (v.toString() == QLatin1String("$ADMIN_PWD")) values << adminHash;
                else if (v.isNull()) values << QVariant();
                else if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble()))) values << qint64(v.toDouble());
                else values << v.toVariant();
            }
            exec(sql, values, connectionName);
        }
    }
    tx.commit();
}

void Db::upgradeSchema(const QString& connectionName)
{
    // The tables present are read before any are created, so that afterwards the code can tell
    // which indexed tables already existed.
    const QStringList existing = connection(connectionName).tables();
    Transaction tx(connectionName);
    for (const TableDef& t : schema())
        if (!existing.contains(t.name, Qt::CaseInsensitive)) createTable(t, connectionName);
    QStringList indexed = createMissingIndexes(connectionName);
    // Committed before analysing, so ANALYZE runs outside the transaction. Tables created just now
    // are empty and are left out.
    tx.commit();
    // A new index on rows already there is of use to the planner only with statistics.
    indexed.removeIf([&](const QString& t) { return !existing.contains(t, Qt::CaseInsensitive); });
    if (!indexed.isEmpty()) analyze(indexed, connectionName);
}

void Db::analyze(const QStringList& tables, const QString& connectionName)
{
    // An empty list analyses everything the schema needs. Otherwise each table is analysed in its
    // own statement.
    if (tables.isEmpty()) {
        // On PostgreSQL a plain ANALYZE also walks the shared catalogs, which only a superuser
        // may analyse: a warning for each of them. The schema's own tables are all it needs.
        if (SqlDialect::of(connection(connectionName)).isPostgres()) {
            QStringList names;
            for (const QString& t : tableNames()) names << checkedTable(t);
            exec(QStringLiteral("ANALYZE %1").arg(names.join(QLatin1String(", "))), {}, connectionName);
        } else {
            exec(QStringLiteral("ANALYZE"), {}, connectionName);
        }
        return;
    }
    for (const QString& t : tables) exec(QStringLiteral("ANALYZE %1").arg(checkedTable(t)), {}, connectionName);
}

namespace {
// Rows enough to make statistics of `known` rows stale.
bool outgrown(qint64 rows, qint64 known) { return rows > 2 * known + 1000; }
}

bool Db::analyzeIfGrown(const QString& table, const QString& connectionName)
{
    const QString name = checkedTable(table);
    // The row count the statistics were made from; none (or -1 on PostgreSQL) is nought.
    const QVariant known =
        SqlDialect::of(connection(connectionName)).isPostgres()
            ? scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = to_regclass(?)"), {name}, connectionName)
            : hasRow(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'"), {}, connectionName)
                  ? scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = ? COLLATE NOCASE LIMIT 1"), {name},
                           connectionName)
                  : QVariant();
    // Only the first figure counts: a SQLite stat of "1200 3 1" gives 1200, and PostgreSQL's -1 is
    // raised to 0. With 1200 known rows, statistics are stale above 2 · 1200 + 1000 = 3400 rows;
    // with none, above 1000.
    const qint64 knownRows = qMax<qint64>(0, known.toString().section(QLatin1Char(' '), 0, 0).toDouble());
    const qint64 rows = scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(name), {}, connectionName).toLongLong();
    if (!outgrown(rows, knownRows)) return false;
    analyze({name}, connectionName);
    return true;
}

void Db::refreshStatistics(const QString& connectionName)
{
    // Applies to SQLite only. Without sqlite_stat1 nothing was ever analysed, so the whole
    // database is analysed.
    if (SqlDialect::of(connection(connectionName)).isPostgres()) return;
    if (!hasRow(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'"), {}, connectionName)) {
        analyze({}, connectionName);
        return;
    }
    // Rows each table had when its statistics were made (the first figure of a stat row).
    QHash<QString, qint64> known;
    QSqlQuery q = exec(QStringLiteral("SELECT tbl, stat FROM sqlite_stat1"), {}, connectionName);
    // A table has one stat row per index, and the last one read is kept, keyed in lower case.
    while (q.next())
        known.insert(q.value(0).toString().toLower(), q.value(1).toString().section(QLatin1Char(' '), 0, 0).toLongLong());
    // The largest row ID stands in for the row count: IDs grow by one, and it is read
    // without going through the table.
    QStringList grown;
    QSet<QString> checked;
    // Only tables with a declared index are checked, each once. A table missing from sqlite_stat1
    // counts as 0 known rows, so it is analysed beyond 1000 rows.
    for (const IndexDef& i : schemaIndexes()) {
        if (checked.contains(i.table)) continue;
        checked.insert(i.table);
        const qint64 rows = scalar(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(checkedTable(i.table)), {}, connectionName).toLongLong();
        if (outgrown(rows, known.value(i.table.toLower()))) grown << i.table;
    }
    if (!grown.isEmpty()) analyze(grown, connectionName);
    exec(QStringLiteral("PRAGMA optimize"), {}, connectionName);
}

void Db::reloadStatistics(const QString& connectionName)
{
    const QSqlDatabase db = connection(connectionName);
    if (!db.isOpen() || SqlDialect::of(db).isPostgres() || inTransaction(connectionName)) return;
    // ANALYZE of SQLite's own schema table gathers nothing and reads the statistics again.
    housekeeping([&] { exec(QStringLiteral("ANALYZE sqlite_master"), {}, connectionName); }, connectionName);
}

void Db::optimizeOnClose(const QString& connectionName)
{
    if (!SqlDialect::of(connection(connectionName)).isPostgres()) exec(QStringLiteral("PRAGMA optimize"), {}, connectionName);
}

QStringList Db::indexNames()
{
    QStringList out;
    for (const IndexDef& i : schemaIndexes()) out << i.name;
    return out;
}

void Db::dropSchema(const QString& connectionName)
{
    // Drops only the schema tables that exist, matched ignoring case, in schema order; tables
    // outside the schema stay.
    QSqlDatabase db = connection(connectionName);
    const QStringList existing = db.tables();
    for (const TableDef& t : schema()) {
        for (const QString& e : existing) {
            if (e.compare(t.name, Qt::CaseInsensitive) == 0) {
                exec(QStringLiteral("DROP TABLE %1").arg(t.name), {}, connectionName);
                break;
            }
        }
    }
}

namespace Db {

QVariant dateValue(const QDate& d)
{
    // An invalid date gives a null of date type, which bindable passes on as NULL.
    return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
}

QVariant dateValue(const QDateTime& dt)
{
    return dateValue(dt.isValid() ? dt.date() : QDate());
}

QVariant dateTimeValue(const QDateTime& dt)
{
    if (!dt.isValid()) return QVariant(QMetaType(QMetaType::QDateTime));
    QDateTime whole = dt;
    // Cuts the milliseconds: 10:15:30.750 is stored as 10:15:30.
    whole.setTime(QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
    return whole;
}

QVariant moneyValue(double v)
{
    if (!std::isfinite(v)) return QStringLiteral("0");
    return Fmt::money(v);
}

QVariant moneyValue(const QString& text)
{
    // Bound as decimal text: PostgreSQL stores every digit the column holds, and SQLite
    // reads it into its own number without a double of ours in between.
    const QString d = Fmt::decimal(text, 4);
    return d.isNull() ? QStringLiteral("0") : d;
}

void exactNumbers(QSqlQuery& q)
{
    // SQLite holds money as a double anyway, and its driver drops the fetched rows when the
    // policy changes after the statement ran.
    if (q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL) q.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

// Gives 1 or 0, for the INTEGER columns that columnType gives bool.
QVariant flagValue(bool on) { return on ? 1 : 0; }

}
