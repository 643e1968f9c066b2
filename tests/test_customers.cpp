// Customers: the editor with its attachments, the customer list with delete, export and
// find, the customer search and the customer picker.
#include "CommandHooks.h"
#include "ContactHooks.h"
#include "CustomerServices.h"
#include "Db.h"
#include "Fixture.h"
#include "ListGrid.h"
#include "Mod_Main.h"
#include "PagingState.h"
#include "Pub_Common.h"
#include "Session.h"
#include "ViewLoaders.h"
#include "frmCustomer.h"
#include "frmMain.h"
#include "frmSearchCus.h"
#include "frmSelectCustomer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

namespace {

// Whatever a test installs goes when it ends, the main window too.
struct Scope {
    // Scope is declared after the Fixture in each test, so this runs before the Fixture goes. It
    // deletes the main window, clears both hooks and resets paging state, so nothing one test
    // installs reaches the next.
    ~Scope()
    {
        // Only a loaded main window is deleted, so tests that never open it can still use a Scope.
        if (frmMain::isLoaded()) delete frmMain::instance();
        CommandHooks::ExecModal = {};
        ContactHooks::OpenForCustomer = {};
        // Some tests assign the list page, the picker page or the list filter directly, so paging
        // state is reset once the window is gone.
        ResetPagingState();
    }
};

// The next modal dialog is handed to the function instead of being run.
template <class Dialog>
void onModal(std::function<void(Dialog*)> drive)
{
    // Installs a hook for one use. The code under test hands its dialog to ExecModal, and the int
    // returned here is what that code gets back as the dialog's outcome.
    CommandHooks::ExecModal = [drive](QDialog* d) {
        const auto run = drive;        // the hook itself goes with the next line
        // The hook is cleared before drive runs. Any further modal dialog opened from inside drive
        // then goes to whatever hook is set at that moment, and drive may install the next one
        // itself.
        CommandHooks::ExecModal = {};
        auto* dlg = qobject_cast<Dialog*>(d);
        // A dialog of another type stops the whole run and names that dialog, instead of driving
        // the wrong form.
        if (!dlg) qFatal("unexpected dialog %s", qPrintable(d->objectName()));
        // The dialog is shown so that the visibility, focus and enabled checks inside drive see a
        // live window. Drive decides how it closes.
        dlg->show();
        run(dlg);
        // This is the result left by drive's save click or reject(). If drive closes nothing,
        // QDialog's initial result of 0, Rejected, is returned.
        return int(dlg->result());
    };
}

// Inserts a customer directly, without the editor. The province code is 11, the address and short
// name come from the name, the add time is fixed and sflag is 0. The default link key is evaluated
// on each call, so every customer gets a fresh one unless one is passed. Example: 星辰贸易 gets the
// short name 星辰 through left(2).
qint64 addCustomer(const QString& name, int kind = 12, const QString& owner = QStringLiteral("Admin"),
                   const QString& fjFlag = NewGuidText(), const QString& person = QString())
{
    return Db::insertWithNewID(QStringLiteral("T_Customer"),
                               {"Customer_Name", "Customer_Kind", "Customer_Province", "Customer_Address", "Customer_JC",
                                "Office_Person", "AddRen", "AddTime", "FjFlag", "sflag"},
                               {name, kind, QStringLiteral("11"), name + QStringLiteral("路1号"), name.left(2), person, owner,
                                QDateTime(QDate(2026, 3, 4), QTime(9, 5, 0)), fjFlag, 0});
}

// Stores one attachment row under a link key. Fj_ExtName is the name's last three characters, so
// 合同.docx gives ocx, the same value the editor is shown to write in addEditAndViewCustomer.
void addAttachmentRow(const QString& key, const QString& name, const QByteArray& bytes)
{
    Db::insertWithNewID(QStringLiteral("T_fj"), {"FjFlag", "Fj_Name", "Fj_Size", "Fj_ExtName", "Fj_Nr", "AddTime"},
                        {key, name, int(bytes.size()), name.right(3), bytes, QDateTime::currentDateTime()});
}

// Makes the parent folders, writes the bytes and returns the path, so a call can sit inside an
// initializer. A failed open stops the run.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// Returns name and content of every attachment row for one key in ID order, so tests can compare
// whole lists, order included.
QList<QPair<QString, QByteArray>> storedFiles(const QString& key)
{
    QList<QPair<QString, QByteArray>> out;
    QSqlQuery q = Db::exec(QStringLiteral("SELECT Fj_Name, Fj_Nr FROM T_fj WHERE FjFlag = ? ORDER BY ID"), {key});
    while (q.next()) out.append({q.value(0).toString(), q.value(1).toByteArray()});
    return out;
}

// The column name goes through Db::checkedColumn before it is pasted into the SQL text. The ID is
// bound as a parameter.
QVariant column(qint64 id, const QString& col)
{
    return Db::scalar(QStringLiteral("SELECT %1 FROM T_Customer WHERE ID = ?").arg(Db::checkedColumn(col)), {id});
}

// Signs in, opens the customer list through its navigation node, then clears the messages so that
// nothing shown while loading counts in the test's checks.
frmMain* openCustomerView(Fixture& fx, const QString& account = QStringLiteral("Admin"))
{
    fx.signIn(account);
    frmMain* w = frmMain::instance();
    w->NavigateToNode(QStringLiteral("wlkh"));
    fx.msgs().clear();
    return w;
}

// Scans data rows only, starting after the fixed header rows, and matches the ID text in column 0.
// It returns -1 when the customer is not listed, which is why tests check for row > 0.
int gridRowOf(ListGrid* g, qint64 id)
{
    for (int r = g->fixedRows(); r < g->rows(); ++r)
        if (g->textMatrix(r, 0) == QString::number(id)) return r;
    return -1;
}

// Column 2 holds the customer name. The names come in displayed order, so comparisons also check
// sorting and filtering.
QStringList namesIn(ListGrid* g)
{
    QStringList out;
    for (int r = g->fixedRows(); r < g->rows(); ++r) out << g->textMatrix(r, 2);
    return out;
}

// Fills the fields a save needs.
void fillRequired(frmCustomer* d, const QString& name)
{
    d->Text1->setText(name);
    // findText gives -1 for a missing entry, and setCurrentIndex(-1) leaves the combo empty. A
    // renamed entry would therefore show up as a failed save on that field.
    d->Combo1->setCurrentIndex(d->Combo1->findText(QStringLiteral("供应商")));
    d->Combo2->setCurrentIndex(d->Combo2->findText(QStringLiteral("江苏省")));
}

} // namespace

