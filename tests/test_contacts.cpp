// Contact records: the list and its commands, the editor, the search, the grid service.
#include "CommandHooks.h"
#include "ContactHooks.h"
#include "ContactServices.h"
#include "Db.h"
#include "Fixture.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "PagingState.h"
#include "Pub_Common.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "frmCustomerJL.h"
#include "frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Codes stored in JLStyle (the way of contact) and JLZYD (the importance). The list turns them
// into captions. A code of 0 has no caption and shows as an empty cell, as the second row in cells
// shows.
constexpr int Phone = 51, Meeting = 52, Normal = 56, Important = 57;

// Inserts a customer of kind 12, owned by `owner` and given a fresh FjFlag, and returns its new
// ID. The owner decides whose list shows the customer's records: in cells, the records on li's
// customer are not listed for Admin.
qint64 addCustomer(const QString& name, const QString& owner = QStringLiteral("Admin"))
{
    return Db::insertWithNewID(QStringLiteral("T_Customer"),
                               {QStringLiteral("Customer_Name"), QStringLiteral("Customer_Kind"), QStringLiteral("AddRen"),
                                QStringLiteral("FjFlag")},
                               {name, 12, owner, NewGuidText()});
}

// Inserts one contact record and returns its ID. The flag goes through Db::flagValue and both
// dates through Db::dateValue. The default QDate{} is invalid, and the list shows such a day as an
// empty cell (row 1 in cells).
qint64 addRecord(qint64 customer, int way, int importance, const QString& content, bool remind = false, const QDate& day = {},
                 const QDate& date = {}, const QString& addren = QStringLiteral("Admin"))
{
    return Db::insertWithNewID(QStringLiteral("T_CustomerJL"),
                               {QStringLiteral("Customer_ID"), QStringLiteral("JLStyle"), QStringLiteral("JLZYD"),
                                QStringLiteral("JLContent"), QStringLiteral("IsTX"), QStringLiteral("DayTx"),
                                QStringLiteral("addtime"), QStringLiteral("addren")},
                               {customer, way, importance, content, Db::flagValue(remind), Db::dateValue(day),
                                Db::dateValue(date), addren});
}

// The stored record: customer, way, importance, content, reminder, reminder day, date, recorder.
QStringList stored(qint64 id)
{
    // Formats each column with Fmt::cell, so the tests compare text such as "2026/2/1" rather than
    // raw variants.
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Customer_ID, JLStyle, JLZYD, JLContent, IsTX, DayTx, addtime, addren"
                                          " FROM T_CustomerJL WHERE ID = ?"),
                           {id});
    // An ID with no row gives an empty list. deleteRow relies on this to tell a deleted record
    // (empty) from a kept one (8 entries).
    if (!q.next()) return {};
    QStringList out;
    // Eight is the number of columns in the SELECT above; a new column there needs this bound
    // raised too.
    for (int i = 0; i < 8; ++i) out << Fmt::cell(q.value(i));
    return out;
}

// Every cell of one grid row, from column 0 (the ID) to the last. Row 0 is the header row, so
// rowCells(g, 0) gives the captions.
QStringList rowCells(const ListGrid* g, int row)
{
    QStringList out;
    for (int c = 0; c < g->cols(); ++c) out << g->textMatrix(row, c);
    return out;
}

// A real double click on a data row (0 = the first) of a grid; its window is shown for it.
void doubleClickRow(ListGrid* grid, int dataRow)
{
    // The window must be exposed first. Until the grid is laid out on screen, visualRect and the
    // viewport's mouse events have nothing to act on.
    grid->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid->window()));
    // The model index counts data rows from 0, while textMatrix counts the header as row 0. So
    // data row 0 here is textMatrix row 1. Column 2 is a text cell with a visible rectangle.
    const QPoint at = grid->visualRect(grid->model()->index(dataRow, 2)).center();
    // A single click comes before the double click, as a user's would, so the row is current when
    // the double click opens it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// Hooks and state a test changes are put back when it ends.
struct Scope {
    // Runs when each test ends, also after a failed QCOMPARE returns early. This keeps a dialog
    // hook, a paging value or the main window from reaching the next test.
    ~Scope()
    {
        CommandHooks::ExecModal = {};
        ResetPagingState();
        // isLoaded guards the delete, so a test that never opened the main window deletes nothing.
        if (frmMain::isLoaded()) delete frmMain::instance();
    }
};

