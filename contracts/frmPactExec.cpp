/*
 * Edits one execution record of a contract in T_PactExec: person in charge, execution date, what
 * was done and a remark. It derives from SubRecordDialog directly, without the settlement amount
 * controls. prepare takes the editor's request and fills the fields from the stored row when there
 * is one. Command1_Click requires the execution text, stores the row and writes the cells back to
 * the editor's execution grid.
 */
#include "frmPactExec.h"

#include "Fmt.h"
#include "MsgService.h"
#include "Session.h"
#include "RunCommand.h"

#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>

frmPactExec::frmPactExec(QWidget* parent)
    : SubRecordDialog(parent, QStringLiteral("frmPactExec"), QStringLiteral("合同执行情况"), QStringLiteral("修改合同执行情况"))
{
    Text4 = lineEdit(QStringLiteral("Text4"), 25);
    DTPicker1 = datePicker(QStringLiteral("DTPicker1"));
    Text2 = textArea(QStringLiteral("Text2"), 100);
    Text1 = textArea(QStringLiteral("Text1"), 100);

    addRow(QStringLiteral("负责人"), Text4, 0);
    addRow(QStringLiteral("执行日期"), DTPicker1, 1);
    addRow(QStringLiteral("执行情况"), Text2, 0, 3);
    addRow(QStringLiteral("备注"), Text1, 0, 3);
    m_rows[1] = m_rows[0];
    addOkCancel();
    // A fixed width of 480 with the height the layout asks for.
    resize(480, sizeHint().height());

    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    installKeyHandling();
}

void frmPactExec::prepare(const SubRecordDialogs::Request& r)
{
    const QSqlRecord rec = takeRequest(r, QStringLiteral("T_PactExec"));
    // Today is the default; a stored date that parses replaces it.
    DTPicker1->setDate(QDate::currentDate());
    if (rec.isEmpty()) return;
    Text4->setText(rec.value(QStringLiteral("PactExec_Fzr")).toString());
    const QDate when = Fmt::parseDate(Fmt::cell(rec.value(QStringLiteral("PactExec_Addtime"))));
    if (when.isValid()) DTPicker1->setDate(when);
    Text2->setPlainText(rec.value(QStringLiteral("PactExec_Exec")).toString());
    Text1->setPlainText(rec.value(QStringLiteral("PactEXEC_Memo")).toString());
}

void frmPactExec::Command1_Click()
{
    // Only the execution text is required, and text of whitespace alone counts as empty.
    if (Text2->toPlainText().trimmed().isEmpty()) {
        Msg::box(QStringLiteral("执行情况不能为空。"), Msg::OkOnly | Msg::Critical, QString(), this);
        return;
    }
    // The time is rebuilt from hour, minute and second so AddTime carries no milliseconds:
    // 10:15:30.742 becomes 10:15:30.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // The three texts are stored trimmed.
    const int id = store(QStringLiteral("T_PactExec"),
                         {QStringLiteral("PactExec_Addtime"), QStringLiteral("PactExec_Exec"), QStringLiteral("PactExec_Fzr"),
                          QStringLiteral("PactExec_AddRen"), QStringLiteral("PactEXEC_Memo"), QStringLiteral("AddTime")},
                         {DTPicker1->date(), Text2->toPlainText().trimmed(), Text4->text().trimmed(), UserCode,
                          Text1->toPlainText().trimmed(), now},
                         QStringLiteral("对不起，未找到要修改的记录。"));
    if (id == 0) return;
    // The grid shows the texts as typed until it is filled again.
    writeBack(id, {Fmt::date(DTPicker1->date()), Text4->text(), Text2->toPlainText(), Text1->toPlainText()});
    // Only an addition is confirmed with a message; a modify closes without one.
    if (!isModify()) Msg::box(QStringLiteral("新增成功！"), Msg::OkOnly | Msg::Question, QString(), this);
    accept();
}