// Qt Test runs the private slots in declaration order, and each xxx_data slot feeds rows to xxx
// through QFETCH. Every test builds its own Fixture and Scope, so no state is shared between
// slots.
class TestCustomers : public QObject {
    Q_OBJECT
private slots:
    void addEditAndViewCustomer();
    void addedOnceWhenListFailsToReload();
    void contactWhileAddingAsksToSaveFirst();
    void validation_data();
    void validation();
    void keysAndWebAddress_data();
    void keysAndWebAddress();
    void failedAttachmentLosesNothing_data();
    void failedAttachmentLosesNothing();
    void vanishedCustomer();
    void longStoredValuesKept();
    void attachmentListAndCopies();
    void deleteCustomer_data();
    void deleteCustomer();
    void listContentAndVisibility();
    void search_data();
    void search();
    void searchKeepsConditionForPagers();
    void pickerPagingAndSearch();
    void pickerTypedPage_data();
    void pickerTypedPage();
    void exportNeedsPermission();
};

// A customer still being added has no ID to file a contact record under: the contact button
// says to save first, before anything is typed there, and the editor keeps what was typed.
void TestCustomers::contactWhileAddingAsksToSaveFirst()
{
    Fixture fx;
    Scope scope;
    frmMain* w = openCustomerView(fx);
    int opened = 0;
    // The hook only counts calls. Zero after the click proves the contact form was never reached
    // while the customer had no ID.
    ContactHooks::OpenForCustomer = [&](QWidget*, qint64, const QString&) { ++opened; };
    onModal<frmCustomer>([&](frmCustomer* d) {
        fillRequired(d, QStringLiteral("星辰贸易"));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(opened, 0);
        QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("请先保存客户，再进行客户交流。")});
        // The message must use the Critical style, not merely carry the right text.
        QCOMPARE(fx.msgs().requests.at(0).style, int(Msg::Critical));
        QVERIFY(d->isVisible());
        QCOMPARE(d->Text1->text(), QStringLiteral("星辰贸易"));
        d->Command2->click();
    });
    // CurtButton10 opens the add editor. The drive above is where the save happens.
    w->button(QStringLiteral("CurtButton10"))->click();
    QCOMPARE(fx.msgs().lastText(), QStringLiteral("往来客户新增成功。"));
    // The largest ID is taken as the customer just added, and its row must be listed for the edit
    // step.
    const int row = gridRowOf(w->VS1, Db::scalar(QStringLiteral("SELECT MAX(ID) FROM T_Customer")).toLongLong());
    QVERIFY(row > 0);

    // Saved and opened again, the same button opens the contact record for it.
    w->VS1->setRow(row);
    // Opened for edit by double-click, the same Command1 click now reaches the hook, which makes
    // the count 1.
    onModal<frmCustomer>([&](frmCustomer* d) {
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        d->reject();
    });
    w->VS1_DblClick();
    QCOMPARE(opened, 1);
}

// The customer is stored before the list reloads: a reload that fails is reported and the
// dialog still closes, so a second click cannot add the customer again.
void TestCustomers::addedOnceWhenListFailsToReload()
{
    Fixture fx;
    Scope scope;
    frmMain* w = openCustomerView(fx);
    // A filter that names a column that does not exist makes the list reload after the save fail.
    CustomerListFilter = SqlFilter(QStringLiteral("no_such_column = 1"));
    int result = -1;
    onModal<frmCustomer>([&](frmCustomer* d) {
        fillRequired(d, QStringLiteral("重载失败公司"));
        d->Command2->click();
        // The result is read inside the drive because the dialog belongs to the code under test
        // and may be gone once the click returns.
        result = d->result();
    });
    w->button(QStringLiteral("CurtButton10"))->click();
    QCOMPARE(result, int(QDialog::Accepted));
    // Exactly one row exists, so the failed reload did not keep the dialog open for a second
    // insert.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer WHERE Customer_Name = ?"), {QStringLiteral("重载失败公司")}).toInt(), 1);
    const QStringList texts = fx.msgs().texts();
    QCOMPARE(texts.size(), 2);
    // Two messages appear: first the reload error, then the success text. Masking with 0xF0
    // compares only that part of the first style with Critical, whatever is set in the low bits.
    QCOMPARE(fx.msgs().requests.first().style & 0xF0, int(Msg::Critical));
    QCOMPARE(texts.last(), QStringLiteral("往来客户新增成功。"));
}