// Signs Admin in and shows the contact list of the main window.
frmMain* contactList(Fixture& fx)
{
    // Signing in comes first: the list loads with the session's account, and the owner and
    // recorder rules depend on it.
    fx.signIn(QStringLiteral("Admin"));
    frmMain* w = frmMain::instance();
    w->NavigateToNode(QStringLiteral("khjl"));
    // Messages raised while the view loads are dropped, so each test's message checks see only
    // what its own actions raise.
    fx.msgs().clear();
    return w;
}

// Drives each modal dialog shown from now on through `drive` instead of running it.
template <class F>
void onNextDialog(F drive)
{
    // The dialog is never executed. `drive` sets its fields and clicks its buttons, and the hook
    // returns whatever result those clicks left. If no click closed the dialog, that is Rejected
    // (see editRefusals).
    CommandHooks::ExecModal = [drive](QDialog* d) {
        drive(d);
        return d->result();
    };
}

} // namespace

// Each private slot is one QtTest case. A slot with a _data partner runs once for every row that
// partner adds and reads the row's values with QFETCH.
class TestContacts : public QObject {
    Q_OBJECT
private slots:
    void paging_data();
    void paging();
    void cells();
    void emptyResultKeepsStatus();
    void gridServiceKeepsMainWindow();
    void addFromList();
    void editReminder_data();
    void editReminder();
    void editKeepsTimeOfDay();
    void editRefusals();
    void fromCustomerEditor();
    void pickAndViewCustomer();
    void search_data();
    void search();
    void deleteRow();
};

void TestContacts::paging_data()
{
    QTest::addColumn<int>("stored");     // ContactListPage before
    QTest::addColumn<int>("page");       // shown and kept
    QTest::addColumn<int>("rows");
    // 120 records at 50 a page make 3 pages of 50, 50 and 20.
    QTest::newRow("first") << 0 << 1 << 50;
    QTest::newRow("second") << 2 << 2 << 50;
    QTest::newRow("last") << 3 << 3 << 20;
    // A stored page past the last is clamped to 3; one of 0 or below becomes 1.
    QTest::newRow("beyond the last") << 7 << 3 << 20;
    QTest::newRow("negative") << -4 << 1 << 50;
}

void TestContacts::paging()
{
    QFETCH(int, stored);
    QFETCH(int, page);
    QFETCH(int, rows);
    Fixture fx;
    // Declared after the Fixture, so it is destroyed first: the hooks, paging state and main
    // window are put back before the fixture goes.
    Scope scope;
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    {
        // The 120 inserts share one transaction, and the list is read only after the commit.
        Db::Transaction tx;
        for (int i = 0; i < 120; ++i) addRecord(c, Phone, Normal, QStringLiteral("第%1次").arg(i + 1));
        tx.commit();
    }
    frmMain* w = contactList(fx);
    // Set after the view was shown, so the FillContactRecordPage call below is what clamps or
    // keeps the page.
    ContactListPage = stored;
    SqlFilter where;   // an empty condition becomes "(1=1)" for the caller too
    Loaders::FillContactRecordPage(w->VS1, where);
    ListGrid* g = w->VS1;
    QCOMPARE(ContactListPage, page);
    QCOMPARE(g->dataRows(), rows);
    QCOMPARE(w->Label2->text(), QStringLiteral("共有120条记录,%1/3页。").arg(page));
    // Row numbers run on across pages. Page 3 starts at (3-1)*50+1 = 101 and, with 20 rows, ends
    // at 120.
    const int first = (page - 1) * 50 + 1;
    QCOMPARE(g->textMatrix(1, 1), QString::number(first));
    QCOMPARE(g->textMatrix(rows, 1), QString::number(first + rows - 1));
    // Newest first: record 120 heads page 1.
    QCOMPARE(g->textMatrix(1, 4), QStringLiteral("第%1次").arg(121 - first));
    QCOMPARE(where.clause, QStringLiteral("(1=1)"));
}

