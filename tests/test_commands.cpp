// The main window's commands: command bar, navigation, print preview launch, lock, the
// edit dispatch, the pagers and the export.
#include "CommandHooks.h"
#include "Db.h"
#include "Fixture.h"
#include "ListGrid.h"
#include "Mod_DataManager.h"
#include "Mod_Main.h"
#include "PagingState.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "Install.h"
#include "cSysTray.h"
#include "frmAbout.h"
#include "frmLogin.h"
#include "frmMain.h"
#include "frmVSPrintReport.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QToolBar>
#include <QTreeWidget>
#include <stdexcept>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// Every editor key a test may install. HookScope clears each one, so that no editor lambda that
// captures a finished test's locals by reference is left behind. dispatchByView shows how views
// map to these keys: htk and $7 go to "contract", and khlx and zycd go to "dict".
const QStringList EditorKeys = {"contract", "wlkh", "bmgl", "xtzh", "gnqx", "htlb", "dict", "khjl"};

// Hooks and paging state a test installs are gone when it ends, and so is the main window
// (deleted here, before the fixture sweeps the top-level windows, since its menus are
// top-level popups owned by it).
struct HookScope {
    // Each test declares this after its Fixture, so it is destroyed first and the hooks are
    // cleared while the fixture still exists. Most hooks capture the test's stack variables by
    // reference, so one left installed would write into a dead frame the next time a later test
    // fired it.
    ~HookScope()
    {
        // The isLoaded guard means nothing is deleted when the test never reached openMain.
        if (frmMain::isLoaded()) delete frmMain::instance();
        Loaders::FillPactGrid = {};
        Loaders::FillCustomerGrid = {};
        Loaders::FillContactRecordPage = {};
        for (const QString& k : EditorKeys) Loaders::setEditor(k, {});
        // Chained assignment clears three hooks in one expression. An empty std::function is what
        // makes the matching tools do nothing, as dialogAndPageTools checks.
        CommandHooks::ShowYwTx = CommandHooks::ShowSearchHt = CommandHooks::ShowFileCopy = {};
        CommandHooks::ShowMdyPwd = CommandHooks::ShowSendMail = {};
        CommandHooks::ExecModal = {};
        // Puts the page numbers and the stored list filters back, so that the paging tests each
        // start from the same state.
        ResetPagingState();
    }
};

// A grid of one header row and `count` data rows with the IDs 11, 12, ...
void fillGrid(ListGrid* g, int count)
{
    // Rebuilt from scratch so that earlier rows or columns don't leak into the counts. setRows(1)
    // with setFixedRows(1) leaves only row 0, and that row becomes the header.
    g->clear();
    g->setCols(4);
    g->setRows(1);
    g->setFixedRows(1);
    const QStringList head = {"ID", "序号", "名称", "备注"};
    for (int c = 0; c < 4; ++c) g->setTextMatrix(0, c, head[c]);
    // Each data row is tab-separated. With count 2 this gives "11 1 名称1 备注" and "12 2 名称2 备注", the
    // exact text that exportGrid expects in the exported file.
    for (int i = 0; i < count; ++i)
        g->addItem(QStringLiteral("%1\t%2\t名称%2\t备注").arg(11 + i).arg(i + 1));
    // With zero data rows no row is selected, which the refusal tests use as the empty-grid case.
    if (count > 0) g->setRow(1);
}

// Signs in (Admin, or u1 who holds no permission) and opens the main window on a view.
frmMain* openMain(Fixture& fx, const QString& account = QStringLiteral("Admin"), const QString& view = QString())
{
    // u1 is added for every test, so any test can switch to an account that holds no permissions.
    fx.addUser(QStringLiteral("u1"), QStringLiteral("pw1"));
    fx.signIn(account);
    frmMain* w = frmMain::instance();
    // With no view given, the window stays on the node it opened on.
    if (!view.isEmpty()) w->NavigateToNode(view);
    // Messages raised by sign-in and navigation are dropped, so each test counts only the ones its
    // own commands raise.
    fx.msgs().clear();
    return w;
}

// --worker export ROWS FILE: exports a main grid of ROWS rows to FILE; writes every message,
// one a line.
int runWorker(const QStringList& args)
{
    // Runs in a child process, so only that process is affected by the full-disk environment from
    // exportOnFullDisk. args.value(0) is "export", value(1) is the row count and value(2) is the
    // file. Missing values fall back to 0 rows and an empty file name.
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    fillGrid(w->VS1, args.value(1).toInt());
    // Answers the save dialog ahead of time with the file given on the command line.
    fx.msgs().file(args.value(2));
    ExportGridToExcel();
    // The parent compares this output as one string. A single message therefore has to come out
    // exactly as its text, with no trailing newline. The return value is 0 whatever the export
    // did.
    QTextStream(stdout) << fx.msgs().texts().join(QLatin1Char('\n'));
    return 0;
}

} // namespace

// Every slot builds its own Fixture and HookScope, so no test depends on another's window, hooks
// or paging state.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void commandBarTools();
    void navigationDoesNotReloadSelectedNode();
    void searchToolMovesToLibraryFirst();
    void printPreview_data();
    void printPreview();
    void dialogAndPageTools();
    void lock();
    void dispatchRefusals_data();
    void dispatchRefusals();
    void dispatchByView_data();
    void dispatchByView();
    void dispatchReportsEditorErrors();
    void modifyButtons();
    void goToPage_data();
    void goToPage();
    void previousAndNext();
    void widenedColumnKeptOverPages();
    void pagerLoaderErrors();
    void commandErrorsEndAtTheirBoundary();
    void exportGrid();
    void exportStartsIn();
    void exportOnFullDisk_data();
    void exportOnFullDisk();
    void exportThroughLinks_data();
    void exportThroughLinks();
};

