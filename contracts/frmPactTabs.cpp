// The contract editor's four sub-record tabs: their grids and row commands.
#include "frmPact.h"

#include "Fmt.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PactList.h"
#include "Pub_Common.h"
#include "Purview.h"
#include "RunCommand.h"
#include "Session.h"
#include "SubRecordDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// One entry per sub-record grid: the caption for the modify dialog, the column layout, the hook
// that opens the record dialog and whether the open amount is computed.
struct SubList {
    const char* modifyCaption;
    int lastCol;                        // the last column, marked "已删除" with those before it
    SubRecordDialogs::Hook* hook;
    bool settlement;                    // plans and settlements hand over the open amount
    QList<GridColumn> columns;
};

// Indexed by int(kind), so the order must match SubKind: plans, settlements, changes, execution
// records. Column 0 of each list is ID, and lastCol is the index of the last column, e.g. 9 for
// the ten plan columns.
const SubList& subList(SubKind kind)
{
    static const SubList lists[] = {
        {"修改合同结算计划", 9, &SubRecordDialogs::Plan, true,
         {{"ID", -1}, {"序号", 500}, {"结算方式", 1000}, {"结算性质", 1000}, {"合同总金额", 1000, GridAmountSample},
          {"结算比例", 800}, {"结算金额", 800, GridAmountSample}, {"负责人", 1200}, {"计划结算日期", 2000}, {"备注", 2000}}},
        {"修改合同结算明细", 11, &SubRecordDialogs::Fact, true,
         {{"ID", -1}, {"序号", 500}, {"结算方式", 1000}, {"结算性质", 1000}, {"合同总金额", 1000, GridAmountSample},
          {"结算比例", 800}, {"结算金额", 800, GridAmountSample}, {"结算日期", 1200}, {"对方经手人", 1000}, {"承办人", 1000},
          {"负责人", 1000}, {"备注", 2500}}},
        {"修改合同变更情况", 9, &SubRecordDialogs::Vary, false,
         {{"ID", -1}, {"序号", 600}, {"变更类型", 1200}, {"变更原因", 2500}, {"变更说明", 2500},
          {"变更依据", 2500}, {"变更日期", 1500}, {"批准人", 1200}, {"负责人", 1200}, {"备注", 2500}}},
        {"修改合同执行情况", 5, &SubRecordDialogs::Exec, false,
         {{"ID", -1}, {"序号", 600}, {"执行日期", 1200}, {"负责人", 900}, {"执行情况", 2400}, {"备注", 2500}}},
    };
    return lists[int(kind)];
}

// Settlements need their own right besides the contract right, on every write path.
QList<int> rights(SubKind kind)
{
    if (kind == SubKind::Fact) return {PurviewEditContract, PurviewActualPayment};
    return {PurviewEditContract};
}

} // namespace

