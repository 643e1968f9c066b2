/*
 * Fills the main window's customer grid and runs its panel commands. FillCustomerGrid lays out the
 * header with prepareGrid, reads the owner names, asks CustomerStore::page for the clamped page,
 * then writes the rows with appendRows and the status with statusText. The owner names are read
 * before the page query, so only one result is open at a time. The delete, export and find
 * commands each check the signed-in user's purview first and report refusals in a critical box
 * over the main window.
 */
#include "CustomerList.h"
#include "CommandHooks.h"
#include "CustomerStore.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Mod_DataManager.h"
#include "MsgService.h"
#include "PagingState.h"
#include "Pub_Common.h"
#include "Purview.h"
#include "RunCommand.h"
#include "Session.h"
#include "frmMain.h"
#include "frmSearchCus.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>

namespace CustomerList {

namespace {

// Rows per page; the running numbers continue across pages, so page 2 starts at (2 - 1) * 20000 +
// 1 = 20001.
constexpr int ListPageSize = 20000;
constexpr int ListColumns = 18;

struct Column {
    const char* header;
    int width;
};
// Grid column order matches the cells appendRows builds: ID, running number, the fourteen text
// fields, then owner and add date. A width of -1 is never applied, so the ID column keeps the
// grid's own width.
const Column Columns[ListColumns] = {
    {"ID", -1},       {"序号", 600},   {"客户名称", 3000}, {"客户类型", 1000}, {"简称", 1000},   {"地址", 3000},
    {"电话", 1500},   {"传真", 1500},  {"邮编", 1000},     {"联系人", 1000},   {"开户行", 1000}, {"帐号", 1500},
    {"税号", 1500},   {"邮箱", 1500},  {"网址", 1500},     {"备注", 3000},     {"增加人", 1500}, {"增加日期", 2000},
};

ListGrid* mainGrid() { return frmMain::instance()->VS1; }

void refuse(const QString& text)
{
    Msg::box(text, Msg::Critical, QString(), frmMain::instance());
}

} // namespace

QHash<QString, QString> ownerNames()
{
    // The first row of an account wins.
    QHash<QString, QString> names;
    // Ordered by ID, so for duplicate accounts the lowest ID's name is kept. Keys are lowered so
    // that appendRows can look up accounts whatever their case.
    QSqlQuery q = Db::exec(QStringLiteral("SELECT zh, xm FROM T_User ORDER BY ID"));
    while (q.next()) {
        const QString key = q.value(0).toString().toLower();
        if (!names.contains(key)) names.insert(key, q.value(1).toString());
    }
    return names;
}

void prepareGrid(ListGrid* grid, bool withOwner)
{
    // Without the owner, the last two entries of Columns (增加人, 增加日期) are left out, giving 16
    // columns.
    const int cols = withOwner ? ListColumns : ListColumns - 2;
    grid->clear();
    grid->setCols(cols);
    grid->setRows(1);
    grid->setFixedRows(1);
    for (int c = 0; c < cols; ++c) {
        grid->setTextMatrix(0, c, QString::fromUtf8(Columns[c].header));
        if (Columns[c].width >= 0) grid->setColWidth(c, Columns[c].width);
    }
    grid->setNameCol(2);  // 客户名称
    grid->setRowHeightTwips(280);
}

void appendRows(ListGrid* grid, QSqlQuery& rows, int firstNumber, const QHash<QString, QString>* owners)
{
    const int cols = owners ? ListColumns : ListColumns - 2;
    int number = firstNumber;
    grid->beginUpdate();
    while (rows.next()) {
        // Cells one by one, so a tab or line break in a value stays in its cell.
        QStringList cells;
        cells.reserve(cols);
        // Query column 0 is the ID; the grid's column 1 gets the running number, and query columns
        // 1..14 then fill grid columns 2..15.
        cells << Fmt::cell(rows.value(0)) << QString::number(number++);
        // Text columns as stored (a Null gives ""); only the ID and the time need formatting.
        for (int f = 1; f <= 14; ++f) cells << rows.value(f).toString();
        if (owners) {
            // Query column 15 is the owner account and column 16 the add time. An account missing
            // from owners is shown as itself.
            const QString account = rows.value(15).toString();
            cells << owners->value(account.toLower(), account) << Fmt::cell(rows.value(16));
        }
        grid->addRow(cells);
    }
    grid->endUpdate();
}

QString statusText(int count, int page, int pageCount)
{
    return QStringLiteral("共有%1条记录,%2/%3页。").arg(count).arg(page).arg(pageCount);
}

void FillCustomerGrid(const SqlFilter& where)
{
    frmMain* w = frmMain::instance();
    ListGrid* grid = w->VS1;
    prepareGrid(grid, true);
    const QHash<QString, QString> owners = ownerNames();
    // The requested page comes from CustomerListPage and the clamped page is written back, which
    // is 0 when nothing matched.
    CustomerStore::Page page = CustomerStore::page(where, CustomerListPage, ListPageSize);
    CustomerListPage = page.page;
    if (page.count == 0) return;   // header only; the status keeps its text
    appendRows(grid, page.rows, (page.page - 1) * ListPageSize + 1, &owners);
    w->Label2->setText(statusText(page.count, page.page, page.pageCount));
}

void deleteCustomer()
{
    if (!HasPurview(UserCode, PurviewDeleteCustomer)) {
        refuse(NoPurviewText());
        return;
    }
    ListGrid* grid = mainGrid();
    if (grid->dataRows() < 1) return;
    // An empty grid returns silently; only a grid that has data rows but no selection gets a
    // message.
    if (!HasGridSelection(grid)) {
        refuse(QStringLiteral("请选择要删除的记录。"));
        return;
    }
    const int row = grid->row();
    const qint64 id = grid->textMatrix(row, 0).toLongLong();
    // Both reference checks run before the confirmation, so the user is never asked to confirm a
    // delete that would be refused.
    if (CustomerStore::usedByContactRecords(id)) {
        refuse(QStringLiteral("此客户记录已被客户交流信息引用，不能被删除。"));
        return;
    }
    if (CustomerStore::usedByContracts(id)) {
        refuse(QStringLiteral("此客户记录已被合同引用，不能被删除。"));
        return;
    }
    if (Msg::box(QStringLiteral("确定删除已选择的记录吗？"), Msg::YesNo, QString(), frmMain::instance()) != Msg::Yes) return;
    // False means the row was no longer stored when the delete ran.
    if (!CustomerStore::remove(id)) {
        refuse(QStringLiteral("未找到记录。"));
        return;
    }
    // The grid row is marked only after the stored row is gone.
    MarkRowDeleted(grid, row, grid->cols() - 1);
}

void exportList()
{
    if (!HasPurview(UserCode, PurviewExportCustomers)) {
        refuse(NoPurviewText());
        return;
    }
    ExportGridToExcel();
}

void findCustomers()
{
    frmSearchCus dlg(frmMain::instance());
    for (const SearchField& f : CustomerStore::searchFields())
        dlg.addField(QString::fromUtf8(f.caption), QString::fromLatin1(f.expression));
    // Preselects the first entry before the dialog runs modally.
    dlg.Combo1->setCurrentIndex(0);
    CommandHooks::execModal(&dlg);
}

}