void TestCommands::commandBarTools()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);

    QVERIFY(w->ActiveBar31 && w->Band1 && w->Band2);
    QCOMPARE(w->ActiveBar31->objectName(), QStringLiteral("ActiveBar31"));
    // The command bar's background colour is part of its expected look.
    QCOMPARE(w->ActiveBar31->palette().color(QPalette::Window), QColor(129, 169, 226));

    QStringList menu;
    for (QAction* a : w->Band1->actions()) menu << a->objectName() + QLatin1Char('=') + a->text();
    // Band1 is the menu band. Its order and its accelerator texts are checked exactly.
    QCOMPARE(menu, QStringList({"Tool30=Tolvar网(&T)", "Tool31=帮助(&H)", "Tool33=关于(&C)", "Tool40=反馈(&S)"}));

    QStringList bar;
    // A separator has no text, so it is written as "-" to keep its position visible in the
    // comparison.
    for (QAction* a : w->Band2->actions()) bar << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? "-" : a->text());
    QCOMPARE(bar, QStringList({"Tool8=客户信息", "Tool6=合同信息", "Tool39=群发邮件", "Tool14=客户交流", "Tool7=-",
                               "Tool10=业务提醒", "Tool23=查找合同", "Tool24=报表打印", "Tool16=-",
                               "Tool17=结算计划", "Tool19=结算明细", "Tool20=执行情况", "Tool37=合同变更",
                               "Tool38=合同金额统计", "Tool18=-",
                               "Tool12=数据备份", "Tool21=修改密码", "Tool22=系统锁定", "Tool11=关闭系统"}));
    for (QAction* a : w->Band2->actions()) {
        // tool(name) must return the very action the band holds. A lookup that built a fresh
        // action would break every test that triggers tools by name.
        QCOMPARE(w->tool(a->objectName()), a);
        if (!a->isSeparator()) QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
    }
    // Off-band tool: known by name, on no band, no action.
    QAction* t9 = w->tool(QStringLiteral("Tool9"));
    QVERIFY(t9);
    QCOMPARE(t9->text(), QStringLiteral("参数设置"));
    QVERIFY(!w->Band1->actions().contains(t9) && !w->Band2->actions().contains(t9));
    // Triggering Tool9 and clicking an unknown tool name must leave the selected node as it was
    // and raise no message.
    const QString before = w->selectedKey();
    t9->trigger();
    w->ActiveBar31_ToolClick(QStringLiteral("NoSuchTool"));
    QCOMPARE(w->selectedKey(), before);
    QCOMPARE(fx.msgs().requests.size(), 0);
}

void TestCommands::navigationDoesNotReloadSelectedNode()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    int loads = 0;
    // Counts contract-grid loads, to tell a real navigation apart from a click on the node that is
    // already selected.
    Loaders::FillPactGrid = [&](SqlFilter&, ListGrid*) { ++loads; };

    w->tool(QStringLiteral("Tool6"))->trigger();
    QCOMPARE(w->selectedKey(), QStringLiteral("htk"));
    QCOMPARE(loads, 1);
    w->tool(QStringLiteral("Tool6"))->trigger();   // already there: no reload
    QCOMPARE(loads, 1);
    w->tool(QStringLiteral("Tool8"))->trigger();
    QCOMPARE(w->selectedKey(), QStringLiteral("wlkh"));
    // Clicking by name goes through the same path as triggering the action. Since wlkh was
    // selected in between, htk loads again, which makes the count 2.
    w->ActiveBar31_ToolClick(QStringLiteral("Tool6"));
    QCOMPARE(loads, 2);

    const QList<QPair<QString, QString>> targets = {
        {"Tool14", "khjl"}, {"Tool17", "allHTjsjh"}, {"Tool19", "allHTjsmx"}, {"Tool20", "allHTzxqk"},
        {"Tool37", "allHTbgnr"}, {"Tool38", "Rytj"}, {"Tool8", "wlkh"}};
    // Each command-bar tool selects its own tree node.
    for (const auto& [tool, key] : targets) {
        w->ActiveBar31_ToolClick(tool);
        QCOMPARE(w->selectedKey(), key);
    }
    // A key that no node has leaves the tree alone.
    w->NavigateToNode(QStringLiteral("nosuchkey"));
    QCOMPARE(w->selectedKey(), QStringLiteral("wlkh"));
}

void TestCommands::searchToolMovesToLibraryFirst()
{
    Fixture fx;
    HookScope hooks;
    // Adds contract kind 7 and grants it to Admin, so that the tree has a "$7" node Admin may
    // open.
    fx.addPactKind(7, QStringLiteral("采购合同"));
    fx.grantPactKind(7, QStringLiteral("Admin"));
    frmMain* w = openMain(fx);
    QStringList events;
    Loaders::FillPactGrid = [&](SqlFilter&, ListGrid*) { events << QStringLiteral("load:") + w->selectedKey(); };
    CommandHooks::ShowSearchHt = [&] { events << QStringLiteral("search:") + w->selectedKey(); };

    w->NavigateToNode(QStringLiteral("$7"));
    QCOMPARE(w->selectedKey(), QStringLiteral("$7"));
    events.clear();
    w->tool(QStringLiteral("Tool23"))->trigger();
    // The order matters. The library loads first, so the search dialog starts with htk already
    // selected, and not the kind node.
    QCOMPARE(events, QStringList({"load:htk", "search:htk"}));
    // Already on the library: only the search.
    events.clear();
    w->ActiveBar31_ToolClick(QStringLiteral("Tool23"));
    QCOMPARE(events, QStringList({"search:htk"}));
}

