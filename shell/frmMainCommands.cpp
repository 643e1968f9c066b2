// The main window's commands: command bar and tool dispatch, navigation, lock, print
// preview, the edit dispatch with its selection test, the pager and export buttons.
#include "frmMain.h"
#include "Colours.h"
#include "CommandHooks.h"
#include "Db.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Mod_DataManager.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PagingState.h"
#include "Pub_Common.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "Install.h"
#include "Purview.h"
#include "RunCommand.h"
#include "cSysTray.h"
#include "frmAbout.h"
#include "frmLogin.h"
#include "frmMainViews.h"
#include "frmVSPrintReport.h"
#include "ProgramImages.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

// name is the action's object name and its key in m_tools. A null caption makes a separator
// action, which gets no icon and no click handler.
struct ToolDef {
    const char* name;
    const char* caption;   // nullptr: a separator
};

// These go on the menu band Band1 in this order. Each has a caption, so every one is connected to
// the tool dispatch.
const ToolDef MenuTools[] = {
    {"Tool30", "Tolvar网(&T)"}, {"Tool31", "帮助(&H)"}, {"Tool33", "关于(&C)"}, {"Tool40", "反馈(&S)"},
};

// These fill the toolbar Band2 in order. Separators are still registered in m_tools under their
// names, so tool("Tool7") returns a separator action.
const ToolDef BarTools[] = {
    {"Tool8", "客户信息"}, {"Tool6", "合同信息"}, {"Tool39", "群发邮件"}, {"Tool14", "客户交流"},
    {"Tool7", nullptr},
    {"Tool10", "业务提醒"}, {"Tool23", "查找合同"}, {"Tool24", "报表打印"},
    {"Tool16", nullptr},
    {"Tool17", "结算计划"}, {"Tool19", "结算明细"}, {"Tool20", "执行情况"}, {"Tool37", "合同变更"},
    {"Tool38", "合同金额统计"},
    {"Tool18", nullptr},
    {"Tool12", "数据备份"}, {"Tool21", "修改密码"}, {"Tool22", "系统锁定"}, {"Tool11", "关闭系统"},
};

// Tools of the control that stand on no band and do nothing.
const ToolDef LooseTools[] = {{"Tool9", "参数设置"}};

// The main window's pointer while the dispatch loads a record; dialogs it opens keep their own.
class BusyPointer {
public:
    // The pointer is restored either by release or by the destructor, whichever comes first.
    // release clears m_w, so a second call and the destructor then do nothing.
    explicit BusyPointer(QWidget* w) : m_w(w) { m_w->setCursor(Qt::BusyCursor); }
    ~BusyPointer() { release(); }
    void release()
    {
        if (m_w) m_w->unsetCursor();
        m_w = nullptr;
    }
    // Copying is refused so two objects can never both unset the same widget's pointer.
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
private:
    QWidget* m_w;
};



} // namespace

// ---------------------------------------------------------------- command bar

void frmMain::buildCommandBar()
{
    // ActiveBar31 stacks the menu band over the toolbar and becomes the window's menu widget at
    // the end. Its palette is copied onto both bands so all three fill with Colours::Window.
    ActiveBar31 = new QWidget(this);
    ActiveBar31->setObjectName(QStringLiteral("ActiveBar31"));
    ActiveBar31->setAutoFillBackground(true);
    QPalette pal = ActiveBar31->palette();
    pal.setColor(QPalette::Window, Colours::Window);
    pal.setColor(QPalette::Button, Colours::Window);
    ActiveBar31->setPalette(pal);

    auto* box = new QVBoxLayout(ActiveBar31);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    Band1 = new QMenuBar(ActiveBar31);
    Band1->setObjectName(QStringLiteral("Band1"));
    // Keeps the menu bar inside this container instead of handing it to a platform-wide menu bar.
    Band1->setNativeMenuBar(false);
    Band1->setAutoFillBackground(true);
    Band1->setPalette(pal);
    box->addWidget(Band1);

    Band2 = new QToolBar(ActiveBar31);
    Band2->setObjectName(QStringLiteral("Band2"));
    Band2->setMovable(false);
    Band2->setFloatable(false);
    Band2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Band2->setIconSize(QSize(32, 32));
    Band2->setAutoFillBackground(true);
    Band2->setPalette(pal);
    box->addWidget(Band2);

    // Every tool becomes an action parented to the window and registered under its name.
    // connectCommands later finds it again through tool().
    auto makeTool = [this](const ToolDef& def) {
        const QString name = QString::fromLatin1(def.name);
        auto* a = new QAction(this);
        a->setObjectName(name);
        if (def.caption) {
            a->setText(QString::fromUtf8(def.caption));
        } else {
            a->setSeparator(true);
        }
        m_tools.insert(name, a);
        return a;
    };
    for (const ToolDef& def : MenuTools) Band1->addAction(makeTool(def));
    for (const ToolDef& def : BarTools) {
        QAction* a = makeTool(def);
        // Only toolbar tools that are not separators get an icon; the menu tools stay text-only.
        if (!a->isSeparator()) a->setIcon(ProgramImages::toolIcon(a->objectName()));
        Band2->addAction(a);
    }
    // These actions exist only in m_tools: they are on no band and connectCommands connects
    // nothing to them.
    for (const ToolDef& def : LooseTools) makeTool(def);

    // The whole two-band container takes the main window's menu-bar slot.
    setMenuWidget(ActiveBar31);
}

