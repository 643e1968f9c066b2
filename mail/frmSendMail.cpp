/*
 * Mass-mail window with two tabs. The write tab holds the sender, recipients, subject, an HTML
 * body with a source view, and an attachment. The account tab manages the sending accounts. Send
 * saves a new task or resumes the one named by the hidden txtFlag and txttaskID labels, then walks
 * the recipient entries, rotating through the sending pool and logging each attempt through a
 * MailSendRun. IsSending and m_loopRunning carry the running state between the loop and the stop
 * paths (Cancel, Esc, close box), which ask before stopping.
 */
#include "frmSendMail.h"
#include "FormButton.h"
#include "CommandHooks.h"
#include "Db.h"
#include "HtmlMailSender.h"
#include "ListGrid.h"
#include "MailBodyEdit.h"
#include "MailLoaders.h"
#include "MailRules.h"
#include "MailSendRun.h"
#include "MailStore.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "RunCommand.h"
#include "frmEmail.h"
#include "frmFSR.h"
#include "frmImg.h"
#include "frmMain.h"
#include "frmSendLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

namespace {

// Label with an optional object name; nameless labels serve only as captions.
QLabel* makeLabel(QWidget* parent, const QString& text, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The busy pointer while a send or an account check runs.
struct BusyPointer {
    // The constructor pushes the wait cursor and the destructor pops it, so every return path and
    // every exception restores the pointer.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

// Asked by Cancel, Esc and the close box while a send runs.
const QString StopQuestion = QStringLiteral("还有信件正在发送，确定需要中断吗？（中断后下次可以接着继续发送）");

}

frmSendMail::frmSendMail(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSendMail"));
    setWindowTitle(QStringLiteral("群发邮件"));
    setModal(true);
    resize(760, 600);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    // ---- 写信 ----
    auto* write = new QWidget;
    write->setObjectName(QStringLiteral("TabWrite"));
    auto* g = new QGridLayout(write);
    Combo1 = new QComboBox(write);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // Editable so that a sender name not in the list can be typed; currentText is what gets sent.
    Combo1->setEditable(true);
    CurtButton3 = Forms::button(write, "CurtButton3", QStringLiteral("添加发件人"));
    Text2 = new QLineEdit(write);
    Text2->setObjectName(QStringLiteral("Text2"));
    // A line edit cuts its text at 32767 characters by default; a long customer list or a
    // resumed task must reach the loop whole.
    Text2->setMaxLength(std::numeric_limits<int>::max());
    CurtButton6 = Forms::button(write, "CurtButton6", QStringLiteral("选择收件人"));
    Text1 = new QLineEdit(write);
    Text1->setObjectName(QStringLiteral("Text1"));
    CurtButton1 = Forms::button(write, "CurtButton1", QStringLiteral("插入图片"));
    CurtButton4 = Forms::button(write, "CurtButton4", QStringLiteral("插入姓名"));
    CurtButton2 = Forms::button(write, "CurtButton2", QStringLiteral("源码"));
    DHTMLEdit1 = new MailBodyEdit(write);
    DHTMLEdit1->setObjectName(QStringLiteral("DHTMLEdit1"));
    Text4 = new QPlainTextEdit(write);
    Text4->setObjectName(QStringLiteral("Text4"));
    // The source view starts hidden; CurtButton2 swaps it with the editor.
    Text4->hide();
    Text3 = new QLineEdit(write);
    Text3->setObjectName(QStringLiteral("Text3"));
    CurtButton5 = Forms::button(write, "CurtButton5", QStringLiteral("选择文件"));
    CurtButton11 = Forms::button(write, "CurtButton11", QStringLiteral("清除"));
    Check1 = new QCheckBox(QStringLiteral("保存至【客户交流信息】"), write);
    Check1->setObjectName(QStringLiteral("Check1"));
    auto* note = makeLabel(write, QStringLiteral("不推荐发送大批量邮件时启用,以免影响发送速度。"));
    note->setStyleSheet(QStringLiteral("color: #808080;"));

    g->addWidget(makeLabel(write, QStringLiteral("发件人")), 0, 0);
    auto* senderRow = new QHBoxLayout;
    senderRow->addWidget(Combo1, 1);
    senderRow->addWidget(CurtButton3);
    g->addLayout(senderRow, 0, 1);
    g->addWidget(makeLabel(write, QStringLiteral("收件人")), 1, 0);
    auto* rcptRow = new QHBoxLayout;
    rcptRow->addWidget(Text2, 1);
    rcptRow->addWidget(CurtButton6);
    g->addLayout(rcptRow, 1, 1);
    g->addWidget(makeLabel(write, QStringLiteral("信件主题")), 2, 0);
    g->addWidget(Text1, 2, 1);
    g->addWidget(makeLabel(write, QStringLiteral("信件正文")), 3, 0, Qt::AlignTop);
    auto* bodyBox = new QVBoxLayout;
    auto* tools = new QHBoxLayout;
    tools->addWidget(CurtButton1);
    tools->addWidget(CurtButton4);
    tools->addWidget(CurtButton2);
    tools->addStretch(1);
    bodyBox->addLayout(tools);
    bodyBox->addWidget(DHTMLEdit1, 1);
    bodyBox->addWidget(Text4, 1);
    g->addLayout(bodyBox, 3, 1);
    g->setRowStretch(3, 1);
    g->addWidget(makeLabel(write, QStringLiteral("附件")), 4, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Text3, 1);
    fileRow->addWidget(CurtButton5);
    fileRow->addWidget(CurtButton11);
    g->addLayout(fileRow, 4, 1);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(Check1);
    checkRow->addWidget(note);
    checkRow->addStretch(1);
    g->addLayout(checkRow, 5, 1);
    SSTab1->addTab(write, QStringLiteral("写信"));

    // ---- 发送帐号配置 ----
    auto* accounts = new QWidget;
    accounts->setObjectName(QStringLiteral("TabAccounts"));
    auto* av = new QVBoxLayout(accounts);
    Label7 = makeLabel(accounts, QStringLiteral("你将通过下面的帐号来发送邮件"), "Label7");
    VS1 = new ListGrid(accounts);
    VS1->setObjectName(QStringLiteral("VS1"));
    Label6 = makeLabel(accounts,
                       QStringLiteral("将邮件自动分配给多个域名邮箱帐户进行发送，避免进入垃圾箱。模拟人工一对一进行邮件发送。"),
                       "Label6");
    Label6->setWordWrap(true);
    CurtButton7 = Forms::button(accounts, "CurtButton7", QStringLiteral("新增帐号"));
    CurtButton8 = Forms::button(accounts, "CurtButton8", QStringLiteral("删除帐号"));
    CurtButton9 = Forms::button(accounts, "CurtButton9", QStringLiteral("验证帐号"));
    CurtButton10 = Forms::button(accounts, "CurtButton10", QStringLiteral("启用/不启用"));
    CurtButton12 = Forms::button(accounts, "CurtButton12", QStringLiteral("【各类邮箱配置说明】"));
    CurtButton13 = Forms::button(accounts, "CurtButton13", QStringLiteral("【免费邮箱注册器】"));
    for (QPushButton* link : {CurtButton12, CurtButton13}) {
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton { color: #0000ff; border: none; text-decoration: underline; }"));
    }
    av->addWidget(Label7);
    av->addWidget(VS1, 1);
    auto* accountButtons = new QHBoxLayout;
    for (QPushButton* b : {CurtButton7, CurtButton8, CurtButton9, CurtButton10}) accountButtons->addWidget(b);
    accountButtons->addStretch(1);
    accountButtons->addWidget(CurtButton12);
    accountButtons->addWidget(CurtButton13);
    av->addLayout(accountButtons);
    av->addWidget(Label6);
    SSTab1->addTab(accounts, QStringLiteral("发送帐号配置"));

    // ---- below the tabs ----
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Range 0..1 at value 0 shows an empty bar until Mail_process sets the range to the entry
    // count.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label8 = makeLabel(this, QString(), "Label8");
    Command1 = Forms::button(this, "Command1", QStringLiteral("发送记录(&V)"));
    Command2 = Forms::button(this, "Command2", QStringLiteral("发送(&S)"));
    Command3 = Forms::button(this, "Command3", QStringLiteral("取消(&C)"));
    // txtFlag 0 means Send saves a new task; 1 means txttaskID names the task to continue. Both
    // labels are hidden and serve only as state.
    txtFlag = makeLabel(this, QStringLiteral("0"), "txtFlag");
    txtFlag->hide();
    txttaskID = makeLabel(this, QStringLiteral("0"), "txttaskID");
    txttaskID->hide();

    auto* v = new QVBoxLayout(this);
    v->addWidget(SSTab1, 1);
    v->addWidget(ProgressBar1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label8, 1);
    bottom->addWidget(Command1);
    bottom->addWidget(Command2);
    bottom->addWidget(Command3);
    v->addLayout(bottom);

    // Connects a button to a member handler through Guarded, with the handler pointer captured by
    // value.
    auto on = [this](QPushButton* b, void (frmSendMail::*handler)()) {
        connect(b, &QPushButton::clicked, this, Guarded(this, [this, handler] { (this->*handler)(); }));
    };
    on(Command2, &frmSendMail::Command2_Click);
    on(Command3, &frmSendMail::Command3_Click);
    on(CurtButton2, &frmSendMail::CurtButton2_Click);
    on(CurtButton7, &frmSendMail::CurtButton7_Click);
    on(CurtButton8, &frmSendMail::CurtButton8_Click);
    on(CurtButton9, &frmSendMail::CurtButton9_Click);
    on(CurtButton10, &frmSendMail::CurtButton10_Click);
    connect(CurtButton5, &QPushButton::clicked, this, Guarded(this, [this] {
        const QString path = Msg::openFile(QStringLiteral("所有文件|*.*"), QStringLiteral("打开"), this);
        if (!path.isEmpty()) Text3->setText(path);
    }));
    // Clears the attachment path directly, without Guarded.
    connect(CurtButton11, &QPushButton::clicked, Text3, &QLineEdit::clear);
    connect(CurtButton1, &QPushButton::clicked, this, Guarded(this, [this] {
        frmImg dlg(DHTMLEdit1, this);
        CommandHooks::execModal(&dlg);
    }));
    // Inserts the placeholder that the per-recipient personalization fills with each entry's name.
    connect(CurtButton4, &QPushButton::clicked, this, [this] { DHTMLEdit1->pasteHtml(QStringLiteral("${name}")); });
    connect(CurtButton3, &QPushButton::clicked, this, Guarded(this, [this] {
        frmFSR dlg(Combo1, this);
        CommandHooks::execModal(&dlg);
    }));
    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] {
        frmSendLog dlg(this);
        FillSendTaskGrid(dlg.VS1);
        CommandHooks::execModal(&dlg);
    }));
    auto help = [this](const char* path) {
        // The help address is the site home with its last character dropped and the given path
        // appended.
        return Guarded(this, [path] { Msg::open(MakerSite::home().chopped(1) + QString::fromLatin1(path)); });
    };
    connect(CurtButton12, &QPushButton::clicked, this, help("/tkw/article/201009/32.html"));
    connect(CurtButton13, &QPushButton::clicked, this, help("/tkw/article/201009/34.html"));
    // The first field of the letter, not the tab bar above it.
    Combo1->setFocus();
}

