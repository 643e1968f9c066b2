/*
 * Contract editor dialog: a tab of contract fields with an attachment list, plus four tabs of
 * sub-record grids (plans, settlements, changes, executions). A caller first runs PrepareNew for a
 * new contract or LoadPactForm for a stored one; both fill the code combos and the hidden labels
 * that carry the contract's ID, link key and stored amount. Edit mode is not a flag but a window
 * title containing EditCaption. Command1_Click checks the fields and hands a PactRecord plus the
 * attachment files to SavePact. After an edit it patches the main window's list row and stays
 * open; after an add it reloads that list and closes.
 */
#include "frmPact.h"
#include "AmountRules.h"
#include "EditKeys.h"
#include "FormButton.h"

#include "CommandHooks.h"
#include "CustomerServices.h"
#include "Fmt.h"
#include "ListGrid.h"
#include "Mod_DataManager.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PactList.h"
#include "PagingState.h"
#include "Pub_Common.h"
#include "Purview.h"
#include "RunCommand.h"
#include "Session.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

namespace {

// isEditMode looks for this text in the window title, and a saved edit sets a title that begins
// with it, so the dialog stays in edit mode afterwards.
const QString EditCaption = QStringLiteral("设置合同属性");

// A new database grants no kind to anyone, and a contract cannot be saved without one.
const QString NoKindGranted = QStringLiteral(
    "此帐号还没有被授予任何合同类别，合同无法保存：请管理员在“系统管理→合同类别”中添加类别，"
    "在“系统管理→组织结构→用户管理→设置用户权限→合同库访问”中授予此帐号，然后重新登录。");

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* combo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // Keeps a combo at least eight characters wide even while it is empty, for example before any
    // kind has been granted.
    c->setMinimumContentsLength(8);
    return c;
}

QDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    // Only a starting value; PrepareNew and LoadPactForm set every picker's date again.
    d->setDate(QDate::currentDate());
    return d;
}

QPlainTextEdit* textArea(QWidget* parent, const char* name)
{
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Tab leaves the text area instead of typing a tab character.
    e->setTabChangesFocus(true);
    e->setFixedHeight(48);
    return e;
}

using Forms::button;

// Invisible labels serve as text holders for state (SaveID, Pact_Flag, HTmoney); their text starts
// out as their own name until it is set.
QLabel* hiddenLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(QString::fromLatin1(name), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->hide();
    return l;
}

// The item data of the chosen entry; 0 when the box shows nothing.
int chosenId(const QComboBox* c)
{
    // With no entry showing, for example an empty combo, this returns 0 rather than reading the
    // item data.
    return c->currentText().isEmpty() ? 0 : c->currentData().toInt();
}

} // namespace

