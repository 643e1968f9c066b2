/*
 * Edits three grant sets of one account: its permissions, the contract kinds it may open and the
 * users it manages. Each set is a ListGrid on its own tab, with a checkable second column.
 * loadGrids fills every grid with everything grantable and ticks what the account already holds.
 * Command1_Click collects the ticks and passes all three lists to AdminStore::saveGrants in one
 * call. Permissions and kinds are identified by the ID in column 0, managed users by the account
 * text in column 3.
 */
#include "frmPurViewStep.h"
#include "AdminLists.h"
#include "AdminStore.h"
#include "Db.h"
#include "Fmt.h"
#include "FormParts.h"
#include "ListGrid.h"
#include "RunCommand.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace FormParts;

namespace {

ListGrid* tickList(QWidget* parent, const char* name)
{
    auto* g = new ListGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// One row per offered item: ID, tick, two texts. Only the tick can be changed.
void fillTicks(ListGrid* grid, const QString& third, const QString& fourth, QSqlQuery& q,
               const std::function<bool(const QSqlQuery&)>& held)
{
    // The query must return the ID and then two texts in its columns 0, 1 and 2. Grid column 1
    // holds no text and carries only the tick.
    AdminLists::prepare(grid, {QStringLiteral("ID"), QStringLiteral("选择"), third, fourth}, {-1, 600, 2000, 4000});
    grid->beginUpdate();
    while (q.next()) {
        grid->addRow({Fmt::cell(q.value(0)), QString(), q.value(1).toString(), q.value(2).toString()});
        const int row = grid->rows() - 1;
        grid->setCellCheckable(row, 1, true);
        // held is called while the query sits on the current row, so it can read any column of
        // that row.
        grid->setCellChecked(row, 1, held(q));
    }
    grid->endUpdate();
}

QList<qint64> tickedIds(const ListGrid* grid)
{
    QList<qint64> out;
    // Starts after the fixed header rows, so captions are never read as IDs.
    for (int r = grid->fixedRows(); r < grid->rows(); ++r)
        if (grid->isCellChecked(r, 1)) out << AdminStore::idValue(grid->textMatrix(r, 0));
    return out;
}

}

frmPurViewStep::frmPurViewStep(const QString& account, QWidget* parent) : QDialog(parent), m_account(account)
{
    setObjectName(QStringLiteral("frmPurViewStep"));
    setWindowTitle(QStringLiteral("为帐号[%1]设置权限").arg(account));
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    // Builds one tab with a label above a grid that takes all spare height, and writes both
    // widgets into the referenced members. It returns the layout so the caller can add widgets
    // below the grid.
    auto page = [this](const QString& caption, QLabel*& lbl, const char* labelName, const QString& text, ListGrid*& grid,
                       const char* gridName) {
        auto* w = new QWidget(SSTab1);
        auto* box = new QVBoxLayout(w);
        lbl = label(w, labelName, text);
        grid = tickList(w, gridName);
        box->addWidget(lbl);
        box->addWidget(grid, 1);
        SSTab1->addTab(w, caption);
        return box;
    };
    page(QStringLiteral("用户权限"), Label3, "Label3", QStringLiteral("设置此用户所拥有的功能权限"), VS1, "VS1");
    page(QStringLiteral("合同库访问"), Label2, "Label2",
         QStringLiteral("指定此用户可访问的合同类别(勾选‘选择’列即可选择):"), Vs2, "Vs2");
    QVBoxLayout* managed = page(QStringLiteral("下属管理"), Label5, "Label5", QStringLiteral("选择此用户能管理的人员"), Vs3, "Vs3");
    // The explanation frame goes on the third tab, under Vs3, because Vs3's parent is that tab's
    // page.
    Frame1 = new QFrame(Vs3->parentWidget());
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    Label4 = label(Frame1, "Label4",
                   QStringLiteral("下属管理:是指此用户可以管理的下属人员。管理内容包括其合同信息、客户信息等。"
                                  "此功能主要用于上级对下级的信息管理,如部门主管可以管理其下属人员的合同,查看其进展程度,到帐情况等等。"));
    Label4->setWordWrap(true);
    (new QVBoxLayout(Frame1))->addWidget(Label4);
    managed->addWidget(Frame1);

    finish(this, SSTab1, Command1, Command2, [this] { Command1_Click(); }, false);
    resize(640, 460);
    // Runs only after all three grids exist, since loadGrids fills VS1, Vs2 and Vs3.
    loadGrids();
    // The permissions to tick, not the tab bar above them.
    VS1->setFocus();
}

void frmPurViewStep::loadGrids()
{
    // The account's grants are read once; the lists offer everything grantable.
    const AdminStore::Grants g = AdminStore::loadGrants(m_account);
    // Only rows whose upid is not 0 are offered.
    QSqlQuery purviews = Db::exec(QStringLiteral("select ID, mc, MemoValue from T_Purview where upid <> 0 order by ID"));
    fillTicks(VS1, QStringLiteral("用户权限"), QStringLiteral("备注"), purviews,
              [&g](const QSqlQuery& q) { return g.purviews.contains(q.value(0).toLongLong()); });
    QSqlQuery kinds = Db::exec(QStringLiteral("select ID, PactKind_Name, PactKindMemo from T_PactKind order by ID"));
    fillTicks(Vs2, QStringLiteral("合同库名称"), QStringLiteral("合同库描述"), kinds,
              [&g](const QSqlQuery& q) { return g.kinds.contains(q.value(0).toLongLong()); });
    const SqlDialect d = SqlDialect::of(Db::connection());
    // The NOT around the equalsNoCase clause, bound to m_account, leaves the account itself out of
    // the users it can manage.
    QSqlQuery users = Db::exec(QStringLiteral("select ID, Xm, Zh from T_User where not (%1) order by ID").arg(d.equalsNoCase(QStringLiteral("Zh"))),
                               {m_account});
    fillTicks(Vs3, QStringLiteral("用户姓名"), QStringLiteral("帐号"), users,
              [&g](const QSqlQuery& q) { return g.managed.contains(q.value(2).toString().toLower()); });
}

void frmPurViewStep::Command1_Click()
{
    QStringList managed;
    for (int r = Vs3->fixedRows(); r < Vs3->rows(); ++r)
        if (Vs3->isCellChecked(r, 1)) managed << Vs3->textMatrix(r, 3);
    // All three sets are passed together, and a grid with no ticks gives an empty list for its
    // set.
    AdminStore::saveGrants(m_account, tickedIds(VS1), tickedIds(Vs2), managed);
    accept();
}