frmSendMail::~frmSendMail() = default;

void frmSendMail::ShowFromCommandBar()
{
    // The main window is the parent only when it is loaded, so this window can also open on its
    // own.
    frmSendMail w(frmMain::isLoaded() ? frmMain::instance() : nullptr);
    FillSmtpGrid(w.VS1);
    FillSenderCombo(w.Combo1);
    CommandHooks::execModal(&w);
}

void frmSendMail::ShowFromCustomerList()
{
    frmMain* main = frmMain::instance();
    frmSendMail w(main);
    FillSmtpGrid(w.VS1);
    FillSenderCombo(w.Combo1);
    // Only the oldest unfinished task is offered. Answering No starts a fresh letter addressed
    // from the main window's customer grid.
    if (const std::optional<MailTask> task = OldestUnfinishedTask()) {
        if (Msg::box(QStringLiteral("系统检测到您有未完成的邮件群发任务。是否继续发送（已发送的邮箱将不会重复发送）？"),
                     Msg::YesNo | Msg::Question) == Msg::Yes) {
            w.loadTask(*task);
            CommandHooks::execModal(&w);
            return;
        }
    }
    w.Text2->setText(RecipientTextFromGrid(main->VS1));
    CommandHooks::execModal(&w);
}

// Fills the form from a stored task and sets txtFlag to 1 with its ID, so the next Send continues
// that task instead of saving a new one. The HTML goes into both the editor and the source view.
void frmSendMail::loadTask(const MailTask& task)
{
    Combo1->setEditText(task.senduser);
    Text2->setText(task.reciveuser);
    Text1->setText(task.title);
    Text4->setPlainText(task.content);
    DHTMLEdit1->setDocumentHtml(task.content);
    Check1->setChecked(task.iskhjl);
    Text3->setText(task.fj);   // a continued task keeps its attachment
    txttaskID->setText(QString::number(task.id));
    txtFlag->setText(QStringLiteral("1"));
}

