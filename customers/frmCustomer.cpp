/*
 * A dialog for adding, editing or viewing one customer. The three openers at the end build it,
 * fill its choice lists or load a record, and set its title. Command2_Click later compares that
 * title with the edit caption to choose between update and insert. LoadCustomerForm copies a
 * stored record into the boxes and keeps its ID in the hidden SaveID label. Command2_Click
 * validates, gathers the boxes back into a CustomerRecord, saves it with the attachment list's
 * files, and then either rewrites the main grid's row or refills the customer list.
 */
#include "frmCustomer.h"
#include "CommandHooks.h"
#include "ContactHooks.h"
#include "CustomerList.h"
#include "CustomerServices.h"
#include "CustomerStore.h"
#include "EditKeys.h"
#include "FormButton.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "PagingState.h"
#include "Pub_Common.h"
#include "Purview.h"
#include "RunCommand.h"
#include "Session.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// The title doubles as the mode: Command2_Click updates only when the title equals EditCaption,
// and inserts otherwise.
const QString EditCaption = QStringLiteral("修改往来客户");
const QString AddCaption = QStringLiteral("新增往来客户");
const QString ViewCaption = QStringLiteral("查看客户信息");

// maxLength caps what can be typed. LoadCustomerForm may raise it to fit a longer stored value.
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

