#pragma once
#include <QString>
#include <QStringList>

class ListGrid;

// The administration lists of the main window's grid. None is restricted to visible accounts.
namespace AdminLists {
void FillUserGrid();
void FillDeptGrid();
void FillPactKindGrid();
void FillPurviewGrid(const QString& group, const QString& caption);
void FillDictGrid(int group, const QString& caption);

// Resets a grid to one header row with these headers; widths in twips (-1 keeps the width).
void prepare(ListGrid* grid, const QStringList& headers, const QList<int>& widths);
// "共有记录数：" and the count, in the main window's status line.
void setCount(int count);
// A row appended by a dialog after an add: running number = the rows before it.
int appendRow(ListGrid* grid, QStringList cells);
// The same with the new count in the status line; nothing without a grid.
void appendRowCounted(ListGrid* grid, const QStringList& cells);
// The row a dialog modified, rewritten from column 2 on; nothing when the row is gone.
void rewriteRow(ListGrid* grid, int row, const QStringList& cells);
}