// The dialog is titled for a new contract, so it only counts as being in edit mode once a title
// containing EditCaption is set.
frmPact::frmPact(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPact"));
    setWindowTitle(QStringLiteral("新增合同"));
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    outer->addWidget(SSTab1);

    SSTab1->addTab(buildContractTab(), QStringLiteral("合同信息"));
    SSTab1->addTab(buildSubTab(SubKind::Plan, QStringLiteral("合同结算计划列表"), VS1, Command3, Command15, Command4, Command5),
                   QStringLiteral("合同结算计划"));
    SSTab1->addTab(buildSubTab(SubKind::Fact, QStringLiteral("合同结算明细列表"), Vs2, Command8, Command16, Command7, Command6),
                   QStringLiteral("合同结算明细"));
    SSTab1->addTab(buildSubTab(SubKind::Vary, QStringLiteral("合同变更情况列表"), Vs3, Command11, Command17, Command10, Command9),
                   QStringLiteral("合同变更情况"));
    SSTab1->addTab(buildSubTab(SubKind::Exec, QStringLiteral("合同执行情况列表"), Vs4, Command14, Command18, Command13, Command12),
                   QStringLiteral("合同执行情况"));
    // The grids and the sixteen buttons exist only after the buildSubTab calls above, so they can
    // be named only here.
    VS1->setObjectName(QStringLiteral("VS1"));
    Vs2->setObjectName(QStringLiteral("Vs2"));
    Vs3->setObjectName(QStringLiteral("Vs3"));
    Vs4->setObjectName(QStringLiteral("Vs4"));
    const char* names[] = {"Command3", "Command15", "Command4", "Command5", "Command8", "Command16", "Command7",
                           "Command6", "Command11", "Command17", "Command10", "Command9", "Command14", "Command18",
                           "Command13", "Command12"};
    QPushButton* buttons[] = {Command3, Command15, Command4, Command5, Command8, Command16, Command7, Command6,
                              Command11, Command17, Command10, Command9, Command14, Command18, Command13, Command12};
    // The two arrays must stay in the same order, four buttons per tab in the order given to
    // buildSubTab; the count 16 matches both.
    for (int i = 0; i < 16; ++i) buttons[i]->setObjectName(QString::fromLatin1(names[i]));

    // Every click on the tab bar shows what is stored, whichever tab.
    connect(SSTab1, &QTabWidget::tabBarClicked, this,
            Guarded(this, [this] { LoadPactSubGrids(Pact_Flag->text()); }));

    // SaveID holds the stored contract ID in edit mode, and Pact_Flag holds the link key of the
    // sub-records and attachments. HTmoney holds the amount as last loaded or saved, not what is
    // typed in Text13.
    SaveID = hiddenLabel(this, "SaveID");
    Pact_Flag = hiddenLabel(this, "Pact_Flag");
    HTmoney = hiddenLabel(this, "HTmoney");
    // Clears the name text, so before any load or save the held total is empty rather than the
    // word "HTmoney".
    HTmoney->setText(QString());
    // Carries the temporary attachment copies from LoadPactForm until showEvent moves them into
    // ListView1.
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->hide();

    // Must come after every field exists, because watchKeys collects the children present at the
    // time of the call; a field created later would get no key handling.
    watchKeys();
    // The first field a user types in, not the tab bar or the read-only contract number.
    Text2->setFocus();
    resize(820, 560);
}

