/*
 * Asks for a date range and reloads the main window's per-user money totals for that range, or
 * without any limit. Command2_Click picks the filters, fills the main grid and writes the chosen
 * range into the main window's Label20 caption.
 */
#include "frmSearchTotalMoney.h"

#include "Analysis.h"
#include "Fmt.h"
#include "SearchRules.h"
#include "frmMain.h"
#include "RunCommand.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

frmSearchTotalMoney::frmSearchTotalMoney(QWidget* parent)
    : AnalysisDialog(parent, QStringLiteral("frmSearchTotalMoney"), QStringLiteral("查找"))
{
    optionPair(Option1, QStringLiteral("显示所有"));
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"));
    DTPicker2 = datePicker(QStringLiteral("DTPicker2"));
    Picture1 = dateRange(QStringLiteral("Picture1"), DTPicker1, DTPicker2);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("确定(&O)"));
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("取消(&C)"));

    addRow(QString(), Picture1);
    addButtons(Command2, Command3);
    resize(380, height());

    const QDate today = QDate::currentDate();
    DTPicker1->setDate(SearchRules::firstOfMonth(today));
    DTPicker2->setDate(today);
    // The range is what a user changes first, not the option buttons above it.
    DTPicker1->setFocus();

    connect(Command2, &QPushButton::clicked, this, Guarded(this, [this] { Command2_Click(); }));
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
}

void frmSearchTotalMoney::Command2_Click()
{
    frmMain* main = frmMain::instance();
    const QDate from = DTPicker1->date(), to = DTPicker2->date();
    if (Option1[0]->isChecked()) {
        // The same always-true filter goes to both the plan side and the fact side, so neither
        // total is limited.
        const SqlFilter all(QStringLiteral("1=1"));
        Analysis::fillAmountByUser(main->VS1, all, all, main->Label2);
        main->Label20->setText(QStringLiteral("查询所有"));
    } else {
        // Plan and fact amounts are filtered separately by the same range, each through its own
        // SearchRules builder.
        Analysis::fillAmountByUser(main->VS1, SearchRules::totalsPlanFilter(from, to),
                                   SearchRules::totalsFactFilter(from, to), main->Label2);
        // The dates are read before the branch, so the caption shows exactly the range the filters
        // were built from.
        main->Label20->setText(QStringLiteral("查询区间为：") + Fmt::date(from) + QStringLiteral("至") + Fmt::date(to));
    }
    accept();
}