void TestCustomers::addEditAndViewCustomer()
{
    Fixture fx;
    Scope scope;
    // u1 gets no permission 14. It is used at the end to show that the add button refuses.
    fx.addUser(QStringLiteral("u1"), QStringLiteral("pw1"));
    frmMain* w = openCustomerView(fx);
    const QString a = writeFile(fx.home() + QStringLiteral("/in/报价.txt"), "offer");
    const QString b = writeFile(fx.home() + QStringLiteral("/in/合同.docx"), "contract");

    // Add: two attachments, the list reloaded, the owner and the link key set once.
    fx.msgs().file(a);
    fx.msgs().file(b);
    QString caption;
    onModal<frmCustomer>([&](frmCustomer* d) {
        caption = d->windowTitle();
        // A new editor starts with both combos empty, so the save has to check kind and province.
        QCOMPARE(d->Combo1->currentIndex(), -1);
        QCOMPARE(d->Combo2->currentIndex(), -1);
        // The padded name shows that the database gets the trimmed text: the stored name has no
        // outer spaces.
        fillRequired(d, QStringLiteral("  星辰贸易 "));
        QTest::keyClicks(d->Text8, QStringLiteral("sales@xc.cn"));
        d->CurtButton1->click();
        d->CurtButton1->click();
        QCOMPARE(d->ListView1->count(), 2);
        d->Command2->click();
    });
    w->button(QStringLiteral("CurtButton10"))->click();
    QCOMPARE(caption, QStringLiteral("新增往来客户"));
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("往来客户新增成功。")});
    const qint64 id = Db::scalar(QStringLiteral("SELECT MAX(ID) FROM T_Customer")).toLongLong();
    QCOMPARE(column(id, "Customer_Name").toString(), QStringLiteral("星辰贸易"));
    // The province is stored as a code. The editor chose 江苏省 and the row holds 32.
    QCOMPARE(column(id, "Customer_Province").toString(), QStringLiteral("32"));
    // The owner is the signed-in account, Admin here.
    QCOMPARE(column(id, "AddRen").toString(), QStringLiteral("Admin"));
    QCOMPARE(column(id, "sflag").toInt(), 0);
    const QString key = column(id, "FjFlag").toString();
    // The link key is 32 upper-case hex characters, and attachments are filed under it.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(key).hasMatch());
    const auto files = storedFiles(key);
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0], qMakePair(QStringLiteral("报价.txt"), QByteArray("offer")));
    QCOMPARE(files[1], qMakePair(QStringLiteral("合同.docx"), QByteArray("contract")));
    QCOMPARE(Db::scalar(QStringLiteral("SELECT Fj_ExtName FROM T_fj WHERE Fj_Name = ?"), {QStringLiteral("合同.docx")}).toString(),
             QStringLiteral("ocx"));
    const int row = gridRowOf(w->VS1, id);
    QVERIFY(row > 0);
    // The grid shows the kind's name in column 3, not its stored number.
    QCOMPARE(w->VS1->textMatrix(row, 3), QStringLiteral("供应商"));

    // Edit through the dispatch: loaded with its copies, written back into the row as typed.
    w->VS1->setRow(row);
    fx.msgs().clear();
    // Column 17 holds the add time. It is captured so the check after the edit can show that an
    // edit leaves it alone.
    const QString oldDate = w->VS1->textMatrix(row, 17);
    onModal<frmCustomer>([&](frmCustomer* d) {
        caption = d->windowTitle();
        QCOMPARE(d->Text1->text(), QStringLiteral("星辰贸易"));
        QCOMPARE(d->Combo1->currentText(), QStringLiteral("供应商"));
        QCOMPARE(d->Combo2->currentText(), QStringLiteral("江苏省"));
        QCOMPARE(d->Text8->text(), QStringLiteral("sales@xc.cn"));
        QCOMPARE(d->ListView1->count(), 2);
        QCOMPARE(d->ListView1->item(0)->text(), QStringLiteral("报价.txt"));
        // Stored attachments are copied out under AppPath's temp folder for the editor to use.
        QVERIFY(d->ListView1->files().at(0).path.startsWith(AppPath() + QStringLiteral("/temp/")));
        d->Text1->setText(QStringLiteral(" 星辰贸易二 "));
        d->Text13->setPlainText(QStringLiteral("第一行"));
        d->Command2->click();
    });
    w->VS1_DblClick();
    QCOMPARE(caption, QStringLiteral("修改往来客户"));
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("往来客户修改成功。")});
    // The grid row is rewritten in place with the text as typed, outer spaces included, while the
    // database gets the trimmed name. The memo lands in column 15.
    QCOMPARE(w->VS1->textMatrix(row, 2), QStringLiteral(" 星辰贸易二 "));
    QCOMPARE(w->VS1->textMatrix(row, 15), QStringLiteral("第一行"));
    QCOMPARE(w->VS1->textMatrix(row, 17), oldDate);
    QCOMPARE(column(id, "Customer_Name").toString(), QStringLiteral("星辰贸易二"));
    // An edit keeps the link key and the owner, and rewrites the attachments without losing or
    // reordering them.
    QCOMPARE(column(id, "FjFlag").toString(), key);
    QCOMPARE(column(id, "AddRen").toString(), QStringLiteral("Admin"));
    QCOMPARE(storedFiles(key).size(), 2);
    QCOMPARE(storedFiles(key).at(1).second, QByteArray("contract"));

    // View: the save is off; the contact-record button hands over the customer.
    qint64 handed = -1;
    // The hook records which customer ID the view's contact button hands over.
    ContactHooks::OpenForCustomer = [&](QWidget*, qint64 cid, const QString&) { handed = cid; };
    onModal<frmCustomer>([&](frmCustomer* d) {
        caption = d->windowTitle();
        QVERIFY(!d->Command2->isEnabled());
        QVERIFY(d->Command1->isEnabled());
        d->Command1->click();
        d->reject();
    });
    // The read-only view is opened by ID with no parent and without going through the list.
    ShowCustomerReadOnly(nullptr, id);
    QCOMPARE(caption, QStringLiteral("查看客户信息"));
    QCOMPARE(handed, id);

    // A customer that is not there: the message, the dialog empty.
    fx.msgs().clear();
    onModal<frmCustomer>([&](frmCustomer* d) { QVERIFY(d->Text1->text().isEmpty()); d->reject(); });
    // An ID with no row gives the not-found message, and the form still opens empty.
    ShowCustomerReadOnly(nullptr, 999999);
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("没有找到数据。")});

    // Without permission 14 the add button refuses.
    fx.signIn(QStringLiteral("u1"));
    fx.msgs().clear();
    // Any dialog here stops the run, so the permission refusal must come before the editor is
    // created.
    CommandHooks::ExecModal = [](QDialog*) -> int { qFatal("no dialog expected"); };
    w->button(QStringLiteral("CurtButton10"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{NoPurviewText()});
}

void TestCustomers::validation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("province");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");   // empty: saved
    QTest::addColumn<QString>("focus");

    // Fields are checked in the order name, kind, province, e-mail. The first failing field sets
    // the message and gets focus.
    QTest::newRow("blank name") << "   " << "供应商" << "北京市" << "" << "客户名称不能为空。" << "Text1";
    QTest::newRow("no kind") << "甲" << "" << "北京市" << "" << "客户类型不能为空。" << "Combo1";
    QTest::newRow("no province") << "甲" << "供应商" << "" << "" << "客户地址(省份)不能为空。" << "Combo2";
    QTest::newRow("bad e-mail") << "甲" << "供应商" << "北京市" << "a@b" << EmailFormatText() << "Text8";
    // Spaces alone are not accepted as an e-mail.
    QTest::newRow("blank e-mail") << "甲" << "供应商" << "北京市" << "  " << EmailFormatText() << "Text8";
    // With every field wrong, only the name message appears, so checking stops at the first
    // failure.
    QTest::newRow("name checked first") << "" << "" << "" << "x" << "客户名称不能为空。" << "Text1";
    // An address surrounded by words passes, and the stored value is the text with its outer
    // spaces trimmed.
    QTest::newRow("address among words") << "甲" << "供应商" << "北京市" << " mail a.b@c.cn now " << "" << "";
}

