#include "WorkbookImport.h"
#include "Db.h"
#include "Pub_Common.h"
#include "Session.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// One import: the rows stored as they come, in batches, inside one transaction that is
// committed only by finish(), so the import stays all or nothing.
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
        m_inserter.emplace(QStringLiteral("T_Customer"), columns);
    }

    // The sheet's next row (the first is the heading). A row whose column A is empty ends the
    // list, and nothing after it counts. Throws ImportError, or ImportCancelled.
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
        store([&] { m_inserter->add(values); });
        if (m_progress && m_progressEvery > 0 && m_queued % m_progressEvery == 0 && !m_progress(m_queued))
            throw ImportCancelled();
    }

    int queued() const { return m_queued; }

    // Stores the rest and commits; returns the number of customers added.
    int finish()
    {
        store([&] { m_inserter->flush(); });
        if (m_progress && !m_progress(m_queued)) throw ImportCancelled();
        m_tx.commit();
        Db::analyzeIfGrown(QStringLiteral("T_Customer"));
        return m_queued;
    }

private:
    void store(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const DbError& e) {
            if (m_inserter->failedRow() < 0) throw ImportError(e.message());
            // Rows are queued from sheet row 2 on without a gap.
            throw ImportError(QStringLiteral("第%1行：%2").arg(m_inserter->failedRow() + 2).arg(e.message()));
        }
    }

    Db::Transaction m_tx;
    std::optional<Db::NewIdInserter> m_inserter;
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
    // A row that cannot be stored stops the storing, but the reading goes on to its end: a
    // file that cannot be read is told as such, as when every row was read before any was
    // stored, and only a readable file gets the row's message.
    std::optional<ImportError> failed;
    Workbook::streamIsolated(
        path, Columns,
        [&](const QStringList& row) {
            if (failed) return;
            try {
                store.add(row);
            } catch (const ImportError& e) {
                failed = e;
            }
        },
        [&] { return !progress || progress(store.queued()); });
    if (failed) throw *failed;
    return store.finish();
}

}
