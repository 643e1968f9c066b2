/*
 * Defines the loader hooks, each empty until its subsystem assigns it, and keeps the editors in a
 * map from view key to hook.
 */
#include "ViewLoaders.h"

#include <QHash>

namespace Loaders {
std::function<void(SqlFilter&, ListGrid*)> FillPactGrid;
std::function<void(const SqlFilter&)> FillCustomerGrid;
std::function<void(ListGrid*, SqlFilter&)> FillContactRecordPage;
std::function<void(ListGrid*, const SqlFilter&)> FillBalancePlanGrid;
std::function<void(ListGrid*, const SqlFilter&)> FillBalanceFactGrid;
std::function<void(ListGrid*, const SqlFilter&)> FillPactVaryGrid;
std::function<void(ListGrid*, const SqlFilter&)> FillPactExecGrid;
std::function<void(ListGrid*, const SqlFilter&, const SqlFilter&)> FillPactAmountByUser;
std::function<void()> FillDeptGrid;
std::function<void()> FillPactKindGrid;
std::function<void(const QString&, const QString&)> FillPurviewGrid;
std::function<void(int, const QString&)> FillDictGrid;
std::function<void()> FillUserGrid;

namespace {
// Built on first call, so a setEditor made during the static start-up of another file finds the
// map ready.
QHash<QString, EditorHook>& editors()
{
    static QHash<QString, EditorHook> map;
    return map;
}
}

// A second hook for the same key replaces the first.
void setEditor(const QString& viewKey, EditorHook hook) { editors().insert(viewKey, std::move(hook)); }
// An unknown key gives an empty hook.
EditorHook editor(const QString& viewKey) { return editors().value(viewKey); }
}