void TestCustomers::validation()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, province);
    QFETCH(QString, email);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Fixture fx;
    Scope scope;
    fx.signIn(QStringLiteral("Admin"));
    frmCustomer d;
    // FillChoices fills the combos. Without it, findText would give -1 for every kind and
    // province.
    d.FillChoices();
    d.setWindowTitle(QStringLiteral("新增往来客户"));
    d.show();
    // Waiting until the window is active lets the focus check below see where the failed save put
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.Text1->setText(name);
    d.Combo1->setCurrentIndex(d.Combo1->findText(kind));
    d.Combo2->setCurrentIndex(d.Combo2->findText(province));
    d.Text8->setText(email);
    fx.msgs().clear();
    d.Command2->click();
    if (message.isEmpty()) {
        QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("往来客户新增成功。")});
        QCOMPARE(Db::scalar(QStringLiteral("SELECT Office_Email FROM T_Customer WHERE Customer_Name = ?"), {name}).toString(),
                 email.trimmed());
        return;
    }
    QCOMPARE(fx.msgs().texts(), QStringList{message});
    QCOMPARE(fx.msgs().requests.first().style, int(Msg::Critical));
    // A failed check moves focus to the field at fault and leaves the save button enabled for
    // another try.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(d.Command2->isEnabled());
    // Nothing is written on any refused row. The table starts with no customers in this test.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer")).toInt(), 0);
}

void TestCustomers::keysAndWebAddress_data()
{
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("opened");   // empty: nothing handed to the system

    QTest::newRow("https") << "https://example.cn/a?b=1" << "https://example.cn/a?b=1";
    QTest::newRow("bare www") << "www.example.cn" << "http://www.example.cn";
    // Local files, programs, other schemes and empty text are not handed to the system at all.
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("program") << "/usr/bin/xterm" << "";
    QTest::newRow("other scheme") << "javascript:alert(1)" << "";
    QTest::newRow("empty") << "" << "";
}

void TestCustomers::keysAndWebAddress()
{
    QFETCH(QString, web);
    QFETCH(QString, opened);
    Fixture fx;
    Scope scope;
    fx.signIn(QStringLiteral("Admin"));
    frmCustomer d;
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));

    // ' and | never reach a box; Enter moves on to the next field.
    d.Text1->setFocus();
    // Typed apostrophes and bars are dropped as they are typed, so a'b|c becomes abc.
    QTest::keyClicks(d.Text1, QStringLiteral("a'b|c"));
    QCOMPARE(d.Text1->text(), QStringLiteral("abc"));
    QTest::keyClick(d.Text1, Qt::Key_Return);
    // Enter in the name box moves focus to the kind combo, the next field.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.Combo1));

    d.Text9->setText(web);
    fx.msgs().clear();
    // A double-click on the web box is what asks for the address to be opened.
    QTest::mouseDClick(d.Text9, Qt::LeftButton);
    QStringList asked;
    // Only OpenUrl requests count. Any other message does not stand for an opened address.
    for (const Msg::Request& r : fx.msgs().requests)
        if (r.kind == Msg::Kind::OpenUrl) asked << r.text;
    QCOMPARE(asked, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void TestCustomers::failedAttachmentLosesNothing_data()
{
    QTest::addColumn<bool>("missing");   // else a file that opens but cannot be read
    QTest::newRow("file gone") << true;
    // /proc/self/mem is a file that opens but whose start cannot be read. The row is only added
    // where that path exists.
    if (QFileInfo(QStringLiteral("/proc/self/mem")).isFile()) QTest::newRow("unreadable file") << false;
}

void TestCustomers::failedAttachmentLosesNothing()
{
    QFETCH(bool, missing);
    Fixture fx;
    Scope scope;
    const QString key = NewGuidText();
    // The customer starts with one stored attachment under its own key, to show it survives a
    // failed save.
    const qint64 id = addCustomer(QStringLiteral("旧名"), 12, QStringLiteral("Admin"), key);
    addAttachmentRow(key, QStringLiteral("旧.txt"), "old");
    frmMain* w = openCustomerView(fx);
    const int row = gridRowOf(w->VS1, id);
    w->VS1->setRow(row);
    const QString bad = missing ? fx.home() + QStringLiteral("/in/gone.txt") : QStringLiteral("/proc/self/mem");
    // The file exists when it is picked and is removed just before the save (below), so the upload
    // fails at save time.
    if (missing) writeFile(bad, "x");

    fx.msgs().file(bad);
    onModal<frmCustomer>([&](frmCustomer* d) {
        d->Text1->setText(QStringLiteral("新名"));
        d->CurtButton1->click();
        QCOMPARE(d->ListView1->count(), 2);
        if (missing) QFile::remove(bad);
        fx.msgs().clear();
        d->Command2->click();
        // A failed upload gives exactly one message. For a missing file it names the path.
        QCOMPARE(fx.msgs().texts().size(), 1);
        if (missing) QVERIFY(fx.msgs().lastText().contains(bad));
        else QCOMPARE(fx.msgs().lastText(), QStringLiteral("附件无法上传，请确认附件未被打开。"));
        // Nothing stored, the dialog ready to save again.
        QCOMPARE(column(id, "Customer_Name").toString(), QStringLiteral("旧名"));
        // Neither the name change nor any attachment change was stored.
        QCOMPARE(storedFiles(key), (QList<QPair<QString, QByteArray>>{{QStringLiteral("旧.txt"), "old"}}));
        QVERIFY(d->Command2->isEnabled());
        // Label16 is empty again, so the dialog is ready for another save.
        QVERIFY(d->Label16->text().isEmpty());
        QVERIFY(d->isVisible());
        if (missing) {
            // Rewriting the file lets the same item upload on the second try, now with the content
            // back.
            writeFile(bad, "back");
        } else {
            d->ListView1->setCurrentRow(1);
            // The unreadable item is removed instead, so the second save stores only the old
            // attachment.
            d->CurtButton2->click();   // answered Yes
        }
        fx.msgs().clear();
        d->Command2->click();
        QCOMPARE(fx.msgs().lastText(), QStringLiteral("往来客户修改成功。"));
    });
    w->VS1_DblClick();
    QCOMPARE(column(id, "Customer_Name").toString(), QStringLiteral("新名"));
    QList<QPair<QString, QByteArray>> expected{{QStringLiteral("旧.txt"), "old"}};
    // Only the missing-file run ends with the new attachment, stored after the old one in ID
    // order.
    if (missing) expected.append({QStringLiteral("gone.txt"), "back"});
    QCOMPARE(storedFiles(key), expected);
}

void TestCustomers::vanishedCustomer()
{
    Fixture fx;
    Scope scope;
    const qint64 id = addCustomer(QStringLiteral("甲"));
    frmMain* w = openCustomerView(fx);
    w->VS1->setRow(gridRowOf(w->VS1, id));
    onModal<frmCustomer>([&](frmCustomer* d) {
        // The row is deleted while the editor is open, so the edit finds nothing to update.
        Db::exec(QStringLiteral("DELETE FROM T_Customer WHERE ID = ?"), {id});
        d->Command2->click();
        QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("未找到待修改的记录。")});
        // Only cancel remains.
        QVERIFY(!d->Command2->isEnabled());
        // The saving text stays and the save button stays off, so cancel is the only way out.
        QCOMPARE(d->Label16->text(), QStringLiteral("正在保存，请稍候……"));
        QVERIFY(d->isVisible());
        d->reject();
    });
    w->VS1_DblClick();
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer")).toInt(), 0);
}

