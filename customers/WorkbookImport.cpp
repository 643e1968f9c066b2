#include "WorkbookImport.h"
#include "Db.h"
#include "DbFailure.h"
#include "DbLater.h"
#include "Pub_Common.h"
#include "Session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSqlError>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ImportColumn {
    const char* column;
    const char* caption;
};

// Columns A to L in order.
const ImportColumn ImportColumns[CustomerImport::Columns] = {
    {"Customer_Name", "客户名称"}, {"Customer_JC", "简称"},   {"Customer_Address", "地址"},
    {"Office_Tel", "电话"},        {"Office_Fax", "传真"},    {"Office_Zip", "邮编"},
    {"Office_Person", "联系人"},   {"KHh", "开户行"},         {"Zh", "帐号"},
    {"Swdjh", "税号"},             {"Office_Email", "邮箱"},  {"Web_Url", "网址"}};

// The declared sizes of T_Customer's text columns, from the schema both backends are made
// from; SQLite does not enforce them, so the import does, alike on both.
QHash<QString, int> customerColumnSizes()
{
    QHash<QString, int> sizes;
    QFile f(QStringLiteral(":/data/schema.json"));
    if (!f.open(QIODevice::ReadOnly)) return sizes;
    const QJsonArray tables = QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("tables")).toArray();
    for (const QJsonValue& t : tables) {
        if (t[QLatin1String("name")].toString().compare(QLatin1String("T_Customer"), Qt::CaseInsensitive) != 0) continue;
        for (const QJsonValue& c : t[QLatin1String("columns")].toArray())
            if (c[QLatin1String("size")].toInt() > 0) sizes.insert(c[QLatin1String("name")].toString(), c[QLatin1String("size")].toInt());
    }
    return sizes;
}

// A refusal after the file's rows began to come: the import is all or nothing, so the user is
// told that none of them was kept and the mended file can go in whole.
QString nothingImported(const QString& refusal)
{
    return refusal + QStringLiteral("\n本文件中的客户都没有导入，请修改文件后重新导入。");
}

// A store that failed (the database refused, or could not be reached): the reading stops
// at once, unlike a row whose content is at fault, after which the file is still read to
// its end.
class StoreFailed : public ImportError {
public:
    using ImportError::ImportError;
};

// Rows gathered apart, numbered by seq in the order of the sheet, then moved into their table
// with new IDs in one short transaction: while the workbook is read nothing of the database is
// locked, and other users wait at most for the move. PostgreSQL: a temporary table of the
// session (gone with it). SQLite: a file of its own beside the database, attached: its writes
// take no lock of the database, and a disk that fills up is the one the disk-full message
// points at (SQLite's own temporary files go to another folder).
class GatheredRows {
public:
    static constexpr int Batch = 100;
    explicit GatheredRows(const QStringList& columns)
        : m_columns(columns.join(QLatin1Char(','))), m_width(int(columns.size())),
          m_postgres(SqlDialect::of(Db::connection()).isPostgres())
    {
        if (m_postgres) {
            m_table = QStringLiteral("pg_temp.customer_import");
            // One left by an import that failed on this connection (asked first: IF EXISTS
            // would tell the server's log when the session has no temporary schema yet).
            if (Db::hasRow(QStringLiteral("SELECT 1 WHERE to_regclass('%1') IS NOT NULL").arg(m_table)))
                Db::exec(QStringLiteral("DROP TABLE %1").arg(m_table));
            // The table's own column types; seq stands for the ID.
            Db::exec(QStringLiteral("CREATE TEMP TABLE customer_import AS SELECT ID AS seq, %1 FROM T_Customer WHERE 1 = 0").arg(m_columns));
            m_jsonKeys = Db::jsonKeys(QStringList{QStringLiteral("seq")} + columns);
            return;
        }
        m_table = QStringLiteral("import_rows.customer_import");
        removeAbandoned(Db::connection().databaseName());
        holdNewFile(Db::connection().databaseName());
        try {
            Db::exec(QStringLiteral("ATTACH DATABASE ? AS import_rows"), {m_file});
            m_attached = true;
            // Scratch rows: nothing to recover after a crash, so neither a journal nor a sync.
            Db::exec(QStringLiteral("PRAGMA import_rows.journal_mode=OFF"));
            Db::exec(QStringLiteral("PRAGMA import_rows.synchronous=OFF"));
            Db::exec(QStringLiteral("CREATE TABLE %1 (seq INTEGER PRIMARY KEY, %2)").arg(m_table, m_columns));
        } catch (const DbError&) {
            // No destructor runs for a gathering never made: the file goes now.
            dropQuietly();
            throw;
        }
    }
    ~GatheredRows() { dropQuietly(); }
    GatheredRows(const GatheredRows&) = delete;
    GatheredRows& operator=(const GatheredRows&) = delete;

