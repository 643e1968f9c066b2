/*
 * Builds and runs the main window: a function tree on the left, and on the right either a grid
 * under one of ten button panels or an icon page, with a status strip along the bottom. Each
 * child's geometry is kept in twips in m_geo and converted to pixels by applyGeometry, so
 * SizeControls can redo the design's arithmetic after each resize or splitter drop. A tree click
 * looks up a MainView by the node's key, raises its panel and grid or the icon list, and runs the
 * view's loader. The close box hides the window to the notification area; only exitsystem_Click
 * marks customers, removes the tray icon and ends the program.
 */
#include "frmMain.h"
#include "FitLabel.h"

#include "Colours.h"
#include "ControlHost.h"
#include "Db.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PagingState.h"
#include "ProgramImages.h"
#include "RunCommand.h"
#include "Pub_Common.h"
#include "Session.h"
#include "Twips.h"
#include "ViewLoaders.h"
#include "WebNotice.h"
#include "cSysTray.h"
#include "frmMainViews.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// W and H are the window's outer size as the design counts it: the client area plus the
// frame of the window it was drawn for (borders across, title bar and borders down). The
// offsets of the layout (W - 300, H - 450, ...) take that frame off again, so the bottom
// strip sits on the lower edge whatever frame the desktop draws, or none.
constexpr int FrameWidthTwips = 120;
constexpr int FrameHeightTwips = 450;
// resizeEvent never lets the outer width fall below this many twips.
constexpr int MinWidthTwips = 3000;

// Stored design (twips).
constexpr int PaneTop = 1350;
constexpr int NavigationWidth = 2690;       // the grip at 2640
constexpr int GripWidth = 150;
constexpr int ContentOffset = 460;          // content starts just inside the title bar
constexpr int PanelHeight = 480;            // every button panel
// A 330 twip button 75 twips down a 480 twip panel leaves 75 twips below it. Buttons start 90
// twips from the panel's left edge with 60 twips between them.
constexpr int ButtonTop = 75, ButtonHeight = 330, ButtonGap = 60, FirstButton = 90;
constexpr int StripHeight = 480;            // Image2
constexpr int LabelHeight = 255;
constexpr int StatusWidth = 4500;           // Label2
constexpr int LinkWidth = 1500;             // Label22
// This is only the starting pixel size; the constructor's SizeControls lays the children out for
// it.
constexpr int DesignWidthPx = 1100, DesignHeightPx = 720;

const QColor DragBarColour(128, 128, 128);
// Both captioned panels are made from this class through ControlHost.
const QString PanelClassId = QStringLiteral("Trimbox.UserControl1");

// The QPointer turns null once the window is deleted, which isLoaded and instance rely on.
QPointer<frmMain>& mainWindow()
{
    static QPointer<frmMain> w;
    return w;
}

// Plain QWidgets and QFrames paint their Window colour only when auto-fill is on.
void paintBackground(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The property bags of the two captioned panels in the window's design.
QVariantMap panelDesign(const QString& name)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(10.5);
    font.setBold(true);
    // Any name other than the navigation panel's gets the second caption. The font and caption
    // reach the panel through readProperties.
    const QString caption = name == QLatin1String("UserControl11") ? QStringLiteral("功能导航")
                                                                     : QStringLiteral("Vosk控制台");
    return {{QStringLiteral("Font"), font}, {QStringLiteral("Caption"), caption}};
}

// Keys live in UserRole of column 0. A null node yields an empty key, which matches no view.
QString nodeKey(const QTreeWidgetItem* node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString();
}

// Each index is fetched from ProgramImages once and then served from the static cache for the life
// of the program.
QIcon treeImage(int index)
{
    static QHash<int, QIcon> cache;
    if (!cache.contains(index)) cache.insert(index, ProgramImages::treeImage(index));
    return cache.value(index);
}

QIcon pageImage(int index)
{
    static QHash<int, QIcon> cache;
    if (!cache.contains(index)) cache.insert(index, ProgramImages::pageImage(index));
    return cache.value(index);
}

QPixmap stripFace()
{
    // The pixmap is only 4 pixels wide; Image2 scales it across the whole window, so only its
    // vertical gradient and top line show.
    QPixmap pm(4, StripHeight / TwipsPerPixel);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(226, 238, 252));
    g.setColorAt(1, Colours::Panel);
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(110, 150, 210));
    p.drawLine(0, 0, pm.width(), 0);
    return pm;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction

