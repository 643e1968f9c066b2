/*
 * Dialog listing sender names in a grid, with buttons to add and delete them. Adding opens
 * frmAddFSR over the same grid and combo, and that dialog refills both itself. Deleting goes
 * through ConfirmDeleteRow and then refresh. refresh also runs once at construction, so the list
 * and combo are current when the window opens.
 */
#include "frmFSR.h"
#include "CommandHooks.h"
#include "FormButton.h"
#include "ListGrid.h"
#include "MailLoaders.h"
#include "MailStore.h"
#include "MsgService.h"
#include "RunCommand.h"
#include "frmAddFSR.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

frmFSR::frmFSR(QComboBox* senderCombo, QWidget* parent) : QDialog(parent), m_combo(senderCombo)
{
    setObjectName(QStringLiteral("frmFSR"));
    setWindowTitle(QStringLiteral("管理发件人"));
    resize(360, 320);
    VS1 = new ListGrid(this);
    VS1->setObjectName(QStringLiteral("VS1"));
    CurtButton7 = Forms::button(this, "CurtButton7", QStringLiteral("新增发件人"));
    CurtButton8 = Forms::button(this, "CurtButton8", QStringLiteral("删除发件人"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CurtButton7);
    buttons->addWidget(CurtButton8);
    buttons->addStretch(1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(buttons);
    v->addWidget(VS1, 1);
    connect(CurtButton7, &QPushButton::clicked, this, Guarded(this, [this] {
        // The sub-dialog gets VS1 and the combo so its save refills them; nothing is refreshed
        // here after it closes.
        frmAddFSR dlg(VS1, m_combo, this);
        CommandHooks::execModal(&dlg);
    }));
    connect(CurtButton8, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton8_Click(); }));
    refresh();
}

void frmFSR::refresh()
{
    FillSenderGrid(VS1, m_combo);
    if (m_combo) FillSenderCombo(m_combo);
}

void frmFSR::CurtButton8_Click()
{
    const int id = ConfirmDeleteRow(VS1, this);
    // A zero ID ends the handler without deleting anything.
    if (!id) return;
    DeleteSenderName(id);
    // Refreshing before the message means the row is already gone when the box appears.
    refresh();
    Msg::box(QStringLiteral("删除成功。"), Msg::OkOnly, QString(), this);
}
