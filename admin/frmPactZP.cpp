/*
 * Hands every contract and customer of one account to another account, chosen in a combo box,
 * after a warning and a confirmation. The source account is shown in Label3 and read back from it
 * when saving, so that label carries the dialog's state. Command1_Click checks the choice, asks
 * for confirmation and calls AdminStore::handOver. It keeps the button disabled while the transfer
 * runs and enables it again on every exit that leaves the dialog open.
 */
#include "frmPactZP.h"
#include "AdminStore.h"
#include "FormParts.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "RunCommand.h"
#include "Session.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormParts;

frmPactZP::frmPactZP(const QString& source, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPactZP"));
    setWindowTitle(QStringLiteral("业务指派"));
    Label1 = label(this, "Label1", QStringLiteral("此功能请慎用！"));
    Label1->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    Label4 = label(this, "Label4",
                   QStringLiteral("业务指派:是指将此帐户的所有合同信息与客户信息指派给另一帐户。此功能主要用于当某一人员离职时,"
                                  "可以将其所有的合同与客户指派给某一用户进行管理。"));
    Label4->setWordWrap(true);
    Label2 = label(this, "Label2", QStringLiteral("将"));
    Label3 = label(this, "Label3", source);
    Label3->setStyleSheet(QStringLiteral("color: #0000c0;"));
    Label5 = label(this, "Label5", QStringLiteral("的所有业务信息指派给"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(150);
    Combo1->addItems(AdminStore::otherAccounts(source));
    // Nothing is preselected, so the user must pick a receiver. An empty currentText is refused on
    // save.
    Combo1->setCurrentIndex(-1);
    Label6 = label(this, "Label6", QStringLiteral("进行管理。"));
    Command1 = button(this, "Command1", QStringLiteral("确定指派"));
    Command2 = button(this, "Command2", QStringLiteral("取消"));

    auto* sentence = new QHBoxLayout;
    // The five widgets read as one sentence, in order: hand the business of the source account to
    // the chosen account for management.
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label5),
                       static_cast<QWidget*>(Combo1), static_cast<QWidget*>(Label6)})
        sentence->addWidget(w);
    sentence->addStretch();
    auto* main = new QVBoxLayout(this);
    main->addWidget(Label1);
    main->addWidget(Label4);
    main->addLayout(sentence);
    main->addLayout(buttonRow({Command1, Command2}));
    setMinimumWidth(480);

    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

void frmPactZP::Command1_Click()
{
    const QString target = Combo1->currentText();
    // The source is read from the label set in the constructor, not from a member variable.
    const QString source = Label3->text();
    // No records may end up owned by nobody, nor by an account that has gone meanwhile.
    if (target.isEmpty()) {
        Msg::box(QStringLiteral("请选择接收业务的帐户。"), Msg::Critical, AppTitle, this);
        return;
    }
    auto targetGone = [&] {
        Msg::box(QStringLiteral("帐户“%1”已不存在，请重新选择。").arg(target), Msg::Critical, AppTitle, this);
    };
    // Checked again right before the confirmation, because the combo was filled when the dialog
    // opened and the account may have been removed since.
    if (!AccountExists(target)) return targetGone();
    if (Msg::box(QStringLiteral("确定指派吗？"), Msg::YesNo, AppTitle, this) != Msg::Yes) return;
    // Disabled so that a second click cannot start another handover while this one is still
    // running.
    Command1->setEnabled(false);
    bool moved = false;
    try {
        moved = AdminStore::handOver(source, target);
    } catch (...) {
        Command1->setEnabled(true);
        throw;
    }
    // A false result from handOver is reported with the same "account no longer exists" message as
    // the earlier check, and the user may choose again.
    if (!moved) {
        Command1->setEnabled(true);
        return targetGone();
    }
    Msg::box(QStringLiteral("指派成功！"), Msg::OkOnly, AppTitle, this);
    accept();
}
