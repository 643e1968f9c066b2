// The main window driven as a user drives it: tree, views, icon pages, splitter, exit.
#include "Db.h"
#include "Fixture.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "PagingState.h"
#include "ProgramImages.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "cSysTray.h"
#include "frmMain.h"
#include "FitLabel.h"
#include "ScreenFit.h"
#include "frmCustomer.h"
#include "frmPact.h"
#include "frmPurViewStep.h"
#include "frmSelectCustomer.h"
#include "frmSendLog.h"
#include "frmSendMail.h"
#include "frmVSPrintReport.h"
#include "frmYwTx.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QAction>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/qtestspontaneevent.h>
#include <tuple>

namespace {

// The hooks of the subsystems, emptied for a test and put back afterwards.
auto loaderHooks()
{
    using namespace Loaders;
    return std::tie(FillPactGrid, FillCustomerGrid, FillContactRecordPage, FillBalancePlanGrid, FillBalanceFactGrid,
                    FillPactVaryGrid, FillPactExecGrid, FillPactAmountByUser, FillDeptGrid, FillPactKindGrid,
                    FillPurviewGrid, FillDictGrid, FillUserGrid);
}

// Holds the hooks' values for one test and puts them back when it is destroyed. The default member
// initializer runs before the constructor body, so `saved` is copied from the hooks before they
// are cleared.
struct LoaderHooks {
    // `std::make_tuple` drops the references, so this type is a tuple of values. `saved` therefore
    // keeps copies of the thirteen hooks rather than references that would see them cleared.
    decltype(std::apply([](auto&... f) { return std::make_tuple(f...); }, loaderHooks())) saved = loaderHooks();
    // The fold expression sets every hook to nullptr. Each test starts with no loader and installs
    // only those it wants to watch.
    LoaderHooks() { std::apply([](auto&... f) { ((f = nullptr), ...); }, loaderHooks()); }
    // Assigning the value tuple to the tuple of references writes each saved copy back into its
    // hook. This undoes the clearing and drops any lambda a test installed. Those lambdas capture
    // test locals by reference, so leaving them in place would leave hooks pointing at gone stack
    // frames.
    ~LoaderHooks() { loaderHooks() = saved; }
};

// Records the ending of the program instead of ending it.
struct EndRecorder {
    // -1 means no end was recorded. The tests compare against 0 for an ended program and -1 for
    // one that went on.
    int code = -1;
    // The hook captures `this`, so the recorder has to outlive every call to it.
    EndRecorder() { SetEndProgramHook([this](int c) { code = c; }); }
    // A do-nothing hook replaces the capturing one. A later end of the program then cannot write
    // into a destroyed recorder.
    ~EndRecorder() { SetEndProgramHook([](int) {}); }
};

// boss (manager) manages clerk; kinds 3 to boss, 7 to clerk only, 5 to both, 9 to an
// account neither of them sees.
void buildOffice(Fixture& fx)
{
    // The third argument marks boss as the manager; the tree test expects the admin nodes for boss
    // only.
    fx.addUser(QStringLiteral("boss"), QStringLiteral("pw"), true);
    fx.addUser(QStringLiteral("clerk"), QStringLiteral("pw"));
    fx.addUser(QStringLiteral("other"), QStringLiteral("pw"));
    // lonely gets no kind at all, which gives the "no kinds granted" row an empty contract folder.
    fx.addUser(QStringLiteral("lonely"), QStringLiteral("pw"));
    // Because boss manages clerk, boss's tree holds clerk's kinds 5 and 7 as well as his own 3.
    // Kind 5 is granted to both yet is expected only once.
    fx.addManaged(QStringLiteral("boss"), QStringLiteral("clerk"));
    // Clerk is granted 7 before 5, yet the tree test expects $5 before $7. So the order of the
    // grants does not decide the order of the nodes.
    fx.addPactKind(3, QStringLiteral("甲类"));
    fx.addPactKind(5, QStringLiteral("丙类"));
    fx.addPactKind(7, QStringLiteral("乙类"));
    fx.addPactKind(9, QStringLiteral("丁类"));
    fx.grantPactKind(3, QStringLiteral("boss"));
    fx.grantPactKind(7, QStringLiteral("clerk"));
    fx.grantPactKind(5, QStringLiteral("clerk"));
    fx.grantPactKind(5, QStringLiteral("boss"));
    // Kind 9 goes to other, whom neither boss nor clerk manages, so $9 stays out of both trees
    // unless a test grants it again.
    fx.grantPactKind(9, QStringLiteral("other"));
}

// Signs in, takes the window, shows it and waits until it is exposed. Later clicks at
// `visualItemRect` positions then land on laid-out widgets.
frmMain* openMain(Fixture& fx, const QString& account)
{
    // The sign-in comes before the window is taken, since each test expects the tree of the
    // account it names here.
    fx.signIn(account);
    frmMain* w = frmMain::instance();
    w->show();
    // `qWaitForWindowExposed` returns false on timeout; only a warning follows, and the caller's
    // own comparisons decide the outcome.
    if (!QTest::qWaitForWindowExposed(w)) qWarning("main window not exposed");
    return w;
}

// Selects the node as a click does and runs the view switch.
void openView(frmMain* w, const QString& key)
{
    // `nodeByKey` gives null for a key that this account's tree lacks. QVERIFY2 then records a
    // failure that names the key and leaves this helper.
    QTreeWidgetItem* node = w->nodeByKey(key);
    QVERIFY2(node, qPrintable(key));
    // Scrolling first keeps the node's rectangle inside the viewport; a node below the visible
    // rows would be clicked outside it.
    w->TreeView1->scrollToItem(node);
    const QRect r = w->TreeView1->visualItemRect(node);
    // A real mouse click, not `setCurrentItem`, so the window reacts through the same path a
    // user's click takes.
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, r.center());
    // Confirms that the click actually selected the node before the caller checks what the view
    // switch did.
    QCOMPARE(w->selectedKey(), key);
}

// Each icon keeps its node key under `Qt::UserRole`; the keys come back in the list's order.
QStringList iconKeys(const frmMain* w)
{
    QStringList keys;
    for (int i = 0; i < w->ListView1->count(); ++i) keys << w->ListView1->item(i)->data(Qt::UserRole).toString();
    return keys;
}

// The picture number (of the icon pages' pictures 1, 2 and 5) of each icon; 0 for another.
QList<int> iconImages(const frmMain* w)
{
    // QIcon has no equality, so icons are compared by rendering both at 32×32 into QImages.
    auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage(); };
    QList<int> images;
    for (int i = 0; i < w->ListView1->count(); ++i) {
        const QImage shown = picture(w->ListView1->item(i)->icon());
        int found = 0;
        // Tries pictures 1, 2 and 5 in turn; should more than one match, the last wins. An icon
        // matching none stays 0, so `{1, 2}` means the first icon shows picture 1 and the second
        // picture 2.
        for (int n : {1, 2, 5})
            if (shown == picture(ProgramImages::pageImage(n))) found = n;
        images << found;
    }
    return images;
}

