/*
 * Reuses the customer search dialog for contact records. It replaces the title, the show-all
 * caption and the two runs, which fill frmMain's VS1 instead of the customer list.
 * FindContactRecords loads the fields and shows the dialog modally.
 */
#include "frmSearchJl.h"
#include "CommandHooks.h"
#include "ContactRecords.h"
#include "PagingState.h"
#include "frmMain.h"

#include <QComboBox>
#include <QRadioButton>

frmSearchJl::frmSearchJl(QWidget* parent) : frmSearchCus(parent)
{
    setObjectName(QStringLiteral("frmSearchJl"));
    setWindowTitle(QStringLiteral("查找交流信息"));
    Option1[0]->setText(QStringLiteral("显示所有客户交流信息"));
}

void frmSearchJl::showAll()
{
    // All records once; the kept condition stays for the pagers.
    SqlFilter all(QStringLiteral("1=1"));
    ContactRecords::FillContactRecordPage(frmMain::instance()->VS1, all);
}

bool frmSearchJl::search(const QString& column, const QString& text)
{
    // Whatever searchFilter returns is stored and the result is always true, so the base's field
    // message never follows a search here.
    ContactListFilter = ContactRecords::searchFilter(column, text);
    ContactRecords::FillContactRecordPage(frmMain::instance()->VS1, ContactListFilter);
    return true;
}

void FindContactRecords()
{
    frmSearchJl dlg(frmMain::instance());
    for (const ContactRecords::SearchField& f : ContactRecords::searchFields())
        dlg.addField(QString::fromUtf8(f.caption), QString::fromLatin1(f.column));
    dlg.Combo1->setCurrentIndex(0);
    CommandHooks::execModal(&dlg);
}
