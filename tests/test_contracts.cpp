// The contract list, the contract editor with its sub-record tabs and attachments, and the
// contract panel's commands.
#include "CommandHooks.h"
#include "CustomerServices.h"
#include "Db.h"
#include "Fixture.h"
#include "ListGrid.h"
#include "PactList.h"
#include "PactStore.h"
#include "PagingState.h"
#include "Pub_Common.h"
#include "Session.h"
#include "SubRecordDialogs.h"
#include "ViewLoaders.h"
#include "frmMain.h"
#include "frmMainViews.h"
#include "frmCustomer.h"
#include "frmPact.h"
#include "frmPactBalancePlan.h"
#include "frmPurViewStep.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

namespace {

// Inserts a customer owned by `owner`, with a fresh FjFlag, and returns its ID as int.
int addCustomer(const QString& name, const QString& owner = QStringLiteral("Admin"))
{
    return Db::insertWithNewID(QStringLiteral("T_Customer"),
                               {QStringLiteral("Customer_Name"), QStringLiteral("AddRen"), QStringLiteral("FjFlag")},
                               {name, owner, NewGuidText()});
}

// A contract with the given columns over plain defaults; returns its ID.
int addPact(int customer, const QVariantMap& set = {})
{
    // Defaults: kind 12, style 10, amount 100, owner Admin, begun on 2026/1/2 and added then at
    // 9:05. The fresh Pact_Flag is the key that sub-records and attachments carry. A null QVariant
    // in `set` stores the column empty (see listCells).
    QVariantMap v = {{"Pact_Flag", NewGuidText()}, {"Pact_Name", QStringLiteral("合同")}, {"CustomerID", customer},
                     {"Pact_Kind", 12}, {"Pact_Style", 10}, {"Pact_Money", 100}, {"Pact_AddRen", QStringLiteral("Admin")},
                     {"Pact_BeginTime", QDate(2026, 1, 2)}, {"Pact_AddTime", QDateTime(QDate(2026, 1, 2), QTime(9, 5))}};
    // A key in `set` replaces the default of the same name; any other key adds a column.
    for (auto it = set.begin(); it != set.end(); ++it) v.insert(it.key(), it.value());
    // keys() and values() of one QVariantMap come in the same key order, so each column lines up
    // with its value.
    return Db::insertWithNewID(QStringLiteral("T_Pact"), v.keys(), v.values());
}

// The key the sub-record tables and the attachment table use for a contract, instead of its ID.
QString flagOf(int pactId)
{
    return Db::scalar(QStringLiteral("SELECT Pact_Flag FROM T_Pact WHERE ID = ?"), {pactId}).toString();
}

// Pact_Flag is always set from `flag`, even if `set` holds one. Returns the new sub-record's ID.
int addSub(const QString& table, const QString& flag, const QVariantMap& set = {})
{
    QVariantMap v = set;
    v.insert(QStringLiteral("Pact_Flag"), flag);
    return Db::insertWithNewID(table, v.keys(), v.values());
}

// Fj_Size is the byte count and Fj_Nr the content itself.
void addAttachment(const QString& flag, const QString& name, const QByteArray& bytes)
{
    Db::insertWithNewID(QStringLiteral("T_fj"),
                        {QStringLiteral("FjFlag"), QStringLiteral("Fj_Name"), QStringLiteral("Fj_Size"), QStringLiteral("Fj_Nr")},
                        {flag, name, int(bytes.size()), bytes});
}

int count(const QString& sql, const QVariantList& values = {})
{
    return Db::scalar(sql, values).toInt();
}

// The given column of every data row; header row 0 is skipped.
QStringList column(const ListGrid* g, int col)
{
    QStringList out;
    for (int r = 1; r < g->rows(); ++r) out << g->textMatrix(r, col);
    return out;
}

QStringList rowCells(const ListGrid* g, int row)
{
    QStringList out;
    for (int c = 0; c < g->cols(); ++c) out << g->textMatrix(row, c);
    return out;
}

// Grants a numbered right to an account. The contract commands check 19: with it deleted,
// saveValidation's last row and deleteContract are refused.
void grantRight(const QString& account, int purview)
{
    Db::insertWithNewID(QStringLiteral("T_UserPurview"), {QStringLiteral("User_ZH"), QStringLiteral("Purview_ID")},
                        {account, purview});
}

// Editors opened through the modal hook are handed to the test instead of waiting for a user.
struct ModalScope {
    // The hooks are copied before the tests replace them, so the destructor can put back whatever
    // was there.
    explicit ModalScope(std::function<void(QDialog*)> f)
        : m_hooks{SubRecordDialogs::Plan, SubRecordDialogs::Fact, SubRecordDialogs::Vary, SubRecordDialogs::Exec}
    {
        // The hook always returns 0, whatever the dialog's own result. Tests that care read
        // d->result() inside `f`.
        CommandHooks::ExecModal = [f](QDialog* d) {
            f(d);
            return 0;
        };
    }
    ~ModalScope()
    {
        CommandHooks::ExecModal = {};
        // The program's own dialogs again, for the tests that follow.
        SubRecordDialogs::Plan = m_hooks[0];
        SubRecordDialogs::Fact = m_hooks[1];
        SubRecordDialogs::Vary = m_hooks[2];
        SubRecordDialogs::Exec = m_hooks[3];
        // Deleting the main window here lets the next test build it afresh. ResetPagingState then
        // clears the stored pages and conditions.
        if (frmMain::isLoaded()) delete frmMain::instance();
        ResetPagingState();
    }
    // Kept in the order Plan, Fact, Vary, Exec, the same order the destructor restores.
    SubRecordDialogs::Hook m_hooks[4];
};

// Admin signed in, holding kind 12, with the main window on a view.
frmMain* openMain(Fixture& fx, const QString& view = QStringLiteral("htk"), const QString& account = QStringLiteral("Admin"))
{
    // The account is signed in before the window is used, so the list it loads follows that
    // account's kinds and managed users.
    fx.signIn(account);
    frmMain* w = frmMain::instance();
    w->NavigateToNode(view);
    // Messages raised while the view loads are dropped.
    fx.msgs().clear();
    return w;
}

// Whether a path such as "系统管理→组织结构→用户管理→设置用户权限" leads somewhere in the main
// window: it starts at a node under the root, each step is a node of the navigation tree below
// the last (a caption that only an icon page shows, such as 往来客户, is not what the tree
// shows), and a step that is no node is a button of the last node's panel, after which the
// steps are the dialog's. Empty when it does; else what is missing.
QString walkPath(frmMain* w, const QStringList& steps)
{
    // The walk always starts at the root's first node; each step must be a child of the current
    // node.
    QTreeWidgetItem* node = w->TreeView1->topLevelItem(0);   // 控制台
    bool first = true;
    for (const QString& step : steps) {
        QTreeWidgetItem* next = nullptr;
        // The first child whose caption equals the step is taken.
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (node->child(i)->text(0) == step) next = node->child(i);
        if (next) {
            node = next;
            first = false;
            continue;
        }
        // If the very first step is no node, there is no view to look in, and the walk fails on
        // that step.
        const MainView* view = first ? nullptr : mainView(node->data(0, Qt::UserRole).toString());
        // Only a view that names a panel has buttons to match. The first button with the step's
        // text ends the walk, so later steps, the dialog's, are not checked.
        const QFrame* panel = view && view->panel ? w->findChild<QFrame*>(QString::fromLatin1(view->panel)) : nullptr;
        if (panel)
            for (const QPushButton* b : panel->findChildren<QPushButton*>())
                if (b->text() == step) return {};
        // Names the step that was not found and the node it was looked for under.
        return QStringLiteral("no %1 under %2").arg(step, node->text(0));
    }
    return {};
}

} // namespace

// Test cases for contracts. init and cleanup run around every test: each test gets a new fixture
// with kinds 12 and 13 granted to Admin and one customer, 甲公司.
class TestContracts : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A new fixture per test, so no rows or sign-ins carry over from one test to the next.
        fx = std::make_unique<Fixture>();
        fx->addPactKind(12, QStringLiteral("销售合同"));
        fx->addPactKind(13, QStringLiteral("采购合同"));
        fx->grantPactKind(12, QStringLiteral("Admin"));
        fx->grantPactKind(13, QStringLiteral("Admin"));
        customer = addCustomer(QStringLiteral("甲公司"));
    }
    // Runs after the test body, so a ModalScope inside it has already put its hooks back.
    void cleanup() { fx.reset(); }

    void listPages_data();
    void listPages();
    void listEmptyKeepsLabels();
    void pagesFromEitherEnd();
    void pageRowsMatchSkipping_data();
    void pageRowsMatchSkipping();
    void totals_data();
    void totals();
    void listCells();
    void codeColumnHoldsCodes_data();
    void codeColumnHoldsCodes();
    void kindNodeAndVisibility();
    void newContract();
    void saveNewAndEdit();
    void addedOnceWhenListFailsToReload();
    void saveValidation_data();
    void saveValidation();
    void enterFollowsTheForm();
    void noGrantedKindIsSaid_data();
    void noGrantedKindIsSaid();
    void pathsLeadToPlaces_data();
    void pathsLeadToPlaces();
    void newcomerFromFirstSteps();
    void editorOverMainWindow();
    void failedAttachmentKeepsContract();
    void editDispatch();
    void deleteContract();
    void subGrids();
    void subRecordRights_data();
    void subRecordRights();
    void openAmount();
    void deleteSubRecord();