void TestCustomers::longStoredValuesKept()
{
    // An imported name may be longer than the name box takes; an edit must not cut it.
    Fixture fx;
    Scope scope;
    fx.signIn(QStringLiteral("Admin"));
    // 150 characters, longer than the name box takes, as the comment above says.
    const QString name = QString(150, QChar(u'名'));
    const QString memo = QString(150, QChar(u'备'));
    const qint64 id = addCustomer(name);
    Db::exec(QStringLiteral("UPDATE T_Customer SET Memo = ? WHERE ID = ?"), {memo, id});
    onModal<frmCustomer>([&](frmCustomer* d) {
        QCOMPARE(d->Text1->text(), name);
        QCOMPARE(d->Text13->toPlainText(), memo);
        d->Command2->click();
    });
    // Called directly, without the main window or its list.
    OpenCustomerForEdit(QString::number(id), -1);
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("往来客户修改成功。")});
    // Both values come back whole after the save, so neither box cut them.
    QCOMPARE(column(id, "Customer_Name").toString(), name);
    QCOMPARE(column(id, "Memo").toString(), memo);
}

void TestCustomers::attachmentListAndCopies()
{
    Fixture fx;
    Scope scope;
    fx.signIn(QStringLiteral("Admin"));
    const QString key = NewGuidText();
    // Two rows share a name, so their copies must still end up at different paths.
    addAttachmentRow(key, QStringLiteral("同名.txt"), "one");
    addAttachmentRow(key, QStringLiteral("同名.txt"), "two");
    // Only the file-name part of a stored name is used, so this copy lands in the temp folder and
    // is listed as escape.txt.
    addAttachmentRow(key, QStringLiteral("../../escape.txt"), "three");
    // A row with an empty key belongs to another owner and must not be loaded under this key.
    addAttachmentRow(QStringLiteral(""), QStringLiteral("keyless.txt"), "other owner");
    // The temp folder does not exist yet, which shows that loading creates it.
    QVERIFY(!QDir(AppPath() + QStringLiteral("/temp")).exists());

    // Copies: the temp folder made, names "<id>■〓<name>", no directory part kept.
    AttachmentList list;
    list.loadStored(key);
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.item(0)->text(), QStringLiteral("同名.txt"));
    QCOMPARE(list.item(1)->text(), QStringLiteral("同名.txt"));
    QCOMPARE(list.item(2)->text(), QStringLiteral("escape.txt"));
    const QList<AttachmentFile> files = list.files();
    QVERIFY(files[0].path != files[1].path);
    for (const AttachmentFile& f : files) {
        QCOMPARE(QFileInfo(f.path).absolutePath(), QDir(AppPath() + QStringLiteral("/temp")).absolutePath());
        QVERIFY(QFileInfo(f.path).fileName().contains(QStringLiteral("■〓")));
    }
    QFile copy(files[1].path);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("two"));
    // The text before the first separator is dropped only when it is the copy's ID. 12■〓a■〓b.doc
    // gives a■〓b.doc, while in x■〓b.doc the prefix x is not an ID, so the whole name stays.
    QCOMPARE(AttachmentNameOfCopy(QStringLiteral("/t/12■〓a■〓b.doc")), QStringLiteral("a■〓b.doc"));
    QCOMPARE(AttachmentNameOfCopy(QStringLiteral("/t/x■〓b.doc")), QStringLiteral("x■〓b.doc"));

    // The same file twice: one item and the message.
    fx.msgs().clear();
    // Adding a file that is already listed is refused, and the list keeps three items.
    QVERIFY(!list.addAttachment(files[0].path, QStringLiteral("同名.txt")));
    QCOMPARE(list.count(), 3);
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("此文件已经添加。")});

    // Open: the file itself; a failed open says so.
    list.setCurrentRow(0);
    fx.msgs().clear();
    list.openSelected();
    QCOMPARE(fx.msgs().requests.size(), 1);
    QCOMPARE(fx.msgs().requests[0].kind, Msg::Kind::OpenUrl);
    // Opening asks the system to open the copy's own path, the one in files[0].
    QCOMPARE(fx.msgs().requests[0].text, files[0].path);

    // Remove asks first; No keeps the item.
    fx.msgs().clear();
    // The queued No answers the confirmation, so the item stays.
    fx.msgs().answer(Msg::No);
    list.removeSelected();
    QCOMPARE(list.count(), 3);
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("确定删除吗？")});

    // The rewrite refuses the empty key; deleting by it removes nothing.
    {
        Db::Transaction tx;
        // A rewrite under an empty key throws std::runtime_error inside the open transaction.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, RewriteAttachmentRows(QString(), files));
    }
    DeleteAttachmentRows(QString());
    // All four rows remain, the keyless one included, so a delete by empty key touches nothing.
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_fj")).toInt(), 4);
}

void TestCustomers::deleteCustomer_data()
{
    QTest::addColumn<bool>("contact");
    QTest::addColumn<bool>("contract");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("deleted");

    const QString ask = QStringLiteral("确定删除已选择的记录吗？");
    // With both references present, only the contact-record message appears. That reference is
    // checked before the contract.
    QTest::newRow("contact record and contract")
        << true << true << int(Msg::Yes) << QStringList{QStringLiteral("此客户记录已被客户交流信息引用，不能被删除。")} << false;
    QTest::newRow("contract") << false << true << int(Msg::Yes) << QStringList{QStringLiteral("此客户记录已被合同引用，不能被删除。")}
                              << false;
    // The confirmation is asked only when no reference blocks the delete. No keeps the customer.
    QTest::newRow("answered No") << false << false << int(Msg::No) << QStringList{ask} << false;
    QTest::newRow("deleted") << false << false << int(Msg::Yes) << QStringList{ask} << true;
}