void TestContacts::cells()
{
    Fixture fx;
    Scope scope;
    // zhang's display name is 张三. Record 1 is stored under "ZHANG", and row 3 still shows 张三: the
    // recorder is looked up whatever the case of the account.
    fx.addUser(QStringLiteral("zhang"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("张三"));
    fx.addUser(QStringLiteral("li"), QStringLiteral("pw"));
    const qint64 own = addCustomer(QStringLiteral("上海青禾"));
    const qint64 foreign = addCustomer(QStringLiteral("别人的客户"), QStringLiteral("li"));
    const QDate day(2026, 3, 9), date(2026, 2, 1);
    addRecord(own, Phone, Important, QStringLiteral("报价"), true, day, date, QStringLiteral("ZHANG"));
    // Way and importance 0, with the reminder off but a day set. Row 2 shows empty way and
    // importance cells, yet still shows the day. The unknown recorder "gone" is shown as stored.
    addRecord(own, 0, 0, QStringLiteral("群发邮件"), false, day, date, QStringLiteral("gone"));
    addRecord(foreign, Meeting, Normal, QStringLiteral("看不到"), false, {}, date, QStringLiteral("Admin"));
    // own + foreign + 5 is an ID no customer has. Like the record on li's customer, this one is
    // left out, so 3 of the 5 records are listed.
    addRecord(own + foreign + 5, Meeting, Normal, QStringLiteral("客户已无"), false, {}, date, QStringLiteral("Admin"));
    // A tab inside the content must reach its cell unchanged. With no dates and no recorder, the
    // row's last three cells are empty.
    addRecord(own, Meeting, Normal, QStringLiteral("含\t制表符"), false, {}, {}, QString());
    frmMain* w = contactList(fx);
    ListGrid* g = w->VS1;
    QCOMPARE(rowCells(g, 0), QStringList({"ID", "序号", "客户名称", "交流方式", "交流内容", "重要度", "设置备忘提醒", "提醒日期",
                                          "交流日期", "交流人"}));
    // Width of the content column (column 4), in the units colWidth uses.
    QCOMPARE(g->colWidth(4), 3500);
    QCOMPARE(g->dataRows(), 3);
    // Rows come newest first: the last insert is row 1 and the first (报价) is row 3. mid(1) drops
    // the ID column.
    QCOMPARE(rowCells(g, 1).mid(1), QStringList({"1", "上海青禾", "面谈", "含\t制表符", "一般", "不提醒", "", "", ""}));
    QCOMPARE(rowCells(g, 2).mid(1), QStringList({"2", "上海青禾", "", "群发邮件", "", "不提醒", "2026/3/9", "2026/2/1", "gone"}));
    QCOMPARE(rowCells(g, 3).mid(1), QStringList({"3", "上海青禾", "电话", "报价", "重要", "提醒", "2026/3/9", "2026/2/1", "张三"}));
    QCOMPARE(w->Label2->text(), QStringLiteral("共有3条记录,1/1页。"));
}

// A filter that matches nothing leaves only the header row with its 10 columns. The status label
// and ContactListPage are left alone: the page stays 5 instead of being clamped.
void TestContacts::emptyResultKeepsStatus()
{
    Fixture fx;
    Scope scope;
    addRecord(addCustomer(QStringLiteral("上海青禾")), Phone, Normal, QStringLiteral("报价"));
    frmMain* w = contactList(fx);
    QCOMPARE(w->Label2->text(), QStringLiteral("共有1条记录,1/1页。"));
    ContactListPage = 5;
    SqlFilter none(QStringLiteral("T_CustomerJL.JLContent = ?"), {QStringLiteral("无此内容")});
    Loaders::FillContactRecordPage(w->VS1, none);
    QCOMPARE(w->VS1->rows(), 1);
    QCOMPARE(w->VS1->cols(), 10);
    QCOMPARE(w->Label2->text(), QStringLiteral("共有1条记录,1/1页。"));
    QCOMPARE(ContactListPage, 5);
}

// The reminders fill their own grid: their page and status, nothing of the main window.
void TestContacts::gridServiceKeepsMainWindow()
{
    Fixture fx;
    Scope scope;
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    const QDate today = QDate::currentDate();
    // 60 reminding records for today and one without a reminder. The filter keeps 60, which at 50
    // a page makes 2 pages.
    for (int i = 0; i < 60; ++i) addRecord(c, Phone, Normal, QStringLiteral("提醒%1").arg(i), true, today, today);
    addRecord(c, Phone, Normal, QStringLiteral("不提醒"), false, today, today);
    frmMain* w = contactList(fx);
    ContactListPage = 1;
    const QString mainStatus = w->Label2->text();
    ListGrid grid;
    QLabel status;
    // Page 4 is asked for and clamped to 2, the last. It holds 10 rows numbered from 51.
    int page = 4;
    // PageView points at this grid's own page value and status label, with no third label. The
    // main window's paging state is not used.
    FillContactRecordGrid(&grid, SqlFilter(QStringLiteral("IsTX = ? AND DayTx = ?"), {Db::flagValue(true), Db::dateValue(today)}),
                          PageView{&page, &status, nullptr});
    QCOMPARE(page, 2);
    QCOMPARE(grid.dataRows(), 10);
    QCOMPARE(grid.textMatrix(1, 1), QStringLiteral("51"));
    QCOMPARE(status.text(), QStringLiteral("共有60条记录,2/2页。"));
    // The main window keeps its label text and page, and its grid still holds the 50 rows of page
    // 1 (from 61 listed records).
    QCOMPARE(w->Label2->text(), mainStatus);
    QCOMPARE(ContactListPage, 1);
    QCOMPARE(w->VS1->dataRows(), 50);
}

void TestContacts::addFromList()
{
    Fixture fx;
    Scope scope;
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    for (int i = 0; i < 120; ++i) addRecord(c, Phone, Normal, QStringLiteral("旧%1").arg(i));
    frmMain* w = contactList(fx);
    // The kept page and condition are what the list reloads with after the save, not page 1 of
    // everything.
    ContactListPage = 3;
    ContactListFilter = SqlFilter(QStringLiteral("T_CustomerJL.JLContent LIKE ?"), {QStringLiteral("旧%")});
    QStringList seen;
    onNextDialog([&](QDialog* d) {
        auto* dlg = qobject_cast<frmCustomerJL*>(d);
        QVERIFY(dlg);
        // Recorded: title, 5 ways, 3 importances, no way chosen yet, and 0 for a picker button
        // that is not hidden.
        seen << dlg->windowTitle() << QString::number(dlg->Combo1->count()) << QString::number(dlg->Combo2->count())
             << dlg->Combo1->currentText() << QString::number(dlg->CurtButton1->isHidden());
        // The reminder date can't be edited while the reminder box is unchecked.
        QVERIFY(!dlg->DTPicker1->isEnabled());
        dlg->setCustomer(QStringLiteral("上海青禾"), QString::number(c));   // as the picker leaves it
        // ' and | never reach a field.
        QTest::keyClicks(dlg->Text1, QStringLiteral("a'b|c"));
        QTest::mouseClick(dlg->Command1, Qt::LeftButton);
    });
    QTest::mouseClick(w->button(QStringLiteral("CurtButton36")), Qt::LeftButton);
    // The recorded title and counts must match exactly, so changes to the lookup lists show up
    // here.
    QCOMPARE(seen, QStringList({"客户交流", "5", "3", "", "0"}));
    QCOMPARE(fx.msgs().texts(), QStringList({"新增客户交流信息成功。"}));
    // The success notice uses an OK-only box.
    QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::OkOnly));
    // The record just added is taken as the one with the highest ID.
    const qint64 id = Db::scalar(QStringLiteral("SELECT MAX(ID) FROM T_CustomerJL")).toLongLong();
    // No way or importance was chosen, so both are stored as 0. The reminder is 0 with no day, the
    // date is today's, and the recorder is the signed-in account.
    QCOMPARE(stored(id), QStringList({QString::number(c), "0", "0", "abc", "0", "", Fmt::date(QDate::currentDate()), "Admin"}));
    // Reloaded with the kept condition and page: the new record does not match it.
    QCOMPARE(w->Label2->text(), QStringLiteral("共有120条记录,3/3页。"));
    // Still 120 matches at 50 a page, so page 3 holds 20 rows.
    QCOMPARE(w->VS1->dataRows(), 20);
}