private:
    std::unique_ptr<Fixture> fx;
    int customer = 0;
};

void TestContracts::listPages_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("firstNumber");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("pageAfter");
    // Page 2 of 120 rows numbers rows 51 to 100.
    QTest::newRow("page 2 of 3") << 120 << 2 << "共有120条记录,2/3页。" << 51 << 50 << 2;
    // The last page holds 120 - 100 = 20 rows, from 101.
    QTest::newRow("last page") << 120 << 3 << "共有120条记录,3/3页。" << 101 << 20 << 3;
    QTest::newRow("page 0 is the first") << 120 << 0 << "共有120条记录,1/3页。" << 1 << 50 << 1;
    // 60 rows make 2 pages, so page 7 is clamped to 2, showing 51 to 60.
    QTest::newRow("beyond the last") << 60 << 7 << "共有60条记录,2/2页。" << 51 << 10 << 2;
    // 3 rows fit one page; a page below 1 becomes 1.
    QTest::newRow("negative page") << 3 << -4 << "共有3条记录,1/1页。" << 1 << 3 << 1;
}

void TestContracts::listPages()
{
    QFETCH(int, rows);
    QFETCH(int, page);
    // A hook that does nothing. Its destructor puts back the hooks, the window and the paging
    // state.
    ModalScope scope([](QDialog*) {});
    frmMain* w = openMain(*fx);
    QList<int> ids;
    for (int i = 0; i < rows; ++i) ids << addPact(customer, {{"Pact_Name", QStringLiteral("合同%1").arg(i)}});
    // Set after the view has loaded, so FillPactGrid below is what clamps or keeps it.
    PactListPage = page;
    FillPactGrid(PactListFilter, w->VS1);
    QFETCH(QString, status);
    QFETCH(int, firstNumber);
    QFETCH(int, shown);
    QFETCH(int, pageAfter);
    QCOMPARE(w->Label2->text(), status);
    QCOMPARE(PactListPage, pageAfter);
    // The contract grid always has 20 columns, the ID included.
    QCOMPARE(w->VS1->cols(), 20);
    QCOMPARE(w->VS1->dataRows(), shown);
    QCOMPARE(w->VS1->textMatrix(1, 1), QString::number(firstNumber));
    QCOMPARE(w->VS1->textMatrix(shown, 1), QString::number(firstNumber + shown - 1));
    // Newest first.
    QCOMPARE(w->VS1->textMatrix(1, 0), QString::number(ids[rows - firstNumber]));
}

// Pages past the middle are read oldest first and turned round: every page must hold the
// rows the newest-first order gives it by skipping, among contracts of other kinds, hidden
// owners and deleted customers.
void TestContracts::pagesFromEitherEnd()
{
    ModalScope scope([](QDialog*) {});
    // u2 is managed by Admin, so Admin's list also shows contracts owned by u2. They are stored
    // under "U2".
    fx->addUser(QStringLiteral("u2"), QStringLiteral("pw"));
    fx->addManaged(QStringLiteral("Admin"), QStringLiteral("u2"));
    // Kind 14 exists but is not granted to Admin, so its contracts stay hidden.
    fx->addPactKind(14, QStringLiteral("服务合同"));
    frmMain* w = openMain(*fx);
    const QStringList owners = {QStringLiteral("Admin"), QStringLiteral("U2"), QStringLiteral("hidden")};
    // Every 11th contract points at customer 999, which does not exist. Kind 12 + i%5%3 cycles 12,
    // 13, 14, 12, 13. One owner in three is the hidden "hidden".
    for (int i = 0; i < 330; ++i)
        addPact(i % 11 == 0 ? 999 : customer,
                {{"Pact_AddRen", owners[i % 3]}, {"Pact_Kind", 12 + i % 5 % 3}, {"Pact_Style", 10 + i % 2}});
    // The same SQL the list uses, so skipping rows with LIMIT/OFFSET gives the reference for each
    // page.
    const PactPageSql sql = PactListSql(PactListFilter);
    auto idsBySkipping = [&](int page) {
        QSqlQuery q = Db::exec(sql.page + SqlDialect::of(Db::connection()).limit(PactPageSize, (page - 1) * PactPageSize),
                               sql.where.values);
        QStringList ids;
        while (q.next()) ids << q.value(0).toString();
        return ids;
    };
    // Counted over the same page query: the rows Admin may see.
    const int count = int(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM (") + sql.page + QStringLiteral(") x"),
                                      sql.where.values).toLongLong());
    // Kept when i%11 != 0, i%3 != 2 and i%5 != 2. Over 330 rows that is 330 × 10/11 × 2/3 × 4/5 =
    // 160.
    QCOMPARE(count, 160);
    // 160 rows at PactPageSize make four pages. Both the pages read from the start and those read
    // from the end are compared.
    for (int page = 1; page <= 4; ++page) {
        PactListPage = page;
        FillPactGrid(PactListFilter, w->VS1);
        QStringList shown;
        for (int r = 1; r <= w->VS1->dataRows(); ++r) shown << w->VS1->textMatrix(r, 0);
        QCOMPARE(shown, idsBySkipping(page));
        QCOMPARE(w->VS1->textMatrix(1, 1), QString::number((page - 1) * PactPageSize + 1));
    }
    QCOMPARE(w->VS1->dataRows(), 10);
    QCOMPARE(w->Label2->text(), QStringLiteral("共有160条记录,4/4页。"));
    // Of 4 pages, page 3 lies past the middle and is read from the end; page 2 is read from the
    // start.
    QCOMPARE(PactPageReadFor(3, count).fromEnd, true);
    QCOMPARE(PactPageReadFor(2, count).fromEnd, false);
}

void TestContracts::pageRowsMatchSkipping_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("rows");
    // Admin manages u2 and holds kinds 12 and 13, so the same 160 contracts are seen as in
    // pagesFromEitherEnd.
    QTest::newRow("manager") << "Admin" << 160;
    // u2 sees only its own contracts (i%3 == 1) of kind 12 (i%5 in {0,3}) with a customer. That is
    // 330 × 1/3 × 2/5 × 10/11 = 40.
    QTest::newRow("one account") << "u2" << 40;
}

// A page is read by choosing its IDs first and then their rows: every page, from either
// end, holds the very rows (every column) that skipping whole rows gives.
void TestContracts::pageRowsMatchSkipping()
{
    QFETCH(QString, account);
    QFETCH(int, rows);
    ModalScope scope([](QDialog*) {});
    fx->addUser(QStringLiteral("u2"), QStringLiteral("pw"));
    fx->addManaged(QStringLiteral("Admin"), QStringLiteral("u2"));
    fx->addPactKind(14, QStringLiteral("服务合同"));
    fx->grantPactKind(12, QStringLiteral("u2"));
    const int other = addCustomer(QStringLiteral("乙公司"));
    const QStringList owners = {QStringLiteral("Admin"), QStringLiteral("U2"), QStringLiteral("hidden")};
    // Existing customers alternate: every fourth contract goes to `other`, so joined names differ
    // from row to row.
    for (int i = 0; i < 330; ++i)
        addPact(i % 11 == 0 ? 999 : i % 4 ? customer : other,
                {{"Pact_AddRen", owners[i % 3]}, {"Pact_Kind", 12 + i % 5 % 3}, {"Pact_Style", 10 + i % 2},
                 {"Pact_Name", QStringLiteral("合同%1").arg(i)}, {"Pact_Money", 100 + i}});
    openMain(*fx, QStringLiteral("htk"), account);
    const PactPageSql sql = PactListSql(PactListFilter);
    const SqlDialect d = SqlDialect::of(Db::connection());
    auto read = [&](const QString& statement) {
        QList<QVariantList> out;
        QSqlQuery q = Db::exec(statement, sql.where.values);
        while (q.next()) {
            QVariantList row;
            // The first 19 columns of each row are compared, not only the IDs.
            for (int c = 0; c < 19; ++c) row << q.value(c);
            out << row;
        }
        return out;
    };
    // Rounds up: 160 rows make 4 pages, 40 rows make 1.
    const int pages = (rows + PactPageSize - 1) / PactPageSize;
    int seen = 0;
    for (int page = 1; page <= pages; ++page) {
        const PactPageRead how = PactPageReadFor(page, rows);
        // The statement the list runs for this page. It is read either from the start or from the
        // end.
        QList<QVariantList> chosen = read(PactPageStatement(sql, how, d));
        // A page read from the end comes back oldest first, so it is turned round before the
        // comparison.
        if (how.fromEnd) std::reverse(chosen.begin(), chosen.end());
        const QList<QVariantList> skipped = read(sql.page + d.limit(PactPageSize, (page - 1) * PactPageSize));
        QVERIFY(!skipped.isEmpty());
        // Each page must equal the rows that skipping gives, column for column.
        QCOMPARE(chosen, skipped);
        seen += int(chosen.size());
    }
    // The pages together hold every row: 160 or 40.
    QCOMPARE(seen, rows);
}

