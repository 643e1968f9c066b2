#include "frmSearchTotalMoney.h"

#include "Analysis.h"
#include "Fmt.h"
#include "SearchRules.h"
#include "frmMain.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

frmSearchTotalMoney::frmSearchTotalMoney(QWidget* parent)
    : AnalysisDialog(parent, QStringLiteral("frmSearchTotalMoney"), QStringLiteral("查找"))
{
    Option1[0] = new QRadioButton(QStringLiteral("显示所有"), this);
    Option1[0]->setObjectName(QStringLiteral("Option1_0"));
    Option1[1] = new QRadioButton(QStringLiteral("输入查询条件(支持模糊查询)"), this);
    Option1[1]->setObjectName(QStringLiteral("Option1_1"));
    Option1[1]->setChecked(true);
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"));
    DTPicker2 = datePicker(QStringLiteral("DTPicker2"));
    auto* range = new QHBoxLayout(Picture1);
    range->setContentsMargins(0, 0, 0, 0);
    range->addWidget(DTPicker1, 1);
    range->addWidget(label(QStringLiteral("至")));
    range->addWidget(DTPicker2, 1);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("确定(&O)"));
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("取消(&C)"));

    m_form->addWidget(Option1[0], m_rows[0]++, 0, 1, 2);
    m_form->addWidget(Option1[1], m_rows[0]++, 0, 1, 2);
    addRow(QStringLiteral("日期"), Picture1);
    addButtons(Command2, Command3);
    resize(380, height());

    const QDate today = QDate::currentDate();
    DTPicker1->setDate(SearchRules::firstOfMonth(today));
    DTPicker2->setDate(today);

    connect(Command2, &QPushButton::clicked, this, &frmSearchTotalMoney::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSearchTotalMoney::Command2_Click()
{
    frmMain* main = frmMain::instance();
    const QDate from = DTPicker1->date(), to = DTPicker2->date();
    if (Option1[0]->isChecked()) {
        const SqlFilter all(QStringLiteral("1=1"));
        Analysis::fillAmountByUser(main->VS1, all, all, main->Label2);
        main->Label20->setText(QStringLiteral("查询所有"));
    } else {
        Analysis::fillAmountByUser(main->VS1, SearchRules::totalsPlanFilter(from, to),
                                   SearchRules::totalsFactFilter(from, to), main->Label2);
        main->Label20->setText(QStringLiteral("查询区间为：") + Fmt::date(from) + QStringLiteral("至") + Fmt::date(to));
    }
    accept();
}
