// First focus: every dialog, opened as the program opens it, gives the focus to the field a
// user types in first (or to the first control of the tab order its form fixes).
#include "CommandHooks.h"
#include "Db.h"
#include "Fixture.h"
#include "Pub_Common.h"
#include "Session.h"
#include "SubRecordDialogs.h"
#include "ViewLoaders.h"
#include "frmMain.h"
#include "ListGrid.h"
#include "PagingState.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>

namespace {

// Hooks, paging state and the main window a test touched are gone when it ends.
struct Scope {
    ~Scope()
    {
        // The hook set in firstFocus captures that test's locals by reference. Clearing it here
        // keeps later tests from reaching them once they are gone.
        CommandHooks::ExecModal = {};
        ResetPagingState();
        // The main window is deleted only when one was made. Scope is declared after the fixture
        // in firstFocus, so it is destroyed first, while the fixture still stands.
        if (frmMain::isLoaded()) delete frmMain::instance();
    }
};

// Presses one step of a path, chosen by the name's prefix. "sub:" opens a contract sub-record
// dialog directly, "Tool" triggers a main-window tool, and anything else clicks the push button
// with that objectName inside `in`.
void press(QWidget* in, const QString& name)
{
    if (name.startsWith(QLatin1String("sub:"))) {
        // A new sub-record of a contract, as the contract editor asks for one.
        static const QMap<QString, const SubRecordDialogs::Hook*> hooks = {
            {QStringLiteral("plan"), &SubRecordDialogs::Plan}, {QStringLiteral("fact"), &SubRecordDialogs::Fact},
            {QStringLiteral("vary"), &SubRecordDialogs::Vary}, {QStringLiteral("exec"), &SubRecordDialogs::Exec}};
        ListGrid grid;
        SubRecordDialogs::Request r;
        r.grid = &grid;
        r.tag = r.pactFlag = QStringLiteral("flag");
        r.total = r.open = QStringLiteral("100");
        r.sum = QStringLiteral("0");
        // mid(4) drops the "sub:" prefix, so "sub:exec" looks up "exec" and opens the Exec dialog.
        // The request and its grid are locals, so the dialog must be done with them when open
        // returns, as the ExecModal hook makes it.
        SubRecordDialogs::open(*hooks.value(name.mid(4)), r);
        return;
    }
    if (name.startsWith(QLatin1String("Tool"))) {
        // The cast takes `in` to be the main window. In the data, every Tool name is the first
        // step of its path, which firstFocus always presses on the main window.
        static_cast<frmMain*>(in)->tool(name)->trigger();
        return;
    }
    auto* b = in->findChild<QPushButton*>(name);
    // findChild searches all descendants. A missing button fails the test with its name.
    QVERIFY2(b, qPrintable(name));
    b->click();
}

} // namespace

class TestFirstFocus : public QObject {
    Q_OBJECT
private slots:
    void firstFocus_data();
    void firstFocus();
};