void TestCommands::printPreview_data()
{
    // A rows value of -1 means fillGrid is skipped. style is only compared when message is
    // non-empty.
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");   // empty: the preview opens
    QTest::addColumn<int>("style");
    const QString refusal = QStringLiteral("对不起，你没有权限(请与系统管理员联系)。");
    const QString empty = QStringLiteral("没有要输出的内容。");
    // u1 on customers is refused with a critical message, and Admin is let through. Contracts show
    // that this view checks no permission at all.
    QTest::newRow("customers without 17") << "u1" << "wlkh" << 3 << refusal << int(Msg::Critical);
    QTest::newRow("customers with 17") << "Admin" << "wlkh" << 3 << QString() << 0;
    QTest::newRow("contracts need no permission") << "u1" << "htk" << 2 << QString() << 0;
    // An icon page, or a grid with only its header row, gives the nothing-to-print message in
    // question style.
    QTest::newRow("icon page") << "Admin" << "RootKey" << -1 << empty << int(Msg::Question);
    QTest::newRow("header only") << "Admin" << "allHTjsjh" << 0 << empty << int(Msg::Question);
}

void TestCommands::printPreview()
{
    QFETCH(QString, account);
    QFETCH(QString, view);
    QFETCH(int, rows);
    QFETCH(QString, message);
    QFETCH(int, style);
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx, account, view);
    QCOMPARE(w->selectedKey(), view);
    if (rows >= 0) fillGrid(w->VS1, rows);   // -1: the icon page's grid as the view left it
    fx.msgs().clear();

    int launched = 0;
    // Intercepts every modal dialog. Only the print preview is counted, and returning 0 stands in
    // for closing the dialog.
    CommandHooks::ExecModal = [&](QDialog* d) {
        auto* preview = qobject_cast<frmVSPrintReport*>(d);
        if (!preview) return 0;
        ++launched;
        // QCOMPARE and QVERIFY expand to a bare return on failure. They can't sit directly in this
        // lambda, which returns int, so the checks run inside an inner lambda that returns void
        // and is called at once.
        [&] {
            // The preview must print the main grid itself, under the title of the list on screen.
            QCOMPARE(preview->VsGrid.data(), w->VS1);
            QCOMPARE(preview->strReportTitle1, w->listTitle());
            QVERIFY(!preview->strReportTitle1.isEmpty());
        }();
        return 0;
    };
    w->tool(QStringLiteral("Tool24"))->trigger();

    if (message.isEmpty()) {
        QCOMPARE(launched, 1);
        QCOMPARE(fx.msgs().texts(), QStringList());
    } else {
        QCOMPARE(launched, 0);
        QCOMPARE(fx.msgs().texts(), QStringList{message});
        QCOMPARE(fx.msgs().requests.last().style, style);
        QCOMPARE(fx.msgs().requests.last().title, AppTitle);
    }
}

void TestCommands::dialogAndPageTools()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    // Shown so that the close command's effect on visibility can be checked at the end.
    w->show();
    QStringList calls;
    CommandHooks::ShowYwTx = [&] { calls << "ywtx"; };
    CommandHooks::ShowFileCopy = [&] { calls << "filecopy"; };
    CommandHooks::ShowMdyPwd = [&] { calls << "mdypwd"; };
    CommandHooks::ShowSendMail = [&] { calls << "sendmail"; };
    CommandHooks::ExecModal = [&](QDialog* d) {
        calls << (qobject_cast<frmAbout*>(d) ? "about" : "other");
        return 0;
    };
    // The order of the tools fixes the order of the calls. About is the only tool that goes
    // through ExecModal.
    for (const char* t : {"Tool10", "Tool12", "Tool21", "Tool39", "Tool33"}) w->tool(QString::fromLatin1(t))->trigger();
    QCOMPARE(calls, QStringList({"ywtx", "filecopy", "mdypwd", "sendmail", "about"}));

    // Without the subsystems' hooks those tools do nothing.
    CommandHooks::ShowYwTx = CommandHooks::ShowFileCopy = CommandHooks::ShowMdyPwd = CommandHooks::ShowSendMail = {};
    for (const char* t : {"Tool10", "Tool12", "Tool21", "Tool39"}) w->tool(QString::fromLatin1(t))->trigger();
    // The list still holds 5 entries, so none of the four tools did anything without its hook.
    QCOMPARE(calls.size(), 5);

    // Help, home page and feedback each become an OpenUrl request, in the order the tools were
    // triggered.
    for (const char* t : {"Tool31", "Tool30", "Tool40"}) w->tool(QString::fromLatin1(t))->trigger();
    QStringList urls;
    for (const Msg::Request& r : fx.msgs().requests)
        if (r.kind == Msg::Kind::OpenUrl) urls << r.text;
    QCOMPARE(urls, QStringList({MakerSite::help(), MakerSite::home(), MakerSite::feedback()}));
    QVERIFY(urls[0].endsWith(QLatin1String("/tkw/help.html")));
    QVERIFY(urls[2].endsWith(QLatin1String("/tkw/answer.html")));

    // Close: hidden into the notification area, or, where there is none, the program ends.
    QVERIFY(w->isVisible());
    QList<int> ended;
    // Records the exit code instead of letting it end the test process. The hook is put back to a
    // no-op before any check can return early.
    SetEndProgramHook([&](int code) { ended << code; });
    // The close command may delete the window, so a QPointer is used. A null pointer counts as not
    // visible.
    QPointer<frmMain> main = w;
    main->tool(QStringLiteral("Tool11"))->trigger();
    SetEndProgramHook([](int) {});
    QVERIFY(!main || !main->isVisible());
    QCOMPARE(ended, cSysTray::isAvailable() ? QList<int>() : QList<int>{0});
}