void frmMain::connectCommands()
{
    // Each handler passes the action's object name to ActiveBar31_ToolClick, so the tool dispatch
    // decides by name alone.
    for (const ToolDef& defs : MenuTools) {
        if (QAction* a = tool(QString::fromLatin1(defs.name)))
            connect(a, &QAction::triggered, this, Guarded(this, [this, a] { ActiveBar31_ToolClick(a->objectName()); }));
    }
    // Separators are skipped because they carry no command.
    for (const ToolDef& defs : BarTools) {
        QAction* a = tool(QString::fromLatin1(defs.name));
        if (a && !a->isSeparator())
            connect(a, &QAction::triggered, this, Guarded(this, [this, a] { ActiveBar31_ToolClick(a->objectName()); }));
    }

    // Qt::UniqueConnection stops this one connection from being made twice if connectCommands runs
    // again.
    if (VS1) connect(VS1, &ListGrid::rowDoubleClicked, this, &frmMain::VS1_DblClick, Qt::UniqueConnection);

    // A name with no matching button is skipped without a message.
    auto onClick = [this](const char* name, std::function<void()> handler) {
        if (QPushButton* b = button(QString::fromLatin1(name))) connect(b, &QPushButton::clicked, this, Guarded(this, std::move(handler)));
    };

    // Modify buttons: their own selection test, then the edit dispatch.
    const QString modifyText = QStringLiteral("请选择要修改的记录。");
    // Builds a click handler for a modify button. A purview of 0 skips the permission test. An
    // empty grid returns silently. A grid with no selected row shows the given refusal text.
    // Otherwise VS1_DblClick runs, which repeats the grid checks and does the edit.
    auto modify = [this](const QString& refusal, int purview) {
        return [this, refusal, purview] {
            if (purview && !HasPurview(UserCode, purview)) {
                Msg::box(NoPurviewText(), Msg::Critical, AppTitle, this);
                return;
            }
            if (!VS1 || VS1->dataRows() < 1) return;
            if (!HasGridSelection()) {
                Msg::box(refusal, Msg::Critical, AppTitle, this);
                return;
            }
            VS1_DblClick();
        };
    };
    onClick("CurtButton12", modify(modifyText, 0));
    // Only this button tests a permission before the dispatch. VS1_DblClick separately tests
    // PurviewModifyCustomer, but only when the current view is wlkh.
    onClick("CurtButton15", modify(modifyText, PurviewModifyCustomer));
    onClick("CurtButton17", modify(modifyText, 0));
    onClick("CurtButton2", modify(modifyText, 0));
    onClick("CurtButton22", modify(modifyText, 0));
    onClick("CurtButton29", modify(QStringLiteral("请选择要设置合同属性的记录。"), 0));
    onClick("CurtButton37", modify(modifyText, 0));
    onClick("CurtButton7", modify(modifyText, 0));

    // Pagers of the contract, customer and contact-record lists.
    auto pager = [this, &onClick](const char* prev, const char* next, const char* go, int* page,
                                  std::function<void()> load) {
        // Previous and next report loader errors through ErrorText; going to a page uses load
        // directly instead.
        auto reported = [this, load] {
            try {
                load();
            } catch (const std::exception& e) {
                Msg::box(ErrorText(e), Msg::Critical, AppTitle, this);
            }
        };
        // Below page 2 nothing happens and nothing reloads: page 1 stays 1.
        onClick(prev, [page, reported] {
            if (*page > 1) {
                --*page;
                reported();
            }
        });
        // Next has no upper bound here. It always increments the page and reloads, leaving any
        // limit to the loader.
        onClick(next, [page, reported] {
            ++*page;
            reported();
        });
        // Cancelling the input or typing a non-number leaves the page unchanged. Otherwise the
        // number goes through TypedPage before the reload.
        onClick(go, [this, page, load] {
            bool ok = false;
            const QString answer = Msg::input(QStringLiteral("请输入您要跳转到的页数"), AppTitle, QString(), &ok, this);
            double v = 0;
            if (!ok || !Fmt::parseNumber(answer, &v)) return;
            *page = TypedPage(v);
            try {
                load();
            } catch (...) {
                // Going to a page reports nothing, also when the loader fails.
            }
        });
    };
    // Reloads with the PactListFilter last stored by the htk or contract-kind view, so paging
    // keeps that view's filter.
    pager("CurtButton44", "CurtButton48", "CurtButton50", &PactListPage, [this] {
        if (Loaders::FillPactGrid) Loaders::FillPactGrid(PactListFilter, VS1);
    });
    pager("CurtButton45", "CurtButton47", "CurtButton49", &CustomerListPage, [] {
        if (!Loaders::FillCustomerGrid) return;
        const SqlFilter copy = CustomerListFilter;   // the loader's changes stay its own
        Loaders::FillCustomerGrid(copy);
    });
    pager("CurtButton51", "CurtButton52", "CurtButton53", &ContactListPage, [this] {
        if (Loaders::FillContactRecordPage) Loaders::FillContactRecordPage(VS1, ContactListFilter);
    });

    // The four export buttons share one action; ExportGridToExcel takes no argument.
    for (const char* name : {"CurtButton43", "CurtButton46", "CurtButton5", "CurtButton9"})
        onClick(name, [] { ExportGridToExcel(); });

    // The subsystems' own panel buttons.
    for (const QString& name : Install::panelButtonNames()) {
        // Install supplies both the button names and their handlers; only names that match an
        // existing button are connected.
        if (QPushButton* b = button(name))
            connect(b, &QPushButton::clicked, this, Guarded(this, Install::panelButtonHandler(name)));
    }
}