void TestFirstFocus::firstFocus_data()
{
    QTest::addColumn<QString>("view");      // node of the main window's tree
    QTest::addColumn<int>("row");           // list row made current first (0: none)
    QTest::addColumn<QStringList>("path");  // the main window's button or tool, then a button in each dialog
    QTest::addColumn<QString>("dialog");    // class of the dialog the path ends in
    QTest::addColumn<QString>("focus");     // objectName of the control that has the focus
    // Turns the Latin-1 literals into the QString columns, so that each data row fits on one line.
    auto row = [](const char* name, const char* view, int r, QStringList path, const char* dialog, const char* focus) {
        QTest::newRow(name) << QString::fromLatin1(view) << r << path << QString::fromLatin1(dialog) << QString::fromLatin1(focus);
    };
    row("customer search", "wlkh", 0, {"CurtButton26"}, "frmSearchCus", "Text1");
    row("customer add", "wlkh", 0, {"CurtButton10"}, "frmCustomer", "Text1");
    row("customer edit", "wlkh", 1, {"CurtButton15"}, "frmCustomer", "Text1");
    row("customer import", "wlkh", 0, {"CurtButton27"}, "frmInport", "Text1");
    row("contact add", "khjl", 0, {"CurtButton36"}, "frmCustomerJL", "Combo1");
    row("contact edit", "khjl", 1, {"CurtButton37"}, "frmCustomerJL", "Combo1");
    row("contact picker", "khjl", 0, {"CurtButton36", "CurtButton1"}, "frmSelectCustomer", "Text1");
    row("contact search", "khjl", 0, {"CurtButton40"}, "frmSearchJl", "Text1");
    row("contract add", "htk", 0, {"CurtButton28"}, "frmPact", "Text2");
    row("contract search", "htk", 0, {"CurtButton32"}, "frmSearchHt", "Text1");
    row("analysis search", "allHTjsjh", 0, {"CurtButton41"}, "frmSearchJS", "Text1");
    row("totals search", "Rytj", 0, {"CurtButton42"}, "frmSearchTotalMoney", "DTPicker1");
    row("reminders", "htk", 0, {"Tool10"}, "frmYwTx", "Text1");
    row("backup", "htk", 0, {"Tool12"}, "frmFileCopy", "Text1");
    row("own password", "htk", 0, {"Tool21"}, "frmMdyPwd", "Text1");
    row("mail", "htk", 0, {"Tool39"}, "frmSendMail", "Combo1");
    row("mail recipients", "htk", 0, {"Tool39", "CurtButton3"}, "frmFSR", "VS1");
    row("mail picture", "htk", 0, {"Tool39", "CurtButton1"}, "frmImg", "Text1");
    row("mail log", "htk", 0, {"Tool39", "Command1"}, "frmSendLog", "VS1");
    row("mail account", "htk", 0, {"Tool39", "CurtButton7"}, "frmEmail", "email");
    row("mail sender name", "htk", 0, {"Tool39", "CurtButton3", "CurtButton7"}, "frmAddFSR", "Text1");
    row("plan", "htk", 0, {"sub:plan"}, "frmPactBalancePlan", "Combo1");
    row("settlement", "htk", 0, {"sub:fact"}, "frmPactBalanceFact", "Combo1");
    row("change", "htk", 0, {"sub:vary"}, "frmPactVary", "Combo1");
    row("execution", "htk", 0, {"sub:exec"}, "frmPactExec", "Text4");
    row("about", "htk", 0, {"Tool33"}, "frmAbout", "Command1");
    row("user add", "xtzh", 0, {"CurtButton1"}, "frmSysUserManager", "Text1");
    // Admin's name, department and account are locked: his password comes first.
    row("user edit", "xtzh", 1, {"CurtButton2"}, "frmSysUserManager", "Text4");
    row("user rights", "xtzh", 1, {"CurtButton4"}, "frmPurViewStep", "VS1");
    row("hand-over", "xtzh", 1, {"CurtButton34"}, "frmPactZP", "Combo1");
    row("function add", "gnqx", 0, {"CurtButton11"}, "frmFunction", "Text1");
    row("function edit", "gnqx", 1, {"CurtButton12"}, "frmFunction", "Text1");
    row("permission add", "gnqx", 1, {"CurtButton12", "Command3"}, "frmSysQx", "Text1");
    row("contract kind add", "htlb", 0, {"CurtButton16"}, "frmPactKind", "Text1");
    row("contract kind edit", "htlb", 1, {"CurtButton17"}, "frmPactKind", "Text1");
    row("department add", "bmgl", 0, {"CurtButton21"}, "frmDept", "Text1");
    row("department edit", "bmgl", 1, {"CurtButton22"}, "frmDept", "Text1");
    row("dictionary add", "khlx", 0, {"CurtButton6"}, "frmPar", "Text1");
    row("dictionary edit", "khlx", 1, {"CurtButton7"}, "frmPar", "Text1");
}