void doubleClickIcon(frmMain* w, const QString& text)
{
    // An exact text match; comparing the count with 1 rules out both a missing icon and a
    // duplicate.
    const QList<QListWidgetItem*> found = w->ListView1->findItems(text, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    // Polls until the list has placed the item. Clicking an empty rectangle's centre would hit the
    // viewport's corner instead.
    QTRY_VERIFY(!w->ListView1->visualItemRect(found.first()).isEmpty());   // laid out
    // The first click of a double click selects, the second is the double click.
    const QPoint at = w->ListView1->visualItemRect(found.first()).center();
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->ListView1->viewport(), Qt::LeftButton, {}, at);
}

// The control in front of the list pane, and the button panel in front of the others.
QString frontControl(const frmMain* w)
{
    // A widget's `children()` list follows the stacking order, and a raised widget moves to its
    // end. Keeping the last match therefore gives whichever of VS1 and ListView1 is on top.
    QString front;
    for (QObject* o : w->children())
        if (o == w->VS1 || o == w->ListView1) front = o->objectName();
    return front;
}

QString frontPanel(const frmMain* w)
{
    // These are the ten button panels that the list views bring forward, one per kind of list.
    const QList<QFrame*> panels = {w->PicToolbar, w->PicPar, w->PicSysToolBar, w->PicSysHt, w->PicDeptToolbar,
                                   w->PicCusToolbar, w->PicHTToolbar, w->PicCusJl, w->PicHtFx, w->picHtMoneyTotal};
    QString front;
    for (QObject* o : w->children())
        if (auto* f = qobject_cast<QFrame*>(o); f && panels.contains(f)) front = o->objectName();
    return front;
}

void mouseOnGrip(frmMain* w, QEvent::Type type, int xTwips)
{
    // One pixel is 15 twips, and the position is rounded to a whole pixel. For example, 700 twips
    // gives 46.67, which rounds to 47 pixels. The height is a fixed 10 pixels down the grip.
    const QPointF pos(qRound(xTwips / 15.0), 10);   // the pointer stands on whole pixels
    // This follows Qt's convention: `button` is the button that changed (none for a move), and
    // `buttons` are those still held after the event (none after a release).
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The global position is mapped from the grip itself, so the local and global points describe
    // the same spot.
    QMouseEvent e(type, pos, w->imgSplitter->mapToGlobal(pos), button, held, Qt::NoModifier);
    // `sendEvent` delivers synchronously, so the grip's handler has finished when this returns and
    // checks can follow at once.
    QApplication::sendEvent(w->imgSplitter, &e);
}

// The 120 and 450 twips come off before dividing because the tests expect `widthTwips()` and
// `heightTwips()` to read back the requested sizes. For example, a width of 18120 gives (18120 −
// 120) / 15 = 1200 pixels. The division truncates, so 1620 gives 100.
void resizeTwips(frmMain* w, int widthTwips, int heightTwips)
{
    w->resize((widthTwips - 120) / 15, (heightTwips - 450) / 15);
}

// These nodes follow the contract kinds in every account's tree, in this order.
const QStringList FixedNodes = {QStringLiteral("htfx"), QStringLiteral("allSC"), QStringLiteral("allHTjsjh"),
                                QStringLiteral("allHTjsmx"), QStringLiteral("allHTbgnr"), QStringLiteral("allHTzxqk"),
                                QStringLiteral("httj"), QStringLiteral("Rytj")};
// These nodes come last and only in a manager's tree.
const QStringList AdminNodes = {QStringLiteral("xtgl"), QStringLiteral("htlb"), QStringLiteral("zzjg"), QStringLiteral("bmgl"),
                                QStringLiteral("xtzh"), QStringLiteral("cssz"), QStringLiteral("khlx"), QStringLiteral("fkfs"),
                                QStringLiteral("hblx"), QStringLiteral("shbz"), QStringLiteral("htzt"), QStringLiteral("bglx"),
                                QStringLiteral("jsfs"), QStringLiteral("jsxz"), QStringLiteral("jlfs"), QStringLiteral("zycd"),
                                QStringLiteral("gnqx")};

