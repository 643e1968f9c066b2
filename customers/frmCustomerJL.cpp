/*
 * Builds the contact-record dialog and the free functions that open it in three ways or delete a
 * record from the main window's contact list. Each opener fills the choice boxes and any stored
 * values, sets caption, tag and grid row for an edit, then runs the dialog modally through
 * CommandHooks::execModal. The customer's ID travels as text in the customer box's "Tag" property,
 * and an empty tag blocks saving. Command1_Click gathers the widgets into a ContactRecord, then
 * updates or adds it depending on the caption. A successful edit is copied back into its grid row,
 * while an add reloads the contact list.
 */
#include "frmCustomerJL.h"
#include "CommandHooks.h"
#include "ContactRecords.h"
#include "CustomerServices.h"
#include "EditKeys.h"
#include "FormButton.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Mod_DataManager.h"
#include "MsgService.h"
#include "PagingState.h"
#include "RunCommand.h"
#include "Session.h"
#include "frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Returns the same pointer it was given, so a widget can be created and named in one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Every date field shares this setup: a calendar popup and the year/month/day display format.
QDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* d = named(new QDateEdit(parent), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    d->setMinimumWidth(120);   // room for the widest date, 2026/12/30
    return d;
}

using Forms::button;

// The item data of the chosen entry, or 0 when the box shows no text.
int chosenId(const QComboBox* combo)
{
    // A box showing no text counts as nothing chosen, whatever its current index holds; an entry
    // without item data also gives 0, since an invalid QVariant converts to 0.
    return combo->currentText().isEmpty() ? 0 : combo->currentData().toInt();
}

// When the main window is not loaded, the dialog is created without a parent and becomes a
// top-level window.
QWidget* mainWindowOrNull()
{
    return frmMain::isLoaded() ? frmMain::instance() : nullptr;
}

// way and importance are the item IDs to preselect; the add openers pass 0 for both.
void fillChoices(frmCustomerJL& dlg, int way, int importance)
{
    FillDictCombo(ContactRecords::DictWay, way, dlg.Combo1);
    FillDictCombo(ContactRecords::DictImportance, importance, dlg.Combo2);
}

} // namespace

frmCustomerJL::frmCustomerJL(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCustomerJL"));
    setWindowTitle(QStringLiteral("客户交流"));

    Text2 = named(new QLineEdit(this), "Text2");
    Text2->setReadOnly(true);
    // Only the picker fills it: Tab and Enter pass it by, a click still selects its text.
    Text2->setFocusPolicy(Qt::ClickFocus);
    CurtButton1 = button(this, "CurtButton1", QStringLiteral("…"));
    CurtButton1->setFixedWidth(30);
    CurtButton2 = button(this, "CurtButton2", QStringLiteral("详细信息"));
    Combo1 = named(new QComboBox(this), "Combo1");
    Combo2 = named(new QComboBox(this), "Combo2");
    DTPicker2 = datePicker(this, "DTPicker2");
    Text1 = named(new QPlainTextEdit(this), "Text1");
    // Tab moves to the next field instead of inserting a tab into the content.
    Text1->setTabChangesFocus(true);
    Check1 = named(new QCheckBox(QStringLiteral("是否设置成备忘。系统在"), this), "Check1");
    DTPicker1 = datePicker(this, "DTPicker1");
    Command1 = button(this, "Command1", QStringLiteral("确定(&O)"));
    Command2 = button(this, "Command2", QStringLiteral("取消(&C)"));

    auto label = [this](const QString& text) { return new QLabel(text, this); };
    auto* grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("客户名称")), 0, 0);
    auto* customer = new QHBoxLayout;
    customer->addWidget(Text2, 1);
    customer->addWidget(CurtButton1);
    customer->addWidget(CurtButton2);
    grid->addLayout(customer, 0, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("交流方式")), 1, 0);
    grid->addWidget(Combo1, 1, 1);
    grid->addWidget(label(QStringLiteral("重要程度")), 1, 2);
    grid->addWidget(Combo2, 1, 3);
    grid->addWidget(label(QStringLiteral("交流日期")), 2, 0);
    grid->addWidget(DTPicker2, 2, 1);
    grid->addWidget(label(QStringLiteral("交流内容")), 3, 0, Qt::AlignTop);
    grid->addWidget(Text1, 3, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* reminder = new QHBoxLayout;
    reminder->addWidget(Check1);
    reminder->addWidget(DTPicker1);
    reminder->addWidget(label(QStringLiteral("进行提醒。")));
    reminder->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(reminder);
    top->addLayout(buttons);
    resize(520, 340);

    // Form load: both dates today; the reminder day follows the tick.
    DTPicker1->setDate(QDate::currentDate());
    DTPicker2->setDate(QDate::currentDate());
    // Called directly because toggled fires only on a change: the box starts unticked, so this is
    // what disables the reminder day at first.
    Check1_Click();

    // Connected after the initial dates and state are set, so that setup triggers no handlers.
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(CurtButton1, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton1_Click(); }));
    connect(CurtButton2, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton2_Click(); }));
    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    EditKeys::install(this, EditKeys::Enter::MovesOnAfterLineBreak);
    // The first field a user fills in; the customer box above it is filled by the picker.
    Combo1->setFocus();
}

