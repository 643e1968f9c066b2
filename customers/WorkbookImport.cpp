#include "WorkbookImport.h"
#include "Db.h"
#include "DbFailure.h"
#include "Pub_Common.h"
#include "Session.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <memory>
#include <optional>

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

// A store that failed (the database refused, or could not be reached): the reading stops
// at once, unlike a row whose content is at fault, after which the file is still read to
// its end.
class StoreFailed : public ImportError {
public:
    using ImportError::ImportError;
};

// Rows gathered in a table of this connection's own (TEMP: nothing of the database is
// locked meanwhile), numbered by seq in the order of the sheet, then moved into their table
// with new IDs in one short transaction. For SQLite, where a writing transaction shuts out
// every other writer for as long as it lasts.
class GatheredRows {
public:
    static constexpr int Batch = 100;
    explicit GatheredRows(const QStringList& columns) : m_columns(columns.join(QLatin1Char(','))), m_width(int(columns.size()))
    {
        drop();
        Db::exec(QStringLiteral("CREATE TEMP TABLE customer_import (seq INTEGER PRIMARY KEY, %1)").arg(m_columns));
    }
    ~GatheredRows()
    {
        m_full.reset();
        try {
            drop();
        } catch (const DbError&) {
            // Goes with the connection.
        }
    }
    void add(const QVariantList& values)
    {
        m_queued << values;
        if (m_queued.size() >= Batch) flush();
    }
    void flush()
    {
        if (m_queued.isEmpty()) return;
        // A full batch reuses its statement: preparing one of many values costs more than
        // storing the rows.
        std::unique_ptr<QSqlQuery> once;
        std::unique_ptr<QSqlQuery>& q = m_queued.size() == Batch ? m_full : once;
        if (!q) {
            const QString rowMarks = QStringLiteral("(%1)").arg(QStringList(m_width, QStringLiteral("?")).join(QLatin1Char(',')));
            q = std::make_unique<QSqlQuery>(Db::connection());
            if (!q->prepare(QStringLiteral("INSERT INTO temp.customer_import (%1) VALUES %2")
                                .arg(m_columns, QStringList(m_queued.size(), rowMarks).join(QLatin1Char(',')))))
                throw Db::failure(q->lastError(), QString());
        }
        const SqlDialect d = SqlDialect::of(Db::connection());
        int at = 0;
        for (const QVariantList& row : std::as_const(m_queued))
            for (const QVariant& v : row) q->bindValue(at++, d.bindable(v));
        if (!q->exec()) throw Db::failure(q->lastError(), QString());
        q->finish();
        m_queued.clear();
    }
    // Inside the caller's writing transaction.
    void moveInto(const QString& table)
    {
        flush();
        Db::exec(QStringLiteral("INSERT INTO %1 (ID,%2) SELECT seq + ?, %2 FROM temp.customer_import ORDER BY seq")
                     .arg(Db::checkedTable(table), m_columns),
                 {Db::nextID(table) - 1});
    }

private:
    static void drop() { Db::exec(QStringLiteral("DROP TABLE IF EXISTS temp.customer_import")); }
    QString m_columns;
    std::unique_ptr<QSqlQuery> m_full;
    int m_width;
    QList<QVariantList> m_queued;
};

// One import, all or nothing. PostgreSQL: the rows stored as they come, in batches, inside
// one transaction that only finish() commits; other users read and write on meanwhile.
// SQLite: the rows gathered apart and moved in by finish().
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
        if (SqlDialect::of(Db::connection()).isPostgres()) {
            m_tx.emplace();
            HoldSignedInAccount();
            store([&] { m_inserter.emplace(QStringLiteral("T_Customer"), columns); });
        } else {
            HoldSignedInAccount();
            store([&] { m_gathered.emplace(columns); });
        }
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
                throw ImportError(QStringLiteral("第%1行：%2列“%3”的内容超过%4个字符。")
                                      .arg(sheetRow)
                                      .arg(QChar(u'A' + c))
                                      .arg(QString::fromUtf8(ImportColumns[c].caption))
                                      .arg(m_limits.at(c)));
            values << text;
        }
        // The province is empty text, not Null.
        values << UserCode << QDateTime::currentDateTime() << NewGuidText() << CustomerImport::CustomerKindImported << QStringLiteral("");
        ++m_queued;
        store([&] {
            if (m_gathered) m_gathered->add(values);
            else m_inserter->add(values);
        });
        if (m_progress && m_progressEvery > 0 && m_queued % m_progressEvery == 0 && !m_progress(m_queued))
            throw ImportCancelled();
    }

    int queued() const { return m_queued; }

    // Stores the rest and commits; returns the number of customers added.
    int finish()
    {
        store([&] {
            if (m_gathered) m_gathered->flush();
            else m_inserter->flush();
        });
        if (m_progress && !m_progress(m_queued)) throw ImportCancelled();
        if (m_gathered) {
            // The only time the import writes to the database, and shuts out other writers.
            m_tx.emplace();
            HoldSignedInAccount();
            store([&] { m_gathered->moveInto(QStringLiteral("T_Customer")); });
        }
        store([&] { m_tx->commit(); });
        Db::analyzeIfGrown(QStringLiteral("T_Customer"));
        return m_queued;
    }

private:
    void store(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const DbError& e) {
            // A lock held too long, a lost server or a full disk is no fault of a row: it is
            // told in the program's own words, as for any other command.
            if (e.failure() != Db::Failure::Other) throw StoreFailed(Db::failureMessage(e.failure()));
            const int failedRow = m_inserter ? m_inserter->failedRow() : -1;
            if (failedRow < 0) throw StoreFailed(e.message());
            // Rows are queued from sheet row 2 on without a gap.
            throw StoreFailed(QStringLiteral("第%1行：%2").arg(failedRow + 2).arg(e.message()));
        }
    }

    std::optional<Db::Transaction> m_tx;
    std::optional<Db::NewIdInserter> m_inserter;
    std::optional<GatheredRows> m_gathered;
    QList<int> m_limits;
    std::function<bool(int)> m_progress;
    int m_progressEvery;
    int m_sheetRows = 0;
    int m_queued = 0;
    bool m_ended = false;
};

} // namespace

namespace CustomerImport {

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
    if (failed) throw *failed;
    return store.finish();
}

}