void TestContracts::listEmptyKeepsLabels()
{
    ModalScope scope([](QDialog*) {});
    frmMain* w = openMain(*fx);
    addPact(customer);
    FillPactGrid(PactListFilter, w->VS1);
    const QString status = w->Label2->text(), totals = w->Label21->text();
    QCOMPARE(status, QStringLiteral("共有1条记录,1/1页。"));

    // An empty result sets PactListPage to 0. It is not left at 3 or clamped to 1.
    PactListPage = 3;
    FillPactGrid(SqlFilter(QStringLiteral("T_Pact.Pact_Name = ?"), {QStringLiteral("无此合同")}), w->VS1);
    // Only the header row stays, with the caption of column 19.
    QCOMPARE(w->VS1->rows(), 1);
    QCOMPARE(w->VS1->textMatrix(0, 19), QStringLiteral("增加时间"));
    QCOMPARE(PactListPage, 0);
    // Both the status and the totals label keep the text of the last load that found rows.
    QCOMPARE(w->Label2->text(), status);
    QCOMPARE(w->Label21->text(), totals);

    // Another window's grid keeps its own page and labels; the main window's stay.
    ListGrid other;
    QLabel ownStatus, ownTotals;
    int ownPage = 0;
    // An empty SqlFilter. The grid's own page, status and totals are written through PageView;
    // PactListPage stays 0.
    FillPactGrid(SqlFilter(), &other, PageView{&ownPage, &ownStatus, &ownTotals});
    QCOMPARE(other.dataRows(), 1);
    QCOMPARE(ownStatus.text(), QStringLiteral("共有1条记录,1/1页。"));
    // One contract of style 10 with amount 100 makes both the total and the receipt part 100.
    QCOMPARE(ownTotals.text(), QStringLiteral("合同总金额:100( 收款合同:100)"));
    QCOMPARE(ownPage, 1);
    QCOMPARE(PactListPage, 0);
}

void TestContracts::totals_data()
{
    QTest::addColumn<QVariantList>("styles");
    QTest::addColumn<QVariantList>("amounts");
    QTest::addColumn<QString>("caption");
    // Styles 10 and 11 are summed apart: 15000 + 5000 = 20000 receipts and 10000 payments, 30000
    // in all.
    QTest::newRow("receipt and payment") << QVariantList{10, 10, 11} << QVariantList{15000, 5000, 10000}
                                         << "合同总金额:30000( 收款合同:20000 付款合同:10000)";
    // Style 30 counts in the total only, so the brackets stay empty.
    QTest::newRow("only other") << QVariantList{30, 30} << QVariantList{2000, 3000} << "合同总金额:5000()";
    // 1.1 + 2.2 + 0.1 must show as 3.4, and the receipts as 3.3, without binary rounding digits.
    QTest::newRow("no binary noise") << QVariantList{10, 10, 30} << QVariantList{1.1, 2.2, 0.1}
                                     << "合同总金额:3.4( 收款合同:3.3)";
    // A null style with amount 7 counts in the total only. Style 11 with a null amount shows a
    // payment part of 0.
    QTest::newRow("null amount and style") << QVariantList{QVariant(), 11} << QVariantList{7, QVariant()}
                                           << "合同总金额:7( 付款合同:0)";
}

void TestContracts::totals()
{
    QFETCH(QVariantList, styles);
    QFETCH(QVariantList, amounts);
    QFETCH(QString, caption);
    ModalScope scope([](QDialog*) {});
    frmMain* w = openMain(*fx);
    for (int i = 0; i < styles.size(); ++i)
        addPact(customer, {{"Pact_Style", styles[i]}, {"Pact_Money", amounts[i]}});
    // A contract without its customer row counts nowhere.
    addPact(addCustomer(QStringLiteral("已删")) + 1000, {{"Pact_Money", 99999}});
    FillPactGrid(PactListFilter, w->VS1);
    QCOMPARE(w->Label21->text(), caption);
    // The customerless contract is not listed either.
    QCOMPARE(w->VS1->dataRows(), styles.size());
}

void TestContracts::listCells()
{
    ModalScope scope([](QDialog*) {});
    // u2's display name is 张三. Admin manages u2 and also "gone", an account that has no user row.
    fx->addUser(QStringLiteral("u2"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("张三"));
    fx->addManaged(QStringLiteral("Admin"), QStringLiteral("u2"));
    fx->addManaged(QStringLiteral("Admin"), QStringLiteral("gone"));
    frmMain* w = openMain(*fx);
    // Nothing but the key columns: every other cell empty, the load unbroken.
    addPact(customer, {{"Pact_Style", QVariant()}, {"Pact_Money", QVariant()}, {"Pact_BeginTime", QVariant()},
                       {"Pact_AddTime", QVariant()}, {"Pact_Name", QVariant()}, {"Pact_AddRen", QStringLiteral("gone")}});
    // Owner "U2" shows u2's display name. The ID and code columns lead the row, and the add time
    // shows its seconds.
    addPact(customer, {{"Pact_Name", QStringLiteral("名\t称")}, {"Pact_UserID", QStringLiteral("A-1")}, {"Pact_HBLX", 21},
                       {"Pact_FKFS", 0}, {"Pact_SH", 31}, {"Pact_Statu", 35}, {"Pact_Money", 12.5},
                       {"Pact_EndTime", QDate(2026, 12, 5)}, {"Pact_QDAddress", QStringLiteral("北京")},
                       {"Pact_MEMO", QStringLiteral("备")}, {"Pact_AddRen", QStringLiteral("U2")}});
    FillPactGrid(PactListFilter, w->VS1);
    QCOMPARE(w->VS1->dataRows(), 2);
    const QStringList full = rowCells(w->VS1, 1);
    // Newest first: the contract with every column set is row 1.
    QCOMPARE(full.mid(1), (QStringList{"1", "A-1", "名\t称", "甲公司", "收款业务", "12.5", "人民币", "2026/1/2",
                                       "2026/12/5", "", "", "已审核", "执行中", "北京", "", "", "备", "张三",
                                       "2026/1/2 9:05:00"}));
    const QStringList empty = rowCells(w->VS1, 2);
    // With only the key columns, the other cells are empty. The owner "gone" has no user row and
    // shows as stored.
    QCOMPARE(empty.mid(2), (QStringList{"", "", "甲公司", "", "", "", "", "", "", "", "", "", "", "", "", "", "gone", ""}));
}

void TestContracts::codeColumnHoldsCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("letters and digits") << "XS2024-03-0015-B";
    QTest::newRow("Chinese") << "销售二〇二四年第三十五号";
}

// Staff find a contract by its own code: the column shows the longest one of the page whole,
// unless the user dragged it narrower.
void TestContracts::codeColumnHoldsCodes()
{
    QFETCH(QString, code);
    ModalScope scope([](QDialog*) {});
    addPact(customer, {{"Pact_UserID", code}});
    addPact(customer, {{"Pact_UserID", QStringLiteral("A-1")}});
    frmMain* w = openMain(*fx);
    ListGrid* g = w->VS1;
    QCOMPARE(column(g, 2), (QStringList{"A-1", code}));
    // The code column is at least as wide as the longest code's text plus the cell margin.
    QVERIFY(g->colPixels(2) >= g->fontMetrics().horizontalAdvance(code) + g->cellMarginPixels());

    g->setWidthKey(QStringLiteral("codes/") + QString::fromLatin1(QTest::currentDataTag()));   // the drag stays in this test
    // Narrowed as a user's drag would narrow it, to 30 pixels.
    g->horizontalHeader()->resizeSection(2, 30);
    FillPactGrid(PactListFilter, g);
    // Reloading keeps the width the user set instead of fitting the codes again.
    QCOMPARE(g->colPixels(2), 30);
}

void TestContracts::kindNodeAndVisibility()
{
    ModalScope scope([](QDialog*) {});
    fx->addUser(QStringLiteral("other"), QStringLiteral("pw"));
    // Kind 12, owned by Admin.
    const int mine12 = addPact(customer, {{"Pact_Kind", 12}});
    // Owner "ADMIN" in another case still counts as Admin's.
    const int mine13 = addPact(customer, {{"Pact_Kind", 13}, {"Pact_AddRen", QStringLiteral("ADMIN")}});
    addPact(customer, {{"Pact_Kind", 12}, {"Pact_AddRen", QStringLiteral("other")}});
    // The kind 12 node lists only kind 12. The contract of "other", whom Admin does not manage, is
    // not listed.
    frmMain* w = openMain(*fx, QStringLiteral("$12"));
    QCOMPARE(column(w->VS1, 0), QStringList{QString::number(mine12)});
    w->NavigateToNode(QStringLiteral("htk"));
    // The main list shows both granted kinds, newest first.
    QCOMPARE(column(w->VS1, 0), (QStringList{QString::number(mine13), QString::number(mine12)}));
    // A condition without the restriction, also one that tries to widen it, still keeps to it.
    for (const QString& clause : {QStringLiteral("1=1"), QStringLiteral("1=1) OR (1=1"), QStringLiteral("1=1 OR 1=1")}) {
        const SqlFilter loose(clause);
        try {
            FillPactGrid(loose, w->VS1);
        } catch (const DbError&) {
            continue;   // a malformed condition fails, it never widens the list
        }
        // Any condition that runs keeps to Admin's two contracts.
        QCOMPARE(w->VS1->dataRows(), 2);
    }
    // The status line counts only those two.
    QCOMPARE(w->Label2->text(), QStringLiteral("共有2条记录,1/1页。"));
}