void TestCommands::lock()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    w->show();
    // Puts the window in the tray first, so that locking can be seen taking it out again.
    if (w->cSysTray1) w->cSysTray1->setInTray(true);

    // The answer No must leave the window up and show no login.
    fx.msgs().answer(Msg::No);
    w->tool(QStringLiteral("Tool22"))->trigger();
    QCOMPARE(fx.msgs().lastText(), QStringLiteral("确定系统锁定吗？"));
    // The confirmation is a Yes/No question with the second button, No, as the default.
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::YesNo | Msg::Question | Msg::DefaultButton2));
    QVERIFY(w->isVisible());
    QVERIFY(!frmLogin::current() || !frmLogin::current()->isVisible());

    // The answer Yes hides the window and shows the login with the signed-in account filled in.
    // The account field is disabled, so only the password can be entered.
    fx.msgs().answer(Msg::Yes);
    w->tool(QStringLiteral("Tool22"))->trigger();
    QVERIFY(!w->isVisible());
    if (w->cSysTray1) QVERIFY(!w->cSysTray1->InTray());
    frmLogin* login = frmLogin::current();
    QVERIFY(login);
    QVERIFY(login->isVisible());
    QCOMPARE(login->User->text(), QStringLiteral("Admin"));
    QVERIFY(!login->User->isEnabled());
}

void TestCommands::dispatchRefusals_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("deleteRow");
    QTest::addColumn<QString>("message");   // empty: nothing shown
    // The four refusal cases are: an empty grid (silent), a deleted row (modify message), no
    // customer permission (critical refusal) and a view that has no editor (silent).
    QTest::newRow("header only") << "Admin" << "bmgl" << 0 << false << QString();
    QTest::newRow("deleted row") << "Admin" << "bmgl" << 2 << true << QStringLiteral("请选择要修改的记录。");
    QTest::newRow("customers without 15") << "u1" << "wlkh" << 2 << false
                                          << QStringLiteral("对不起，你没有权限(请与系统管理员联系)。");
    QTest::newRow("view without editor") << "Admin" << "Rytj" << 2 << false << QString();
}

void TestCommands::dispatchRefusals()
{
    QFETCH(QString, account);
    QFETCH(QString, view);
    QFETCH(int, rows);
    QFETCH(bool, deleteRow);
    QFETCH(QString, message);
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx, account, view);
    QCOMPARE(w->selectedKey(), view);
    fillGrid(w->VS1, rows);
    if (deleteRow) {
        // Marks row 1 as deleted by blanking its ID column and writing the marker into column 3.
        // Row 2 is checked to make sure the marking touched only one row.
        w->MarkRowDeleted(1, 3);
        QCOMPARE(w->VS1->textMatrix(1, 0), QString());
        QCOMPARE(w->VS1->textMatrix(1, 3), QStringLiteral("已删除"));
        QCOMPARE(w->VS1->textMatrix(2, 0), QStringLiteral("12"));   // other rows untouched
    }
    int opened = 0;
    // Every editor counts its openings, so a refusal that still opened an editor would show up.
    for (const QString& k : EditorKeys) Loaders::setEditor(k, [&](const QString&, int) { ++opened; });
    fx.msgs().clear();

    // There is a selection only when a data row is current and that row is not marked deleted.
    QCOMPARE(w->HasGridSelection(), rows > 0 && !deleteRow);
    w->VS1_DblClick();
    QCOMPARE(opened, 0);
    QCOMPARE(fx.msgs().texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    // Whichever way the refusal happens, no busy cursor may be left on the window or on the
    // application.
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!QApplication::overrideCursor());
}

void TestCommands::dispatchByView_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("editor");
    QTest::newRow("contract library") << "htk" << "contract";
    QTest::newRow("contract kind") << "$7" << "contract";
    QTest::newRow("customers") << "wlkh" << "wlkh";
    QTest::newRow("contact records") << "khjl" << "khjl";
    QTest::newRow("departments") << "bmgl" << "bmgl";
    QTest::newRow("users") << "xtzh" << "xtzh";
    QTest::newRow("functions") << "gnqx" << "gnqx";
    QTest::newRow("contract kinds") << "htlb" << "htlb";
    QTest::newRow("customer types") << "khlx" << "dict";
    QTest::newRow("importance") << "zycd" << "dict";
}

