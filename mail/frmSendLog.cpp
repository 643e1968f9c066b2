/*
 * Dialog with the send-task grid above and a read-only detail pane below. Clicking a task row puts
 * SendTaskDetails for the ID in its first column into the pane. Deleting a task goes through
 * ConfirmDeleteRow and DeleteMailTask, then the grid is refilled and the pane cleared.
 */
#include "frmSendLog.h"
#include "FormButton.h"
#include "ListGrid.h"
#include "MailLoaders.h"
#include "MailStore.h"
#include "MsgService.h"
#include "RunCommand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmSendLog::frmSendLog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSendLog"));
    setWindowTitle(QStringLiteral("邮件发送记录"));
    resize(780, 560);
    Label1 = new QLabel(QStringLiteral("发送任务："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    VS1 = new ListGrid(this);
    VS1->setObjectName(QStringLiteral("VS1"));
    Label2 = new QLabel(QStringLiteral("发送明细："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CurtButton8 = Forms::button(this, "CurtButton8", QStringLiteral("删除"));
    auto* v = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(Label1);
    head->addStretch(1);
    head->addWidget(CurtButton8);
    v->addLayout(head);
    v->addWidget(VS1, 3);
    v->addWidget(Label2);
    v->addWidget(Text1, 2);
    connect(VS1, &QAbstractItemView::clicked, this, Guarded(this, [this] { VS1_Click(); }));
    connect(CurtButton8, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton8_Click(); }));
}

void frmSendLog::VS1_Click()
{
    // Clicks on an empty grid or on a header row (a row below fixedRows) are ignored.
    if (VS1->dataRows() < 1 || VS1->row() < VS1->fixedRows()) return;
    bool ok = false;
    // Column 0 holds the task ID; a row whose first cell is not a number leaves the pane as it
    // was.
    const int id = VS1->textMatrix(VS1->row(), 0).toInt(&ok);
    if (!ok) return;
    Text1->setPlainText(SendTaskDetails(id));
}

void frmSendLog::CurtButton8_Click()
{
    const int id = ConfirmDeleteRow(VS1, this);
    if (!id) return;
    DeleteMailTask(id);
    // The pane is cleared along with the refill, since its text may describe the task just
    // deleted.
    FillSendTaskGrid(VS1);
    Text1->clear();
    Msg::box(QStringLiteral("删除成功！"), Msg::OkOnly, QString(), this);
}