void TestContracts::newContract()
{
    // u1 holds right 19 and kind 12. Kind 14 is granted only to "other", whom u1 manages.
    fx->addUser(QStringLiteral("u1"), QStringLiteral("pw"));
    grantRight(QStringLiteral("u1"), 19);
    fx->grantPactKind(12, QStringLiteral("u1"));
    fx->addPactKind(14, QStringLiteral("服务合同"));
    fx->grantPactKind(14, QStringLiteral("other"));
    fx->addManaged(QStringLiteral("u1"), QStringLiteral("other"));
    QList<QStringList> seen;
    ModalScope scope([&](QDialog* d) {
        auto* e = qobject_cast<frmPact*>(d);
        QVERIFY(e);
        // In the new-contract editor, the generated code is read-only and starts with ht and 14
        // digits. Pact_Flag is 32 characters, the sub-record tabs are disabled until a save, and
        // the sign date is today.
        QCOMPARE(e->windowTitle(), QStringLiteral("新增合同"));
        QVERIFY(!e->Text1->isEnabled());
        QVERIFY(QRegularExpression(QStringLiteral("^ht\\d{14}$")).match(e->Text1->text()).hasMatch());
        QCOMPARE(e->Pact_Flag->text().size(), 32);
        for (int t = 1; t <= 4; ++t) QVERIFY(!e->SSTab1->isTabEnabled(t));
        QCOMPARE(e->DTPicker2->date(), QDate::currentDate());
        // Three business types, none chosen yet.
        QCOMPARE(e->Combo2->count(), 3);
        QCOMPARE(e->Combo2->currentText(), QString());
        seen << QStringList{e->Combo1->currentText(), QString::number(e->Combo1->count())};
    });
    frmMain* w = openMain(*fx, QStringLiteral("$12"), QStringLiteral("u1"));
    w->button(QStringLiteral("CurtButton28"))->click();
    w->NavigateToNode(QStringLiteral("$14"));   // shown through a managed user only
    w->button(QStringLiteral("CurtButton28"))->click();
    w->NavigateToNode(QStringLiteral("htk"));
    w->button(QStringLiteral("CurtButton28"))->click();
    // From the kind 12 node that kind is chosen. Elsewhere no kind is chosen. The list always has
    // 1 entry, u1's own kind 12, even where kind 14 came from a managed user.
    QCOMPARE(seen, (QList<QStringList>{{"销售合同", "1"}, {"", "1"}, {"", "1"}}));
    // The hook never clicks save, so no contract is stored.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_Pact")), 0);
    QVERIFY(fx->msgs().texts().isEmpty());
}

// The contract is stored before the list reloads: a reload that fails is reported and the
// editor still closes, so a second click cannot add the contract again.
void TestContracts::addedOnceWhenListFailsToReload()
{
    fx->grantPactKind(12, QStringLiteral("Admin"));
    const int picked = addCustomer(QStringLiteral("丙公司"));
    int result = -1;
    ModalScope scope([&](QDialog* d) {
        auto* e = qobject_cast<frmPact*>(d);
        if (!e) return;
        e->Combo1->setCurrentIndex(0);
        e->Combo2->setCurrentIndex(e->Combo2->findText(QStringLiteral("付款业务")));
        e->Text4->setText(QStringLiteral("重载失败合同"));
        e->Text3->setText(QStringLiteral("丙公司"));
        e->Text3->setProperty("Tag", QString::number(picked));
        e->Command1->click();
        result = e->result();
    });
    frmMain* w = openMain(*fx);
    // A condition on a column that doesn't exist, so the list reload after the save fails.
    PactListFilter = SqlFilter(QStringLiteral("no_such_column = 1"));
    w->button(QStringLiteral("CurtButton28"))->click();
    // The editor closes as accepted although the reload failed.
    QCOMPARE(result, int(QDialog::Accepted));
    // Stored exactly once.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_Pact WHERE Pact_Name = ?"), {QStringLiteral("重载失败合同")}), 1);
    const QStringList texts = fx->msgs().texts();
    QCOMPARE(texts.size(), 2);
    // Only the bits under 0xF0 are compared: the report of the failed reload is a critical box,
    // whatever its buttons.
    QCOMPARE(fx->msgs().requests.first().style & 0xF0, int(Msg::Critical));
    // The failure report comes first, then the success notice.
    QCOMPARE(texts.last(), QStringLiteral("合同新增成功。"));
}

void TestContracts::saveNewAndEdit()
{
    fx->addUser(QStringLiteral("u1"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("李四"));
    grantRight(QStringLiteral("u1"), 19);
    fx->grantPactKind(12, QStringLiteral("u1"));
    // u1 manages Admin, so Admin's older contract is in u1's list as well.
    fx->addManaged(QStringLiteral("u1"), QStringLiteral("Admin"));
    const int picked = addCustomer(QStringLiteral("乙公司"));
    // The customer picker is the customers' own dialog: choose its row through the hook.
    int step = 0;
    ModalScope scope([&](QDialog* d) {
        if (auto* e = qobject_cast<frmPact*>(d)) {
            // The first open is the new contract; the second is the edit through the double click.
            ++step;
            if (step == 1) {
                e->Combo1->setCurrentIndex(0);
                e->Combo2->setCurrentIndex(e->Combo2->findText(QStringLiteral("付款业务")));
                QTest::keyClicks(e->Text4, QStringLiteral("a'b|c"));
                // The ' and | characters typed are dropped from the name.
                QCOMPARE(e->Text4->text(), QStringLiteral("abc"));
                e->Text4->setText(QStringLiteral("新合同"));
                e->Text3->setText(QStringLiteral("乙公司"));
                e->Text3->setProperty("Tag", QString::number(picked));
                e->Text13->clear();
                // Typing "1a2.5" drops the letter, so the amount saved is 12.5.
                QTest::keyClicks(e->Text13, QStringLiteral("1a2.5"));
                e->Command1->click();
                QCOMPARE(e->result(), int(QDialog::Accepted));
            } else {
                QCOMPARE(e->windowTitle(), QStringLiteral("设置合同属性 [新合同]"));
                QCOMPARE(e->Combo2->currentText(), QStringLiteral("付款业务"));
                e->Text4->setText(QStringLiteral("改名"));
                e->Text13->clear();
                // Saved with the amount field cleared.
                e->Command1->click();
                // The title follows the saved name.
                QCOMPARE(e->windowTitle(), QStringLiteral("设置合同属性 [改名]"));
                // The cleared amount is saved as 0, and the editor shows 0.
                QCOMPARE(e->HTmoney->text(), QStringLiteral("0"));
                // The editor stays ready to save again after an edit.
                QVERIFY(e->Command1->isEnabled());
            }
        }
    });
    const int older = addPact(customer);
    frmMain* w = openMain(*fx, QStringLiteral("htk"), QStringLiteral("u1"));
    w->button(QStringLiteral("CurtButton28"))->click();
    QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("合同新增成功。")});
    // Two rows: the older contract and the new one.
    QCOMPARE(w->VS1->dataRows(), 2);   // the list was loaded again
    const int id = w->VS1->textMatrix(1, 0).toInt();
    QVERIFY(id != older);
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Pact_Name, Pact_Money, Pact_Style, Pact_AddRen, CustomerID, Pact_FKFS "
                                          "FROM T_Pact WHERE ID = ?"), {id});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("新合同"));
    QCOMPARE(q.value(1).toDouble(), 12.5);
    // 11 is the style of 付款业务, chosen above.
    QCOMPARE(q.value(2).toInt(), 11);
    QCOMPARE(q.value(3).toString(), QStringLiteral("u1"));
    QCOMPARE(q.value(4).toInt(), picked);
    QCOMPARE(q.value(5).toInt(), 0);

    // Edit through the dispatch: saved, the saver becomes the owner, the list row rewritten.
    fx->msgs().clear();
    // The owner is set back to Admin, so the edit must make u1 the owner again.
    Db::exec(QStringLiteral("UPDATE T_Pact SET Pact_AddRen = 'Admin' WHERE ID = ?"), {id});
    w->VS1->setRow(1);
    w->VS1_DblClick();
    QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("合同修改成功。")});
    q = Db::exec(QStringLiteral("SELECT Pact_Name, Pact_Money, Pact_AddRen FROM T_Pact WHERE ID = ?"), {id});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("改名"));
    QCOMPARE(q.value(1).toDouble(), 0.0);
    QCOMPARE(q.value(2).toString(), QStringLiteral("u1"));
    QCOMPARE(w->VS1->textMatrix(1, 0), QString::number(id));
    QCOMPARE(w->VS1->textMatrix(1, 3), QStringLiteral("改名"));
    QCOMPARE(w->VS1->textMatrix(1, 5), QStringLiteral("付款业务"));
    QCOMPARE(w->VS1->textMatrix(1, 6), QStringLiteral("0"));
    // Column 18 shows the new owner's display name.
    QCOMPARE(w->VS1->textMatrix(1, 18), QStringLiteral("李四"));
    // The older contract's row is left as it was.
    QCOMPARE(w->VS1->textMatrix(2, 3), QStringLiteral("合同"));
}