    void add(const QVariantList& values)
    {
        m_queued << values;
        if (m_queued.size() >= (m_postgres ? 5 * Batch : Batch)) flush();
    }
    void flush()
    {
        if (m_queued.isEmpty()) return;
        // A full batch reuses its statement: preparing one of many values costs more than
        // storing the rows.
        std::unique_ptr<Db::Statement> once;
        std::unique_ptr<Db::Statement>& q = m_postgres || m_queued.size() == Batch ? m_full : once;
        if (!q) {
            // PostgreSQL takes a batch as one JSON value: its driver would write every value
            // of a multi-row statement into its text for the server to parse again.
            const QString rowMarks = QStringLiteral("(%1)").arg(QStringList(m_width + 1, QStringLiteral("?")).join(QLatin1Char(',')));
            const QString sql = m_postgres
                ? QStringLiteral("INSERT INTO %1 SELECT * FROM json_populate_recordset(NULL::%1, ?)").arg(m_table)
                : QStringLiteral("INSERT INTO %1 (seq,%2) VALUES %3")
                      .arg(m_table, m_columns, QStringList(m_queued.size(), rowMarks).join(QLatin1Char(',')));
            q = std::make_unique<Db::Statement>(sql);
        }
        const SqlDialect d = SqlDialect::of(Db::connection());
        if (m_postgres) {
            QString batch = QStringLiteral("[");
            for (const QVariantList& row : std::as_const(m_queued)) Db::appendJsonRow(batch, m_jsonKeys, ++m_rows, row, d);
            q->bindValue(0, batch + QLatin1Char(']'));
        } else {
            int at = 0;
            for (const QVariantList& row : std::as_const(m_queued)) {
                q->bindValue(at++, ++m_rows);
                for (const QVariant& v : row) q->bindValue(at++, d.bindable(v));
            }
        }
        q->exec().finish();
        m_queued.clear();
    }
    // The rows into their table, owned by the signed-in account, in one writing transaction:
    // the IDs follow the largest at this moment, and no other writer adds one until it ends.
    void moveInto(const QString& table)
    {
        flush();
        // SQLite keeps what the statement changed in pages that were there before (to undo it
        // alone) in a temporary file past 64 kB: in memory instead, not in a folder whose disk
        // the disk-full message does not point at. Set outside a transaction.
        if (!m_postgres) Db::exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
        const auto back = qScopeGuard([this] {
            try {
                if (!m_postgres) Db::exec(QStringLiteral("PRAGMA temp_store=DEFAULT"));
            } catch (const DbError&) {
            }
        });
        Db::Transaction tx;
        HoldSignedInAccount();
        const QString lock = SqlDialect::of(Db::connection()).lockAgainstWriters(table);
        if (!lock.isEmpty()) Db::exec(lock);
        {
            Db::Statement move(QStringLiteral("INSERT INTO %1 (ID,%2) SELECT seq + ?, %2 FROM %3")
                                   .arg(Db::checkedTable(table), m_columns, m_table));
            m_firstId = Db::nextID(table);
            move.bindValue(0, m_firstId - 1);
            move.exec();
        }
        tx.commit();
    }
    // The ID the first row was given by the last move.
    int firstId() const { return m_firstId; }
    // The connection was lost, the temporary table with it, or its drop is left to the next
    // import on the connection: nothing to drop.
    void forget() { m_table.clear(); }
    // Lets go of the gathering and removes its file, once, whatever comes of it; throws DbError.
    void drop()
    {
        const bool attached = std::exchange(m_attached, false);
        const QString table = m_postgres ? std::exchange(m_table, QString()) : QString();
        const auto file = qScopeGuard([this] {
            if (!m_file.isEmpty()) QFile::remove(std::exchange(m_file, QString()));
            if (m_held >= 0) ::close(std::exchange(m_held, -1));
        });
        m_full.reset();
        if (attached) Db::exec(QStringLiteral("DETACH DATABASE import_rows"));
        else if (!table.isEmpty()) Db::exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    }

private:
    // An import holds its gathering file by a lock of the file's open description (a
    // process's own locks would go whenever SQLite closes a descriptor of the file) on its
    // first byte, which SQLite's locks never touch. The file system keeps it for every program
    // that reaches the folder, on this machine or another, and lets it go with the program.
    // Answers 0, or why the lock was not taken.
    static int lockFirstByte(int fd, short type)
    {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
    }
    // A file system that takes no such lock at all (a network share whose lock service is
    // down, say), rather than one held by another program.
    static bool locksRefused(int error) { return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP; }
    // Whether `fd` is still the file at `path`, not one removed meanwhile.
    static bool stillAt(int fd, const QString& path)
    {
        struct stat held = {}, named = {};
        return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }
    // Gathering files that no program holds: left by an import whose program ended without
    // removing its file (killed, say). Where the file system takes no lock, a leftover cannot
    // be told from another program's gathering, and every file stays.
    static void removeAbandoned(const QString& database)
    {
        const QFileInfo db(database);
        for (const QFileInfo& f : db.dir().entryInfoList({db.fileName() + QStringLiteral("-import-*")}, QDir::Files)) {
            // Only a file an import made: not through a link, and a pipe under the name is not waited for.
            const int fd = ::open(QFile::encodeName(f.filePath()).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st = {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockFirstByte(fd, F_RDLCK) == 0 && stillAt(fd, f.filePath()))
                QFile::remove(f.filePath());
            ::close(fd);
        }
    }
    // Makes this import's gathering file beside the database file `database` and holds it;
    // where the file system takes no lock, uses it unheld (other imports then leave it alone
    // too). A file made and not used is removed at once.
    void holdNewFile(const QString& database)
    {
        for (int attempt = 1; attempt <= 100; ++attempt) {
            // Named after this process; a name another machine's import holds is left to it.
            QString name = QStringLiteral("%1-import-%2").arg(database).arg(QCoreApplication::applicationPid());
            if (attempt > 1) name += QStringLiteral("-%1").arg(attempt);
            const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) throw DbError(cannotMakeFile(errno, QFileInfo(database).absolutePath()));
            // Another import may be asking whether the file is held, and remove it.
            const int locked = lockFirstByte(fd, F_WRLCK);
            const bool ours = stillAt(fd, name);
            if (ours && (locked == 0 || locksRefused(locked))) {
                m_file = name;
                m_held = fd;
                return;
            }
            if (ours) QFile::remove(name);
            ::close(fd);
        }
        throw DbError(cannotMakeFile(EEXIST, QFileInfo(database).absolutePath()));
    }
    static QString cannotMakeFile(int error, const QString& folder)
    {
        const QString cannot = QStringLiteral("导入失败：程序无法在数据库所在的文件夹中创建文件：%1\n").arg(QDir::toNativeSeparators(folder));
        if (error == EACCES || error == EPERM || error == EROFS) return cannot + QStringLiteral("请让该文件夹允许写入后重试。");
        if (error == ENOSPC || error == EDQUOT) return Db::failureMessage(Db::Failure::DiskFull);
        // The system's own words are English: for the diagnostic output only.
        qWarning("import file not made in %s: %s", qPrintable(folder), std::strerror(error));
        return cannot + QStringLiteral("请检查该文件夹后重试。");
    }
    void dropQuietly()
    {
        try {
            drop();
        } catch (const DbError&) {
            // A temporary table goes with the connection.
        }
    }