void frmCustomerJL::setCustomer(const QString& name, const QString& idText)
{
    Text2->setText(name);
    // Storing "" clears the ID. A box that was never set also reads back empty, because an unset
    // property converts to an empty string.
    Text2->setProperty("Tag", idText);
}

QString frmCustomerJL::customerTag() const { return Text2->property("Tag").toString(); }

void frmCustomerJL::Check1_Click() { DTPicker1->setEnabled(Check1->isChecked()); }

void frmCustomerJL::CurtButton1_Click()
{
    // When the picker is cancelled, the box keeps its previous customer.
    if (const std::optional<PickedCustomer> c = PickCustomer(this)) setCustomer(c->name, QString::number(c->id));
}

void frmCustomerJL::CurtButton2_Click()
{
    if (Text2->text().isEmpty()) return;
    ShowCustomerReadOnly(this, customerTag().toLongLong());
}

void frmCustomerJL::Command1_Click()
{
    ContactRecord rec;
    rec.way = chosenId(Combo1);
    rec.importance = chosenId(Combo2);
    // The check uses the ID tag, not the shown name. A name opened without an ID is therefore
    // still refused.
    if (customerTag().isEmpty()) {
        Msg::box(QStringLiteral("客户名称不能为空。"), Msg::Critical, QString(), this);
        return;
    }
    rec.customerId = customerTag().toLongLong();
    rec.content = Text1->toPlainText();
    rec.remind = Check1->isChecked();
    rec.remindDay = DTPicker1->date();
    rec.contactDate = DTPicker2->date();
    // Stays an invalid QTime unless the edit opener set it, which happens only when the stored
    // contact date is valid.
    rec.contactTime = m_contactTime;

    // The mode comes only from the caption; OpenContactForEdit is the only code here that sets
    // this caption.
    if (windowTitle() == QString::fromUtf8(EditCaption)) {
        rec.id = m_tag.toLongLong();
        // On failure the dialog stays open with its input, and the grid is left untouched.
        if (!ContactRecords::update(rec)) {
            Msg::box(QStringLiteral("对不起，没有找到要修改的记录。"), Msg::Critical, QString(), this);
            return;
        }
        writeBackGridRow();
        Msg::box(QStringLiteral("修改成功。"), Msg::OkOnly, QString(), this);
    } else {
        ContactRecords::add(rec);
        // Opened from the customer editor (no picker), the main window is left alone. A list
        // that fails to reload is reported; the dialog still closes, so nothing is added twice.
        if (!CurtButton1->isHidden())
            RunCommand(this, [] { ContactRecords::FillContactRecordPage(frmMain::instance()->VS1, ContactListFilter); });
        Msg::box(QStringLiteral("新增客户交流信息成功。"), Msg::OkOnly, QString(), this);
    }
    // Both branches close the dialog with accept after reporting success.
    accept();
}