// pair(r, c, ...) puts the caption in grid column 2c and the field in column 2c+1, giving three
// pairs per row across columns 0 to 5. For example, pair(row, 1, "合同名称", Text4, 3) puts Text4 at
// column 3, spanning columns 3 to 5.
QWidget* frmPact::buildContractTab()
{
    auto* page = new QWidget(SSTab1);
    auto* g = new QGridLayout(page);
    auto label = [page](const QString& text) { return new QLabel(text, page); };
    int row = 0;
    auto pair = [&](int r, int c, const QString& caption, QWidget* w, int span = 1) {
        g->addWidget(label(caption), r, c * 2);
        g->addWidget(w, r, c * 2 + 1, 1, span);
    };

    Text1 = lineEdit(page, "Text1");
    // The contract number is generated by PrepareNew or read by LoadPactForm, never typed.
    Text1->setReadOnly(true);
    Text2 = lineEdit(page, "Text2");
    Combo1 = combo(page, "Combo1");
    Combo2 = combo(page, "Combo2");
    Text4 = lineEdit(page, "Text4");
    Text3 = lineEdit(page, "Text3");
    // The customer is set only through the picker; its ID is kept in the "Tag" property, and the
    // text holds the name.
    Text3->setReadOnly(true);
    CurtButton1 = button(page, "CurtButton1", QStringLiteral("…"));
    CurtButton1->setFixedWidth(28);
    CurtButton2 = button(page, "CurtButton2", QStringLiteral("详细信息"));
    Text7 = lineEdit(page, "Text7");
    Text9 = lineEdit(page, "Text9");
    Text11 = lineEdit(page, "Text11");
    DTPicker1 = datePicker(page, "DTPicker1");
    DTPicker2 = datePicker(page, "DTPicker2");
    DTPicker3 = datePicker(page, "DTPicker3");
    Text5 = lineEdit(page, "Text5");
    Text6 = lineEdit(page, "Text6");
    Combo3 = combo(page, "Combo3");
    Combo4 = combo(page, "Combo4");
    Text13 = lineEdit(page, "Text13");
    // Starts at 0, so an untouched new contract saves an amount of 0.
    Text13->setText(QStringLiteral("0"));
    Combo5 = combo(page, "Combo5");
    Combo6 = combo(page, "Combo6");
    Text14 = textArea(page, "Text14");
    Text15 = textArea(page, "Text15");
    // Only the single-line fields are limited; combos and the two text areas take any length here.
    for (QLineEdit* e : {Text2, Text4, Text7, Text9, Text11, Text5, Text6, Text13}) e->setMaxLength(100);

    pair(row, 0, QStringLiteral("合同编号"), Text1);
    pair(row, 1, QStringLiteral("合同自编号"), Text2);
    pair(row++, 2, QStringLiteral("合同类别"), Combo1);
    pair(row, 0, QStringLiteral("业务类型"), Combo2);
    pair(row++, 1, QStringLiteral("合同名称"), Text4, 3);
    auto* customer = new QWidget(page);
    auto* ch = new QHBoxLayout(customer);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(Text3, 1);
    ch->addWidget(CurtButton1);
    ch->addWidget(CurtButton2);
    pair(row, 0, QStringLiteral("客户名称"), customer, 3);
    pair(row++, 2, QStringLiteral("对方当事人"), Text7);
    // Laid out in the order Enter walks the fields.
    pair(row, 0, QStringLiteral("承办人"), Text9);
    pair(row++, 1, QStringLiteral("负责人"), Text11);
    pair(row, 0, QStringLiteral("开始日期"), DTPicker1);
    pair(row, 1, QStringLiteral("结束日期"), DTPicker2);
    pair(row++, 2, QStringLiteral("签定时期"), DTPicker3);
    pair(row, 0, QStringLiteral("签定地点"), Text5);
    pair(row++, 1, QStringLiteral("合同标的"), Text6, 3);
    pair(row, 0, QStringLiteral("付款方式"), Combo3);
    pair(row, 1, QStringLiteral("货币类型"), Combo4);
    pair(row++, 2, QStringLiteral("总金额"), Text13);
    pair(row, 0, QStringLiteral("审核标志"), Combo5);
    pair(row++, 1, QStringLiteral("合同状态"), Combo6);
    pair(row++, 0, QStringLiteral("内容简介"), Text14, 5);
    pair(row++, 0, QStringLiteral("备注"), Text15, 5);

    // files() of this list is what SavePact stores as the contract's attachment rows.
    ListView1 = new AttachmentList(page);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFixedHeight(96);
    CurtButton3 = button(page, "CurtButton3", QStringLiteral("添加附件"));
    CurtButton4 = button(page, "CurtButton4", QStringLiteral("删除附件"));
    auto* fileButtons = new QWidget(page);
    auto* fb = new QVBoxLayout(fileButtons);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->addWidget(CurtButton3);
    fb->addWidget(CurtButton4);
    fb->addStretch();
    g->addWidget(label(QStringLiteral("合同附件")), row, 0, Qt::AlignTop);
    g->addWidget(ListView1, row, 1, 1, 4);
    g->addWidget(fileButtons, row++, 5);

    // Status line for the no-kind warning and the saving message; it wraps because the warning is
    // long.
    Label23 = new QLabel(page);
    Label23->setObjectName(QStringLiteral("Label23"));
    Label23->setWordWrap(true);
    Command1 = button(page, "Command1", QStringLiteral("确定(&O)"));
    Command2 = button(page, "Command2", QStringLiteral("退出(&C)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label23, 1);
    bottom->addWidget(Command1);
    bottom->addWidget(Command2);
    g->addLayout(bottom, row++, 0, 1, 6);
    // The empty row below the buttons takes spare height, and the field columns 1, 3 and 5 take
    // spare width.
    g->setRowStretch(row, 1);
    for (int c : {1, 3, 5}) g->setColumnStretch(c, 1);

    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    // Exit closes without saving.
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(CurtButton1, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton1_Click(); }));
    connect(CurtButton2, &QPushButton::clicked, this, Guarded(this, [this] { CurtButton2_Click(); }));
    connect(CurtButton3, &QPushButton::clicked, this, Guarded(this, [this] { ListView1->addFromDialog(); }));
    connect(CurtButton4, &QPushButton::clicked, this, Guarded(this, [this] { ListView1->removeSelected(); }));
    return page;
}

// True only while the title contains EditCaption; the constructor's title for a new contract does
// not.
bool frmPact::isEditMode() const
{
    return windowTitle().contains(EditCaption);
}