void TestCommands::dispatchByView()
{
    QFETCH(QString, view);
    QFETCH(QString, editor);
    Fixture fx;
    HookScope hooks;
    // Kind 7, granted to Admin, makes the "$7" row possible.
    fx.addPactKind(7, QStringLiteral("采购合同"));
    fx.grantPactKind(7, QStringLiteral("Admin"));
    frmMain* w = openMain(fx, QStringLiteral("Admin"), view);
    QCOMPARE(w->selectedKey(), view);
    fillGrid(w->VS1, 3);
    // Row 2 is the second data row. Its ID is 11 + 1 = 12, so the expected call is "editor:12:2".
    w->VS1->setRow(2);

    QStringList opened;
    Qt::CursorShape during = Qt::ArrowCursor;
    for (const QString& k : EditorKeys)
        Loaders::setEditor(k, [&, k](const QString& id, int row) {
            opened << QStringLiteral("%1:%2:%3").arg(k, id).arg(row);
            during = w->cursor().shape();
        });
    w->VS1_DblClick();
    QCOMPARE(opened, QStringList{editor + QStringLiteral(":12:2")});
    QCOMPARE(during, Qt::BusyCursor);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(fx.msgs().texts(), QStringList());

    // A view whose editor is not installed does nothing.
    Loaders::setEditor(editor, {});
    w->VS1_DblClick();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(fx.msgs().texts(), QStringList());
}

void TestCommands::dispatchReportsEditorErrors()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx, QStringLiteral("Admin"), QStringLiteral("wlkh"));
    fillGrid(w->VS1, 1);

    // The text of a thrown std::runtime_error must come out as one critical message, with the
    // cursor restored.
    Loaders::setEditor(QStringLiteral("wlkh"), [](const QString&, int) {
        throw std::runtime_error(QStringLiteral("附件加载失败，请确认关闭已打开的附件。").toStdString());
    });
    // A real double click on the row.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect cell = w->VS1->visualRect(w->VS1->model()->index(0, 2));
    QVERIFY(!cell.isEmpty());
    QTest::mouseClick(w->VS1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->VS1->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("附件加载失败，请确认关闭已打开的附件。")});
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);

    fx.msgs().clear();
    Loaders::setEditor(QStringLiteral("wlkh"), [](const QString& id, int) {
        // A query on a missing table raises a database error. Its wording comes from the database,
        // so only the count and the style are checked.
        Db::exec(QStringLiteral("select * from T_NoSuchTable where id = ?"), {id});
    });
    w->VS1_DblClick();
    QCOMPARE(fx.msgs().texts().size(), 1);
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
}

void TestCommands::modifyButtons()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    int opened = 0;
    for (const QString& k : EditorKeys) Loaders::setEditor(k, [&](const QString&, int) { ++opened; });

    // Each modify button is paired with the view it edits.
    const QList<QPair<QString, QString>> buttons = {
        {"CurtButton12", "gnqx"}, {"CurtButton15", "wlkh"}, {"CurtButton17", "htlb"}, {"CurtButton2", "xtzh"},
        {"CurtButton22", "bmgl"}, {"CurtButton29", "htk"},  {"CurtButton37", "khjl"}, {"CurtButton7", "khlx"}};
    for (const auto& [name, view] : buttons) {
        QPushButton* b = w->button(name);
        QVERIFY2(b, qPrintable(name));
        w->NavigateToNode(view);
        fx.msgs().clear();
        // Every button runs three cases in turn: an empty grid is silent, a deleted row gives the
        // button's own message, and a live row opens the editor exactly once.
        fillGrid(w->VS1, 0);                 // no data row: silent
        b->click();
        QCOMPARE(fx.msgs().texts(), QStringList());
        fillGrid(w->VS1, 2);
        w->MarkRowDeleted(1, 3);             // deleted row: the button's own message
        b->click();
        // CurtButton29 on the contract library has its own wording for the missing selection.
        const QString expected = name == QLatin1String("CurtButton29") ? QStringLiteral("请选择要设置合同属性的记录。")
                                                                        : QStringLiteral("请选择要修改的记录。");
        QCOMPARE(fx.msgs().texts(), QStringList{expected});
        const int before = opened;
        w->VS1->setRow(2);
        b->click();
        QCOMPARE(opened, before + 1);
    }

    // The customer button tests permission 15 before anything else.
    fx.signIn(QStringLiteral("u1"));
    w->NavigateToNode(QStringLiteral("wlkh"));
    fillGrid(w->VS1, 0);
    fx.msgs().clear();
    w->button(QStringLiteral("CurtButton15"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("对不起，你没有权限(请与系统管理员联系)。")});
}

void TestCommands::goToPage_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    // page is the page the loader must be called with, which is also the value stored.
    QTest::addColumn<int>("page");   // -1: the loader is not called
    QTest::newRow("3") << "3" << true << 3;
    // The expected values show how the answer is parsed: it is trimmed, and halves round to even
    // (2.5 gives 2, 3.5 gives 4). A negative number gives page 1, 0 and 100 are passed on
    // unchanged, and a number beyond 32 bits gives 0.
    QTest::newRow("0 for the loader to clamp") << "0" << true << 0;
    QTest::newRow("beyond the last") << "100" << true << 100;
    QTest::newRow("2.5 to even") << "2.5" << true << 2;
    QTest::newRow("3.5 to even") << "3.5" << true << 4;
    QTest::newRow("blanks around") << " 6 " << true << 6;
    QTest::newRow("negative: first page") << "-4" << true << 1;
    QTest::newRow("beyond 32 bits") << "3000000000" << true << 0;
    // Letters, an empty answer and a cancelled box all leave both the loader and the page alone.
    QTest::newRow("letters") << "abc" << true << -1;
    QTest::newRow("empty") << "" << true << -1;
    QTest::newRow("cancel") << "5" << false << -1;
}