void TestContracts::saveValidation_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    QTest::newRow("kind") << "Combo1" << "5" << "合同类别不能为空。";
    QTest::newRow("business type") << "Combo2" << "5" << "业务类型不能为空。";
    QTest::newRow("name") << "Text4" << "5" << "合同名称不能为空。";
    QTest::newRow("customer") << "Text3" << "5" << "客户名称不能为空。";
    // setText is used, not typed keys, so the letter reaches the field and the amount is refused.
    QTest::newRow("amount") << "Text13" << "12a" << "总金额输入有误，请重新输入。";
    // More than the amount column holds: the same refusal on every database.
    QTest::newRow("amount too large") << "Text13" << "10000000000000000" << "总金额输入有误，请重新输入。";
    // 1000000000000000 is already refused.
    QTest::newRow("amount at the column's edge") << "Text13" << "1000000000000000" << "总金额输入有误，请重新输入。";
    // 17 significant digits are more than the amount column keeps, so they are refused as well.
    QTest::newRow("more digits than stored") << "Text13" << "99999999999999.99" << "总金额输入有误，请重新输入。";
    // Right 19 removed from every account before the save.
    QTest::newRow("no right") << "right" << "5" << "对不起，你没有权限(请与系统管理员联系)。";
}

void TestContracts::saveValidation()
{
    QFETCH(QString, field);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    fx->signIn(QStringLiteral("Admin"));
    // Deleting right 19 for all accounts leaves the signed-in Admin without it.
    if (field == QLatin1String("right")) Db::exec(QStringLiteral("DELETE FROM T_UserPurview WHERE Purview_ID = 19"));
    frmPact e;
    // Opened as if from the kind 12 node, so kind 12 is chosen.
    e.PrepareNew(QStringLiteral("$12"));
    e.Combo2->setCurrentIndex(0);
    e.Text4->setText(QStringLiteral("合同"));
    e.Text3->setText(QStringLiteral("甲公司"));
    e.Text3->setProperty("Tag", QString::number(customer));
    e.Text13->setText(amount);
    // An empty selection for the kinds and types. Two blanks in a text field count as empty.
    if (field == QLatin1String("Combo1") || field == QLatin1String("Combo2"))
        e.findChild<QComboBox*>(field)->setCurrentIndex(-1);
    else if (field != QLatin1String("right") && field != QLatin1String("Text13"))
        e.findChild<QLineEdit*>(field)->setText(QStringLiteral("  "));
    fx->msgs().clear();
    e.Command1->click();
    QCOMPARE(fx->msgs().texts(), QStringList{message});
    // Every refusal is a critical box, and nothing is stored.
    QCOMPARE(fx->msgs().requests.last().style, int(Msg::Critical));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_Pact")), 0);
    // The save button is usable again after a refusal.
    QVERIFY(e.Command1->isEnabled());
}

void TestContracts::enterFollowsTheForm()
{
    fx->signIn(QStringLiteral("Admin"));
    frmPact e;
    e.PrepareNew(QStringLiteral("htk"));
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // Enter walks the fields as they are read: row by row, left to right.
    const QList<QWidget*> expected = {e.Text9, e.Text11, e.DTPicker1, e.DTPicker2, e.DTPicker3, e.Text5, e.Text6,
                                      e.Combo3, e.Combo4, e.Text13, e.Combo5, e.Combo6, e.Text14};
    e.activateWindow();
    // Focus starts on the first field. Each Return must move it to the next field in the list.
    expected[0]->setFocus();
    QPoint last(-1, -1);
    for (QWidget* w : expected) {
        QCOMPARE(QApplication::focusWidget(), w);
        // Positions are taken in the dialog's coordinates, so fields in different frames can be
        // compared.
        const QPoint at = w->mapTo(&e, QPoint(0, 0));
        // Each field must lie lower than the last, or on the same line further right.
        QVERIFY2(at.y() > last.y() || (at.y() == last.y() && at.x() > last.x()), qPrintable(w->objectName()));
        last = at;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
}

void TestContracts::noGrantedKindIsSaid_data()
{
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("edit");
    QTest::newRow("new, a kind granted") << true << false;
    QTest::newRow("new, none granted") << false << false;
    QTest::newRow("edit, none granted") << false << true;
}

void TestContracts::noGrantedKindIsSaid()
{
    QFETCH(bool, granted);
    QFETCH(bool, edit);
    fx->addUser(QStringLiteral("u1"), QStringLiteral("pw"));
    grantRight(QStringLiteral("u1"), 19);
    if (granted) fx->grantPactKind(12, QStringLiteral("u1"));
    const int id = addPact(customer, {{"Pact_AddRen", QStringLiteral("u1")}});
    fx->signIn(QStringLiteral("u1"));
    fx->msgs().clear();
    frmPact e;
    // u1 edits a contract it owns.
    if (edit) QVERIFY(e.LoadPactForm(id));
    else e.PrepareNew(QStringLiteral("htk"));
    // Told in the status line, not by a box, and what to do about it.
    QVERIFY(fx->msgs().texts().isEmpty());
    // The status line is empty exactly when a kind is granted. The message box list stays empty
    // either way.
    QCOMPARE(e.Label23->text().isEmpty(), granted);
    if (!granted) {
        // Without a kind, the status line must name these three steps.
        for (const char* step : {"系统管理→合同类别", "合同库访问", "重新登录"})
            QVERIFY2(e.Label23->text().contains(QString::fromUtf8(step)), step);
        // The rule stands: no contract without a kind.
        e.Text4->setText(QStringLiteral("合同"));
        // The save is still refused, now with the empty-kind message box.
        e.Command1->click();
        QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("合同类别不能为空。")});
    }
}

// The way to a command, as the README and the editor's status line write it, is the one the
// main window has.
void TestContracts::pathsLeadToPlaces_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("README") << "README";
    QTest::newRow("editor without a kind") << "editor";
}