void TestContacts::editReminder_data()
{
    QTest::addColumn<bool>("remindBefore");
    QTest::addColumn<bool>("remindAfter");
    QTest::addColumn<QString>("storedDay");
    QTest::addColumn<QString>("cellDay");
    // When the reminder ends up on, the day picked in the editor (2026/7/1) is saved and shown.
    QTest::newRow("turned on") << false << true << "2026/7/1" << "2026/7/1";
    QTest::newRow("kept on") << true << true << "2026/7/1" << "2026/7/1";
    // Turning the reminder off leaves the old day 2026/3/9 stored and shown; the picked day is
    // dropped.
    QTest::newRow("turned off keeps the day") << true << false << "2026/3/9" << "2026/3/9";
}

void TestContacts::editReminder()
{
    QFETCH(bool, remindBefore);
    QFETCH(bool, remindAfter);
    QFETCH(QString, storedDay);
    QFETCH(QString, cellDay);
    Fixture fx;
    Scope scope;
    fx.addUser(QStringLiteral("li"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("李四"));
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    // An older record, so the edited one (newer) is row 1 and a second row exists below it.
    addRecord(c, Phone, Normal, QStringLiteral("其它"));
    const qint64 id = addRecord(c, Phone, Important, QStringLiteral("报价"), remindBefore, QDate(2026, 3, 9), QDate(2026, 2, 1),
                                QStringLiteral("li"));
    frmMain* w = contactList(fx);
    // The newest record heads the list, so row 1 holds the one being edited.
    QCOMPARE(w->VS1->textMatrix(1, 0), QString::number(id));
    w->VS1->setRow(1);
    QStringList loaded;
    onNextDialog([&](QDialog* d) {
        auto* dlg = qobject_cast<frmCustomerJL*>(d);
        // The editor loads the record as it is. The reminder date can be edited only when the
        // stored reminder is on.
        loaded << dlg->windowTitle() << dlg->Text2->text() << dlg->Combo1->currentText() << dlg->Combo2->currentText()
               << dlg->Text1->toPlainText() << QString::number(dlg->Check1->isChecked()) << Fmt::date(dlg->DTPicker2->date())
               << QString::number(dlg->DTPicker1->isEnabled());
        // The combo's item data holds the way code, so findData(Meeting) picks the meeting entry.
        dlg->Combo1->setCurrentIndex(dlg->Combo1->findData(Meeting));
        dlg->Text1->setPlainText(QStringLiteral("改后"));
        dlg->Check1->setChecked(remindAfter);
        // Checking or unchecking the box enables or disables the date picker at once.
        QCOMPARE(dlg->DTPicker1->isEnabled(), remindAfter);
        dlg->DTPicker1->setDate(QDate(2026, 7, 1));
        QTest::mouseClick(dlg->Command1, Qt::LeftButton);
    });
    // Data row 0 is grid row 1, the record selected above.
    doubleClickRow(w->VS1, 0);
    QCOMPARE(loaded, QStringList({"修改交流信息", "上海青禾", "电话", "重要", "报价", QString::number(remindBefore), "2026/2/1",
                                  QString::number(remindBefore)}));
    QCOMPARE(fx.msgs().texts(), QStringList({"修改成功。"}));
    // 52 and 57 are the Meeting and Important codes chosen in the editor. The recorder becomes
    // Admin, who saved, although li recorded it.
    QCOMPARE(stored(id), QStringList({QString::number(c), "52", "57", "改后", QString::number(remindAfter), storedDay, "2026/2/1", "Admin"}));
    // The row is rewritten in place: its ID and number 1 stay. The recorder cell shows UserName,
    // not the stored account.
    QCOMPARE(rowCells(w->VS1, 1), QStringList({QString::number(id), "1", "上海青禾", "面谈", "改后", "重要",
                                               remindAfter ? "提醒" : "不提醒", cellDay, "2026/2/1", UserName}));
}

void TestContacts::editKeepsTimeOfDay()
{
    // A mail's contact record carries the time of the send; editing its content keeps it.
    Fixture fx;
    Scope scope;
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    const QDateTime sent(QDate(2026, 3, 9), QTime(10, 15, 0));
    // Inserted directly because addRecord stores only a date. Here addtime carries 10:15 through
    // Db::dateTimeValue.
    const qint64 id = Db::insertWithNewID(QStringLiteral("T_CustomerJL"),
                                          {QStringLiteral("Customer_ID"), QStringLiteral("JLStyle"), QStringLiteral("JLZYD"),
                                           QStringLiteral("JLContent"), QStringLiteral("IsTX"), QStringLiteral("addtime"),
                                           QStringLiteral("addren")},
                                          {c, 0, 0, QStringLiteral("群发邮件"), Db::flagValue(false), Db::dateTimeValue(sent),
                                           QStringLiteral("Admin")});
    frmMain* w = contactList(fx);
    // Column 8 shows the full date and time when the stored value has one.
    QCOMPARE(w->VS1->textMatrix(1, 8), Fmt::dateTime(sent));
    w->VS1->setRow(1);
    onNextDialog([&](QDialog* d) {
        auto* dlg = qobject_cast<frmCustomerJL*>(d);
        dlg->Text1->setPlainText(QStringLiteral("已回复"));
        QTest::mouseClick(dlg->Command1, Qt::LeftButton);
    });
    doubleClickRow(w->VS1, 0);
    QCOMPARE(fx.msgs().texts(), QStringList({"修改成功。"}));
    // Editing only the content leaves the stored time of day as it was.
    QCOMPARE(stored(id).at(6), Fmt::dateTime(sent));
    QCOMPARE(w->VS1->textMatrix(1, 8), Fmt::dateTime(sent));
}

void TestContacts::editRefusals()
{
    Fixture fx;
    Scope scope;
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    const qint64 id = addRecord(c, Phone, Normal, QStringLiteral("报价"));
    frmMain* w = contactList(fx);
    // Row 1, the only record.
    w->VS1->setRow(1);

    // Removed by someone else after the list was loaded.
    int shown = 0;
    onNextDialog([&](QDialog* d) {
        ++shown;
        // The record is deleted while the editor is open, so the save finds nothing to update.
        Db::exec(QStringLiteral("DELETE FROM T_CustomerJL WHERE ID = ?"), {id});
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        // A failed save leaves the dialog open; its result is still Rejected.
        QCOMPARE(d->result(), int(QDialog::Rejected));   // still open
    });
    QTest::mouseClick(w->button(QStringLiteral("CurtButton37")), Qt::LeftButton);
    // The editor is shown once, and only the not-found message follows.
    QCOMPARE(shown, 1);
    QCOMPARE(fx.msgs().texts(), QStringList({"对不起，没有找到要修改的记录。"}));

    // No customer chosen.
    fx.msgs().clear();
    // A new record with no customer set: saving is refused and nothing is inserted.
    onNextDialog([&](QDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    });
    QTest::mouseClick(w->button(QStringLiteral("CurtButton36")), Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList({"客户名称不能为空。"}));
    QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::Critical));
    // 0 because the only record was deleted above and the refused save added none.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_CustomerJL")).toInt(), 0);
}