void frmSendMail::Command2_Click()
{
    // The busy pointer lasts for the whole send, since Mail_process returns only after the loop
    // ends.
    BusyPointer busy;
    IsSending = true;
    // Flag and ID come from the hidden labels: 0 and 0 for a new letter, or 1 and the task ID
    // after loadTask or an earlier send in this window.
    Mail_process(txtFlag->text().toInt(), txttaskID->text().toInt());
}

bool frmSendMail::askStop()
{
    // Answering No leaves IsSending set, so the loop carries on; the result is true either way.
    if (Msg::box(StopQuestion, Msg::YesNo | Msg::Question, QString(), this) == Msg::Yes) {
        IsSending = false;
        // The message in flight ends now; it stays logged as failed.
        if (m_run) m_run->stop();
    }
    return true;
}

void frmSendMail::Command3_Click()
{
    // A disabled Send button marks a running loop, so Cancel asks to stop instead of closing.
    if (!Command2->isEnabled()) {
        askStop();
        return;
    }
    close();
}

void frmSendMail::reject()
{
    // The close box and Esc act as the cancel button: while sending they ask to stop.
    if (m_loopRunning) {
        // m_loopRunning and Command2's enabled state are set and cleared together in Mail_process,
        // so this test and Command3_Click's agree.
        askStop();
        return;
    }
    QDialog::reject();
}