// A tree key containing '$' names a kind node. All '$' are removed and the rest is read as the
// kind ID, so "$5" preselects kind 5; any other key, or one that is not a number, passes 0.
void frmPact::PrepareNew(const QString& treeKey)
{
    // Dictionary groups 7, 3, 4, 5 and 6 feed the business type, payment, currency, audit and
    // status combos. LoadPactForm passes the stored codes in the second argument, while a new
    // contract passes 0.
    FillDictCombo(7, 0, Combo2);
    FillDictCombo(3, 0, Combo3);
    FillDictCombo(4, 0, Combo4);
    FillDictCombo(5, 0, Combo5);
    FillDictCombo(6, 0, Combo6);
    // The kind of a kind node is chosen only when the user holds it (the combo offers it).
    FillPactKindCombo(treeKey.contains(QLatin1Char('$')) ? QString(treeKey).remove(QLatin1Char('$')).toInt() : 0, Combo1);
    noteGrantedKinds();
    const QDate today = QDate::currentDate();
    DTPicker1->setDate(today);
    DTPicker2->setDate(today);
    DTPicker3->setDate(today);
    // "ht" plus the current date and time. The field is also disabled, so it cannot be edited or
    // focused.
    Text1->setText(NewContractNumber(QDateTime::currentDateTime()));
    Text1->setEnabled(false);
    // A fresh link key under which this contract's sub-records and attachments will be stored.
    Pact_Flag->setText(NewGuidText());
    // The four sub-record tabs stay disabled while the contract is new.
    for (int t = 1; t <= 4; ++t) SSTab1->setTabEnabled(t, false);
}

// Returns false after an error box when the contract is gone. If the attachments cannot be copied,
// it throws, and by then the fields above are already filled.
bool frmPact::LoadPactForm(int pactId)
{
    const std::optional<PactRecord> found = LoadPact(pactId);
    if (!found) {
        Msg::box(QStringLiteral("对不起，没有找到此数据。"), Msg::Critical, AppTitle, this);
        return false;
    }
    const PactRecord& r = *found;
    Text1->setText(r.creatId);
    Text2->setText(r.userId);
    Text4->setText(r.name);
    // When the customer is no longer found, the name stays empty, so saving is refused until
    // another customer is picked. The stored ID is still kept in Tag.
    if (r.customerFound) Text3->setText(r.customerName);
    Text3->setProperty("Tag", QString::number(r.customerId));
    Text7->setText(r.dsr);
    Text9->setText(r.cbr);
    Text11->setText(r.fzr);
    // A stored Null date shows today; the save then stores what is shown.
    DTPicker1->setDate(r.begin.isValid() ? r.begin : QDate::currentDate());
    DTPicker2->setDate(r.end.isValid() ? r.end : QDate::currentDate());
    DTPicker3->setDate(r.signedOn.isValid() ? r.signedOn : QDate::currentDate());
    Text5->setText(r.qdAddress);
    Text6->setText(r.bd);
    // Text13 is what the user edits, while HTmoney keeps the stored amount until a successful save
    // updates it.
    Text13->setText(r.money);
    Text14->setPlainText(r.content);
    Text15->setPlainText(r.memo);
    SaveID->setText(QString::number(r.id));
    Pact_Flag->setText(r.flag);
    HTmoney->setText(r.money);
    FillDictCombo(7, r.style, Combo2);
    FillDictCombo(3, r.fkfs, Combo3);
    FillDictCombo(4, r.hblx, Combo4);
    FillDictCombo(5, r.sh, Combo5);
    FillDictCombo(6, r.statu, Combo6);
    FillPactKindCombo(r.kind, Combo1);
    noteGrantedKinds();
    try {
        // Any failure while copying the attachments to temporary files is replaced by a message
        // asking the user to close opened attachments.
        List1->addItems(CopyAttachmentsToTemp(r.flag));
    } catch (const std::exception&) {
        throw std::runtime_error(QStringLiteral("附件加载失败，请确认关闭已打开的附件。").toStdString());
    }
    return true;
}

// An empty kind combo means the account holds no kind, so the warning is shown. Saving is then
// refused at the kind check.
void frmPact::noteGrantedKinds()
{
    if (Combo1->count() == 0) Label23->setText(NoKindGranted);
}