void TestContracts::pathsLeadToPlaces()
{
    QFETCH(QString, source);
    QString text;
    if (source == QLatin1String("README")) {
        // README.md is looked up one folder above this source file.
        QFile readme(QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../README.md")));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(readme.readAll());
    } else {
        fx->addUser(QStringLiteral("u1"), QStringLiteral("pw"));
        fx->signIn(QStringLiteral("u1"));
        frmPact e;
        e.PrepareNew(QStringLiteral("htk"));
        text = e.Label23->text();
    }
    ModalScope scope([](QDialog*) {});
    frmMain* w = openMain(*fx);
    // Runs of Han characters joined by arrows (U+2192), with blanks allowed around the arrows.
    static const QRegularExpression path(QStringLiteral("\\p{Han}+(?:\\s*→\\s*\\p{Han}+)+"));
    int paths = 0;
    for (QRegularExpressionMatchIterator it = path.globalMatch(text); it.hasNext(); ++paths) {
        const QString found = it.next().captured();
        QStringList steps = found.split(QChar(0x2192));
        for (QString& step : steps) step = step.trimmed();
        // Each path found must lead somewhere in the main window: through tree nodes to a panel
        // button.
        const QString missing = walkPath(w, steps);
        QVERIFY2(missing.isEmpty(), qPrintable(found + QStringLiteral(": ") + missing));
    }
    // At least two paths in each source, so text with no paths can't pass.
    QVERIFY(paths >= 2);
}

// A second account, as the first steps lead it: refused until rights are given, then its
// own customer, a contract for it, the contract reopened and a first plan; Admin's customers
// shown once Admin is its subordinate.
void TestContracts::newcomerFromFirstSteps()
{
    fx->addUser(QStringLiteral("u2"), QStringLiteral("pw"));
    // Admin's customer, kind 14. Once Admin is u2's subordinate, u2's customer list shows it.
    Db::insertWithNewID(QStringLiteral("T_Customer"),
                        {QStringLiteral("Customer_Name"), QStringLiteral("AddRen"), QStringLiteral("FjFlag"), QStringLiteral("Customer_Kind")},
                        {QStringLiteral("丙公司"), QStringLiteral("Admin"), NewGuidText(), 14});
    // The first data row whose cell in `col` equals `text`, or -1.
    auto rowWith = [](const ListGrid* g, int col, const QString& text) {
        for (int r = 1; r < g->rows(); ++r)
            if (g->textMatrix(r, col) == text) return r;
        return -1;
    };
    // Replaced before each phase. The scope's hook calls whatever `step` holds when a dialog
    // opens.
    std::function<void(QDialog*)> step;
    ModalScope scope([&](QDialog* d) { step(d); });

    // Without rights.
    frmMain* w = openMain(*fx, QStringLiteral("wlkh"), QStringLiteral("u2"));
    // Without rights no dialog may open at all.
    step = [](QDialog*) { QFAIL("no dialog before the rights"); };
    w->button(QStringLiteral("CurtButton10"))->click();
    QCOMPARE(fx->msgs().texts(), QStringList{NoPurviewText()});
    // Deleted so the next openMain signs in and builds the window afresh.
    delete frmMain::instance();

    // Admin: 用户管理, the account selected, 设置用户权限.
    w = openMain(*fx, QStringLiteral("xtzh"));
    const int userRow = rowWith(w->VS1, 3, QStringLiteral("u2"));
    QVERIFY(userRow > 0);
    w->VS1->setRow(userRow);
    step = [&](QDialog* d) {
        auto* rights = qobject_cast<frmPurViewStep*>(d);
        QVERIFY(rights);
        // Column 1 of each rights grid holds the check box and column 2 the caption.
        for (const char* right : {"新增客户", "合同新增/修改/删除"}) {
            const int r = rowWith(rights->VS1, 2, QString::fromUtf8(right));
            QVERIFY2(r > 0, right);
            rights->VS1->setCellChecked(r, 1, true);
        }
        rights->Vs2->setCellChecked(rowWith(rights->Vs2, 2, QStringLiteral("销售合同")), 1, true);
        // Checking Admin in Vs3 makes Admin u2's subordinate.
        rights->Vs3->setCellChecked(rowWith(rights->Vs3, 3, QStringLiteral("Admin")), 1, true);
        rights->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    };
    w->button(QStringLiteral("CurtButton4"))->click();
    // Saving the rights raises no message.
    QCOMPARE(fx->msgs().texts(), QStringList());
    delete frmMain::instance();

    // Signed in again: Admin's customer is shown, and the account adds its own.
    w = openMain(*fx, QStringLiteral("wlkh"), QStringLiteral("u2"));
    // Signed in again, u2 sees Admin's customer.
    QVERIFY(rowWith(w->VS1, 2, QStringLiteral("丙公司")) > 0);
    step = [](QDialog* d) {
        auto* c = qobject_cast<frmCustomer*>(d);
        QVERIFY(c);
        c->Text1->setText(QStringLiteral("乙公司"));
        c->Combo1->setCurrentIndex(0);
        c->Combo2->setCurrentIndex(0);
        c->Command2->click();
    };
    // CurtButton10 adds a customer through the customer editor, driven by the step above.
    w->button(QStringLiteral("CurtButton10"))->click();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_Customer WHERE Customer_Name = ? AND AddRen = ?"),
                   {QStringLiteral("乙公司"), QStringLiteral("u2")}), 1);

    // 新增合同 with the customer picked by a double click, and 总金额.
    w->NavigateToNode(QStringLiteral("htk"));
    fx->msgs().clear();
    step = [&](QDialog* d) {
        if (auto* e = qobject_cast<frmPact*>(d)) {
            e->Combo1->setCurrentIndex(e->Combo1->findText(QStringLiteral("销售合同")));
            e->Combo2->setCurrentIndex(0);
            e->Text4->setText(QStringLiteral("首份合同"));
            // CurtButton1 opens the customer picker. It comes through the same hook, so `step`
            // gets it below as a dialog that is not a frmPact.
            e->CurtButton1->click();
            e->Text13->setText(QStringLiteral("1000"));
            e->Command1->click();
            return;
        }
        auto* picker = d->findChild<ListGrid*>(QStringLiteral("VS1"));
        QVERIFY(picker);
        const int r = rowWith(picker, 2, QStringLiteral("乙公司"));
        QVERIFY(r > 0);
        picker->setRow(r);
        // The picker chooses on its rowDoubleClicked signal, emitted here without a real mouse
        // event.
        emit picker->rowDoubleClicked(r);
    };
    w->button(QStringLiteral("CurtButton28"))->click();
    QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("合同新增成功。")});
    const int pact = Db::scalar(QStringLiteral("SELECT ID FROM T_Pact WHERE Pact_Name = ?"), {QStringLiteral("首份合同")}).toInt();
    QVERIFY(pact > 0);

    // Reopened with 设置合同属性: the plan tab, 新增, a share of 总金额.
    w->VS1->setRow(rowWith(w->VS1, 0, QString::number(pact)));
    fx->msgs().clear();
    step = [&](QDialog* d) {
        if (auto* e = qobject_cast<frmPact*>(d)) {
            QVERIFY(e->SSTab1->isTabEnabled(1));
            e->SSTab1->setCurrentIndex(1);
            // Command3 opens a new plan on the plan tab.
            e->Command3->click();
            return;
        }
        auto* plan = qobject_cast<frmPactBalancePlan*>(d);
        QVERIFY(plan);
        plan->Combo1->setCurrentIndex(0);
        plan->Combo2->setCurrentIndex(0);
        plan->Combo3->setCurrentIndex(plan->Combo3->findText(QStringLiteral("30")));
        // setCurrentIndex does not emit textActivated, so the signal is sent by hand. The plan
        // then takes 30% of 1000, which is 300.
        emit plan->Combo3->textActivated(QStringLiteral("30"));
        plan->Command1->click();
    };
    // CurtButton29 reopens the selected contract in the editor.
    w->button(QStringLiteral("CurtButton29"))->click();
    QCOMPARE(fx->msgs().texts(), QStringList());
    QCOMPARE(Db::scalar(QStringLiteral("SELECT Balance_Money FROM T_PactBalancePlan WHERE Pact_Flag = ?"), {flagOf(pact)}).toDouble(),
             300.0);
}

// Like the other dialogs, the editor opens over the main window, for a new contract and an edit.
void TestContracts::editorOverMainWindow()
{
    QList<QWidget*> parents;
    // Records the parent widget of each dialog that opens.
    ModalScope scope([&](QDialog* d) { parents << d->parentWidget(); });
    addPact(customer);
    frmMain* w = openMain(*fx);
    w->button(QStringLiteral("CurtButton28"))->click();
    w->VS1->setRow(1);
    w->VS1_DblClick();
    // Both the new-contract editor and the edit editor have the main window as parent.
    QCOMPARE(parents, (QList<QWidget*>{w, w}));
    QVERIFY(fx->msgs().texts().isEmpty());
}

void TestContracts::failedAttachmentKeepsContract()
{
    ModalScope scope([](QDialog*) {});
    fx->signIn(QStringLiteral("Admin"));
    const int id = addPact(customer, {{"Pact_Name", QStringLiteral("旧名")}});
    const QString flag = flagOf(id);
    addAttachment(flag, QStringLiteral("a.txt"), "old bytes");
    // A file in the fixture's home that the editor can list as a new attachment.
    const QString vanishing = fx->home() + QStringLiteral("/new.txt");
    QFile f(vanishing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("new");
    f.close();

    frmPact e;
    QVERIFY(e.LoadPactForm(id));
    // The title the list gives an edited contract.
    e.setWindowTitle(QStringLiteral("设置合同属性 [旧名]"));
    e.show();
    QCOMPARE(e.ListView1->count(), 1);
    // The file is listed as an attachment to be saved.
    QVERIFY(e.ListView1->addAttachment(vanishing, QStringLiteral("new.txt")));
    QFile::remove(vanishing);   // gone before the save reads it
    e.Text4->setText(QStringLiteral("新名"));
    fx->msgs().clear();
    e.Command1->click();
    // One critical box. Nothing of the save is kept: the name, the old attachment's bytes and the
    // attachment count are as before.
    QCOMPARE(fx->msgs().requests.size(), 1);
    QCOMPARE(fx->msgs().requests.last().style, int(Msg::Critical));
    QCOMPARE(Db::scalar(QStringLiteral("SELECT Pact_Name FROM T_Pact WHERE ID = ?"), {id}).toString(), QStringLiteral("旧名"));
    QCOMPARE(Db::scalar(QStringLiteral("SELECT Fj_Nr FROM T_fj WHERE FjFlag = ?"), {flag}).toByteArray(), QByteArray("old bytes"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_fj")), 1);
    // The editor is ready to save again.
    QVERIFY(e.Command1->isEnabled());
    // The status line is cleared after the failed save.
    QCOMPARE(e.Label23->text(), QString());
    // With the list emptied, the next save removes the stored attachment: T_fj ends with no rows.
    e.ListView1->clear();
    fx->msgs().clear();
    e.Command1->click();
    QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("合同修改成功。")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_fj")), 0);
}

void TestContracts::editDispatch()
{
    QString opened;
    ModalScope scope([&](QDialog* d) {
        auto* e = qobject_cast<frmPact*>(d);
        opened = e->windowTitle();
        QCOMPARE(e->ListView1->count(), 0);   // listed when shown
        // Showing the editor fills the attachment list.
        e->show();
        QCOMPARE(e->ListView1->count(), 2);
        QCOMPARE(e->ListView1->item(1)->text(), QStringLiteral("b■〓c.txt"));   // only the program's own prefix comes off
        // A resize and a second show must not list the attachments twice.
        e->resize(e->width() + 10, e->height());
        e->hide();
        e->show();
        QCOMPARE(e->ListView1->count(), 2);
        QCOMPARE(e->Text3->text(), QStringLiteral("甲公司"));
        QCOMPARE(e->Combo1->currentText(), QStringLiteral("销售合同"));
        QCOMPARE(e->Combo3->currentIndex(), -1);
        // 100 is addPact's default amount.
        QCOMPARE(e->HTmoney->text(), QStringLiteral("100"));
        // The one plan added below is listed.
        QCOMPARE(e->VS1->dataRows(), 1);
    });
    const int id = addPact(customer, {{"Pact_Name", QStringLiteral("一号")}, {"Pact_FKFS", 0}});
    const int gone = addPact(customer, {{"Pact_Name", QStringLiteral("二号")}});
    addAttachment(flagOf(id), QStringLiteral("a.txt"), "1");
    addAttachment(flagOf(id), QStringLiteral("b■〓c.txt"), "2");
    addSub(QStringLiteral("T_PactBalancePlan"), flagOf(id), {{"Balance_Money", 5}});
    frmMain* w = openMain(*fx);
    // `gone` is newer, so it is row 1, and `id` is row 2.
    QCOMPARE(w->VS1->textMatrix(2, 0), QString::number(id));
    w->VS1->setRow(2);
    w->VS1_DblClick();
    QCOMPARE(opened, QStringLiteral("设置合同属性 [一号]"));
    QVERIFY(fx->msgs().texts().isEmpty());

    // Vanished after the list was shown: told, and no editor to save over it.
    opened.clear();
    Db::exec(QStringLiteral("DELETE FROM T_Pact WHERE ID = ?"), {gone});
    w->VS1->setRow(1);
    w->VS1_DblClick();
    QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("对不起，没有找到此数据。")});
    // For a contract that no longer exists, the not-found message is shown and no editor opens.
    QVERIFY(opened.isEmpty());

    // An attachment copy that cannot be written.
    fx->msgs().clear();
    const int fjId = Db::scalar(QStringLiteral("SELECT MIN(ID) FROM T_fj")).toInt();
    // The copy the first open wrote into temp. Its name is the attachment's ID, ■〓 and the file
    // name, and QFile::remove must find it.
    const QString copy = fx->home() + QStringLiteral("/temp/%1■〓a.txt").arg(fjId);
    QVERIFY(QFile::remove(copy));
    // A folder now takes that path, so the copy can't be written.
    QVERIFY(QDir().mkpath(copy + QStringLiteral("/x")));
    w->VS1->setRow(2);
    w->VS1_DblClick();
    // Loading the attachments fails with this message, and again no editor opens.
    QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("附件加载失败，请确认关闭已打开的附件。")});
    QVERIFY(opened.isEmpty());
}

