/*
 * Fills the main window's single grid with the administration lists. prepare resets the grid to
 * one header row and sets the headers and widths. One query then adds rows with the record ID in
 * column 0, a running number in column 1 and the fields from column 2 on, and setCount writes the
 * total into the status label. appendRow and rewriteRow keep that same layout when dialogs add or
 * change rows later. The purview and dictionary lists also leave their group and caption in Label3
 * and Label4, where the dictionary commands read them back.
 */
#include "AdminLists.h"
#include "AdminStore.h"
#include "Db.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "frmMain.h"

#include <QLabel>
#include <QSqlQuery>

namespace AdminLists {

namespace {

QString number(int n) { return QStringLiteral(" %1").arg(n); }

// One query, one pass: column 0 the ID, column 1 the running number, then the fields.
int fill(ListGrid* grid, QSqlQuery& q, int fields)
{
    // fields counts the query columns after the ID. Example with fields = 3: the values (7, "A",
    // "m", t) become the cells [7, " 1", A, m, t] of the first row.
    grid->beginUpdate();
    int n = 0;
    while (q.next()) {
        QStringList cells{Fmt::cell(q.value(0)), number(++n)};
        for (int f = 1; f <= fields; ++f) cells << Fmt::cell(q.value(f));
        grid->addRow(cells);
    }
    grid->endUpdate();
    setCount(n);
    return n;
}

ListGrid* mainGrid() { return frmMain::instance()->VS1; }

} // namespace

void prepare(ListGrid* grid, const QStringList& headers, const QList<int>& widths)
{
    grid->clear();
    // Rows drop to the header row alone before any data is added; setFixedRows(1) keeps that
    // header out of the data rows.
    grid->setCols(headers.size());
    grid->setRows(1);
    grid->setFixedRows(1);
    for (int c = 0; c < headers.size(); ++c) grid->setTextMatrix(0, c, headers.at(c));
    // Widths beyond the header count are ignored, and a negative width keeps the column's current
    // width; every list passes -1 for the ID column.
    for (int c = 0; c < widths.size() && c < headers.size(); ++c)
        if (widths.at(c) >= 0) grid->setColWidth(c, widths.at(c));
    grid->setRowHeightTwips(280);
}

void setCount(int count)
{
    frmMain::instance()->Label2->setText(QStringLiteral("共有记录数：%1").arg(count));
}

int appendRow(ListGrid* grid, QStringList cells)
{
    // The header row counts, so with a header and three data rows rows() is 4 and the new row is
    // numbered 4.
    cells.insert(1, QString::number(grid->rows()));
    grid->addRow(cells);
    // The index of the row just added.
    return grid->rows() - 1;
}

void appendRowCounted(ListGrid* grid, const QStringList& cells)
{
    if (!grid) return;
    appendRow(grid, cells);
    // The count leaves out the one header row.
    setCount(grid->rows() - 1);
}

void rewriteRow(ListGrid* grid, int row, const QStringList& cells)
{
    // A row index that is the header or past the end is ignored; cells[0] lands in column 2,
    // leaving the ID and running number alone.
    if (!grid || row < grid->fixedRows() || row >= grid->rows()) return;
    for (int c = 0; c < cells.size(); ++c) grid->setTextMatrix(row, c + 2, cells.at(c));
}

void FillUserGrid()
{
    ListGrid* grid = mainGrid();
    // The password column stays empty: only salted hashes are stored, and they are nobody's to see.
    prepare(grid, {QStringLiteral("ID"), QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("帐号"),
                   QStringLiteral("密码"), QStringLiteral("所在部门"), QStringLiteral("修改时间"), QStringLiteral("系统管理员")},
            {-1, 600, 2100, 2100, 2100, 2100, 2500, 1000});
    QSqlQuery q = Db::exec(QStringLiteral("select T_User.ID, T_User.Xm, T_User.Zh, T_dept.mc, T_User.AddTime, "
                                          "T_User.IsManager, T_User.isuse from T_User "
                                          "inner join T_dept on T_User.Dept_ID = T_dept.ID order by T_User.ID"));
    grid->beginUpdate();
    int n = 0;
    while (q.next()) {
        // A non-zero IsManager shows the first flag text; zero or null shows the second.
        grid->addRow({Fmt::cell(q.value(0)), number(++n), q.value(1).toString(), q.value(2).toString(), QString(),
                      q.value(3).toString(), Fmt::cell(q.value(4)),
                      q.value(5).toInt() != 0 ? QStringLiteral("是") : QStringLiteral("否")});
        const QVariant isuse = q.value(6);
        // Only an isuse of 0 marks the row frozen; a null isuse, as a new account has, is shown
        // active.
        if (!isuse.isNull() && isuse.toInt() == 0) {
            const int row = grid->rows() - 1;
            for (int c = 1; c < grid->cols(); ++c) grid->setCellStrikeOut(row, c, true);
        }
    }
    grid->endUpdate();
    setCount(n);
}

void FillDeptGrid()
{
    ListGrid* grid = mainGrid();
    prepare(grid, {QStringLiteral("ID"), QStringLiteral("序号"), QStringLiteral("部门名称"), QStringLiteral("描述"),
                   QStringLiteral("备注"), QStringLiteral("创建时间")},
            {-1, 600, 3000, 3000, 2500, 2500});
    // The reserved department is kept out of reach here.
    QSqlQuery q = Db::exec(QStringLiteral("select ID, mc, Dept_ms, Memo, addtime from T_dept where mc <> ? order by ID"),
                           {QStringLiteral("管理员")});
    fill(grid, q, 4);
}

void FillPactKindGrid()
{
    ListGrid* grid = mainGrid();
    prepare(grid, {QStringLiteral("ID"), QStringLiteral("序号"), QStringLiteral("合同类别"), QStringLiteral("备注"),
                   QStringLiteral("创建时间")},
            {-1, 600, 4000, 4000, 2000});
    QSqlQuery q = Db::exec(QStringLiteral("select ID, PactKind_Name, PactKindMemo, addtime from T_PactKind order by ID"));
    fill(grid, q, 3);
}

void FillPurviewGrid(const QString& group, const QString& caption)
{
    ListGrid* grid = mainGrid();
    prepare(grid, {QStringLiteral("ID"), QStringLiteral("序号"), caption, QStringLiteral("备注"), QStringLiteral("创建时间")},
            {-1, 600, 4000, 4000, 2500});
    QSqlQuery q = Db::exec(QStringLiteral("select ID, mc, MemoValue, addtime from T_Purview where upid = ? order by ID"),
                           {AdminStore::idValue(group)});
    fill(grid, q, 3);
    // Kept in the main window so the add and edit dictionary dialogs can copy the group and
    // caption of the list shown.
    frmMain::instance()->Label3->setText(group);
    frmMain::instance()->Label4->setText(caption);
}

void FillDictGrid(int group, const QString& caption)
{
    ListGrid* grid = mainGrid();
    prepare(grid, {QStringLiteral("ID"), QStringLiteral("序号"), caption, QStringLiteral("备注"), QStringLiteral("创建时间")},
            {-1, 600, 4000, 4000, 2500});
    QSqlQuery q = Db::exec(QStringLiteral("select ID, mc, MemoValue, addtime from T_DataDictionary where UpID = ? order by ID"),
                           {group});
    fill(grid, q, 3);
    // The numeric group is stored as text, in the same label FillPurviewGrid uses.
    frmMain::instance()->Label3->setText(QString::number(group));
    frmMain::instance()->Label4->setText(caption);
}

}
