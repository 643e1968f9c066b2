/*
 * Edits one actual settlement of a contract in T_PactBalanceFact, on top of SettlementDialog,
 * which supplies the shared amount, style, kind and ratio controls. prepare takes the editor's
 * request, defaults the date to today and copies stored values over the fields only when a record
 * came back. Command1_Click checks the shared amount fields, stores the row, copies the values
 * into the editor's grid row and closes.
 */
#include "frmPactBalanceFact.h"

#include "Fmt.h"
#include "Session.h"
#include "RunCommand.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>

frmPactBalanceFact::frmPactBalanceFact(QWidget* parent)
    : SettlementDialog(parent, QStringLiteral("frmPactBalanceFact"), QStringLiteral("合同结算明细"),
                       QStringLiteral("修改合同结算明细"), QStringLiteral("已结算合计"), QStringLiteral("结算余额"),
                       QStringLiteral("结算比例"), QStringLiteral("Label8"), 0)
{
    // Label8 is the base class's hint label under another name, not a second widget.
    Label8 = Hint;
    Text8 = lineEdit(QStringLiteral("Text8"), 100);
    Text9 = lineEdit(QStringLiteral("Text9"), 100);
    Text10 = lineEdit(QStringLiteral("Text10"), 100);

    addRow(QStringLiteral("结算日期"), DTPicker1, 1);
    addRow(QStringLiteral("对方经手人"), Text8, 0);
    addRow(QStringLiteral("承办人"), Text9, 1);
    addRow(QStringLiteral("负责人"), Text10, 0);
    m_rows[1] = m_rows[0];
    addRow(QString(), Label8, 0, 3);
    m_rows[1] = m_rows[0];
    addRow(QStringLiteral("备注"), Text7, 0, 3);
    m_rows[1] = m_rows[0];
    addOkCancel();

    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    // Tab order runs through the shared amount controls first, then this dialog's own fields, then
    // the two buttons.
    focusOrder({Combo1, Combo2, Combo3, Text3, DTPicker1, Text8, Text9, Text10, Text7, Command1, Command2});
    installKeyHandling();
}

void frmPactBalanceFact::prepare(const SubRecordDialogs::Request& r)
{
    // The base prepare returns the stored record for a modify request; an empty record means a new
    // settlement, so only the date default applies.
    const QSqlRecord rec = SettlementDialog::prepare(r, QStringLiteral("T_PactBalanceFact"));
    DTPicker1->setDate(QDate::currentDate());
    if (rec.isEmpty()) return;
    // A stored date that does not parse leaves the picker on today's date.
    const QDate when = Fmt::parseDate(Fmt::cell(rec.value(QStringLiteral("Balance_DateTime"))));
    if (when.isValid()) DTPicker1->setDate(when);
    Text8->setText(rec.value(QStringLiteral("Balance_YourJSR")).toString());
    Text9->setText(rec.value(QStringLiteral("Balance_CBR")).toString());
    Text10->setText(rec.value(QStringLiteral("Balance_Fzr")).toString());
    Text7->setPlainText(rec.value(QStringLiteral("Balance_Memo")).toString());
}

void frmPactBalanceFact::Command1_Click()
{
    // The second argument is false here and true in the plan dialog, with the message shown for a
    // missing amount.
    if (!checkCommon(QStringLiteral("请填入结算金额!"), false)) return;
    // Column names and values are matched by position, so both lists must keep the same order.
    // Balance_AddRen and AddTime get the current user and today's date, and the last argument is
    // the not-found message.
    const int id = store(QStringLiteral("T_PactBalanceFact"),
                         {QStringLiteral("Balance_DateTime"), QStringLiteral("Balance_YourJSR"), QStringLiteral("Balance_Bl"),
                          QStringLiteral("Balance_Money"), QStringLiteral("Balance_Style"), QStringLiteral("Balance_Kind"),
                          QStringLiteral("Balance_Fzr"), QStringLiteral("Balance_Memo"), QStringLiteral("Balance_CBR"),
                          QStringLiteral("Balance_AddRen"), QStringLiteral("AddTime")},
                         {DTPicker1->date(), Text8->text(), ratio(), amount(), styleId(), kindId(), Text10->text(),
                          Text7->toPlainText(), Text9->text(), UserCode, QDate::currentDate()},
                         QStringLiteral("对不起，没有找到此记录。"));
    // An id of 0 means nothing was saved, and the dialog stays open.
    if (id == 0) return;
    // The cells must follow the settlement grid's columns: the amount columns, then date, other
    // party's handler, our handler, person in charge and remark.
    writeBack(id, amountCells() + QStringList{Fmt::date(DTPicker1->date()), Text8->text(), Text9->text(), Text10->text(),
                                              Text7->toPlainText()});
    accept();
}
