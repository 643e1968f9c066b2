#pragma once
#include "Db.h"
#include <functional>

class ListGrid;

// The list loaders of the customer, contract and administration lists. The main window
// calls them through these hooks; the subsystem that owns a list installs its loader at
// start-up. Until then a view shows an empty grid (header only, no rows).
namespace Loaders {
extern std::function<void(SqlFilter& filter, ListGrid* grid)> FillPactGrid;
extern std::function<void(const SqlFilter& filter)> FillCustomerGrid;
extern std::function<void(ListGrid* grid, SqlFilter& filter)> FillContactRecordPage;
extern std::function<void(ListGrid* grid, const SqlFilter& filter)> FillBalancePlanGrid;
extern std::function<void(ListGrid* grid, const SqlFilter& filter)> FillBalanceFactGrid;
extern std::function<void(ListGrid* grid, const SqlFilter& filter)> FillPactVaryGrid;
extern std::function<void(ListGrid* grid, const SqlFilter& filter)> FillPactExecGrid;
extern std::function<void(ListGrid* grid, const SqlFilter& planFilter, const SqlFilter& factFilter)> FillPactAmountByUser;
extern std::function<void()> FillDeptGrid;
extern std::function<void()> FillPactKindGrid;
extern std::function<void(const QString& group, const QString& caption)> FillPurviewGrid;
extern std::function<void(int group, const QString& caption)> FillDictGrid;
extern std::function<void()> FillUserGrid;

// Editors opened by the edit dispatch, keyed by view ("wlkh", "xtzh", "contract", ...),
// installed by the subsystem that owns the dialog: (record ID text, grid row) -> nothing.
using EditorHook = std::function<void(const QString& id, int row)>;
void setEditor(const QString& viewKey, EditorHook hook);
EditorHook editor(const QString& viewKey);
}
