/*
 * Error boundary for commands and row helpers shared by the list grids. RunCommand runs a handler
 * and turns any exception into a critical message box, using ErrorText for the wording.
 * HasGridSelection and MarkRowDeleted agree on the same mark: a deleted row keeps its place with
 * an empty column 0.
 */
#include "RunCommand.h"
#include "Db.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"

#include <QWidget>
#include <cmath>
#include <limits>

QString ErrorText(const std::exception& e)
{
    // A DbError's message() is used in preference to what(); any other std::exception's what() is
    // read as UTF-8.
    const QString text = dynamic_cast<const DbError*>(&e) ? static_cast<const DbError&>(e).message() : QString::fromUtf8(e.what());
    // A message box never stands empty.
    return text.trimmed().isEmpty() ? QStringLiteral("未知错误。") : text;
}

void RunCommand(QWidget* parent, const std::function<void()>& command)
{
    // An empty std::function is skipped rather than called, since calling it would throw
    // std::bad_function_call.
    if (!command) return;
    try {
        command();
    } catch (const std::exception& e) {
        Msg::box(ErrorText(e), Msg::Critical, AppTitle, parent);
    } catch (...) {
        // Exceptions not derived from std::exception are also caught, with a fixed text.
        Msg::box(QStringLiteral("未知错误。"), Msg::Critical, AppTitle, parent);
    }
}

bool HasGridSelection(const ListGrid* grid)
{
    if (!grid || grid->dataRows() < 1) return false;
    const int row = grid->row();
    // A cursor on a fixed header row is no selection; with one fixed row, row 0 gives false.
    if (row < grid->fixedRows()) return false;
    const QString id = grid->textMatrix(row, 0);
    return !id.isEmpty() && id != QLatin1String("ID");
}

void MarkRowDeleted(ListGrid* grid, int row, int lastCol)
{
    // Rows outside the data range are ignored; lastCol is capped at the last existing column.
    if (!grid || row < grid->fixedRows() || row >= grid->rows()) return;
    grid->setTextMatrix(row, 0, QString());
    for (int c = 1; c <= lastCol && c < grid->cols(); ++c) grid->setTextMatrix(row, c, QStringLiteral("已删除"));
}

int TypedPage(double v)
{
    const double r = std::nearbyint(v);
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) return 0;
    const int page = static_cast<int>(r);
    // nearbyint uses the default rounding mode, round half to even: 2.5→2, 3.5→4. 0 stays 0, -3
    // becomes 1, and 3e10 gives 0.
    return page < 0 ? 1 : page;
}