void frmSendMail::Mail_process(int flag, int taskId)
{
    // Only enabled, verified accounts are used; an empty pool ends the send before any task is
    // saved.
    const QList<SmtpAccount> pool = SendingPool();
    if (pool.isEmpty()) {
        IsSending = false;
        Msg::box(QStringLiteral("没有可用的发送帐号，请配置好发送帐号。"), Msg::Critical, QString(), this);
        return;
    }
    const QString sender = Combo1->currentText();
    const QString recipients = Text2->text();
    const QString attachment = Text3->text();
    const bool contactRecords = Check1->isChecked();
    // Subject, body, sender and recipients are required. IsSending is cleared on every early
    // return, as it is after the loop.
    if (Text1->text().isEmpty() || DHTMLEdit1->isBlank() || sender.isEmpty() || recipients.isEmpty()) {
        IsSending = false;
        Msg::box(QStringLiteral("【信件主题、信件正文、发件人、收件人】不能为空。"), Msg::Critical, QString(), this);
        return;
    }

    // Send stays disabled and m_loopRunning set for the whole loop; the cancel paths read these to
    // ask before stopping.
    Command2->setEnabled(false);
    m_loopRunning = true;
    QString dbError;
    bool finished = false;
    try {
        // The log and the messages go through the run's own thread and connection.
        MailSendRun run(mailSender);
        // m_run points at the stack object only while it lives. askStop uses it to end the message
        // in flight, and it is reset to null after the try block.
        m_run = &run;
        // A new letter is saved as a task first, and the hidden labels switch to 1 and its ID, so
        // pressing Send again in this window resumes that task.
        if (flag == 0) {
            Label8->setText(QStringLiteral("正在保存发送任务...."));
            MailTask task;
            task.title = Text1->text();
            task.content = DHTMLEdit1->documentHtml();
            task.senduser = sender;
            task.reciveuser = recipients;
            task.fj = attachment;
            task.iskhjl = contactRecords;
            taskId = run.saveTask(task);
            txtFlag->setText(QStringLiteral("1"));
            txttaskID->setText(QString::number(taskId));
            Label8->setText(QStringLiteral("发送任务保存完毕，开始发送信件...."));
        }

        const QStringList entries = RecipientEntries(recipients);
        // The bar counts every entry, including ones with an empty address, which are skipped
        // without an attempt.
        ProgressBar1->setRange(0, int(entries.size()));
        ProgressBar1->setValue(0);
        QList<int> perTurn;
        // AccountTurns gets each account's sl in pool order; current() indexes the pool, and
        // advance runs once per address attempted.
        for (const SmtpAccount& a : pool) perTurn << a.sl;
        AccountTurns turns(perTurn);
        int succeeded = 0, failed = 0;
        for (int i = 0; i < entries.size(); ++i) {
            // Events are processed before each entry so that Cancel, Esc or the stop answer can
            // clear IsSending; the next line then ends the loop before another address.
            QCoreApplication::processEvents();
            if (!IsSending) break;
            const RecipientEntry entry = ParseRecipientEntry(entries.at(i));
            if (!entry.address.isEmpty()) {
                // Subject and body are personalized for each entry from the current editor text,
                // which is read again on every pass.
                const QString subject = PersonalizeText(Text1->text(), entry.name);
                const QString bodyHtml = DHTMLEdit1->documentHtml();
                std::optional<HtmlMail> mail;
                // Nothing with a line break goes into a header or command: refused, logged as failed.
                if (!HasLineBreak(entry.name) && !HasLineBreak(entry.address) && !HasLineBreak(subject)
                    && !HasLineBreak(sender)) {
                    // The pool index comes from the rotation and is read only when a message is
                    // built; a refused entry leaves mail empty.
                    const SmtpAccount& a = pool.at(turns.current());
                    mail = HtmlMail{a.username, a.pwd, entry.address, a.email, sender, subject,
                                    PersonalizeHtml(bodyHtml, entry.name), attachment, a.smtp, a.port};
                }
                // step.logged, when set, is the result already in the log for this address, and it
                // is counted instead of step.sent. For example, an address sent in an earlier run
                // counts as a success on resume.
                const MailSendRun::Step step = run.attempt(taskId, entry.address, mail);
                ++(step.logged.value_or(step.sent) ? succeeded : failed);
                // The rotation moves on after every attempt, whether the entry was refused,
                // already logged or sent.
                turns.advance();
                // The contact record gets the subject, the body before personalization and the
                // entry's name. It is added for every attempted address, failed ones included.
                if (contactRecords) run.addContactRecord(entry.address, Text1->text(), bodyHtml, entry.name);
            }
            ProgressBar1->setValue(i + 1);
            Label8->setText(QStringLiteral("共需发送 %1 封邮件。成功数：%2,失败数：%3。")
                                .arg(entries.size()).arg(succeeded).arg(failed));
        }
        // finished is true only when the loop ran through every entry with no stop; it is passed
        // to run.finish with the task ID.
        finished = IsSending;
        run.finish(taskId, finished);
    } catch (const DbError& e) {
        dbError = e.message();
    }
    // The running state is reset on both paths, before any message box.
    m_run = nullptr;
    Command2->setEnabled(true);
    m_loopRunning = false;
    IsSending = false;
    if (!dbError.isEmpty()) {
        // Stopped here so that nothing is sent without its log row.
        Msg::box(dbError, Msg::Critical, QString(), this);
        return;
    }
    if (finished) {
        Msg::box(QStringLiteral("发送完毕。"), Msg::OkOnly, QString(), this);
    } else {
        Msg::box(QStringLiteral("发送已停止。"), Msg::OkOnly, QString(), this);
        // QDialog::reject is called directly, past this class's reject, so the stopped window
        // closes after its message.
        QDialog::reject();
    }
}

