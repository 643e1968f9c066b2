/*
 * Edits one item of a contract's payment plan in T_PactBalancePlan, with an optional reminder a
 * number of days ahead. It reuses SettlementDialog for the shared amount controls and adds the
 * person in charge, the due date and a reminder row whose day field is enabled only while the
 * check box is on. prepare loads a stored item over the constructor's defaults. Command1_Click
 * checks the amounts and the reminder days, stores the row, writes the cells back to the editor's
 * plan grid and closes.
 */
#include "frmPactBalancePlan.h"

#include "AmountRules.h"
#include "Fmt.h"
#include "MsgService.h"
#include "Session.h"
#include "RunCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>

frmPactBalancePlan::frmPactBalancePlan(QWidget* parent)
    : SettlementDialog(parent, QStringLiteral("frmPactBalancePlan"), QStringLiteral("合同结算计划"),
                       QStringLiteral("修改合同结算计划"), QStringLiteral("已计划合计"), QStringLiteral("计划结余"),
                       QStringLiteral("计划比例"), QStringLiteral("Label11"), 100)
{
    Label11 = Hint;
    Text4 = lineEdit(QStringLiteral("Text4"), 100);
    // A new item starts with the reminder on and 2 days; prepare switches it off for a stored item
    // whose TxDay is null.
    Check1 = new QCheckBox(QStringLiteral("系统提前"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setChecked(true);
    Text6 = lineEdit(QStringLiteral("Text6"));
    Text6->setText(QStringLiteral("2"));
    Text6->setMaximumWidth(60);
    // The date default is set here, once, while the settlement dialog sets it in prepare.
    DTPicker1->setDate(QDate::currentDate());

    addRow(QStringLiteral("负责人"), Text4, 1);
    addRow(QStringLiteral("计划结算日期"), DTPicker1, 0);
    // The check box, the day field and the trailing label share one row in a horizontal layout
    // with no margins.
    auto* reminder = new QWidget(this);
    auto* rl = new QHBoxLayout(reminder);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(Check1);
    rl->addWidget(Text6);
    rl->addWidget(label(QStringLiteral("天自动提醒")));
    rl->addStretch();
    addRow(QString(), reminder, 1);
    addRow(QString(), Label11, 0, 3);
    m_rows[1] = m_rows[0];
    addRow(QStringLiteral("备注"), Text7, 0, 3);
    m_rows[1] = m_rows[0];
    addOkCancel();

    // The checked state was set before this connection, so no toggle reached Text6 then; prepare's
    // setChecked(false) does emit toggled and so disables the day field.
    connect(Check1, &QCheckBox::toggled, Text6, &QWidget::setEnabled);
    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    focusOrder({Combo1, Combo2, Combo3, Text3, Text4, DTPicker1, Check1, Text6, Text7, Command1, Command2});
    installKeyHandling();
}

void frmPactBalancePlan::prepare(const SubRecordDialogs::Request& r)
{
    const QSqlRecord rec = SettlementDialog::prepare(r, QStringLiteral("T_PactBalancePlan"));
    // An empty record is a new item, which keeps the constructor's defaults.
    if (rec.isEmpty()) return;
    Text4->setText(rec.value(QStringLiteral("Balance_Fzr")).toString());
    const QDate due = Fmt::parseDate(Fmt::cell(rec.value(QStringLiteral("Plan_DateTime"))));
    if (due.isValid()) DTPicker1->setDate(due);
    Text7->setPlainText(rec.value(QStringLiteral("Balance_Memo")).toString());
    // A null TxDay marks a stored item with no reminder; otherwise the stored day count replaces
    // the default 2 and the box stays checked.
    const QVariant days = rec.value(QStringLiteral("TxDay"));
    if (days.isNull()) Check1->setChecked(false);
    else Text6->setText(Fmt::cell(days));
}

void frmPactBalancePlan::Command1_Click()
{
    // Same amount checks as the settlement dialog, here with true as the second argument.
    if (!checkCommon(QStringLiteral("请填入计划结算金额!"), true)) return;
    // The days are tested even while the box is switched off; the focus then goes to the
    // check box that switches it on.
    const std::optional<QString> days = AmountRules::normalizedReminderDays(Text6->text());
    if (!days) {
        Msg::box(QStringLiteral("提前天数请输入数值！"), Msg::OkOnly | Msg::Critical, QString(), this);
        if (Text6->isEnabled()) Text6->setFocus();
        else Check1->setFocus();
        return;
    }
    // The normalized text replaces what was typed, so the field shows what is stored.
    Text6->setText(*days);

    // Names and values are matched by position. reminderDaysValue is also given the check state,
    // so TxDay depends on whether the reminder is on as well as on the typed days.
    const int id = store(QStringLiteral("T_PactBalancePlan"),
                         {QStringLiteral("Plan_DateTime"), QStringLiteral("Balance_Memo"), QStringLiteral("Balance_Bl"),
                          QStringLiteral("Balance_Money"), QStringLiteral("Balance_Style"), QStringLiteral("Balance_Kind"),
                          QStringLiteral("Balance_Fzr"), QStringLiteral("Balance_AddRen"), QStringLiteral("AddTime"),
                          QStringLiteral("TxDay")},
                         {DTPicker1->date(), Text7->toPlainText(), ratio(), amount(), styleId(), kindId(), Text4->text(),
                          UserCode, QDate::currentDate(), AmountRules::reminderDaysValue(Check1->isChecked(), Text6->text())},
                         QStringLiteral("对不起，没有找到此记录。"));
    if (id == 0) return;
    // After the amount columns come person in charge, planned date and remark, in the plan grid's
    // column order.
    writeBack(id, amountCells() + QStringList{Text4->text(), Fmt::date(DTPicker1->date()), Text7->toPlainText()});
    accept();
}