void TestCommands::goToPage()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(int, page);
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    QList<int> pact, customers, contacts;
    // Each loader records its page variable at the moment it is called. This shows the page is
    // stored before the load.
    Loaders::FillPactGrid = [&](SqlFilter&, ListGrid* g) { QCOMPARE(g, w->VS1); pact << PactListPage; };
    Loaders::FillCustomerGrid = [&](const SqlFilter&) { customers << CustomerListPage; };
    Loaders::FillContactRecordPage = [&](ListGrid* g, SqlFilter&) { QCOMPARE(g, w->VS1); contacts << ContactListPage; };

    // Each go-to button is listed with the page variable it sets and the calls its loader made.
    const QList<std::tuple<const char*, int*, QList<int>*>> pagers = {
        {"CurtButton50", &PactListPage, &pact}, {"CurtButton49", &CustomerListPage, &customers},
        {"CurtButton53", &ContactListPage, &contacts}};
    for (const auto& [name, state, calls] : pagers) {
        *state = 7;
        fx.msgs().clear();
        fx.msgs().input(answer, accepted);
        w->button(QString::fromLatin1(name))->click();
        // Exactly one request, the input box. A refused answer raises no extra message.
        QCOMPARE(fx.msgs().requests.size(), 1);
        QCOMPARE(fx.msgs().requests[0].kind, Msg::Kind::InputBox);
        QCOMPARE(fx.msgs().requests[0].text, QStringLiteral("请输入您要跳转到的页数"));
        QCOMPARE(fx.msgs().requests[0].title, AppTitle);
        QCOMPARE(*calls, page < 0 ? QList<int>() : QList<int>{page});
        QCOMPARE(*state, page < 0 ? 7 : page);
    }
}

void TestCommands::previousAndNext()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    QList<SqlFilter> seen;
    QList<int> pages;
    Loaders::FillPactGrid = [&](SqlFilter& f, ListGrid*) { seen << f; pages << PactListPage; };
    Loaders::FillCustomerGrid = [&](const SqlFilter& f) { seen << f; pages << CustomerListPage; };
    Loaders::FillContactRecordPage = [&](ListGrid*, SqlFilter& f) { seen << f; pages << ContactListPage; };
    // Distinct filters are stored for each list, so the check after the clicks can tell which
    // filter was paged.
    PactListFilter = SqlFilter(QStringLiteral("Pact_Kind = ?"), {7});
    CustomerListFilter = SqlFilter(QStringLiteral("Customer_name LIKE ?"), {QStringLiteral("%甲%")});
    ContactListFilter = SqlFilter(QStringLiteral("jlstyle = ?"), {33});

    const QList<std::tuple<const char*, const char*, int*, SqlFilter*>> pagers = {
        {"CurtButton44", "CurtButton48", &PactListPage, &PactListFilter},
        {"CurtButton45", "CurtButton47", &CustomerListPage, &CustomerListFilter},
        {"CurtButton51", "CurtButton52", &ContactListPage, &ContactListFilter}};
    for (const auto& [prev, next, page, filter] : pagers) {
        seen.clear();
        pages.clear();
        for (int start : {0, 1}) {           // the first page: no reload
            *page = start;
            w->button(QString::fromLatin1(prev))->click();
            QCOMPARE(*page, start);
        }
        QVERIFY(pages.isEmpty());
        *page = 3;
        w->button(QString::fromLatin1(prev))->click();
        w->button(QString::fromLatin1(next))->click();
        w->button(QString::fromLatin1(next))->click();
        QCOMPARE(pages, QList<int>({2, 3, 4}));
        QCOMPARE(seen.first(), *filter);     // the search's stored filter is paged
    }
    QCOMPARE(fx.msgs().texts(), QStringList());
}

void TestCommands::widenedColumnKeptOverPages()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    // Each load refills the grid, so a width that survives a page change was kept on purpose and
    // not merely left in place.
    Loaders::FillPactGrid = [](SqlFilter&, ListGrid* g) { fillGrid(g, 3); };
    Loaders::FillCustomerGrid = [w](const SqlFilter&) { fillGrid(w->VS1, 3); };
    w->NavigateToNode(QStringLiteral("htk"));
    ListGrid* g = w->VS1;
    const int set = g->colPixels(2);
    // Widens column 2 by 45 pixels by hand.
    g->horizontalHeader()->resizeSection(2, set + 45);

    w->button(QStringLiteral("CurtButton48"))->click();   // 下一页
    QCOMPARE(g->colPixels(2), set + 45);
    w->NavigateToNode(QStringLiteral("wlkh"));           // another list keeps its own
    QCOMPARE(g->colPixels(2), set);
    w->NavigateToNode(QStringLiteral("htk"));            // and back
    QCOMPARE(g->colPixels(2), set + 45);
}

void TestCommands::pagerLoaderErrors()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    // A customer load that always fails with a database error.
    Loaders::FillCustomerGrid = [](const SqlFilter&) { throw DbError(QStringLiteral("连接已断开")); };

    CustomerListPage = 2;
    w->button(QStringLiteral("CurtButton47"))->click();   // next: the description, the program goes on
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("连接已断开")});
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    // The page has advanced to 3 even though the load failed, so the page changes before the
    // loader runs.
    QCOMPARE(CustomerListPage, 3);

    fx.msgs().clear();
    w->button(QStringLiteral("CurtButton45"))->click();   // previous
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("连接已断开")});

    fx.msgs().clear();
    // Unlike next and previous, go-to-page shows no message for the same failure, yet the page is
    // still stored as 5.
    fx.msgs().input(QStringLiteral("5"));
    w->button(QStringLiteral("CurtButton49"))->click();   // go to page: silent
    QCOMPARE(fx.msgs().texts(), QStringList());
    QCOMPARE(CustomerListPage, 5);

    // Without a loader the pagers do nothing visible.
    Loaders::FillCustomerGrid = {};
    w->button(QStringLiteral("CurtButton47"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList());
}