// The customer editor's contact button: the customer is handed over, the main window stays.
void TestContacts::fromCustomerEditor()
{
    Fixture fx;
    Scope scope;
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    fx.signIn(QStringLiteral("Admin"));
    frmMain* w = frmMain::instance();
    w->NavigateToNode(QStringLiteral("wlkh"));
    // Snapshot of the customer view's grid text and status line. Saving a contact record from here
    // must leave both unchanged.
    const QString before = w->VS1->toTabText(true) + w->Label2->text();
    fx.msgs().clear();

    // With ID 0 the name alone is not enough: the save is refused with the empty-customer message,
    // as the second expected text shows.
    for (const qint64 id : {c, qint64(0)}) {   // 0: no customer ID handed over
        bool hidden = false;
        onNextDialog([&](QDialog* d) {
            auto* dlg = qobject_cast<frmCustomerJL*>(d);
            // Opened for a given customer, the editor hides both customer buttons (pick and view).
            hidden = dlg->CurtButton1->isHidden() && dlg->CurtButton2->isHidden();
            QCOMPARE(dlg->Text2->text(), QStringLiteral("上海青禾"));
            dlg->Combo2->setCurrentIndex(dlg->Combo2->findData(Important));
            QTest::mouseClick(dlg->Command1, Qt::LeftButton);
        });
        // No parent is passed. The dialog still goes through the modal hook.
        ContactHooks::OpenForCustomer(nullptr, id, QStringLiteral("上海青禾"));
        QVERIFY(hidden);
    }
    // Only the first pass saves a record; the second is refused.
    QCOMPARE(fx.msgs().texts(), QStringList({"新增客户交流信息成功。", "客户名称不能为空。"}));
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_CustomerJL WHERE Customer_ID = ? AND JLZYD = ?"), {c, Important}).toInt(), 1);
    QCOMPARE(w->VS1->toTabText(true) + w->Label2->text(), before);
}