void TestContracts::deleteContract()
{
    ModalScope scope([](QDialog*) {});
    const int keep = addPact(customer);
    const int id = addPact(customer);
    const QString flag = flagOf(id), other = flagOf(keep);
    // Each contract gets 2 plans, 1 settlement, 1 variation, 1 execution record and 3 attachments.
    for (const QString& f : {flag, other}) {
        addSub(QStringLiteral("T_PactBalancePlan"), f);
        addSub(QStringLiteral("T_PactBalancePlan"), f);
        addSub(QStringLiteral("T_PactBalanceFact"), f);
        addSub(QStringLiteral("T_PactVary"), f);
        addSub(QStringLiteral("T_PactExec"), f);
        for (int i = 0; i < 3; ++i) addAttachment(f, QStringLiteral("f%1").arg(i), "x");
    }
    frmMain* w = openMain(*fx);
    QPushButton* del = w->button(QStringLiteral("CurtButton30"));
    // Row 1 is `id`, the newer contract.
    w->VS1->setRow(1);
    fx->msgs().answer(Msg::No);
    // Answering No deletes nothing.
    del->click();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_Pact")), 2);

    fx->msgs().answer(Msg::Yes);
    del->click();
    // The confirmation was asked on both clicks.
    QCOMPARE(fx->msgs().texts(), (QStringList{"确定删除已选择的记录吗？", "确定删除已选择的记录吗？"}));
    // Only the deleted contract's sub-records go. The other contract's stay.
    for (const char* t : {"T_PactBalancePlan", "T_PactBalanceFact", "T_PactVary", "T_PactExec"}) {
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Pact_Flag = ?").arg(t), {flag}), 0);
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Pact_Flag = ?").arg(t), {other}) > 0);
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_fj WHERE FjFlag = ?"), {flag}), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_fj WHERE FjFlag = ?"), {other}), 3);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_Pact WHERE ID = ?"), {id}), 0);
    // The customer stays.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_Customer WHERE ID = ?"), {customer}), 1);
    // The row is marked: its ID emptied and its last cell reading 已删除.
    QCOMPARE(w->VS1->textMatrix(1, 0), QString());
    QCOMPARE(w->VS1->textMatrix(1, 19), QStringLiteral("已删除"));

    // The marked row again; then a contract deleted by someone else meanwhile.
    fx->msgs().clear();
    del->click();
    // A marked row counts as no selection.
    QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("请选择要删除的记录。")});
    fx->msgs().clear();
    Db::exec(QStringLiteral("DELETE FROM T_Pact WHERE ID = ?"), {keep});
    w->VS1->setRow(2);
    fx->msgs().answer(Msg::Yes);
    del->click();
    // A contract deleted elsewhere is reported as not found. Its row keeps its ID and its
    // sub-records stay.
    QCOMPARE(fx->msgs().lastText(), QStringLiteral("对不起，没有找到此记录。"));
    QCOMPARE(w->VS1->textMatrix(2, 0), QString::number(keep));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_PactVary WHERE Pact_Flag = ?"), {other}), 1);

    // Without the right: refused before anything else, even on an empty grid.
    fx->msgs().clear();
    Db::exec(QStringLiteral("DELETE FROM T_UserPurview WHERE Purview_ID = 19"));
    // A header-only grid; the right is checked before the selection.
    w->VS1->setRows(1);
    del->click();
    w->button(QStringLiteral("CurtButton28"))->click();
    // Both delete and new are refused while right 19 is missing.
    QCOMPARE(fx->msgs().texts(), (QStringList{"对不起，你没有权限(请与系统管理员联系)。", "对不起，你没有权限(请与系统管理员联系)。"}));
}

void TestContracts::subGrids()
{
    fx->signIn(QStringLiteral("Admin"));
    const int id = addPact(customer, {{"Pact_Money", 1000}});
    const QString flag = flagOf(id);
    addSub(QStringLiteral("T_PactBalancePlan"), flag,
           {{"Balance_Style", 43}, {"Balance_Kind", 999}, {"Balance_Bl", 30}, {"Balance_Money", 300},
            {"Balance_Fzr", QStringLiteral("王")}, {"Plan_DateTime", QDate(2026, 3, 4)}, {"Balance_Memo", QStringLiteral("备\t注")}});
    // The settlement's ratio is kept to six decimals, and 0.1 shows without rounding digits.
    addSub(QStringLiteral("T_PactBalanceFact"), flag, {{"Balance_Money", 0.1}, {"Balance_Bl", 12.345678}});
    addSub(QStringLiteral("T_PactVary"), flag, {{"PactVary_Kind", 39}, {"PactVary_Memo1", QStringLiteral("变更备注")}});
    addSub(QStringLiteral("T_PactExec"), flag, {{"PactExec_Addtime", QDate(2026, 5, 6)}, {"PactExec_Exec", QStringLiteral("执行")}});
    addSub(QStringLiteral("T_PactExec"), flag);
    // A key without its contract: the amount counts as 0.
    addSub(QStringLiteral("T_PactBalancePlan"), QStringLiteral("ORPHAN"), {{"Balance_Money", 7}});

    frmPact e;
    e.LoadPactSubGrids(flag);
    // Loaded twice on purpose: the second load must not add rows.
    e.LoadPactSubGrids(flag);
    // Style 43 shows its caption, kind 999 has none and stays empty. The contract total 1000 is
    // shown, and ratio 30 reads 30%.
    QCOMPARE(rowCells(e.VS1, 1).mid(1),
             (QStringList{"1", "现金", "", "1000", "30%", "300", "王", "2026/3/4", "备\t注"}));
    QCOMPARE(rowCells(e.Vs2, 1).mid(1), (QStringList{"1", "", "", "1000", "12.345678%", "0.1", "", "", "", "", ""}));
    // Variation kind 39 shows its caption.
    QCOMPARE(rowCells(e.Vs3, 1).mid(1), (QStringList{"1", "金额变更", "", "", "", "", "", "", "变更备注"}));
    // Execution rows are numbered 1 and 2.
    QCOMPARE(column(e.Vs4, 1), (QStringList{"1", "2"}));
    QCOMPARE(rowCells(e.Vs4, 1).mid(2), (QStringList{"2026/5/6", "", "执行", ""}));
    QCOMPARE(rowCells(e.Vs4, 0), (QStringList{"ID", "序号", "执行日期", "负责人", "执行情况", "备注"}));
    e.LoadPactSubGrids(QStringLiteral("ORPHAN"));
    // With no contract for the key, the total reads 0, the empty ratio shows as a bare %, and the
    // plan's amount 7 is shown.
    QCOMPARE(rowCells(e.VS1, 1).mid(4, 3), (QStringList{"0", "%", "7"}));
    // The execution grid is cleared to its header, since no execution rows carry ORPHAN.
    QCOMPARE(e.Vs4->rows(), 1);

    // A click on the tab bar shows what is stored.
    e.Pact_Flag->setText(flag);
    e.show();
    QTabBar* bar = e.SSTab1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    // A click on any tab reloads all four grids. Vs4, emptied by the ORPHAN load, holds its two
    // rows again.
    QCOMPARE(e.Vs4->dataRows(), 2);
    QCOMPARE(e.SSTab1->currentIndex(), 2);
}