// An error in a node click, a panel button of a subsystem or a command-bar dialog is shown
// where the command ends; nothing unwinds into the event dispatch.
void TestCommands::commandErrorsEndAtTheirBoundary()
{
    Fixture fx;
    HookScope hooks;
    // Saves the installed handler for CurtButton26 and installs a throwing one before openMain, so
    // the new window takes it up. The original handler is then put back, so later windows get it
    // again.
    const Install::Command before = Install::panelButtonHandler(QStringLiteral("CurtButton26"));
    Install::panelButton(QStringLiteral("CurtButton26"), [] { throw DbError(QStringLiteral("查找失败")); });
    frmMain* w = openMain(fx);
    Install::panelButton(QStringLiteral("CurtButton26"), before);

    Loaders::FillCustomerGrid = [](const SqlFilter&) { throw DbError(QStringLiteral("连接已断开")); };
    QTreeWidgetItem* node = w->nodeByKey(QStringLiteral("wlkh"));
    // A real click on the customers node through the viewport. The loader's error has to be caught
    // before it reaches Qt's event dispatch.
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, w->TreeView1->visualItemRect(node).center());
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("连接已断开")});

    fx.msgs().clear();
    w->button(QStringLiteral("CurtButton26"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("查找失败")});
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));

    fx.msgs().clear();
    // A plain std::runtime_error from a command-bar dialog is reported through its what() text as
    // well.
    CommandHooks::ShowMdyPwd = [] { throw std::runtime_error("写入失败"); };
    w->tool(QStringLiteral("Tool21"))->trigger();
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("写入失败")});
}

void TestCommands::exportGrid()
{
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    fillGrid(w->VS1, 2);
    const QString file = fx.home() + QStringLiteral("/列表.xls");

    // Cancelled: nothing written, nothing shown.
    ExportGridToExcel();
    QCOMPARE(fx.msgs().requests.size(), 1);
    QCOMPARE(fx.msgs().requests[0].kind, Msg::Kind::SaveFile);
    QCOMPARE(fx.msgs().requests[0].filter, QStringLiteral("Excel文档|*.xls"));
    QVERIFY(!QFile::exists(file));

    // Each of the four buttons exports the main grid: data rows only, UTF-16LE with a BOM.
    for (const char* name : {"CurtButton43", "CurtButton46", "CurtButton5", "CurtButton9"}) {
        QFile::remove(file);
        fx.msgs().clear();
        fx.msgs().file(file);
        w->button(QString::fromLatin1(name))->click();
        QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("导出成功。")});
        QCOMPARE(fx.msgs().requests.last().style, 0);
        QFile f(file);
        QVERIFY2(f.open(QIODevice::ReadOnly), name);
        const QByteArray bytes = f.readAll();
        // The export starts with the UTF-16LE byte order mark FF FE.
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        // Skips the two BOM bytes and reads the rest as UTF-16 code units, two bytes each.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                (bytes.size() - 2) / 2);
        // The header row is left out. Columns are tab-separated and every row, the last included,
        // ends in CRLF.
        QCOMPARE(text, QStringLiteral("11\t1\t名称1\t备注\r\n12\t2\t名称2\t备注\r\n"));
    }

    // A file that cannot be written: a clear message with the path, no success.
    fx.msgs().clear();
    // A file in a folder that doesn't exist can't be created, so the critical message must name
    // the path in native form.
    const QString bad = fx.home() + QStringLiteral("/no-folder/x.xls");
    fx.msgs().file(bad);
    ExportGridToExcel();
    QCOMPARE(fx.msgs().texts().size(), 1);
    QVERIFY(fx.msgs().lastText().contains(QDir::toNativeSeparators(bad)));
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
}

// The save dialog opens where the last export went, at first in the program's folder, not in
// the folder the program was started from.
void TestCommands::exportStartsIn()
{
    Fixture fx;
    HookScope hooks;
    fillGrid(openMain(fx)->VS1, 2);
    // Cleaned so that the folder paths compare equal to what the save request reports.
    const QString home = QDir::cleanPath(fx.home());
    QVERIFY(QDir(home).mkpath(QStringLiteral("列表/月")));
    auto exportTo = [&](const QString& file) {
        fx.msgs().clear();
        // An empty name stands for cancelling the dialog.
        fx.msgs().file(file.isEmpty() ? file : home + QLatin1Char('/') + file);
        ExportGridToExcel();
        // Returns the folder the save dialog was opened in for this export.
        return fx.msgs().requests.at(0).dir;
    };
    QCOMPARE(exportTo(QStringLiteral("列表/月/一月.xls")), home);
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("导出成功。")});
    // Traced in order: the first export opens in home and writes into 列表/月. A cancel and a refused
    // export both keep 列表/月. The export to 列表 still opens there too, and only the next dialog
    // would start in 列表.
    QCOMPARE(exportTo(QString()), home + QStringLiteral("/列表/月"));   // cancelled
    QCOMPARE(exportTo(QStringLiteral("无此目录/x.xls")), home + QStringLiteral("/列表/月"));   // refused
    QCOMPARE(fx.msgs().requests.last().style, int(Msg::Critical));
    QCOMPARE(exportTo(QStringLiteral("列表/二月.xls")), home + QStringLiteral("/列表/月"));
    // The last export's folder removed since: the nearest folder above it.
    QVERIFY(QDir(home + QStringLiteral("/列表")).removeRecursively());
    QCOMPARE(exportTo(QString()), home);
}