void TestContacts::pickAndViewCustomer()
{
    Fixture fx;
    Scope scope;
    addCustomer(QStringLiteral("北京远拓"));
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    fx.signIn(QStringLiteral("Admin"));
    frmCustomerJL dlg;
    QStringList views;
    // Records the titles of the dialogs shown and rejects each one.
    CommandHooks::ExecModal = [&](QDialog* d) {
        views << d->windowTitle();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(dlg.CurtButton2, Qt::LeftButton);   // nothing chosen: nothing shown
    QVERIFY(views.isEmpty());

    // The picker lists newest first; a double click on its first row chooses.
    CommandHooks::ExecModal = [&](QDialog* d) {
        // The picker lists newest first, so its first row is 上海青禾, added last.
        doubleClickRow(d->findChild<ListGrid*>(QStringLiteral("VS1")), 0);
        return d->result();
    };
    QTest::mouseClick(dlg.CurtButton1, Qt::LeftButton);
    QCOMPARE(dlg.Text2->text(), QStringLiteral("上海青禾"));
    // The customer's ID is kept as text beside the shown name.
    QCOMPARE(dlg.customerTag(), QString::number(c));
    // After a pick the name can only be changed through the picker.
    QVERIFY(dlg.Text2->isReadOnly());

    CommandHooks::ExecModal = [&](QDialog* d) {
        // The customer viewer opens with Command2 disabled, shown as 0.
        views << d->windowTitle() + QLatin1Char('/') + QString::number(d->findChild<QPushButton*>(QStringLiteral("Command2"))->isEnabled());
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(dlg.CurtButton2, Qt::LeftButton);
    QCOMPARE(views, QStringList({"查看客户信息/0"}));
}

void TestContacts::search_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("contents");   // listed, newest first; empty: the message
    QTest::addColumn<QString>("message");
    // 青禾 matches part of 上海青禾机电, so records c and a are found, newest first.
    QTest::newRow("customer name") << 0 << "青禾" << QStringList({"c", "a"}) << "";
    // A blank between the words still finds the same two records.
    QTest::newRow("name with a blank") << 0 << "上海 青禾" << QStringList({"c", "a"}) << "";
    // The text with % and a quote gives a working query and finds only d, whose customer name
    // holds 50.
    QTest::newRow("percent and quote") << 0 << "50%'" << QStringList({"d"}) << "";
    // The recorder field matches "ad" against the account Admin, not against display names.
    QTest::newRow("recorder account, not name") << 1 << "ad" << QStringList({"c", "a"}) << "";
    // 张 is part of zhang's display name, but the field compares accounts, so nothing matches.
    QTest::newRow("recorder name does not match") << 1 << "张" << QStringList() << "";
    // Empty text is refused with a message; the list and the kept condition stay.
    QTest::newRow("no text") << 0 << "" << QStringList() << "查询内容不能为空。";
    // -1 means the show-all option is clicked instead of choosing a field.
    QTest::newRow("show all") << -1 << "" << QStringList({"d", "c", "b", "a"}) << "";
}

void TestContacts::search()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QStringList, contents);
    QFETCH(QString, message);
    Fixture fx;
    Scope scope;
    fx.addUser(QStringLiteral("zhang"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("张三"));
    const qint64 qh = addCustomer(QStringLiteral("上海青禾机电"));
    addRecord(qh, Phone, Normal, QStringLiteral("a"));
    addRecord(addCustomer(QStringLiteral("北京远拓")), Phone, Normal, QStringLiteral("b"), false, {}, {}, QStringLiteral("zhang"));
    addRecord(qh, Phone, Normal, QStringLiteral("c"));
    addRecord(addCustomer(QStringLiteral("五十50公司")), Phone, Normal, QStringLiteral("d"), false, {}, {}, QStringLiteral("zhang"));
    frmMain* w = contactList(fx);
    // The condition kept for the pagers before the search. The last check shows whether the search
    // replaced it.
    const SqlFilter kept(QStringLiteral("T_CustomerJL.JLContent = ?"), {QStringLiteral("b")});
    ContactListFilter = kept;
    QStringList fields;
    onNextDialog([&](QDialog* d) {
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
        auto* list = d->findChild<QListWidget*>(QStringLiteral("List1"));
        // Each search field is paired with the List1 entry at the same index: the column it
        // searches.
        for (int i = 0; i < combo->count(); ++i) fields << combo->itemText(i) + QLatin1Char('=') + list->item(i)->text();
        // The default field index and the dialog title follow the pairs.
        fields << QString::number(combo->currentIndex()) << d->windowTitle();
        if (field < 0) {
            QTest::mouseClick(d->findChild<QRadioButton*>(QStringLiteral("Option1_0")), Qt::LeftButton);
            QVERIFY(!combo->isEnabled());
        } else {
            combo->setCurrentIndex(field);
            d->findChild<QLineEdit*>(QStringLiteral("Text1"))->insert(text);   // typed (not all of it is Latin-1)
        }
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    });
    // CurtButton40 opens the search dialog from the list panel.
    QTest::mouseClick(w->button(QStringLiteral("CurtButton40")), Qt::LeftButton);
    QCOMPARE(fields, QStringList({"客户名称=T_Customer.Customer_Name", "增加人员(帐号)=T_CustomerJL.addren", "0", "查找交流信息"}));
    QCOMPARE(fx.msgs().texts(), message.isEmpty() ? QStringList() : QStringList({message}));
    QStringList listed;
    // Column 4 holds the content, so the letters a to d name the records listed.
    for (int r = 1; r < w->VS1->rows(); ++r) listed << w->VS1->textMatrix(r, 4);
    if (message.isEmpty()) QCOMPARE(listed, contents);
    // Showing all keeps the stored condition for the pagers; a search replaces it.
    if (field < 0 || !message.isEmpty()) QCOMPARE(ContactListFilter, kept);
    else QVERIFY(!(ContactListFilter == kept));
}