// Builds one sub-record page: title, grid taking the spare height, and a right-aligned row of
// buttons. The grid and buttons are reference parameters, so the caller's members receive the new
// widgets.
QWidget* frmPact::buildSubTab(SubKind kind, const QString& title, ListGrid*& grid, QPushButton*& add,
                              QPushButton*& modify, QPushButton*& remove, QPushButton*& exit)
{
    auto* page = new QWidget(SSTab1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(title, page));
    grid = new ListGrid(page);
    PrepareGrid(grid, subList(kind).columns);
    v->addWidget(grid, 1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    auto make = [page, h](const QString& caption) {
        auto* b = new QPushButton(caption, page);
        // Keeps the button from becoming the dialog's default button, so Enter does not press it.
        b->setAutoDefault(false);
        h->addWidget(b);
        return b;
    };
    add = make(QStringLiteral("新增(&N)"));
    modify = make(QStringLiteral("修改(&M)"));
    remove = make(QStringLiteral("删除(&D)"));
    exit = make(QStringLiteral("退出(&E)"));
    v->addLayout(h);

    connect(add, &QPushButton::clicked, this, Guarded(this, [this, kind] { newRecord(kind); }));
    connect(modify, &QPushButton::clicked, this, Guarded(this, [this, kind] { openRecord(kind); }));
    connect(remove, &QPushButton::clicked, this, Guarded(this, [this, kind] { deleteRecord(kind); }));
    // Exit closes the whole editor, not just this tab.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // A double click takes the same path as the modify button, rights included.
    connect(grid, &ListGrid::rowDoubleClicked, this, Guarded(this, [this, kind] { openRecord(kind); }));
    return page;
}

ListGrid* frmPact::grid(SubKind kind) const
{
    // The trailing nullptr is reached only for a value outside the four kinds.
    switch (kind) {
    case SubKind::Plan: return VS1;
    case SubKind::Fact: return Vs2;
    case SubKind::Vary: return Vs3;
    case SubKind::Exec: return Vs4;
    }
    return nullptr;
}

void frmPact::LoadPactSubGrids(const QString& pactFlag)
{
    // Each grid is reset to its columns before its rows are added, so a reload replaces old rows
    // instead of appending to them.
    const PactSubRows rows = LoadPactSubRows(pactFlag);
    auto fill = [this](SubKind kind, const QList<QStringList>& cells) {
        ListGrid* g = grid(kind);
        PrepareGrid(g, subList(kind).columns);
        g->beginUpdate();
        for (const QStringList& r : cells) g->addRow(r);
        g->endUpdate();
    };
    fill(SubKind::Exec, rows.exec);
    fill(SubKind::Vary, rows.vary);
    fill(SubKind::Fact, rows.fact);
    fill(SubKind::Plan, rows.plan);
}

namespace {

bool granted(QWidget* parent, SubKind kind)
{
    // Stops at the first right the user lacks, so one message is shown even when both settlement
    // rights are missing.
    for (int right : rights(kind))
        if (!HasPurview(UserCode, right)) {
            Msg::box(NoPurviewText(), Msg::Critical, AppTitle, parent);
            return false;
        }
    return true;
}

// The selection test: nothing on an empty grid, the refusal on the header or a deleted row.
bool selected(QWidget* parent, ListGrid* g, const QString& refusal)
{
    // An empty grid returns false without any message.
    if (g->dataRows() < 1) return false;
    if (!HasGridSelection(g)) {
        Msg::box(refusal, Msg::Critical, AppTitle, parent);
        return false;
    }
    return true;
}

} // namespace

void frmPact::newRecord(SubKind kind)
{
    if (!granted(this, kind)) return;
    // Row -1 marks a new record, and the tag is the contract's link key.
    SubRecordDialogs::open(*subList(kind).hook, request(kind, Pact_Flag->text(), -1));
}

SubRecordDialogs::Request frmPact::request(SubKind kind, const QString& tag, int row) const
{
    const SubList& list = subList(kind);
    // For a modify the tag is the record ID; for a new record it is the link key.
    const bool modify = row >= 0;
    SubRecordDialogs::Request r;
    r.editor = const_cast<frmPact*>(this);
    r.grid = grid(kind);
    r.caption = modify ? QString::fromUtf8(list.modifyCaption) : QString();
    r.tag = tag;
    r.pactFlag = Pact_Flag->text();
    r.row = row;
    // Only plans and settlements get the total, sum and open amount; the total is the contract
    // amount held in the hidden HTmoney label.
    if (list.settlement) {
        // The record being modified is left out of the sum.
        const QString sum = SettlementSum(kind, r.pactFlag, modify ? tag : QString());
        r.total = HTmoney->text();
        r.sum = sum;
        r.open = OpenAmountText(r.total, sum);
    }
    return r;
}

void frmPact::openRecord(SubKind kind)
{
    if (!granted(this, kind)) return;
    ListGrid* g = grid(kind);
    if (!selected(this, g, QStringLiteral("请选择要修改的记录。"))) return;
    const int row = g->row();
    // Column 0 holds the record ID. The record is looked up before the dialog opens, so one that
    // is gone gets the not-found message instead.
    const QString id = g->textMatrix(row, 0);
    if (!SubRecordExists(kind, id)) {
        Msg::box(QStringLiteral("对不起，没有找到此记录。"), Msg::Critical, AppTitle, this);
        return;
    }
    SubRecordDialogs::open(*subList(kind).hook, request(kind, id, row));
}

void frmPact::deleteRecord(SubKind kind)
{
    if (!granted(this, kind)) return;
    ListGrid* g = grid(kind);
    if (!selected(this, g, QStringLiteral("请选择要删除的记录。"))) return;
    // Nothing is deleted unless the user answers Yes.
    if (Msg::box(QStringLiteral("确定删除已选择的记录吗？"), Msg::YesNo, AppTitle, this) != Msg::Yes) return;
    const int row = g->row();
    // The row is marked deleted up to lastCol whether or not DeleteSubRecord found the record;
    // only the message differs.
    const bool deleted = DeleteSubRecord(kind, g->textMatrix(row, 0));
    MarkRowDeleted(g, row, subList(kind).lastCol);
    Msg::box(deleted ? QStringLiteral("删除成功。") : QStringLiteral("对不起，没有找到此记录。"),
             deleted ? Msg::OkOnly : Msg::Critical, AppTitle, this);
}
