#include "WorkbookImport.h"
#include "Db.h"
#include "Pub_Common.h"
#include "Session.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

} // namespace

namespace CustomerImport {

int importRows(const Workbook::Cells& cells, const std::function<bool(int)>& progress, int progressEvery)
{
    static const QHash<QString, int> sizes = customerColumnSizes();
    QStringList columns;
    QList<int> limits;
    for (const ImportColumn& c : ImportColumns) {
        columns << QString::fromLatin1(c.column);
        limits << sizes.value(columns.last(), 0);
    }
    columns << QStringLiteral("AddRen") << QStringLiteral("AddTime") << QStringLiteral("FjFlag")
            << QStringLiteral("Customer_Kind") << QStringLiteral("Customer_Province");

    Db::Transaction tx;
    HoldSignedInAccount();
    Db::NewIdInserter inserter(QStringLiteral("T_Customer"), columns);
    auto store = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const DbError& e) {
            if (inserter.failedRow() < 0) throw ImportError(e.message());
            // Rows are queued from sheet row 2 on without a gap.
            throw ImportError(QStringLiteral("第%1行：%2").arg(inserter.failedRow() + 2).arg(e.message()));
        }
    };
    int queued = 0;
    // Row 1 holds the headings; customers start in row 2 (index 1).
    for (int i = 1; i < cells.size() && !cells.at(i).value(0).isEmpty(); ++i) {
        const QStringList& row = cells.at(i);
        const int sheetRow = i + 1;
        QVariantList values;
        for (int c = 0; c < Columns; ++c) {
            const QString text = row.value(c);
            if (limits.at(c) > 0 && text.toUcs4().size() > limits.at(c))
                throw ImportError(QStringLiteral("第%1行：%2列“%3”的内容超过%4个字符。")
                                      .arg(sheetRow)
                                      .arg(QChar(u'A' + c))
                                      .arg(QString::fromUtf8(ImportColumns[c].caption))
                                      .arg(limits.at(c)));
            values << text;
        }
        // The province is empty text, not Null.
        values << UserCode << QDateTime::currentDateTime() << NewGuidText() << CustomerKindImported << QStringLiteral("");
        ++queued;
        store([&] { inserter.add(values); });
        if (progress && progressEvery > 0 && queued % progressEvery == 0 && !progress(queued)) throw ImportCancelled();
    }
    store([&] { inserter.flush(); });
    if (progress && !progress(queued)) throw ImportCancelled();
    tx.commit();
    Db::analyze({QStringLiteral("T_Customer")});
    return queued;
}

int importWorkbook(const QString& path, const std::function<bool(int)>& progress, int progressEvery)
{
    const Workbook::Cells cells = Workbook::readIsolated(path, Columns, [&progress] { return !progress || progress(0); });
    return importRows(cells, progress, progressEvery);
}

}
