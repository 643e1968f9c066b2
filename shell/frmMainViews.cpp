// The table of the main window's views: key, title, panel, editor, tool and how each fills
// the list pane. The view switch, the edit dispatch and the navigation tools read it.
#include "frmMainViews.h"

#include "Db.h"
#include "ListGrid.h"
#include "PagingState.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "frmMain.h"

#include <QLabel>
#include <QTreeWidgetItem>

namespace {

// Runs an installed loader; without one (its subsystem not installed) the grid stays empty.
template <class Hook, class... Args>
void runLoader(frmMain& w, const Hook& hook, Args&&... args)
{
    // An empty std::function tests false, so a missing loader falls back to showEmptyGrid. Loaders
    // that take no arguments pass only the hook.
    if (hook) hook(std::forward<Args>(args)...);
    else w.showEmptyGrid();
}

using Load = std::function<void(frmMain&, const MainView&)>;

// An icon-page view calls one frmMain member and ignores its row.
Load icons(void (frmMain::*page)())
{
    return [page](frmMain& w, const MainView&) { (w.*page)(); };
}

// The hook is captured by address, not by value, so each load reads whatever loader is installed
// at that moment. A loader set after the table is built is still used. "1=1" selects every row.
Load analysis(std::function<void(ListGrid*, const SqlFilter&)>* hook)
{
    return [hook](frmMain& w, const MainView&) { runLoader(w, *hook, w.VS1, SqlFilter(QStringLiteral("1=1"))); };
}

// Passes the row's group and the title text after the full-width colon. For example, "参数设置：客户类型"
// with group 2 passes 2 and "客户类型".
Load dictionary()
{
    return [](frmMain& w, const MainView& v) { runLoader(w, Loaders::FillDictGrid, v.group, QString::fromUtf8(v.title).section(QChar(0xFF1A), 1)); };
}

} // namespace