// ---- 发送帐号配置 ----

void frmSendMail::CurtButton2_Click()
{
    // The button text holds the mode. 源码 means the editor is shown and switches to the source
    // view; 设计 switches back, parsing the edited source into the editor.
    if (CurtButton2->text() == QStringLiteral("源码")) {
        CurtButton2->setText(QStringLiteral("设计"));
        Text4->setPlainText(DHTMLEdit1->documentHtml());
        DHTMLEdit1->hide();
        Text4->show();
    } else {
        CurtButton2->setText(QStringLiteral("源码"));
        // Edits made in the source view reach the mail only through this switch, since
        // Mail_process reads the editor.
        DHTMLEdit1->setDocumentHtml(Text4->toPlainText());
        DHTMLEdit1->show();
        Text4->hide();
    }
}

void frmSendMail::CurtButton7_Click()
{
    frmEmail dlg(VS1, this);
    CommandHooks::execModal(&dlg);
}

void frmSendMail::CurtButton8_Click()
{
    const int id = ConfirmDeleteRow(VS1, this);
    // A zero ID from ConfirmDeleteRow ends the handler without a delete.
    if (!id) return;
    DeleteSmtpAccount(id);
    FillSmtpGrid(VS1);
    Msg::box(QStringLiteral("删除成功。"), Msg::OkOnly, QString(), this);
}

