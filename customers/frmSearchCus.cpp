/*
 * Runs a search dialog whose condition row pairs each caption in Combo1 with a column expression
 * at the same row of the hidden List1, both filled by addField. Command2_Click checks the choice
 * and the text, then calls the virtual showAll or search, which subclasses replace. search keeps
 * its filter in CustomerListFilter before filling the list, while showAll fills it with an empty
 * filter and leaves the kept one alone.
 */
#include "frmSearchCus.h"
#include "CustomerList.h"
#include "CustomerStore.h"
#include "EditKeys.h"
#include "MsgService.h"
#include "PagingState.h"
#include "RunCommand.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

frmSearchCus::frmSearchCus(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSearchCus"));
    setWindowTitle(QStringLiteral("查找往来客户"));
    Option1[0] = new QRadioButton(QStringLiteral("显示所有客户"), this);
    Option1[0]->setObjectName(QStringLiteral("Option1_0"));
    Option1[1] = new QRadioButton(QStringLiteral("输入查询条件(支持模糊查询)"), this);
    Option1[1]->setObjectName(QStringLiteral("Option1_1"));
    Option1[1]->setChecked(true);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(120);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->hide();
    Label1 = new QLabel(QStringLiteral("="), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command2 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setAutoDefault(false);
    Command3 = new QPushButton(QStringLiteral("取消(&C)"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setAutoDefault(false);

    auto* condition = new QHBoxLayout;
    condition->addSpacing(20);
    condition->addWidget(Combo1);
    condition->addWidget(Label1);
    condition->addWidget(Text1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Option1[0]);
    top->addWidget(Option1[1]);
    top->addLayout(condition);
    top->addLayout(buttons);
    resize(430, 170);

    // Each button passes its own index, and only index 1 enables the field and the text. The
    // dialog starts on that button with both enabled.
    for (int i = 0; i < 2; ++i)
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    connect(Command2, &QPushButton::clicked, this, Guarded(this, [this] { Command2_Click(); }));
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
    EditKeys::install(this, EditKeys::Enter::MovesOnAfterLineBreak);
    // The search text is what a user types first, not the option buttons above it.
    Text1->setFocus();
}

// Appending to both widgets together keeps caption i and expression i at the same index, which
// Command2_Click relies on when it reads List1 at Combo1's current index.
void frmSearchCus::addField(const QString& caption, const QString& expression)
{
    Combo1->addItem(caption);
    List1->addItem(expression);
}

void frmSearchCus::Option1_Click(int index)
{
    Combo1->setEnabled(index == 1);
    Text1->setEnabled(index == 1);
}

void frmSearchCus::Command2_Click()
{
    // Show-all needs no field or text, so none of the checks below apply.
    if (Option1[0]->isChecked()) {
        showAll();
        accept();
        return;
    }
    // An empty combo has empty text, and an index past List1's rows would be a caption without an
    // expression.
    if (Combo1->currentText().isEmpty() || Combo1->currentIndex() >= List1->count()) {
        Msg::box(QStringLiteral("请选择查询字段。"), Msg::Critical, QString(), this);
        return;
    }
    if (Text1->text().isEmpty()) {
        Msg::box(QStringLiteral("查询内容不能为空。"), Msg::Critical, QString(), this);
        return;
    }
    // A false result, such as a column the store cannot search, gets the same message as a missing
    // field and keeps the dialog open.
    if (!search(List1->item(Combo1->currentIndex())->text(), Text1->text())) {
        Msg::box(QStringLiteral("请选择查询字段。"), Msg::Critical, QString(), this);
        return;
    }
    accept();
}

void frmSearchCus::showAll()
{
    // Shows all once; the kept condition stays for the pagers and the editor.
    CustomerList::FillCustomerGrid(SqlFilter());
}

bool frmSearchCus::search(const QString& column, const QString& text)
{
    const SqlFilter filter = CustomerStore::searchFilter(column, text);
    // An empty filter returns before the assignment, so a failed search leaves the earlier
    // CustomerListFilter in place.
    if (filter.isEmpty()) return false;
    CustomerListFilter = filter;
    CustomerList::FillCustomerGrid(CustomerListFilter);
    return true;
}
