#include "frmSearchJl.h"
#include "CommandHooks.h"
#include "ContactRecords.h"
#include "MsgService.h"
#include "PagingState.h"
#include "RunCommand.h"
#include "frmMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

frmSearchJl::frmSearchJl(QWidget* parent) : frmSearchCus(parent)
{
    setObjectName(QStringLiteral("frmSearchJl"));
    setWindowTitle(QStringLiteral("查找交流信息"));
    Option1[0]->setText(QStringLiteral("显示所有客户交流信息"));
    // The run is this dialog's own.
    disconnect(Command2, &QPushButton::clicked, this, nullptr);
    connect(Command2, &QPushButton::clicked, this, Guarded(this, [this] { Command2_Click(); }));
}

void frmSearchJl::Command2_Click()
{
    ListGrid* grid = frmMain::instance()->VS1;
    if (Option1[0]->isChecked()) {
        // All records once; the kept condition stays for the pagers.
        SqlFilter all(QStringLiteral("1=1"));
        ContactRecords::FillContactRecordPage(grid, all);
        accept();
        return;
    }
    if (Combo1->currentText().isEmpty() || Combo1->currentIndex() >= List1->count()) {
        Msg::box(QStringLiteral("请选择查询字段。"), Msg::Critical, QString(), this);
        return;
    }
    if (Text1->text().isEmpty()) {
        Msg::box(QStringLiteral("查询内容不能为空。"), Msg::Critical, QString(), this);
        return;
    }
    ContactListFilter = ContactRecords::searchFilter(List1->item(Combo1->currentIndex())->text(), Text1->text());
    ContactRecords::FillContactRecordPage(grid, ContactListFilter);
    accept();
}

void FindContactRecords()
{
    frmSearchJl dlg(frmMain::instance());
    for (const ContactRecords::SearchField& f : ContactRecords::searchFields())
        dlg.addField(QString::fromUtf8(f.caption), QString::fromLatin1(f.column));
    dlg.Combo1->setCurrentIndex(0);
    CommandHooks::execModal(&dlg);
}