void TestFirstFocus::firstFocus()
{
    QFETCH(QString, view);
    QFETCH(int, row);
    QFETCH(QStringList, path);
    QFETCH(QString, dialog);
    QFETCH(QString, focus);
    Fixture fx;
    Scope scope;
    fx.addPactKind(7, QStringLiteral("采购"));
    fx.grantPactKind(7, QStringLiteral("Admin"));
    // A customer, one contact record for it and a department give the lists a first row for the
    // edit rows (row 1) to act on. The contract kind granted to Admin gives the contract dialogs a
    // kind to offer.
    const qint64 customer = Db::insertWithNewID(QStringLiteral("T_Customer"),
                                                {QStringLiteral("Customer_Name"), QStringLiteral("Customer_Kind"),
                                                 QStringLiteral("AddRen"), QStringLiteral("FjFlag")},
                                                {QStringLiteral("甲公司"), 12, QStringLiteral("Admin"), NewGuidText()});
    Db::insertWithNewID(QStringLiteral("T_CustomerJL"),
                        {QStringLiteral("Customer_ID"), QStringLiteral("JLContent"), QStringLiteral("addren"),
                         QStringLiteral("addtime")},
                        {customer, QStringLiteral("电话"), QStringLiteral("Admin"), Db::dateValue(QDate::currentDate())});
    Db::insertWithNewID(QStringLiteral("T_dept"), {QStringLiteral("mc")}, {QStringLiteral("销售部")});
    fx.signIn(QStringLiteral("Admin"));
    frmMain* w = frmMain::instance();
    w->show();
    w->NavigateToNode(view);
    // Row 0 leaves the list as it opened. A positive row makes that row current before the first
    // press.
    if (row > 0) w->VS1->setRow(row);
    fx.msgs().clear();

    QStringList seen;   // "class:focus" of each dialog shown, in order
    int depth = 0;
    // In place of a modal exec, each dialog is shown and activated, then the control holding the
    // focus is recorded. The dialog then presses the path's next step inside itself, so nested
    // dialogs recurse through this hook. For {"Tool39", "CurtButton3", "CurtButton7"}, the main
    // window presses Tool39 and frmSendMail records at depth 0. It presses CurtButton3, and frmFSR
    // records at depth 1. That dialog presses CurtButton7, and frmAddFSR records at depth 2. Depth
    // 3 equals the path's size, so the pressing stops.
    CommandHooks::ExecModal = [&](QDialog* d) {
        d->show();
        d->activateWindow();
        QApplication::setActiveWindow(d);
        // A window that never becomes active only warns. The focus is read anyway, so the
        // comparison below still reports what was seen.
        if (!QTest::qWaitForWindowActive(d)) qWarning("%s not active", d->metaObject()->className());
        QWidget* f = QApplication::focusWidget();
        // A focus widget in another window counts as no focus and is recorded as "(none)", so the
        // focus cannot match a control outside the dialog.
        if (!f || f->window() != d) f = nullptr;
        seen << QStringLiteral("%1:%2").arg(QString::fromLatin1(d->metaObject()->className()),
                                            f ? f->objectName() : QStringLiteral("(none)"));
        ++depth;
        if (depth < path.size()) press(d, path.at(depth));
        --depth;
        d->hide();
        // Each dialog is hidden and reports 0 as its exec result to whoever opened it.
        return 0;
    };
    press(w, path.first());
    QVERIFY(!seen.isEmpty());
    // The last entry is the last dialog shown. section(':', 1) takes everything after the first
    // colon, which is the focused control's objectName.
    QCOMPARE(seen.last().section(QLatin1Char(':'), 0, 0), dialog);
    QCOMPARE(seen.last().section(QLatin1Char(':'), 1), focus);
}

TKW_TEST_MAIN(TestFirstFocus)
#include "test_firstfocus.moc"