frmMain::frmMain()
{
    // Set first: a loader run by the load below may reach the window through instance().
    mainWindow() = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(ProgramImages::programIcon());
    paintBackground(this, Colours::Window);
    // Children are placed at design twips first; the SizeControls call at the end of the
    // constructor fits them to this size.
    resize(DesignWidthPx, DesignHeightPx);

    // The grip lies under the panes, so only the gap between them takes the mouse.
    imgSplitter = new QLabel(this);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    imgSplitter->setCursor(Qt::SizeHorCursor);
    imgSplitter->installEventFilter(this);
    // The grip spans 2640 to 2790 twips, between the navigation pane, which ends at 2740, and the
    // content pane, which starts at 2810.
    place(imgSplitter, QRect(NavigationWidth - 50, PaneTop, GripWidth, 3000));

    // The panels are created before the tree, grid and list, so those later siblings stack above
    // them.
    UserControl11 = createPanel(QStringLiteral("UserControl11"));
    UserControl12 = createPanel(QStringLiteral("UserControl12"));
    place(UserControl11, QRect(50, PaneTop, NavigationWidth, 3000));
    place(UserControl12, QRect(NavigationWidth + 120, PaneTop, 6000, 3000));

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->installEventFilter(this);
    // Clicks run through RunCommand instead of calling the handler directly.
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { RunCommand(this, [this, item] { TreeView1_NodeClick(item); }); });

    VS1 = new ListGrid(this);
    VS1->setObjectName(QStringLiteral("VS1"));
    // Several rows can be selected: the customer list hands its selected customers to the mail window.
    VS1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setGridSize(QSize(104, 76));
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWordWrap(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse events of an item view arrive at its viewport, so double-clicks are filtered there.
    ListView1->viewport()->installEventFilter(this);

    createButtonPanels();
    createBottomStrip();

    // The drag bar is made after the panes so it stacks above them. It stays hidden until the grip
    // is pressed.
    picSplitter = new QWidget(this);
    picSplitter->setObjectName(QStringLiteral("picSplitter"));
    paintBackground(picSplitter, DragBarColour);
    place(picSplitter, QRect(NavigationWidth - 50, PaneTop, GripWidth / 2, 3000));
    picSplitter->hide();

    createTrayIcon();

    buildCommandBar();
    // The panes stand at their designed top, right under the bar: the bar keeps to that height.
    ActiveBar31->setFixedHeight(PaneTop / TwipsPerPixel);
    connectCommands();

    // splitPosition turns the grip's left edge back into the split, 2690 twips at start, which
    // SizeControls may clamp.
    double x = splitPosition();
    SizeControls(x);
    // Form_Load comes last, once every widget exists and is laid out, because it opens the root
    // view.
    Form_Load();
}

QWidget* frmMain::createPanel(const QString& name)
{
    QString error;
    QWidget* panel = ControlHost::create(PanelClassId, this, &error);
    // Only the first failure shows the message and calls EndProgram(1); later failures stay
    // silent.
    if (!panel) {
        if (!m_controlsMissing) {
            m_controlsMissing = true;
            Msg::box(QStringLiteral("无法加载控件 %1，程序不能继续运行。\n%2").arg(PanelClassId, error), Msg::Critical);
            EndProgram(1);
        }
        // Keeps the window whole until the program has ended.
        panel = new QWidget(this);
    }
    panel->setObjectName(name);
    // readProperties exists only on the real control, so a placeholder panel is never sent it.
    if (!m_controlsMissing)
        QMetaObject::invokeMethod(panel, "readProperties", Q_ARG(QVariantMap, panelDesign(name)));
    return panel;
}

QFrame* frmMain::createButtonPanel(const QString& name, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    paintBackground(f, Colours::Panel);
    return f;
}

QPushButton* frmMain::addButton(QWidget* panel, const QString& name, const QString& caption, int& left)
{
    auto* b = new QPushButton(caption, panel);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::TabFocus);
    // A button is at least 900 twips wide, and otherwise as wide as its caption plus 24 pixels,
    // converted to twips.
    const int width = qMax(900, (b->fontMetrics().horizontalAdvance(caption) + 24) * TwipsPerPixel);
    place(b, QRect(left, ButtonTop, width, ButtonHeight));
    // left moves past the button and the 60 twip gap, ready for the next button or a label.
    left += width + ButtonGap;
    // Buttons are registered by name for button(); a repeated name replaces the earlier entry.
    m_buttons.insert(name, b);
    return b;
}

// Captions are taken by position, so at most three button names may be passed. The strip's buttons
// start at 0, and the strip is 120 twips past left and exactly as wide as its buttons plus the
// trailing gap.
QFrame* frmMain::addPager(QWidget* panel, const QString& name, const QStringList& buttons, int& left)
{
    static const QStringList captions = {QStringLiteral("上一页"), QStringLiteral("下一页"), QStringLiteral("跳转")};
    QFrame* strip = createButtonPanel(name, panel);
    int inner = 0;
    for (int i = 0; i < buttons.size(); ++i) addButton(strip, buttons.at(i), captions.at(i), inner);
    place(strip, QRect(left + 120, 0, inner, PanelHeight));
    left += 120 + inner;
    return strip;
}

QLabel* frmMain::addLabel(QWidget* parent, const QString& name, const QRect& twips, QLabel* label)
{
    // A prepared label, such as the FitLabel for the contract total, gets the same setup as a new
    // one.
    QLabel* l = label ? label : new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(l, twips);
    return l;
}