void TestCustomers::deleteCustomer()
{
    QFETCH(bool, contact);
    QFETCH(bool, contract);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, deleted);
    Fixture fx;
    Scope scope;
    const QString key = NewGuidText();
    const qint64 id = addCustomer(QStringLiteral("甲"), 12, QStringLiteral("Admin"), key);
    // A second customer with an empty link key. Its ID is expected to be id + 1 further down.
    addCustomer(QStringLiteral("无键"), 12, QStringLiteral("Admin"), QStringLiteral(""));
    addAttachmentRow(key, QStringLiteral("a.txt"), "a");
    // A keyless attachment of another owner, which no delete here may remove.
    addAttachmentRow(QStringLiteral(""), QStringLiteral("keyless.txt"), "k");
    if (contact)
        Db::insertWithNewID(QStringLiteral("T_CustomerJL"), {"Customer_ID", "JLContent", "addren"}, {id, QStringLiteral("x"), QStringLiteral("Admin")});
    if (contract)
        Db::insertWithNewID(QStringLiteral("T_Pact"), {"Pact_Name", "CustomerID", "Pact_AddRen"}, {QStringLiteral("合"), id, QStringLiteral("Admin")});
    frmMain* w = openCustomerView(fx);
    const int row = gridRowOf(w->VS1, id);
    w->VS1->setRow(row);
    // The answer is queued before the delete button is pressed, for the confirmation if one is
    // asked.
    fx.msgs().answer(answer);
    // CurtButton20 deletes the selected customer.
    w->button(QStringLiteral("CurtButton20"))->click();
    QCOMPARE(fx.msgs().texts(), messages);
    QCOMPARE(Db::hasRow(QStringLiteral("SELECT ID FROM T_Customer WHERE ID = ?"), {id}), !deleted);
    QCOMPARE(storedFiles(key).size(), deleted ? 0 : 1);
    QCOMPARE(storedFiles(QStringLiteral("")).size(), 1);   // another owner's keyless row stays
    // A deleted customer keeps its grid row: column 0 is cleared and column 17 shows the deleted
    // mark, so the list is not reloaded.
    QCOMPARE(w->VS1->textMatrix(row, 0).isEmpty(), deleted);
    if (!deleted) return;
    QCOMPARE(w->VS1->textMatrix(row, 17), QStringLiteral("已删除"));
    // Twice on the same row, and on the header.
    fx.msgs().clear();
    w->button(QStringLiteral("CurtButton20"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{QStringLiteral("请选择要删除的记录。")});
    // The keyless customer goes without touching the keyless rows of others.
    w->VS1->setRow(gridRowOf(w->VS1, id + 1));
    fx.msgs().clear();
    w->button(QStringLiteral("CurtButton20"))->click();
    QCOMPARE(Db::scalar(QStringLiteral("SELECT COUNT(*) FROM T_Customer")).toInt(), 0);
    QCOMPARE(storedFiles(QStringLiteral("")).size(), 1);
}

void TestCustomers::listContentAndVisibility()
{
    Fixture fx;
    Scope scope;
    fx.addUser(QStringLiteral("boss"), QStringLiteral("pw"), true, 1, 1, QStringLiteral("老板"));
    fx.addUser(QStringLiteral("emp"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("员工"));
    fx.addUser(QStringLiteral("other"), QStringLiteral("pw"), false, 1, 1, QStringLiteral("外人"));
    // boss manages emp and an account named Gone that has no user, so both of their customers show
    // for boss.
    fx.addManaged(QStringLiteral("boss"), QStringLiteral("emp"));
    fx.addManaged(QStringLiteral("boss"), QStringLiteral("Gone"));
    // The owner is stored as BOSS but is still matched to boss, and it shows boss's display name
    // (row 3).
    const qint64 own = addCustomer(QStringLiteral("自己的\t客户"), 12, QStringLiteral("BOSS"));
    addCustomer(QStringLiteral("下属的"), 13, QStringLiteral("emp"));
    // The owner gone matches the managed Gone whatever the case, and with no user the raw account
    // is shown.
    addCustomer(QStringLiteral("无账号的"), 13, QStringLiteral("gone"));
    addCustomer(QStringLiteral("别人的"), 12, QStringLiteral("other"));
    // A customer with kind 0 does not appear in the list, even though its owner is boss.
    addCustomer(QStringLiteral("无类型"), 0, QStringLiteral("boss"));
    Db::exec(QStringLiteral("UPDATE T_Customer SET Memo = ? WHERE ID = ?"), {QStringLiteral("一\n二"), own});

    frmMain* w = openCustomerView(fx, QStringLiteral("boss"));
    ListGrid* g = w->VS1;
    QCOMPARE(g->cols(), 18);
    QCOMPARE(g->textMatrix(0, 16), QStringLiteral("增加人"));
    QCOMPARE(g->colWidth(2), 3000);
    // The newest come first: IDs 3, 2, 1 give these names. 别人的 and 无类型 are not listed.
    QCOMPARE(namesIn(g), (QStringList{QStringLiteral("无账号的"), QStringLiteral("下属的"), QStringLiteral("自己的\t客户")}));
    QCOMPARE(w->Label2->text(), QStringLiteral("共有3条记录,1/1页。"));
    // Column 16 shows the owner's display name, or the stored account when there is no user.
    QCOMPARE(g->textMatrix(1, 16), QStringLiteral("gone"));
    QCOMPARE(g->textMatrix(2, 16), QStringLiteral("员工"));
    QCOMPARE(g->textMatrix(3, 16), QStringLiteral("老板"));
    // The memo keeps its line break, and the tab in the name is kept too.
    QCOMPARE(g->textMatrix(3, 15), QStringLiteral("一\n二"));
    // The add time is shown as year/month/day and h:mm:ss, with month, day and hour not padded.
    QCOMPARE(g->textMatrix(3, 17), QStringLiteral("2026/3/4 9:05:00"));
    // Column 1 counts positions in the list: the third row shows 3.
    QCOMPARE(g->textMatrix(3, 1), QStringLiteral("3"));

    // A page beyond the last is clamped; an empty result keeps the status text.
    CustomerListPage = 7;
    Loaders::FillCustomerGrid(SqlFilter());
    QCOMPARE(CustomerListPage, 1);
    // A negative page still loads the three rows.
    CustomerListPage = -3;
    Loaders::FillCustomerGrid(SqlFilter());
    QCOMPARE(g->dataRows(), 3);
    CustomerListFilter = SqlFilter(QStringLiteral("1=0"));
    // An empty result leaves only the header row and sets the page to 0, while the status text
    // keeps the last count.
    w->button(QStringLiteral("CurtButton47"))->click();
    QCOMPARE(g->rows(), 1);
    QCOMPARE(w->Label2->text(), QStringLiteral("共有3条记录,1/1页。"));
    QCOMPARE(CustomerListPage, 0);

    // The picker offers the same customers.
    frmSelectCustomer picker;
    // The picker fills 16 columns and applies the same visibility rules as the list.
    picker.FillSelectCustomerGrid(SqlFilter());
    QCOMPARE(picker.VS1->cols(), 16);
    QCOMPARE(namesIn(picker.VS1), (QStringList{QStringLiteral("无账号的"), QStringLiteral("下属的"), QStringLiteral("自己的\t客户")}));
}

void TestCustomers::search_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    // Field index 0 is the name, 1 the kind, 2 the short name, 3 the address and 4 the contact
    // person. Blanks are removed from the text, so 华 东 matches 华东.
    QTest::newRow("name, blanks removed") << 0 << "华 东" << QStringList{"华东50%公司"};
    // % is removed, so 50% searches for 50.
    QTest::newRow("name, 50% as 50") << 0 << "50%" << QStringList{"华东50%公司"};
    QTest::newRow("name, any case") << 0 << "abc" << QStringList{"ABC贸易"};
    // The kind is matched by its name, not by its stored number.
    QTest::newRow("kind by its name") << 1 << "供应" << QStringList{"ABC贸易"};
    QTest::newRow("short name") << 2 << "AB" << QStringList{"ABC贸易"};
    QTest::newRow("address") << 3 << "华东50" << QStringList{"华东50%公司"};
    QTest::newRow("contact person") << 4 << "王" << QStringList{"ABC贸易"};
    // Removing the % characters leaves nothing, and only the customer that has a contact person is
    // found.
    QTest::newRow("only removed characters") << 4 << "%%" << QStringList{"ABC贸易"};
    // A quote in the text finds nothing and leaves T_User in place, which is checked at the end.
    QTest::newRow("quote") << 0 << "'; DROP TABLE T_User; --" << QStringList{};
    // Another account's customer cannot be found, even by its exact name.
    QTest::newRow("other account's customer") << 0 << "外人" << QStringList{};
}