// ---------------------------------------------------------------- tool dispatch

void frmMain::NavigateToNode(const QString& key)
{
    // Returning early when the key is already selected means that choosing the tool of the current
    // view does not reload it. An unknown key does nothing.
    if (selectedKey() == key) return;
    QTreeWidgetItem* node = nodeByKey(key);
    if (!node) return;
    TreeView1->setCurrentItem(node);
    node->setSelected(true);
    TreeView1_NodeClick(node);
}

namespace {

// In the customer view (wlkh), a print permission is required first. An empty grid gets a notice
// instead of a preview. The preview receives the grid and the list title as its first title line,
// runs modally, and is destroyed on return.
void printPreview(frmMain* w)
{
    if (w->selectedKey() == QLatin1String("wlkh") && !HasPurview(UserCode, PurviewPrintCustomers)) {
        Msg::box(NoPurviewText(), Msg::Critical, AppTitle, w);
        return;
    }
    if (!w->VS1 || w->VS1->dataRows() < 1) {
        Msg::box(QStringLiteral("没有要输出的内容。"), Msg::OkOnly | Msg::Question, AppTitle, w);
        return;
    }
    frmVSPrintReport preview;
    preview.VsGrid = w->VS1;
    preview.strReportTitle1 = w->listTitle();
    CommandHooks::execModal(&preview);
}

// Only the same account can sign in again.
void lockSession(frmMain* w)
{
    // DefaultButton2 makes the second button, No, the default, so pressing Enter does not lock.
    if (Msg::box(QStringLiteral("确定系统锁定吗？"), Msg::YesNo | Msg::Question | Msg::DefaultButton2, AppTitle, w)
        != Msg::Yes)
        return;
    // The window is hidden and taken out of the tray before the locked sign-in shows, so only that
    // dialog remains.
    w->hide();
    if (w->cSysTray1) w->cSysTray1->setInTray(false);
    frmLogin::showLocked(UserCode);
}

} // namespace