void frmMain::createButtonPanels()
{
    struct Button { const char* name; const char* caption; };
    // Each panel restarts its buttons at FirstButton. left is left past the last button, and the
    // labels and pagers placed after it rely on that. The 6000 twip width is only provisional;
    // SizeControls sets the real one.
    auto panel = [this](QFrame*& member, const char* name, std::initializer_list<Button> buttons, int& left) {
        member = createButtonPanel(QString::fromLatin1(name), this);
        left = FirstButton;
        for (const Button& b : buttons) addButton(member, QString::fromLatin1(b.name), QString::fromUtf8(b.caption), left);
        place(member, QRect(0, 0, 6000, PanelHeight));
    };
    // This is the vertical offset that centres a label in a panel: (480 − 255) / 2 = 112 twips,
    // using integer division.
    const int labelTop = (PanelHeight - LabelHeight) / 2;
    int left = 0;

    panel(PicToolbar, "PicToolbar",
          {{"CurtButton1", "新增用户"}, {"CurtButton2", "修改用户"}, {"CurtButton3", "删除用户"},
           {"CurtButton4", "设置用户权限"}, {"CurtButton5", "导出Excel"}, {"CurtButton34", "业务指派"},
           {"CurtButton35", "冻结/解冻"}}, left);

    panel(PicPar, "PicPar",
          {{"CurtButton6", "新增"}, {"CurtButton7", "修改"}, {"CurtButton8", "删除"}, {"CurtButton9", "导出Excel"}}, left);
    Label3 = addLabel(PicPar, QStringLiteral("Label3"), QRect(left + 120, labelTop, 900, LabelHeight));
    Label3->setText(QStringLiteral("SaveID"));
    Label3->hide();
    Label4 = addLabel(PicPar, QStringLiteral("Label4"), QRect(left + 1140, labelTop, 1500, LabelHeight));
    Label4->hide();

    panel(PicSysToolBar, "PicSysToolBar",
          {{"CurtButton11", "新增功能"}, {"CurtButton12", "修改功能"}, {"CurtButton13", "删除功能"},
           {"CurtButton14", "导出Excel"}}, left);

    panel(PicSysHt, "PicSysHt",
          {{"CurtButton16", "新增合同类别"}, {"CurtButton17", "修改合同类别"}, {"CurtButton18", "删除合同类别"},
           {"CurtButton19", "导出Excel"}}, left);

    panel(PicDeptToolbar, "PicDeptToolbar",
          {{"CurtButton21", "新增部门"}, {"CurtButton22", "修改部门"}, {"CurtButton23", "删除部门"},
           {"CurtButton24", "导出Excel"}}, left);

    panel(PicCusToolbar, "PicCusToolbar",
          {{"CurtButton10", "新增客户"}, {"CurtButton15", "修改客户"}, {"CurtButton20", "删除客户"},
           {"CurtButton25", "导出Excel"}, {"CurtButton26", "查找客户"}, {"CurtButton27", "导入客户"},
           {"CurtButton33", "群发邮件"}}, left);
    PicPageList = addPager(PicCusToolbar, QStringLiteral("PicPageList"),
                           {QStringLiteral("CurtButton45"), QStringLiteral("CurtButton47"), QStringLiteral("CurtButton49")}, left);

    panel(PicHTToolbar, "PicHTToolbar",
          {{"CurtButton28", "新增合同"}, {"CurtButton29", "设置合同属性"}, {"CurtButton30", "删除合同"},
           {"CurtButton31", "导出Excel"}, {"CurtButton32", "查找合同"}}, left);
    Pichtpagelist = addPager(PicHTToolbar, QStringLiteral("Pichtpagelist"),
                             {QStringLiteral("CurtButton44"), QStringLiteral("CurtButton48"), QStringLiteral("CurtButton50")}, left);
    // The contract total line; its width follows the window's. Beside the buttons of a narrow
    // window it is drawn smaller, or on two lines in the panel's height, rather than cut.
    Label21 = addLabel(PicHTToolbar, QStringLiteral("Label21"), QRect(left + 180, 0, 12000, PanelHeight),
                       new FitLabel(PicHTToolbar));

    panel(PicCusJl, "PicCusJl",
          {{"CurtButton36", "新增交流信息"}, {"CurtButton37", "修改交流信息"}, {"CurtButton38", "删除交流信息"},
           {"CurtButton39", "导出Excel"}, {"CurtButton40", "查找交流信息"}}, left);
    PicPagelistJL = addPager(PicCusJl, QStringLiteral("PicPagelistJL"),
                             {QStringLiteral("CurtButton51"), QStringLiteral("CurtButton52"), QStringLiteral("CurtButton53")}, left);

    panel(PicHtFx, "PicHtFx", {{"CurtButton41", "查找"}, {"CurtButton46", "导出Excel"}}, left);
    Label17 = addLabel(PicHtFx, QStringLiteral("Label17"), QRect(left + 180, labelTop, 9000, LabelHeight));

    panel(picHtMoneyTotal, "picHtMoneyTotal", {{"CurtButton42", "查找"}, {"CurtButton43", "导出Excel"}}, left);
    Label20 = addLabel(picHtMoneyTotal, QStringLiteral("Label20"), QRect(left + 180, labelTop, 6000, LabelHeight));
}

void frmMain::createBottomStrip()
{
    // Image2, Label1, Label2 and Label22 start at design height 9000; SizeControls moves them to
    // the bottom edge.
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setScaledContents(true);
    Image2->setPixmap(stripFace());
    place(Image2, QRect(0, 9000, 15000, StripHeight));

    Label1 = addLabel(this, QStringLiteral("Label1"), QRect(0, 9120, 3000, LabelHeight));
    Label1->setContentsMargins(8, 0, 0, 0);

    // Label2 is right-aligned, and SizeControls positions it from the right edge.
    Label2 = addLabel(this, QStringLiteral("Label2"), QRect(10000, 9120, StatusWidth, LabelHeight));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Label22 starts 10 twips after Label1, whose width SizeControls later sets to its text.
    Label22 = addLabel(this, QStringLiteral("Label22"), QRect(3010, 9120, LinkWidth, LabelHeight));
    QFont link(QStringLiteral("宋体"));
    link.setPointSize(9);
    link.setBold(true);
    link.setUnderline(true);
    Label22->setFont(link);
    QPalette pal = Label22->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    Label22->setPalette(pal);
    Label22->setToolTip(QStringLiteral("点击查看"));
    // The filter opens the home page on a left release over this label.
    Label22->installEventFilter(this);
}