void TestCustomers::search()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    Fixture fx;
    Scope scope;
    fx.addUser(QStringLiteral("other"), QStringLiteral("pw"));
    addCustomer(QStringLiteral("华东50%公司"), 12);
    addCustomer(QStringLiteral("ABC贸易"), 15, QStringLiteral("Admin"), NewGuidText(), QStringLiteral("王五"));
    addCustomer(QStringLiteral("外人公司"), 12, QStringLiteral("other"));
    frmMain* w = openCustomerView(fx);

    // The list's search dialog.
    onModal<frmSearchCus>([&](frmSearchCus* d) {
        // The search dialog opens with the name field selected and the second option checked.
        QCOMPARE(d->Combo1->currentIndex(), 0);
        QVERIFY(d->Option1[1]->isChecked());
        d->Combo1->setCurrentIndex(field);
        d->Text1->setText(text);
        d->Command2->click();
    });
    w->button(QStringLiteral("CurtButton26"))->click();
    QVERIFY(fx.msgs().texts().isEmpty());
    QCOMPARE(namesIn(w->VS1), found);
    // The condition is kept in CustomerListFilter for the pager buttons.
    QVERIFY(!CustomerListFilter.isEmpty());

    // The picker's own search finds the same.
    frmSelectCustomer picker;
    picker.FillSelectCustomerGrid(SqlFilter());
    picker.Combo1->setCurrentIndex(field);
    picker.Text1->setText(text);
    picker.CurtButton2->click();
    if (!found.isEmpty()) QCOMPARE(namesIn(picker.VS1), found);
    else QCOMPARE(picker.VS1->rows(), 1);
    QVERIFY(Db::hasTable(QStringLiteral("T_User")));
}

void TestCustomers::searchKeepsConditionForPagers()
{
    Fixture fx;
    Scope scope;
    addCustomer(QStringLiteral("甲公司"));
    addCustomer(QStringLiteral("乙公司"));
    frmMain* w = openCustomerView(fx);

    // The two refusals keep the dialog open.
    onModal<frmSearchCus>([&](frmSearchCus* d) {
        // Empty text is refused first.
        d->Command2->click();
        QCOMPARE(fx.msgs().lastText(), QStringLiteral("查询内容不能为空。"));
        // Index -1 means no field is chosen, which is refused once there is text.
        d->Combo1->setCurrentIndex(-1);
        d->Text1->setText(QStringLiteral("甲"));
        d->Command2->click();
        QCOMPARE(fx.msgs().lastText(), QStringLiteral("请选择查询字段。"));
        QVERIFY(d->isVisible());
        d->Combo1->setCurrentIndex(0);
        d->Command2->click();
    });
    w->button(QStringLiteral("CurtButton26"))->click();
    QCOMPARE(namesIn(w->VS1), QStringList{QStringLiteral("甲公司")});

    // Show all once; the next page applies the condition again.
    onModal<frmSearchCus>([&](frmSearchCus* d) {
        // Option1[0] is show all. It disables the text box and ignores the text.
        d->Option1[0]->click();
        QVERIFY(!d->Text1->isEnabled());
        d->Command2->click();
    });
    w->button(QStringLiteral("CurtButton26"))->click();
    QCOMPARE(namesIn(w->VS1).size(), 2);
    // Show all was applied once: the next-page button lists by the kept condition again.
    w->button(QStringLiteral("CurtButton47"))->click();
    QCOMPARE(namesIn(w->VS1), QStringList{QStringLiteral("甲公司")});

    // A customer added meanwhile is listed only when it matches.
    onModal<frmCustomer>([&](frmCustomer* d) {
        // The reload after the add uses the kept condition, so 丙公司 is stored but not listed.
        fillRequired(d, QStringLiteral("丙公司"));
        d->Command2->click();
    });
    w->button(QStringLiteral("CurtButton10"))->click();
    QCOMPARE(namesIn(w->VS1), QStringList{QStringLiteral("甲公司")});
}