// A small list exported onto a full disk: no success, and the earlier export byte for byte.
void TestCommands::exportOnFullDisk_data()
{
    QTest::addColumn<int>("room");
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("a part fits") << 512;
}

void TestCommands::exportOnFullDisk()
{
    QFETCH(int, room);
    // A folder of its own, which the full-disk environment is aimed at.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("列表.xls"));
    {
        Fixture fx;
        HookScope hooks;
        // Thirty rows give the reference file whose bytes must survive the failed export.
        fillGrid(openMain(fx)->VS1, 30);
        fx.msgs().file(file);
        ExportGridToExcel();
        QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("导出成功。")});
    }
    const QByteArray before = fileBytes(file);
    // The file must be larger than the room allowed, so that even a partial write can't produce
    // it.
    QVERIFY(before.size() > room);

    // An environment that limits writes under this folder to room bytes. It comes back empty when
    // the shim was not built.
    const QProcessEnvironment env = fullDiskEnvironment(dir.path() + QLatin1Char('/'), room);
    QVERIFY2(!env.isEmpty(), "the full-disk shim was not built");
    // The worker exports 40 rows, and its whole output must be the failure message with the file's
    // native path.
    QCOMPARE(runSelfAsWorker({QStringLiteral("export"), QStringLiteral("40"), file}, env),
             QStringLiteral("导出失败，无法写入文件：%1").arg(QDir::toNativeSeparators(file)));
    // The earlier export is intact, and no partial or temporary file is left beside it.
    QCOMPARE(fileBytes(file), before);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("列表.xls")});
}

// An export aimed at links is written where they end, as a printed PDF is; a circle of links
// or a chain longer than 40 is refused, and so is a file at the end made read-only; every link
// stays as it was.
void TestCommands::exportThroughLinks_data()
{
    QTest::addColumn<QStringList>("links");   // name -> what it points to; the first is exported to
    QTest::addColumn<bool>("readOnly");       // real.xls, where the links end, made read-only
    QTest::addColumn<bool>("written");        // else refused
    // Entries come in pairs of name and target. Here list.xls points to loop.xls, which points
    // back to list.xls.
    QStringList circle{"list.xls", "loop.xls", "loop.xls", "list.xls"};
    QTest::newRow("a circle") << circle << false << false;
    QTest::newRow("a link to itself") << QStringList{"list.xls", "list.xls"} << false << false;
    for (const int n : {40, 41}) {
        QStringList chain;
        // Link l0 points to l1 and so on, and the last one points to real.xls. A chain of 40 links
        // is written through, and a chain of 41 is refused.
        for (int i = 0; i < n; ++i)
            chain << QStringLiteral("l%1.xls").arg(i) << (i + 1 < n ? QStringLiteral("l%1.xls").arg(i + 1) : QStringLiteral("real.xls"));
        QTest::addRow("a chain of %d links", n) << chain << false << (n <= 40);
    }
    QTest::newRow("a link to a file made read-only") << QStringList{"list.xls", "real.xls"} << true << false;
}

void TestCommands::exportThroughLinks()
{
    QFETCH(QStringList, links);
    QFETCH(bool, readOnly);
    QFETCH(bool, written);
    Fixture fx;
    HookScope hooks;
    frmMain* w = openMain(fx);
    fillGrid(w->VS1, 2);
    const QString dir = fx.home() + QStringLiteral("/linked");
    QVERIFY(QDir().mkpath(dir));
    const QString real = dir + QStringLiteral("/real.xls");
    {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Earlier content without a BOM, so a BOM at the start of the file afterwards proves the
        // export reached it.
        f.write("the list of another day");
    }
    // A read-only file at the end of the links must make the export fail.
    if (readOnly) QVERIFY(::chmod(QFile::encodeName(real).constData(), 0444) == 0);
    // Creates each link as a relative symlink inside the folder.
    for (int i = 0; i + 1 < links.size(); i += 2)
        QVERIFY(::symlink(QFile::encodeName(links.at(i + 1)).constData(), QFile::encodeName(dir + QLatin1Char('/') + links.at(i)).constData()) == 0);
    // Lists each entry with its link target, which is empty for real.xls since it is not a link.
    // This lets the test check that every link is unchanged.
    const auto linkTexts = [&] {
        QStringList out;
        for (const QString& name : folderEntries(dir))
            out << name + QStringLiteral(" -> ") + QFile::symLinkTarget(dir + QLatin1Char('/') + name);
        return out;
    };
    const QStringList before = linkTexts();
    const QString file = dir + QLatin1Char('/') + links.first();

    fx.msgs().file(file);
    ExportGridToExcel();
    QCOMPARE(fx.msgs().texts(), QStringList{written ? QStringLiteral("导出成功。")
                                                    : QStringLiteral("导出失败，无法写入文件：%1").arg(QDir::toNativeSeparators(file))});
    QCOMPARE(linkTexts(), before);
    // real.xls begins with the BOM only when the export was written through the links.
    QCOMPARE(fileBytes(real).startsWith("\xFF\xFE"), written);
}

// Passes runWorker alongside the test class. runWorker is the export entry point that
// exportOnFullDisk's worker run depends on.
TKW_TEST_MAIN_WITH_WORKER(TestCommands, runWorker)
#include "test_commands.moc"