void frmMain::createTrayIcon()
{
    cSysTray1 = new cSysTray(this);
    cSysTray1->setObjectName(QStringLiteral("cSysTray1"));
    cSysTray1->setTrayTip(QStringLiteral("TolvarLedgerwise2011"));
    cSysTray1->setTrayIcon(ProgramImages::programIcon());
    // Only MouseDown is handled: button 1 restores the window and button 2 opens the menu below.
    connect(cSysTray1, &cSysTray::MouseDown, this, [this](int button, int id) { cSysTray1_MouseDown(button, id); });

    tkw = new QMenu(QStringLiteral("TolvarLedgerwise"), this);
    tkw->setObjectName(QStringLiteral("tkw"));
    tkw1 = tkw->addAction(QStringLiteral("TolvarLedgerwise"));
    tkw1->setObjectName(QStringLiteral("tkw1"));
    exitsystem = tkw->addAction(QStringLiteral("退出"));
    exitsystem->setObjectName(QStringLiteral("exitsystem"));
    // The menu's entries restore the window or end the program.
    connect(tkw1, &QAction::triggered, this, Guarded(this, [this] { tkw1_Click(); }));
    connect(exitsystem, &QAction::triggered, this, Guarded(this, [this] { exitsystem_Click(); }));
}

QList<QFrame*> frmMain::buttonPanels() const
{
    // SizeControls lays out every panel in this list identically. It takes the common height from
    // the first one.
    return {PicToolbar, PicPar, PicSysToolBar, PicSysHt, PicDeptToolbar,
            PicCusToolbar, PicHTToolbar, PicCusJl, PicHtFx, picHtMoneyTotal};
}

// ---------------------------------------------------------------------------------------
// Instance

frmMain* frmMain::instance()
{
    // The constructor stores itself in mainWindow before Form_Load, so instance() calls made
    // during loading return the same window instead of building another.
    if (!mainWindow()) new frmMain;   // the constructor registers itself
    return mainWindow();
}

bool frmMain::isLoaded() { return !mainWindow().isNull(); }

void frmMain::afterSignIn(const QString& loginLine)
{
    frmMain* w = instance();
    // After a control failed to load, the window is never shown.
    if (w->m_controlsMissing) return;   // the program is ending
    // The login line is set before SizeControls so that fitLabelWidth measures the new text. The
    // tray icon appears only after the window is shown.
    w->Label1->setText(loginLine);
    double x = w->splitPosition();
    w->SizeControls(x);   // the link area follows the login line
    w->show();
    w->cSysTray1->setInTray(true);
}

QPushButton* frmMain::button(const QString& name) const { return m_buttons.value(name); }
QAction* frmMain::tool(const QString& name) const { return m_tools.value(name); }

// ---------------------------------------------------------------------------------------
// Load and tree

QTreeWidgetItem* frmMain::addNode(QTreeWidgetItem* parent, const QString& key, const QString& caption, int image)
{
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
    node->setText(0, caption);
    node->setData(0, Qt::UserRole, key);
    node->setIcon(0, treeImage(image));
    return node;
}