// --worker screen: opens the main window, the print preview and the dialogs designed larger
// than 1024×600 as the program shows them, and prints the screen's free area, then a line for
// each window's frame and for the controls that must stay in sight: "name x y width height".
int runWorker(const QStringList& args)
{
    // "screen" is the one mode; any other argument exits with 2 before anything is opened.
    if (args.value(0) != QLatin1String("screen")) return 2;
    Fixture fx;
    // ScreenFit is installed before any window is shown, so every window below opens with it in
    // place.
    ScreenFit::install();
    frmMain* w = openMain(fx, QStringLiteral("Admin"));
    QTextStream out(stdout);
    // Each line has exactly five space-separated fields, the count smallScreen checks when it
    // parses them.
    auto line = [&](const QString& name, const QRect& r) {
        out << name << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << '\n';
    };
    // A child's rectangle is given in global coordinates so it can be compared directly with the
    // screen's free area.
    auto global = [](QWidget* c) { return QRect(c->mapToGlobal(QPoint()), c->size()); };
    line(QStringLiteral("screen"), w->screen()->availableGeometry());
    line(QStringLiteral("frmMain"), w->frameGeometry());
    line(QStringLiteral("frmMain.Label2"), global(w->Label2));
    line(QStringLiteral("frmMain.VS1"), global(w->VS1));
    // 关闭系统 stands on the bar, or behind the bar's button for the tools that do not fit.
    auto* bar = w->findChild<QToolBar*>();
    // `widgetForAction` yields null when the bar holds no widget for the action.
    QWidget* closeTool = bar->widgetForAction(w->tool(QStringLiteral("Tool11")));
    // When Tool11 has been pushed out of sight, the bar's extension button, which reaches the
    // hidden tools, is measured in its place.
    if (!closeTool || !closeTool->isVisible()) closeTool = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    // An empty rectangle is printed when neither is visible, and smallScreen rejects empty
    // rectangles.
    line(QStringLiteral("frmMain.Tool11"), closeTool && closeTool->isVisible() ? global(closeTool) : QRect());

    // This is a grid with one header row and one data row, so the preview has a page to lay out.
    // It lives until the function returns, after the preview is deleted.
    ListGrid grid;
    grid.setCols(2);
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setTextMatrix(0, 0, QStringLiteral("编号"));
    grid.setTextMatrix(0, 1, QStringLiteral("客户名称"));
    grid.addRow({QStringLiteral("1"), QStringLiteral("星辰贸易")});
    // Shows a dialog, waits for it, prints its frame and optionally one inner control, then closes
    // and deletes it so each window is measured alone.
    auto show = [&](QWidget* d, const QString& name, QWidget* inner = nullptr) {
        d->show();
        if (!QTest::qWaitForWindowExposed(d)) qWarning("%s not exposed", qPrintable(name));
        line(name, d->frameGeometry());
        if (inner) line(name + QLatin1Char('.') + inner->objectName(), global(inner));
        d->close();
        delete d;
    };
    // The grid is assigned before the preview is shown; the preview is deleted inside `show` while
    // the grid still exists.
    auto* preview = new frmVSPrintReport(w);
    preview->VsGrid = &grid;
    show(preview, QStringLiteral("frmVSPrintReport"), preview->findChild<QWidget*>(QStringLiteral("vp")));
    show(new frmSendMail(w), QStringLiteral("frmSendMail"));
    show(new frmPact(w), QStringLiteral("frmPact"));
    show(new frmCustomer(w), QStringLiteral("frmCustomer"));
    show(new frmSelectCustomer(w), QStringLiteral("frmSelectCustomer"));
    show(new frmYwTx(w), QStringLiteral("frmYwTx"));
    show(new frmSendLog(w), QStringLiteral("frmSendLog"));
    show(new frmPurViewStep(QStringLiteral("Admin"), w), QStringLiteral("frmPurViewStep"));
    // A window the program placed past the edge, and one whose least size is larger than the screen.
    auto* placed = new QDialog(w);
    placed->resize(400, 300);
    placed->move(900, 500);
    show(placed, QStringLiteral("placed"));
    // A minimum height of 800 is more than the screen's 600 pixels, yet this window must also come
    // out inside it.
    auto* tall = new QDialog(w);
    tall->setMinimumSize(500, 800);
    show(tall, QStringLiteral("tall"));
    // The main window goes last, after every dialog parented to it has been deleted.
    delete w;
    return 0;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<LoaderHooks> m_hooks;

private slots:
    void init()
    {
        // Each test saves the hooks afresh. The previous test's LoaderHooks has already restored
        // them in `cleanup`, so these copies are of the program's own hooks. The paging state is
        // reset so no page position carries over from another test.
        m_hooks = std::make_unique<LoaderHooks>();
        ResetPagingState();
    }
    // Resetting restores the hooks right after each test, before any test lambda's captured locals
    // are gone.
    void cleanup() { m_hooks.reset(); }

    void tree_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("manager");
        // Empty means no extra grant; otherwise kind 9 is granted once more, to this account name.
        QTest::addColumn<QString>("grantee");   // kind 9 also granted to this account
        QTest::newRow("manager: own, managed and shared kinds, each once")
            << "boss" << QStringList{"$3", "$5", "$7"} << true << QString();
        QTest::newRow("plain user") << "clerk" << QStringList{"$5", "$7"} << false << QString();
        QTest::newRow("no kinds granted") << "lonely" << QStringList{} << false << QString();
        // Kind 9 is granted to "CLERK" in capitals. Boss sees $9 through the clerk he manages only
        // because account names are matched without regard to case.
        QTest::newRow("granted under the account in capitals")
            << "boss" << QStringList{"$3", "$5", "$7", "$9"} << true << "CLERK";
    }

    void tree()
    {
        QFETCH(QString, account);
        QFETCH(QStringList, kinds);
        QFETCH(bool, manager);
        QFETCH(QString, grantee);
        Fixture fx;
        buildOffice(fx);
        // The extra grant is made before the window opens, so the tree built for this sign-in sees
        // it.
        if (!grantee.isEmpty()) fx.grantPactKind(9, grantee);
        frmMain* w = openMain(fx, account);

        // The expected order is the four top nodes, the kinds, the fixed analysis nodes, and then,
        // for a manager only, the admin nodes.
        const QStringList expected = QStringList{"RootKey", "wlkh", "khjl", "htk"} + kinds + FixedNodes +
                                     (manager ? AdminNodes : QStringList());
        QCOMPARE(w->nodeKeys(), expected);
        // The contract folder's children are exactly the kind nodes. With no kinds granted, the
        // folder is empty.
        QCOMPARE(w->nodeByKey(QStringLiteral("htk"))->childCount(), kinds.size());
        // A kind node shows the kind's name: 5 was added as 丙类.
        if (!kinds.isEmpty()) QCOMPARE(w->nodeByKey(QStringLiteral("$5"))->text(0), QStringLiteral("丙类"));

        // Root selected and expanded, htk expanded, every other folder collapsed.
        QCOMPARE(w->selectedKey(), QStringLiteral("RootKey"));
        QCOMPARE(w->listTitle(), QStringLiteral("Vosk控制台"));
        QCOMPARE(frontControl(w), QStringLiteral("ListView1"));
        QCOMPARE(w->windowTitle(), WindowTitle);
        QVERIFY(!WindowTitle.isEmpty());
        QVERIFY(w->nodeByKey(QStringLiteral("RootKey"))->isExpanded());
        QVERIFY(w->nodeByKey(QStringLiteral("htk"))->isExpanded());
        for (const QString& folder : {QStringLiteral("wlkh"), QStringLiteral("htfx"), QStringLiteral("allSC")})
            QVERIFY2(!w->nodeByKey(folder)->isExpanded(), qPrintable(folder));
        if (manager) QVERIFY(!w->nodeByKey(QStringLiteral("xtgl"))->isExpanded());

        // Each node's picture, the same when selected.
        static const QHash<QString, int> images = {
            {"RootKey", 10}, {"wlkh", 9}, {"khjl", 3}, {"htk", 3}, {"htfx", 3}, {"allSC", 3}, {"httj", 3},
            {"xtgl", 3}, {"htlb", 3}, {"zzjg", 3}, {"bmgl", 3}, {"xtzh", 4}, {"cssz", 3}, {"gnqx", 3}};
        // Renders at 16×16 in a given mode, so the normal and selected looks can be compared as
        // images.
        auto picture = [](const QIcon& icon, QIcon::Mode mode) { return icon.pixmap(QSize(16, 16), mode).toImage(); };
        for (const QString& key : w->nodeKeys()) {
            // Kind nodes use picture 1; other keys use the table and fall back to 5. For example,
            // "xtzh" gives 4, while "allHTjsjh", which is not in the table, gives 5.
            const int image = key.startsWith(QLatin1Char('$')) ? 1 : images.value(key, 5);
            const QIcon icon = w->nodeByKey(key)->icon(0);
            QVERIFY2(picture(icon, QIcon::Normal) == picture(ProgramImages::treeImage(image), QIcon::Normal), qPrintable(key));
            // The selected rendering must equal the normal one, so selecting a node does not
            // change its picture.
            QVERIFY2(picture(icon, QIcon::Selected) == picture(icon, QIcon::Normal), qPrintable(key));
        }
    }

    // The contract views set the shared filter; it must run on the backend and select
    // exactly the visible contracts of the kind, or of the kinds granted to the user.
    void contractFilters()
    {
        Fixture fx;
        buildOffice(fx);
        fx.grantPactKind(9, QStringLiteral("BOSS"));   // accounts compare without regard to case
        // The rows are ID, kind and owner. For kind 7, IDs 1 (clerk), 2 (other) and 6 (CLERK)
        // qualify; owners clerk and boss, compared in lower case, keep 1 and 6.
        const QList<QVariantList> pacts = {{1, 7, "clerk"}, {2, 7, "other"}, {3, 3, "boss"}, {4, 9, "clerk"}, {5, 5, "clerk"}, {6, 7, "CLERK"}};
        for (const QVariantList& p : pacts)
            Db::exec(QStringLiteral("insert into T_Pact (ID, Pact_Kind, Pact_AddRen) values (?, ?, ?)"), p);
        QList<SqlFilter> seen;
        // The loader records every filter it receives and checks that it fills VS1.
        Loaders::FillPactGrid = [&](SqlFilter& f, ListGrid* grid) {
            QCOMPARE(grid, frmMain::instance()->VS1);
            seen << f;
        };
        frmMain* w = openMain(fx, QStringLiteral("boss"));
        auto ids = [](const SqlFilter& f) {
            // Appending the clause to a real query on T_Pact and binding its values runs the
            // filter on the backend. A malformed clause or wrong values would fail or select the
            // wrong IDs here.
            QSqlQuery q = Db::exec(QStringLiteral("select ID from T_Pact where ") + f.clause + QStringLiteral(" order by ID"), f.values);
            QVariantList out;
            while (q.next()) out << q.value(0).toInt();
            return out;
        };

        openView(w, QStringLiteral("$7"));
        QCOMPARE(PactListFilter.clause, QStringLiteral("(T_pact.pact_kind = ?) AND (lower(Pact_AddRen) IN (lower(?), lower(?)))"));
        QCOMPARE(PactListFilter.values, (QVariantList{7, "clerk", "boss"}));
        // Exactly one loader call so far, and it received the same filter that was stored in
        // PactListFilter.
        QVERIFY(seen == QList<SqlFilter>{PactListFilter});
        QCOMPARE(ids(PactListFilter), (QVariantList{1, 6}));   // owners compare without regard to case
        QCOMPARE(w->listTitle(), QStringLiteral("合同类别：乙类"));
        QVERIFY(w->Label21->isHidden());
        QCOMPARE(frontControl(w), QStringLiteral("VS1"));
        QCOMPARE(frontPanel(w), QStringLiteral("PicHTToolbar"));

        openView(w, QStringLiteral("htk"));
        // Boss's own kinds are 3 and 5, plus 9 through the "BOSS" grant, followed by the two
        // owners. Kind 7 is clerk's alone, so it is absent.
        QCOMPARE(PactListFilter.values, (QVariantList{3, 5, 9, "clerk", "boss"}));   // the granted kinds, bound
        // Against the rows above: 3 (kind 3, boss), 4 (kind 9, clerk) and 5 (kind 5, clerk) match;
        // 1, 2 and 6 are kind 7.
        QCOMPARE(ids(PactListFilter), (QVariantList{3, 4, 5}));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(w->listTitle(), QStringLiteral("所有合同信息"));
        QVERIFY(!w->Label21->isHidden());

        // Clicking the node that is selected already loads its list again.
        openView(w, QStringLiteral("htk"));
        // A third call shows that re-selecting the current node reloaded the list rather than
        // being ignored.
        QCOMPARE(seen.size(), 3);
    }

    void views_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("panel");   // empty: an icon page
        // The key serves both as the row's name and as its data.
        auto row = [](const char* key, const char* title, const char* panel) {
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(title) << QString::fromLatin1(panel);
        };
        row("RootKey", "Vosk控制台", "");
        row("wlkh", "所有往来客户信息", "PicCusToolbar");
        row("khjl", "客户交流信息", "PicCusJl");
        row("htk", "所有合同信息", "PicHTToolbar");
        row("htfx", "合同汇总分析", "");
        row("allSC", "合同汇总分析：所有合同", "");
        row("allHTjsjh", "合同汇总分析：结算计划", "PicHtFx");
        row("allHTjsmx", "合同汇总分析：结算明细", "PicHtFx");
        row("allHTbgnr", "合同汇总分析：变更明细", "PicHtFx");
        row("allHTzxqk", "合同汇总分析：执行情况", "PicHtFx");
        row("httj", "合同汇总分析：合同金额统计", "");
        row("Rytj", "合同汇总分析：合同金额统计(按用户统计)", "picHtMoneyTotal");
        row("xtgl", "系统管理", "");
        row("htlb", "系统管理：合同类别", "PicSysHt");
        row("zzjg", "系统管理：组织结构", "");
        row("bmgl", "系统管理：部门管理", "PicDeptToolbar");
        row("xtzh", "系统管理：用户管理", "PicToolbar");
        row("cssz", "参数设置", "");
        row("gnqx", "系统管理：功能权限", "PicSysToolBar");
        row("khlx", "参数设置：客户类型", "PicPar");
        row("zycd", "参数设置：重要程度", "PicPar");
    }

    // With no loader installed a list view shows the header row only and leaves the status.
    void views()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, panel);
        Fixture fx;
        buildOffice(fx);
        frmMain* w = openMain(fx, QStringLiteral("boss"));
        openView(w, QStringLiteral("allHTjsjh"));   // start away from every row's view
        // The status text is set after the first view. The next view must clear it if it is an
        // icon page and keep it if it is a list.
        w->Label2->setText(QStringLiteral("共有记录数：3"));
        openView(w, key);
        QCOMPARE(w->listTitle(), title);
        if (panel.isEmpty()) {
            QCOMPARE(frontControl(w), QStringLiteral("ListView1"));
            QVERIFY(w->ListView1->count() > 0);
            QCOMPARE(w->Label2->text(), QString());
            return;
        }
        QCOMPARE(frontControl(w), QStringLiteral("VS1"));
        QCOMPARE(frontPanel(w), panel);
        QCOMPARE(w->Label2->text(), QStringLiteral("共有记录数：3"));
        // Rytj builds a header of its own, checked in totalsHeader.
        if (key == QLatin1String("Rytj")) return;   // its own header: next test
        // With no loader installed only the header remains: one row, with the columns ID and 序号.
        QCOMPARE(w->VS1->rows(), 1);
        QCOMPARE(w->VS1->cols(), 2);
        QCOMPARE(w->VS1->textMatrix(0, 0), QStringLiteral("ID"));
        QCOMPARE(w->VS1->textMatrix(0, 1), QStringLiteral("序号"));
    }

    void loaderArguments()
    {
        Fixture fx;
        buildOffice(fx);
        QStringList calls;
        // Renders a filter as its clause plus " +values" when values are bound. "customers[]" thus
        // means an empty clause with nothing bound, even though CustomerListFilter had been set
        // beforehand.
        auto text = [](const SqlFilter& f) { return f.clause + (f.values.isEmpty() ? QString() : QStringLiteral(" +values")); };
        Loaders::FillCustomerGrid = [&](const SqlFilter& f) { calls << QStringLiteral("customers[%1]").arg(text(f)); };
        Loaders::FillContactRecordPage = [&](ListGrid*, SqlFilter& f) { calls << QStringLiteral("contacts[%1]").arg(text(f)); };
        Loaders::FillPactVaryGrid = [&](ListGrid*, const SqlFilter& f) { calls << QStringLiteral("changes[%1]").arg(text(f)); };
        Loaders::FillPurviewGrid = [&](const QString& g, const QString& c) { calls << QStringLiteral("purview[%1,%2]").arg(g, c); };
        // The dictionary loader gets a group number and a caption, e.g. 24 with 变更类型 for "bglx".
        Loaders::FillDictGrid = [&](int g, const QString& c) { calls << QStringLiteral("dict[%1,%2]").arg(g).arg(c); };
        Loaders::FillPactAmountByUser = [&](ListGrid* grid, const SqlFilter& a, const SqlFilter& b) {
            // The header is in place before the loader runs.
            calls << QStringLiteral("totals[%1,%2,%3]").arg(text(a), text(b)).arg(grid->fixedRows());
        };
        // Both search filters are set before the window opens, to show that opening the views
        // neither passes them on nor overwrites them.
        CustomerListFilter = SqlFilter(QStringLiteral("Customer_Name LIKE ?"), {QStringLiteral("%a%")});
        ContactListFilter = SqlFilter(QStringLiteral("jlcontent LIKE ?"), {QStringLiteral("%b%")});
        frmMain* w = openMain(fx, QStringLiteral("boss"));
        // One view per key, opened in this order. The expected list has one entry per view in the
        // same order.
        for (const char* key : {"wlkh", "khjl", "allHTbgnr", "gnqx", "bglx", "jlfs", "Rytj"}) openView(w, QString::fromLatin1(key));
        QCOMPARE(calls, (QStringList{"customers[]", "contacts[1=1]", "changes[1=1]", "purview[0,功能名称]",
                                     "dict[24,变更类型]", "dict[32,交流方式]", "totals[1=1,1=1,2]"}));
        // The searches' saved filters stay for the pagers.
        QCOMPARE(CustomerListFilter.clause, QStringLiteral("Customer_Name LIKE ?"));
        QCOMPARE(ContactListFilter.clause, QStringLiteral("jlcontent LIKE ?"));
    }

    void totalsHeader()
    {
        Fixture fx;
        buildOffice(fx);
        frmMain* w = openMain(fx, QStringLiteral("boss"));
        openView(w, QStringLiteral("Rytj"));
        ListGrid* g = w->VS1;
        QCOMPARE(g->cols(), 9);
        QCOMPARE(g->rows(), 2);
        QCOMPARE(g->fixedRows(), 2);
        // Row height is 280 twips.
        QCOMPARE(g->rowHeightTwips(), 280);
        const QStringList top = {"", "序号", "姓名", "收款业务", "收款业务", "收款业务", "付款业务", "付款业务", "付款业务"};
        const QStringList second = {"", "序号", "姓名", "计划结算金额", "实际结算金额", "应收余额", "计划结算金额", "实际结算金额", "应付余额"};
        for (int c = 1; c < 9; ++c) {
            QCOMPARE(g->textMatrix(0, c), top.at(c));
            QCOMPARE(g->textMatrix(1, c), second.at(c));
            QCOMPARE(int(g->cellAlignment(0, c) & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
            QCOMPARE(int(g->cellAlignment(1, c) & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
            // Columns 2 to 8 are 1500 twips wide; columns 0 and 1 are not checked.
            if (c >= 2) QCOMPARE(g->colWidth(c), 1500);
        }
        // A span comes back as QRect(column, row, columns, rows). Here 序号 in row 1 is merged up
        // into row 0, covering one column and two rows.
        QCOMPARE(g->cellSpan(1, 1), QRect(1, 0, 1, 2));
        QCOMPARE(g->cellSpan(1, 2), QRect(2, 0, 1, 2));
        // Row 0's columns 3 to 5 form one cell under 收款业务, and columns 6 to 8 one under 付款业务.
        QCOMPARE(g->cellSpan(0, 4), QRect(3, 0, 3, 1));
        QCOMPARE(g->cellSpan(0, 8), QRect(6, 0, 3, 1));
        // The second-row cells under the merged captions stay single.
        QCOMPARE(g->cellSpan(1, 4), QRect(4, 1, 1, 1));
    }

    void rootIcons_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("plain user") << "clerk" << QStringList{"htk", "htfx", "wlkh"}
                                    << QStringList{"所有合同信息", "合同汇总分析", "往来客户"};
        QTest::newRow("manager") << "boss" << QStringList{"htk", "htfx", "wlkh", "xtgl"}
                                 << QStringList{"所有合同信息", "合同汇总分析", "往来客户", "系统管理"};
    }

    void rootIcons()
    {
        QFETCH(QString, account);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, texts);
        Fixture fx;
        buildOffice(fx);
        frmMain* w = openMain(fx, account);
        w->Label2->setText(QStringLiteral("x"));
        // Calls the root icon page directly, without going through a tree click.
        w->ShowRootIcons();
        QCOMPARE(iconKeys(w), keys);
        for (int i = 0; i < texts.size(); ++i) QCOMPARE(w->ListView1->item(i)->text(), texts.at(i));
        // Every root icon shows picture 1.
        QCOMPARE(iconImages(w), QList<int>(keys.size(), 1));
        QCOMPARE(w->Label2->text(), QString());
    }

    void iconDoubleClick()
    {
        Fixture fx;
        buildOffice(fx);
        int userLoads = 0;
        // Counts loads of the user grid; the view switch to 用户管理 should cause exactly one.
        Loaders::FillUserGrid = [&] { ++userLoads; };
        frmMain* w = openMain(fx, QStringLiteral("boss"));

        doubleClickIcon(w, QStringLiteral("系统管理"));
        QCOMPARE(w->selectedKey(), QStringLiteral("xtgl"));
        QCOMPARE(w->listTitle(), QStringLiteral("系统管理"));
        // The system page shows three icons, not the whole admin subtree.
        QCOMPARE(iconKeys(w), (QStringList{"htlb", "zzjg", "cssz"}));

        doubleClickIcon(w, QStringLiteral("组织结构"));
        // The 组织结构 page has two icons, the first showing picture 1 and the second picture 2.
        QCOMPARE(iconImages(w), (QList<int>{1, 2}));
        doubleClickIcon(w, QStringLiteral("用户管理"));
        QCOMPARE(w->selectedKey(), QStringLiteral("xtzh"));
        QCOMPARE(frontControl(w), QStringLiteral("VS1"));
        QCOMPARE(frontPanel(w), QStringLiteral("PicToolbar"));
        QCOMPARE(userLoads, 1);

        // The icon still selected on the hidden page opens its view again, though selected already.
        w->ListView1_DblClick();
        QCOMPARE(userLoads, 2);

        // Nothing selected: nothing happens.
        openView(w, QStringLiteral("zzjg"));
        // With no icon selected, the clicks below go to the viewport's bottom-right corner, 5
        // pixels in. The direct call that follows must neither switch views nor load anything.
        w->ListView1->clearSelection();
        const QRect empty = w->ListView1->viewport()->rect();
        QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, empty.bottomRight() - QPoint(5, 5));
        QTest::mouseDClick(w->ListView1->viewport(), Qt::LeftButton, {}, empty.bottomRight() - QPoint(5, 5));
        w->ListView1_DblClick();
        QCOMPARE(w->selectedKey(), QStringLiteral("zzjg"));
        QCOMPARE(userLoads, 2);
    }

    void keyboardOpensView()
    {
        Fixture fx;
        buildOffice(fx);
        frmMain* w = openMain(fx, QStringLiteral("clerk"));
        w->TreeView1->setFocus();
        // Down from RootKey moves to wlkh. A keyboard change of selection switches views just as a
        // click does.
        QTest::keyClick(w->TreeView1, Qt::Key_Down);
        QCOMPARE(w->selectedKey(), QStringLiteral("wlkh"));
        QCOMPARE(w->listTitle(), QStringLiteral("所有往来客户信息"));
    }

    void splitterDrop_data()
    {
        QTest::addColumn<int>("windowWidth");   // twips; 0 keeps the design width
        QTest::addColumn<int>("drop");          // pointer, twips from the left edge
        QTest::addColumn<bool>("fromRight");    // drop counts from the right edge
        QTest::newRow("drop at 700") << 0 << 700 << false;
        QTest::newRow("drop 600 from the right") << 0 << 600 << true;
        QTest::newRow("left of the drag limit") << 0 << 200 << false;
        QTest::newRow("right of the drag limit") << 0 << 200 << true;
        QTest::newRow("inside the limits") << 0 << 4005 << false;
        QTest::newRow("window 3000 wide") << 3000 << 2205 << false;
    }

    void splitterDrop()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, drop);
        QFETCH(bool, fromRight);
        Fixture fx;
        buildOffice(fx);
        frmMain* w = openMain(fx, QStringLiteral("clerk"));
        if (windowWidth) {
            resizeTwips(w, windowWidth, w->heightTwips());
            QTRY_COMPARE(w->widthTwips(), windowWidth);
        }
        const int W = w->widthTwips();
        const QRect grip = w->twipsGeometry(w->imgSplitter);
        const int pointer = fromRight ? W - drop : drop;
        // The pointer stands on whole pixels.
        const int dragged = grip.left() + qRound((pointer - grip.left()) / 15.0) * 15;
        // The bar follows the pointer but stays 500 twips from each edge. "left of the drag limit"
        // gives 200, which is clamped to 500.
        const int bar = qBound(500, dragged, W - 500);
        // The split stays 1500 twips from each edge. In a 3000-wide window both limits are 1500,
        // so any drop gives 1500, as does a drop at 700.
        const int split = qBound(1500, bar, W - 1500);

        // A press 15 twips (one pixel) into the grip starts the move.
        mouseOnGrip(w, QEvent::MouseButtonPress, 15);
        QVERIFY(w->splitterMoving());
        QVERIFY(w->picSplitter->isVisible());
        // The moving bar appears over the grip: 75 twips wide and 20 shorter.
        QCOMPARE(w->twipsGeometry(w->picSplitter), QRect(grip.left(), grip.top(), 75, grip.height() - 20));
        mouseOnGrip(w, QEvent::MouseMove, pointer - grip.left());
        QCOMPARE(w->twipsGeometry(w->picSplitter).left(), bar);
        // During the drag only the bar moves; the navigation pane keeps its old width of the
        // grip's left plus 50.
        QCOMPARE(w->twipsGeometry(w->UserControl11).width(), grip.left() + 50);   // nothing else moves yet
        mouseOnGrip(w, QEvent::MouseButtonRelease, pointer - grip.left());

        QVERIFY(!w->splitterMoving());
        QVERIFY(w->picSplitter->isHidden());
        // After the drop everything derives from the split. For example, with W 3000 and a split
        // of 1500, UserControl12 starts at 1620 and is 1200 wide, and the grip stands at 1450.
        QCOMPARE(w->twipsGeometry(w->UserControl11), QRect(50, 1350, split, w->twipsGeometry(w->UserControl11).height()));
        QCOMPARE(w->twipsGeometry(w->imgSplitter).left(), split - 50);
        QCOMPARE(w->twipsGeometry(w->UserControl12).left(), split + 120);
        QCOMPARE(w->twipsGeometry(w->UserControl12).width(), W - (split + 300));
        QCOMPARE(w->twipsGeometry(w->TreeView1).width(), split - 30);
        QCOMPARE(w->twipsGeometry(w->VS1).left(), split + 134);
        // The captioned panels hold the same size themselves.
        QSize panel;
        // `twipsSize` is called by name through the meta-object system, with its QSize result
        // returned through Q_RETURN_ARG.
        QMetaObject::invokeMethod(w->UserControl11, "twipsSize", Q_RETURN_ARG(QSize, panel));
        QCOMPARE(panel.width(), split);
    }

    void windowResize()
    {
        Fixture fx;
        buildOffice(fx);
        frmMain* w = openMain(fx, QStringLiteral("clerk"));
        // The panes start right under the command bar, not beneath it.
        QVERIFY(w->ActiveBar31->geometry().bottom() < w->UserControl11->y());
        QCOMPARE(w->UserControl12->y(), w->UserControl11->y());
        // ... and reach down to the bottom strip from the first layout on.
        const QRect nav = w->twipsGeometry(w->UserControl11);
        // The navigation pane ends exactly where the bottom strip begins.
        QCOMPARE(nav.top() + nav.height(), w->twipsGeometry(w->Image2).top());

        // Moving over the grip without a button moves nothing.
        const QRect grip = w->twipsGeometry(w->imgSplitter);
        // A move without a held button, 3000 twips into the grip, must neither show the bar nor
        // move the grip.
        mouseOnGrip(w, QEvent::MouseMove, 3000);
        QVERIFY(w->picSplitter->isHidden());
        QCOMPARE(w->twipsGeometry(w->imgSplitter), grip);

        // Resizing keeps the split and lays the panes out again.
        const int split = w->twipsGeometry(w->UserControl11).width();
        // This is 1200×800 pixels after `resizeTwips` takes off its 120 and 450 twips.
        resizeTwips(w, 18120, 12450);
        QTRY_COMPARE(w->widthTwips(), 18120);
        QCOMPARE(w->twipsGeometry(w->UserControl11).width(), split);
        QCOMPARE(w->twipsGeometry(w->UserControl12).width(), 18120 - (split + 300));
        const QRect strip = w->twipsGeometry(w->Image2);
        // The strip sits 450 twips above the bottom edge.
        QCOMPARE(strip.top(), 12450 - strip.height() - 450);
        QCOMPARE(strip.width(), 18120);
        // The status label stays right-aligned, 500 twips from the window's right edge.
        QCOMPARE(w->twipsGeometry(w->Label2).left(), 18120 - w->twipsGeometry(w->Label2).width() - 500);
        QCOMPARE(w->twipsGeometry(w->Label22).left(), w->twipsGeometry(w->Label1).width() + 10);
        QCOMPARE(w->twipsGeometry(w->Label21).width(), 18120);

        // Maximising and restoring keep the split too.
        w->showMaximized();
        // Maximising changes the width, while the split keeps its old value.
        QTRY_VERIFY(w->widthTwips() != 18120);
        QCOMPARE(w->twipsGeometry(w->UserControl11).width(), split);
        QCOMPARE(w->twipsGeometry(w->UserControl12).width(), w->widthTwips() - (split + 300));
        w->showNormal();
        QTRY_COMPARE(w->widthTwips(), 18120);
        QCOMPARE(w->twipsGeometry(w->UserControl11).width(), split);

        // Too low for the panes: their heights stay, the strip still follows the bottom.
        const int paneHeight = w->twipsGeometry(w->UserControl11).height();
        // A height of 1050 gives only 40 pixels. The window may stay taller, so the actual height
        // is read back below.
        resizeTwips(w, 18120, 1050);
        QTRY_VERIFY(w->heightTwips() < 12450);
        const int H = w->heightTwips();   // the command bar may keep the window a little higher
        // This confirms the window really is too low for the panes, so the unchanged pane height
        // below is tested in that case.
        QVERIFY(H - strip.height() - w->ActiveBar31->height() * 15 - 450 < 0);
        QCOMPARE(w->twipsGeometry(w->UserControl11).height(), paneHeight);
        QCOMPARE(w->twipsGeometry(w->Image2).top(), H - strip.height() - 450);

        // Narrower than 3000 snaps back to 3000, where the split can only be 1500.
        resizeTwips(w, 1620, 9450);
        QTRY_COMPARE(w->widthTwips(), 3000);
        QTRY_COMPARE(w->twipsGeometry(w->UserControl11).width(), 1500);
    }

    void exitMarksNewestCustomers()
    {
        Fixture fx;
        buildOffice(fx);
        // There are 50 customers, and IDs 46 to 50 start flagged.
        for (int id = 1; id <= 50; ++id)
            Db::exec(QStringLiteral("insert into T_Customer (ID, Customer_Name, sflag) values (?, ?, ?)"),
                     {id, QStringLiteral("客户%1").arg(id), id > 45 ? 1 : 0});
        // Two files are placed in the home's temp folder. The exit has to empty the folder while
        // keeping the folder itself.
        const QString temp = fx.home() + QStringLiteral("/temp");
        QDir().mkpath(temp);
        for (const char* name : {"12■〓合同.doc", "13■〓报价.xls"}) {
            QFile f(temp + QLatin1Char('/') + QString::fromUtf8(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        auto flagged = [] {
            QSqlQuery q = Db::exec(QStringLiteral("select min(ID), count(*) from T_Customer where sflag = 1 and ID <= 45"));
            q.next();
            return qMakePair(q.value(0).toInt(), q.value(1).toInt());
        };
        EndRecorder ended;
        frmMain* w = openMain(fx, QStringLiteral("clerk"));
        // The icon is put in the tray so the test can see the exit take it out.
        w->cSysTray1->setInTray(true);

        w->exitsystem_Click();
        // The first exit flags IDs 26 to 45, twenty more below the five already flagged.
        QCOMPARE(flagged(), qMakePair(26, 20));
        QCOMPARE(ended.code, 0);
        QCOMPARE(w->cSysTray1->TrayTip(), QStringLiteral("系统正在关闭，请稍候。"));
        QVERIFY(!w->cSysTray1->InTray());
        QVERIFY(!w->isVisible());
        QVERIFY(QDir(temp).exists());
        QCOMPARE(QDir(temp).entryList(QDir::Files), QStringList());
        // The exit finishes without showing any message.
        QVERIFY(fx.msgs().texts().isEmpty());

        w->exitsystem_Click();
        // A second exit flags 20 more: IDs 6 to 25, giving 40 from ID 6 up to 45.
        QCOMPARE(flagged(), qMakePair(6, 40));
    }

    void exitGoesOnAfterDatabaseError()
    {
        Fixture fx;
        buildOffice(fx);
        EndRecorder ended;
        frmMain* w = openMain(fx, QStringLiteral("clerk"));
        // Dropping the table makes the exit's database work fail.
        Db::exec(QStringLiteral("drop table T_Customer"));
        w->exitsystem_Click();
        // The failure gives one critical message, and the program still ends with 0 and hides the
        // window.
        QCOMPARE(fx.msgs().texts().size(), 1);
        QCOMPARE(fx.msgs().requests.first().style, int(Msg::Critical));
        QCOMPARE(ended.code, 0);
        QVERIFY(!w->isVisible());
    }

    void closing()
    {
        // With a notification area, minimising and the close box behave differently, so these
        // checks would not hold.
        if (cSysTray::isAvailable()) QSKIP("this desktop has a notification area");
        Fixture fx;
        buildOffice(fx);
        EndRecorder ended;
        frmMain* w = openMain(fx, QStringLiteral("clerk"));

        // Without a notification area, minimising keeps the window reachable.
        w->showMinimized();
        // A short wait lets the minimise be processed before visibility is checked.
        QTest::qWait(20);
        QVERIFY(w->isVisible());
        w->showNormal();

        // The program's own unload takes the other windows with it.
        QWidget other;
        other.show();
        // Closing the window from code takes other top-level windows with it but does not end the
        // program, so the code stays -1.
        w->close();
        QVERIFY(!other.isVisible());
        QCOMPARE(ended.code, -1);

        // The close box has nothing to hide into: it ends the program.
        w->show();
        QCloseEvent box;
        // Marks the close event as coming from the window system. `close()` above sent a
        // non-spontaneous one, and the window tells the two paths apart.
        QSpontaneKeyEvent::setSpontaneous(&box);
        qApp->notify(w, &box);   // as the window system delivers it
        QCOMPARE(ended.code, 0);
        QVERIFY(box.isAccepted());
    }

    // The notification icon and its menu bring back a hidden window, maximised.
    void trayIcon()
    {
        Fixture fx;
        buildOffice(fx);
        EndRecorder ended;
        frmMain* w = openMain(fx, QStringLiteral("clerk"));
        QCOMPARE(w->tkw->title(), QStringLiteral("TolvarLedgerwise"));
        QCOMPARE(w->tkw->actions(), (QList<QAction*>{w->tkw1, w->exitsystem}));
        QCOMPARE(w->tkw1->text(), QStringLiteral("TolvarLedgerwise"));
        QCOMPARE(w->exitsystem->text(), QStringLiteral("退出"));

        // Left button on a visible window: nothing, not even a change of state.
        emit w->cSysTray1->MouseDown(1, 0);
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMaximized());

        w->hide();
        emit w->cSysTray1->MouseDown(1, 0);
        QVERIFY(w->isVisible());
        // On a hidden window the same click shows it again, maximised.
        QVERIFY(w->isMaximized());

        w->hide();
        w->tkw1->trigger();
        QVERIFY(w->isVisible());

        // Right button: the menu; other buttons nothing.
        emit w->cSysTray1->MouseDown(4, 0);
        QVERIFY(!w->tkw->isVisible());
        emit w->cSysTray1->MouseDown(2, 0);
        // QTRY polls because the menu may appear only after the event loop runs.
        QTRY_VERIFY(w->tkw->isVisible());
        w->tkw->hide();

        // The menu's 退出 runs the same exit as `exitsystem_Click`: the program ends with 0 and the
        // tip changes.
        w->exitsystem->trigger();
        QCOMPARE(ended.code, 0);
        QCOMPARE(w->cSysTray1->TrayTip(), QStringLiteral("系统正在关闭，请稍候。"));
    }

    void signInShowsWindow()
    {
        Fixture fx;
        buildOffice(fx);
        fx.signIn(QStringLiteral("clerk"));
        const QString line = QStringLiteral("当前用户：clerk(clerk)  所在部门：管理员");
        // Shows the window with the given user line, as after a real sign-in.
        frmMain::afterSignIn(line);
        frmMain* w = frmMain::instance();
        QVERIFY(w->isVisible());
        QCOMPARE(w->Label1->text(), line);
        QVERIFY(w->cSysTray1->InTray());
        QCOMPARE(w->cSysTray1->TrayTip(), QStringLiteral("TolvarLedgerwise2011"));
        // Label22 is placed 10 twips after the user line, measured from its laid-out width.
        QCOMPARE(w->twipsGeometry(w->Label22).left(), w->twipsGeometry(w->Label1).width() + 10);
        QVERIFY(w->twipsGeometry(w->Label1).width() > 0);
        QCOMPARE(w->Label22->text(), QString());
        QCOMPARE(w->Label22->toolTip(), QStringLiteral("点击查看"));
        QCOMPARE(w->UserControl11->property("Caption").toString(), QStringLiteral("功能导航"));

        // Clicking Label22 is recorded as an OpenUrl request by the fixture's message recorder.
        QTest::mouseClick(w->Label22, Qt::LeftButton);
        QCOMPARE(fx.msgs().requests.size(), 1);
        QCOMPARE(fx.msgs().requests.first().kind, Msg::Kind::OpenUrl);

        // A window deleted between runs is loaded afresh.
        delete w;
        // After deletion no window is loaded, so the next `instance()` builds a new one.
        QVERIFY(!frmMain::isLoaded());
    }
    void totalsLineWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ownSize");   // shown in the label's own font
        // Only the short text keeps the label's own font on a single line; the longer ones are
        // shrunk, wrapped or both.
        QTest::newRow("one business type") << QStringLiteral("合同总金额:100( 收款合同:100)") << true;
        QTest::newRow("both business types")
            << QStringLiteral("合同总金额:24691357( 收款合同:12345678.5 付款合同:12345678.5)") << false;
        QTest::newRow("largest amounts")
            << QStringLiteral("合同总金额:99999999999999.98( 收款合同:49999999999999.99 付款合同:49999999999999.99)") << false;
    }

    // The contract total line beside the contract list's buttons, in the window's first size.
    void totalsLineWhole()
    {
        QFETCH(QString, text);
        QFETCH(bool, ownSize);
        Fixture fx;
        frmMain* w = openMain(fx, QStringLiteral("Admin"));
        // The window opens at 1100×720 pixels; the room checked below depends on that.
        QCOMPARE(w->size(), QSize(1100, 720));
        openView(w, QStringLiteral("htk"));
        w->Label21->setText(text);
        auto* label = qobject_cast<FitLabel*>(w->Label21);
        QVERIFY(label);
        // The room is measured from the label's left edge to the panel's right edge.
        const int room = w->PicHTToolbar->width() - label->x();
        const FitLabel::Shown shown = label->shown();
        QCOMPARE(shown.font == label->font() && shown.lines.size() == 1, ownSize);
        // Shrinking stops at FloorPoints.
        QVERIFY(shown.font.pointSizeF() >= FitLabel::FloorPoints);
        // Joining the lines with spaces gives back the text. Wrapping happens only at blanks, and
        // no character is dropped.
        QCOMPARE(shown.lines.join(QLatin1Char(' ')), text);   // broken only at its blanks
        const QFontMetricsF fm(shown.font);
        // All lines fit in the label's height at the chosen font.
        QVERIFY(shown.lines.size() * fm.lineSpacing() <= label->height());
        for (const QString& line : shown.lines)
            QVERIFY2(fm.horizontalAdvance(line) <= room, qPrintable(line));
        // Nothing is drawn against the panel's right edge, where a cut text would end.
        const QImage panel = w->PicHTToolbar->grab().toImage();
        // The panel is grabbed once with the label hidden. Comparing the last three pixel columns
        // over the label's rows then shows whether any text was drawn there.
        const QImage bare = [&] { label->hide(); QImage i = w->PicHTToolbar->grab().toImage(); label->show(); return i; }();
        for (int x = panel.width() - 3; x < panel.width(); ++x)
            for (int y = label->y(); y < label->y() + label->height(); ++y)
                QVERIFY2(panel.pixel(x, y) == bare.pixel(x, y), qPrintable(QStringLiteral("text at %1,%2").arg(x).arg(y)));
    }


    // On a screen of 1024×600 every window opens inside it, with the status line, the last
    // tool of the command bar and the preview's page in sight.
    void smallScreen()
    {
        // The check is skipped on PostgreSQL, since the windows do not depend on the backend.
        if (TestEnv::postgres()) QSKIP("the windows are the same on both backends");
        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("screens.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Describes a single 1024×600 screen at 96 dpi and device pixel ratio 1 for the offscreen
        // platform.
        config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 600,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The platform plugin is chosen when the application starts, so the small screen needs a
        // separate worker process started with this environment.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
        const QString said = runSelfAsWorker({QStringLiteral("screen")}, env);
        // A null result means the worker gave no usable output, which fails the test here.
        QVERIFY(!said.isNull());
        QMap<QString, QRect> shown;
        for (const QString& l : said.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = l.split(QLatin1Char(' '));
            QCOMPARE(f.size(), 5);
            shown.insert(f[0], QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()));
        }
        const QRect screen(0, 0, 1024, 600);
        // `take` removes the screen's entry, so only windows and controls remain to be checked.
        QCOMPARE(shown.take(QStringLiteral("screen")), screen);
        // QMap returns keys in sorted order, so the list is alphabetical. It confirms that every
        // window and control printed exactly one line.
        QCOMPARE(shown.keys(), (QStringList{"frmCustomer", "frmMain", "frmMain.Label2", "frmMain.Tool11", "frmMain.VS1", "frmPact",
                                            "frmPurViewStep", "frmSelectCustomer", "frmSendLog", "frmSendMail",
                                            "frmVSPrintReport", "frmVSPrintReport.vp", "frmYwTx", "placed", "tall"}));
        // Each rectangle must be non-empty and lie inside the 1024×600 screen. The message names
        // the window and its geometry.
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            QVERIFY2(!it->isEmpty() && screen.contains(*it),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4×%5").arg(it.key()).arg(it->x()).arg(it->y()).arg(it->width()).arg(it->height())));
        // The preview's page keeps the room a page needs.
        QVERIFY(shown.value(QStringLiteral("frmVSPrintReport.vp")).height() >= 400);
    }
};

// runWorker is paired with the tests here; its "screen" mode matches the argument smallScreen
// passes to `runSelfAsWorker`.
TKW_TEST_MAIN_WITH_WORKER(TestMainWindow, runWorker)
#include "test_mainwindow.moc"