void frmPact::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The list is built once, when the editor is first shown.
    if (m_attachmentsListed) return;
    m_attachmentsListed = true;
    QStringList copies;
    for (int i = 0; i < List1->count(); ++i) copies << List1->item(i)->text();
    ListView1->addCopies(copies);
}

// The override cursor is a stack, so each setBusy(true) must be matched by exactly one
// setBusy(false); every path out of the save below does this. Disabling Command1 stops a second
// click from starting another save.
void frmPact::setBusy(bool busy)
{
    if (busy) {
        Label23->setText(QStringLiteral("正在保存，请稍候...."));
        QApplication::setOverrideCursor(Qt::BusyCursor);
        Command1->setEnabled(false);
    } else {
        Label23->setText(QString());
        QApplication::restoreOverrideCursor();
        Command1->setEnabled(true);
    }
}

void frmPact::Command1_Click()
{
    // Shows the error and moves focus to the field to correct; it returns void, so each check can
    // return through it.
    auto refuse = [this](const QString& text, QWidget* focus) {
        Msg::box(text, Msg::Critical, AppTitle, this);
        if (focus) focus->setFocus();
    };
    // The checks run in order, permission first, and only the first failure is reported.
    if (!HasPurview(UserCode, PurviewEditContract)) return refuse(NoPurviewText(), nullptr);
    if (Combo1->currentText().isEmpty()) return refuse(QStringLiteral("合同类别不能为空。"), Combo1);
    if (Combo2->currentText().isEmpty()) return refuse(QStringLiteral("业务类型不能为空。"), Combo2);
    if (Text4->text().trimmed().isEmpty()) return refuse(QStringLiteral("合同名称不能为空。"), Text4);
    // Focus goes to the picker button because the customer field is read-only.
    if (Text3->text().trimmed().isEmpty()) return refuse(QStringLiteral("客户名称不能为空。"), CurtButton1);
    // An empty amount is allowed and is stored as 0. Text such as "12a" fails parseNumber; a
    // number the money column cannot hold fails fitsMoneyColumn.
    const QString amount = Text13->text().trimmed();
    // An amount the column cannot hold with every digit is refused like any other bad
    // amount instead of failing in the database or coming back changed.
    if (!amount.isEmpty() && (!Fmt::parseNumber(amount, nullptr) || !AmountRules::fitsMoneyColumn(amount)))
        return refuse(QStringLiteral("总金额输入有误，请重新输入。"), Text13);

    // In new mode r.id stays 0, so SavePact takes a new ID and writes it back into r.
    const bool edit = isEditMode();
    PactRecord r;
    if (edit) {
        bool ok = false;
        r.id = SaveID->text().toInt(&ok);
        // A SaveID that is not a positive number means no stored contract was loaded.
        if (!ok || r.id <= 0) return refuse(QStringLiteral("对不起，没有找到此记录！"), nullptr);
    }
    r.flag = Pact_Flag->text();
    r.creatId = Text1->text().trimmed();
    r.userId = Text2->text().trimmed();
    r.kind = chosenId(Combo1);
    r.style = chosenId(Combo2);
    r.name = Text4->text().trimmed();
    // An empty or non-numeric Tag gives customer ID 0.
    r.customerId = Text3->property("Tag").toString().trimmed().toLongLong();
    r.dsr = Text7->text().trimmed();
    r.cbr = Text9->text().trimmed();
    r.fzr = Text11->text().trimmed();
    r.begin = DTPicker1->date();
    r.end = DTPicker2->date();
    r.signedOn = DTPicker3->date();
    r.qdAddress = Text5->text().trimmed();
    r.bd = Text6->text().trimmed();
    r.fkfs = chosenId(Combo3);
    r.hblx = chosenId(Combo4);
    r.money = amount;
    r.sh = chosenId(Combo5);
    r.statu = chosenId(Combo6);
    r.content = Text14->toPlainText().trimmed();
    r.memo = Text15->toPlainText().trimmed();
    if (r.flag.isEmpty()) return refuse(QStringLiteral("对不起，没有找到此记录！"), nullptr);

    setBusy(true);
    bool saved = false;
    try {
        // SavePact runs in one transaction, so an unreadable attachment leaves the contract and
        // its old attachments as they were. That case is caught before the general handler.
        saved = SavePact(r, ListView1->files());
    } catch (const AttachmentUnreadable&) {
        setBusy(false);
        return refuse(QStringLiteral("附件无法上传，请确认附件未被打开。"), nullptr);
    } catch (const std::exception& e) {
        setBusy(false);
        return refuse(ErrorText(e), nullptr);
    }
    setBusy(false);
    // False means the contract to update no longer exists and nothing was written.
    if (!saved) return refuse(QStringLiteral("对不起，没有找到此记录！"), nullptr);

    if (edit) {
        writeBackGridRow(r);
        // The held total now matches what was stored, so the sub-record dialogs work from the new
        // amount.
        HTmoney->setText(r.money);
        setWindowTitle(QStringLiteral("设置合同属性 [") + r.name + QLatin1Char(']'));
        Msg::box(QStringLiteral("合同修改成功。"), Msg::OkOnly, AppTitle, this);
    } else {
        // Stored: a list that fails to reload is reported, and the dialog still closes, so
        // the same contract cannot be added a second time.
        if (frmMain::isLoaded()) RunCommand(this, [] { FillPactGrid(PactListFilter, frmMain::instance()->VS1); });
        Msg::box(QStringLiteral("合同新增成功。"), Msg::OkOnly, AppTitle, this);
        // Closing after an add keeps a second click from storing the same contract again.
        accept();
    }
}