void frmSendMail::CurtButton9_Click()
{
    // With no selected row the check does not start, and no message is shown.
    if (!HasGridSelection(VS1)) return;
    BusyPointer busy;
    // Any failure ends the check silently; the account keeps its state.
    try {
        // The ID in column 0 of the selected row is read back from the store, so the check uses
        // stored values rather than the grid's text.
        const std::optional<SmtpAccount> a = ReadSmtpAccount(VS1->textMatrix(VS1->row(), 0).toInt());
        if (!a) return;
        const QString text = QStringLiteral("验证帐号-") + AppTitle;
        // Sends a test message from the account's address to itself, with the same title text as
        // subject and body and no attachment; its sent flag becomes the verified state.
        const bool passed =
            SendOnWorker({a->username, a->pwd, a->email, a->email, a->email, text, text, QString(), a->smtp, a->port}).sent;
        SetSmtpAccountVerified(a->id, passed);
        Msg::box(passed ? QStringLiteral("验证通过。") : QStringLiteral("验证未通过。"), Msg::OkOnly, QString(), this);
        FillSmtpGrid(VS1);
    } catch (...) {
    }
}

void frmSendMail::CurtButton10_Click()
{
    // An empty grid returns without a message; only a non-empty grid with no selection shows the
    // warning.
    if (VS1->dataRows() < 1) return;
    if (!HasGridSelection(VS1)) {
        Msg::box(QStringLiteral("请选择要操作的帐号。"), Msg::Critical, QString(), this);
        return;
    }
    const int row = VS1->row();
    // The new state is the opposite of the check shown in column 1, so the switch flips whatever
    // the grid displays.
    SetSmtpAccountEnabled(VS1->textMatrix(row, 0).toInt(), !VS1->isCellChecked(row, 1));
    FillSmtpGrid(VS1);
    Msg::box(QStringLiteral("操作成功。"), Msg::OkOnly, QString(), this);
}
