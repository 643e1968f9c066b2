/*
 * Backup dialog: the folder box starts at BackupFolder(), Command1 picks another folder, and
 * Command2 runs DbBackup::backupTo on the box's folder and reports the outcome. The dialog closes
 * after every backup attempt, whether it succeeded, failed or was refused.
 */
#include "frmFileCopy.h"
#include "DbBackup.h"
#include "FormParts.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "RunCommand.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormParts;

frmFileCopy::frmFileCopy(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFileCopy"));
    setWindowTitle(QStringLiteral("数据备份"));
    Label1 = label(this, "Label1", QStringLiteral("请选择数据备份地址："));
    Text1 = lineBox(this, "Text1");
    // The folder is not made here but by the set-up: a missing one fails the backup.
    Text1->setText(QDir::toNativeSeparators(BackupFolder()));
    Command1 = button(this, "Command1", QStringLiteral("选择"));
    Label2 = label(this, "Label2", QStringLiteral("注：此备份仅用于单机版。"));
    Command2 = button(this, "Command2", QStringLiteral("开始备份(&S)"));
    Command3 = button(this, "Command3", QStringLiteral("取消(&C)"));

    auto* folder = new QHBoxLayout;
    folder->addWidget(Text1, 1);
    folder->addWidget(Command1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Label2);
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto* main = new QVBoxLayout(this);
    main->addWidget(Label1);
    main->addLayout(folder);
    main->addLayout(buttons);
    setMinimumWidth(460);

    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    connect(Command2, &QPushButton::clicked, this, Guarded(this, [this] { Command2_Click(); }));
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
}

void frmFileCopy::Command1_Click()
{
    const QString named = Text1->text().trimmed();
    // An empty box browses from the default folder; an empty result leaves the box unchanged.
    const QString chosen = Msg::folder(QStringLiteral("选择备份路径"), this, named.isEmpty() ? BackupFolder() : named);
    if (!chosen.isEmpty()) Text1->setText(QDir::toNativeSeparators(chosen));
}

void frmFileCopy::Command2_Click()
{
    // Disabled at once, so a second click cannot start another backup while this one runs; it is
    // not re-enabled because the dialog closes below.
    Command2->setEnabled(false);
    if (!DbBackup::embedded()) {
        // The server's database is backed up by its administrator.
        Msg::box(QStringLiteral("此备份仅用于单机版。"), Msg::Critical, AppTitle, this);
    } else {
        try {
            // The separators are turned back from the native form shown in the box. The day
            // defaults to today, so a second backup on the same day replaces the earlier file of
            // that name.
            DbBackup::backupTo(QDir::fromNativeSeparators(Text1->text()));
            Msg::box(QStringLiteral("备份成功!"), Msg::OkOnly | Msg::Question, AppTitle, this);
        } catch (const std::exception& e) {
            // backupTo throws texts meant for the user, so the message is shown through ErrorText
            // rather than replaced.
            Msg::box(ErrorText(e), Msg::Critical, AppTitle, this);
        }
    }
    accept();
}
