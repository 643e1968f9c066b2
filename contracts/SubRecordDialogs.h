#pragma once
#include <QString>
#include <functional>

class QWidget;
class ListGrid;

// The four sub-record dialogs of the contract editor (payment plan, actual settlement,
// change, execution record). The editor runs the permission and selection tests, checks
// that a record to be modified still exists and works out the open amount; then it calls
// the dialog's hook with a Request and the hook shows the dialog modally
// (CommandHooks::execModal). The dialog prepares its own controls from the request (code
// combos, the ratio items, today's date for a new record, the stored fields of the record
// named by `tag` when modifying, the hint "可设置的结算金额不能超过 " + open), saves, and
// writes its row into `grid` itself: appended with the new ID and the grid's row count as
// running number, or the data columns of `row` overwritten. An empty hook does nothing.
namespace SubRecordDialogs {

struct Request {
    QWidget* editor = nullptr;  // the contract editor: parent of the dialog
    ListGrid* grid = nullptr;   // VS1 plans, Vs2 settlements, Vs3 changes, Vs4 executions
    // Empty for a new record (the dialog keeps its own caption); the modify caption
    // ("修改合同结算计划", "修改合同结算明细", "修改合同变更情况", "修改合同执行情况")
    // for an existing one. The caption alone tells the two modes apart.
    QString caption;
    // New: the contract's link key (Pact_Flag). Modify: the record's ID (column 0 of `row`).
    QString tag;
    QString pactFlag;           // the contract's link key, in both modes
    int row = -1;               // modify: the grid row to overwrite; new: -1

    // Plan and settlement dialogs only (empty for changes and execution records):
    QString total;              // Text1: the contract total as the editor holds it (HTmoney)
    QString sum;                // Text2: sum of the other records of the contract, "0" for none
    QString open;               // Text5: total - sum as plain decimal text; may be negative

    bool isModify() const { return !caption.isEmpty(); }
};

using Hook = std::function<void(const Request&)>;
extern Hook Plan;   // frmPactBalancePlan
extern Hook Fact;   // frmPactBalanceFact
extern Hook Vary;   // frmPactVary
extern Hook Exec;   // frmPactExec

// Calls the hook when one is installed.
void open(const Hook& hook, const Request& request);
}