// Builds the tree anew each time: fixed nodes, one node per granted contract kind, and the
// administration subtree only for managers. It then opens the root view.
void frmMain::Form_Load()
{
    // The backgrounds are painted as the controls are made; the old grid's display setting
    // 111 has no counterpart in this grid.
    TreeView1->clear();
    QTreeWidgetItem* root = addNode(nullptr, QStringLiteral("RootKey"), QStringLiteral("控制台"), 10);
    QTreeWidgetItem* wlkh = addNode(root, QStringLiteral("wlkh"), QStringLiteral("所有往来客户信息"), 9);
    addNode(wlkh, QStringLiteral("khjl"), QStringLiteral("客户交流信息"), 3);
    QTreeWidgetItem* htk = addNode(root, QStringLiteral("htk"), QStringLiteral("所有合同信息"), 3);

    // The kinds granted to any visible account, each once; accounts compare without regard
    // to case, as in the contract library's own condition.
    const SqlFilter granted = VisibleUsersFilter(QStringLiteral("User_ZH"));
    QSqlQuery kinds = Db::exec(QStringLiteral("select ID, PactKind_Name from T_PactKind where ID in "
                                              "(select PactKind_ID from T_PactKindUser where %1) order by ID")
                                   .arg(granted.clause),
                               granted.values);
    while (kinds.next())
        addNode(htk, QLatin1Char('$') + kinds.value(0).toString(), kinds.value(1).toString(), 1);
    // The contract library is expanded whether or not any kinds were found.
    htk->setExpanded(true);

    QTreeWidgetItem* htfx = addNode(root, QStringLiteral("htfx"), QStringLiteral("合同汇总分析"), 3);
    QTreeWidgetItem* allSC = addNode(htfx, QStringLiteral("allSC"), QStringLiteral("所有合同"), 3);
    addNode(allSC, QStringLiteral("allHTjsjh"), QStringLiteral("结算计划"), 5);
    addNode(allSC, QStringLiteral("allHTjsmx"), QStringLiteral("结算明细"), 5);
    addNode(allSC, QStringLiteral("allHTbgnr"), QStringLiteral("变更内容"), 5);
    addNode(allSC, QStringLiteral("allHTzxqk"), QStringLiteral("执行情况"), 5);
    QTreeWidgetItem* httj = addNode(htfx, QStringLiteral("httj"), QStringLiteral("合同金额统计"), 3);
    addNode(httj, QStringLiteral("Rytj"), QStringLiteral("按用户统计"), 5);

    if (IsManager) {
        QTreeWidgetItem* xtgl = addNode(root, QStringLiteral("xtgl"), QStringLiteral("系统管理"), 3);
        addNode(xtgl, QStringLiteral("htlb"), QStringLiteral("合同类别"), 3);
        QTreeWidgetItem* zzjg = addNode(xtgl, QStringLiteral("zzjg"), QStringLiteral("组织结构"), 3);
        addNode(zzjg, QStringLiteral("bmgl"), QStringLiteral("部门管理"), 3);
        addNode(zzjg, QStringLiteral("xtzh"), QStringLiteral("用户管理"), 4);
        QTreeWidgetItem* cssz = addNode(xtgl, QStringLiteral("cssz"), QStringLiteral("参数设置"), 3);
        for (const MainView& v : mainViews())
            if (v.group && qstrcmp(v.key, "ywlx") != 0)   // the business types have a view but no node
                addNode(cssz, QString::fromLatin1(v.key), QString::fromUtf8(v.title).section(QChar(0xFF1A), 1), 5);
        addNode(xtgl, QStringLiteral("gnqx"), QStringLiteral("功能权限"), 3);
        root->setExpanded(true);
    }

    // setCurrentItem does not emit itemClicked, so the root view is opened by calling the handler
    // directly.
    TreeView1->setCurrentItem(root);
    root->setExpanded(true);
    TreeView1_NodeClick(root);
    setWindowTitle(WindowTitle);
}

QString frmMain::selectedKey() const
{
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    // If nothing is selected, the current item is used; if neither exists, the key is empty.
    return nodeKey(selected.isEmpty() ? TreeView1->currentItem() : selected.first());
}

QTreeWidgetItem* frmMain::nodeByKey(const QString& key) const
{
    // The search is depth-first and returns the first node with the key, or nullptr.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if (nodeKey(*it) == key) return *it;
    return nullptr;
}

QStringList frmMain::nodeKeys() const
{
    QStringList keys;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) keys << nodeKey(*it);
    return keys;
}

// ---------------------------------------------------------------------------------------
// View switch

QString frmMain::listTitle() const { return UserControl12->property("Caption").toString(); }
// The list pane's title is its captioned panel's Caption property.
void frmMain::setListTitle(const QString& title) { UserControl12->setProperty("Caption", title); }

void frmMain::bringToFront(std::initializer_list<QWidget*> controls)
{
    // Each raise puts its widget on top, so the last one listed ends up frontmost.
    for (QWidget* w : controls) w->raise();
}

// The empty grid has one fixed header row with an ID column and a row-number column.
void frmMain::showEmptyGrid()
{
    VS1->clear();
    VS1->setCols(2);
    VS1->setRows(1);
    VS1->setFixedRows(1);
    VS1->setTextMatrix(0, 0, QStringLiteral("ID"));
    VS1->setTextMatrix(0, 1, QStringLiteral("序号"));
    VS1->setRowHeightTwips(280);
    VS1->setColWidth(1, 600);
}

// Two fixed header rows. Columns 1 and 2 span both rows; columns 3 to 5 and 6 to 8 sit under one
// group heading each, spanning three columns. Column 0 has no heading.
void frmMain::prepareTotalsHeader()
{
    VS1->clear();
    VS1->setCols(9);
    VS1->setRows(2);
    VS1->setFixedRows(2);
    const QStringList first = {QString(), QStringLiteral("序号"), QStringLiteral("姓名"),
                               QStringLiteral("收款业务"), QStringLiteral("收款业务"), QStringLiteral("收款业务"),
                               QStringLiteral("付款业务"), QStringLiteral("付款业务"), QStringLiteral("付款业务")};
    const QStringList second = {QString(), QStringLiteral("序号"), QStringLiteral("姓名"),
                                QStringLiteral("计划结算金额"), QStringLiteral("实际结算金额"), QStringLiteral("应收余额"),
                                QStringLiteral("计划结算金额"), QStringLiteral("实际结算金额"), QStringLiteral("应付余额")};
    for (int c = 1; c < 9; ++c) {
        VS1->setTextMatrix(0, c, first.at(c));
        VS1->setTextMatrix(1, c, second.at(c));
        VS1->setCellAlignment(0, c, Qt::AlignCenter);
        VS1->setCellAlignment(1, c, Qt::AlignCenter);
    }
    VS1->setCellSpan(0, 1, 2, 1);
    VS1->setCellSpan(0, 2, 2, 1);
    VS1->setCellSpan(0, 3, 1, 3);
    VS1->setCellSpan(0, 6, 1, 3);
    VS1->setRowHeightTwips(280);
    for (int c = 2; c < 9; ++c) VS1->setColWidth(c, 1500);
}

