#pragma once
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <initializer_list>

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class ListGrid;
class cSysTray;
struct MainView;

// The main window, loaded once per run at the first successful sign-in. Positions are
// kept in twips (15 to the pixel) as the layout rules are written in them.
//
// frmMain.cpp: construction, panels, tree, view switch, icon pages, layout and splitter,
//              close and minimise, tray icon, exit.
// frmMainCommands.cpp: command bar and tool dispatch, navigation, lock, print preview
//              launch, edit dispatch, selection test and deleted-row marking, pager and
//              export buttons.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // Loads the window on first use (its load builds the tree for the signed-in user).
    static frmMain* instance();
    static bool isLoaded();
    // After a successful sign-in: login line, show, icon into the notification area.
    static void afterSignIn(const QString& loginLine);

    // --- controls (objectName = member name) ---
    QWidget* ActiveBar31 = nullptr;      // command bar: menu band Band1 + toolbar Band2
    QMenuBar* Band1 = nullptr;
    QToolBar* Band2 = nullptr;
    QWidget* UserControl11 = nullptr;    // captioned panel, navigation pane ("功能导航")
    QWidget* UserControl12 = nullptr;    // captioned panel, list pane (caption = view title)
    QTreeWidget* TreeView1 = nullptr;    // item key in Qt::UserRole
    QListWidget* ListView1 = nullptr;    // icon page; item key in Qt::UserRole
    ListGrid* VS1 = nullptr;
    // The ten button panels, stacked at one place over the grid.
    QFrame* PicToolbar = nullptr;
    QFrame* PicPar = nullptr;
    QFrame* PicSysToolBar = nullptr;
    QFrame* PicSysHt = nullptr;
    QFrame* PicDeptToolbar = nullptr;
    QFrame* PicCusToolbar = nullptr;
    QFrame* PicHTToolbar = nullptr;
    QFrame* PicCusJl = nullptr;
    QFrame* PicHtFx = nullptr;
    QFrame* picHtMoneyTotal = nullptr;
    // Pager strips inside the contract, customer and contact-record panels.
    QFrame* Pichtpagelist = nullptr;
    QFrame* PicPageList = nullptr;
    QFrame* PicPagelistJL = nullptr;
    QLabel* Image2 = nullptr;            // bottom strip
    QLabel* Label1 = nullptr;            // login line
    QLabel* Label2 = nullptr;            // status line
    QLabel* Label3 = nullptr;            // hidden, on PicPar: current group number
    QLabel* Label4 = nullptr;            // hidden, on PicPar: current group caption
    QLabel* Label17 = nullptr;           // analysis summary (PicHtFx)
    QLabel* Label20 = nullptr;           // caption of the per-user totals (picHtMoneyTotal)
    QLabel* Label21 = nullptr;           // contract total line
    QLabel* Label22 = nullptr;           // link area after the login line
    QLabel* imgSplitter = nullptr;       // splitter grip
    QWidget* picSplitter = nullptr;      // bar shown while dragging
    cSysTray* cSysTray1 = nullptr;
    QMenu* tkw = nullptr;                // tray menu: tkw1, exitsystem
    QAction* tkw1 = nullptr;
    QAction* exitsystem = nullptr;

    // Where the last list export went: the export's save dialog opens there next time.
    QString lastExportFolder;

    // Every panel button by name ("CurtButton28", ...); objectName is the name too.
    QPushButton* button(const QString& name) const;
    // A command-bar tool by name ("Tool6", ...).
    QAction* tool(const QString& name) const;

    // --- view switch and tree (frmMain.cpp) ---
    QString selectedKey() const;                      // key of the selected tree node
    QTreeWidgetItem* nodeByKey(const QString& key) const;
    QStringList nodeKeys() const;                     // every node's key in tree order
    void TreeView1_NodeClick(QTreeWidgetItem* node);  // the view switch
    void ListView1_DblClick();                        // icon page double click
    void ShowRootIcons();
    void ShowSysAdminIcons();
    void ShowOrgIcons();
    void ShowPactAnalysisIcons();
    void ShowAnalysisIcons();
    void ShowMoneyStatIcons();
    void ShowDictionaryIcons();
    // Caption of the list pane (the view title), read by the print preview.
    QString listTitle() const;
    void setListTitle(const QString& title);

    // --- layout (frmMain.cpp); values in twips ---
    void SizeControls(double& x);
    // The window's outer size W and H as the layout counts it: the client area plus the
    // frame the layout was designed around (120 twips across, 450 down), whatever the desktop draws.
    int widthTwips() const;
    int heightTwips() const;
    QRect twipsGeometry(const QWidget* w) const;      // a control's place in twips
    void imgSplitter_MouseDown();
    void imgSplitter_MouseMove(int xTwips);           // pointer position relative to the grip
    void imgSplitter_MouseUp();
    bool splitterMoving() const { return m_splitterMoving; }

    // --- tray and exit (frmMain.cpp) ---
    void cSysTray1_MouseDown(int button, int id);
    void tkw1_Click();
    void exitsystem_Click();

    // --- commands (frmMainCommands.cpp) ---
    void ActiveBar31_ToolClick(const QString& toolName);
    void NavigateToNode(const QString& key);
    void VS1_DblClick();                              // the edit dispatch
    // The selection test: a data row whose column 0 is neither "ID" nor "".
    bool HasGridSelection() const;
    // Deleted row: column 0 "", "已删除" in cells 1..lastCol.
    void MarkRowDeleted(int row, int lastCol);
    // A header-only grid (ID, 序号): a view whose loader is not installed.
    void showEmptyGrid();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend const QList<MainView>& mainViews();
    frmMain();
    void Form_Load();
    // The list part of a view: title, its panel over the grid.
    void showList(const MainView& view, bool panelOverGrid = false);
    // Command bar and the command buttons' connections (frmMainCommands.cpp).
    void buildCommandBar();
    void connectCommands();

    QHash<QString, QPushButton*> m_buttons;
    QHash<QString, QAction*> m_tools;
    bool m_splitterMoving = false;
    bool m_exiting = false;

    // --- construction and layout helpers (frmMain.cpp) ---
    QWidget* createPanel(const QString& name);
    QFrame* createButtonPanel(const QString& name, QWidget* parent);
    QPushButton* addButton(QWidget* panel, const QString& name, const QString& caption, int& left);
    QFrame* addPager(QWidget* panel, const QString& name, const QStringList& buttons, int& left);
    // A plain label, or the one given, named and placed.
    QLabel* addLabel(QWidget* parent, const QString& name, const QRect& twips, QLabel* label = nullptr);
    void createButtonPanels();
    void createBottomStrip();
    void createTrayIcon();
    QList<QFrame*> buttonPanels() const;
    // Each placed control's rectangle in twips, relative to its parent; pixels follow from it.
    void place(QWidget* w, const QRect& twips);
    void applyGeometry(QWidget* w);
    // A size below zero is refused (false) and the control keeps its size.
    void setLeft(QWidget* w, int twips);
    void setTop(QWidget* w, int twips);
    bool setWidth(QWidget* w, int twips);
    bool setHeight(QWidget* w, int twips);
    int commandBarHeightTwips() const;
    void fitLabelWidth(QLabel* label);
    int splitPosition() const;

    // --- tree, views, icon pages (frmMain.cpp) ---
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& key, const QString& caption, int image);
    void bringToFront(std::initializer_list<QWidget*> controls);
    void prepareTotalsHeader();
    struct IconItem { const char* key; const char* text; int image; };
    void showIcons(const QList<IconItem>& items);

    // --- tray and exit (frmMain.cpp) ---
    void restoreFromTray();
    void markNewestCustomers();
    void closeEveryWindow();

    QHash<const QWidget*, QRect> m_geo;
    bool m_controlsMissing = false;
};