void TestContacts::deleteRow()
{
    Fixture fx;
    Scope scope;
    const qint64 c = addCustomer(QStringLiteral("上海青禾"));
    const qint64 first = addRecord(c, Phone, Normal, QStringLiteral("a"));
    const qint64 second = addRecord(c, Phone, Normal, QStringLiteral("b"));
    frmMain* w = contactList(fx);
    QPushButton* del = w->button(QStringLiteral("CurtButton38"));
    // Newest first, so row 2 is the older record, `first`.
    w->VS1->setRow(2);
    // Answering No to the confirmation deletes nothing.
    fx.msgs().answer(Msg::No);
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(stored(first).size(), 8);

    fx.msgs().answer(Msg::Yes);
    QTest::mouseClick(del, Qt::LeftButton);
    // The confirmation was asked both times, with Yes and No buttons.
    QCOMPARE(fx.msgs().texts(), QStringList({"确定删除已选择的记录吗？", "确定删除已选择的记录吗？"}));
    QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::YesNo));
    QCOMPARE(stored(first), QStringList());
    QCOMPARE(stored(second).size(), 8);
    // The row is not removed but marked: its ID cell is emptied and the other 9 cells read 已删除.
    QCOMPARE(rowCells(w->VS1, 2), QStringList({""}) + QStringList(9, QStringLiteral("已删除")));
    // The other record keeps its row.
    QCOMPARE(w->VS1->textMatrix(1, 0), QString::number(second));

    fx.msgs().clear();
    // A marked row counts as no selection, for delete and for edit alike.
    QTest::mouseClick(del, Qt::LeftButton);
    QTest::mouseClick(w->button(QStringLiteral("CurtButton37")), Qt::LeftButton);
    QCOMPARE(fx.msgs().texts(), QStringList({"请选择要删除的记录。", "请选择要修改的记录。"}));
}

TKW_TEST_MAIN(TestContacts)
#include "test_contacts.moc"