void frmMain::TreeView1_NodeClick(QTreeWidgetItem* node)
{
    // A null node or a key with no view changes nothing.
    if (!node) return;
    const MainView* view = mainView(nodeKey(node));
    if (!view) return;
    if (view->panel) {
        setListTitle(QString::fromUtf8(view->title));
        // The view's button panel is looked up by object name and raised, then the grid above it.
        bringToFront({findChild<QWidget*>(QString::fromLatin1(view->panel)), VS1});
    } else {
        setListTitle(QString::fromUtf8(view->title));
        bringToFront({ListView1});
    }
    // Each list keeps the column widths the user gives it.
    VS1->setWidthKey(QStringLiteral("frmMain/") + QString::fromLatin1(view->key));
    // The loader runs after the width key is set, so the columns it builds take the saved widths
    // for this view.
    view->load(*this, *view);
}

// ---------------------------------------------------------------------------------------
// Icon pages

void frmMain::showIcons(const QList<IconItem>& items)
{
    ListView1->clear();
    for (const IconItem& i : items) {
        auto* item = new QListWidgetItem(pageImage(i.image), QString::fromUtf8(i.text), ListView1);
        // Each icon carries its tree key, which ListView1_DblClick looks up.
        item->setData(Qt::UserRole, QString::fromLatin1(i.key));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    // The status text is cleared because icon pages have no row counts.
    Label2->setText(QString());
}

void frmMain::ShowRootIcons()
{
    QList<IconItem> items = {{"htk", "所有合同信息", 1}, {"htfx", "合同汇总分析", 1}, {"wlkh", "往来客户", 1}};
    // The administration icon appears only for managers, matching the tree.
    if (IsManager) items.append({"xtgl", "系统管理", 1});
    showIcons(items);
}

void frmMain::ShowSysAdminIcons()
{
    showIcons({{"htlb", "合同类别", 1}, {"zzjg", "组织结构", 1}, {"cssz", "参数设置", 1}});
}

void frmMain::ShowOrgIcons()
{
    showIcons({{"bmgl", "部门管理", 1}, {"xtzh", "用户管理", 2}});
}

void frmMain::ShowPactAnalysisIcons()
{
    showIcons({{"allSC", "所有合同", 1}, {"httj", "合同金额统计", 1}});
}

void frmMain::ShowAnalysisIcons()
{
    showIcons({{"allHTjsjh", "结算计划", 5}, {"allHTjsmx", "结算明细", 5}, {"allHTbgnr", "变更内容", 5}, {"allHTzxqk", "执行情况", 5}});
}

void frmMain::ShowMoneyStatIcons()
{
    showIcons({{"Rytj", "按用户统计", 5}});
}

// An icon whose key has no tree node makes a double-click do nothing.
void frmMain::ShowDictionaryIcons()
{
    showIcons({{"khlx", "客户类型", 5}, {"fkfs", "付款方式", 5}, {"hblx", "货币类型", 5}, {"shbz", "审核标志", 5},
               {"htzt", "合同状态", 5}, {"bglx", "变更类型", 5}, {"jsfs", "结算方式", 5}, {"jsxz", "结算性质", 5}});
}

void frmMain::ListView1_DblClick()
{
    // Only the first selected icon counts.
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) return;
    // Runs the switch even when the node is selected already.
    if (QTreeWidgetItem* node = nodeByKey(selected.first()->data(Qt::UserRole).toString())) {
        TreeView1->setCurrentItem(node);
        TreeView1_NodeClick(node);
    }
}

// ---------------------------------------------------------------------------------------
// Layout (twips)

int frmMain::widthTwips() const { return width() * TwipsPerPixel + FrameWidthTwips; }
int frmMain::heightTwips() const { return height() * TwipsPerPixel + FrameHeightTwips; }

QRect frmMain::twipsGeometry(const QWidget* w) const
{
    // Widgets that were placed return their stored twips exactly. Any others are converted from
    // their pixel geometry.
    const auto it = m_geo.constFind(w);
    if (it != m_geo.constEnd()) return *it;
    const QRect g = w->geometry();
    return QRect(g.x() * TwipsPerPixel, g.y() * TwipsPerPixel, g.width() * TwipsPerPixel, g.height() * TwipsPerPixel);
}

void frmMain::place(QWidget* w, const QRect& twips)
{
    // The twips rectangle is the record; pixels are always derived from it and never read back.
    m_geo.insert(w, twips);
    applyGeometry(w);
}

void frmMain::applyGeometry(QWidget* w)
{
    // A widget with no stored rectangle gets an empty one here.
    const QRect t = m_geo.value(w);
    const QRect p = twipsToPixels(t);
    // The captioned panels keep their size in twips themselves.
    if ((w == UserControl11 || w == UserControl12) && !m_controlsMissing) {
        w->move(p.topLeft());
        QMetaObject::invokeMethod(w, "setTwipsSize", Q_ARG(int, t.width()), Q_ARG(int, t.height()));
        return;
    }
    w->setGeometry(p);
}

// These write into m_geo, inserting an empty rectangle first for a widget that was never placed.
void frmMain::setLeft(QWidget* w, int twips) { m_geo[w].moveLeft(twips); applyGeometry(w); }
void frmMain::setTop(QWidget* w, int twips) { m_geo[w].moveTop(twips); applyGeometry(w); }