// Patches only the main list row the editor was opened from. Row 0 and below are skipped, as is a
// row whose column 0 no longer holds this contract's ID.
void frmPact::writeBackGridRow(const PactRecord& r)
{
    if (!frmMain::isLoaded() || m_gridRow < 1) return;
    ListGrid* g = frmMain::instance()->VS1;
    // Only the row the contract was opened from, and only while it still shows it.
    if (!g || m_gridRow >= g->rows() || g->cols() < 20 || g->textMatrix(m_gridRow, 0) != QString::number(r.id)) return;
    // The amount is shown through Db::moneyValue, and the session's user name is shown as owner,
    // since SavePact makes that user the owner.
    const QStringList cells = {Text2->text(), Text4->text(), Text3->text(), Combo2->currentText(),
                               Db::moneyValue(r.money).toString(), Combo4->currentText(),
                               Fmt::date(r.begin), Fmt::date(r.end), Fmt::date(r.signedOn), Combo3->currentText(),
                               Combo5->currentText(), Combo6->currentText(), Text5->text(), Text6->text(),
                               Text14->toPlainText(), Text15->toPlainText(), UserName, Fmt::dateTime(r.addTime)};
    for (int c = 0; c < cells.size(); ++c) g->setTextMatrix(m_gridRow, c + 2, cells[c]);
}

void frmPact::CurtButton1_Click()
{
    // Cancelling the picker leaves the name and ID unchanged.
    if (const std::optional<PickedCustomer> picked = PickCustomer(this)) {
        Text3->setText(picked->name);
        Text3->setProperty("Tag", QString::number(picked->id));
    }
}

void frmPact::CurtButton2_Click()
{
    // With no customer name there is nothing to show; otherwise the ID comes from the Tag
    // property.
    if (Text3->text().isEmpty()) return;
    ShowCustomerReadOnly(this, Text3->property("Tag").toString().trimmed().toLongLong());
}

void frmPact::watchKeys()
{
    QList<QWidget*> edits;
    // Collects line edits, text areas, combos and spin boxes (which include the date pickers) for
    // EditKeys. The amount field also gets this dialog's own filter.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            edits << w;
    EditKeys::install(this, edits);
    Text13->installEventFilter(this);
}

// Returning false lets the key through, and true swallows it. For example, "-" beeps and is
// swallowed, so a negative amount cannot be typed.
bool frmPact::eventFilter(QObject* watched, QEvent* event)
{
    // The total takes digits and "."; any other key that types, Enter too, beeps (' and | are
    // dropped quietly, Enter still moves on).
    if (watched != Text13 || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text == QLatin1String("'") || text == QLatin1String("|")) return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) QApplication::beep();
    // Keys with empty or non-printable text, such as arrows, Backspace and shortcuts, pass
    // unchecked. Pasted text is therefore not checked here; Command1_Click checks the amount on
    // save.
    if (enter || text.isEmpty() || !text.at(0).isPrint()) return false;
    const QChar c = text.at(0);
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) return false;
    QApplication::beep();
    return true;
}
