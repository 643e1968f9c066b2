/*
 * Edits one change record of a contract in T_PactVary: change kind from a dictionary combo, date,
 * basis, approver, person in charge, reason, explanation and remark. prepare fills the kind combo
 * for new and stored records alike, sets the date default and then copies stored values over the
 * fields. Command1_Click requires a reason, stores the row and writes the cells back to the
 * editor's change grid in its column order.
 */
#include "frmPactVary.h"

#include "Fmt.h"
#include "Mod_DataManager.h"
#include "MsgService.h"
#include "Session.h"
#include "RunCommand.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>

frmPactVary::frmPactVary(QWidget* parent)
    : SubRecordDialog(parent, QStringLiteral("frmPactVary"), QStringLiteral("合同变更情况"), QStringLiteral("修改合同变更情况"))
{
    Combo1 = comboBox(QStringLiteral("Combo1"));
    Text2 = textArea(QStringLiteral("Text2"), 100);
    Text1 = textArea(QStringLiteral("Text1"), 100);
    Text3 = lineEdit(QStringLiteral("Text3"), 100);
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"));
    Text4 = lineEdit(QStringLiteral("Text4"), 100);
    Text5 = lineEdit(QStringLiteral("Text5"), 100);
    Text6 = textArea(QStringLiteral("Text6"), 100);

    addRow(QStringLiteral("变更类型"), Combo1, 0);
    addRow(QStringLiteral("变更日期"), DTPicker1, 1);
    addRow(QStringLiteral("变更依据"), Text3, 0);
    addRow(QStringLiteral("批准人"), Text4, 1);
    addRow(QStringLiteral("负责人"), Text5, 0);
    m_rows[1] = m_rows[0];
    addRow(QStringLiteral("变更原因"), Text2, 0, 3);
    addRow(QStringLiteral("变更说明"), Text1, 0, 3);
    addRow(QStringLiteral("备注"), Text6, 0, 3);
    m_rows[1] = m_rows[0];
    addOkCancel();
    // A fixed width of 520 with the height the layout asks for.
    resize(520, sizeHint().height());

    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    // Tab order follows the layout, not the order in which the widgets were created.
    focusOrder({Combo1, DTPicker1, Text3, Text4, Text5, Text2, Text1, Text6, Command1, Command2});
    installKeyHandling();
}

void frmPactVary::prepare(const SubRecordDialogs::Request& r)
{
    const QSqlRecord rec = takeRequest(r, QStringLiteral("T_PactVary"));
    // Dictionary 24 fills Combo1 and selects the stored PactVary_Kind, or 0 for a new record; the
    // combo is filled before the early return, so a new record gets it too.
    FillDictCombo(24, rec.isEmpty() ? 0 : rec.value(QStringLiteral("PactVary_Kind")).toInt(), Combo1);
    DTPicker1->setDate(QDate::currentDate());
    // An empty record is a new change, which keeps today's date and blank fields.
    if (rec.isEmpty()) return;
    Text2->setPlainText(rec.value(QStringLiteral("PactVary_Reason")).toString());
    Text1->setPlainText(rec.value(QStringLiteral("PactVary_Memo")).toString());
    Text3->setText(rec.value(QStringLiteral("PactVary_By")).toString());
    const QDate when = Fmt::parseDate(Fmt::cell(rec.value(QStringLiteral("PactVary_DateTime"))));
    if (when.isValid()) DTPicker1->setDate(when);
    Text4->setText(rec.value(QStringLiteral("PactVary_PZR")).toString());
    Text5->setText(rec.value(QStringLiteral("PactVary_FZR")).toString());
    Text6->setPlainText(rec.value(QStringLiteral("PactVary_Memo1")).toString());
}

void frmPactVary::Command1_Click()
{
    if (Text2->toPlainText().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("变更原因不能为空！"), Msg::OkOnly | Msg::Critical, QString(), this);
        return;
    }
    // With no entry selected the kind is stored as 0, the same value prepare selects for a new
    // record.
    const int kind = Combo1->currentIndex() >= 0 ? Combo1->currentData().toInt() : 0;
    // Names and values are matched by position: the explanation goes to PactVary_Memo and the
    // remark to PactVary_Memo1, the same fields prepare reads them from.
    const int id = store(QStringLiteral("T_PactVary"),
                         {QStringLiteral("PactVary_DateTime"), QStringLiteral("PactVary_Kind"), QStringLiteral("PactVary_Reason"),
                          QStringLiteral("PactVary_Memo"), QStringLiteral("PactVary_Memo1"), QStringLiteral("PactVary_By"),
                          QStringLiteral("PactVary_PZR"), QStringLiteral("PactVary_FZR"), QStringLiteral("PactVary_AddRen"),
                          QStringLiteral("AddTime")},
                         {DTPicker1->date(), kind, Text2->toPlainText(), Text1->toPlainText(), Text6->toPlainText(),
                          Text3->text(), Text4->text(), Text5->text(), UserCode, QDate::currentDate()},
                         QStringLiteral("对不起，没有找到此记录。"));
    // An id of 0 means nothing was saved, and the dialog stays open.
    if (id == 0) return;
    // The cells follow the change grid's columns: type text, reason, explanation, basis, date,
    // approver, person in charge, remark.
    writeBack(id, {Combo1->currentText(), Text2->toPlainText(), Text1->toPlainText(), Text3->text(),
                   Fmt::date(DTPicker1->date()), Text4->text(), Text5->text(), Text6->toPlainText()});
    accept();
}