// A negative width is refused and the stored geometry stays as it was.
bool frmMain::setWidth(QWidget* w, int twips)
{
    if (twips < 0) return false;
    m_geo[w].setWidth(twips);
    applyGeometry(w);
    return true;
}

bool frmMain::setHeight(QWidget* w, int twips)
{
    if (twips < 0) return false;
    m_geo[w].setHeight(twips);
    applyGeometry(w);
    return true;
}

int frmMain::commandBarHeightTwips() const
{
    if (!ActiveBar31) return 0;
    // Before the window is first shown the bar has not been laid out yet: its height is the
    // one it will get, its hint within its limits.
    const int px = ActiveBar31->isVisible()
                       ? ActiveBar31->height()
                       : qBound(ActiveBar31->minimumHeight(), ActiveBar31->sizeHint().height(), ActiveBar31->maximumHeight());
    // The bar's pixel height is returned in twips for the pane height in SizeControls.
    return px * TwipsPerPixel;
}

void frmMain::fitLabelWidth(QLabel* label)
{
    // The login line sizes itself to its text, so the link area can follow it.
    const int px = label->contentsMargins().left() + label->fontMetrics().horizontalAdvance(label->text()) + 2;
    // Width is left margin plus text advance plus 2 pixels, so Label22 can start right after the
    // text.
    setWidth(label, px * TwipsPerPixel);
}

// This reverses SizeControls, which puts the grip 50 twips left of the split.
int frmMain::splitPosition() const { return twipsGeometry(imgSplitter).left() + 50; }

void frmMain::SizeControls(double& x)
{
    // Each statement stands alone: a size below zero is skipped and the rest still runs.
    const int W = widthTwips(), H = heightTwips();
    // x is clamped into [1500, W − 1500] and handed back through the reference. With W = 12000, x
    // = 500 becomes 1500 and x = 11000 becomes 10500. If W were under 3000, the upper clamp would
    // win.
    if (x < 1500) x = 1500;
    if (x > W - 1500) x = W - 1500;
    const int split = qRound(x);
    auto g = [this](const QWidget* w) { return twipsGeometry(w); };

    setLeft(UserControl11, 50);
    setWidth(UserControl11, split);

    setLeft(imgSplitter, split - 50);

    setLeft(UserControl12, split + 120);
    // The content pane takes what is left. With W = 16500 and a split of 2690, it is 16500 − 2990
    // = 13510 twips wide.
    setWidth(UserControl12, W - (g(UserControl11).width() + 300));

    // The strip's bottom edge sits 450 twips above H, the frame height taken back off.
    setTop(Image2, H - g(Image2).height() - 450);
    setWidth(Image2, W);

    fitLabelWidth(Label1);
    setTop(Label1, g(Image2).top() + 120);
    setTop(Label2, g(Label1).top());
    // Label2's right edge stays 500 twips inside the window's outer width.
    setLeft(Label2, W - g(Label2).width() - 500);
    setTop(Label22, g(Label1).top());
    setLeft(Label22, g(Label1).width() + 10);

    // The panes fill the height between the command bar and the strip.
    setHeight(UserControl11, H - g(Image2).height() - commandBarHeightTwips() - 450);
    setHeight(UserControl12, g(UserControl11).height());
    // The grip is 5 twips taller than the panes.
    setHeight(imgSplitter, g(UserControl11).height() + 5);

    const QRect nav = g(UserControl11);
    setLeft(TreeView1, nav.left() + 13);
    setTop(TreeView1, nav.top() + ContentOffset);
    setWidth(TreeView1, nav.width() - 30);
    // The tree sits inside the navigation panel: 13 twips from its left, below its caption and 500
    // twips shorter.
    setHeight(TreeView1, nav.height() - 500);

    const QRect pane = g(UserControl12);
    for (QFrame* f : buttonPanels()) {
        setTop(f, pane.top() + ContentOffset);
        setLeft(f, pane.left() + 14);
        setWidth(f, pane.width() - 30);
    }

    // All button panels share this height, 480 twips by design.
    const int panelHeight = g(PicToolbar).height();
    setLeft(VS1, pane.left() + 14);
    setTop(VS1, pane.top() + ContentOffset + panelHeight);
    setWidth(VS1, pane.width() - 30);
    // The grid starts right under the button panel and ends 500 twips above the pane's bottom.
    setHeight(VS1, pane.height() - 500 - panelHeight);

    setLeft(ListView1, g(VS1).left());
    setTop(ListView1, pane.top() + ContentOffset);
    setWidth(ListView1, g(VS1).width());
    // The icon list also covers the button panel's area, since icon pages have no buttons.
    setHeight(ListView1, pane.height() - 500);

    // The total line's FitLabel is as wide as the window and shrinks or wraps its text to fit.
    setWidth(Label21, W);
}

void frmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (widthTwips() < MinWidthTwips)
        resize((MinWidthTwips - FrameWidthTwips) / TwipsPerPixel, height());
    // Layout is skipped while the window is minimised.
    if (!(windowState() & Qt::WindowMinimized)) {
        // Resizing never moves the split.
        double x = splitPosition();
        SizeControls(x);
    }
}