// A tool that some view row names only moves the tree to that view; for example Tool6 goes to htk
// and Tool17 to allHTjsjh, and neither reaches the chain below. Names matched by no view and no
// branch, such as Tool9, do nothing.
void frmMain::ActiveBar31_ToolClick(const QString& toolName)
{
    for (const MainView& v : mainViews()) {
        if (v.tool && toolName == QLatin1String(v.tool)) {
            NavigateToNode(QString::fromLatin1(v.key));
            return;
        }
    }
    const QString& t = toolName;
    if (t == QLatin1String("Tool10")) {
        CommandHooks::run(CommandHooks::ShowYwTx);
    } else if (t == QLatin1String("Tool23")) {
        // The search opens over the all-contracts view, which is selected first.
        NavigateToNode(QStringLiteral("htk"));
        CommandHooks::run(CommandHooks::ShowSearchHt);
    } else if (t == QLatin1String("Tool24")) {
        printPreview(this);
    } else if (t == QLatin1String("Tool12")) {
        CommandHooks::run(CommandHooks::ShowFileCopy);
    } else if (t == QLatin1String("Tool21")) {
        CommandHooks::run(CommandHooks::ShowMdyPwd);
    } else if (t == QLatin1String("Tool22")) {
        lockSession(this);
    } else if (t == QLatin1String("Tool11")) {
        // The program stays in the notification area; without one nothing could bring the
        // window back, so it ends as the close box does then.
        if (cSysTray::isAvailable())
            hide();
        else
            exitsystem_Click();
    } else if (t == QLatin1String("Tool39")) {
        CommandHooks::run(CommandHooks::ShowSendMail);
    } else if (t == QLatin1String("Tool33")) {
        // The about dialog lives on the stack and is destroyed when its modal run ends.
        frmAbout about;
        CommandHooks::execModal(&about);
    } else if (t == QLatin1String("Tool31")) {
        // These three tools hand a MakerSite address to Msg::open.
        Msg::open(MakerSite::help());
    } else if (t == QLatin1String("Tool30")) {
        Msg::open(MakerSite::home());
    } else if (t == QLatin1String("Tool40")) {
        Msg::open(MakerSite::feedback());
    }
}

// ---------------------------------------------------------------- edit dispatch

bool frmMain::HasGridSelection() const { return ::HasGridSelection(VS1); }

// Forwards to the free function with this window's grid.
void frmMain::MarkRowDeleted(int row, int lastCol) { ::MarkRowDeleted(VS1, row, lastCol); }

// Runs for a double click on the grid and after the modify buttons' checks. The selected tree key
// picks the view; any kind key such as "12$" maps to the "$" row. A view without an editor, or an
// editor key with no installed hook, does nothing. The hook receives column 0 of the current row
// and that row's index.
void frmMain::VS1_DblClick()
{
    if (!VS1 || VS1->dataRows() < 1) return;
    if (!HasGridSelection()) {
        Msg::box(QStringLiteral("请选择要修改的记录。"), Msg::Critical, AppTitle, this);
        return;
    }
    BusyPointer busy(this);
    try {
        const QString key = selectedKey();
        const MainView* view = mainView(key);
        if (!view || !view->editor) return;
        const QString editorKey = QString::fromLatin1(view->editor);
        if (key == QLatin1String("wlkh") && !HasPurview(UserCode, PurviewModifyCustomer)) {
            // The normal pointer comes back before the message, so the box is not shown with the
            // busy cursor.
            busy.release();
            Msg::box(NoPurviewText(), Msg::Critical, AppTitle, this);
            return;
        }
        // The current grid row is the record edited, for example row 3 with its column-0 text as
        // the key.
        const int row = VS1->row();
        if (const Loaders::EditorHook hook = Loaders::editor(editorKey)) hook(VS1->textMatrix(row, 0), row);
    } catch (const std::exception& e) {
        // Editors throw with the text the user is to see (a failed query, an attachment
        // copy that cannot be written).
        busy.release();
        // The editor's exception text reaches the user unchanged through ErrorText.
        Msg::box(ErrorText(e), Msg::Critical, AppTitle, this);
    }
}
