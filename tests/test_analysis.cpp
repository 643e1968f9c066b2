// The analysis lists, the money totals per user, the analysis, totals and contract searches,
// and the business reminders.
#include "Analysis.h"
#include "AnalysisStore.h"
#include "CommandHooks.h"
#include "Db.h"
#include "DbReaders.h"
#include "Fixture.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "PactList.h"
#include "PactStore.h"
#include "PagingState.h"
#include "SearchRules.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "frmMain.h"
#include "frmSearchHt.h"
#include "frmSearchJS.h"
#include "frmSearchTotalMoney.h"
#include "frmYwTx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>

namespace {

const QVariant Null;

QString flag(int n) { return QStringLiteral("F%1").arg(n, 31, 10, QLatin1Char('0')); }

void customer(int id, const QString& name, const QString& owner = QStringLiteral("Admin"))
{
    Db::exec(QStringLiteral("INSERT INTO T_Customer (ID, Customer_Name, AddRen) VALUES (?, ?, ?)"), {id, name, owner});
}

// A contract under flag(id); style is the business type (Null allowed).
void contract(int id, const QString& name, const QVariant& style, double money, const QString& owner,
              const QVariant& customerId = 1, const QDate& end = QDate(2026, 12, 31), const QDate& begin = QDate(2026, 1, 1),
              const QDate& signed_ = QDate(2026, 1, 1))
{
    Db::exec(QStringLiteral("INSERT INTO T_Pact (ID, Pact_Flag, Pact_Name, CustomerID, Pact_Style, Pact_Money, Pact_AddRen, "
                            "Pact_Kind, Pact_BeginTime, Pact_EndTime, Pact_QDTime, Pact_AddTime) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)"),
             {id, flag(id), name, customerId, style, money, owner, begin, end, signed_, QDateTime(QDate(2026, 1, 1), QTime(8, 0))});
}

void plan(int id, int pact, const QVariant& money, const QString& adder, const QDate& due, const QVariant& txDay = Null,
          const QVariant& method = 43, const QVariant& nature = 47)
{
    Db::exec(QStringLiteral("INSERT INTO T_PactBalancePlan (ID, Pact_Flag, Plan_DateTime, Balance_Style, Balance_Kind, Balance_Bl, "
                            "Balance_Money, Balance_Fzr, TxDay, Balance_AddRen, AddTime) VALUES (?, ?, ?, ?, ?, 30, ?, '负责人', ?, ?, ?)"),
             {id, flag(pact), due, method, nature, money, txDay, adder, QDate(2026, 1, 2)});
}

void fact(int id, int pact, const QVariant& money, const QString& adder, const QDate& when)
{
    Db::exec(QStringLiteral("INSERT INTO T_PactBalanceFact (ID, Pact_Flag, Balance_DateTime, Balance_Style, Balance_Kind, "
                            "Balance_Money, Balance_AddRen) VALUES (?, ?, ?, 44, 48, ?, ?)"),
             {id, flag(pact), when, money, adder});
}

// Admin manages u1; u2 is nobody Admin may see. Signed in as Admin.
void usersAndSignIn(Fixture& fx)
{
    fx.addUser(QStringLiteral("u1"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("用户一"));
    fx.addUser(QStringLiteral("u2"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("用户二"));
    fx.addManaged(QStringLiteral("Admin"), QStringLiteral("u1"));
    fx.signIn(QStringLiteral("Admin"));
    customer(1, QStringLiteral("甲公司"));
}

// Settlements of the totals tests: receipts, payments, type 30, a link key shared by two
// contracts, invisible owners and adders.
void amountByUserRows()
{
    contract(1, QStringLiteral("收款"), 10, 5000, QStringLiteral("Admin"));
    contract(2, QStringLiteral("付款"), 11, 5000, QStringLiteral("u2"));
    contract(3, QStringLiteral("其它"), 30, 5000, QStringLiteral("Admin"));
    Db::exec(QStringLiteral("INSERT INTO T_Pact (ID, Pact_Flag, Pact_Style, Pact_AddRen) VALUES (9, ?, 10, 'Admin')"), {flag(1)});
    plan(1, 1, 600, QStringLiteral("Admin"), QDate(2026, 1, 10));
    plan(2, 1, 400, QStringLiteral("ADMIN"), QDate(2026, 2, 10));
    fact(1, 1, 1500, QStringLiteral("admin"), QDate(2026, 1, 15));
    plan(3, 2, 800, QStringLiteral("u1"), QDate(2026, 1, 20));   // contract of an invisible owner
    fact(2, 2, 300.25, QStringLiteral("u1"), QDate(2026, 3, 1));
    plan(4, 3, 500, QStringLiteral("Admin"), QDate(2026, 1, 10));
    plan(5, 1, 999, QStringLiteral("u2"), QDate(2026, 1, 10));   // entered by an invisible account
}

// The totals' settlements, signed in as a manager who sees every account (u2 as well).
void signInSeeingAll(Fixture& fx)
{
    usersAndSignIn(fx);
    amountByUserRows();
    fx.addManaged(QStringLiteral("Admin"), QStringLiteral("u2"));
    fx.signIn(QStringLiteral("Admin"));
}

// A status and a totals label for a list to write into.
struct LabelledView {
    QLabel status, totals;
    PageView view;
    LabelledView()
    {
        view.status = &status;
        view.totals = &totals;
    }
};

QStringList column(const ListGrid& g, int col)
{
    QStringList out;
    for (int r = g.fixedRows(); r < g.rows(); ++r) out << g.textMatrix(r, col);
    return out;
}

QStringList rowCells(const ListGrid& g, int row)
{
    QStringList out;
    for (int c = 0; c < g.cols(); ++c) out << g.textMatrix(row, c);
    return out;
}

void totalsHeader(ListGrid& g)
{
    g.clear();
    g.setCols(9);
    g.setRows(2);
    g.setFixedRows(2);
}

// Shows the dialog given to execModal and lets `drive` work it.
struct ModalDriver {
    explicit ModalDriver(std::function<void(QDialog*)> drive)
    {
        CommandHooks::ExecModal = [drive](QDialog* d) {
            d->show();
            drive(d);
            d->hide();
            return int(d->result());
        };
    }
    ~ModalDriver()
    {
        CommandHooks::ExecModal = {};
        if (frmMain::isLoaded()) delete frmMain::instance();
        ResetPagingState();
    }
};

QList<int> contractIds(const SqlFilter& where)
{
    QSqlQuery q = Db::exec(QStringLiteral("SELECT T_Pact.ID FROM T_Customer INNER JOIN T_Pact ON T_Customer.ID = T_Pact.CustomerID "
                                          "WHERE %1 ORDER BY T_Pact.ID").arg(where.clause),
                           where.values);
    QList<int> ids;
    while (q.next()) ids << q.value(0).toInt();
    return ids;
}

// The total row of the totals per user, as signInSeeingAll's manager reads it.
QStringList totalsNow()
{
    ListGrid g;
    totalsHeader(g);
    const SqlFilter all(QStringLiteral("1=1"));
    Analysis::fillAmountByUser(&g, all, all, nullptr);
    return rowCells(g, g.rows() - 1).mid(3);
}

// The connections open beside the program's.
QStringList otherConnections()
{
    QStringList names = QSqlDatabase::connectionNames();
    names.removeAll(QString::fromLatin1(QSqlDatabase::defaultConnection));
    names.sort();
    return names;
}

// The server's session of each read connection, in their order.
QStringList readSessions()
{
    QStringList pids(4);
    std::vector<Db::ReadJob> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back([&, i](const QString& conn) { pids[i] = Db::scalar(QStringLiteral("SELECT pg_backend_pid()"), {}, conn).toString(); });
    Db::readApart(jobs);
    return pids;
}

void saveSettlement(const QString& money)
{
    AnalysisStore::save(QStringLiteral("T_PactBalanceFact"), false, flag(1),
                        {QStringLiteral("Balance_DateTime"), QStringLiteral("Balance_Money"), QStringLiteral("Balance_AddRen"),
                         QStringLiteral("AddTime")},
                        {QDate(2026, 3, 1), money, UserCode, QDate(2026, 3, 1)});
}

} // namespace

class TestAnalysis : public QObject {
    Q_OBJECT
private slots:
    // The plan list: columns, names from joins (a Null or unknown code gives an empty
    // name), the visible contracts only, newest first, and the labels it writes.
    void planList()
    {
        Fixture fx;
        usersAndSignIn(fx);
        contract(1, QStringLiteral("收款合同"), 10, 10000, QStringLiteral("Admin"));
        contract(2, QStringLiteral("别人的合同"), 10, 500, QStringLiteral("u2"));
        contract(3, QStringLiteral("无类型合同"), Null, 300, QStringLiteral("U1"), Null);
        plan(1, 1, 2000, QStringLiteral("u2"), QDate(2026, 3, 1), 5);   // adder invisible, contract visible
        plan(2, 2, 700, QStringLiteral("Admin"), QDate(2026, 3, 2));     // contract of an invisible owner
        plan(3, 3, Null, QStringLiteral("u1"), QDate(2026, 3, 3), Null, Null, 999);

        ListGrid g;
        QLabel status, totals;
        PageView view;
        view.status = &status;
        view.totals = &totals;
        Analysis::fill(Analysis::List::Plan, &g, SqlFilter(QStringLiteral("1=1")), view);
        QCOMPARE(g.cols(), 15);
        QCOMPARE(rowCells(g, 0), QStringList({"ID", "序号", "合同名称", "客户名称", "业务类型", "合同金额", "结算比例", "结算金额",
                                              "计划日期", "结算方式", "结算性质", "负责人", "填写人", "填写时间", "备注"}));
        QCOMPARE(g.colWidth(2), 2500);
        QCOMPARE(g.colWidth(14), 2500);
        QCOMPARE(rowCells(g, 1), QStringList({"3", "1", "无类型合同", "", "", "300", "30%", "", "2026/3/3", "", "", "负责人", "u1",
                                              "2026/1/2", ""}));
        QCOMPARE(rowCells(g, 2), QStringList({"1", "2", "收款合同", "甲公司", "收款业务", "10000", "30%", "2000", "2026/3/1", "现金",
                                              "预付款", "负责人", "u2", "2026/1/2", ""}));
        QCOMPARE(g.rows(), 3);
        QCOMPARE(status.text(), QStringLiteral("共有记录数：2"));
        QCOMPARE(totals.text(), QStringLiteral("合同结算计划总金额为：2000 其中收款业务：2000 付款业务： 其它：0"));
    }

    // The summary line of the settlement lists: totals by business-type text, an empty
    // receipt or payment total printing empty, a Null amount counting 0.
    // An amount of 16 significant digits comes back as typed, wherever money is shown: the
    // analysis list and its summary, the contract list and its totals, the editor's grids
    // and the totals per user.
    void amountsKeepTheirDigits()
    {
        Fixture fx;
        usersAndSignIn(fx);
        const QString big = QStringLiteral("12345678901234.56");
        contract(1, QStringLiteral("大额合同"), 10, 0, QStringLiteral("Admin"));
        Db::exec(QStringLiteral("UPDATE T_Pact SET Pact_Money = ? WHERE ID = 1"), {Db::moneyValue(big)});
        plan(1, 1, Db::moneyValue(big), QStringLiteral("Admin"), QDate(2026, 3, 1));
        plan(2, 1, Db::moneyValue(QStringLiteral("0.01")), QStringLiteral("Admin"), QDate(2026, 3, 2));
        fact(1, 1, Db::moneyValue(QStringLiteral("1234567890123.45")), QStringLiteral("Admin"), QDate(2026, 3, 1));

        ListGrid g;
        LabelledView lv;
        const PageView& view = lv.view;
        QLabel& totals = lv.totals;
        Analysis::fill(Analysis::List::Plan, &g, SqlFilter(QStringLiteral("1=1")), view);
        QCOMPARE(column(g, 5), QStringList({big, big}));
        QCOMPARE(column(g, 7), QStringList({"0.01", big}));
        QCOMPARE(totals.text(), QStringLiteral("合同结算计划总金额为：12345678901234.57 其中收款业务：12345678901234.57 付款业务： 其它：0"));
        Analysis::fill(Analysis::List::Fact, &g, SqlFilter(QStringLiteral("1=1")), view);
        QCOMPARE(column(g, 7), QStringList({"1234567890123.45"}));

        FillPactGrid(SqlFilter(), &g, view);
        QCOMPARE(g.textMatrix(1, 6), big);
        QCOMPARE(totals.text(), QStringLiteral("合同总金额:12345678901234.56( 收款合同:12345678901234.56)"));

        const PactSubRows sub = LoadPactSubRows(flag(1));
        QCOMPARE(sub.plan.value(0).value(4), big);
        QCOMPARE(sub.plan.value(0).value(6), big);
        QCOMPARE(SettlementSum(SubKind::Plan, flag(1)), QStringLiteral("12345678901234.57"));
        QCOMPARE(OpenAmountText(big, SettlementSum(SubKind::Fact, flag(1))), QStringLiteral("11111111011111.11"));

        totalsHeader(g);
        Analysis::fillAmountByUser(&g, SqlFilter(QStringLiteral("1=1")), SqlFilter(QStringLiteral("1=1")), &lv.status);
        QCOMPARE(g.textMatrix(2, 3), QStringLiteral("12345678901234.57"));
        QCOMPARE(g.textMatrix(2, 4), QStringLiteral("1234567890123.45"));
        QCOMPARE(g.textMatrix(2, 5), QStringLiteral("11111111011111.12"));
    }

    void summaryLine_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QVariantList>("styles");
        QTest::addColumn<QVariantList>("amounts");
        QTest::addColumn<QString>("summary");
        const int planList = int(Analysis::List::Plan), factList = int(Analysis::List::Fact);
        QTest::newRow("nothing") << planList << QVariantList() << QVariantList()
                                 << "合同结算计划总金额为：0 其中收款业务： 付款业务： 其它：0";
        QTest::newRow("only other") << factList << QVariantList{30, 30} << QVariantList{100, 50}
                                    << "合同结算明细总金额为：150 其中收款业务： 付款业务： 其它：150";
        QTest::newRow("receipt and payment") << planList << QVariantList{10, 11} << QVariantList{20000, 10000}
                                             << "合同结算计划总金额为：30000 其中收款业务：20000 付款业务：10000 其它：0";
        QTest::newRow("no binary noise") << factList << QVariantList{10, 10} << QVariantList{0.1, 0.2}
                                         << "合同结算明细总金额为：0.3 其中收款业务：0.3 付款业务： 其它：0";
        QTest::newRow("Null amount counts 0") << factList << QVariantList{11} << QVariantList{QVariant()}
                                              << "合同结算明细总金额为：0 其中收款业务： 付款业务：0 其它：0";
        QTest::newRow("type without entry counts nowhere") << planList << QVariantList{77, 10} << QVariantList{5, 7}
                                                           << "合同结算计划总金额为：7 其中收款业务：7 付款业务： 其它：0";
    }
    void summaryLine()
    {
        QFETCH(int, list);
        QFETCH(QVariantList, styles);
        QFETCH(QVariantList, amounts);
        QFETCH(QString, summary);
        Fixture fx;
        usersAndSignIn(fx);
        for (int i = 0; i < styles.size(); ++i) {
            contract(i + 1, QStringLiteral("合同"), styles[i], 1000, QStringLiteral("Admin"));
            if (Analysis::List(list) == Analysis::List::Plan) plan(i + 1, i + 1, amounts[i], QStringLiteral("Admin"), QDate(2026, 2, 1));
            else fact(i + 1, i + 1, amounts[i], QStringLiteral("Admin"), QDate(2026, 2, 1));
        }
        ListGrid g;
        QLabel totals;
        PageView view;
        view.totals = &totals;
        Analysis::fill(Analysis::List(list), &g, SqlFilter(QStringLiteral("1=1")), view);
        QCOMPARE(totals.text(), summary);
    }

    // The analysis search: a bound, case-blind part of the adding account or the contract
    // name (pasted quotes removed, not executed), or the date field between two dates.
    void analysisSearch_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("ad finds Admin") << 1 << "ad" << QStringList{"2", "1"};
        QTest::newRow("12.5 searches 125") << 0 << "12.5" << QStringList{"3"};
        QTest::newRow("pasted quote") << 0 << "O'Brien" << QStringList{"4"};
        QTest::newRow("only removed characters") << 0 << ",'. %" << QStringList{"4", "3", "2", "1"};
        QTest::newRow("date range") << 2 << "" << QStringList{"2"};
    }
    void analysisSearch()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QStringList, ids);
        Fixture fx;
        usersAndSignIn(fx);
        contract(1, QStringLiteral("甲"), 10, 100, QStringLiteral("Admin"));
        contract(2, QStringLiteral("合同125号"), 10, 100, QStringLiteral("Admin"));
        contract(3, QStringLiteral("OBrien合同"), 10, 100, QStringLiteral("u1"));
        plan(1, 1, 1, QStringLiteral("Admin"), QDate(2026, 1, 5));
        plan(2, 1, 1, QStringLiteral("ADMIN"), QDate(2026, 2, 5));
        plan(3, 2, 1, QStringLiteral("u1"), QDate(2026, 3, 5));
        plan(4, 3, 1, QStringLiteral("u1"), QDate(2026, 4, 5));
        const SearchRules::AnalysisSearch* s = SearchRules::analysisSearch(QStringLiteral("allHTjsjh"));
        QVERIFY(s);
        ListGrid g;
        Analysis::fill(Analysis::List::Plan, &g,
                       SearchRules::analysisFilter(s->fields[field], typed, QDate(2026, 2, 1), QDate(2026, 2, 28)), PageView());
        QCOMPARE(column(g, 0), ids);
    }

    // The totals per user: a row per visible user and the total row; planned 1000 and
    // actual 1500 give -500; business type 30 counts nowhere; a settlement counts for the
    // account that entered it, once, even when two contracts share its link key.
    void amountByUser()
    {
        Fixture fx;
        usersAndSignIn(fx);
        amountByUserRows();

        ListGrid g;
        totalsHeader(g);
        QLabel status;
        Analysis::fillAmountByUser(&g, SqlFilter(QStringLiteral("1=1")), SqlFilter(QStringLiteral("1=1")), &status);
        QCOMPARE(g.rows(), 5);
        const QString adminId = Db::scalar(QStringLiteral("SELECT ID FROM T_User WHERE Zh = 'Admin'")).toString();
        const QString u1Id = Db::scalar(QStringLiteral("SELECT ID FROM T_User WHERE Zh = 'u1'")).toString();
        const QString adminName = Db::scalar(QStringLiteral("SELECT Xm FROM T_User WHERE Zh = 'Admin'")).toString();
        QCOMPARE(rowCells(g, 2), QStringList({adminId, "1", adminName, "1000", "1500", "-500", "0", "0", "0"}));
        QCOMPARE(rowCells(g, 3), QStringList({u1Id, "2", "用户一", "0", "0", "0", "800", "300.25", "499.75"}));
        QCOMPARE(rowCells(g, 4), QStringList({"Total", "3", "合计", "1000", "1500", "-500", "800", "300.25", "499.75"}));
        QCOMPARE(status.text(), QStringLiteral("共有记录数：2"));

        // Each kind by its own date: plans due in January, settlements made in January.
        Analysis::fillAmountByUser(&g, SearchRules::totalsPlanFilter(QDate(2026, 1, 1), QDate(2026, 1, 31)),
                                   SearchRules::totalsFactFilter(QDate(2026, 1, 1), QDate(2026, 1, 31)), &status);
        QCOMPARE(rowCells(g, 4), QStringList({"Total", "3", "合计", "600", "1500", "-900", "800", "0", "800"}));
        // A range whose from date lies after its to date finds nothing.
        Analysis::fillAmountByUser(&g, SearchRules::totalsPlanFilter(QDate(2026, 2, 1), QDate(2026, 1, 1)),
                                   SearchRules::totalsFactFilter(QDate(2026, 2, 1), QDate(2026, 1, 1)), &status);
        QCOMPARE(rowCells(g, 4), QStringList({"Total", "3", "合计", "0", "0", "0", "0", "0", "0"}));
    }

    // The totals find settlements of the type one way for a few visible accounts and
    // another for many: the same rows either way, with or without a date range.
    void amountByUserEitherShape()
    {
        Fixture fx;
        usersAndSignIn(fx);
        amountByUserRows();
        fact(3, 3, 70, QStringLiteral("u1"), QDate(2026, 1, 5));
        const QList<QPair<SqlFilter, SqlFilter>> conditions = {
            {SqlFilter(QStringLiteral("1=1")), SqlFilter(QStringLiteral("1=1"))},
            {SearchRules::totalsPlanFilter(QDate(2026, 1, 1), QDate(2026, 1, 31)),
             SearchRules::totalsFactFilter(QDate(2026, 1, 1), QDate(2026, 1, 31))}};
        auto grids = [&] {
            QList<QStringList> all;
            for (const auto& [plans, facts] : conditions) {
                ListGrid g;
                totalsHeader(g);
                Analysis::fillAmountByUser(&g, plans, facts, nullptr);
                for (int r = 2; r < g.rows(); ++r) all << rowCells(g, r);
            }
            return all;
        };
        const QList<QStringList> many = grids();
        QVERIFY(Analysis::amountByUserStatements(conditions[0].first, conditions[0].second)[1].clause.contains(QStringLiteral(" IN (SELECT")));
        for (int i = 0; i < 6; ++i) fx.addUser(QStringLiteral("x%1").arg(i), QStringLiteral("pw"));
        QVERIFY(Analysis::amountByUserStatements(conditions[0].first, conditions[0].second)[1].clause.contains(QStringLiteral("EXISTS")));
        QCOMPARE(grids(), many);
    }

    // A manager who sees every account: the adders are not tested against the list, and the
    // sums are still each visible account's own.
    void amountByUserSeesAll()
    {
        Fixture fx;
        signInSeeingAll(fx);
        const SqlFilter all(QStringLiteral("1=1"));
        QVERIFY(!Analysis::amountByUserStatements(all, all)[1].clause.contains(QStringLiteral("Balance_AddRen) IN")));
        ListGrid g;
        totalsHeader(g);
        Analysis::fillAmountByUser(&g, all, all, nullptr);
        QCOMPARE(rowCells(g, 5), QStringList({"Total", "4", "合计", "1999", "1500", "499", "800", "300.25", "499.75"}));
    }

    // Totals read inside a transaction count its own changes, not yet committed.
    void amountByUserInsideTransaction()
    {
        Fixture fx;
        signInSeeingAll(fx);
        const SqlFilter all(QStringLiteral("1=1"));
        ListGrid g;
        totalsHeader(g);
        {
            Db::Transaction tx;
            plan(6, 1, 1, QStringLiteral("Admin"), QDate(2026, 1, 10));
            Analysis::fillAmountByUser(&g, all, all, nullptr);
            QCOMPARE(rowCells(g, 5).mid(3, 1), QStringList({"2000"}));
        }
        Analysis::fillAmountByUser(&g, all, all, nullptr);
        QCOMPARE(rowCells(g, 5).mid(3, 1), QStringList({"1999"}));
    }

    // The sums are read on connections kept open between uses, which see what the program's
    // connection committed meanwhile.
    void totalsReadOnConnectionsKeptOpen()
    {
        Fixture fx;
        signInSeeingAll(fx);
        QCOMPARE(totalsNow(), QStringList({"1999", "1500", "499", "800", "300.25", "499.75"}));
        const QStringList kept = otherConnections();
        QCOMPARE(kept.size(), 4);
        const QStringList sessions = TestEnv::postgres() ? readSessions() : QStringList();
        saveSettlement(QStringLiteral("250.5"));
        QCOMPARE(totalsNow(), QStringList({"1999", "1750.5", "248.5", "800", "300.25", "499.75"}));
        saveSettlement(QStringLiteral("-0.5"));
        QCOMPARE(totalsNow(), QStringList({"1999", "1750", "249", "800", "300.25", "499.75"}));
        QCOMPARE(otherConnections(), kept);
        if (TestEnv::postgres()) QCOMPARE(readSessions(), sessions);
    }

    // The read connections go with the database they were opened for: closed with it, and
    // the database opened next is the one they read.
    void totalsFollowTheSessionsDatabase()
    {
        {
            Fixture fx;
            signInSeeingAll(fx);
            QCOMPARE(totalsNow(), QStringList({"1999", "1500", "499", "800", "300.25", "499.75"}));
            QCOMPARE(Db::readConnections().size(), 4);
        }
        QCOMPARE(Db::readConnections(), QStringList());
        Fixture fx;
        signInSeeingAll(fx);
        Db::exec(QStringLiteral("DELETE FROM T_PactBalanceFact"));
        QCOMPARE(totalsNow(), QStringList({"1999", "0", "1999", "800", "0", "800"}));
    }

    // A lost read connection is opened again for its sum; a lost program's connection ends
    // its command, and the next one opens the read connections again with it.
    void totalsAfterLostConnections()
    {
        if (!TestEnv::postgres()) QSKIP("connections of a server");
        Fixture fx;
        signInSeeingAll(fx);
        const QStringList right = totalsNow();
        // Ends the server's sessions, from a connection of another, and waits until they are gone.
        auto cut = [](const QStringList& pids, const QString& from) {
            QVariantList ids;
            for (const QString& p : pids) ids << p.toInt();
            const SqlFilter them = SqlFilter::in(QStringLiteral("pid"), ids);
            Db::exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE ") + them.clause, them.values, from);
            QTRY_VERIFY(!Db::hasRow(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE ") + them.clause, them.values, from));
        };
        auto differ = [](const QStringList& a, const QStringList& b) {
            for (const QString& p : a)
                if (b.contains(p)) return false;
            return true;
        };
        const QStringList readers = readSessions();
        cut(readers, QString());
        QCOMPARE(totalsNow(), right);
        const QStringList reopened = readSessions();
        QVERIFY(differ(reopened, readers));

        const QString main = Db::scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
        Db::readApart({[&](const QString& reader) { cut({main}, reader); }});
        bool lost = false;
        try {
            totalsNow();
        } catch (const DbError& e) {
            lost = e.failure() == Db::Failure::ConnectionLost;
        }
        QVERIFY(lost);
        QCOMPARE(totalsNow(), right);
        QVERIFY(differ(readSessions(), reopened));
    }

    // The contract search's condition: bound and case-blind texts (a pasted quote is
    // searched for), the comma rule, the business type, the account, both ranges, and
    // never a contract of an owner the user may not see.
    void contractSearch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("span");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("nothing filled in") << "" << "" << "" << "" << false << false << QList<int>{1, 2, 3, 4};
        QTest::newRow("pasted quote, other case") << "o'brien" << "" << "" << "" << false << false << QList<int>{2};
        QTest::newRow("comma reads as and") << "设备,安装" << "" << "" << "" << false << false << QList<int>{3};
        QTest::newRow("customer only") << "" << "乙" << "" << "" << false << false << QList<int>{4};
        QTest::newRow("all types, all people") << "" << "" << "所有业务" << "所有人员" << false << false << QList<int>{1, 2, 3, 4};
        QTest::newRow("payment business") << "" << "" << "付款业务" << "" << false << false << QList<int>{2};
        QTest::newRow("account in other letters") << "" << "" << "" << "U1" << false << false << QList<int>{3, 4};
        QTest::newRow("signed in February") << "" << "" << "" << "" << true << false << QList<int>{3};
        QTest::newRow("begins and ends inside") << "" << "" << "" << "" << false << true << QList<int>{1, 3};
        QTest::newRow("both ranges") << "" << "" << "" << "" << true << true << QList<int>{3};
        QTest::newRow("invisible owner's name") << "秘密" << "" << "" << "" << false << false << QList<int>{};
    }
    void contractSearch()
    {
        QFETCH(QString, name);
        QFETCH(QString, customer);
        QFETCH(QString, type);
        QFETCH(QString, account);
        QFETCH(bool, sign);
        QFETCH(bool, span);
        QFETCH(QList<int>, ids);
        Fixture fx;
        usersAndSignIn(fx);
        ::customer(2, QStringLiteral("乙公司"));
        contract(1, QStringLiteral("年度合同"), 10, 1, QStringLiteral("Admin"), 1, QDate(2026, 6, 30), QDate(2026, 2, 1), QDate(2026, 1, 20));
        contract(2, QStringLiteral("O'Brien 合同"), 11, 1, QStringLiteral("Admin"), 1, QDate(2027, 1, 1), QDate(2026, 2, 1), QDate(2026, 1, 20));
        contract(3, QStringLiteral("设备 and 安装"), 10, 1, QStringLiteral("u1"), 1, QDate(2026, 5, 1), QDate(2026, 3, 1), QDate(2026, 2, 10));
        contract(4, QStringLiteral("维护"), 30, 1, QStringLiteral("u1"), 2, QDate(2026, 12, 1), QDate(2026, 1, 1), QDate(2026, 3, 1));
        contract(5, QStringLiteral("秘密合同"), 10, 1, QStringLiteral("u2"), 1, QDate(2026, 5, 1), QDate(2026, 3, 1), QDate(2026, 2, 10));
        SearchRules::ContractSearch s;
        s.name = name;
        s.customer = customer;
        s.businessType = type;
        s.account = account;
        s.signRange = sign;
        s.signFrom = QDate(2026, 2, 1);
        s.signTo = QDate(2026, 2, 28);
        s.spanRange = span;
        s.spanFrom = QDate(2026, 2, 1);
        s.spanTo = QDate(2026, 6, 30);
        QCOMPARE(contractIds(SearchRules::contractFilter(s)), ids);
    }

    // The search dialog stores its condition as the list's filter and reloads the main list
    // with it; the next page of the result still holds only contracts the user may see. Its
    // account list holds the visible accounts only.
    void contractSearchDialog()
    {
        Fixture fx;
        usersAndSignIn(fx);
        for (int i = 1; i <= 110; ++i)
            contract(i, QStringLiteral("甲合同%1").arg(i), 10, 1, i % 2 ? QStringLiteral("Admin") : QStringLiteral("u2"));
        QStringList accounts;
        ModalDriver driver([&](QDialog* d) {
            auto* s = qobject_cast<frmSearchHt*>(d);
            QVERIFY(s);
            for (int i = 0; i < s->Combo1->count(); ++i) accounts << s->Combo1->itemText(i);
            QCOMPARE(s->Combo2->currentIndex(), -1);
            QVERIFY(!s->Picture1->isVisible());
            QTest::mouseClick(s->Check2, Qt::LeftButton);
            QVERIFY(s->Picture1->isVisible());
            QTest::mouseClick(s->Check2, Qt::LeftButton);
            QTest::keyClicks(s->Text1, QStringLiteral("'|"));
            QCOMPARE(s->Text1->text(), QString());
            // Enter moves on one field, also inside the group box.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            s->Text1->setFocus();
            QTest::keyClick(s->Text1, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), s->Text2);
            s->Text1->setText(QStringLiteral("甲"));
            QTest::mouseClick(s->Command3, Qt::LeftButton);
        });
        frmMain* main = frmMain::instance();
        main->ActiveBar31_ToolClick(QStringLiteral("Tool23"));
        QCOMPARE(main->selectedKey(), QStringLiteral("htk"));
        QCOMPARE(accounts, QStringList({"所有人员", "Admin", "u1"}));
        QCOMPARE(main->VS1->dataRows(), 50);
        PactListPage = 2;
        Loaders::FillPactGrid(PactListFilter, main->VS1);
        QCOMPARE(main->VS1->dataRows(), 5);
        for (const QString& id : column(*main->VS1, 0)) QVERIFY2(id.toInt() % 2 == 1, qPrintable(id));
    }

    // The analysis panel's search: prepared for the view, the date field shows the range,
    // an empty text is refused, and OK reloads the main grid with the condition.
    void analysisSearchDialog()
    {
        Fixture fx;
        usersAndSignIn(fx);
        contract(1, QStringLiteral("甲"), 10, 100, QStringLiteral("Admin"));
        fact(1, 1, 10, QStringLiteral("Admin"), QDate(2026, 1, 5));
        fact(2, 1, 20, QStringLiteral("u1"), QDate(2026, 2, 5));
        frmMain* main = frmMain::instance();
        main->NavigateToNode(QStringLiteral("allHTjsmx"));
        QCOMPARE(main->VS1->rows(), 3);
        fx.msgs().clear();
        ModalDriver driver([&](QDialog* d) {
            auto* s = qobject_cast<frmSearchJS*>(d);
            QVERIFY(s);
            QCOMPARE(s->windowTitle(), QStringLiteral("查找结算计划信息"));
            QCOMPARE(s->Option1[0]->text(), QStringLiteral("所有合同结算明细"));
            QVERIFY(s->Option1[1]->isChecked());
            QCOMPARE(s->Combo1->currentText(), QStringLiteral("合同名称"));
            QCOMPARE(s->List1->item(2)->text(), QStringLiteral("Balance_DateTime"));
            QTest::mouseClick(s->Command2, Qt::LeftButton);
            QCOMPARE(fx.msgs().texts(), QStringList{"查询内容不能为空。"});
            s->Combo1->setCurrentIndex(2);
            QVERIFY(s->Picture1->isVisible());
            s->DTPicker1->setDate(QDate(2026, 2, 1));
            s->DTPicker2->setDate(QDate(2026, 2, 28));
            QTest::mouseClick(s->Command2, Qt::LeftButton);
        });
        main->button(QStringLiteral("CurtButton41"))->click();
        QCOMPARE(column(*main->VS1, 0), QStringList{"2"});
        QCOMPARE(main->Label2->text(), QStringLiteral("共有记录数：1"));
        QCOMPARE(main->Label17->text(), QStringLiteral("合同结算明细总金额为：20 其中收款业务：20 付款业务： 其它：0"));
    }

    // The totals' search writes its range into Label20; "显示所有" ignores the pickers.
    void totalsSearchDialog()
    {
        Fixture fx;
        usersAndSignIn(fx);
        contract(1, QStringLiteral("甲"), 10, 100, QStringLiteral("Admin"));
        plan(1, 1, 10, QStringLiteral("Admin"), QDate(2026, 1, 5));
        plan(2, 1, 20, QStringLiteral("Admin"), QDate(2026, 2, 5));
        frmMain* main = frmMain::instance();
        main->NavigateToNode(QStringLiteral("Rytj"));
        QCOMPARE(main->VS1->textMatrix(main->VS1->rows() - 1, 3), QStringLiteral("30"));
        bool showAll = false;
        ModalDriver driver([&](QDialog* d) {
            auto* s = qobject_cast<frmSearchTotalMoney*>(d);
            QVERIFY(s);
            QCOMPARE(s->DTPicker1->date(), SearchRules::firstOfMonth(QDate::currentDate()));
            s->DTPicker1->setDate(QDate(2026, 2, 5));
            s->DTPicker2->setDate(QDate(2026, 2, 5));
            if (showAll) s->Option1[0]->setChecked(true);
            QTest::mouseClick(s->Command2, Qt::LeftButton);
        });
        main->button(QStringLiteral("CurtButton42"))->click();
        QCOMPARE(main->Label20->text(), QStringLiteral("查询区间为：2026/2/5至2026/2/5"));
        QCOMPARE(main->VS1->textMatrix(main->VS1->rows() - 1, 3), QStringLiteral("20"));
        showAll = true;
        main->button(QStringLiteral("CurtButton42"))->click();
        QCOMPARE(main->Label20->text(), QStringLiteral("查询所有"));
        QCOMPARE(main->VS1->textMatrix(main->VS1->rows() - 1, 3), QStringLiteral("30"));
    }

    // A database error in a search or a reminder fill is shown and ends only that command:
    // the window stays open and the totals' range label stays as it was.
    void databaseErrorEndsOnlyTheCommand()
    {
        Fixture fx;
        usersAndSignIn(fx);
        QStringList openAfter;
        ModalDriver driver([&](QDialog* d) {
            fx.msgs().clear();
            if (auto* s = qobject_cast<frmSearchTotalMoney*>(d)) {
                Db::exec(QStringLiteral("DROP TABLE T_PactBalanceFact"));
                QTest::mouseClick(s->Command2, Qt::LeftButton);
            } else if (auto* w = qobject_cast<frmYwTx*>(d)) {
                Db::exec(QStringLiteral("DROP TABLE T_CustomerJL"));
                QTest::mouseClick(w->Check1, Qt::LeftButton);
                w->DTPicker2->setDate(QDate::currentDate().addDays(3));
            }
            if (d->isVisible()) openAfter << d->objectName();
            for (const Msg::Request& r : fx.msgs().requests) QCOMPARE(r.style, Msg::OkOnly | Msg::Critical);
            openAfter << QString::number(fx.msgs().requests.size());
        });
        frmMain* main = frmMain::instance();
        main->NavigateToNode(QStringLiteral("Rytj"));
        main->Label20->setText(QStringLiteral("原来"));
        main->button(QStringLiteral("CurtButton42"))->click();
        QCOMPARE(main->Label20->text(), QStringLiteral("原来"));
        main->ActiveBar31_ToolClick(QStringLiteral("Tool10"));
        QCOMPARE(openAfter, QStringList({"frmSearchTotalMoney", "1", "frmYwTx", "2"}));
    }

    // The plans due for reminding today go through the dialect's date arithmetic: due
    // date less reminder days equals today; a plan without reminder days is never due.
    void reminderPlans_data()
    {
        QTest::addColumn<int>("dueInDays");
        QTest::addColumn<QVariant>("txDay");
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("inRange");
        QTest::newRow("due in 5, 5 days ahead") << 5 << QVariant(5) << true << true;
        QTest::newRow("due in 5, no reminder") << 5 << QVariant() << false << true;
        QTest::newRow("due today, 0 days") << 0 << QVariant(0) << true << true;
        QTest::newRow("due yesterday, -1 days") << -1 << QVariant(-1) << true << false;
        QTest::newRow("due in 5, 4 days ahead") << 5 << QVariant(4) << false << true;
        QTest::newRow("due in 40, 40 days ahead") << 40 << QVariant(40) << true << false;
    }
    void reminderPlans()
    {
        QFETCH(int, dueInDays);
        QFETCH(QVariant, txDay);
        QFETCH(bool, today);
        QFETCH(bool, inRange);
        Fixture fx;
        usersAndSignIn(fx);
        const QDate now = QDate::currentDate();
        contract(1, QStringLiteral("甲"), 10, 100, QStringLiteral("Admin"));
        contract(2, QStringLiteral("乙"), 10, 100, QStringLiteral("u2"));
        plan(1, 1, 10, QStringLiteral("Admin"), now.addDays(dueInDays), txDay);
        plan(2, 2, 10, QStringLiteral("Admin"), now.addDays(dueInDays), txDay);   // owner not visible
        ModalDriver driver([&](QDialog* d) {
            auto* w = qobject_cast<frmYwTx*>(d);
            QVERIFY(w);
            QCOMPARE(column(*w->VS1, 0), today ? QStringList{"1"} : QStringList());
            QCOMPARE(w->SSTab1->tabText(0), QStringLiteral("合同结算计划提醒(%1)").arg(today ? 1 : 0));
            QVERIFY(!w->Picture1->isVisible());
            QCOMPARE(w->DTPicker1->date(), now);
            QCOMPARE(w->DTPicker2->date(), now.addDays(30));
            QTest::mouseClick(w->Check1, Qt::LeftButton);
            QVERIFY(w->Picture1->isVisible());
            QCOMPARE(column(*w->VS1, 0), inRange ? QStringList{"1"} : QStringList());
            QTest::mouseClick(w->Check1, Qt::LeftButton);
            QCOMPARE(column(*w->VS1, 0), today ? QStringList{"1"} : QStringList());
        });
        frmMain::instance()->ActiveBar31_ToolClick(QStringLiteral("Tool10"));
    }

    // Plans of many lead days side by side, the fewest and the most among them: each is due
    // exactly on its own reminder day, none a day early or late.
    void reminderPlansMixedLeads()
    {
        Fixture fx;
        usersAndSignIn(fx);
        const QDate now(2026, 3, 1);
        contract(1, QStringLiteral("甲"), 10, 100, QStringLiteral("Admin"));
        const QList<std::tuple<int, int, QVariant>> plans = {
            {1, 5, 5}, {2, 30, 30}, {3, -3, -3}, {4, 0, 0},            // due today
            {5, 31, 30}, {6, 4, 5}, {7, 6, 5}, {8, -4, -3}, {9, -2, -3}, // a day off
            {10, 5, Null}, {11, 400, 400}, {12, 398, 400}};
        for (const auto& [id, due, lead] : plans) plan(id, 1, 10, QStringLiteral("Admin"), now.addDays(due), lead);
        const SqlFilter f = SearchRules::reminderPlanFilter(false, now, QDate(), QDate());
        QSqlQuery q = Db::exec(QStringLiteral("SELECT ID FROM T_PactBalancePlan WHERE ") + f.clause + QStringLiteral(" ORDER BY ID"),
                               f.values);
        QList<int> due;
        while (q.next()) due << q.value(0).toInt();
        QCOMPARE(due, (QList<int>{1, 2, 3, 4, 11}));
    }

    // The reminders list only what the user may see, on their own pages and status lines:
    // the main window's pages and labels stay as they were.
    void remindersKeepToVisibleAndOwnPage()
    {
        Fixture fx;
        usersAndSignIn(fx);
        const QDate now = QDate::currentDate();
        for (int i = 1; i <= 55; ++i) contract(i, QStringLiteral("到期%1").arg(i), 10, 1, QStringLiteral("u1"), 1, now);
        for (int i = 56; i <= 110; ++i) contract(i, QStringLiteral("他人%1").arg(i), 10, 1, QStringLiteral("u2"), 1, now);
        Db::exec(QStringLiteral("INSERT INTO T_CustomerJL (ID, Customer_ID, JLContent, IsTX, DayTx, addtime, addren) VALUES "
                                "(1, 1, '回访', 1, ?, ?, 'Admin'), (2, 1, '不提醒', 0, ?, ?, 'Admin'), "
                                "(3, 1, '下午回访', 1, ?, ?, 'Admin'), (4, 1, '明天', 1, ?, ?, 'Admin')"),
                 {now, now, now, now, Db::dateTimeValue(QDateTime(now, QTime(15, 30))), now,
                  Db::dateTimeValue(QDateTime(now.addDays(1), QTime(0, 0))), now});
        frmMain* main = frmMain::instance();
        main->NavigateToNode(QStringLiteral("htk"));
        PactListPage = 2;
        ContactListPage = 3;
        main->Label2->setText(QStringLiteral("主列表"));
        main->Label17->setText(QStringLiteral("汇总"));
        main->Label21->setText(QStringLiteral("合计"));
        QStringList ids, captions;
        ModalDriver driver([&](QDialog* d) {
            auto* w = qobject_cast<frmYwTx*>(d);
            ids = column(*w->VSFlexGrid1, 0);
            for (int i = 0; i < 3; ++i) captions << w->SSTab1->tabText(i);
            QStringList contacts = column(*w->VSFlexGrid2, 0);   // a reminder later in the day counts for the day
            contacts.sort();
            QCOMPARE(contacts, QStringList({"1", "3"}));
        });
        main->ActiveBar31_ToolClick(QStringLiteral("Tool10"));
        QCOMPARE(ids.size(), 50);
        for (const QString& id : ids) QVERIFY2(id.toInt() <= 55, qPrintable(id));
        QCOMPARE(captions, QStringList({"合同结算计划提醒(0)", "合同到期提醒(50)", "客户交流备忘提醒(2)"}));
        QCOMPARE(PactListPage, 2);
        QCOMPARE(ContactListPage, 3);
        QCOMPARE(main->Label2->text(), QStringLiteral("主列表"));
        QCOMPARE(main->Label17->text(), QStringLiteral("汇总"));
        QCOMPARE(main->Label21->text(), QStringLiteral("合计"));
    }

    // The days box takes digits only; its spinner never goes below 1.
    void reminderDaysBox()
    {
        Fixture fx;
        usersAndSignIn(fx);
        ModalDriver driver([&](QDialog* d) {
            auto* w = qobject_cast<frmYwTx*>(d);
            QCOMPARE(w->Text1->text(), QStringLiteral("2"));
            QTest::keyClicks(w->Text1, QStringLiteral("a1-"));
            QCOMPARE(w->Text1->text(), QStringLiteral("21"));
            auto* down = w->findChild<QToolButton*>(QStringLiteral("UpDown1_Down"));
            auto* up = w->findChild<QToolButton*>(QStringLiteral("UpDown1_Up"));
            w->Text1->setText(QStringLiteral("1"));
            down->click();
            QCOMPARE(w->Text1->text(), QStringLiteral("1"));
            up->click();
            QCOMPARE(w->Text1->text(), QStringLiteral("2"));
            w->Text1->clear();
            down->click();
            QCOMPARE(w->Text1->text(), QStringLiteral("1"));
        });
        frmMain::instance()->ActiveBar31_ToolClick(QStringLiteral("Tool10"));
    }
};

TKW_TEST_MAIN(TestAnalysis)
#include "test_analysis.moc"
