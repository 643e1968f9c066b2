/*
 * Dialog that takes one sender name, stores it for the signed-in user through AddSenderName and
 * then refills the sender grid and combo it was given. The calling windows therefore show the new
 * name as soon as the dialog closes, without reloading themselves.
 */
#include "frmAddFSR.h"
#include "MailLoaders.h"
#include "MailStore.h"
#include "MsgService.h"
#include "RunCommand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmAddFSR::frmAddFSR(ListGrid* senderGrid, QComboBox* senderCombo, QWidget* parent)
    : QDialog(parent), m_grid(senderGrid), m_combo(senderCombo)
{
    setObjectName(QStringLiteral("frmAddFSR"));
    setWindowTitle(QStringLiteral("新增发件人"));
    Label1 = new QLabel(QStringLiteral("发件人名称"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    // Names longer than 25 characters cannot be typed or pasted in.
    Text1->setMaxLength(25);
    Command1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Text1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addLayout(buttons);
    // OK runs through Guarded, as the other handlers of these windows do; Cancel only rejects the
    // dialog.
    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

void frmAddFSR::Command1_Click()
{
    // Only an empty text is refused here; a name made only of blanks passes this test.
    if (Text1->text().isEmpty()) {
        Msg::box(QStringLiteral("*为必填项。"), Msg::Critical, QString(), this);
        return;
    }
    AddSenderName(Text1->text());
    Msg::box(QStringLiteral("新增成功。"), Msg::OkOnly, QString(), this);
    // The grid refill is handed the combo as well, and the combo is then refilled on its own;
    // either pointer may be null and is then skipped.
    if (m_grid) FillSenderGrid(m_grid, m_combo);
    if (m_combo) FillSenderCombo(m_combo);
    accept();
}