void frmMain::imgSplitter_MouseDown()
{
    // The drag bar covers the grip at half its width and 20 twips shorter. It is raised so the
    // panes don't hide it.
    const QRect grip = twipsGeometry(imgSplitter);
    setLeft(picSplitter, grip.left());
    setTop(picSplitter, grip.top());
    setWidth(picSplitter, grip.width() / 2);
    setHeight(picSplitter, grip.height() - 20);
    picSplitter->show();
    m_splitterMoving = true;
    picSplitter->raise();
}

void frmMain::imgSplitter_MouseMove(int xTwips)
{
    if (!m_splitterMoving) return;
    const int W = widthTwips();
    // xTwips is the mouse position relative to the grip. The bar is held between 500 and W − 500
    // twips.
    const int p = twipsGeometry(imgSplitter).left() + xTwips;
    setLeft(picSplitter, p < 500 ? 500 : p > W - 500 ? W - 500 : p);
}

void frmMain::imgSplitter_MouseUp()
{
    // The bar's left edge becomes the new split, and SizeControls clamps it further. With W =
    // 12000, a bar at 11500 gives a split of 10500.
    double x = twipsGeometry(picSplitter).left();
    SizeControls(x);
    picSplitter->hide();
    m_splitterMoving = false;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == imgSplitter) {
        // Grip events are consumed so that only this drag logic handles them.
        if (type == QEvent::MouseButtonPress) { imgSplitter_MouseDown(); return true; }
        if (type == QEvent::MouseMove) {
            imgSplitter_MouseMove(qRound(static_cast<QMouseEvent*>(event)->position().x() * TwipsPerPixel));
            return true;
        }
        if (type == QEvent::MouseButtonRelease) { imgSplitter_MouseUp(); return true; }
    } else if (watched == TreeView1 && type == QEvent::KeyPress) {
        // A node chosen with the keyboard is opened like a clicked one.
        QTreeWidgetItem* before = TreeView1->currentItem();
        // QTreeWidget's event() is protected, but QObject::event is public, so the cast lets the
        // key move the current item before the comparison below. Returning true stops a second
        // delivery.
        static_cast<QObject*>(TreeView1)->event(event);
        if (TreeView1->currentItem() != before) RunCommand(this, [this] { TreeView1_NodeClick(TreeView1->currentItem()); });
        return true;
    } else if (watched == ListView1->viewport() && type == QEvent::MouseButtonDblClick) {
        RunCommand(this, [this] { ListView1_DblClick(); });
        return true;
    } else if (watched == Label22 && type == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Only a release inside the label opens the page; a press dragged off the label does
        // nothing.
        if (me->button() == Qt::LeftButton && Label22->rect().contains(me->position().toPoint()))
            WebNotice::openHomePage();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Close, minimise, tray, exit

void frmMain::closeEvent(QCloseEvent* e)
{
    // Only a close from the window system counts here. exitsystem_Click sets m_exiting before its
    // own closes, so those are accepted.
    if (e->spontaneous() && !m_exiting) {
        if (cSysTray::isAvailable()) {
            // The close box sends the program to the notification area.
            e->ignore();
            setWindowState(windowState() | Qt::WindowMinimized);
            hide();
            return;
        }
        // Without a notification area nothing could bring the window back: end instead.
        exitsystem_Click();
        e->accept();
        return;
    }
    // The program's own unload takes every window with it.
    e->accept();
    // Any other accepted close also closes every visible top-level window.
    closeEveryWindow();
}

void frmMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // The hide is queued so that it runs after the state change has finished.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && cSysTray::isAvailable())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void frmMain::restoreFromTray()
{
    if (isVisible()) return;
    // An already visible window is left alone; a hidden one comes back maximised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
}

void frmMain::cSysTray1_MouseDown(int button, int)
{
    // Button 1 is the left button and button 2 the right, as cSysTray numbers them.
    if (button == 1) restoreFromTray();
    else if (button == 2) tkw->popup(QCursor::pos());
}

void frmMain::tkw1_Click() { restoreFromTray(); }

void frmMain::markNewestCustomers()
{
    // One transaction: the batch of 20 is marked whole or not at all.
    const SqlDialect d = SqlDialect::of(Db::connection());
    Db::Transaction tx;
    QVariantList ids;
    {
        // The IDs are read in full and the query is closed before the updates run. This selects up
        // to the 20 highest IDs with sflag 0; if fewer exist, all of them are marked.
        QSqlQuery q = Db::exec(QStringLiteral("select ID from T_Customer where sflag = 0 order by ID desc") + d.limit(20));
        while (q.next()) ids << q.value(0);
    }
    for (const QVariant& id : ids) Db::exec(QStringLiteral("update T_Customer set sflag = 1 where ID = ?"), {id});
    tx.commit();
}

void frmMain::closeEveryWindow()
{
    // Only windows that are visible are closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->close();
}

void frmMain::exitsystem_Click()
{
    // The shutdown steps run in order: tip, temporary folder, customer marking, tray removal.
    // m_exiting is set before the windows close so this window's closeEvent accepts the close
    // instead of hiding.
    cSysTray1->setTrayTip(QStringLiteral("系统正在关闭，请稍候。"));
    ClearFolder(AppPath() + QStringLiteral("/temp"));
    try {
        markNewestCustomers();
    } catch (const DbError& e) {
        // The program must end all the same.
        Msg::box(e.message(), Msg::Critical);
    }
    cSysTray1->setInTray(false);
    m_exiting = true;
    closeEveryWindow();
    EndProgram(0);
}