const QList<MainView>& mainViews()
{
    // Built once on first call. Table order is the search order of mainView and of the tool
    // dispatch, so the first row that matches wins.
    static const QList<MainView> table = {
        {"RootKey", "Vosk控制台", nullptr, nullptr, nullptr, 0, icons(&frmMain::ShowRootIcons)},
        {"htk", "所有合同信息", "PicHTToolbar", "contract", "Tool6", 0,
         [](frmMain& w, const MainView&) {
             // Label21 shows in the all-contracts view; the kind view hides it.
             w.Label21->show();
             // Stored in the global PactListFilter so the contract pager reloads with the same
             // filter.
             PactListFilter = GrantedKindsFilter(QStringLiteral("Pact_Kind")) && VisibleUsersFilter(QStringLiteral("Pact_AddRen"));
             runLoader(w, Loaders::FillPactGrid, PactListFilter, w.VS1);
         }},
        // Every contract-kind node; its title is the kind's name.
        {"$", "合同类别：", "PicHTToolbar", "contract", nullptr, 0,
         [](frmMain& w, const MainView& v) {
             // A kind key such as "12$" yields kind 12 once '$' is removed. A key whose remainder
             // is not a number gives 0 from toInt. The node's text is appended to the caption.
             const QString key = w.selectedKey();
             const QTreeWidgetItem* node = w.nodeByKey(key);
             w.setListTitle(QString::fromUtf8(v.title) + (node ? node->text(0) : QString()));
             const int kind = QString(key).remove(QLatin1Char('$')).toInt();
             PactListFilter = SqlFilter(QStringLiteral("T_pact.pact_kind = ?"), {kind}) &&
                              VisibleUsersFilter(QStringLiteral("Pact_AddRen"));
             w.Label21->hide();
             runLoader(w, Loaders::FillPactGrid, PactListFilter, w.VS1);
         }},
        {"wlkh", "所有往来客户信息", "PicCusToolbar", "wlkh", "Tool8", 0,
         [](frmMain& w, const MainView&) { runLoader(w, Loaders::FillCustomerGrid, SqlFilter()); }},
        {"khjl", "客户交流信息", "PicCusJl", "khjl", "Tool14", 0,
         [](frmMain& w, const MainView&) {
             // "1=1" asks for every contact record.
             SqlFilter where(QStringLiteral("1=1"));
             runLoader(w, Loaders::FillContactRecordPage, w.VS1, where);
         }},
        {"htfx", "合同汇总分析", nullptr, nullptr, nullptr, 0, icons(&frmMain::ShowPactAnalysisIcons)},
        {"allSC", "合同汇总分析：所有合同", nullptr, nullptr, nullptr, 0, icons(&frmMain::ShowAnalysisIcons)},
        {"allHTjsjh", "合同汇总分析：结算计划", "PicHtFx", nullptr, "Tool17", 0, analysis(&Loaders::FillBalancePlanGrid)},
        {"allHTjsmx", "合同汇总分析：结算明细", "PicHtFx", nullptr, "Tool19", 0, analysis(&Loaders::FillBalanceFactGrid)},
        {"allHTbgnr", "合同汇总分析：变更明细", "PicHtFx", nullptr, "Tool37", 0, analysis(&Loaders::FillPactVaryGrid)},
        {"allHTzxqk", "合同汇总分析：执行情况", "PicHtFx", nullptr, "Tool20", 0, analysis(&Loaders::FillPactExecGrid)},
        {"httj", "合同汇总分析：合同金额统计", nullptr, nullptr, nullptr, 0, icons(&frmMain::ShowMoneyStatIcons)},
        // The header is the view's; the loader only adds rows under it.
        {"Rytj", "合同汇总分析：合同金额统计(按用户统计)", "picHtMoneyTotal", nullptr, "Tool38", 0,
         [](frmMain& w, const MainView&) {
             // The loader is called directly, not through runLoader, so when it is missing the
             // prepared header stays without rows.
             w.prepareTotalsHeader();
             const SqlFilter all(QStringLiteral("1=1"));
             if (Loaders::FillPactAmountByUser) Loaders::FillPactAmountByUser(w.VS1, all, all);
         }},
        {"xtgl", "系统管理", nullptr, nullptr, nullptr, 0, icons(&frmMain::ShowSysAdminIcons)},
        {"htlb", "系统管理：合同类别", "PicSysHt", "htlb", nullptr, 0,
         [](frmMain& w, const MainView&) { runLoader(w, Loaders::FillPactKindGrid); }},
        {"zzjg", "系统管理：组织结构", nullptr, nullptr, nullptr, 0, icons(&frmMain::ShowOrgIcons)},
        {"bmgl", "系统管理：部门管理", "PicDeptToolbar", "bmgl", nullptr, 0,
         [](frmMain& w, const MainView&) { runLoader(w, Loaders::FillDeptGrid); }},
        {"xtzh", "系统管理：用户管理", "PicToolbar", "xtzh", nullptr, 0,
         [](frmMain& w, const MainView&) { runLoader(w, Loaders::FillUserGrid); }},
        {"cssz", "参数设置", nullptr, nullptr, nullptr, 0, icons(&frmMain::ShowDictionaryIcons)},
        {"gnqx", "系统管理：功能权限", "PicSysToolBar", "gnqx", nullptr, 0,
         [](frmMain& w, const MainView&) { runLoader(w, Loaders::FillPurviewGrid, QStringLiteral("0"), QStringLiteral("功能名称")); }},
        // The code lists: the caption after "参数设置：" is the group's name.
        {"khlx", "参数设置：客户类型", "PicPar", "dict", nullptr, 2, dictionary()},
        {"fkfs", "参数设置：付款方式", "PicPar", "dict", nullptr, 3, dictionary()},
        {"hblx", "参数设置：货币类型", "PicPar", "dict", nullptr, 4, dictionary()},
        {"shbz", "参数设置：审核标志", "PicPar", "dict", nullptr, 5, dictionary()},
        {"htzt", "参数设置：合同状态", "PicPar", "dict", nullptr, 6, dictionary()},
        {"ywlx", "参数设置：业务类型", "PicPar", "dict", nullptr, 7, dictionary()},
        {"bglx", "参数设置：变更类型", "PicPar", "dict", nullptr, 24, dictionary()},
        {"jsfs", "参数设置：结算方式", "PicPar", "dict", nullptr, 25, dictionary()},
        {"jsxz", "参数设置：结算性质", "PicPar", "dict", nullptr, 26, dictionary()},
        {"jlfs", "参数设置：交流方式", "PicPar", "dict", nullptr, 32, dictionary()},
        {"zycd", "参数设置：重要程度", "PicPar", "dict", nullptr, 37, dictionary()},
    };
    return table;
}

const MainView* mainView(const QString& key)
{
    // Any key containing '$', in any position, returns the "$" row. Other keys must match exactly.
    // The pointer is into the static table and stays valid for the whole program.
    const bool kindNode = key.contains(QLatin1Char('$'));
    for (const MainView& v : mainViews()) {
        if (kindNode ? qstrcmp(v.key, "$") == 0 : key == QLatin1String(v.key)) return &v;
    }
    return nullptr;
}