void frmCustomerJL::writeBackGridRow()
{
    if (!frmMain::isLoaded()) return;
    ListGrid* grid = frmMain::instance()->VS1;
    // Only the row the record was opened from, and only while it still shows that record.
    if (m_gridRow < grid->fixedRows() || m_gridRow >= grid->rows() || grid->textMatrix(m_gridRow, 0) != m_tag) return;
    grid->setTextMatrix(m_gridRow, 2, Text2->text());
    grid->setTextMatrix(m_gridRow, 3, Combo1->currentText());
    grid->setTextMatrix(m_gridRow, 4, Text1->toPlainText());
    grid->setTextMatrix(m_gridRow, 5, Combo2->currentText());
    grid->setTextMatrix(m_gridRow, 6, Check1->isChecked() ? QStringLiteral("提醒") : QStringLiteral("不提醒"));
    // With the reminder unticked, column 7 keeps whatever reminder day it showed before.
    if (Check1->isChecked()) grid->setTextMatrix(m_gridRow, 7, Fmt::date(DTPicker1->date()));
    // An invalid kept time becomes midnight, so the cell shows the picked day at 00:00.
    grid->setTextMatrix(m_gridRow, 8, Fmt::cell(QDateTime(DTPicker2->date(), m_contactTime.isValid() ? m_contactTime : QTime(0, 0))));
    grid->setTextMatrix(m_gridRow, 9, UserName);
}

void OpenContactForAdd()
{
    frmCustomerJL dlg(mainWindowOrNull());
    fillChoices(dlg, 0, 0);
    CommandHooks::execModal(&dlg);
}

void OpenContactForEdit(const QString& id, int row)
{
    frmCustomerJL dlg(mainWindowOrNull());
    // An empty result means the record no longer exists; the dialog then opens with empty fields.
    if (const std::optional<ContactRecord> rec = ContactRecords::load(id.toLongLong())) {
        // When the stored customer is not found, the box and its tag stay empty, and a save is
        // refused with "客户名称不能为空。".
        if (rec->customerFound) dlg.setCustomer(rec->customerName, QString::number(rec->customerId));
        fillChoices(dlg, rec->way, rec->importance);
        dlg.Text1->setPlainText(rec->content);
        dlg.Check1->setChecked(rec->remind);
        if (rec->remind && rec->remindDay.isValid()) dlg.DTPicker1->setDate(rec->remindDay);
        // A record without a valid contact date shows today, and its time of day is not kept.
        dlg.DTPicker2->setDate(rec->contactDate.isValid() ? rec->contactDate : QDate::currentDate());
        if (rec->contactDate.isValid()) dlg.setContactTime(rec->contactTime);
    }
    // A record gone since the list was loaded opens with only its caption and tag.
    dlg.setTag(id);
    dlg.setGridRow(row);
    dlg.setWindowTitle(QString::fromUtf8(frmCustomerJL::EditCaption));
    CommandHooks::execModal(&dlg);
}

void OpenContactForCustomer(QWidget* parent, qint64 customerId, const QString& customerName)
{
    // An explicit parent wins; otherwise the main window is used when it is loaded.
    frmCustomerJL dlg(parent ? parent : mainWindowOrNull());
    fillChoices(dlg, 0, 0);
    // Without a customer ID the tag stays empty and a save is refused.
    dlg.setCustomer(customerName, customerId > 0 ? QString::number(customerId) : QString());
    // Hiding CurtButton1 locks the customer and also tells Command1_Click not to reload the main
    // contact list.
    dlg.CurtButton1->hide();
    dlg.CurtButton2->hide();
    CommandHooks::execModal(&dlg);
}

void DeleteContactRecordCommand()
{
    frmMain* w = frmMain::instance();
    ListGrid* grid = w->VS1;
    // An empty list returns without any message.
    if (grid->dataRows() < 1) return;
    if (!HasGridSelection(grid)) {
        Msg::box(QStringLiteral("请选择要删除的记录。"), Msg::Critical, QString(), w);
        return;
    }
    if (Msg::box(QStringLiteral("确定删除已选择的记录吗？"), Msg::YesNo, QString(), w) != Msg::Yes) return;
    // Only the grid's current row is removed, and only after the Yes answer.
    const int row = grid->row();
    ContactRecords::remove(grid->textMatrix(row, 0).toLongLong());
    // ListColumns - 1 is passed as the index of the list's last column.
    MarkRowDeleted(grid, row, ContactRecords::ListColumns - 1);
}
