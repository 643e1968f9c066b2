#include "frmLogin.h"
#include "Colours.h"
#include "Db.h"
#include "EditKeys.h"
#include "Mod_Main.h"
#include "MsgService.h"
#include "Passwords.h"
#include "Pub_Common.h"
#include "RunCommand.h"
#include "Session.h"
#include "frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
// The QPointer turns null once the window is deleted, which WA_DeleteOnClose makes happen on
// close, so current() never returns a dangling pointer.
QPointer<frmLogin>& currentLogin()
{
    static QPointer<frmLogin> w;
    return w;
}
// Stands in the password box for a remembered sign-in; it is never a password.
const QString RememberedStandIn = QStringLiteral("rememberd");
}

frmLogin::frmLogin(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    // Each window deletes itself when closed, which is why showLogin always builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("用户登录"));
    setFixedSize(400, 260);

    Label1 = new QLabel(QStringLiteral("帐号"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    User = new QLineEdit(this);
    User->setObjectName(QStringLiteral("User"));
    // Whatever reaches the box, typed or pasted, keeps what an account can hold; blanks are trimmed.
    EditKeys::accountText(User, true);
    Label2 = new QLabel(QStringLiteral("密码"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    pwd = new QLineEdit(this);
    pwd->setObjectName(QStringLiteral("pwd"));
    pwd->setEchoMode(QLineEdit::Password);
    // Code point 42 sets the echoed mask character to an asterisk.
    pwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    Check1 = new QCheckBox(QStringLiteral("记住我的密码"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Command1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("退出(&C)"), this);
    Command2->setObjectName(QStringLiteral("Command2"));

    Label1->setGeometry(90, 100, 50, 24);
    User->setGeometry(140, 100, 170, 24);
    Label2->setGeometry(90, 134, 50, 24);
    pwd->setGeometry(140, 134, 170, 24);
    Check1->setGeometry(140, 166, 170, 22);
    Command1->setGeometry(140, 206, 80, 28);
    Command2->setGeometry(230, 206, 80, 28);
    for (QLabel* l : {Label1, Label2}) l->setStyleSheet(QStringLiteral("color: #14325c;"));
    Check1->setStyleSheet(QStringLiteral("color: #14325c;"));

    setTabOrder(User, pwd);
    setTabOrder(pwd, Check1);
    setTabOrder(Check1, Command1);
    setTabOrder(Command1, Command2);

    // Every input control is filtered so eventFilter can swallow quote and bar keystrokes and
    // handle Enter consistently.
    for (QWidget* w : {static_cast<QWidget*>(User), static_cast<QWidget*>(pwd), static_cast<QWidget*>(Check1),
                       static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command2)})
        w->installEventFilter(this);

    connect(Command1, &QPushButton::clicked, this, Guarded(this, [this] { Command1_Click(); }));
    connect(Command2, &QPushButton::clicked, this, Guarded(this, [this] { Command2_Click(); }));
    // Any edit to the password drops the token, so the typed text is then checked as a password.
    connect(pwd, &QLineEdit::textEdited, this, [this] { m_rememberedToken.clear(); });
    connect(User, &QLineEdit::textEdited, this, [this] {
        if (!m_rememberedToken.isEmpty()) { m_rememberedToken.clear(); pwd->clear(); }
    });
    // Form_Load runs inside the constructor, so whatever showLocked sets afterwards overrides what
    // was loaded from the ini file.
    Form_Load();
}

frmLogin::~frmLogin() = default;

frmLogin* frmLogin::showLogin()
{
    // Dismissing marks the old window so that its closeEvent does not end the program.
    if (currentLogin()) currentLogin()->dismiss();
    auto* w = new frmLogin;
    currentLogin() = w;
    // The first window a user sees opens in the middle of the screen, not at its corner.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
    w->show();
    w->raise();
    w->activateWindow();
    // Focus is set after show, so it lands on the account box of the visible window.
    w->User->setFocus();
    return w;
}

frmLogin* frmLogin::showLocked(const QString& account)
{
    frmLogin* w = showLogin();
    // closeEvent reads this flag to leave through the main window's exit rather than ending the
    // program directly.
    w->m_lockMode = true;
    // A remembered sign-in must not unlock a locked session.
    w->m_rememberedToken.clear();
    w->pwd->clear();
    w->User->setText(account);
    // Disabled, the account box cannot fire textEdited, so the fixed account never clears a
    // password typed in lock mode.
    w->User->setEnabled(false);
    w->pwd->setFocus();
    return w;
}

frmLogin* frmLogin::current() { return currentLogin(); }

void frmLogin::Form_Load()
{
    // m_storedToken keeps the ini token even when the account is empty. rememberSignIn later
    // deletes the database row for it.
    m_iniPath = IniPath();
    const QString user = ReadIniValue(QStringLiteral("login"), QStringLiteral("user"), m_iniPath);
    const QString token = ReadIniValue(QStringLiteral("login"), QStringLiteral("token"), m_iniPath);
    User->setText(user);
    m_storedToken = token;
    // Remembered mode needs both values. A token without an account only records which database
    // row to delete later.
    if (!user.isEmpty() && !token.isEmpty()) {
        m_rememberedToken = token;
        pwd->setText(RememberedStandIn);
        Check1->setChecked(true);
    }
}

// In token mode the password is ignored. The token's hash must match a row for this account,
// compared without regard to case, and *row is then filled even if it comes back empty. In
// password mode several rows may match the account; the first whose stored hash verifies the
// password fills *row, and if none does, *row is left untouched.
bool frmLogin::checkCredentials(const QString& account, const QString& password, QVariantMap* row)
{
    if (!m_rememberedToken.isEmpty()) {
        const SqlDialect d = SqlDialect::of(Db::connection());
        if (!Db::hasRow(QStringLiteral("select ID from T_LoginToken where TokenHash = ? and %1")
                            .arg(d.equalsNoCase(QStringLiteral("User_ZH"))),
                        {HashLoginToken(m_rememberedToken), account}))
            return false;
        *row = ReadUserRow(account);
        return !row->isEmpty();
    }
    QSqlQuery q = Db::exec(UserRowSql(), {account});
    while (q.next()) {
        const QSqlRecord r = q.record();
        if (!VerifyPassword(password, r.value(QStringLiteral("pwd")).toString())) continue;
        *row = UserRowValues(r);
        return true;
    }
    return false;
}

// A new token is drawn only when the box is ticked. In one transaction, this computer's previous
// token row is deleted and the new hash is inserted; only the hash goes to the database and the
// raw token goes to the ini file. For example, if the box is ticked and the insert fails: wanted
// is true, stored is false, remember is false, the ini account and token are blanked, and the
// error box shows because remember differs from wanted.
void frmLogin::rememberSignIn(const QString& account)
{
    const bool wanted = Check1->isChecked();
    const QString token = wanted ? NewLoginToken() : QString();
    bool stored = true;
    try {
        // One token per remembered computer: this computer's old one goes, the others stay.
        Db::Transaction tx;
        if (!m_storedToken.isEmpty())
            Db::exec(QStringLiteral("delete from T_LoginToken where TokenHash = ?"), {HashLoginToken(m_storedToken)});
        if (wanted)
            Db::insertWithNewID(QStringLiteral("T_LoginToken"), {QStringLiteral("User_ZH"), QStringLiteral("TokenHash"), QStringLiteral("AddTime")},
                                {account, HashLoginToken(token), QDateTime::currentDateTime()});
        tx.commit();
    } catch (const DbError&) {
        // A sign-in that cannot be remembered (a full disk, say) is not: the sign-in goes on as
        // without the tick.
        stored = false;
    }
    const bool remember = wanted && stored;
    // m_storedToken follows the database only after a commit. When the box was unticked, it
    // becomes empty, so nothing is deleted twice next time.
    if (stored)
        m_storedToken = token;
    if (!WriteIniValue(QStringLiteral("login"), QStringLiteral("user"), remember ? account : QString(), m_iniPath))
        Msg::box(QStringLiteral("写帐号信息出错！"));
    // The password itself is never written; the key stays, empty.
    const bool pwdOk = WriteIniValue(QStringLiteral("login"), QStringLiteral("pwd"), QString(), m_iniPath);
    const bool tokenOk = WriteIniValue(QStringLiteral("login"), QStringLiteral("token"), remember ? token : QString(), m_iniPath);
    if (!tokenOk || !pwdOk || remember != wanted)
        Msg::box(QStringLiteral("写密码出错！"));
}

void frmLogin::Command1_Click()
{
    // Only the account is trimmed; the password goes through ReducedPassword.
    const QString account = User->text().trimmed();
    const bool byToken = !m_rememberedToken.isEmpty();
    // With a token the password stays empty, so the emptiness check below applies only to the
    // account.
    const QString password = byToken ? QString() : ReducedPassword(pwd->text());
    if (account.isEmpty() || (!byToken && password.isEmpty())) {
        Msg::box(QStringLiteral("帐号与密码不能为空！"), Msg::Critical);
        return;
    }
    QVariantMap row;
    if (!checkCredentials(account, password, &row)) {
        Msg::box(QStringLiteral("密码错误！"), Msg::Critical);
        return;
    }
    // For a token sign-in the session receives an empty password.
    SetSession(row, password);

    // A frozen account gets its message before anything is remembered or renewed.
    const QVariant isuse = row.value(QStringLiteral("isuse"));
    // Only an explicit 0 freezes an account; a null value counts as active. The return leaves the
    // window open, with nothing remembered.
    if (!isuse.isNull() && isuse.toInt() == 0) {
        Msg::box(QStringLiteral("对不起，此帐户已被冻结！请与系统管理员联系。"), Msg::Critical);
        return;
    }
    rememberSignIn(account);

    // The visible-user set is built before afterSignIn, because that call may construct the main
    // window.
    VisibleUsers = BuildVisibleUsers(UserCode);

    frmMain::afterSignIn(QStringLiteral("当前用户：") + UserName + QLatin1Char('(') + UserCode + QLatin1Char(')') +
                         QStringLiteral("  所在部门：") + DeptName);
    // The pointer is cleared before dismiss, so current() is already null while the window closes
    // and is deleted.
    currentLogin() = nullptr;
    dismiss();
}

// The flag is set before close() so that closeEvent treats this close as the window's own.
void frmLogin::dismiss()
{
    m_dismissed = true;
    close();
}

// The flag makes the ending run at most once. A window that was dismissed, or is closed a second
// time, ends nothing.
void frmLogin::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (m_dismissed) return;
    m_dismissed = true;
    if (m_lockMode && frmMain::isLoaded()) RunCommand(nullptr, [] { frmMain::instance()->exitsystem_Click(); });
    else EndProgram(0);
}

void frmLogin::Command2_Click()
{
    // Ends the program directly, without closing the window first.
    EndProgram(0);
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Quote and bar keystrokes are swallowed in every filtered control.
        if (ke->text() == QLatin1String("'") || ke->text() == QLatin1String("|")) return true;
        // Enter clicks a focused button. Anywhere else it moves focus to the next control, and
        // from the password box it also signs in, through RunCommand.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (auto* b = qobject_cast<QPushButton*>(watched)) {
                b->click();
                return true;
            }
            focusNextChild();
            if (watched == pwd) RunCommand(this, [this] { Command1_Click(); });
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && (watched == User || watched == pwd)) {
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, static_cast<QWidget*>(watched), [w = static_cast<QWidget*>(watched)] { SelectAllText(w); });
    }
    // All other events continue to the watched control.
    return QWidget::eventFilter(watched, event);
}

// A vertical gradient fills the window, with the white title and subtitle centred in the band from
// y 18 to 78, above the input controls that start at y 100.
void frmLogin::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Colours::Window);
    g.setColorAt(0.32, Colours::Panel);
    g.setColorAt(1, QColor(238, 244, 252));
    p.fillRect(rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPointSizeF(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 18, width(), 40), Qt::AlignCenter, QStringLiteral("TolvarLedgerwise"));
    f.setPointSizeF(10);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 56, width(), 22), Qt::AlignCenter, QStringLiteral("合同管理系统"));
}