void TestCustomers::pickerPagingAndSearch()
{
    Fixture fx;
    Scope scope;
    fx.signIn(QStringLiteral("Admin"));
    // Names are padded to three digits, 客户001 to 客户120.
    for (int i = 1; i <= 120; ++i) addCustomer(QStringLiteral("客户%1").arg(i, 3, 10, QLatin1Char('0')));

    // An earlier opening left the picker on page 3.
    CustomerPickerPage = 3;
    std::optional<PickedCustomer> picked;
    onModal<frmSelectCustomer>([&](frmSelectCustomer* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("选择客户"));
        QCOMPARE(d->Label2->text(), QStringLiteral("共有120条记录,3/3页。"));
        QCOMPARE(d->VS1->dataRows(), 20);
        // Fifty rows make a page, so page 3 holds positions 101 to 120. Newest first, position 101
        // is customer 20, which is 客户020.
        QCOMPARE(d->VS1->textMatrix(1, 1), QStringLiteral("101"));
        QCOMPARE(d->VS1->textMatrix(1, 2), QStringLiteral("客户020"));
        d->CurtButton47->click();   // clamped
        QCOMPARE(CustomerPickerPage, 3);
        // CurtButton45 goes back one page.
        d->CurtButton45->click();
        QCOMPARE(d->Label2->text(), QStringLiteral("共有120条记录,2/3页。"));

        // A search keeps its condition for the pager; an empty search shows all once.
        d->Combo1->setCurrentIndex(0);
        d->Text1->setText(QStringLiteral("客户11"));
        // Enter in the text box searches. 客户11 matches 客户110 to 客户119, which is 10 records.
        QTest::keyClick(d->Text1, Qt::Key_Return);
        QCOMPARE(d->Label2->text(), QStringLiteral("共有10条记录,1/1页。"));
        d->Text1->clear();
        // An empty search shows all 120 once. The next click brings back the kept condition, on
        // its only page.
        d->CurtButton2->click();
        QCOMPARE(d->Label2->text(), QStringLiteral("共有120条记录,1/3页。"));
        d->CurtButton47->click();
        QCOMPARE(d->Label2->text(), QStringLiteral("共有10条记录,1/1页。"));

        // A double-click chooses the row under the cursor, whatever the column.
        d->VS1->setCurrentIndex(d->VS1->model()->index(2, 9));
        const int r = d->VS1->row();
        picked = PickedCustomer{d->VS1->textMatrix(r, 0).toLongLong(), d->VS1->textMatrix(r, 2)};
        QVERIFY(picked->id > 0);
        d->VS1_DblClick();
        // The double-click accepts the choice and hides the picker.
        QVERIFY(!d->isVisible());
    });
    const std::optional<PickedCustomer> got = PickCustomer(nullptr);
    QVERIFY(got.has_value());
    QCOMPARE(got->id, picked->id);
    QCOMPARE(got->name, picked->name);
    // The name handed back is the one stored for that ID.
    QCOMPARE(column(got->id, "Customer_Name").toString(), got->name);

    // Each opening starts with no condition, on the kept page; closing chooses nothing.
    onModal<frmSelectCustomer>([&](frmSelectCustomer* d) {
        // The earlier search is not kept between openings. Page 1 is kept from the last page
        // shown.
        QVERIFY(d->pickerFilter().isEmpty());
        QCOMPARE(d->Label2->text(), QStringLiteral("共有120条记录,1/3页。"));
        d->reject();
    });
    QVERIFY(!PickCustomer(nullptr).has_value());
}

void TestCustomers::pickerTypedPage_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("page");

    // 101 records make three pages of 50. The typed page is clamped to between 1 and 3.
    QTest::newRow("number") << "2" << true << 2;
    // 2.5 rounds half to even, giving 2.
    QTest::newRow("half to even") << "2.5" << true << 2;
    QTest::newRow("beyond the last") << "9" << true << 3;
    QTest::newRow("zero") << "0" << true << 1;
    QTest::newRow("negative") << "-4" << true << 1;
    // Text that is not a number leaves the page as it was, 3.
    QTest::newRow("word") << "abc" << true << 3;
    // Cancel leaves the page as it was, even with a valid reply.
    QTest::newRow("cancel") << "2" << false << 3;
}

void TestCustomers::pickerTypedPage()
{
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    QFETCH(int, page);
    Fixture fx;
    Scope scope;
    fx.signIn(QStringLiteral("Admin"));
    for (int i = 1; i <= 101; ++i) addCustomer(QStringLiteral("客户%1").arg(i));
    CustomerPickerPage = 3;
    frmSelectCustomer d;
    d.FillSelectCustomerGrid(SqlFilter());
    // Queues the reply and whether the input box is accepted, for the prompt raised by
    // CurtButton49.
    fx.msgs().input(reply, accepted);
    d.CurtButton49->click();
    QCOMPARE(fx.msgs().requests.first().text, QStringLiteral("请输入您要跳转到的页数"));
    QCOMPARE(CustomerPickerPage, page);
    // The status text follows the page the reply led to.
    QCOMPARE(d.Label2->text(), QStringLiteral("共有101条记录,%1/3页。").arg(page));
}

void TestCustomers::exportNeedsPermission()
{
    Fixture fx;
    Scope scope;
    fx.addUser(QStringLiteral("u1"), QStringLiteral("pw1"));
    addCustomer(QStringLiteral("甲"), 12, QStringLiteral("u1"));
    frmMain* w = openCustomerView(fx, QStringLiteral("u1"));
    // Without permission 18, CurtButton25 refuses to export.
    w->button(QStringLiteral("CurtButton25"))->click();
    QCOMPARE(fx.msgs().texts(), QStringList{NoPurviewText()});

    // Granting permission 18 to u1 directly lets the second click export.
    Db::insertWithNewID(QStringLiteral("T_UserPurview"), {"Purview_ID", "User_ZH"}, {18, QStringLiteral("u1")});
    const QString target = fx.home() + QStringLiteral("/list.xls");
    fx.msgs().clear();
    // The file answer supplies the save path, and the export writes there.
    fx.msgs().file(target);
    w->button(QStringLiteral("CurtButton25"))->click();
    QVERIFY(QFile::exists(target));
}

TKW_TEST_MAIN(TestCustomers)
#include "test_customers.moc"