QLabel* caption(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

using Forms::button;

// The save's busy state: status text, hourglass, save button off.
class SaveBusy {
public:
    // The destructor restores the cursor on every way out of Command2_Click. The status text and
    // the button come back only through leave() or through the explicit steps on the success path.
    explicit SaveBusy(frmCustomer* dlg) : m_dlg(dlg)
    {
        dlg->Label16->setText(QStringLiteral("正在保存，请稍候……"));
        dlg->Command2->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~SaveBusy() { QApplication::restoreOverrideCursor(); }
    // After a caught error: the user can close the other program and save again.
    void leave()
    {
        m_dlg->Label16->clear();
        m_dlg->Command2->setEnabled(true);
    }

private:
    frmCustomer* m_dlg;
};

} // namespace

frmCustomer::frmCustomer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCustomer"));
    setWindowTitle(QStringLiteral("客户"));

    Text1 = lineEdit(this, "Text1", 100);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Text2 = lineEdit(this, "Text2", 100);
    Text3 = lineEdit(this, "Text3", 25);
    Text4 = lineEdit(this, "Text4", 100);
    Text5 = lineEdit(this, "Text5", 100);
    Text6 = lineEdit(this, "Text6", 100);
    Text7 = lineEdit(this, "Text7", 100);
    Text8 = lineEdit(this, "Text8", 100);
    Text9 = lineEdit(this, "Text9", 100);
    Text9->setToolTip(QStringLiteral("双击可以浏览此网站"));
    Text10 = lineEdit(this, "Text10", 100);
    Text11 = lineEdit(this, "Text11", 25);
    Text12 = lineEdit(this, "Text12", 100);
    Text13 = new QPlainTextEdit(this);
    Text13->setObjectName(QStringLiteral("Text13"));
    Text13->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text13->setTabChangesFocus(true);
    Text13->setFixedHeight(60);
    connect(Text13, &QPlainTextEdit::textChanged, this, [this] {
        // The box holds at most 100 characters, like the single-line boxes.
        const QString t = Text13->toPlainText();
        // setPlainText below fires textChanged again. The text is then within the limit, so the
        // handler runs only once more and changes nothing.
        if (t.size() > m_memoLimit) {
            QTextCursor c = Text13->textCursor();
            Text13->setPlainText(t.left(m_memoLimit));
            // Keeps the caret where it was, or at the new end if it was past the cut, instead of
            // letting setPlainText move it to the start.
            c.setPosition(qMin(c.position(), m_memoLimit));
            Text13->setTextCursor(c);
        }
    });

    ListView1 = new AttachmentList(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setMinimumHeight(110);
    CurtButton1 = button(this, "CurtButton1", QStringLiteral("新增"));
    CurtButton2 = button(this, "CurtButton2", QStringLiteral("删除"));
    Label16 = new QLabel(this);
    Label16->setObjectName(QStringLiteral("Label16"));
    SaveID = new QLabel(this);
    SaveID->setObjectName(QStringLiteral("SaveID"));
    // Holds the loaded customer's ID as text. It stays empty for a new customer, which
    // Command1_Click checks.
    SaveID->hide();
    Command2 = button(this, "Command2", QStringLiteral("确定(&O)"));
    Command1 = button(this, "Command1", QStringLiteral("客户交流(&A)"));
    Command3 = button(this, "Command3", QStringLiteral("取消(&C)"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    // Rows: name and kind; province, address and short name; tel, fax, person;
    // zip, e-mail, web; then bank, account, tax number and remarks across the width.
    grid->addWidget(caption(this, QStringLiteral("客户名称*")), 0, 0);
    grid->addWidget(Text1, 0, 1, 1, 3);
    grid->addWidget(caption(this, QStringLiteral("客户类型*")), 0, 4);
    grid->addWidget(Combo1, 0, 5);
    grid->addWidget(caption(this, QStringLiteral("客户地址*")), 1, 0);
    grid->addWidget(Combo2, 1, 1);
    grid->addWidget(Text2, 1, 2, 1, 2);
    grid->addWidget(caption(this, QStringLiteral("客户简称")), 1, 4);
    grid->addWidget(Text3, 1, 5);
    grid->addWidget(caption(this, QStringLiteral("联系电话")), 2, 0);
    grid->addWidget(Text4, 2, 1);
    grid->addWidget(caption(this, QStringLiteral("传 真")), 2, 2);
    grid->addWidget(Text5, 2, 3);
    grid->addWidget(caption(this, QStringLiteral("联系人")), 2, 4);
    grid->addWidget(Text6, 2, 5);
    grid->addWidget(caption(this, QStringLiteral("邮编")), 3, 0);
    grid->addWidget(Text7, 3, 1);
    grid->addWidget(caption(this, QStringLiteral("邮 箱")), 3, 2);
    grid->addWidget(Text8, 3, 3);
    grid->addWidget(caption(this, QStringLiteral("网站地址")), 3, 4);
    grid->addWidget(Text9, 3, 5);
    grid->addWidget(caption(this, QStringLiteral("开户行")), 4, 0);
    grid->addWidget(Text10, 4, 1, 1, 5);
    grid->addWidget(caption(this, QStringLiteral("银行帐号")), 5, 0);
    grid->addWidget(Text11, 5, 1, 1, 5);
    grid->addWidget(caption(this, QStringLiteral("税务登记号")), 6, 0);
    grid->addWidget(Text12, 6, 1, 1, 5);
    auto* memoCaption = caption(this, QStringLiteral("备 注"));
    memoCaption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(memoCaption, 7, 0);
    grid->addWidget(Text13, 7, 1, 1, 5);
    auto* fjCaption = caption(this, QStringLiteral("附件"));
    fjCaption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(fjCaption, 8, 0);
    auto* fjButtons = new QVBoxLayout;
    fjButtons->addWidget(CurtButton1);
    fjButtons->addWidget(CurtButton2);
    fjButtons->addStretch();
    auto* fjRow = new QHBoxLayout;
    fjRow->addWidget(ListView1, 1);
    fjRow->addLayout(fjButtons);
    grid->addLayout(fjRow, 8, 1, 1, 5);
    // Only the columns that hold edit boxes stretch, so the caption columns keep their natural
    // width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    Combo1->setMinimumWidth(140);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label16, 1);
    bottom->addWidget(Command2);
    bottom->addWidget(Command1);
    bottom->addWidget(Command3);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(bottom);
    resize(720, 520);

    setTabOrder(Text1, Combo1);
    setTabOrder(Combo1, Combo2);
    setTabOrder(Combo2, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Text5);
    setTabOrder(Text5, Text6);
    setTabOrder(Text6, Text7);
    setTabOrder(Text7, Text8);
    setTabOrder(Text8, Text9);
    setTabOrder(Text9, Text10);
    setTabOrder(Text10, Text11);
    setTabOrder(Text11, Text12);
    setTabOrder(Text12, Text13);

    connect(CurtButton1, &QPushButton::clicked, this, Guarded(this, [this] { ListView1->addFromDialog(); }));
    connect(CurtButton2, &QPushButton::clicked, this, [this] {
        try { ListView1->removeSelected(); } catch (...) {}   // the remove ignores errors
    });
    connect(Command2, &QPushButton::clicked, this, Guarded(this, [this] { Command2_Click(); }));
    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
    // Double-clicks on the web address box are caught in eventFilter.
    Text9->installEventFilter(this);
    EditKeys::install(this, EditKeys::Enter::MovesOnAfterLineBreak);
}

// Entries are appended, not replaced, so this runs once per dialog. When no entry's data equals
// selected, the index is -1 and the box shows nothing, which validate then refuses.
void frmCustomer::fillKinds(int selected)
{
    int chosen = -1;
    for (const ComboChoice& c : CustomerStore::kinds()) {
        Combo1->addItem(c.text, c.data);
        if (c.data == selected) chosen = Combo1->count() - 1;
    }
    Combo1->setCurrentIndex(chosen);
}

// Matches on key rather than data. An empty selected never matches, so an add starts with no
// province chosen.
void frmCustomer::fillProvinces(const QString& selected)
{
    int chosen = -1;
    for (const ComboChoice& c : CustomerStore::provinces()) {
        Combo2->addItem(c.text, c.data);
        if (!selected.isEmpty() && c.key == selected) chosen = Combo2->count() - 1;
    }
    Combo2->setCurrentIndex(chosen);
}

void frmCustomer::FillChoices()
{
    fillProvinces(QString());
    fillKinds(-1);
}

// When no record exists, it shows a message and returns false, leaving the boxes empty.
bool frmCustomer::LoadCustomerForm(qint64 customerId)
{
    const std::optional<CustomerRecord> r = CustomerStore::load(customerId);
    if (!r) {
        Msg::box(QStringLiteral("没有找到数据。"), Msg::Critical, QString(), this);
        return false;
    }
    // A stored value longer than its box allows (an imported name, say) is shown whole, so
    // a save does not cut it.
    auto showWhole = [](QLineEdit* box, const QString& value) {
        // Only raises the limit, so a value shorter than the usual limit keeps that limit.
        box->setMaxLength(qMax(box->maxLength(), int(value.size())));
        box->setText(value);
    };
    showWhole(Text1, r->name);
    fillKinds(r->kind);
    fillProvinces(r->province);
    // The two arrays pair by position, eleven entries each. A new field must go into both arrays
    // and into the loop count.
    QLineEdit* boxes[] = {Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text9, Text10, Text11, Text12};
    const QString values[] = {r->address, r->shortName, r->tel, r->fax, r->person, r->zip,
                              r->email, r->webUrl, r->bank, r->account, r->taxNo};
    for (int i = 0; i < 11; ++i) showWhole(boxes[i], values[i]);
    // Raised before setPlainText. Otherwise the textChanged handler would cut a loaded memo longer
    // than the limit.
    m_memoLimit = qMax(m_memoLimit, int(r->memo.size()));
    Text13->setPlainText(r->memo);
    SaveID->setText(QString::number(r->id));
    ListView1->addCopies(CopyAttachmentsToTemp(r->fjFlag));
    return true;
}

// Checks run in form order and stop at the first failure, whose field gets focus. A false return
// means Command2_Click saves nothing. Spaces are removed from the choices so a blank-looking entry
// counts as empty. The e-mail pattern is applied only when the box is not empty.
bool frmCustomer::validate()
{
    auto refuse = [this](const QString& text, QWidget* field) {
        Msg::box(text, Msg::Critical, QString(), this);
        field->setFocus();
        return false;
    };
    if (Text1->text().trimmed().isEmpty()) return refuse(QStringLiteral("客户名称不能为空。"), Text1);
    if (Combo1->currentText().remove(QLatin1Char(' ')).isEmpty()) return refuse(QStringLiteral("客户类型不能为空。"), Combo1);
    if (Combo2->currentText().remove(QLatin1Char(' ')).isEmpty())
        return refuse(QStringLiteral("客户地址(省份)不能为空。"), Combo2);
    if (!Text8->text().isEmpty() && !RegexTest(QString::fromLatin1(EmailPattern), Text8->text()))
        return refuse(EmailFormatText(), Text8);
    return true;
}

void frmCustomer::Command2_Click()
{
    if (!validate()) return;
    // Created only after validation passes, so a refused form shows no busy state.
    SaveBusy busy(this);
    const bool edit = windowTitle() == EditCaption;
    CustomerRecord rec;
    // An add sends ID 0. An edit sends the ID kept by LoadCustomerForm.
    rec.id = edit ? SaveID->text().toLongLong() : 0;
    rec.name = Text1->text().trimmed();
    // An empty combo text gives kind 0 and an empty province, whatever data the current index
    // would carry.
    rec.kind = Combo1->currentText().isEmpty() ? 0 : Combo1->currentData().toInt();
    rec.province = Combo2->currentText().isEmpty() ? QString() : QString::number(Combo2->currentData().toInt());
    rec.address = Text2->text().trimmed();
    rec.shortName = Text3->text().trimmed();
    rec.tel = Text4->text().trimmed();
    rec.fax = Text5->text().trimmed();
    rec.person = Text6->text().trimmed();
    rec.zip = Text7->text().trimmed();
    rec.email = Text8->text().trimmed();
    rec.webUrl = Text9->text().trimmed();
    rec.bank = Text10->text().trimmed();
    rec.account = Text11->text().trimmed();
    rec.taxNo = Text12->text().trimmed();
    rec.memo = Text13->toPlainText().trimmed();
    try {
        CustomerStore::save(rec, edit, ListView1->files());
    } catch (const CustomerVanished&) {
        // Nothing left to save: only cancel remains.
        Msg::box(QStringLiteral("未找到待修改的记录。"), Msg::Critical, QString(), this);
        return;
    } catch (const AttachmentUnreadable&) {
        busy.leave();
        Msg::box(QStringLiteral("附件无法上传，请确认附件未被打开。"), Msg::Critical, QString(), this);
        return;
    } catch (const std::exception& e) {
        busy.leave();
        Msg::box(ErrorText(e), Msg::Critical, QString(), this);
        return;
    }
    // Stored and committed: now the list and the message.
    Label16->clear();
    // An edit rewrites its grid row in place. An add has no grid row, so the list is refilled with
    // the current filter.
    if (edit) {
        writeBackGridRow();
        Msg::box(QStringLiteral("往来客户修改成功。"), Msg::OkOnly | Msg::Question, QString(), this);
    } else {
        // A list that fails to reload is reported; the dialog still closes, so the customer
        // cannot be added a second time.
        if (frmMain::isLoaded()) RunCommand(this, [] { CustomerList::FillCustomerGrid(CustomerListFilter); });
        Msg::box(QStringLiteral("往来客户新增成功。"), Msg::OkOnly | Msg::Question, QString(), this);
    }
    // Re-enabled by hand, because leave() runs only on the error paths.
    Command2->setEnabled(true);
    accept();
}

void frmCustomer::writeBackGridRow()
{
    if (!frmMain::isLoaded()) return;
    ListGrid* g = frmMain::instance()->VS1;
    // Only the row that was opened, and only while it still shows this customer.
    if (m_gridRow < g->fixedRows() || m_gridRow >= g->rows() || g->cols() < 16) return;
    // Column 0 holds the customer ID. If the grid has changed while the dialog was open, a row now
    // showing another customer is left alone.
    if (g->textMatrix(m_gridRow, 0) != SaveID->text()) return;
    // Pairs of grid column and source box. Columns 0 and 1 are not written.
    const QList<QPair<int, QString>> cells = {
        {2, Text1->text()}, {3, Combo1->currentText()}, {4, Text3->text()}, {5, Text2->text()},
        {6, Text4->text()}, {7, Text5->text()}, {8, Text7->text()}, {9, Text6->text()},
        {10, Text10->text()}, {11, Text11->text()}, {12, Text12->text()}, {13, Text8->text()},
        {14, Text9->text()}, {15, Text13->toPlainText()}};
    for (const auto& [col, text] : cells) g->setTextMatrix(m_gridRow, col, text);
}

void frmCustomer::Command1_Click()
{
    // OpenForCustomer may be unset. The button then does nothing.
    if (!ContactHooks::OpenForCustomer) return;
    // A customer still being added has no ID to file the record under: said before anything
    // is typed there, and this editor keeps what was typed.
    if (SaveID->text().isEmpty()) {
        Msg::box(QStringLiteral("请先保存客户，再进行客户交流。"), Msg::Critical, QString(), this);
        return;
    }
    // Passes the name as currently typed, which may differ from the saved name.
    ContactHooks::OpenForCustomer(this, SaveID->text().toLongLong(), Text1->text());
}

QString WebAddressToOpen(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) t.prepend(QStringLiteral("http://"));
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return url.toString();
}

void frmCustomer::Text9_DblClick()
{
    const QString url = WebAddressToOpen(Text9->text());
    // An empty result opens nothing and shows no message.
    if (!url.isEmpty()) Msg::open(url);
}

bool frmCustomer::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the double-click, so the line edit does not also run its own
    // double-click handling.
    if (watched == Text9 && event->type() == QEvent::MouseButtonDblClick) {
        RunCommand(this, [this] { Text9_DblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------------ openers

void OpenCustomerForAdd()
{
    // Without the main window the dialog has no parent.
    QWidget* parent = frmMain::isLoaded() ? frmMain::instance() : nullptr;
    // Of the three openers, only adding checks the user's purview here.
    if (!HasPurview(UserCode, PurviewAddCustomer)) {
        Msg::box(NoPurviewText(), Msg::Critical, QString(), parent);
        return;
    }
    // The dialog lives on the stack and runs modally, so it is destroyed when this function
    // returns.
    frmCustomer dlg(parent);
    dlg.FillChoices();
    dlg.setWindowTitle(AddCaption);
    CommandHooks::execModal(&dlg);
}

void OpenCustomerForEdit(const QString& id, int row)
{
    frmCustomer dlg(frmMain::isLoaded() ? frmMain::instance() : nullptr);
    dlg.LoadCustomerForm(id.toLongLong());
    dlg.Command1->setEnabled(true);
    // The row that writeBackGridRow updates after a successful save.
    dlg.setGridRow(row);
    dlg.setWindowTitle(EditCaption);
    CommandHooks::execModal(&dlg);
}

void ShowCustomerReadOnly(QWidget* parent, qint64 customerId)
{
    frmCustomer dlg(parent);
    dlg.LoadCustomerForm(customerId);
    dlg.setWindowTitle(ViewCaption);
    // With Command2 off, the boxes can still be changed but nothing can be saved.
    dlg.Command2->setEnabled(false);
    CommandHooks::execModal(&dlg);
}