    QString m_columns, m_table, m_file;
    QStringList m_jsonKeys;
    std::unique_ptr<Db::Statement> m_full;
    int m_width;
    int m_held = -1;   // the gathering file's descriptor that holds it
    int m_rows = 0;
    int m_firstId = 0;
    bool m_postgres;
    bool m_attached = false;
    QList<QVariantList> m_queued;
};

// One import, all or nothing: the rows gathered apart as they come, and moved in by finish().
class RowStore {
public:
    RowStore(const std::function<bool(int)>& progress, int progressEvery)
        : m_progress(progress), m_progressEvery(progressEvery)
    {
        static const QHash<QString, int> sizes = customerColumnSizes();
        QStringList columns;
        for (const ImportColumn& c : ImportColumns) {
            columns << QString::fromLatin1(c.column);
            m_limits << sizes.value(columns.last(), 0);
        }
        columns << QStringLiteral("AddRen") << QStringLiteral("AddTime") << QStringLiteral("FjFlag")
                << QStringLiteral("Customer_Kind") << QStringLiteral("Customer_Province");
        HoldSignedInAccount();
        store([&] { m_gathered.emplace(columns); });
    }

    // The sheet's next row (the first is the heading). A row whose column A is empty ends the
    // list, and nothing after it counts. Throws ImportError (StoreFailed), or ImportCancelled.
    void add(const QStringList& row)
    {
        const int sheetRow = ++m_sheetRows;
        if (m_ended || sheetRow == 1) return;
        if (row.value(0).isEmpty()) {
            m_ended = true;
            return;
        }
        QVariantList values;
        values.reserve(CustomerImport::Columns + 5);
        for (int c = 0; c < CustomerImport::Columns; ++c) {
            const QString text = row.value(c);
            if (m_limits.at(c) > 0 && text.size() > m_limits.at(c) && text.toUcs4().size() > m_limits.at(c))
                throw ImportError(nothingImported(QStringLiteral("第%1行：%2列“%3”的内容超过%4个字符。")
                                                      .arg(sheetRow)
                                                      .arg(QChar(u'A' + c))
                                                      .arg(QString::fromUtf8(ImportColumns[c].caption))
                                                      .arg(m_limits.at(c))));
            values << text;
        }
        // The province is empty text, not Null.
        const QString link = NewGuidText();
        values << UserCode << QDateTime::currentDateTime() << link << CustomerImport::CustomerKindImported << QStringLiteral("");
        if (m_queued == 0) m_firstLink = link;
        ++m_queued;
        store([&] { m_gathered->add(values); });
        if (m_progress && m_progressEvery > 0 && m_queued % m_progressEvery == 0 && !m_progress(m_queued))
            throw ImportCancelled();
    }

