/*
 * Runs a modal customer picker with a search row whose captions and hidden column expressions come
 * from CustomerStore::searchFields, a grid showing one page at a time, and a pager. Every load
 * goes through FillSelectCustomerGrid, which reads and writes CustomerPickerPage. The search
 * button keeps its condition in m_filter for the pager buttons. A double-click records the
 * selected row and accepts, and PickCustomer returns it.
 */
#include "frmSelectCustomer.h"
#include "FormButton.h"
#include "CommandHooks.h"
#include "CustomerList.h"
#include "CustomerStore.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PagingState.h"
#include "RunCommand.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Rows per page, which is also the base of the row numbers: page 3 starts at (3 - 1) * 50 + 1 =
// 101.
constexpr int PickerPageSize = 50;

using Forms::button;

} // namespace

frmSelectCustomer::frmSelectCustomer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectCustomer"));
    setWindowTitle(QStringLiteral("选择客户"));
    Label1 = new QLabel(QStringLiteral("查找客户名称"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(110);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->hide();
    Label3 = new QLabel(QStringLiteral("="), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    CurtButton2 = button(this, "CurtButton2", QStringLiteral("查找"));
    VS1 = new ListGrid(this);
    VS1->setObjectName(QStringLiteral("VS1"));
    Label4 = new QLabel(QStringLiteral("* 双击即可选择你需要的记录。"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    PicPageList = new QFrame(this);
    PicPageList->setObjectName(QStringLiteral("PicPageList"));
    CurtButton45 = button(PicPageList, "CurtButton45", QStringLiteral("上一页"));
    CurtButton47 = button(PicPageList, "CurtButton47", QStringLiteral("下一页"));
    CurtButton49 = button(PicPageList, "CurtButton49", QStringLiteral("跳转"));

    auto* search = new QHBoxLayout;
    search->addWidget(Label1);
    search->addWidget(Combo1);
    search->addWidget(Label3);
    search->addWidget(Text1, 1);
    search->addWidget(CurtButton2);
    auto* pager = new QHBoxLayout(PicPageList);
    pager->setContentsMargins(0, 0, 0, 0);
    pager->addWidget(CurtButton45);
    pager->addWidget(CurtButton47);
    pager->addWidget(CurtButton49);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label4);
    bottom->addStretch();
    bottom->addWidget(Label2);
    bottom->addWidget(PicPageList);
    auto* top = new QVBoxLayout(this);
    top->addLayout(search);
    top->addWidget(VS1, 1);
    top->addLayout(bottom);
    resize(820, 520);

    // The load step: the five field pairs, the first chosen.
    for (const SearchField& f : CustomerStore::searchFields()) {
        Combo1->addItem(QString::fromUtf8(f.caption));
        // List1 row i holds the expression for caption i, which is read back at Combo1's index
        // when searching.
        List1->addItem(QString::fromLatin1(f.expression));
    }
    Combo1->setCurrentIndex(0);

    connect(CurtButton2, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton2_Click(); }));
    connect(Text1, &QLineEdit::returnPressed, this, Guarded(this, [this] { CurtButton2_Click(); }));
    connect(CurtButton45, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton45_Click(); }));
    connect(CurtButton47, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton47_Click(); }));
    connect(CurtButton49, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton49_Click(); }));
    connect(VS1, &ListGrid::rowDoubleClicked, this, Guarded(this, [this] { VS1_DblClick(); }));
    // The search text is what a user types first; the field beside it starts on the name.
    Text1->setFocus();
}

void frmSelectCustomer::FillSelectCustomerGrid(const SqlFilter& where)
{
    // The grid is reset before the page is fetched, so a result with no rows still clears the
    // previous page.
    CustomerList::prepareGrid(VS1, false);
    CustomerStore::Page page = CustomerStore::page(where, CustomerPickerPage, PickerPageSize);
    // The page the store returns replaces the requested one, so the next 上一页 or 下一页 counts from
    // the page actually shown.
    CustomerPickerPage = page.page;
    if (page.count == 0) return;   // header only; the status keeps its text
    CustomerList::appendRows(VS1, page.rows, (page.page - 1) * PickerPageSize + 1, nullptr);
    Label2->setText(CustomerList::statusText(page.count, page.page, page.pageCount));
}

void frmSelectCustomer::CurtButton2_Click()
{
    // An empty text loads the current page with no condition and leaves m_filter as it was, which
    // the pager buttons keep using.
    if (Text1->text().isEmpty()) {
        FillSelectCustomerGrid(SqlFilter());
        return;
    }
    // No chosen field, or a caption without an expression, yields an empty filter and the same
    // message as a column that cannot be searched.
    const SqlFilter filter = Combo1->currentText().isEmpty() || Combo1->currentIndex() >= List1->count()
        ? SqlFilter()
        : CustomerStore::searchFilter(List1->item(Combo1->currentIndex())->text(), Text1->text());
    if (filter.isEmpty()) {
        Msg::box(QStringLiteral("请选择查询字段。"), Msg::Critical, QString(), this);
        return;
    }
    m_filter = filter;
    FillSelectCustomerGrid(m_filter);
}

void frmSelectCustomer::CurtButton45_Click()
{
    if (CustomerPickerPage <= 1) return;
    --CustomerPickerPage;
    FillSelectCustomerGrid(m_filter);
}

void frmSelectCustomer::CurtButton47_Click()
{
    // There is no upper check here: the fill writes back whatever page the store returns for a
    // number past the end.
    ++CustomerPickerPage;
    FillSelectCustomerGrid(m_filter);
}

void frmSelectCustomer::CurtButton49_Click()
{
    bool ok = false;
    const QString answer = Msg::input(QStringLiteral("请输入您要跳转到的页数"), AppTitle, QString(), &ok, this);
    double v = 0;
    // A cancelled box or an answer that is not a number leaves the page as it was.
    if (!ok || !Fmt::parseNumber(answer, &v)) return;
    // The page is set before the load, so it keeps the typed value if the load throws before
    // writing it back.
    CustomerPickerPage = TypedPage(v);
    try {
        FillSelectCustomerGrid(m_filter);
    } catch (...) {
        // Going to a page reports nothing, also when the load fails.
    }
}

void frmSelectCustomer::VS1_DblClick()
{
    // At least one data row and a selection are needed, otherwise the double-click does nothing.
    if (VS1->dataRows() < 1 || !HasGridSelection(VS1)) return;
    const int row = VS1->row();
    // Column 0's text becomes the number (0 when it does not parse), and column 2's text is kept
    // with it.
    m_chosen = PickedCustomer{VS1->textMatrix(row, 0).toLongLong(), VS1->textMatrix(row, 2)};
    accept();
}

std::optional<PickedCustomer> PickCustomer(QWidget* parent)
{
    frmSelectCustomer dlg(parent);
    // The first view has no condition, and chosen() stays empty unless a double-click accepted.
    dlg.FillSelectCustomerGrid(SqlFilter());
    CommandHooks::execModal(&dlg);
    return dlg.chosen();
}