void TestContracts::subRecordRights_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<bool>("opens");
    const QList<int> none, r19 = {19}, r13 = {13}, both = {13, 19};
    // Plans, variations and executions need right 19 for new, modify and double click; 13 alone is
    // not enough.
    for (int kind : {int(SubKind::Plan), int(SubKind::Vary), int(SubKind::Exec)}) {
        const QByteArray k = QByteArray::number(kind);
        QTest::newRow(k + " double click without 19") << kind << "dblclick" << none << false;
        QTest::newRow(k + " modify with 19") << kind << "modify" << r19 << true;
        QTest::newRow(k + " new with 19") << kind << "new" << r19 << true;
        QTest::newRow(k + " new without 19") << kind << "new" << r13 << false;
    }
    // Settlements need both 13 and 19. Either one alone is refused, even for a delete.
    const int fact = int(SubKind::Fact);
    QTest::newRow("settlement double click with 13 only") << fact << "dblclick" << r13 << false;
    QTest::newRow("settlement double click with 19 only") << fact << "dblclick" << r19 << false;
    QTest::newRow("settlement new with 19 only") << fact << "new" << r19 << false;
    QTest::newRow("settlement delete with 19 only") << fact << "delete" << r19 << false;
    QTest::newRow("settlement modify with both") << fact << "modify" << both << true;
    QTest::newRow("settlement double click with both") << fact << "dblclick" << both << true;
}

void TestContracts::subRecordRights()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(QList<int>, rights);
    QFETCH(bool, opens);
    fx->addUser(QStringLiteral("u1"), QStringLiteral("pw"));
    for (int r : rights) grantRight(QStringLiteral("u1"), r);
    fx->signIn(QStringLiteral("u1"));
    // tables[kind], grids[kind] and tab kind+1 all use SubKind's values as indexes, so their order
    // must match SubKind.
    const char* tables[] = {"T_PactBalancePlan", "T_PactBalanceFact", "T_PactVary", "T_PactExec"};
    const QString flag = flagOf(addPact(customer));
    const int sub = addSub(QString::fromLatin1(tables[kind]), flag);
    ModalScope scope([](QDialog*) {});
    QList<SubRecordDialogs::Request> opened;
    auto record = [&](const SubRecordDialogs::Request& r) { opened << r; };
    // All four hooks record the request instead of opening a dialog.
    SubRecordDialogs::Plan = SubRecordDialogs::Fact = SubRecordDialogs::Vary = SubRecordDialogs::Exec = record;

    frmPact e;
    e.Pact_Flag->setText(flag);
    e.LoadPactSubGrids(flag);
    const QList<ListGrid*> grids = {e.VS1, e.Vs2, e.Vs3, e.Vs4};
    const QList<QPushButton*> news = {e.Command3, e.Command8, e.Command11, e.Command14};
    const QList<QPushButton*> mods = {e.Command15, e.Command16, e.Command17, e.Command18};
    const QList<QPushButton*> dels = {e.Command4, e.Command7, e.Command10, e.Command13};
    ListGrid* g = grids[kind];
    g->setRow(1);
    e.show();
    e.SSTab1->setCurrentIndex(kind + 1);
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // If a delete asks to confirm, No deletes nothing.
    fx->msgs().answer(Msg::No);
    if (action == QLatin1String("dblclick")) {
        // Model row 0 is grid row 1, the sub-record selected above.
        const QRect cell = g->visualRect(g->model()->index(0, 2));
        QVERIFY(!cell.isEmpty());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    } else if (action == QLatin1String("new")) {
        news[kind]->click();
    } else if (action == QLatin1String("modify")) {
        mods[kind]->click();
    } else {
        dels[kind]->click();
    }
    // Only one request is allowed, and none at all when refused.
    QCOMPARE(opened.size(), opens ? 1 : 0);
    if (!opens) {
        QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("对不起，你没有权限(请与系统管理员联系)。")});
        return;
    }
    QVERIFY(fx->msgs().texts().isEmpty());
    const bool isNew = action == QLatin1String("new");
    QCOMPARE(opened[0].isModify(), !isNew);
    // A new request carries the contract's flag. A modify request carries the sub-record's ID, the
    // selected grid row and the editor.
    QCOMPARE(opened[0].tag, isNew ? flag : QString::number(sub));
    QCOMPARE(opened[0].grid, g);
    QCOMPARE(opened[0].editor, &e);
    QCOMPARE(opened[0].row, isNew ? -1 : 1);
}

void TestContracts::openAmount()
{
    fx->signIn(QStringLiteral("Admin"));
    ModalScope scope([](QDialog*) {});
    const int id = addPact(customer, {{"Pact_Money", 1000}});
    const QString flag = flagOf(id);
    // Contract total 1000, with plans of 300 and 200 and one settlement of 1100.1.
    const int p300 = addSub(QStringLiteral("T_PactBalancePlan"), flag, {{"Balance_Money", 300}});
    addSub(QStringLiteral("T_PactBalancePlan"), flag, {{"Balance_Money", 200}});
    addSub(QStringLiteral("T_PactBalanceFact"), flag, {{"Balance_Money", 1100.1}});
    QList<SubRecordDialogs::Request> plan, fact;
    SubRecordDialogs::Plan = [&](const SubRecordDialogs::Request& r) { plan << r; };
    SubRecordDialogs::Fact = [&](const SubRecordDialogs::Request& r) { fact << r; };

    frmPact e;
    e.LoadPactForm(id);
    e.LoadPactSubGrids(flag);
    QCOMPARE(e.VS1->textMatrix(1, 0), QString::number(p300));
    e.VS1->setRow(1);
    // Modifying the 300 plan: the other plans sum to 200, so 1000 - 200 = 800 is open.
    e.Command15->click();
    // A new plan: both plans sum to 500, so 500 is open.
    e.Command3->click();
    // A new settlement: 1000 - 1100.1 = -100.1 is open, shown without rounding digits.
    e.Command8->click();
    // Text that is not a number counts as a total of 0, so the next new plan has 0 - 500 = -500
    // open.
    e.HTmoney->setText(QStringLiteral("abc"));
    e.Command3->click();
    QCOMPARE(plan.size(), 3);
    QCOMPARE((QStringList{plan[0].caption, plan[0].total, plan[0].sum, plan[0].open}),
             (QStringList{"修改合同结算计划", "1000", "200", "800"}));
    // A new plan's request has no caption, unlike the modify one.
    QCOMPARE((QStringList{plan[1].caption, plan[1].sum, plan[1].open}), (QStringList{"", "500", "500"}));
    QCOMPARE((QStringList{fact[0].sum, fact[0].open}), (QStringList{"1100.1", "-100.1"}));
    QCOMPARE(plan[2].open, QStringLiteral("-500"));

    // A plan that vanished meanwhile is not opened.
    Db::exec(QStringLiteral("DELETE FROM T_PactBalancePlan WHERE ID = ?"), {p300});
    fx->msgs().clear();
    e.Command15->click();
    QCOMPARE(fx->msgs().texts(), QStringList{QStringLiteral("对不起，没有找到此记录。")});
    // The deleted plan raises the not-found message and no request.
    QCOMPARE(plan.size(), 3);
}

void TestContracts::deleteSubRecord()
{
    fx->signIn(QStringLiteral("Admin"));
    const QString flag = flagOf(addPact(customer));
    const int a = addSub(QStringLiteral("T_PactVary"), flag);
    const int b = addSub(QStringLiteral("T_PactVary"), flag);
    frmPact e;
    e.Pact_Flag->setText(flag);
    e.LoadPactSubGrids(flag);
    // Sub-records are listed oldest first here, so row 1 is `a`.
    e.Vs3->setRow(1);
    fx->msgs().answer(Msg::No);
    e.Command10->click();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_PactVary")), 2);
    fx->msgs().answer(Msg::Yes);
    e.Command10->click();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_PactVary WHERE ID = ?"), {a}), 0);
    // The row is marked: its ID emptied and its other nine cells reading 已删除.
    QCOMPARE(rowCells(e.Vs3, 1), (QStringList{"", "已删除", "已删除", "已删除", "已删除", "已删除", "已删除", "已删除",
                                              "已删除", "已删除"}));
    QCOMPARE(fx->msgs().lastText(), QStringLiteral("删除成功。"));
    // The marked row again, then a row deleted elsewhere meanwhile.
    fx->msgs().clear();
    e.Command10->click();
    e.Command17->click();
    // A marked row counts as no selection for delete and modify alike.
    QCOMPARE(fx->msgs().texts(), (QStringList{"请选择要删除的记录。", "请选择要修改的记录。"}));
    fx->msgs().clear();
    Db::exec(QStringLiteral("DELETE FROM T_PactVary WHERE ID = ?"), {b});
    e.Vs3->setRow(2);
    fx->msgs().answer(Msg::Yes);
    e.Command10->click();
    // For a row deleted elsewhere, the confirmation comes first and then the not-found message.
    QCOMPARE(fx->msgs().texts(), (QStringList{"确定删除已选择的记录吗？", "对不起，没有找到此记录。"}));
    // That row's ID cell is also emptied.
    QCOMPARE(e.Vs3->textMatrix(2, 0), QString());
    // Switching tabs refills the grids: the marked rows go.
    e.show();
    // A click on tab 0 reloads the grids. Both variations are gone, so only the header row is
    // left.
    QTest::mouseClick(e.SSTab1->tabBar(), Qt::LeftButton, {}, e.SSTab1->tabBar()->tabRect(0).center());
    QCOMPARE(e.Vs3->rows(), 1);
}

TKW_TEST_MAIN(TestContracts)
#include "test_contracts.moc"