    int queued() const { return m_queued; }

    // Stores the rest and commits; returns the number of customers added.
    int finish()
    {
        store([&] { m_gathered->flush(); });
        if (m_progress && !m_progress(m_queued)) throw ImportCancelled();
        // The only time the import writes to the table, and shuts out its other writers.
        store([&] { moveIn(); });
        // Committed: the import has succeeded, whatever follows. The clean-up is left to the
        // next import when it cannot be done at once, the statistics to the moment the table
        // is free.
        if (CustomerImport::afterCommit) CustomerImport::afterCommit();
        if (!Db::housekeeping([this] { m_gathered->drop(); })) m_gathered->forget();
        if (!Db::housekeeping([] { Db::analyzeIfGrown(QStringLiteral("T_Customer")); }))
            Db::analyzeWhenFree(QStringLiteral("T_Customer"));
        return m_queued;
    }

private:
    // A commit whose answer was lost is told by the first row's link key: there, the import
    // has succeeded; not there, the server's failure stands.
    void moveIn()
    {
        try {
            m_gathered->moveInto(QStringLiteral("T_Customer"));
        } catch (const DbError& e) {
            if (!e.outcomeUnknown()) throw;
            m_gathered->forget();
            switch (Db::commitOutcome(QStringLiteral("SELECT 1 FROM T_Customer WHERE ID = ? AND FjFlag = ?"),
                                      {m_gathered->firstId(), m_firstLink})) {
            case Db::Outcome::Stored:
                return;
            case Db::Outcome::NotStored:
                throw DbError(Db::failureMessage(e.failure()), e.failure());
            case Db::Outcome::Unknown:
                break;
            }
            throw ImportMayBeStored(QStringLiteral("数据库服务器没有响应，无法确定本次导入是否已经完成：文件中的客户可能已经保存。"
                                                   "请先查看往来客户列表，确认没有这些客户后再重新导入此文件。"));
        }
    }

    void store(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const DbError& e) {
            // A lock held too long, a lost server or a full disk is no fault of a row: it is
            // told in the program's own words, as for any other command.
            if (e.failure() == Db::Failure::ConnectionLost || e.failure() == Db::Failure::Timeout)
                if (m_gathered) m_gathered->forget();
            if (e.failure() != Db::Failure::Other) throw StoreFailed(Db::failureMessage(e.failure()));
            throw StoreFailed(e.message());
        }
    }

    std::optional<GatheredRows> m_gathered;
    QString m_firstLink;   // the first row's FjFlag
    QList<int> m_limits;
    std::function<bool(int)> m_progress;
    int m_progressEvery;
    int m_sheetRows = 0;
    int m_queued = 0;
    bool m_ended = false;
};

} // namespace

namespace CustomerImport {

std::function<void()> afterCommit;

int importRows(const Workbook::Cells& cells, const std::function<bool(int)>& progress, int progressEvery)
{
    RowStore store(progress, progressEvery);
    for (const QStringList& row : cells) store.add(row);
    return store.finish();
}

int importWorkbook(const QString& path, const std::function<bool(int)>& progress, int progressEvery)
{
    RowStore store(progress, progressEvery);
    // A row whose content cannot be stored stops the storing, but the reading goes on to its
    // end: a file that cannot be read is told as such, as when every row was read before any
    // was stored, and only a readable file gets the row's message. A store that failed ends
    // the reading at once.
    std::optional<ImportError> failed;
    try {
        Workbook::streamIsolated(
            path, Columns,
            [&](const QStringList& row) {
                if (failed) return;
                try {
                    store.add(row);
                } catch (const StoreFailed&) {
                    throw;
                } catch (const ImportError& e) {
                    failed = e;
                }
            },
            [&] { return !progress || progress(store.queued()); });
    } catch (const WorkbookError& e) {
        // Customers were read before the fault: none of them is kept either.
        if (store.queued() > 0 || failed) throw WorkbookError(nothingImported(e.message()));
        throw;
    }
    if (failed) throw *failed;
    return store.finish();
}

}
