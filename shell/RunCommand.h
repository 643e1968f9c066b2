#pragma once
#include <QString>
#include <exception>
#include <functional>

class QWidget;
class ListGrid;

// The boundary of every command, button and dialog handler: an error that ends the command
// is shown here (critical icon, program title) and the command ends, so no exception ever
// unwinds through Qt's event dispatch.
void RunCommand(QWidget* parent, const std::function<void()>& command);
// A slot for connect(): the handler run through RunCommand.
inline std::function<void()> Guarded(QWidget* parent, std::function<void()> handler)
{
    return [parent, handler = std::move(handler)] { RunCommand(parent, handler); };
}
// The text a caught error shows: a database error's message, else what() as UTF-8; never empty.
QString ErrorText(const std::exception& e);

// The selection test of the row commands, on any grid: a data row under the cursor whose
// column 0 is neither "ID" nor "" (a deleted row).
bool HasGridSelection(const ListGrid* grid);
// A deleted row stays: column 0 becomes "", "已删除" goes into cells 1..lastCol.
void MarkRowDeleted(ListGrid* grid, int row, int lastCol);

// A page typed into a pager or the customer picker: rounded half to even; outside the
// 32-bit range 0; a negative page the first.
int TypedPage(double value);
